/*
 * Draws one code entry as a card and turns presses on it into copy and action requests. The owner
 * calls show() again as time passes, and it updates the names, ring, seconds and code in place. A
 * tap on the code or the copy button emits copyRequested, while the More button, a context menu or
 * a long press emits actionsRequested. The long press is found by an event filter on the card and
 * its inner widgets, with m_longPress and m_longPressed telling a held press from a tap.
 */
#include "screens/codes/code_card.h"

#include "codes/totp_account.h"
#include "theme/theme_scope.h"
#include "widgets/countdown_ring.h"
#include "widgets/icon_button.h"
#include "widgets/outside_text.h"
#include "widgets/styled_text.h"
#include "widgets/tap_feedback.h"
#include "widgets/text_block.h"
#include "widgets/timer_source.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace quillmar {

namespace {

// The code in the monospace face; a tap copies it.
class CodeText : public QWidget {
public:
    explicit CodeText(std::function<void()> onTap)
        : m_tap(this), m_block({}, TextStyle{.family = AppFonts::mono, .size = 27, .weight = 500, .letterSpacing = 1})
    {
        setObjectName(QStringLiteral("code"));
        setAccessibleName(QStringLiteral("Code"));
        setToolTip(QStringLiteral("Copy code"));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_tap.setAction(std::move(onTap));
    }

    QString text() const { return m_block.text(); }
    QColor colour() const { return m_block.style().colour.resolve(AppColorsX::c(this)); }

    // Returns early when neither text nor colour changed, so repeated calls within one period do
    // not repaint the code. A new size is asked for only when the length changes, since codes of
    // equal length are equally wide in a monospace face.
    void setCode(const QString &text, ColorRef colour)
    {
        if (text == m_block.text() && colour == m_block.style().colour)
            return;
        const bool resized = text.size() != m_block.text().size();
        m_block.setText(text);
        m_block.setStyle(m_block.style().withColour(colour));
        if (resized)
            updateGeometry();
        update();
    }

    QSize sizeHint() const override
    {
        // The 4 extra pixels of height are the 2 above and 2 below that paintEvent takes off
        // again, which leaves the text its full line box.
        return {static_cast<int>(std::ceil(m_block.naturalWidth())) + 8,
                static_cast<int>(std::ceil(m_block.lineBoxHeight())) + 4};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const AppColors &c = AppColorsX::c(this);
        QPainterPath shape;
        shape.addRoundedRect(rect(), 8, 8);
        m_tap.paint(painter, shape, c.text1);
        m_block.paint(painter, QRectF(rect()).adjusted(0, 2, 0, -2), m_block.style().colour.resolve(c));
    }

private:
    TapFeedback m_tap;
    TextBlock m_block;
};

} // namespace

CodeCard::CodeCard(TimerSource &timers, QWidget *parent)
    : QCard(new QWidget, QCardOptions{.padding = QMargins(18, 16, 14, 12), .radius = 16}, parent),
      m_title(new StyledText(QString(), TextStyle{.size = 15, .weight = 600, .colour = &AppColors::text1})),
      m_account(new StyledText(QString(), TextStyle{.size = 12.5, .colour = &AppColors::text3})),
      m_seconds(new StyledText(QString(), TextStyle{.size = 10.5, .weight = 600, .colour = &AppColors::accent})),
      m_longPress(timers.create())
{
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setMaxLines(1);
    m_account->setObjectName(QStringLiteral("accountName"));
    m_account->setMaxLines(1);
    m_seconds->setAlignment(Qt::AlignCenter);
    m_ring = new CountdownRing(1, CountdownRingOptions{.diameter = 30, .strokeWidth = 3, .centre = m_seconds});
    m_ring->setObjectName(QStringLiteral("ring"));
    m_code = new CodeText([this] { emit copyRequested(); });

    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(m_title);
    names->addWidget(m_account);
    top->addLayout(names, 1);
    top->addWidget(m_ring, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(2);
    bottom->addWidget(m_code);
    bottom->addStretch();
    bottom->addWidget(new IconButton(AppIcon::copy, QStringLiteral("Copy code"), [this] { emit copyRequested(); }));
    bottom->addWidget(new IconButton(AppIcon::moreHoriz, QStringLiteral("More"), [this] { emit actionsRequested(); }));
    column->addLayout(bottom);

    connect(m_longPress.get(), &SourcedTimer::timeout, this, [this] {
        m_longPressed = true;
        emit actionsRequested();
    });
    // Has to come last: watch() reaches only widgets already in the card's tree, so one added
    // after it would not take part in the long press.
    watch(this);
}

// Defined here because unique_ptr needs the complete SourcedTimer to delete it, and the header
// only declares that type.
CodeCard::~CodeCard() = default;

void CodeCard::show(const TotpAccount &entry, const QString &code, int remaining)
{
    m_title->setText(withoutBidiControls(entry.displayName()));
    // The second line appears only when issuer and account name are both set; with either one
    // empty it is hidden and the title stands alone.
    const bool accountShown = !entry.issuer.isEmpty() && !entry.accountName.isEmpty();
    m_account->setText(accountShown ? withoutBidiControls(entry.accountName) : QString());
    m_account->setVisible(accountShown);
    setAccessibleName(m_title->text());

    // The limit is inclusive: with 5 seconds left the card warns, with 6 it does not.
    m_warning = remaining <= warningSeconds;
    const ColorRef colour = m_warning ? ColorRef(&AppColors::warning) : ColorRef(&AppColors::accent);
    // The cast keeps the fraction: 15 seconds of a 30 second period give 0.5, where integer
    // division would give 0. A period of zero sets the ring to 0 instead of dividing by it.
    m_ring->setProgress(entry.period > 0 ? qreal(remaining) / entry.period : 0);
    m_ring->setColour(colour);
    m_seconds->setText(QString::number(remaining));
    m_seconds->setColour(colour);
    static_cast<CodeText *>(m_code)->setCode(TotpAccount::format(code),
                                             m_warning ? ColorRef(&AppColors::warning) : ColorRef(&AppColors::text1));
}

QString CodeCard::shownCode() const
{
    // m_code is a plain QWidget in the header because CodeText is local to this file. The cast
    // holds as long as the constructor puts nothing else there.
    return static_cast<CodeText *>(m_code)->text();
}

QColor CodeCard::shownCodeColour() const
{
    return static_cast<CodeText *>(m_code)->colour();
}

void CodeCard::watch(QWidget *widget)
{
    widget->installEventFilter(this);
    for (QWidget *inner : widget->findChildren<QWidget *>())
        inner->installEventFilter(this);
}

// Runs before the watched widget gets the event. A left press clears the flag and starts the
// timer. If the timer fires first, the release is swallowed; otherwise the release stops the timer
// and goes on as an ordinary tap.
bool CodeCard::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_longPressed = false;
            m_longPress->start(std::chrono::milliseconds(longPressMs), false);
        }
        break;
    case QEvent::MouseButtonRelease:
        m_longPress->stop();
        if (std::exchange(m_longPressed, false))
            return true;   // the press has done its work: the tap under it must not also fire
        break;
    // The position goes through global coordinates because the event may belong to an inner
    // widget, whose local origin is not the card's.
    case QEvent::MouseMove:
        // A press that wanders off the card is no long press.
        if (!rect().contains(mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint())))
            m_longPress->stop();
        break;
    default:
        break;
    }
    return QCard::eventFilter(watched, event);
}

void CodeCard::contextMenuEvent(QContextMenuEvent *event)
{
    // Accepting the event keeps Qt from offering it to the parent widget as well.
    event->accept();
    emit actionsRequested();
}

} // namespace quillmar
