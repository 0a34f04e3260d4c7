/*
 * Draws a three-way theme switch whose raised plate is painted by the parent while each segment
 * paints only its icon and label on top. A tap runs the owner's callback and changes nothing here;
 * the owner answers through setMode, which marks the segment and slides the plate. The plate's
 * place is a fractional segment index, which the animation updates and painting turns into pixels.
 */
#include "screens/settings/theme_segments.h"

#include "theme/app_icon.h"
#include "theme/theme_scope.h"
#include "widgets/box_shadow.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quillmar {

namespace {

constexpr int trackPadding = 4;
constexpr qreal trackRadius = 14;
// The track's radius less its padding, 14 - 4 = 10, keeps the inner corners concentric with the
// outer ones.
constexpr qreal segmentRadius = trackRadius - trackPadding;
constexpr int segmentHeight = 40;
constexpr qreal iconSize = 17;
constexpr int iconGap = 7;
const QColor lightTrack = QColor::fromRgba(0xFFEDEFF5);

// The position in this array is the segment's index, so it must keep the same order as the labels
// and icons in the constructor.
constexpr AppThemeMode modes[] = {AppThemeMode::light, AppThemeMode::dark, AppThemeMode::system};

int indexOf(AppThemeMode mode)
{
    for (int i = 0; i < 3; ++i) {
        if (modes[i] == mode)
            return i;
    }
    // A mode missing from the array falls back to the first segment, so the result is always a
    // valid index.
    return 0;
}

// One tappable choice. It draws no plate of its own, since the parent's plate shows through behind
// it.
class Segment : public QWidget {
public:
    Segment(AppIcon icon, const QString &label, std::function<void()> onTap)
        : m_tap(this), m_icon(icon), m_label(label, TextStyle{.size = 13.5, .weight = 600})
    {
        setAccessibleName(label);
        setFocusPolicy(Qt::StrongFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_tap.setAction(std::move(onTap));
    }

    void setChosen(bool chosen)
    {
        m_chosen = chosen;
        // The choice is otherwise visible only as colour and plate, so it is also put into words
        // for assistive technology.
        setAccessibleDescription(chosen ? QStringLiteral("selected") : QString());
        update();
    }

    QSize sizeHint() const override
    {
        // The 20 extra pixels leave 10 on either side of the centred icon and label.
        return {int(std::ceil(iconSize + iconGap + m_label.naturalWidth())) + 20, segmentHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), segmentRadius, segmentRadius);
        m_tap.paint(painter, shape, c.text1);

        const QColor colour = m_chosen ? c.text1 : c.text3;
        const QSizeF text = m_label.size(width());
        const qreal contentWidth = iconSize + iconGap + text.width();
        // Centres icon, gap and label as one group: in a width of 100 with a label 40 wide, the
        // content is 17 + 7 + 40 = 64, so the icon starts at 18 and the label at 42.
        const qreal left = (width() - contentWidth) / 2;
        painter.drawPixmap(QPointF(left, (height() - iconSize) / 2),
                           appIconPixmap(m_icon, iconSize, colour, devicePixelRatioF()));
        m_label.paint(painter, QRectF(QPointF(left + iconSize + iconGap, (height() - text.height()) / 2), text), colour);
    }

private:
    TapFeedback m_tap;
    AppIcon m_icon;
    TextBlock m_label;
    bool m_chosen = false;
};

} // namespace

ThemeSegments::ThemeSegments(std::function<void(AppThemeMode)> onChosen, QWidget *parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Theme"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(trackPadding, trackPadding, trackPadding, trackPadding);
    row->setSpacing(0);
    const std::pair<AppIcon, QString> looks[] = {
        {AppIcon::lightMode, QStringLiteral("Light")},
        {AppIcon::darkMode, QStringLiteral("Dark")},
        {AppIcon::phone, QStringLiteral("System")},
    };
    for (int i = 0; i < 3; ++i) {
        auto *segment = new Segment(looks[i].first, looks[i].second, [onChosen, i] { onChosen(modes[i]); });
        m_segments.append(segment);
        // Equal stretch factors share out the row's width, as raisedRect() assumes when it divides
        // by three.
        row->addWidget(segment, 1);
    }
    m_slide.setDuration(slideDurationMs);
    m_slide.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    // The mode is unchanged here, so this only marks the initial segment and returns before the
    // animation is touched.
    setMode(m_mode);
    m_slide.stop();
    m_position = indexOf(m_mode);
}

void ThemeSegments::setMode(AppThemeMode mode)
{
    // Compared before the member is overwritten; setting the same mode again must not restart a
    // slide.
    const bool moved = mode != m_mode;
    m_mode = mode;
    for (int i = 0; i < 3; ++i)
        static_cast<Segment *>(m_segments[i])->setChosen(modes[i] == mode);
    if (!moved)
        return;
    m_slide.stop();
    // Starts from where the plate is now, so a choice made in mid-slide carries on from there
    // without a jump.
    m_slide.setStartValue(m_position);
    m_slide.setEndValue(qreal(indexOf(mode)));
    if (isVisible()) {
        m_slide.start();
    } else {
        // Nobody would see a slide on a hidden widget, so the plate goes straight to its place.
        m_position = indexOf(mode);
        update();
    }
}

QWidget *ThemeSegments::segment(AppThemeMode mode) const
{
    return m_segments.at(indexOf(mode));
}

QSize ThemeSegments::sizeHint() const
{
    return {QWidget::sizeHint().width(), segmentHeight + 2 * trackPadding};
}

QRectF ThemeSegments::raisedRect() const
{
    // With a width of 308 each segment gets (308 - 8) / 3 = 100, so position 1 puts the plate at x
    // = 104 and position 0.5 at x = 54.
    const qreal width = (this->width() - 2.0 * trackPadding) / 3;
    return QRectF(trackPadding + m_position * width, trackPadding, width, height() - 2.0 * trackPadding);
}

void ThemeSegments::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppColors &c = AppColorsX::c(this);
    painter.setPen(Qt::NoPen);
    painter.setBrush(c.isDark() ? c.inputFill : lightTrack);
    painter.drawRoundedRect(QRectF(rect()), trackRadius, trackRadius);

    const QRectF raised = raisedRect();
    const BoxShadow shadow{.colour = QColor(0, 0, 0, c.isDark() ? 90 : 30), .blurRadius = 6, .offset = {0, 1}};
    shadow.paint(painter, raised, segmentRadius);
    painter.setBrush(c.isDark() ? c.raised : QColor(Qt::white));
    painter.drawRoundedRect(raised, segmentRadius, segmentRadius);
}

} // namespace quillmar
