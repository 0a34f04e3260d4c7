/*
 * Asks for the current PIN and pops its own route with true once the lock accepts it. The pad's
 * completed signal starts submit(), a coroutine that passes the digits to AppLock::checkPin, waits
 * for the verdict, and turns it into a pop or an error text on the pad. m_busy spans the wait so
 * that a second entry is dropped. The screen may be destroyed during that wait, so its members are
 * touched afterwards only behind a QPointer check.
 */
#include "screens/lock/confirm_pin_screen.h"

#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/lock/centred_column.h"
#include "screens/lock/overloaded.h"
#include "screens/lock/pin_messages.h"
#include "screens/lock/pin_pad.h"
#include "screens/screens_log.h"
#include "widgets/app_background.h"
#include "widgets/back_link.h"
#include "widgets/navigator.h"
#include "widgets/styled_text.h"

#include <QCoroCore>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {

ConfirmPinScreen::ConfirmPinScreen(ScreenContext &context, const QString &title, QWidget *parent)
    : QWidget(parent), m_context(context)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    column->setSpacing(0);
    auto *back = new BackLink(QStringLiteral("Back"), content);
    back->setAccessibleName(QStringLiteral("Back"));
    column->addWidget(back, 0, Qt::AlignLeft);
    column->addStretch(1);
    auto *centre = new QWidget(content);
    auto *inner = new QVBoxLayout(centre);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    auto *heading = new StyledText(title, TextRole::headlineSmall, centre);
    heading->setAlignment(Qt::AlignHCenter);
    inner->addWidget(heading);
    inner->addSpacing(28);
    m_pad = new PinPad(centre);
    inner->addWidget(m_pad);
    column->addWidget(centredColumn(centre));
    column->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AppBackground(content, this));
    setFocusProxy(m_pad);

    // submit() takes the PIN by value because the signal's reference need not outlive the first
    // suspension. Destroying this screen drops the empty callback but does not stop the coroutine.
    connect(m_pad, &PinPad::completed, this,
            [this](const QString &pin) { QCoro::connect(submit(pin), this, [] {}); });
}

void ConfirmPinScreen::showEvent(QShowEvent *event)
{
    // Claims the focus at each show, not just the first, so a screen that was hidden comes back
    // with its pad focused.
    QWidget::showEvent(event);
    m_pad->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> ConfirmPinScreen::submit(QString pin)
{
    if (m_busy)
        co_return;
    const QPointer<ConfirmPinScreen> self(this);
    AppLock &lock = m_context.services().appLock();
    const Clock &clock = m_context.clock();
    m_busy = true;
    m_pad->setDigitsEnabled(false);
    std::optional<PinCheck> result;
    try {
        auto checking = lock.checkPin(std::move(pin));
        result = co_await std::move(checking);
    } catch (const std::exception &error) {
        qCWarning(lcScreens) << "checking the PIN failed:" << error.what();
    }
    if (!self)
        co_return;
    // Whatever the answer, the pad takes digits again.
    m_pad->clear();
    m_busy = false;
    m_pad->setDigitsEnabled(true);
    // No result means the check threw: the pad is empty and usable again, without an error text,
    // and the route stays open.
    if (!result)
        co_return;
    std::visit(overloaded{
                   // Closed only from the top: a route pushed over it meanwhile (an invite) stays,
                   // and the PIN is asked again once this screen shows.
                   [&](const PinOk &) {
                       Route *route = Route::of(this);
                       if (route && route->navigator() && route->isCurrent())
                           route->navigator()->pop(true);
                   },
                   [&](const PinWrong &wrong) { m_pad->setErrorText(wrongPinMessage(wrong.triesLeft)); },
                   // Set once: this screen does not count the wait down.
                   [&](const PinWait &wait) { m_pad->setErrorText(waitMessage(wait.until, clock.now())); },
               },
               *result);
}

} // namespace quillmar
