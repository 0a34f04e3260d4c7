/*
 * Checks the PIN lock AppLock against a fake protected storage and a clock that moves only when a
 * test moves it. The fixture's lock, storage and clock work together: a test sets a PIN, feeds
 * PINs through check(), and compares the answer with the lock's getters, the stored JSON, the
 * write count and the changed signals. restart() puts a new lock over the same storage, so what
 * still holds afterwards came from the stored record. Other tests plant a record first and then
 * restart, to see how load() reads it.
 */
#include "security/app_lock.h"

#include "support/fake_clock.h"
#include "support/fake_protected_storage.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace quillmar {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads sit in quillmar itself
// and not in the unnamed namespace below, where a failed comparison would not find them.
void PrintTo(const PinOk &, std::ostream *os) { *os << "PinOk"; }
void PrintTo(const PinWrong &wrong, std::ostream *os) { *os << "PinWrong(" << wrong.triesLeft << ")"; }
// Milliseconds are printed so that two waits less than a second apart look different in a failure
// message.
void PrintTo(const PinWait &wait, std::ostream *os)
{
    *os << "PinWait(" << wait.until.toString(Qt::ISODateWithMs).toStdString() << ")";
}

namespace {

using Json = nlohmann::ordered_json;
using test::runTask;

// Tests read and plant the record under this key directly, so it has to be the key AppLock itself
// uses.
const QString kKey = QStringLiteral("app_lock_v1");
const QString kPin = QStringLiteral("246810");
// Six digits like kPin, so a refusal comes from the mismatch and not from the form of the PIN.
const QString kWrongPin = QStringLiteral("135790");

class AppLockTest : public ::testing::Test {
protected:
    // Local time, so the stored wait reads the same in every time zone.
    const QDateTime start{QDate(2031, 5, 7), QTime(14, 5, 9, 123), Qt::LocalTime};

    // Runs the check to its end and gives the answer. Tests that look at a check still in progress
    // call checkPin themselves.
    PinCheck check(const QString &pin) { return runTask(lock->checkPin(pin)); }

    // A new lock over the same storage, as after quitting and starting again.
    void restart()
    {
        // The new lock is built before the old one is destroyed. A QSignalSpy on the old lock
        // hears nothing from the new one, so a spy has to be made after the restart.
        lock = std::make_unique<AppLock>(storage, clock);
        lock->load();
    }

    // Json::parse throws on empty text, so call this only after a record has been stored. The
    // ordered Json type keeps the members in the order of the text, which the member order test
    // needs.
    Json stored() const { return Json::parse(storage.values.value(kKey).toStdString()); }
    // Replaces the whole record without going through the lock; follow it with restart() so that a
    // lock loads it.
    void store(const Json &record) { storage.values.insert(kKey, QString::fromStdString(record.dump())); }

    // The clock stands still between the tries. From a fresh count the fifth failure starts a
    // wait, and checks during a wait are not counted, so a count above 5 cannot be reached this
    // way.
    void failTimes(int count)
    {
        for (int i = 0; i < count; ++i)
            check(kWrongPin);
    }

    // Storage and clock are declared before the lock because its constructor receives them;
    // members are destroyed in reverse order, so the lock goes first.
    test::FakeProtectedStorage storage;
    test::FakeClock clock{start};
    std::unique_ptr<AppLock> lock = std::make_unique<AppLock>(storage, clock);
};

TEST(AppLockPin, IsValidPinAcceptsExactlySixAsciiDigits)
{
    // The last two rows hold six characters that Unicode also classes as digits. A test such as
    // QChar::isDigit would accept them, while the rule allows '0' to '9' alone.
    const struct {
        QString pin;
        bool valid;
    } cases[] = {
        {QStringLiteral("123456"), true},
        {QStringLiteral("000000"), true},
        {QStringLiteral("12345"), false},
        {QStringLiteral("1234567"), false},
        {QStringLiteral("12a456"), false},
        {QStringLiteral(" 12345"), false},
        {QStringLiteral(""), false},
        {QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666"), false},   // Arabic-Indic digits
        {QString::fromUtf8("\uff11\uff12\uff13\uff14\uff15\uff16"), false},   // full-width digits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pin.toStdString());
        EXPECT_EQ(AppLock::isValidPin(c.pin), c.valid);
    }
}

TEST_F(AppLockTest, SetPinRefusesAnInvalidPinAndChangesNothing)
{
    QSignalSpy changed(lock.get(), &AppLock::changed);
    // A try block instead of EXPECT_THROW, so that the message can be compared as well. FAIL()
    // returns from the test at once if nothing was thrown.
    try {
        runTask(lock->setPin(QStringLiteral("12345")));
        FAIL() << "an invalid PIN was accepted";
    } catch (const std::invalid_argument &error) {
        EXPECT_STREQ(error.what(), "PIN must be 6 digits");
    }
    EXPECT_FALSE(lock->hasPin());
    EXPECT_EQ(storage.writes, 0);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppLockTest, StoresThePbkdf2KeyOfThePinUnderAFreshRandomSalt)
{
    QSignalSpy changed(lock.get(), &AppLock::changed);
    runTask(lock->setPin(kPin));

    EXPECT_TRUE(lock->hasPin());
    EXPECT_FALSE(lock->locked());
    EXPECT_TRUE(lock->setupPrompted());
    // PIN, setup flag and salt change together, yet listeners are told once.
    EXPECT_EQ(changed.count(), 1);

    const auto record = stored();
    const auto saltText = QString::fromStdString(record["salt"].get<std::string>());
    const auto hashText = QString::fromStdString(record["hash"].get<std::string>());
    // Base64 turns each started group of 3 bytes into 4 characters: a 16-byte salt gives 6 groups
    // and 24 characters, a 32-byte key gives 11 groups and 44.
    EXPECT_EQ(saltText.size(), 24);
    EXPECT_EQ(hashText.size(), 44);
    const auto salt = QByteArray::fromBase64(saltText.toLatin1());
    ASSERT_EQ(salt.size(), 16);
    // Derives the key again from the stored salt, apart from AppLock's own code. The record does
    // not hold the hash, the round count or the key length, so changing one of them in AppLock
    // would make PINs that are already saved stop matching.
    const auto expected = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, kPin.toUtf8(), salt, 60000, 32);
    EXPECT_EQ(hashText.toLatin1(), expected.toBase64());

    // The same PIN once more must get another salt, so equal PINs do not lead to equal records.
    runTask(lock->setPin(kPin));
    EXPECT_NE(QString::fromStdString(stored()["salt"].get<std::string>()), saltText);
}

TEST_F(AppLockTest, RightPinUnlocksAndWithoutAPinAnyTextPasses)
{
    EXPECT_EQ(check(QStringLiteral("not a pin")), PinCheck(PinOk{}));

    runTask(lock->setPin(kPin));
    // Setting a PIN leaves the lock open; it is the restart that locks it.
    restart();
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(check(kPin), PinCheck(PinOk{}));
    EXPECT_FALSE(lock->locked());
}

TEST_F(AppLockTest, WrongPinsCountDownThenWaitsDoublingUpToFifteenMinutes)
{
    runTask(lock->setPin(kPin));
    // The fourth wrong PIN reports 1 try left; the fifth uses it up and starts the first wait.
    for (int triesLeft : {4, 3, 2, 1})
        EXPECT_EQ(check(kWrongPin), PinCheck(PinWrong{triesLeft}));

    // The 5th to 9th wrong PIN in a row, then the 10th and later ones.
    for (int seconds : {30, 60, 120, 240, 480, 900, 900, 900}) {
        SCOPED_TRACE(seconds);
        // After the nth wrong PIN the wait is 30 s doubled n - 5 times: the 9th gives 30 * 16 =
        // 480 s, the 10th would give 960 s and is held at 900. The end is computed from the clock
        // before the check, which does not move it.
        const auto until = clock.now().addSecs(seconds);
        EXPECT_EQ(check(kWrongPin), PinCheck(PinWait{until}));
        EXPECT_EQ(lock->waitUntil(), until);
        // The end of a wait does not clear the count, which is why the next wrong PIN brings a
        // longer wait and not four new tries.
        clock.set(until);   // the wait is over at its end
        EXPECT_EQ(lock->waitUntil(), std::nullopt);
    }
}

TEST_F(AppLockTest, CheckDuringAWaitNeitherCountsNorDerivesNorSaves)
{
    runTask(lock->setPin(kPin));
    failTimes(5);
    const auto until = start.addSecs(30);
    // Text and write count are both kept: saving an identical record again would show in the count
    // alone.
    const auto record = storage.values.value(kKey);
    const int writes = storage.writes;
    QSignalSpy changed(lock.get(), &AppLock::changed);

    // 29 of the 30 seconds are over, so one second of the wait is left.
    clock.advance(29'000);
    // The right PIN is turned away too while a wait runs.
    for (const auto &pin : {kWrongPin, kPin}) {
        auto pending = lock->checkPin(pin);
        EXPECT_TRUE(pending.isReady()) << "answered without waiting for a derivation";
        EXPECT_EQ(runTask(std::move(pending)), PinCheck(PinWait{until}));
    }
    EXPECT_EQ(storage.values.value(kKey), record);
    EXPECT_EQ(storage.writes, writes);
    EXPECT_EQ(changed.count(), 0);

    // After the wait a right PIN clears the count: the next wrong one has all tries again.
    clock.set(until);
    EXPECT_EQ(check(kPin), PinCheck(PinOk{}));
    EXPECT_EQ(check(kWrongPin), PinCheck(PinWrong{4}));
}

TEST_F(AppLockTest, CountAndWaitSurviveARestart)
{
    runTask(lock->setPin(kPin));
    failTimes(5);
    const auto until = start.addSecs(30);

    restart();
    EXPECT_TRUE(lock->locked());
    EXPECT_EQ(lock->waitUntil(), until);
    EXPECT_EQ(check(kPin), PinCheck(PinWait{until}));

    clock.set(until);
    // The loaded count of 5 makes this the sixth wrong PIN in a row, so the wait is 60 s, measured
    // from the moment of this check.
    EXPECT_EQ(check(kWrongPin), PinCheck(PinWait{until.addSecs(60)}));
}

TEST_F(AppLockTest, StoredRecordKeepsItsMemberOrderAndLocalTimeForm)
{
    // Changing a switch saves a record even without a PIN. Such a record has no hash, no salt and,
    // as no wait runs, no waitUntil.
    lock->setApprovalBiometric(true);
    EXPECT_EQ(storage.values.value(kKey),
              QStringLiteral(R"({"biometricUnlock":false,"approvalBiometric":true,"setupPrompted":false,"failed":0})"));

    runTask(lock->setPin(kPin));
    lock->setBiometricUnlock(true);
    failTimes(5);
    const auto record = stored();
    std::vector<std::string> keys;
    for (const auto &item : record.items())
        keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"hash", "salt", "biometricUnlock", "approvalBiometric",
                                              "setupPrompted", "failed", "waitUntil"}));
    // Only the end is compared, because hash and salt at the front differ from run to run. The
    // wait is start plus 30 s, so 14:05:09.123 becomes 14:05:39.123, written without a zone.
    EXPECT_TRUE(storage.values.value(kKey).endsWith(
        QStringLiteral(R"("biometricUnlock":true,"approvalBiometric":true,"setupPrompted":true,"failed":5,)"
                       R"("waitUntil":"2031-05-07T14:05:39.123"})")));
}

TEST_F(AppLockTest, LoadReadsCorruptOrOddFieldsAsSaneValues)
{
    runTask(lock->setPin(kPin));
    const auto good = stored();
    const auto atStart = [&](QTime time) { return QDateTime(start.date(), time, Qt::LocalTime); };

    // nextWrong is the answer to one wrong PIN after loading. A stored 3 makes it the fourth and
    // leaves 5 - 4 = 1 try; -7 and the text "4" read as 0 and leave 4. nullptr marks the row whose
    // record lacks the member.
    const struct {
        const char *name;
        Json failed;
        PinCheck nextWrong;
    } counts[] = {
        {"absent", nullptr, PinWrong{4}},
        {"three", 3, PinWrong{1}},
        {"fraction truncates", 3.9, PinWrong{1}},
        {"negative grants no extra tries", -7, PinWrong{4}},
        {"text", "4", PinWrong{4}},
        // One more wrong PIN would double the wait 31 and 32 times: still the longest wait.
        {"thirty-five", 35, PinWait{start.addSecs(900)}},
        {"thirty-six", 36, PinWait{start.addSecs(900)}},
        {"huge", 1e300, PinWait{start.addSecs(900)}},
        {"largest integer does not overflow", 2147483647, PinWait{start.addSecs(900)}},
    };
    for (const auto &c : counts) {
        SCOPED_TRACE(c.name);
        // This copy was saved before any failure, so it has no waitUntil: even with a count of 36
        // the check runs instead of being answered by an old wait.
        auto record = good;
        if (c.failed.is_null())
            record.erase("failed");
        else
            record["failed"] = c.failed;
        store(record);
        restart();
        EXPECT_EQ(check(kWrongPin), c.nextWrong);
    }

    // A time without a zone is read as local time and cut to milliseconds. QDateTime compares
    // moments, so the UTC row holds whatever the machine's zone is.
    const struct {
        const char *name;
        Json waitUntil;
        std::optional<QDateTime> wait;
    } waits[] = {
        {"microseconds", "2031-05-07T14:06:00.123456", atStart(QTime(14, 6, 0, 123))},
        {"with a zone", "2031-05-07T12:06:00Z", QDateTime(start.date(), QTime(12, 6), Qt::UTC)},
        {"not a time", "soon", std::nullopt},
        {"a number", 1946642769, std::nullopt},
    };
    for (const auto &c : waits) {
        SCOPED_TRACE(c.name);
        auto record = good;
        record["failed"] = 5;
        record["waitUntil"] = c.waitUntil;
        store(record);
        restart();
        // waitUntil() hides a wait that is over. On a machine set to UTC, 12:06Z lies before the
        // 14:05 start and would be hidden, so the clock goes back a day first.
        clock.set(start.addSecs(-3600 * 24));   // any real end lies ahead
        EXPECT_EQ(lock->waitUntil(), c.wait);
        clock.set(start);
    }

    auto record = good;
    // A switch is on only for a JSON true; the text "true" and the number 1 read as off. The
    // record has a PIN, so biometricUnlock is not off for lack of one.
    record["biometricUnlock"] = "true";
    record["approvalBiometric"] = 1;
    record["setupPrompted"] = true;
    store(record);
    restart();
    EXPECT_FALSE(lock->biometricUnlock());
    EXPECT_FALSE(lock->approvalBiometric());
    EXPECT_TRUE(lock->setupPrompted());

    storage.values.insert(kKey, QStringLiteral("{not json"));
    restart();
    EXPECT_FALSE(lock->hasPin());
    EXPECT_FALSE(lock->locked());
}

TEST_F(AppLockTest, RelocksOnlyAfterAMinuteInTheBackground)
{
    const struct {
        const char *name;
        qint64 awayMs;
        bool locked;
    } cases[] = {
        {"59 s", 59'000, false},
        {"60 s", 60'000, true},
        {"61 s", 61'000, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Setting the PIN again also opens a lock that the round before left locked.
        runTask(lock->setPin(kPin));
        lock->onBackground();
        clock.advance(30'000);
        // In the 60 s row this second call comes at 30 s and the return at 60 s. Counted from here
        // only 30 s would have passed and the lock would stay open.
        lock->onBackground();   // the first moment counts
        clock.advance(c.awayMs - 30'000);
        lock->onForeground();
        EXPECT_EQ(lock->locked(), c.locked);
    }

    // The moment away is taken once: a second return without leaving changes nothing.
    runTask(lock->setPin(kPin));
    lock->onBackground();
    lock->onForeground();
    // Were the first moment away still kept, the next return would measure 120 s and lock.
    clock.advance(120'000);
    lock->onForeground();
    EXPECT_FALSE(lock->locked());
}

TEST_F(AppLockTest, NeverRelocksWithoutAPin)
{
    QSignalSpy changed(lock.get(), &AppLock::changed);
    lock->onBackground();
    // An hour is far beyond the limit, so the missing PIN is all that keeps the lock open.
    clock.advance(3'600'000);
    lock->onForeground();
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(AppLockTest, BiometricUnlockNeedsAPinAndClearsTheWait)
{
    // Without a PIN the switch stays off, but the record is saved all the same, which lets
    // stored() read it.
    lock->setBiometricUnlock(true);
    EXPECT_FALSE(lock->biometricUnlock());
    EXPECT_FALSE(stored()["biometricUnlock"].get<bool>());

    runTask(lock->setPin(kPin));
    lock->setBiometricUnlock(true);
    EXPECT_TRUE(lock->biometricUnlock());

    failTimes(5);
    restart();
    // The lock is now both locked and waiting; this call ends the two and also sets the count back
    // to 0, as the four tries left below show.
    lock->unlockWithBiometric();
    EXPECT_FALSE(lock->locked());
    EXPECT_EQ(lock->waitUntil(), std::nullopt);
    EXPECT_EQ(check(kWrongPin), PinCheck(PinWrong{4}));
}

TEST_F(AppLockTest, DisableKeepsTheSwitchesButResetForgetsEverything)
{
    runTask(lock->setPin(kPin));
    lock->setBiometricUnlock(true);
    lock->setApprovalBiometric(true);

    // Biometric unlock depends on a PIN and goes off with it, while the approval switch stands on
    // its own and stays.
    lock->disable();
    EXPECT_FALSE(lock->hasPin());
    EXPECT_FALSE(lock->biometricUnlock());
    EXPECT_EQ(storage.values.value(kKey),
              QStringLiteral(R"({"biometricUnlock":false,"approvalBiometric":true,"setupPrompted":true,"failed":0})"));

    QSignalSpy changed(lock.get(), &AppLock::changed);
    // The record is removed, not rewritten with default values.
    lock->reset();
    EXPECT_FALSE(storage.values.contains(kKey));
    EXPECT_FALSE(lock->approvalBiometric());
    EXPECT_FALSE(lock->setupPrompted());
    EXPECT_EQ(changed.count(), 1);
}

// A check that was deriving when the PIN was turned off must not count against the new state.
TEST_F(AppLockTest, CheckRunningWhileThePinChangesAnswersForTheNewState)
{
    runTask(lock->setPin(kPin));
    // The check is started here but finishes inside runTask, after disable() has removed the PIN
    // it was started against.
    auto pending = lock->checkPin(kWrongPin);
    lock->disable();

    EXPECT_EQ(runTask(std::move(pending)), PinCheck(PinOk{}));
    EXPECT_EQ(stored()["failed"], 0);
}

TEST_F(AppLockTest, FailedWritesKeepTheStateInMemory)
{
    // A save that fails must not surface as an exception from setPin or checkPin, and count and
    // PIN go on working from memory.
    storage.failWrites = true;
    runTask(lock->setPin(kPin));
    EXPECT_TRUE(lock->hasPin());
    EXPECT_EQ(check(kWrongPin), PinCheck(PinWrong{4}));
    EXPECT_EQ(check(kPin), PinCheck(PinOk{}));
}

TEST(AppLockApproval, ReadApprovalBiometricIsTrueOnlyForAStoredJsonTrue)
{
    // The function is static and reads the storage itself, so no lock has to be made or loaded.
    const struct {
        const char *name;
        std::optional<QString> stored;
        bool expected;
    } cases[] = {
        {"absent", std::nullopt, false},
        {"true", QStringLiteral(R"({"approvalBiometric":true})"), true},
        {"false", QStringLiteral(R"({"approvalBiometric":false})"), false},
        {"text", QStringLiteral(R"({"approvalBiometric":"true"})"), false},
        {"number", QStringLiteral(R"({"approvalBiometric":1})"), false},
        {"not json", QStringLiteral("approvalBiometric"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProtectedStorage storage;
        if (c.stored)
            storage.values.insert(kKey, *c.stored);
        EXPECT_EQ(AppLock::readApprovalBiometric(storage), c.expected);
    }

    test::FakeProtectedStorage unreadable;
    unreadable.values.insert(kKey, QStringLiteral(R"({"approvalBiometric":true})"));
    // The stored value is true, so the false answer below comes from the failed read, which must
    // not throw either.
    unreadable.failReads = true;
    EXPECT_FALSE(AppLock::readApprovalBiometric(unreadable));
}

} // namespace
} // namespace quillmar
