/*
 * Builds a fixed column of badge, heading, explanation and button, handing the caller's callback
 * to the button. The widgets are created without a parent and become owned by this view through
 * its layouts.
 */
#include "screens/shell/empty_accounts_view.h"

#include "widgets/dotted_border_box.h"
#include "widgets/icon_view.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QVBoxLayout>

namespace quillmar {

namespace {
constexpr int textWidth = 260;
} // namespace

EmptyAccountsView::EmptyAccountsView(std::function<void()> onAdd, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 32);   // room for the button's shadow
    column->setSpacing(0);

    // The fixed square gives the dotted border its size, with the 32 pixel icon centred inside it.
    auto *badgeBox = new QWidget;
    badgeBox->setFixedSize(76, 76);
    auto *badge = new QVBoxLayout(badgeBox);
    badge->addWidget(new IconView(AppIcon::badge, 32, &AppColors::text4), 0, Qt::AlignCenter);
    column->addWidget(new DottedBorderBox(badgeBox, 24), 0, Qt::AlignHCenter);
    column->addSpacing(18);

    auto *heading = new StyledText(QStringLiteral("No accounts yet"), TextRole::titleMedium);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(8);

    auto *text = new StyledText(QStringLiteral("Sign in to your organization, or use the activation code from your "
                                               "invite email, to add your first account."),
                                TextRole::bodyMedium);
    text->setAlignment(Qt::AlignHCenter);
    // The height is computed for exactly this width, so a change of text or width needs no other
    // adjustment here.
    text->setFixedSize(textWidth, text->heightForWidth(textWidth));   // centred items are not wrapped by the layout
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addSpacing(22);

    // Kept as a member because addButton() hands it out; the other widgets are not needed after
    // construction.
    m_add = new QButton(QStringLiteral("Add account"), std::move(onAdd),
                        QButtonOptions{.variant = QButtonVariant::primary, .expand = false, .compact = true});
    column->addWidget(m_add, 0, Qt::AlignHCenter);
}

} // namespace quillmar
