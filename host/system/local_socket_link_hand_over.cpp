#include "local_socket_link_hand_over.h"

#include "instance_lock.h"

#include "platform/local_socket_deep_links.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quillmar::host {

namespace {

// A running instance that is still starting opens its socket, or one whose loop is busy
// answers, within this time.
constexpr int kHandOverPatienceMs = 10000;
constexpr int kRetryMs = 50;

} // namespace

LocalSocketLinkHandOver::LocalSocketLinkHandOver() = default;
LocalSocketLinkHandOver::~LocalSocketLinkHandOver() = default;

LinkHandOver::Outcome LocalSocketLinkHandOver::handOverToRunningInstance()
{
    const QString serverName = platform::LocalSocketDeepLinks::defaultServerName();
    if (serverName.isEmpty())
        return Outcome::noOtherInstance;
    // Held for the whole life of the instance; the system lets go of it when the process ends.
    m_instanceLock = std::make_unique<InstanceLock>((serverName + QStringLiteral(".lock")).toStdU16String());

    const QStringList startArguments = QCoreApplication::arguments().mid(1);
    const QDeadlineTimer patience(kHandOverPatienceMs);
    do {
        if (m_instanceLock->tryLock())
            return Outcome::noOtherInstance;
        // A try that is not answered in time hands nothing over, so trying again cannot hand
        // the link over twice.
        if (platform::LocalSocketDeepLinks::handOverToRunningInstance(startArguments, serverName, patience))
            return Outcome::handedOver;
        // Before the window exists: nothing waits on this thread yet.
        QThread::msleep(kRetryMs);
    } while (!patience.hasExpired());
    return Outcome::unanswered;
}

} // namespace quillmar::host
