/*
 * Drives DBusToastNotifications against a fake notification server on a private bus, so the calls
 * and signals travel over real D-Bus without touching the desktop. The toasts and the server use
 * separate connections, and their traffic arrives later than the call that caused it. Tests
 * therefore wait for a state of the server, or call settle() or flushToBus(), before they check
 * anything. Clicks are made by emitting the server's signals, which come back to the test as
 * activations.
 */
#include "platform/dbus_toast_notifications.h"

#include "support/private_bus.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>

#include <map>

using quillmar::platform::DBusToastNotifications;
using quillmar::platform::NotificationResponse;
using quillmar::platform::ToastSettings;
using quillmar::test::PrivateBus;
using quillmar::test::waitUntil;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
// The first string is the application name, which the server receives with each notification.
const ToastSettings kSettings{QStringLiteral("Quillmar"), QStringLiteral("Quillmar.Authenticator"),
                              QStringLiteral("{00000000-0000-0000-0000-000000000000}")};

// A notification server as a desktop runs one, keeping what it shows in memory.
class FakeNotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // What one Notify call carried. The two arguments left unnamed in Notify are not kept.
    struct Notification {
        QString appName;
        uint replacesId;
        QString summary;
        QString body;
        QStringList actions;
        int timeout;
    };

    // A test that wants other capabilities sets them before startServer(), so that the toasts
    // cannot be told the old ones.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")};
    // Each Notify call in order of arrival, including those later replaced or closed.
    std::vector<Notification> received;
    // What is on show now, by the server's id. A replacement overwrites its entry and a close
    // erases it.
    std::map<uint, Notification> open;
    std::vector<uint> closed;

    // The notification currently open with this summary, 0 when none.
    uint idOf(const QString &summary) const
    {
        // Tests tell notifications apart by summary, so summaries that are open together should
        // differ; with equal ones the lowest id would be found.
        for (const auto &[id, notification] : open) {
            if (notification.summary == summary)
                return id;
        }
        return 0;
    }

public slots:
    QStringList GetCapabilities() { return capabilities; }

    uint Notify(const QString &appName, uint replacesId, const QString &, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &, int timeout)
    {
        const Notification notification{appName, replacesId, summary, body, actions, timeout};
        received.push_back(notification);
        // The old id is used again while that notification is still open; otherwise a new one is
        // given out. Ids start at 1, so a first toast with replacesId 0 finds nothing open and
        // gets 1, and 0 stays free to mean none in idOf().
        const uint id = open.count(replacesId) ? replacesId : ++m_lastId;
        open[id] = notification;
        return id;
    }

    void CloseNotification(uint id)
    {
        closed.push_back(id);
        // Closing an unknown or already closed id is recorded but sends no signal. In the
        // freedesktop specification, reason 3 stands for a close asked for through
        // CloseNotification.
        if (open.erase(id))
            emit NotificationClosed(id, 3);
    }

signals:
    void ActionInvoked(uint id, const QString &actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 0;
};

class DBusToasts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the unset toasts
        // pointer.
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon is not installed";
        client = bus.connect(QStringLiteral("toasts"));
        ASSERT_TRUE(client.isConnected());
        toasts = std::make_unique<DBusToastNotifications>(client);
    }

    // Left out of SetUp so that a test can change the capabilities first, or begin with no server
    // on the bus.
    void startServer()
    {
        QDBusConnection connection = bus.connect(QStringLiteral("server"));
        // The object is exported before the name is taken, so a caller that sees the name also
        // finds the object. Exporting the signals is what carries an emit on the server object out
        // to the bus.
        ASSERT_TRUE(connection.registerObject(kPath, &server, QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        ASSERT_TRUE(connection.registerService(kService));
    }

    // Returns once the toasts have handled the server's answers to everything sent before:
    // a toast cancelled before its answer is closed when that answer comes, and the server
    // answers in order.
    void settle()
    {
        // A new number each time, so the wait below cannot be satisfied by the marker of an
        // earlier call.
        const QString marker = QStringLiteral("marker %1").arg(++m_markers);
        toasts->show(kMarkerId, marker, QString(), std::nullopt);
        toasts->cancel(kMarkerId);
        // Both halves are needed: before the marker arrives it is not open either, so its absence
        // alone would end the wait too early. Received and no longer open means that show and
        // cancel have both taken effect.
        ASSERT_TRUE(waitUntil([&] {
            const auto shown = std::find_if(server.received.rbegin(), server.received.rend(),
                                            [&](const auto &n) { return n.summary == marker; });
            return shown != server.received.rend() && server.idOf(marker) == 0;
        }));
    }

    // Returns once the bus has routed everything the toasts sent before: the bus handles one
    // connection's messages in order.
    void flushToBus()
    {
        // The call blocks until the bus itself replies, and that reply comes after the earlier
        // messages were dealt with. It works without a notification server.
        client.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    }

    std::vector<FakeNotificationServer::Notification> receivedExceptMarkers() const
    {
        // Leaves out the notifications settle() sends, so the summaries of a test must not begin
        // with "marker".
        std::vector<FakeNotificationServer::Notification> notifications;
        std::copy_if(server.received.begin(), server.received.end(), std::back_inserter(notifications),
                     [](const auto &n) { return !n.summary.startsWith(u"marker"); });
        return notifications;
    }

    // Far from the small ids the tests use, so that a marker never replaces one of their toasts.
    static constexpr int kMarkerId = 999999;
    PrivateBus bus;
    FakeNotificationServer server;
    // QDBusConnection has no default constructor, so this begins unconnected and SetUp assigns the
    // connection to the private bus.
    QDBusConnection client{QString()};
    // Declared after the bus, the server and the client, and so destroyed before them.
    std::unique_ptr<DBusToastNotifications> toasts;
    std::vector<NotificationResponse> activations;

private:
    int m_markers = 0;
};

} // namespace

TEST_F(DBusToasts, ShowsAToastAsAPlainNotificationWithoutButtons)
{
    startServer();
    toasts->initialize(kSettings, {});
    toasts->show(1, QStringLiteral("Database sign-in · ana@example.com"), QStringLiteral("<b>Payroll</b> & HR"),
                 QStringLiteral("{\"challenge_id\":\"c1\"}"));
    ASSERT_TRUE(waitUntil([&] { return server.received.size() == 1; }));

    const auto &shown = server.received.front();
    EXPECT_EQ(shown.appName, QStringLiteral("Quillmar"));
    EXPECT_EQ(shown.summary, QStringLiteral("Database sign-in · ana@example.com"));
    // The server reads bodies as markup: text from a server must not become markup.
    EXPECT_EQ(shown.body, QStringLiteral("&lt;b&gt;Payroll&lt;/b&gt; &amp; HR"));
    // Only the click on the notification itself, which servers draw no button for.
    ASSERT_EQ(shown.actions.size(), 2);
    EXPECT_EQ(shown.actions.front(), QStringLiteral("default"));
    // With -1 the server decides how long the notification stays.
    EXPECT_EQ(shown.timeout, -1);
}

TEST_F(DBusToasts, ABodyStaysAsItIsWhenTheServerShowsNoMarkup)
{
    server.capabilities = {QStringLiteral("body")};
    startServer();
    toasts->initialize(kSettings, {});
    // Whatever the toasts asked the server in initialize() has been answered by now, so the body
    // below is sent with the capabilities known.
    settle();
    toasts->show(1, QStringLiteral("Quillmar"), QStringLiteral("<b>Payroll</b> & HR"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.idOf(QStringLiteral("Quillmar")) != 0; }));
    EXPECT_EQ(server.open.at(server.idOf(QStringLiteral("Quillmar"))).body, QStringLiteral("<b>Payroll</b> & HR"));
}

TEST_F(DBusToasts, AToastShownAgainUnderItsIdReplacesIt)
{
    startServer();
    toasts->initialize(kSettings, {});
    toasts->show(5, QStringLiteral("Sign-in request"), QString(), std::nullopt);
    // The server's id for the first toast has to be back before the second show, which can then
    // name it as the one to replace.
    settle();
    const uint first = server.idOf(QStringLiteral("Sign-in request"));
    ASSERT_NE(first, 0u);
    toasts->show(5, QStringLiteral("Approved"), QStringLiteral("Payroll"), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.idOf(QStringLiteral("Approved")) != 0; }));
    EXPECT_EQ(receivedExceptMarkers().back().replacesId, first);
    // The fake kept the id and overwrote its entry, so the old summary is gone without a close.
    EXPECT_EQ(server.idOf(QStringLiteral("Sign-in request")), 0u);

    // Shown twice before the server answered the first: still one toast in the end.
    toasts->show(6, QStringLiteral("first"), QString(), std::nullopt);
    toasts->show(6, QStringLiteral("second"), QString(), std::nullopt);
    toasts->show(7, QStringLiteral("other"), QString(), std::nullopt);
    settle();
    EXPECT_EQ(server.idOf(QStringLiteral("first")), 0u);
    EXPECT_NE(server.idOf(QStringLiteral("second")), 0u);
    EXPECT_NE(server.idOf(QStringLiteral("other")), 0u);
}

TEST_F(DBusToasts, CancellingWithdrawsTheToastEvenBeforeTheServerAnswered)
{
    startServer();
    toasts->initialize(kSettings, {});
    toasts->show(1, QStringLiteral("answered"), QString(), std::nullopt);
    settle();
    ASSERT_NE(server.idOf(QStringLiteral("answered")), 0u);
    toasts->cancel(1);

    toasts->show(2, QStringLiteral("in flight"), QString(), std::nullopt);
    // No answer means no server id to close yet, so the cancellation has to be remembered until
    // the id arrives.
    toasts->cancel(2);
    toasts->cancel(3);   // never shown
    settle();

    EXPECT_EQ(server.idOf(QStringLiteral("answered")), 0u);
    EXPECT_EQ(server.idOf(QStringLiteral("in flight")), 0u);
    // Both toasts did reach the server, so "in flight" was withdrawn there and not merely held
    // back. Cancelling the unknown id 3 added no notification.
    EXPECT_EQ(receivedExceptMarkers().size(), 2u);
}

TEST_F(DBusToasts, AClickOnAToastReportsItsPayload)
{
    startServer();
    toasts->initialize(kSettings, [&](const NotificationResponse &response) { activations.push_back(response); });
    EXPECT_FALSE(toasts->launchDetails().launchedByToast);
    toasts->show(1, QStringLiteral("request"), QString(), QStringLiteral("{\"challenge_id\":\"c1\"}"));
    toasts->show(2, QStringLiteral("plain"), QString(), std::nullopt);
    settle();
    const uint request = server.idOf(QStringLiteral("request"));
    const uint plain = server.idOf(QStringLiteral("plain"));

    // Only clicks on this program's toasts count; keys of buttons it never offered are not
    // answers of the user.
    emit server.ActionInvoked(request, QStringLiteral("approve"));
    emit server.ActionInvoked(4242, QStringLiteral("default"));
    emit server.ActionInvoked(request, QStringLiteral("default"));
    emit server.ActionInvoked(plain, QStringLiteral("default"));
    // Signals of one connection arrive in order, so the two that must be ignored came before the
    // two that count. Had one been accepted, the entries checked below would be different ones.
    ASSERT_TRUE(waitUntil([&] { return activations.size() == 2; }));
    EXPECT_EQ(activations[0].actionId, QString());
    EXPECT_EQ(activations[0].payload, QStringLiteral("{\"challenge_id\":\"c1\"}"));
    EXPECT_EQ(activations[1].payload, std::nullopt);

    // A toast the server closed is forgotten.
    server.CloseNotification(request);
    emit server.ActionInvoked(request, QStringLiteral("default"));
    // This click follows the one on the closed toast. Once it is reported, the earlier one has
    // been handled too, and the missing payload below shows that the third activation is this one.
    emit server.ActionInvoked(plain, QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return activations.size() == 3; }));
    EXPECT_EQ(activations[2].payload, std::nullopt);
}

TEST_F(DBusToasts, WithoutANotificationServerToastsAreDroppedUntilOneAppears)
{
    toasts->initialize(kSettings, {});
    EXPECT_NO_THROW(toasts->show(1, QStringLiteral("lost"), QString(), std::nullopt));
    EXPECT_NO_THROW(toasts->cancel(1));
    EXPECT_NO_THROW(toasts->show(2, QStringLiteral("lost too"), QString(), std::nullopt));
    // Without this, calls still on their way could reach the server started next, and the count of
    // one at the end would not hold.
    flushToBus();

    startServer();
    toasts->show(3, QStringLiteral("shown"), QString(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return server.idOf(QStringLiteral("shown")) != 0; }));
    EXPECT_EQ(server.received.size(), 1u);
}

TEST(DBusToastNotifications, WithoutABusToastsAreDroppedQuietly)
{
    // A name under which no connection was made gives an unconnected one, so this test needs
    // neither the fixture nor a bus daemon.
    DBusToastNotifications toasts(QDBusConnection(QStringLiteral("no such bus")));
    bool activated = false;
    toasts.initialize(kSettings, [&](const NotificationResponse &) { activated = true; });
    EXPECT_NO_THROW(toasts.show(1, QStringLiteral("Quillmar"), QStringLiteral("body"), std::nullopt));
    EXPECT_NO_THROW(toasts.cancel(1));
    EXPECT_FALSE(toasts.launchDetails().launchedByToast);
    EXPECT_FALSE(activated);
}

#include "dbus_toast_notifications_test.moc"
