/*
 * Lays out a drag handle, a gap and a content column, and paints a surface with rounded top
 * corners behind them. Subclasses and callers fill the column, while the stretch below it takes up
 * spare height. Whether the handle and its gap appear is decided on each show, when the sheet can
 * be asked how it is presented.
 */
#include "screens/accounts/sheet_shell.h"

#include "theme/theme_scope.h"
#include "widgets/app_sheet.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillmar {

namespace {

class DragHandle : public QWidget {
public:
    DragHandle() { setFixedSize(40, 5); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColorsX::c(this).borderStrong);
        painter.drawRoundedRect(rect(), 3, 3);
    }
};

} // namespace

SheetShell::SheetShell(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 12, 22, 24);
    outer->setSpacing(0);
    m_handle = new DragHandle;
    outer->addWidget(m_handle, 0, Qt::AlignHCenter);
    outer->addSpacing(18);
    m_column = new QVBoxLayout;
    m_column->setSpacing(0);
    outer->addLayout(m_column);
    outer->addStretch();
}

void SheetShell::showEvent(QShowEvent *event)
{
    const bool dialog = SheetScope::isDialog(this);
    m_handle->setVisible(!dialog);
    // The handle's gap goes with it.
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // Item 1 is the gap only because the constructor adds it right after the handle; anything
    // inserted before it breaks this.
    if (QSpacerItem *gap = outer->itemAt(1)->spacerItem())
        gap->changeSize(0, dialog ? 0 : 18, QSizePolicy::Minimum, QSizePolicy::Fixed);
    // A spacer's changed size takes effect only once the layout is invalidated.
    outer->invalidate();
    QWidget::showEvent(event);
}

void SheetShell::paintEvent(QPaintEvent *)
{
    const AppColors &colors = AppColorsX::c(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal radius = 28;
    // Half a pixel of inset puts the 1 px line on whole pixels; the bottom keeps its edge so that
    // the surface reaches it.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    QPainterPath shape;
    shape.moveTo(box.left(), box.bottom());
    shape.lineTo(box.left(), box.top() + radius);
    // Angles count counter-clockwise from the right, so this runs from the left (180) clockwise to
    // the top (90).
    shape.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
    shape.lineTo(box.right() - radius, box.top());
    shape.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
    shape.lineTo(box.right(), box.bottom());
    painter.fillPath(shape, colors.sheet);

    // An open path, so the line follows the top and its corners but not the sides or the bottom.
    QPainterPath top;
    top.moveTo(box.left(), box.top() + radius);
    top.arcTo(QRectF(box.left(), box.top(), 2 * radius, 2 * radius), 180, -90);
    top.lineTo(box.right() - radius, box.top());
    top.arcTo(QRectF(box.right() - 2 * radius, box.top(), 2 * radius, 2 * radius), 90, -90);
    painter.setPen(QPen(colors.borderStrong, 1));
    painter.drawPath(top);
}

} // namespace quillmar
