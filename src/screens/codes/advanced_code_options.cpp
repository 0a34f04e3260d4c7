/*
 * Shows code settings that the owner holds: show() brings the values in, and taps go out through
 * the callbacks in Actions. A tap on the header only calls `toggle`; the card opens or closes when
 * the owner calls show() with the new `open`. The opening is an animated fraction from 0 to 1,
 * which reveal() turns into the height of a clip around the card.
 */
#include "screens/codes/advanced_code_options.h"

#include "screens/codes/segmented_choice.h"
#include "theme/app_icon.h"
#include "theme/theme_scope.h"
#include "widgets/outside_focus_ring.h"
#include "widgets/q_card.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <array>
#include <memory>

namespace quillmar {

namespace {

// The order must match the segment labels in the constructor, as a segment's index is looked up
// here: index 1 of the digits is 7.
constexpr std::array<int, 3> digitChoices{6, 7, 8};
constexpr std::array<int, 2> periodChoices{30, 60};

// Turns a value back into its segment: 8 digits gives 2. A value that is not offered, such as 5,
// gives nothing, so no segment is named for it.
template<std::size_t N>
std::optional<int> indexOf(const std::array<int, N> &choices, int value)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (choices[i] == value)
            return int(i);
    }
    return std::nullopt;
}

// "Advanced" and its chevron at the start, the one-line summary at the end.
class Header : public QWidget {
public:
    explicit Header(std::function<void()> onTap)
        : m_tap(this), m_title(QStringLiteral("Advanced"), TextStyle{.size = 13.5, .weight = 600, .colour = &AppColors::accent}),
          m_summary({}, TextStyle{.family = AppFonts::mono, .size = 12, .colour = &AppColors::text3})
    {
        // Made in the body, once `m_tap` exists, since the ring refers to it. Its outline reaches
        // 6 pixels past each side of the header.
        m_ring = std::make_unique<OutsideFocusRing>(*this, m_tap, [this] { return rect().adjusted(-6, 0, 6, 0); });
        setAccessibleName(QStringLiteral("Advanced"));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setFixedHeight(40);
        m_summary.setAlignment(Qt::AlignRight);
        m_tap.setAction(std::move(onTap));
    }

    void set(const QString &summary, bool open)
    {
        m_summary.setText(summary);
        m_open = open;
        setAccessibleDescription(summary);
        update();
    }

protected:
    bool event(QEvent *event) override
    {
        // The base class handles the event first; the ring is told of it afterwards.
        const bool handled = QWidget::event(event);
        if (m_ring)
            m_ring->follow(event->type());
        return handled;
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRoundedRect(rect(), 10, 10);
        // Painted first, so that the title, chevron and summary lie over the feedback.
        m_tap.paint(painter, shape, c.text1);
        const qreal titleWidth = m_title.naturalWidth() + 1;
        const qreal titleHeight = m_title.size(titleWidth).height();
        // The title and the summary end on the column's edges, as the fields do; the focus ring
        // is drawn outside.
        m_title.paint(painter, QRectF(0, (height() - titleHeight) / 2, titleWidth, titleHeight), c.accent);
        const QRectF chevron(titleWidth + 4, (height() - 18) / 2.0, 18, 18);
        painter.save();
        // With the origin at the chevron's centre, the half turn leaves it in place. The restore
        // below keeps the summary upright.
        painter.translate(chevron.center());
        if (m_open)
            painter.rotate(180);   // upside down while open
        paintAppIcon(painter, AppIcon::expandMore, QRectF(-9, -9, 18, 18), c.accent);
        painter.restore();
        // The summary gets all that remains: with a title width of 61 the chevron ends at 83 and
        // the summary starts at 95, leaving 205 of a 300 wide header.
        const qreal left = chevron.right() + 12;
        const qreal summaryHeight = m_summary.size(width() - left).height();
        m_summary.paint(painter, QRectF(left, (height() - summaryHeight) / 2, width() - left, summaryHeight), c.text3);
    }

private:
    // Null until the header is built: events arrive while its members are made.
    std::unique_ptr<OutsideFocusRing> m_ring;
    TapFeedback m_tap;
    TextBlock m_title;
    TextBlock m_summary;
    bool m_open = false;
};

} // namespace

// The callbacks are copied into the header and the choices, so `actions` need not outlive the
// constructor.
AdvancedCodeOptions::AdvancedCodeOptions(Actions actions, QWidget *parent)
    : QWidget(parent), m_header(new Header(actions.toggle)), m_clip(new QWidget), m_body(new QWidget)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The index is cast straight to the enum, and show() casts the other way, so the labels must
    // keep the order of the enum's numeric values.
    m_algorithm = new SegmentedChoice(QStringLiteral("Algorithm"), {QStringLiteral("SHA1"), QStringLiteral("SHA256"), QStringLiteral("SHA512")},
                                      [onChosen = actions.algorithm](int index) { onChosen(OtpAlgorithm::Value(index)); });
    m_digits = new SegmentedChoice(QStringLiteral("Digits"), {QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")},
                                   [onChosen = actions.digits](int index) { onChosen(digitChoices.at(index)); });
    m_period = new SegmentedChoice(QStringLiteral("Period"), {QStringLiteral("30s"), QStringLiteral("60s")},
                                   [onChosen = actions.period](int index) { onChosen(periodChoices.at(index)); });
    auto *choices = new QWidget;
    auto *choiceColumn = new QVBoxLayout(choices);
    choiceColumn->setContentsMargins(0, 0, 0, 0);
    choiceColumn->setSpacing(14);
    choiceColumn->addWidget(m_algorithm);
    choiceColumn->addWidget(m_digits);
    choiceColumn->addWidget(m_period);
    auto *bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 6, 0, 0);
    bodyLayout->addWidget(new QCard(choices, QCardOptions{.padding = QMargins(16, 16, 16, 16), .radius = 16}));
    // The body is held at the top of the clip, so a growing clip uncovers it from the top down.
    auto *clipLayout = new QVBoxLayout(m_clip);
    clipLayout->setContentsMargins(0, 0, 0, 0);
    clipLayout->setAlignment(Qt::AlignTop);
    clipLayout->addWidget(m_body);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_header);
    column->addWidget(m_clip);

    m_animation.setDuration(revealMs);
    m_animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) { reveal(value.toReal()); });
    // Starts closed and without animation, in line with `m_open` being false.
    reveal(0);
}

// May be called as often as the values change: the summary and the segments are refreshed each
// time, while the animation runs only when `open` differs. This overload hides QWidget::show() for
// callers that hold this type.
void AdvancedCodeOptions::show(OtpAlgorithm algorithm, int digits, int period, bool open)
{
    // The summary uses the values as given, even those no segment offers: 6 and 30 end it with "6
    // digits · 30s".
    m_summary = algorithm.wireName() + QStringLiteral(" · ") + QString::number(digits) + QStringLiteral(" digits · ")
              + QString::number(period) + QStringLiteral("s");
    // The member is a plain QWidget because Header is local to this file; the constructor puts
    // nothing else there.
    static_cast<Header *>(m_header)->set(m_summary, open);
    m_algorithm->setSelected(int(OtpAlgorithm::Value(algorithm)));
    m_digits->setSelected(indexOf(digitChoices, digits));
    m_period->setSelected(indexOf(periodChoices, period));
    if (open == m_open)
        return;
    m_open = open;
    m_animation.stop();
    // Starts from where the card is now, so a change of mind halfway does not jump: closing at 0.4
    // runs from 0.4 to 0, still over the full duration.
    m_animation.setStartValue(m_revealed);
    m_animation.setEndValue(open ? 1.0 : 0.0);
    m_animation.start();
}

void AdvancedCodeOptions::reveal(qreal fraction)
{
    m_revealed = fraction;
    // The full height is measured at every step. With a body of 180, a fraction of 0.25 makes the
    // clip 45 high.
    const int full = m_body->sizeHint().height();
    m_clip->setFixedHeight(qRound(full * fraction));
    // Closed choices take no keyboard focus.
    m_body->setVisible(fraction > 0);
    updateGeometry();
}

} // namespace quillmar
