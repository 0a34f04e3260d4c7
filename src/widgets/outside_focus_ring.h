#pragma once

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace quillmar {

class TapFeedback;

// The focus ring of a control whose text runs to the edges of its own box, so that a ring
// inside would cross it: drawn along the edge of `ringed` (in the control's coordinates, and
// reaching beyond its box), while the control shows its focus. The ring lies over the nearest
// ancestor that holds it whole, follows the control as it and the widgets between them move,
// and lets the pointer through.
class OutsideFocusRing : public QObject {
    Q_OBJECT

public:
    OutsideFocusRing(QWidget &control, TapFeedback &tap, std::function<QRect()> ringed);
    ~OutsideFocusRing() override;

    // Follows the control: its owner calls this for each event the control has handled.
    void follow(QEvent::Type type);
    // The ring while it shows, else null.
    QWidget *shown() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void unwatch();

    QWidget &m_control;
    TapFeedback &m_tap;
    std::function<QRect()> m_ringed;
    QPointer<QWidget> m_ring;
    QList<QPointer<QWidget>> m_watched;   // the widgets between the control and the ring's parent
};

} // namespace quillmar
