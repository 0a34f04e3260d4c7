/*
 * Runs an enrollment and draws its progress. run() starts the service, whose callback moves
 * m_stepIndex, and refresh() turns m_stepIndex, m_finished and m_error into row markers, the bar
 * and the buttons. Success replaces this route with the enrolled screen. Failure stores a sentence
 * in m_error, which reveals Try again and Cancel, and Try again starts run() from the first step.
 */
#include "screens/enrollment/registering_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/enrollment/enrolled_screen.h"
#include "screens/enrollment/enrollment_progress_bar.h"
#include "screens/screens_log.h"
#include "screens/enrollment/enrollment_step_row.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "widgets/icon_view.h"
#include "widgets/navigator.h"
#include "widgets/q_button.h"
#include "widgets/route.h"
#include "widgets/styled_text.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {

RegisteringScreen::RegisteringScreen(ScreenContext &context, InvitePayload invite, EnrollmentDetails details,
                                     QWidget *parent)
    : QWidget(parent), m_context(context), m_invite(std::move(invite)), m_details(std::move(details))
{
    auto *frame = new ScreenFrame(this);
    QVBoxLayout *list = frame->list();
    list->setContentsMargins(ScreenFrame::sideMargin, 48, ScreenFrame::sideMargin, 16);
    m_title = new StyledText(QString(), TextRole::titleLarge);
    list->addWidget(m_title);
    list->addSpacing(6);
    m_subtitle = new StyledText(QString(), TextRole::bodyMedium);
    m_subtitle->setColour(&AppColors::text3);
    list->addWidget(m_subtitle);
    list->addSpacing(28);

    // The order must match EnrollmentStep, because its integer value is used as an index into
    // these rows. The bar in refresh() divides by 4.0, so a change in the number of rows has to be
    // made there too.
    for (const char *label : {"Invite verified", "Key pair generated in secure hardware", "Registering device",
                              "Enabling push challenges"}) {
        auto *row = new EnrollmentStepRow(QString::fromUtf8(label));
        m_rows.append(row);
        list->addWidget(row);
    }

    list->addSpacing(16);
    m_errorRow = new QWidget;
    auto *errorLine = new QHBoxLayout(m_errorRow);
    errorLine->setContentsMargins(0, 0, 0, 0);
    errorLine->setSpacing(8);
    errorLine->addWidget(new IconView(AppIcon::errorOutline, 18, &AppColors::danger), 0, Qt::AlignTop);
    m_errorText = new StyledText(QString(), TextRole::bodyMedium);
    m_errorText->setObjectName(QStringLiteral("registeringError"));
    m_errorText->setColour(&AppColors::danger);
    errorLine->addWidget(m_errorText, 1);
    list->addWidget(m_errorRow);
    list->addStretch(1);

    m_bar = new EnrollmentProgressBar;
    frame->bottom()->addWidget(m_bar);
    m_retry = new QButton(QStringLiteral("Try again"), [this] { run(); });
    frame->bottom()->addWidget(m_retry);
    m_cancel = new QButton(QStringLiteral("Cancel"), [this] { popToFirstRoute(this); },
                           {.variant = QButtonVariant::outlined, .compact = true});
    frame->bottom()->addWidget(m_cancel);
    // Fills the title and subtitle, created empty above, and hides the error row and both buttons.
    refresh();
}

void RegisteringScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (std::exchange(m_started, true))
        return;
    QPointer self(this);
    // Done on the first show because the constructor runs before the screen has been placed in a
    // route. The guard lets the route be popped only while an error is present, so a running
    // enrollment can't be left by going back. It holds a QPointer so that it answers false,
    // instead of reading a destroyed screen, if the route outlives it.
    if (Route *route = Route::of(this))
        route->setPopGuard([self] { return self && self->m_error.has_value(); });
    QMetaObject::invokeMethod(
        this, [this] { run(); }, Qt::QueuedConnection);
}

void RegisteringScreen::refresh()
{
    const bool failed = m_error.has_value();
    m_title->setText(failed ? QStringLiteral("Couldn't register") : QStringLiteral("Registering device"));
    m_subtitle->setText(failed ? QStringLiteral("Nothing was changed on your device.")
                               : QStringLiteral("Keep the app open — this takes a moment."));
    for (int i = 0; i < m_rows.size(); ++i) {
        EnrollmentStepRow::Marker marker = EnrollmentStepRow::Marker::ahead;
        // Failure is tested first because the failed row is also the current one and would
        // otherwise be marked as running. With m_stepIndex at 2 and an error set, rows 0 and 1 are
        // done, 2 is failed and 3 is ahead.
        if (failed && i == m_stepIndex)
            marker = EnrollmentStepRow::Marker::failed;
        else if (i < m_stepIndex || m_finished)
            marker = EnrollmentStepRow::Marker::done;
        else if (i == m_stepIndex)
            marker = EnrollmentStepRow::Marker::running;
        // The second argument is true for the rows reached so far: 0 to 2 when m_stepIndex is 2.
        m_rows[i]->setState(marker, i <= m_stepIndex);
    }
    m_errorRow->setVisible(failed);
    m_errorText->setText(withoutBidiControls(m_error.value_or(QString())));
    m_bar->setVisible(!failed);
    // The bar counts the steps before the current one: index 0 gives 0, index 2 gives 0.5 and
    // index 3 gives 0.75, so the last quarter waits for m_finished.
    m_bar->setValue(m_finished ? 1.0 : m_stepIndex / 4.0);
    m_retry->setVisible(failed);
    m_cancel->setVisible(failed);
}

QCoro::Task<> RegisteringScreen::run()
{
    QPointer self(this);
    AppServices &services = m_context.services();
    // A retry comes through here as well: the rows go back to the first step, and clearing the
    // error closes the pop guard again.
    m_error.reset();
    m_stepIndex = 0;
    refresh();
    // The handlers fill this local and touch no member, so the one mount check after the try block
    // covers them all.
    QString failure;
    try {
        // The callback captures the QPointer rather than relying on this, because a step may be
        // reported after the screen has gone.
        auto enrolling = services.enrollment().enroll(m_details, m_invite, std::nullopt, [self](EnrollmentStep step) {
            if (!isMounted(self))
                return;
            self->m_stepIndex = static_cast<int>(step);
            self->refresh();
        });
        const EnrollmentResult result = co_await std::move(enrolling);
        // Awaited ahead of the mount check, so the accounts are refreshed even if the screen was
        // destroyed during enrollment.
        auto refreshing = refreshAfterEnrolling(services.accounts());
        co_await std::move(refreshing);
        if (!isMounted(self))
            co_return;
        m_finished = true;
        Route *route = Route::of(this);
        // Built before the replacement because it reads this screen's members, and replacing the
        // route may destroy them; the coroutine then returns at once.
        auto enrolled = std::make_unique<EnrolledScreen>(
            m_context, withoutBidiControls(result.deployment.orgLabel(m_invite.orgId)), services.push().wnsReady());
        route->navigator()->replace(route, std::make_unique<Route>(std::move(enrolled)));
        co_return;
    } catch (const MaxDevicesFailure &) {
        failure = QStringLiteral("Your account already has the maximum number of phones. Sign out of an old phone "
                                 "from Settings › Devices on another phone, or ask your administrator to remove one, "
                                 "then try again.");
    } catch (const DifferentPersonFailure &different) {
        failure = different.userMessage();
    } catch (const ApiFailure &api) {
        failure = api.message();
    } catch (const std::exception &other) {
        qCWarning(lcScreens) << "enrollment failed:" << other.what();
        failure = QStringLiteral("Could not complete enrollment. ") + QString::fromUtf8(other.what());
    } catch (...) {
        qCWarning(lcScreens) << "enrollment failed with an unknown error";
        failure = QStringLiteral("Could not complete enrollment. Unknown error.");
    }
    if (!isMounted(self))
        co_return;
    // m_stepIndex still holds the last step reported, so that row gets the failed marker. Setting
    // the error also opens the pop guard, which lets Cancel leave the screen.
    m_error = failure;
    refresh();
}

} // namespace quillmar
