#include "system/portal_title_bar_theme.h"

#include "support/private_bus.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>

#include <vector>

using quillmar::host::PortalTitleBarTheme;
using quillmar::test::PrivateBus;
using quillmar::test::waitUntil;

namespace {

// The desktop portal's settings, answering each read only when the test says so, as a slow
// portal would.
class FakePortalSettings : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    struct HeldRead {
        QString space;
        QString key;
        QDBusMessage call;
    };
    std::vector<HeldRead> held;

    // Answers the oldest read held with the colour scheme, wrapped twice as the portal does.
    void answer(uint scheme)
    {
        const HeldRead read = held.front();
        held.erase(held.begin());
        const QVariant inner = QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme)));
        m_connection.send(read.call.createReply(QVariant::fromValue(QDBusVariant(inner))));
    }

public slots:
    QDBusVariant Read(const QString &space, const QString &key)
    {
        setDelayedReply(true);
        m_connection = connection();
        held.push_back({space, key, message()});
        return {};
    }

private:
    QDBusConnection m_connection{QString()};
};

TEST(PortalTitleBarTheme, NeverWaitsForThePortalAndTellsWhenItsAnswerComes)
{
    PrivateBus bus;
    if (!bus.isRunning())
        GTEST_SKIP() << "dbus-daemon is not installed";
    FakePortalSettings portal;
    QDBusConnection portalEnd = bus.connect(QStringLiteral("portal"));
    ASSERT_TRUE(portalEnd.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalEnd.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    PortalTitleBarTheme theme(bus.connect(QStringLiteral("program")));
    int changes = 0;
    theme.setChangedHandler([&] { ++changes; });

    // Not known yet, answered while the portal still holds its answer.
    EXPECT_EQ(theme.appsUseLightTheme(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return portal.held.size() == 1; }));
    EXPECT_EQ(portal.held.front().space, QStringLiteral("org.freedesktop.appearance"));
    EXPECT_EQ(portal.held.front().key, QStringLiteral("color-scheme"));
    EXPECT_EQ(theme.appsUseLightTheme(), std::nullopt);   // one read at a time

    const struct {
        const char *name;
        uint scheme;
        std::optional<bool> light;
    } answers[] = {
        {"prefers dark", 1, false},
        {"prefers light", 2, true},
        {"no preference", 0, std::nullopt},
    };
    for (const auto &a : answers) {
        SCOPED_TRACE(a.name);
        const int changesBefore = changes;
        ASSERT_TRUE(waitUntil([&] { return !portal.held.empty(); }));
        portal.answer(a.scheme);
        ASSERT_TRUE(waitUntil([&] { return changes == changesBefore + 1; }));
        EXPECT_EQ(theme.appsUseLightTheme(), a.light);   // and asks again, as after a theme change
    }
}

} // namespace

#include "portal_title_bar_theme_test.moc"
