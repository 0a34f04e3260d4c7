/*
 * Shows the open request held by ChallengeModel and turns button presses into answers. The
 * constructor builds the widgets, mostly with empty texts, and ends in sync(), which copies the
 * model's state into them; PushSheet calls sync() again when the model changes but id, phase and
 * status stay the same. Optional lines are hidden when they have nothing to say, and the getters
 * read that visibility back. The answer buttons are fixed at construction, since sync() leaves
 * them alone. A press goes through answer(), which starts the model's task and returns without
 * waiting for the result.
 */
#include "screens/approval/push_request_view.h"

#include "models/challenge_model.h"
#include "screens/approval/push_countdown.h"
#include "screens/approval/risk_badge.h"
#include "screens/screens_log.h"
#include "theme/theme_scope.h"
#include "widgets/detail_row.h"
#include "widgets/icon_view.h"
#include "widgets/monogram.h"
#include "widgets/outside_text.h"
#include "widgets/pulse_ring.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QCoroTask>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace quillmar {

namespace {

// These labels are also the keys that detail() compares with, so a caller must pass the same text.
const QString userLabel = QStringLiteral("User");
const QString locationLabel = QStringLiteral("Location");
const QString fromLabel = QStringLiteral("From");
const QString separator = QStringLiteral(" · ");
constexpr int ringGap = 12;   // between the countdown and the lines above and below it

// The rounded box behind the detail rows.
class DetailsBox : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colours are looked up at each paint, so a repaint after a theme change picks up the
        // new ones.
        const AppColors &c = AppColorsX::c(this);
        painter.setPen(QPen(c.border, 1));
        painter.setBrush(c.isDark() ? c.inputFill : QColor::fromRgba(0xFFF6F7FB));
        // The half-pixel inset puts the middle of the 1 px pen on pixel centres; on the bare rect
        // half of the line would fall outside the widget and be clipped.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// A text from outside, or an empty one for none.
QString outside(const std::optional<QString> &text)
{
    // Bidi controls could make the text display in another order than it was sent. Trimming turns
    // a text of blanks into an empty one, so its row is left out like a missing one.
    return text ? withoutBidiControls(*text).trimmed() : QString();
}

// `widget` below a gap of `top`, so that the gap goes with it when it is left out.
QWidget *spaced(QWidget *widget, int top)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, top, 0, 0);
    column->setSpacing(0);
    column->addWidget(widget);
    return holder;
}

// Hides the parent, not just the text, so the text must already sit in a holder from spaced(). For
// a text placed straight in the view's own column, such as the title, this would hide the whole
// view.
void showText(StyledText *text, const QString &value)
{
    text->setText(value);
    text->parentWidget()->setVisible(!value.isEmpty());
}

// The text of a row that `view` shows, else an empty one.
QString shownText(const QWidget *view, const StyledText *text)
{
    // isVisibleTo() leaves aside whether the view itself is on screen, so the getters also work
    // before it is first shown.
    return text->parentWidget()->isVisibleTo(view) ? text->text() : QString();
}

// A task nobody waits for: it logs what the model could not turn into a state of its own.
QCoro::Task<> answered(QCoro::Task<> answering)
{
    // The task is a by-value parameter and so lives in the coroutine's frame. Nothing here refers
    // to the view, which may be replaced while the answer is still on its way.
    try {
        co_await std::move(answering);
    } catch (const std::exception &failure) {
        qCWarning(lcScreens) << "answering a request failed:" << failure.what();
    }
}

} // namespace

// The pulse gets its parent here because it goes into no layout; the other widgets are adopted
// when a layout takes them. The risk badge has to exist before buildDetails(), which puts it into
// a row.
PushRequestView::PushRequestView(ChallengeModel &model, QWidget *parent)
    : QWidget(parent), m_model(model), m_monogram(new Monogram(QStringLiteral("A"), 30, 8,
                                                               {.gradient = &AppColors::accentGradientDiagonal})),
      m_organisation(new StyledText({}, TextRole::titleSmall)),
      m_kind(new StyledText({}, TextStyle::of(TextRole::labelMedium).withColour(&AppColors::accent))),
      m_queue(new StyledText({}, TextStyle::of(TextRole::labelMedium).withColour(&AppColors::warning))),
      m_countdown(new PushCountdown(model.secondsRemaining(), model.progress())),
      m_pulse(new PulseRing(PushCountdown::diameter, 1.5, 2000, this)),
      m_title(new StyledText({}, TextRole::titleMedium)),
      m_resource(new StyledText({}, TextRole::bodySmall)),
      m_risk(new RiskBadge(ChallengeRisk::unknown)),
      m_reasons(new StyledText({}, TextStyle::of(TextRole::bodySmall).withColour(&AppColors::warning))),
      m_errorRow(new QWidget),
      m_error(new StyledText({}, TextStyle::of(TextRole::bodySmall).withColour(&AppColors::danger)))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *organisation = new QWidget;
    auto *orgRow = new QHBoxLayout(organisation);
    orgRow->setContentsMargins(0, 0, 0, 0);
    orgRow->setSpacing(10);
    orgRow->addWidget(m_monogram, 0, Qt::AlignVCenter);
    m_organisation->setMaxLines(1);
    orgRow->addWidget(m_organisation, 1, Qt::AlignVCenter);
    column->addWidget(organisation);

    m_kind->setMaxLines(1);
    column->addWidget(spaced(m_kind, 8));
    column->addWidget(spaced(m_queue, 2));

    column->addSpacing(ringGap);
    column->addWidget(m_countdown, 0, Qt::AlignHCenter);
    // The layout places the countdown but knows nothing of the pulse, so the filter moves the
    // pulse along whenever the countdown moves or changes size.
    m_countdown->installEventFilter(this);
    m_pulse->lower();

    column->addSpacing(ringGap);
    m_title->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_title);
    m_resource->setAlignment(Qt::AlignHCenter);
    column->addWidget(spaced(m_resource, 2));

    column->addSpacing(12);
    column->addWidget(buildDetails());

    m_reasons->setAlignment(Qt::AlignHCenter);
    column->addWidget(spaced(m_reasons, 8));

    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 10, 0, 0);
    errorLine->setSpacing(8);
    errorLine->addWidget(new IconView(AppIcon::errorOutline, 16, &AppColors::danger), 0, Qt::AlignTop);
    errorLine->addWidget(m_error, 1);
    column->addWidget(m_errorRow);

    column->addSpacing(14);
    column->addWidget(buildAnswers());
    // Comes last: sync() needs the detail rows and sets the visibility of holders, and a widget
    // made visible before it has a parent would open as a window of its own.
    sync();
}

QWidget *PushRequestView::buildDetails()
{
    auto *box = new DetailsBox;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(14, 1, 14, 1);
    rows->setSpacing(0);
    // The order here must match the `values` array in sync(), which pairs values with rows by
    // index.
    for (const QString &label : {userLabel, locationLabel, fromLabel}) {
        auto *row = new DetailRow(label, {.divider = true});
        m_details.append(row);
        rows->addWidget(row);
    }
    // Not added to m_details, so sync() does not hide this row; it just updates the badge inside.
    rows->addWidget(new DetailRow(QStringLiteral("Risk"), {.trailing = m_risk}));
    return box;
}

QWidget *PushRequestView::buildAnswers()
{
    auto *answers = new QWidget;
    auto *column = new QVBoxLayout(answers);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto &challenge = m_model.challenge();
    // Read once, while building. Without choices the view gets Deny and Approve; with them, one
    // button per number and a long Deny, and m_approve stays null.
    const QList<qint64> choices = challenge ? challenge->matchChoices : QList<qint64>();
    if (!choices.isEmpty()) {
        auto *hint = new StyledText(QStringLiteral("Tap the number shown on the sign-in screen"), TextRole::bodySmall);
        hint->setAlignment(Qt::AlignHCenter);
        column->addWidget(hint);
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (const qint64 number : choices) {
            // Picking a number is itself the approval: answer() passes the number on to approve().
            auto *button = new QButton(QString::number(number), [this, number] { answer(true, number); },
                                       {.variant = QButtonVariant::secondary});
            m_numbers.append(button);
            row->addWidget(button, 1);
        }
        column->addLayout(row);
        m_deny = new QButton(QStringLiteral("Deny — I'm not signing in"), [this] { answer(false, std::nullopt); },
                             {.variant = QButtonVariant::danger});
        column->addWidget(m_deny);
        return answers;
    }
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    m_deny = new QButton(QStringLiteral("Deny"), [this] { answer(false, std::nullopt); }, {.variant = QButtonVariant::danger});
    m_approve = new QButton(QStringLiteral("Approve"), [this] { answer(true, std::nullopt); },
                            {.variant = QButtonVariant::primary});
    for (QButton *button : {m_deny, m_approve}) {
        // The row is shared 10 to 13 whatever the labels need.
        QSizePolicy policy = button->sizePolicy();
        // Ignored takes the size hint out of the sharing, leaving the stretch factors to decide.
        // In a row 240 wide, the gap leaves 230: 100 for Deny and 130 for Approve, provided
        // neither button sets a larger minimum width.
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        button->setSizePolicy(policy);
    }
    row->addWidget(m_deny, 10);
    row->addWidget(m_approve, 13);
    column->addLayout(row);
    return answers;
}

void PushRequestView::sync()
{
    const auto &deployment = m_model.deployment();
    const QString label = deployment ? withoutBidiControls(deployment->label()).trimmed() : QString();
    if (label.isEmpty()) {
        m_monogram->setLetter(QStringLiteral("A"));
        m_organisation->setText(QStringLiteral("Your organization"));
    } else {
        // A character outside the basic plane takes two QChars, and cutting after the first would
        // leave half a surrogate pair. "acme" gives "A"; a label that starts with an emoji gives
        // the whole pair.
        m_monogram->setLetter(label.left(label.at(0).isHighSurrogate() ? 2 : 1).toUpper());
        m_organisation->setText(label);
    }

    const auto &envelope = m_model.envelope();
    const auto &challenge = m_model.challenge();
    QStringList kind;
    if (envelope && envelope->kind) {
        const QString kindLabel = challengeKindLabel(*envelope->kind);
        if (!kindLabel.isEmpty())
            kind.append(kindLabel);
    }
    // Missing parts leave no stray separator: with no kind, app name "Portal" and tenant "Acme",
    // the line reads "Portal · Acme".
    if (envelope && !outside(envelope->appName).isEmpty())
        kind.append(outside(envelope->appName));
    if (challenge && !outside(challenge->tenantName).isEmpty())
        kind.append(outside(challenge->tenantName));
    showText(m_kind, kind.join(separator));

    const qsizetype waiting = m_model.queueLength();
    // The queue length leaves out the open request, hence the added one: 2 waiting gives "1 of 3
    // requests", and 0 hides the line.
    showText(m_queue, waiting > 0 ? QStringLiteral("1 of %1 requests").arg(waiting + 1) : QString());

    m_countdown->setTime(m_model.secondsRemaining(), m_model.progress());

    // Mixing the optional with nullopt yields a temporary copy, which the const reference keeps
    // alive to the end of the function.
    const auto &resource = challenge ? challenge->resource : std::nullopt;
    const QString binding = challenge ? outside(challenge->bindingMessage) : QString();
    const QString resourceName = resource ? outside(resource->name) : QString();
    // A binding message replaces the whole title; without one it is "Sign in to " and the
    // resource's name, or "a resource" if that is empty.
    m_title->setText(!binding.isEmpty() ? binding
                                        : QStringLiteral("Sign in to ")
                                              + (resourceName.isEmpty() ? QStringLiteral("a resource") : resourceName));
    QStringList resourceParts;
    if (resource) {
        for (const QString &part : {outside(resource->type), outside(resource->protocol)}) {
            if (!part.isEmpty())
                resourceParts.append(part);
        }
    }
    showText(m_resource, resourceParts.join(separator));

    const auto &location = challenge ? challenge->location : std::nullopt;
    // One value for each label in buildDetails(), in the same order: requester, place, address.
    const QString values[] = {challenge ? outside(challenge->requester) : QString(),
                              location ? outside(location->display) : QString(),
                              location ? outside(location->ip) : QString()};
    for (int i = 0; i < m_details.size(); ++i) {
        if (m_details[i]->value() != values[i])
            m_details[i]->setValue(values[i]);
        m_details[i]->setVisible(!values[i].isEmpty());
    }
    m_risk->setRisk(challenge ? challenge->risk : ChallengeRisk::unknown);

    QStringList reasons;
    if (challenge) {
        // Reasons arrive as identifiers, so "new_device" is shown as "new device".
        for (const QString &reason : challenge->reasons)
            reasons.append(withoutBidiControls(reason).replace(QLatin1Char('_'), QLatin1Char(' ')));
    }
    showText(m_reasons, reasons.join(separator));

    const QString error = m_model.error() ? withoutBidiControls(*m_model.error()) : QString();
    m_error->setText(error);
    m_errorRow->setVisible(!error.isEmpty());
}

QString PushRequestView::organisation() const
{
    return m_organisation->text();
}

QString PushRequestView::monogramLetter() const
{
    return m_monogram->letter();
}

QString PushRequestView::kindLine() const
{
    return shownText(this, m_kind);
}

QString PushRequestView::queueCounter() const
{
    return shownText(this, m_queue);
}

QString PushRequestView::title() const
{
    return m_title->text();
}

QString PushRequestView::resourceLine() const
{
    return shownText(this, m_resource);
}

QString PushRequestView::detail(const QString &label) const
{
    for (const DetailRow *row : m_details) {
        // Gives an empty text both for a hidden row and for an unknown label; "Risk" counts as
        // unknown, as its row is not in the list.
        if (row->label() == label)
            return row->isVisibleTo(this) ? row->value() : QString();
    }
    return {};
}

QString PushRequestView::reasons() const
{
    return shownText(this, m_reasons);
}

QString PushRequestView::errorText() const
{
    return m_errorRow->isVisibleTo(this) ? m_error->text() : QString();
}

bool PushRequestView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_countdown && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        placePulse();
    // The event is passed on, not consumed, so the countdown still handles its own move or resize.
    return QWidget::eventFilter(watched, event);
}

// The pulse keeps to the band between the lines above and below the countdown: it grows wider
// than that band, and would run through their text.
void PushRequestView::placePulse()
{
    const QRect ring = m_countdown->geometry();
    // Reaches ringGap above and below the ring, the same spacing the constructor leaves there, and
    // the widget's edges clip the rest. A ring at y 80 and 96 high gives a band from y 68 that is
    // 120 high.
    QRect placed(0, ring.top() - ringGap, m_pulse->sizeHint().width(), ring.height() + 2 * ringGap);
    placed.moveLeft(ring.center().x() - placed.width() / 2);
    m_pulse->setGeometry(placed);
}

void PushRequestView::answer(bool approved, std::optional<qint64> number)
{
    // The number matters for an approval alone and is dropped on a denial. The empty callback is
    // there because nothing is left to do here afterwards: the outcome comes back through the
    // model's state.
    QCoro::connect(answered(approved ? m_model.approve(number) : m_model.deny()), this, [] {});
}

} // namespace quillmar
