/*
 * Shows a spinner under a back link, then swaps it for the outcome of asking the enrollment
 * service about the invite: the confirm view on success, the problem view on failure. The check
 * starts from the first show event and runs as a coroutine, so the screen can be destroyed while
 * it waits. One place below the back link holds the current view, and showView() is what changes
 * it.
 */
#include "screens/enrollment/invite_screen.h"

#include "api/api_failure.h"
#include "app/app_services.h"
#include "app/screen_context.h"
#include "screens/screens_log.h"
#include "screens/enrollment/invite_confirm_view.h"
#include "screens/enrollment/invite_problem_view.h"
#include "screens/enrollment/screen_frame.h"
#include "widgets/outside_text.h"
#include "widgets/app_background.h"
#include "widgets/back_link.h"
#include "widgets/spinner.h"

#include <QPointer>
#include <QVBoxLayout>

namespace quillmar {
namespace {

// A failure outside the server's verdicts, such as a key or storage error.
const QString kUncheckedInvite = QStringLiteral(
    "This invite couldn't be checked on this computer. Try again, or ask your administrator for a new one.");

} // namespace

InviteScreen::InviteScreen(ScreenContext &context, InvitePayload invite, QWidget *parent)
    : QWidget(parent), m_context(context), m_invite(std::move(invite))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QWidget;
    outer->addWidget(new AppBackground(inner));
    m_body = new QVBoxLayout(inner);
    m_body->setContentsMargins(0, 16, 0, 0);
    m_body->setSpacing(8);
    auto *back = new QHBoxLayout;
    back->setContentsMargins(ScreenFrame::sideMargin - 4, 0, ScreenFrame::sideMargin, 0);
    back->addWidget(new BackLink(QStringLiteral("Back")));
    back->addStretch(1);
    m_body->addLayout(back);

    auto *loading = new QWidget;
    auto *centre = new QVBoxLayout(loading);
    centre->addWidget(new Spinner(26, 3), 0, Qt::AlignCenter);
    showView(loading);
}

void InviteScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The exchange sets the flag and returns its old value: false on the first show, which goes
    // on, and true on later ones, which stop here.
    if (std::exchange(m_loadQueued, true))
        return;
    // After the first frame, once.
    QMetaObject::invokeMethod(
        this, [this] { load(); }, Qt::QueuedConnection);
}

void InviteScreen::showView(QWidget *view)
{
    // The old view is deleted from the event loop, so a swap made while one of its handlers is
    // still on the stack doesn't destroy it under that handler.
    if (m_view)
        m_view->deleteLater();
    m_view = view;
    // Adding comes before showing because the layout gives the view its parent; shown without one,
    // it would open as a window of its own.
    m_body->addWidget(view, 1);
    view->show();
}

QCoro::Task<> InviteScreen::load()
{
    // Becomes null if the screen is destroyed while the coroutine is suspended. Members are
    // touched after the await only once isMounted(self) has passed.
    QPointer self(this);
    EnrollmentService &enrollment = m_context.services().enrollment();
    m_error.reset();
    m_details.reset();
    try {
        auto inspecting = enrollment.inspect(m_invite);
        InspectedInvite inspected = co_await std::move(inspecting);
        if (!isMounted(self))
            co_return;
        m_inspectedInvite = std::move(inspected.invite);
        m_details = std::move(inspected.details);
        // The confirm view gets the invite that the inspection returned, not m_invite, which stays
        // as the constructor received it.
        showView(new InviteConfirmView(*m_inspectedInvite, *m_details));
        co_return;
    } catch (const InviteFailure &failure) {
        if (!isMounted(self))
            co_return;
        m_error = failure.message();
        // The other handlers carry no reason and leave m_reason at its initial ok.
        m_reason = failure.reason();
    } catch (const ApiFailure &failure) {
        if (!isMounted(self))
            co_return;
        m_error = failure.message();
    } catch (const std::exception &failure) {
        qCWarning(lcScreens) << "invite check failed:" << failure.what();
        if (!isMounted(self))
            co_return;
        m_error = kUncheckedInvite;
    } catch (...) {
        qCWarning(lcScreens) << "invite check failed with an unknown error";
        if (!isMounted(self))
            co_return;
        m_error = kUncheckedInvite;
    }
    // Each handler that gets this far has set m_error, so the dereference has a value.
    showView(new InviteProblemView(withoutBidiControls(*m_error), m_reason));
}

} // namespace quillmar
