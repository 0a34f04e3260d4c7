/*
 * Stacks a spinner over a centred text in a padded column; the layout makes both children of the
 * view, which therefore deletes them.
 */
#include "screens/approval/push_loading_view.h"

#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

PushLoadingView::PushLoadingView(const QString &text, QWidget *parent)
    : QWidget(parent), m_text(new StyledText(text, TextRole::bodyMedium))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 36, 0, 36);
    column->setSpacing(16);
    column->addWidget(new Spinner(30, 3), 0, Qt::AlignHCenter);
    m_text->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_text);
}

QString PushLoadingView::text() const
{
    // Read from the label, so no second copy is kept.
    return m_text->text();
}

} // namespace quillmar
