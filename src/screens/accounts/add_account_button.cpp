/*
 * Centres an icon and a label in a dotted frame and passes a tap to the callback given at
 * construction. The button paints the tap feedback itself, and since Qt paints a parent before its
 * children, the feedback lies beneath the frame, icon and text.
 */
#include "screens/accounts/add_account_button.h"

#include "theme/theme_scope.h"
#include "widgets/dotted_border_box.h"
#include "widgets/icon_view.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quillmar {

namespace {
// Shared by the frame and the feedback's shape, so that their corners coincide.
constexpr qreal radius = 16;
} // namespace

AddAccountButton::AddAccountButton(std::function<void()> onAdd, QWidget *parent) : QWidget(parent), m_tap(this)
{
    setAccessibleName(QStringLiteral("Add account"));
    auto *face = new QWidget;
    auto *row = new QHBoxLayout(face);
    row->setContentsMargins(0, 15, 0, 15);
    row->setSpacing(9);
    // This stretch and the one after the label share the spare width equally, which centres the
    // pair.
    row->addStretch();
    row->addWidget(new IconView(AppIcon::add, 18, &AppColors::accent));
    row->addWidget(new StyledText(QStringLiteral("Add account"),
                                  TextStyle{.size = 13.5, .weight = 600, .colour = &AppColors::text2}));
    row->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new DottedBorderBox(face, radius));
    m_tap.setAction(std::move(onAdd));
}

void AddAccountButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect(), radius, radius);
    m_tap.paint(painter, shape, AppColorsX::c(this).text1);
}

} // namespace quillmar
