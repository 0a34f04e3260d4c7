/*
 * Takes each registered deployment through up to two unenrolling attempts, the second only when
 * the first one threw. Whether a deployment counts as removed is read from the registry
 * afterwards, not from how the attempts ended. Exceptions derived from std::exception are caught
 * per deployment, so one failure does not end the loop.
 */
#include "screens/settings/sign_out_everything.h"

#include "api/api_failure.h"
#include "enrollment/enrollment_service.h"
#include "models/accounts_model.h"
#include "screens/screens_log.h"
#include "widgets/outside_text.h"

namespace quillmar {

QCoro::Task<QStringList> signOutOfEverything(EnrollmentService &enrollment, AccountsModel &accounts)
{
    DeploymentRegistry &registry = enrollment.registry();
    QStringList notRemoved;
    // Held as a separate list, because unenrolling takes entries out of the registry while the
    // loop runs.
    const QList<Deployment> deployments = registry.all();
    for (const Deployment &deployment : deployments) {
        // C++ forbids co_await inside a catch handler, so the handlers only set this flag and the
        // second attempt is awaited after them.
        bool removeLocally = false;
        try {
            auto unenrolling = enrollment.unenroll(deployment);
            co_await std::move(unenrolling);
        } catch (const ApiFailure &failure) {
            qCInfo(lcScreens) << "the server did not confirm the sign-out:" << failure.toString();
            removeLocally = true;
        } catch (const std::exception &error) {
            // A device key that fails must not keep the deployment, nor stop the others.
            qCWarning(lcScreens) << "signing a deployment out failed:" << error.what();
            removeLocally = true;
        }
        if (removeLocally) {
            try {
                auto removing = enrollment.unenroll(deployment, true);
                co_await std::move(removing);
            } catch (const std::exception &error) {
                qCWarning(lcScreens) << "removing a deployment here failed:" << error.what();
            }
        }
        // A removal that failed after the registry let the deployment go has left only keys.
        if (registry.byId(deployment.id)) {
            notRemoved.append(withoutBidiControls(deployment.label()));
            continue;
        }
        // Reached only once the registry has let the deployment go, so one that stays registered
        // keeps its accounts. A failure here is logged and the deployment still counts as removed.
        try {
            accounts.forgetDeployment(deployment.id);
        } catch (const std::exception &error) {
            qCWarning(lcScreens) << "forgetting a removed deployment's accounts failed:" << error.what();
        }
    }
    co_return notRemoved;
}

} // namespace quillmar
