#pragma once

#include <QCoroTask>
#include <QStringList>

namespace quillmar {

class AccountsModel;
class EnrollmentService;

// Signs this computer out of every deployment, in the registry's order: a server that cannot
// be told, or a device key that fails, still lets the deployment go here. Answers the labels of
// the deployments that could not even be removed here. The app lock and the one-time codes stay.
QCoro::Task<QStringList> signOutOfEverything(EnrollmentService &enrollment, AccountsModel &accounts);

} // namespace quillmar
