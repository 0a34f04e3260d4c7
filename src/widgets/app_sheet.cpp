/*
 * Puts a widget on a veil and makes that a route. The route's page is the veil, which owns a
 * SheetScope, which owns the content; the veil does the dimming, the centring and the click
 * outside, while the scope clips the content and marks it as being in a sheet. Nothing here
 * answers a value: the content pops its route with one, and the veil merely asks the navigator to
 * go back.
 */
#include "widgets/app_sheet.h"

#include "theme/theme_scope.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace quillmar {

namespace {

// Covers the navigator, dims what lies below and centres the sheet.
class SheetVeil : public QWidget {
public:
    SheetVeil(std::unique_ptr<QWidget> content, QRgb lightVeil)
        : m_scope(new SheetScope(std::move(content), this)), m_lightVeil(lightVeil)
    {
    }

    SheetScope *scope() const { return m_scope; }

protected:
    bool event(QEvent *event) override
    {
        // The veil has no layout, so it has to place the sheet again when the content's size needs
        // change.
        if (event->type() == QEvent::LayoutRequest)
            place();
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent *) override { place(); }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgba(AppColorsX::c(this).isDark() ? SheetRoute::veilColour : m_lightVeil));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton) {
            event->ignore();   // the back button goes on to the navigator
            return;
        }
        // Presses inside the sheet that its content left alone arrive here too.
        event->accept();
        // Where the press began decides: a drag that starts in the sheet and ends on the veil
        // doesn't close it.
        m_pressedOnVeil = !m_scope->geometry().contains(event->position().toPoint());
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        // The exchange also clears the flag, so one press can count for one release at most.
        if (event->button() != Qt::LeftButton || !std::exchange(m_pressedOnVeil, false))
            return;
        Route *route = Route::of(this);
        if (route && route->isCurrent())
            route->navigator()->maybePop();
    }

private:
    void place()
    {
        // The width comes first because the height may depend on it. A veil 1000 wide gives a
        // sheet of 440 at x = 280; one 400 wide gives 352 at x = 24. Content that wants 900 in a
        // height of 700 gets 652. A veil smaller than its margins gives 0, not a negative size.
        const int available = width() - 2 * SheetRoute::margin;
        const int sheetWidth = qMax(0, qMin(SheetRoute::maxWidth, available));
        const int wanted = m_scope->hasHeightForWidth() ? m_scope->heightForWidth(sheetWidth) : m_scope->sizeHint().height();
        const int sheetHeight = qMax(0, qMin(wanted, height() - 2 * SheetRoute::margin));
        m_scope->setGeometry((width() - sheetWidth) / 2, (height() - sheetHeight) / 2, sheetWidth, sheetHeight);
    }

    SheetScope *m_scope;
    QRgb m_lightVeil;
    bool m_pressedOnVeil = false;
};

} // namespace

// The raw pointer is without an owner only until addWidget() makes the content a child of this
// scope.
SheetScope::SheetScope(std::unique_ptr<QWidget> content, QWidget *parent) : QWidget(parent), m_content(content.release())
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_content);
}

bool SheetScope::isDialog(const QWidget *context)
{
    for (auto widget = context; widget; widget = widget->parentWidget()) {
        if (qobject_cast<const SheetScope *>(widget))
            return true;
    }
    return false;
}

void SheetScope::resizeEvent(QResizeEvent *event)
{
    // The content is clipped to the sheet's rounded shape.
    QPainterPath shape;
    shape.addRoundedRect(rect(), SheetRoute::cornerRadius, SheetRoute::cornerRadius);
    // A mask is made of whole pixels and doesn't follow the widget's size, so it is built again on
    // each resize. Clicks in the cut corners fall through to the veil but still lie within the
    // sheet's geometry, so they don't close it.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QWidget::resizeEvent(event);
}

// The cast relies on the page being the veil made in the line above it; the base is initialised
// first, so page() is ready for m_scope.
SheetRoute::SheetRoute(std::unique_ptr<QWidget> content, QRgb lightVeil)
    : Route(std::make_unique<SheetVeil>(std::move(content), lightVeil), false),
      m_scope(static_cast<SheetVeil *>(page())->scope())
{
}

} // namespace quillmar
