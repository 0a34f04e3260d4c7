#pragma once

#include "screens/lock/lock_gate.h"
#include "screens/lock/pin_pad.h"

#include "src/screens/screen_harness.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace quillmar::test {

// The window as the root view builds it: the lock gate over the messages over the push sheet
// over the navigator; the navigator's first route has a text field, the screen beneath the lock.
class LockFixture : public ::testing::Test {
protected:
    explicit LockFixture(bool offersVerification = false) : harness(offersVerification)
    {
        harness.start();
        auto home = std::make_unique<QWidget>();
        beneath = new QLineEdit(home.get());
        beneath->setGeometry(40, 300, 300, 40);
        harness.navigator->push(std::move(home));

        gate = harness.stackRootLayers([this] {
            auto page = std::make_unique<QLabel>(QStringLiteral("fresh start"));
            freshStart = page.get();
            return page;
        }).gate;
        QCoreApplication::processEvents();
    }

    // The PIN's key derivation runs OpenSSL on pool threads; ended here, not at the program's
    // exit, where they may outlive OpenSSL's own clean-up and leave their thread state behind.

    AppLock &appLock() { return harness.services->appLock(); }
    LockScreen *screen() const { return gate->lockScreen(); }
    PinPad *pad() const { return screen()->pad(); }

    // Sets `pin` (which unlocks) and locks as a new start with the stored record does.
    void lockWithPin(const QString &pin = QStringLiteral("135790"))
    {
        runTask(appLock().setPin(pin));
        appLock().load();
        QCoreApplication::processEvents();
    }

    // Stores a wait ending `msecs` from now after ten wrong PINs, then locks.
    void lockWithStoredWait(qint64 msecs)
    {
        runTask(appLock().setPin(QStringLiteral("135790")));
        QJsonObject record = QJsonDocument::fromJson(harness.storage.values.value(QStringLiteral("app_lock_v1")).toUtf8()).object();
        record.insert(QStringLiteral("failed"), 10);
        record.insert(QStringLiteral("waitUntil"),
                      harness.clock.now().addMSecs(msecs).toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")));
        harness.storage.values.insert(QStringLiteral("app_lock_v1"), QString::fromUtf8(QJsonDocument(record).toJson()));
        appLock().load();
        QCoreApplication::processEvents();
    }

    // Types `digits` into `target` and waits for the check they start to end.
    template<typename Screen>
    void typeAndSettle(Screen *target, PinPad *into, const QString &digits)
    {
        const QPointer<Screen> shown(target);
        QTest::keyClicks(into->boxes(), digits);
        // A right PIN takes the lock screen away.
        ASSERT_TRUE(waitUntil([&] { return !shown || !shown->busy(); }));
        QCoreApplication::processEvents();
    }

    ScreenHarness harness;
    LockGate *gate = nullptr;
    QLineEdit *beneath = nullptr;
    QWidget *freshStart = nullptr;
};

} // namespace quillmar::test
