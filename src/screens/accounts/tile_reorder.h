#pragma once

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>

class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace quillmar {

class SourcedTimer;
class TimerSource;

// Moves the tiles of a column with the mouse, on plain mouse events: a press on a tile's handle
// lifts the tile, which then follows the pointer drawn 2% larger while the other tiles make room;
// the list scrolls while the tile reaches past its visible edges; the release answers the tile's
// old position and its final one, or nothing when it lands where it was.
class TileReorder : public QObject {
    Q_OBJECT

public:
    using Drop = std::function<void(int from, int to)>;

    static constexpr qreal liftScale = 1.02;
    // The scroll follows the tile every 20 ms by as far as the tile reaches past the edge.
    static constexpr int autoScrollMs = 20;

    // `rows` holds nothing but the tiles, inside `area`'s content.
    TileReorder(QScrollArea &area, QVBoxLayout &rows, TimerSource &timers, Drop onDrop, QObject *parent = nullptr);
    ~TileReorder() override;

    // A press on `handle` starts the drag of `tile`.
    void attach(QWidget *tile, QWidget *handle);
    void detach(QWidget *tile);
    // While disabled presses start nothing.
    void setEnabled(bool enabled) { m_enabled = enabled; }

    bool isDragging() const { return m_tile != nullptr; }
    // The lifted picture of the dragged tile, or null.
    QWidget *lifted() const;
    // Puts a dragged tile back where it started, without a drop.
    void cancel();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void begin(QWidget *tile, const QPointF &global);
    void follow(const QPointF &global);
    void drop();
    void finish();
    void scrollTowardEdge();
    QWidget *content() const;

    QScrollArea &m_area;
    QVBoxLayout &m_rows;
    Drop m_onDrop;
    std::unique_ptr<SourcedTimer> m_scroller;
    QHash<QObject *, QPointer<QWidget>> m_tileOf;   // by handle
    bool m_enabled = false;

    QPointer<QWidget> m_tile;
    QPointer<QWidget> m_lifted;
    int m_from = -1;
    qreal m_grabOffset = 0;   // from the tile's top to the pointer
    QPointF m_pointer;        // global
};

} // namespace quillmar
