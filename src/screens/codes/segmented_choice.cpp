/*
 * Draws a labelled row of segments on a rounded track and reports taps by index. A tap only calls
 * onChosen; the highlight moves when the owner calls setSelected(), so what is shown follows the
 * owner's state and not the last tap. Colours are looked up while painting, so a repaint is enough
 * to show a changed selection.
 */
#include "screens/codes/segmented_choice.h"

#include "theme/theme_scope.h"
#include "widgets/styled_text.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal trackRadius = 11;
constexpr int trackPadding = 3;

class Segment : public QWidget {
public:
    Segment(const QString &label, std::function<void()> onTap)
        : m_tap(this), m_label(label, TextStyle{.size = 13, .weight = 600, .colour = &AppColors::text2})
    {
        m_label.setAlignment(Qt::AlignHCenter);
        setAccessibleName(label);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_tap.setAction(std::move(onTap));
    }

    // Puts the state in the accessible description too, since the fill alone tells a screen reader
    // nothing.
    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
        update();
    }

    // The label's width is rounded up so that no fraction of it is cut off, then 20 is added: a
    // natural width of 61.3 gives 62 + 20 = 82.
    QSize sizeHint() const override { return {static_cast<int>(std::ceil(m_label.naturalWidth())) + 20, 34}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        // Track radius 11 less the padding of 3 gives 8, which keeps the segment's corners
        // parallel to the track's.
        shape.addRoundedRect(rect(), trackRadius - trackPadding, trackRadius - trackPadding);
        if (m_chosen)
            painter.fillPath(shape, c.accent);
        m_tap.paint(painter, shape, m_chosen ? QColor(Qt::white) : c.text1,
                    m_chosen ? FocusRing::Fill::accent : FocusRing::Fill::plain);
        // The label gets the full width and centres itself across it, so only the vertical offset
        // is worked out here.
        const QSizeF text = m_label.size(width());
        m_label.paint(painter, QRectF(QPointF(0, (height() - text.height()) / 2), QSizeF(width(), text.height())),
                      m_chosen ? QColor(Qt::white) : c.text2);
    }

private:
    TapFeedback m_tap;
    TextBlock m_label;
    bool m_chosen = false;
};

// The rounded track behind the segments.
class Track : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        painter.setPen(QPen(c.border, 1));
        painter.setBrush(c.isDark() ? c.inputFill : c.bgAlt);
        // Inset by half a pixel because the pen is centred on the path: the 1-pixel border then
        // stays wholly inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), trackRadius, trackRadius);
    }
};

} // namespace

SegmentedChoice::SegmentedChoice(const QString &label, const QStringList &choices, std::function<void(int)> onChosen,
                                 QWidget *parent)
    : QWidget(parent)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(new StyledText(label, TextStyle{.size = 12.5, .weight = 600, .colour = &AppColors::text2}));
    auto *track = new Track;
    auto *row = new QHBoxLayout(track);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(2);
    for (int i = 0; i < choices.size(); ++i) {
        auto *segment = new Segment(choices[i], [onChosen, i] { onChosen(i); });
        m_segments.append(segment);
        row->addWidget(segment);
    }
    column->addWidget(track);
}

void SegmentedChoice::setSelected(std::optional<int> index)
{
    m_selected = index;
    // An empty optional equals no index, so it clears every segment. The cast holds because the
    // constructor appends nothing but Segments.
    for (int i = 0; i < m_segments.size(); ++i)
        static_cast<Segment *>(m_segments[i])->setChosen(index == i);
}

} // namespace quillmar
