/*
 * Ties the program's own toast ids to the numbers a notification server hands out, using
 * asynchronous calls and the server's signals. show() records a toast and a ticket before it sends
 * Notify; notified() takes the answer and stores the number that cancel(), a later show() and the
 * signal handlers rely on. An entry in m_toasts stays while it has a number or an unanswered call.
 * initialize() belongs before the first show(), as it supplies the program name and the click
 * handler.
 */
#include "dbus_toast_notifications.h"

#include "platform_logging.h"
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <algorithm>

namespace quillmar::platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The action a server invokes for a click on the notification; it draws no button for it.
const QString kDefaultAction = QStringLiteral("default");
const QString kDefaultActionLabel = QStringLiteral("Open");
constexpr int kServerDefaultTimeout = -1;

QDBusMessage methodCall(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

} // namespace

DBusToastNotifications::DBusToastNotifications(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    // This connect finds the slot by its signature text, so the slot's parameter types must match
    // what the signal carries: a uint and a string here, two uints below.
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint)));
}

void DBusToastNotifications::initialize(const ToastSettings &settings, ToastActivationHandler onActivation)
{
    m_appName = settings.displayName;
    m_onActivation = std::move(onActivation);
    // The answer comes later; a toast shown before it has its body escaped, as m_bodyMarkup starts
    // out true.
    queryCapabilities();
}

ToastLaunchDetails DBusToastNotifications::launchDetails()
{
    return {};
}

void DBusToastNotifications::show(int id, const QString &title, const QString &body,
                                  const std::optional<QString> &payload)
{
    if (!m_connection.isConnected())
        return;
    Toast &toast = m_toasts[id];
    toast.payload = payload;
    // Counting up before use makes the first ticket 1, which leaves 0 free to mean that no answer
    // is awaited.
    const quint64 ticket = ++m_lastTicket;
    toast.pendingTicket = ticket;

    QDBusMessage call = methodCall(QStringLiteral("Notify"));
    // The second argument names the notification to replace: 0 asks for a new one, while showing
    // an id again whose number is 42 sends 42 and updates it in place. With markup on, a body of
    // "a < b" goes out as "a &lt; b".
    call << m_appName << toast.notificationId << QString() << title << (m_bodyMarkup ? body.toHtmlEscaped() : body)
         << QStringList{kDefaultAction, kDefaultActionLabel} << QVariantMap() << kServerDefaultTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id, ticket](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<uint> reply = *finished;
        notified(id, ticket, reply.isValid() ? std::optional(reply.value()) : std::nullopt);
    });
}

void DBusToastNotifications::cancel(int id)
{
    const auto toast = m_toasts.find(id);
    if (toast == m_toasts.end())
        return;
    if (toast->second.notificationId != 0)
        close(toast->second.notificationId);
    // A Notify still on its way finds no toast when its answer comes, and closes what it showed.
    m_toasts.erase(toast);
}

void DBusToastNotifications::notified(int id, quint64 ticket, std::optional<uint> notificationId)
{
    auto toast = m_toasts.find(id);
    const bool latest = toast != m_toasts.end() && toast->second.pendingTicket == ticket;
    if (!latest) {
        // Cancelled, or overtaken by a later show: what this call put up must not stay.
        const bool sameNotification = toast != m_toasts.end() && toast->second.notificationId == notificationId;
        // If id 7 is shown twice before any answer, ticket 1 is outdated, so its notification 40
        // is closed here and ticket 2 brings the one to keep. If both calls were replacing 40, the
        // late answer is 40 again, and closing it would take down the toast still in use.
        if (notificationId && !sameNotification)
            close(*notificationId);
        return;
    }
    toast->second.pendingTicket = 0;
    if (notificationId) {
        // The server may answer a replacement with a new number; the old notification is then
        // closed so that one id never leaves two on screen.
        if (toast->second.notificationId != 0 && toast->second.notificationId != *notificationId)
            close(toast->second.notificationId);
        toast->second.notificationId = *notificationId;
    }
    forgetIfIdle(toast);
}

void DBusToastNotifications::onActionInvoked(uint notificationId, const QString &actionKey)
{
    // The server's signals also concern other programs' notifications, so a number not found in
    // m_toasts is ignored.
    const auto toast = findShown(notificationId);
    if (toast == m_toasts.end() || actionKey != kDefaultAction || !m_onActivation)
        return;
    try {
        m_onActivation(NotificationResponse{QString(), toast->second.payload});
    } catch (...) {
        qCWarning(lcPlatform, "handling a notification click failed");
        // The handler's failures are its own; they must not unwind through the bus dispatch.
    }
}

void DBusToastNotifications::onNotificationClosed(uint notificationId, uint)
{
    const auto toast = findShown(notificationId);
    if (toast == m_toasts.end())
        return;
    // Only the number is cleared: an entry with a Notify still unanswered must survive, or
    // notified() would take its answer for a cancelled toast.
    toast->second.notificationId = 0;
    forgetIfIdle(toast);
}

void DBusToastNotifications::queryCapabilities()
{
    if (!m_connection.isConnected())
        return;
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(methodCall(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        const QDBusPendingReply<QStringList> reply = *finished;
        if (reply.isValid())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
    });
}

void DBusToastNotifications::close(uint notificationId)
{
    QDBusMessage call = methodCall(QStringLiteral("CloseNotification"));
    call << notificationId;
    m_connection.send(call);
}

// May erase the entry, so callers must not use the iterator afterwards.
void DBusToastNotifications::forgetIfIdle(std::map<int, Toast>::iterator toast)
{
    if (toast->second.notificationId == 0 && toast->second.pendingTicket == 0)
        m_toasts.erase(toast);
}

std::map<int, DBusToastNotifications::Toast>::iterator DBusToastNotifications::findShown(uint notificationId)
{
    return std::find_if(m_toasts.begin(), m_toasts.end(),
                        [notificationId](const auto &entry) { return entry.second.notificationId == notificationId; });
}

} // namespace quillmar::platform
