/*
 * Leads a person through choosing a PIN, repeating it and, if offered, turning on biometric
 * unlock. One entry page serves the first two steps, and a second page is built when the biometric
 * step is reached. Each full PIN from the pad starts the entered coroutine, which decides by the
 * current step whether to refuse it, remember it, compare it or store it. The flow ends through
 * the onDone or onSkip callback. Either may lead to the flow being closed, and it may also be
 * deleted during a wait, so code that resumes checks a QPointer before using members.
 */
#include "screens/lock/pin_setup_flow.h"

#include "app/app_services.h"
#include "app/app_state.h"
#include "app/screen_context.h"
#include "screens/lock/pin_pad.h"
#include "screens/screens_log.h"
#include "widgets/icon_chip.h"
#include "widgets/icon_view.h"
#include "widgets/q_button.h"
#include "widgets/styled_text.h"

#include <QCoroCore>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace quillmar {

namespace {

const QString tooEasyText = QStringLiteral("Too easy to guess. Choose another PIN.");
const QString mismatchText = QStringLiteral("PINs didn't match. Start again.");
const QString storeFailedText = QStringLiteral("Couldn't save the PIN. Try again.");

bool isFaceKind(BiometricKind kind)
{
    return kind == BiometricKind::faceId || kind == BiometricKind::faceUnlock;
}

// Runs a step nobody awaits; its failures are handled inside it.
void detach(QCoro::Task<> task, QObject *owner)
{
    QCoro::connect(std::move(task), owner, [] {});
}

} // namespace

PinSetupFlow::PinSetupFlow(ScreenContext &context, PinSetupOptions options, QWidget *parent)
    : QWidget(parent), m_context(context), m_options(std::move(options)), m_pages(new QStackedLayout(this))
{
    auto *entry = new QWidget(this);
    auto *column = new QVBoxLayout(entry);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new StyledText(m_options.title, TextRole::headlineSmall, entry);
    m_title->setAlignment(Qt::AlignHCenter);
    m_subtitle = new StyledText(m_options.subtitle, TextRole::bodyMedium, entry);
    m_subtitle->setAlignment(Qt::AlignHCenter);
    m_pad = new PinPad(entry);
    column->addWidget(m_title);
    column->addSpacing(10);
    column->addWidget(m_subtitle);
    column->addSpacing(32);
    column->addWidget(m_pad);
    if (m_options.onSkip) {
        column->addSpacing(20);
        column->addWidget(new QButton(QStringLiteral("Not now"), [this] { m_options.onSkip(); },
                                      {.variant = QButtonVariant::ghost}, entry));
    }
    m_pages->addWidget(entry);
    // The pad passes focus on to its boxes, so focusing the flow lets the person type at once.
    setFocusProxy(m_pad);

    connect(m_pad, &PinPad::completed, this, [this](const QString &pin) { detach(entered(pin), this); });
}

// Runs don't wrap round: 234567 and 987654 are found in the two strings, but 890123 is not.
bool PinSetupFlow::isTooEasy(const QString &pin)
{
    // front() needs a character, and contains() would find an empty string in any run.
    if (pin.isEmpty())
        return false;
    if (pin.count(pin.front()) == pin.size())
        return true;
    return QStringLiteral("0123456789").contains(pin) || QStringLiteral("9876543210").contains(pin);
}

// On the biometric step m_title sits on the hidden entry page and still holds the text of the
// confirm step, so it isn't reported.
QString PinSetupFlow::title() const
{
    return m_step == Step::biometric ? QString() : m_title->text();
}

// Takes the PIN by value, because the coroutine's frame must own it across the wait for storing.
QCoro::Task<> PinSetupFlow::entered(QString pin)
{
    // Every entry empties the pad first, whatever becomes of the PIN, so the next one starts from
    // no digits.
    m_pad->clear();
    if (m_step == Step::create) {
        if (isTooEasy(pin)) {
            // The step stays at create. The message remains until an acceptable first PIN clears
            // it or another error replaces it.
            m_pad->setErrorText(tooEasyText);
            co_return;
        }
        m_firstPin = pin;
        m_pad->setErrorText(std::nullopt);
        showStep(Step::confirm);
        co_return;
    }
    // Past this point only a repeated PIN is handled, and not while an earlier one is being
    // stored.
    if (m_step != Step::confirm || m_busy)
        co_return;
    if (pin != m_firstPin) {
        m_pad->setErrorText(mismatchText);
        // A mismatch drops the first PIN as well: the person chooses afresh instead of repeating
        // an entry that may hold the typing slip.
        m_firstPin.reset();
        showStep(Step::create);
        co_return;
    }

    const QPointer<PinSetupFlow> self(this);
    AppLock &lock = m_context.services().appLock();
    // Read before the wait and used after it, so the decision below rests on the kind known when
    // storing began.
    const BiometricKind kind = m_context.state().biometricKind();
    // While the PIN is being stored the pad swallows digits, so no second PIN can complete.
    setBusy(true);
    try {
        auto storing = lock.setPin(pin);
        co_await std::move(storing);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "storing the PIN failed:" << error.what();
        // The log line above needs no member; everything below does, so the check stands between
        // them.
        if (!self)
            co_return;
        setBusy(false);
        m_firstPin.reset();
        m_pad->setErrorText(storeFailedText);
        // showStep leaves the error text alone, so the message set just before stays visible on
        // the first step.
        showStep(Step::create);
        co_return;
    }
    if (!self)
        co_return;
    // Comes before onDone, after which no member is touched because the callback may close the
    // flow.
    setBusy(false);
    if (!m_options.offerBiometric || kind == BiometricKind::none) {
        if (m_options.onDone)
            m_options.onDone();
        co_return;
    }
    showStep(Step::biometric);
}

// Asks for one biometric check and ends the flow whatever the answer. The PIN is already stored by
// then, so a refusal or an error only leaves biometric unlock as it was.
QCoro::Task<> PinSetupFlow::enableBiometric()
{
    if (m_busy)
        co_return;
    const QPointer<PinSetupFlow> self(this);
    // Taken before the wait, because m_context can't be reached through a flow that has since been
    // deleted.
    AppLock &lock = m_context.services().appLock();
    const QString label = biometricLabel(m_context.state().biometricKind());
    // Not set back in this method, since each outcome leads to the end of the flow. It also makes
    // a second call return at once.
    setBusy(true);
    m_useBiometric->setOnPressed(nullptr);
    // This value stands when authenticate throws, so an exception counts as a failed check.
    BiometricResult result = BiometricResult::failed;
    try {
        auto asking = m_context.state().biometrics().authenticate(QStringLiteral("Turn on ") + label + QStringLiteral(" unlock"));
        result = co_await std::move(asking);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "turning on biometric unlock failed:" << error.what();
    }
    // Doesn't ask whether the flow still exists: a successful check is stored even if the page was
    // closed meanwhile.
    if (result == BiometricResult::success) {
        try {
            lock.setBiometricUnlock(true);
        } catch (const std::exception &error) {
            // The flow ends all the same; the switch stays off and can be turned on in Settings.
            qCWarning(lcScreens) << "storing biometric unlock failed:" << error.what();
        }
    }
    if (self && m_options.onDone)
        m_options.onDone();
}

// Changes the step, the texts and the page, but neither the digits nor the error. The first two
// steps needn't select a page, because no path leads back from the biometric one.
void PinSetupFlow::showStep(Step step)
{
    m_step = step;
    switch (step) {
    case Step::create:
        m_title->setText(m_options.title);
        m_subtitle->setText(m_options.subtitle);
        break;
    case Step::confirm:
        m_title->setText(QStringLiteral("Enter it again"));
        m_subtitle->setText(QStringLiteral("To make sure you remember it."));
        break;
    case Step::biometric:
        // Building the page also sets m_useBiometric, which the focus lines below need.
        if (!m_biometricPage)
            m_biometricPage = buildBiometricPage();
        m_pages->setCurrentWidget(m_biometricPage);
        setFocusProxy(m_useBiometric);
        m_useBiometric->setFocus(Qt::OtherFocusReason);
        break;
    }
}

// m_busy guards the coroutines and the pad's switch guards the keyboard; setting them together
// keeps them in agreement.
void PinSetupFlow::setBusy(bool busy)
{
    m_busy = busy;
    m_pad->setDigitsEnabled(!busy);
}

QWidget *PinSetupFlow::buildBiometricPage()
{
    const BiometricKind kind = m_context.state().biometricKind();
    const QString label = biometricLabel(kind);
    auto *page = new QWidget(this);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *icon = new IconView(isFaceKind(kind) ? AppIcon::face : AppIcon::fingerprint, 34, &AppColors::accent);
    column->addWidget(new IconChip(icon, 72, 22, std::nullopt, page), 0, Qt::AlignHCenter);
    column->addSpacing(22);
    auto *title = new StyledText(QStringLiteral("Unlock with ") + label + QStringLiteral("?"), TextRole::headlineSmall, page);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    column->addSpacing(10);
    auto *text = new StyledText(QStringLiteral("Open Quillmar with ") + label
                                    + QStringLiteral(" instead of typing your PIN. The PIN still works. You can change this in Settings."),
                                TextRole::bodyMedium, page);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(28);
    m_useBiometric = new QButton(QStringLiteral("Use ") + label, [this] { detach(enableBiometric(), this); }, {}, page);
    column->addWidget(m_useBiometric);
    column->addSpacing(10);
    // Declining here calls onDone, not onSkip, because the PIN has already been set.
    column->addWidget(new QButton(QStringLiteral("Not now"),
                                  [this] {
                                      if (m_options.onDone)
                                          m_options.onDone();
                                  },
                                  {.variant = QButtonVariant::ghost}, page));
    // Adding a page to a stack that already has one doesn't show it; showStep does that.
    m_pages->addWidget(page);
    return page;
}

} // namespace quillmar
