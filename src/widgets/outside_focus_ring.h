#pragma once

#include <QEvent>
#include <QPointer>
#include <QRect>

#include <functional>

class QWidget;

namespace quillmar {

class TapFeedback;

// The focus ring of a control whose text runs to the edges of its own box, so that a ring
// inside would cross it: drawn over the control's parent, while the control shows its focus,
// along the edge of `ringed` (in the control's coordinates, and reaching beyond its box only
// where the parent has room). The ring lets the pointer through.
class OutsideFocusRing {
public:
    OutsideFocusRing(QWidget &control, TapFeedback &tap, std::function<QRect()> ringed);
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
    std::function<QRect()> m_ringed;
    QPointer<QWidget> m_ring;
};

} // namespace quillmar
