#pragma once

#include <QEvent>
#include <QPointer>

class QWidget;

namespace quillmar {

class TapFeedback;

// The focus ring of a control whose text runs to the edges of its own box, so that a ring
// inside would cross it: drawn just outside the box, over the control's parent, while the
// control shows its focus. The ring lets the pointer through.
class OutsideFocusRing {
public:
    OutsideFocusRing(QWidget &control, TapFeedback &tap);
    ~OutsideFocusRing();
    OutsideFocusRing(const OutsideFocusRing &) = delete;
    OutsideFocusRing &operator=(const OutsideFocusRing &) = delete;

    // Follows the control: its owner calls this for each event the control has handled.
    void follow(QEvent::Type type);
    // The ring while it shows, else null.
    QWidget *shown() const;

private:
    void place();

    QWidget &m_control;
    TapFeedback &m_tap;
    QPointer<QWidget> m_ring;
};

} // namespace quillmar
