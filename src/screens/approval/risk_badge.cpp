/*
 * Draws the badge by hand from one level, which picks a word and two theme colours together. The
 * constructor goes through setRisk(), so first and later levels take the same path. sizeHint() and
 * paintEvent() use the same padding, dot and gap constants and must stay in step, or the word no
 * longer fits its pill.
 */
#include "screens/approval/risk_badge.h"

#include "theme/theme_scope.h"

#include <QPainter>

#include <cmath>

namespace quillmar {

namespace {

constexpr qreal dot = 6;
constexpr qreal gap = 5;
constexpr qreal paddingX = 9;
constexpr qreal paddingY = 4;

} // namespace

// The word starts empty, which differs from the word of each level, so the first setRisk() is not
// taken for a repeat.
RiskBadge::RiskBadge(ChallengeRisk risk, QWidget *parent)
    : QWidget(parent), m_word({}, TextStyle{.size = 10.5, .weight = 700, .letterSpacing = 0.6})
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setRisk(risk);
}

void RiskBadge::setRisk(ChallengeRisk risk)
{
    QString word;
    switch (risk) {
    case ChallengeRisk::low:
        word = QStringLiteral("LOW");
        m_colour = &AppColors::success;
        m_tint = &AppColors::successSoft;
        break;
    case ChallengeRisk::medium:
        word = QStringLiteral("MEDIUM");
        m_colour = &AppColors::warning;
        m_tint = &AppColors::warningSoft;
        break;
    case ChallengeRisk::high:
        word = QStringLiteral("HIGH");
        m_colour = &AppColors::danger;
        m_tint = &AppColors::dangerSoft;
        break;
    case ChallengeRisk::unknown:
        word = QStringLiteral("UNKNOWN");
        m_colour = &AppColors::text3;
        m_tint = &AppColors::border;
        break;
    }
    // Each level has its own word, so an equal word means equal colours too and nothing needs
    // redrawing.
    if (word == m_word.text())
        return;
    m_word.setText(word);
    setAccessibleName(QStringLiteral("Risk ") + word);
    // The width depends on the word, so the layout has to ask for the size again.
    updateGeometry();
    update();
}

QColor RiskBadge::colour() const
{
    // Resolved at each call against the widget's current theme; only the reference to the colour
    // is stored.
    return m_colour.resolve(AppColorsX::c(this));
}

QColor RiskBadge::tint() const
{
    return m_tint.resolve(AppColorsX::c(this));
}

QSize RiskBadge::sizeHint() const
{
    // Rounded up so the word is never cut: a word 40.3 wide gives 18 + 6 + 5 + 40.3 = 69.3, so 70.
    const qreal width = 2 * paddingX + dot + gap + m_word.naturalWidth();
    const qreal height = 2 * paddingY + std::max(dot, m_word.lineBoxHeight());
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void RiskBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pill takes its natural size at the top left, even if the widget has been given more
    // room.
    const QRectF pill(QPointF(), sizeHint());
    const QColor fore = colour();
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint());
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    painter.setBrush(fore);
    // The dot spans x 9 to 15, and after the gap of 5 the word starts at 20.
    painter.drawEllipse(QPointF(paddingX + dot / 2, pill.center().y()), dot / 2, dot / 2);
    const qreal textLeft = paddingX + dot + gap;
    m_word.paint(painter, QRectF(textLeft, paddingY, pill.width() - textLeft - paddingX, pill.height() - 2 * paddingY),
                 fore);
}

} // namespace quillmar
