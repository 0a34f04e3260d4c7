/*
 * Combines a progress ring with a number painted in its middle. The constructor and setTime feed
 * both from the same pair of values: the seconds choose the ring's colour and the number, while
 * the progress sets the arc separately. The centre widget is created first because the ring takes
 * it as an option.
 */
#include "screens/approval/push_countdown.h"

#include "theme/theme_scope.h"
#include "widgets/countdown_ring.h"
#include "widgets/text_block.h"

#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

// The seconds and the word below them, painted in a box of fixed size: a new number repaints
// the box and nothing else.
class PushCountdown::Centre : public QWidget {
public:
    Centre()
        : m_seconds({}, TextStyle{.family = AppFonts::mono, .size = 36, .weight = 600, .lineHeight = 1.0}),
          m_word(QStringLiteral("SECONDS"), TextStyle::of(TextRole::labelSmall))
    {
        m_seconds.setAlignment(Qt::AlignHCenter);
        m_word.setAlignment(Qt::AlignHCenter);
        setFixedSize(96, 64);
        // Lets mouse events pass through to whatever lies beneath the number.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    QString text() const { return m_seconds.text(); }

    void setSeconds(qint64 seconds)
    {
        const QString text = QString::number(seconds);
        // Updates within the same second stop here, so they cause no repaint and no new accessible
        // name.
        if (text == m_seconds.text())
            return;
        m_seconds.setText(text);
        setAccessibleName(text + QStringLiteral(" seconds"));
        update();
    }

    QSize sizeHint() const override { return {96, 64}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        const qreal numberHeight = m_seconds.size(width()).height();
        const qreal wordHeight = m_word.size(width()).height();
        // Centres number, 2 pixel gap and word as one block: heights of 36 and 14 in the 64 pixel
        // box leave 6 above.
        const qreal top = (height() - numberHeight - 2 - wordHeight) / 2;
        m_seconds.paint(painter, QRectF(0, top, width(), numberHeight), c.text1);
        m_word.paint(painter, QRectF(0, top + numberHeight + 2, width(), wordHeight), c.text3);
    }

private:
    TextBlock m_seconds;
    TextBlock m_word;
};

namespace {

ColorRef ringColour(qint64 secondsLeft)
{
    // 11 seconds still gives accent, 10 gives warning.
    return secondsLeft > 10 ? ColorRef(&AppColors::accent) : ColorRef(&AppColors::warning);
}

} // namespace

PushCountdown::PushCountdown(qint64 secondsLeft, qreal progress, QWidget *parent) : QWidget(parent), m_centre(new Centre)
{
    const int side = static_cast<int>(diameter);
    setFixedSize(side, side);
    // Filled before the ring exists, so the centre already has its number when it is handed over.
    m_centre->setSeconds(secondsLeft);
    m_ring = new CountdownRing(progress,
                               {.diameter = diameter, .strokeWidth = strokeWidth, .colour = ringColour(secondsLeft),
                                .centre = m_centre, .animate = true},
                               this);
    m_ring->setGeometry(rect());
}

void PushCountdown::setTime(qint64 secondsLeft, qreal progress)
{
    // The ring is updated on every call, even when the seconds, and so the centre's text, stay the
    // same.
    m_ring->setColour(ringColour(secondsLeft));
    m_ring->setProgress(progress);
    m_centre->setSeconds(secondsLeft);
}

QString PushCountdown::secondsText() const
{
    return m_centre->text();
}

} // namespace quillmar
