/*
 * Sets the area's flags and the bar's style sheet, then attaches two followers that live as long
 * as the area: an event filter trading layout margin for bar width, and a focus connection that
 * scrolls. Call it once per area, as each call adds both again, and after setWidget(), so that the
 * content's background is turned off.
 */
#include "widgets/thin_scroll_bar.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>

namespace quillmar {

namespace {

// Gives the bar's width back to the column while the bar shows: the layout's right margin
// narrows by as much as the viewport does.
class BarInMargin : public QObject {
public:
    explicit BarInMargin(QScrollArea &area) : QObject(&area), m_area(area)
    {
        area.verticalScrollBar()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            follow(event->type() == QEvent::Show);
        // The bar still handles the event itself.
        return false;
    }

private:
    void follow(bool shown)
    {
        QLayout *layout = m_area.widget() ? m_area.widget()->layout() : nullptr;
        // m_given tells whether the margin is narrowed now, so a repeated Show does not take the
        // width twice. A right margin of 20 goes to 12 on Show and back to 20 on Hide.
        if (!layout || shown == m_given)
            return;
        QMargins margins = layout->contentsMargins();
        const int given = shown ? thinScrollBarWidth : -thinScrollBarWidth;
        // On Show a margin under 8 is left alone and m_given stays false, so the next Hide adds
        // nothing.
        if (margins.right() < given)
            return;   // no margin to lie in
        margins.setRight(margins.right() - given);
        layout->setContentsMargins(margins);
        m_given = shown;
    }

    QScrollArea &m_area;
    bool m_given = false;
};

} // namespace

void styleScrollArea(QScrollArea &area)
{
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFocusPolicy(Qt::NoFocus);
    area.viewport()->setAutoFillBackground(false);
    if (area.widget())
        area.widget()->setAutoFillBackground(false);   // setWidget turns it on
    area.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: %1px; background: transparent; margin: 2px; }").arg(thinScrollBarWidth) + QStringLiteral(
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 96); border-radius: 2px; min-height: 28px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
    // The area owns it as its parent.
    new BarInMargin(area);
    // `now` is null when focus leaves the program. The area as context ends the connection with
    // it; 24 pixels are kept clear above and below the control.
    QObject::connect(qApp, &QApplication::focusChanged, &area, [&area](QWidget *, QWidget *now) {
        if (now && area.widget() && area.widget()->isAncestorOf(now))
            area.ensureWidgetVisible(now, 0, 24);
    });
}

} // namespace quillmar
