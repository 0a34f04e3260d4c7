#pragma once

#include "toast_notifications.h"

#include <QDBusConnection>
#include <QObject>

#include <map>

namespace quillmar::platform {

// Toasts as desktop notifications over D-Bus. Every call is asynchronous, so the UI thread
// never waits on the bus; without a bus or a notification server toasts are dropped quietly.
// As on Windows a toast has no action buttons: a click on it is its only activation.
class DBusToastNotifications final : public QObject, public ToastNotifications {
    Q_OBJECT

public:
    explicit DBusToastNotifications(QDBusConnection connection = QDBusConnection::sessionBus(),
                                    QObject *parent = nullptr);

    // The app user model id and the activator id name the program to Windows; a notification
    // server needs only the display name.
    void initialize(const ToastSettings &settings, ToastActivationHandler onActivation) override;
    // A notification server cannot start this program, so it never was.
    ToastLaunchDetails launchDetails() override;
    void show(int id, const QString &title, const QString &body, const std::optional<QString> &payload) override;
    void cancel(int id) override;

private slots:
    void onActionInvoked(uint notificationId, const QString &actionKey);
    void onNotificationClosed(uint notificationId, uint reason);

private:
    // One toast id: the server's notification shown for it, and the latest Notify call
    // still unanswered for it (0 when none).
    struct Toast {
        uint notificationId = 0;
        quint64 pendingTicket = 0;
        std::optional<QString> payload;
    };

    void queryCapabilities();
    void notified(int id, quint64 ticket, std::optional<uint> notificationId);
    void close(uint notificationId);
    void forgetIfIdle(std::map<int, Toast>::iterator toast);
    std::map<int, Toast>::iterator findShown(uint notificationId);

    QDBusConnection m_connection;
    QString m_appName;
    ToastActivationHandler m_onActivation;
    // Notification bodies may be markup on most servers: text from outside is escaped
    // unless the server says it shows bodies as they are.
    bool m_bodyMarkup = true;
    quint64 m_lastTicket = 0;
    std::map<int, Toast> m_toasts;
};

} // namespace quillmar::platform
