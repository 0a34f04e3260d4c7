/*
 * Lays out the end of a request in one centred column: orb, title, message and button. Everything
 * comes from the PushOutcome given at construction, and nothing here follows the model, so a
 * different outcome needs a new view.
 */
#include "screens/approval/push_outcome_view.h"

#include "widgets/q_button.h"
#include "widgets/status_orb.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

// The children start without a parent; adding them to the layout installed on this view makes the
// view own them.
PushOutcomeView::PushOutcomeView(const PushOutcome &outcome, std::function<void()> onButton, QWidget *parent)
    : QWidget(parent), m_outcome(outcome), m_orb(new StatusOrb(outcome.icon, outcome.colour, 90, 46)),
      m_title(new StyledText(outcome.title, TextRole::titleLarge)),
      m_message(new StyledText(outcome.message, TextRole::bodyMedium)),
      m_button(new QButton(outcome.button, std::move(onButton), {.variant = QButtonVariant::secondary}))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_orb, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    column->addSpacing(8);
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
    column->addSpacing(24);
    column->addWidget(m_button);
}

QString PushOutcomeView::shownTitle() const
{
    return m_title->text();
}

QString PushOutcomeView::shownMessage() const
{
    return m_message->text();
}

} // namespace quillmar
