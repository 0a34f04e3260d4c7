/*
 * Runs a drag as a small state machine fed by mouse events filtered from the tiles' handles. A
 * press calls begin(), each move calls follow(), and the release calls drop(); cancel() ends the
 * drag early. The real tile stays in the layout, invisible, and changes its index there, while a
 * picture of it follows the pointer. A timer scrolls the area and calls follow() again, because
 * the list then moves under a resting pointer. Both endings go through finish(), which clears the
 * shared drag state.
 */
#include "screens/accounts/tile_reorder.h"

#include "widgets/timer_source.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace quillmar {

namespace {

// The picture of the dragged tile, drawn larger about its centre above the list.
class LiftedTile : public QWidget {
public:
    LiftedTile(QPixmap picture, QWidget *parent) : QWidget(parent), m_picture(std::move(picture))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
    }

private:
    QPixmap m_picture;
};

// The result is rounded outward to whole pixels: 100 by 50 at (0, 0) scaled by 1.02 becomes 102 by
// 52 at (-1, -1).
QRect scaledAboutCentre(const QRectF &rect, qreal scale)
{
    const QSizeF size = rect.size() * scale;
    return QRectF(rect.center() - QPointF(size.width() / 2, size.height() / 2), size).toAlignedRect();
}

} // namespace

TileReorder::TileReorder(QScrollArea &area, QVBoxLayout &rows, TimerSource &timers, Drop onDrop, QObject *parent)
    : QObject(parent), m_area(area), m_rows(rows), m_onDrop(std::move(onDrop)), m_scroller(timers.create())
{
    connect(m_scroller.get(), &SourcedTimer::timeout, this, &TileReorder::scrollTowardEdge);
}

TileReorder::~TileReorder()
{
    m_scroller->stop();
}

void TileReorder::attach(QWidget *tile, QWidget *handle)
{
    m_tileOf.insert(handle, tile);
    handle->installEventFilter(this);
}

void TileReorder::detach(QWidget *tile)
{
    // A drag of this tile ends first, while the tile can still be put back into the column.
    if (tile == m_tile)
        cancel();
    // Goes through the whole map, since a tile may have been attached with several handles.
    for (auto it = m_tileOf.begin(); it != m_tileOf.end();) {
        if (it.value() == tile) {
            it.key()->removeEventFilter(this);
            it = m_tileOf.erase(it);
        } else {
            ++it;
        }
    }
}

QWidget *TileReorder::lifted() const
{
    return m_lifted;
}

QWidget *TileReorder::content() const
{
    return m_area.widget();
}

bool TileReorder::eventFilter(QObject *watched, QEvent *event)
{
    const auto found = m_tileOf.constFind(watched);
    if (found == m_tileOf.cend())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press is left to the handle while a drag is running, or when the tile has since been
        // destroyed.
        if (!m_enabled || mouse->button() != Qt::LeftButton || m_tile || !found.value())
            return false;
        begin(found.value(), mouse->globalPosition());
        return true;
    }
    case QEvent::MouseMove:
        if (!m_tile)
            return false;
        follow(static_cast<QMouseEvent *>(event)->globalPosition());
        return true;
    case QEvent::MouseButtonRelease:
        if (!m_tile || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        drop();
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void TileReorder::begin(QWidget *tile, const QPointF &global)
{
    m_from = m_rows.indexOf(tile);
    if (m_from < 0)
        return;
    m_tile = tile;
    m_pointer = global;
    // Keeping this distance stops the tile from jumping to put its top at the pointer.
    m_grabOffset = tile->mapFromGlobal(global).y();
    // The picture must be taken before the opacity effect is set, or it would show nothing.
    auto *lifted = new LiftedTile(tile->grab(), content());
    m_lifted = lifted;
    // The tile keeps its place in the column, unseen, while its picture moves.
    auto *hidden = new QGraphicsOpacityEffect(tile);
    hidden->setOpacity(0);
    tile->setGraphicsEffect(hidden);
    lifted->show();
    lifted->raise();
    follow(global);
    m_scroller->start(std::chrono::milliseconds(autoScrollMs), true);
}

void TileReorder::follow(const QPointF &global)
{
    m_pointer = global;
    QWidget *list = content();
    const int count = m_rows.count();
    const QRect first = m_rows.itemAt(0)->geometry();
    const QRect last = m_rows.itemAt(count - 1)->geometry();
    const qreal height = m_tile->height();
    const qreal wanted = list->mapFromGlobal(global).y() - m_grabOffset;
    // Keeps the tile between the top of the first tile and the bottom of the last. QRect's
    // bottom() is the last pixel inside, hence the + 1; qMax keeps the upper limit from falling
    // below the lower one, which std::clamp does not allow.
    const qreal top = std::clamp(wanted, qreal(first.top()), qMax(qreal(first.top()), last.bottom() + 1 - height));
    const QRectF placed(m_tile->x(), top, m_tile->width(), height);
    m_lifted->setGeometry(scaledAboutCentre(placed, liftScale));

    // The tile's place is the number of other tiles that end up above it: a tile passes
    // another once its middle reaches the other's middle.
    const qreal middle = placed.center().y();
    const int current = m_rows.indexOf(m_tile);
    // With three tiles 60 high, the middles lie at 30, 90 and 150. The first tile dragged to a
    // middle of 90 counts the second (90 <= 90) but not the third, so it moves to index 1. The two
    // comparisons differ so that meeting a middle exactly counts as passing it in both directions.
    int target = 0;
    for (int i = 0; i < count; ++i) {
        if (i == current)
            continue;
        const qreal other = QRectF(m_rows.itemAt(i)->geometry()).center().y();
        if (i < current ? other < middle : other <= middle)
            ++target;
    }
    if (target != current) {
        m_rows.removeWidget(m_tile);
        m_rows.insertWidget(target, m_tile);
        // Lays the column out now rather than on a later event, so the next call measures the new
        // positions.
        if (QLayout *outer = list->layout())
            outer->activate();
    }
}

void TileReorder::scrollTowardEdge()
{
    if (!m_tile || !m_lifted)
        return;
    const QWidget *viewport = m_area.viewport();
    // Takes the enlargement off again, so that the extra 2% does not count as reaching past an
    // edge.
    const QRect unscaled = scaledAboutCentre(m_lifted->geometry(), 1 / liftScale);
    const QRect inView(viewport->mapFromGlobal(content()->mapToGlobal(unscaled.topLeft())), unscaled.size());
    // A tile whose last pixel is at 411 in a viewport 400 high scrolls down by 12.
    int by = 0;
    if (inView.top() < 0)
        by = inView.top();
    else if (inView.bottom() >= viewport->height())
        by = inView.bottom() + 1 - viewport->height();
    QScrollBar *bar = m_area.verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + by);
    // The bar limits its value to its range, so at either end nothing moves and nothing has to
    // follow.
    if (bar->value() != before)
        follow(m_pointer);
}

void TileReorder::drop()
{
    // Both positions are read before finish() clears them. The callback comes last, when no drag
    // is active any more and the column already has the new order.
    const int from = m_from;
    const int to = m_rows.indexOf(m_tile);
    finish();
    if (to >= 0 && to != from)
        m_onDrop(from, to);
}

void TileReorder::cancel()
{
    if (!m_tile)
        return;
    // The other tiles have kept their order among themselves, so reinserting this one at its old
    // index restores the column.
    m_rows.removeWidget(m_tile);
    m_rows.insertWidget(m_from, m_tile);
    finish();
}

void TileReorder::finish()
{
    m_scroller->stop();
    // Removing the effect also deletes it and makes the tile visible again.
    if (m_tile)
        m_tile->setGraphicsEffect(nullptr);
    delete m_lifted;
    m_tile = nullptr;
    m_from = -1;
}

} // namespace quillmar
