/*
 * Lays out the row once and switches it between ready and busy by handing the tap handler either
 * the stored action or an empty one. The row itself paints just the tap feedback, over its whole
 * rectangle; icon, text and spinner are child widgets.
 */
#include "screens/accounts/action_row.h"

#include "theme/theme_scope.h"
#include "widgets/icon_view.h"
#include "widgets/spinner.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

ActionRow::ActionRow(AppIcon icon, const QString &text, std::function<void()> action, std::optional<ColorRef> colour,
                     QWidget *parent)
    : QWidget(parent), m_tap(this), m_action(std::move(action))
{
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(text);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(20, 15, 20, 15);
    layout->setSpacing(13);
    layout->addWidget(new IconView(icon, 19, colour.value_or(ColorRef(&AppColors::text2))));
    m_text = new StyledText(text, TextStyle{.size = 14.5,
                                            .weight = colour ? 600 : 500,
                                            .colour = colour.value_or(ColorRef(&AppColors::text1))});
    layout->addWidget(m_text, 1);
    m_spinner = new Spinner(14, 2);
    m_spinner->hide();
    layout->addWidget(m_spinner);
    if (!colour)
        layout->addWidget(new IconView(AppIcon::chevronRight, 19, ColorRef(&AppColors::text4)));
    m_tap.setAction(m_action);
}

QString ActionRow::text() const
{
    return m_text->text();
}

void ActionRow::setBusy(bool busy)
{
    m_spinner->setVisible(busy);
    // m_action is never given away, so the end of the busy state can restore it.
    m_tap.setAction(busy ? std::function<void()>() : m_action);
}

bool ActionRow::isBusy() const
{
    // Asks for the spinner's own hidden flag, so the answer is right even while the row is not on
    // screen.
    return !m_spinner->isHidden();
}

void ActionRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPainterPath shape;
    shape.addRect(rect());
    m_tap.paint(painter, shape, AppColorsX::c(this).text1);
}

} // namespace quillmar
