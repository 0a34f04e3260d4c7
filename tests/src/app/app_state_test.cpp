/*
 * Drives AppState over fake storage, preferences, user verification and clock, and checks the code
 * list, the theme, search and editing, and the change signal. The fixture owns the fakes, and
 * makeState builds a new AppState on them, so calling it again stands for a restart of the
 * program. Tests seed and inspect the fakes directly or through a separate SecureTotpStore, which
 * shows what reached storage rather than what the state holds in memory. A failure flag on a fake
 * has to be set before the call it should affect, and after any seeding that needs the same
 * operation to work.
 */
#include "app/app_state.h"

#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/fake_protected_storage.h"
#include "support/fake_user_verification.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace quillmar {
namespace {

// Tests use these names to reach into the fakes directly, so they must equal the keys the code
// under test uses. Changing a key there would also leave lists and themes already stored under the
// old one unread.
const QString kTotpKey = QStringLiteral("totp_accounts_v1");
const QString kThemeKey = QStringLiteral("theme_mode_v1");

// The default secret is valid base32, so tests about other fields are not refused for their key.
// Algorithm, digits and period keep the defaults of TotpAccount.
TotpAccount entry(QString id, QString issuer, QString accountName, QString secret = QStringLiteral("JBFHX9CSUMMI2IFV"))
{
    return TotpAccount{.id = std::move(id), .issuer = std::move(issuer), .accountName = std::move(accountName),
                       .secret = std::move(secret)};
}

// Keeps the list order, so comparing the result checks positions as well as membership.
QStringList ids(const QList<TotpAccount> &accounts)
{
    QStringList result;
    for (const auto &account : accounts)
        result.append(account.id);
    return result;
}

// Loads through a store object of its own, so the answer comes from storage and not from the list
// AppState holds.
QStringList storedIds(test::FakeProtectedStorage &storage)
{
    return ids(SecureTotpStore(storage).load());
}

class AppStateTest : public testing::Test {
protected:
    // Replaces the state of an earlier call, so a reference returned before dangles afterwards.
    // Fetch values from the old state before calling this again.
    AppState &makeState()
    {
        state = std::make_unique<AppState>(storage, preferences, verification, clock);
        return *state;
    }

    // Saves before building the state, because the tests expect the list to be there as soon as
    // the constructor returns.
    AppState &makeStateWith(const QList<TotpAccount> &accounts)
    {
        SecureTotpStore(storage).save(accounts);
        return makeState();
    }

    // The fakes are declared before the state, so they are destroyed after it and outlive the
    // object that was built on them.
    test::FakeProtectedStorage storage;
    test::FakePreferences preferences;
    test::FakeUserVerification verification;
    test::FakeClock clock;
    std::unique_ptr<AppState> state;
};

TEST_F(AppStateTest, ReadsTheStoredThemeByItsExactName)
{
    // Only the exact lower-case names count. "Light" with a capital, an unknown word, a number in
    // place of text and a missing entry all give dark.
    const struct {
        std::optional<test::FakePreferences::Value> stored;
        AppThemeMode expected;
    } cases[] = {
        {std::nullopt, AppThemeMode::dark},
        {QStringLiteral("light"), AppThemeMode::light},
        {QStringLiteral("system"), AppThemeMode::system},
        {QStringLiteral("dark"), AppThemeMode::dark},
        {QStringLiteral("Light"), AppThemeMode::dark},
        {QStringLiteral("Dark"), AppThemeMode::dark},
        {QStringLiteral("sepia"), AppThemeMode::dark},
        {qint64(0), AppThemeMode::dark},
    };
    for (const auto &c : cases) {
        // Cleared on each pass, so a row without a value tests a missing entry wherever it stands
        // in the table.
        preferences.values.remove(kThemeKey);
        if (c.stored)
            preferences.values.insert(kThemeKey, *c.stored);
        EXPECT_EQ(makeState().themeMode(), c.expected);
    }
    // A valid "light" is stored first, so the dark result can only come from the failing read.
    preferences.values.insert(kThemeKey, QStringLiteral("light"));
    preferences.failReads = true;
    EXPECT_EQ(makeState().themeMode(), AppThemeMode::dark);
}

TEST_F(AppStateTest, StoresTheThemeByNameOnlyWhenItChanges)
{
    auto &appState = makeState();
    QSignalSpy changed(&appState, &AppState::changed);

    // With nothing stored the mode is already dark, so this call neither signals nor writes an
    // entry.
    appState.setThemeMode(AppThemeMode::dark);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(preferences.values.contains(kThemeKey));

    appState.setThemeMode(AppThemeMode::system);
    EXPECT_EQ(changed.count(), 1);
    // std::get throws if the value holds another type, so this also checks that the theme is
    // stored as text.
    EXPECT_EQ(std::get<QString>(preferences.values.value(kThemeKey)), "system");
    EXPECT_EQ(makeState().themeMode(), AppThemeMode::system);
}

TEST_F(AppStateTest, ThemeHoldsInMemoryWhenThePreferencesCannotBeWritten)
{
    auto &appState = makeState();
    QSignalSpy changed(&appState, &AppState::changed);
    // The failed write does not reach the caller: the mode changes and the signal goes out as if
    // it had been saved. Compare the code list, where a failed write throws and changes nothing.
    preferences.failWrites = true;
    appState.setThemeMode(AppThemeMode::light);
    EXPECT_EQ(appState.themeMode(), AppThemeMode::light);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AppStateTest, SearchNotifiesOnChangeAndEditingOnEveryCall)
{
    auto &appState = makeState();
    QSignalSpy changed(&appState, &AppState::changed);

    appState.setSearch("acme");
    appState.setSearch("acme");
    EXPECT_EQ(appState.search(), "acme");
    EXPECT_EQ(changed.count(), 1);

    appState.startEditing();
    appState.startEditing();
    EXPECT_TRUE(appState.editing());
    appState.endEditing();
    EXPECT_FALSE(appState.editing());
    // One from the search, whose repeat is silent, two from startEditing, although the second
    // found editing already on, and one from endEditing: 1 + 2 + 1 = 4.
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(AppStateTest, ProbesTheVerificationTheComputerOffers)
{
    verification.probeOutcome = true;
    EXPECT_EQ(makeState().biometricKind(), BiometricKind::windowsHello);
    verification.probeOutcome = false;
    EXPECT_EQ(makeState().biometricKind(), BiometricKind::none);
    // A probe may also throw, and even an exception that is not a PlatformError must end as "none"
    // rather than escape from the state.
    verification.probeOutcome = std::make_exception_ptr(std::runtime_error("not a platform error"));
    EXPECT_EQ(makeState().biometricKind(), BiometricKind::none);
}

TEST_F(AppStateTest, LoadsTheStoredListAndTreatsAnUnreadableOneAsEmpty)
{
    auto &loaded = makeStateWith({entry("a", "Acme", "amy"), entry("b", "", "bob")});
    EXPECT_TRUE(loaded.totpLoaded());
    EXPECT_EQ(ids(loaded.totpAccounts()), QStringList({"a", "b"}));

    // This parses as JSON, but the id is a number and the other fields are absent, so it yields no
    // account.
    storage.values.insert(kTotpKey, "[{\"id\":1}]");
    EXPECT_TRUE(makeState().totpAccounts().isEmpty());

    storage.failReads = true;
    auto &unreadable = makeState();
    // The flag says that loading has finished, not that it succeeded; a failed read sets it too.
    EXPECT_TRUE(unreadable.totpLoaded());
    EXPECT_TRUE(unreadable.totpAccounts().isEmpty());
}

TEST_F(AppStateTest, AddsFromSetupLinksAndWordsWhatItRefuses)
{
    // The rows share one state and depend on their order: the first adds Acme, and the second is
    // refused because its key, without hyphens and in capitals, is the same JBSWY3DPEHPK3PXP. The
    // HOTP rows show that the type is recognised in any case, after leading blanks and even with
    // no secret, before the rest of the link is judged. JBSWY3D0 fails because base32 has no digit
    // 0.
    const struct {
        QString text;
        std::optional<QString> answer;
    } cases[] = {
        {"otpauth://totp/Acme:amy?secret=JBFHX9CSUMMI2IFV", std::nullopt},
        {"otpauth://totp/Acme:amy?secret=jbsw-y3dp-ehpk-3pxp", "Acme is already in your codes."},
        {"otpauth://hotp/Acme:amy?secret=JBFHX9CSUMMI2IFV&counter=1", "Counter-based (HOTP) codes are not supported."},
        {"OTPAUTH://HOTP/Acme?secret=JBFHX9CSUMMI2IFV", "Counter-based (HOTP) codes are not supported."},
        {"  \tOtpAuth://Hotp/x", "Counter-based (HOTP) codes are not supported."},
        {"otpauth://totp/Acme:amy", "That QR code is not a valid authenticator setup code."},
        {"otpauth://totp/Acme:amy?secret=JBSWY3D0", "That QR code is not a valid authenticator setup code."},
        {"https://example.com/", "That QR code is not a valid authenticator setup code."},
        {"", "That QR code is not a valid authenticator setup code."},
    };
    auto &appState = makeState();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(appState.addTotpFromUri(c.text), c.answer);
    }
    // Stops here on a wrong size, since the next line indexes the list.
    ASSERT_EQ(appState.totpAccounts().size(), 1);
    EXPECT_EQ(appState.totpAccounts()[0].issuer, "Acme");
    EXPECT_EQ(storedIds(storage), ids(appState.totpAccounts()));
}

TEST_F(AppStateTest, RefusesDuplicatesByNormalisedKeyAndNamesInAnyCase)
{
    auto &appState = makeStateWith({entry("a", "Acme", "amy@example.com", "JBFHX9CSUMMI2IFV"),
                                    entry("b", "", "Bob", "MZXW6YTBOI")});
    // A duplicate needs the same key, issuer and account name together. Keys are compared without
    // spaces, hyphens, padding or case, so "jbsw y3dp-ehpk 3pxp==" equals JBSWY3DPEHPK3PXP. The
    // answer uses the candidate's own spelling, "ACME", and falls back to the account name when
    // the issuer is empty.
    const struct {
        TotpAccount candidate;
        std::optional<QString> answer;
    } cases[] = {
        {entry("n1", "ACME", "Amy@Example.com", "jbsw y3dp-ehpk 3pxp=="), "ACME is already in your codes."},
        {entry("n2", "", "bob", "mzxw6ytboi======"), "bob is already in your codes."},
        {entry("n3", "Acme", "carol@example.com", "JBFHX9CSUMMI2IFV"), std::nullopt},   // another account
        {entry("n4", "Other", "amy@example.com", "JBFHX9CSUMMI2IFV"), std::nullopt},    // another issuer
        {entry("n5", "", "dan", "JBSWY3D0"), "That secret key is not valid base32."},
        {entry("n6", "", "eve", "JBSW!Y3DP"), "That secret key is not valid base32."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.candidate.id.toStdString());
        EXPECT_EQ(appState.addTotpAccount(c.candidate), c.answer);
    }
    // Accepted entries go to the end with the ids they came with, and refused ones leave no trace.
    EXPECT_EQ(ids(appState.totpAccounts()), QStringList({"a", "b", "n3", "n4"}));
    EXPECT_EQ(storedIds(storage), QStringList({"a", "b", "n3", "n4"}));
}

TEST_F(AppStateTest, RenameTrimsAndKeepsEverythingElse)
{
    // Algorithm, digits and period are set away from the usual SHA1, 6 and 30, so a rename that
    // rebuilt the entry from defaults would show.
    auto original = entry("b", "Old", "old", "MZXW6YTBOI");
    original.algorithm = OtpAlgorithm::sha256;
    original.digits = 8;
    original.period = 60;
    // The renamed entry stands in the middle, so moving it to either end would break the order
    // check.
    auto &appState = makeStateWith({entry("a", "Acme", "amy"), original, entry("c", "Corp", "cy")});
    QSignalSpy changed(&appState, &AppState::changed);

    appState.renameTotpAccount("b", "  New Co \t", " new@example.com ");

    EXPECT_EQ(changed.count(), 1);
    const auto accounts = appState.totpAccounts();
    ASSERT_EQ(ids(accounts), QStringList({"a", "b", "c"}));
    auto expected = original;
    expected.issuer = "New Co";
    expected.accountName = "new@example.com";
    // Comparing the JSON covers every serialised field at once, including the secret.
    EXPECT_EQ(accounts[1].toJson(), expected.toJson());
    EXPECT_EQ(SecureTotpStore(storage).load()[1].toJson(), expected.toJson());
}

TEST_F(AppStateTest, RemoveAndClearReplaceTheStoredList)
{
    auto &appState = makeStateWith({entry("a", "Acme", "amy"), entry("b", "", "bob"), entry("c", "Corp", "cy")});
    QSignalSpy changed(&appState, &AppState::changed);
    const auto before = appState.totpAccounts();

    appState.removeTotpAccount("b");
    EXPECT_EQ(ids(appState.totpAccounts()), QStringList({"a", "c"}));
    EXPECT_EQ(storedIds(storage), QStringList({"a", "c"}));
    EXPECT_EQ(ids(before), QStringList({"a", "b", "c"}));   // a copy handed out earlier stays as it was

    appState.clearTotp();
    EXPECT_TRUE(appState.totpAccounts().isEmpty());
    // Clearing removes the entry itself instead of storing an empty list.
    EXPECT_FALSE(storage.values.contains(kTotpKey));
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(AppStateTest, AListThatCannotBeStoredFailsTheCallerAndStaysAsStored)
{
    auto &appState = makeStateWith({entry("a", "Acme", "amy")});
    QSignalSpy changed(&appState, &AppState::changed);
    const QString stored = storage.values.value(kTotpKey);
    // Set only now, because makeStateWith has to write the starting list.
    storage.failWrites = true;

    EXPECT_THROW(appState.addTotpFromUri("otpauth://totp/New:nina?secret=MZXW6YTBOI"), platform::PlatformError);
    EXPECT_THROW(appState.renameTotpAccount("a", "Renamed", "amy"), platform::PlatformError);
    EXPECT_THROW(appState.removeTotpAccount("a"), platform::PlatformError);
    // Clearing counts as a write as well, so it fails in the same way.
    EXPECT_THROW(appState.clearTotp(), platform::PlatformError);

    ASSERT_EQ(ids(appState.totpAccounts()), QStringList({"a"}));
    EXPECT_EQ(appState.totpAccounts()[0].issuer, "Acme");
    EXPECT_EQ(storage.values.value(kTotpKey), stored);
    EXPECT_EQ(changed.count(), 0);

    storage.failWrites = false;
    // The same link as the failed attempt is accepted, which proves that attempt left nothing in
    // memory; otherwise it would be refused as a duplicate.
    EXPECT_EQ(appState.addTotpFromUri("otpauth://totp/New:nina?secret=MZXW6YTBOI"), std::nullopt);
    EXPECT_EQ(storedIds(storage), ids(appState.totpAccounts()));
}

TEST_F(AppStateTest, NotifiesNothingAfterDispose)
{
    auto &appState = makeState();
    QSignalSpy changed(&appState, &AppState::changed);
    // Only the signal stops. The setters can still be called, and the add below still succeeds.
    appState.dispose();
    appState.setSearch("x");
    appState.startEditing();
    appState.setThemeMode(AppThemeMode::light);
    EXPECT_EQ(appState.addTotpFromUri("otpauth://totp/Acme:amy?secret=JBFHX9CSUMMI2IFV"), std::nullopt);
    EXPECT_EQ(changed.count(), 0);
}

TEST(AppStateAvatarColor, IsFixedPerKeyAndSpreadsOverTheSixColours)
{
    // Values are 0xAARRGGBB with full opacity, the form rgba() returns.
    const std::set<QRgb> palette{0xFF2F3A63, 0xFF294A3D, 0xFF3D3559, 0xFF5A4630, 0xFF1F4B52, 0xFF4A2F3C};
    EXPECT_EQ(AppState::avatarColor("").rgba(), 0xFF2F3A63u);

    // Pinned values: a per-process seeded hash would move them between runs.
    EXPECT_EQ(AppState::avatarColor("dep-1:acct-1").rgba(), 0xFF4A2F3Cu);
    EXPECT_EQ(AppState::avatarColor("Acme").rgba(), 0xFF3D3559u);
    EXPECT_EQ(AppState::avatarColor("ab12:user-7").rgba(), 0xFF294A3Du);
    std::set<QRgb> seen;
    for (int i = 0; i < 60; ++i) {
        const QRgb colour = AppState::avatarColor(QStringLiteral("deployment:%1").arg(i)).rgba();
        EXPECT_TRUE(palette.contains(colour));
        seen.insert(colour);
    }
    // Equality needs each of the six colours to turn up at least once among the 60 keys, so a hash
    // that favours a few would fail.
    EXPECT_EQ(seen, palette);
}

} // namespace
} // namespace quillmar
