/*
 * Checks how a deployment record is written to JSON, read back and changed, and how linked
 * accounts derive their display texts from it. Most tests start from one filled-in deployment,
 * call an operation that returns a new value, and compare the whole result, so a change to an
 * unrelated member fails as well. Reading is tested from both sides: some odd input falls back to
 * a default, other input makes fromJson return nothing. The account tests build on this, since
 * title and subtitle use the organisation names and hosts held in the deployment.
 */
#include "state/account_ref.h"
#include "state/deployment.h"
#include "state/linked_account.h"

#include <gtest/gtest.h>

#include <QSet>

namespace quillmar {
namespace {

using namespace Qt::Literals::StringLiterals;

// The 123 ms are there on purpose: a format that cut off fractions of a second would break the
// round trip. UTC gives the trailing Z in the expected text.
const QDateTime kEnrolled(QDate(2026, 1, 15), QTime(12, 30, 45, 123), Qt::UTC);

// Each value set here differs from what a sparse deployment writes, for instance push off and
// status keyMissing, so a member dropped on the way out or back cannot hide behind its default.
// The per-organisation names stay empty.
Deployment fullDeployment()
{
    Deployment d;
    d.id = QStringLiteral("0f8e2a3c-1b2d-4c5e-8f90-a1b2c3d4e5f6");
    d.baseUrl = QStringLiteral("https://auth.example.com:8443/tenant");
    d.orgIds = {5, 9};
    d.tenantId = 3;
    d.kind = EnrollmentKind::platform;
    d.orgName = QStringLiteral("Acme");
    d.orgHost = QStringLiteral("acme.example");
    d.apiKeyId = QStringLiteral("ab12");
    d.apiPublicKey = QStringLiteral("MFkw");
    d.mfaKeyId = QStringLiteral("cd34");
    d.deviceName = QStringLiteral("Ann's computer");
    d.pushEnabled = false;
    d.hasBiometricKey = true;
    d.enrolledAt = kEnrolled;
    d.status = DeploymentStatus::keyMissing;
    return d;
}

TEST(Deployment, WritesEveryMemberInOrderAndReadsItBack)
{
    const Deployment d = fullDeployment();
    // Comparing the dumped text pins the member order as well as the values. There is no orgNames
    // member, because none is set.
    EXPECT_EQ(d.toJson().dump(),
              R"({"id":"0f8e2a3c-1b2d-4c5e-8f90-a1b2c3d4e5f6","baseUrl":"https://auth.example.com:8443/tenant",)"
              R"("orgIds":[5,9],"tenantId":3,"kind":"platform","orgName":"Acme","orgHost":"acme.example",)"
              R"("apiKeyId":"ab12","apiPublicKey":"MFkw","mfaKeyId":"cd34","deviceName":"Ann's computer",)"
              R"("pushEnabled":false,"hasBiometricKey":true,"enrolledAt":"2026-01-15T12:30:45.123Z","status":"keyMissing"})");
    EXPECT_EQ(Deployment::fromJson(d.toJson()), d);

    // Unset optionals are written as null, not left out. The empty orgIds list must come back
    // empty, unlike a missing list, which reads as the single id 0 in the next test.
    Deployment sparse;
    sparse.id = QStringLiteral("x");
    sparse.baseUrl = QStringLiteral("https://a.example");
    EXPECT_EQ(sparse.toJson().dump(),
              R"({"id":"x","baseUrl":"https://a.example","orgIds":[],"tenantId":null,"kind":"ad","orgName":null,)"
              R"("orgHost":null,"apiKeyId":null,"apiPublicKey":null,"mfaKeyId":null,"deviceName":null,)"
              R"("pushEnabled":true,"hasBiometricKey":false,"enrolledAt":null,"status":"active"})");
    EXPECT_EQ(Deployment::fromJson(sparse.toJson()), sparse);
}

TEST(Deployment, ReadsOlderAndLenientStoredForms)
{
    const Json base = {{"id", "d1"}, {"baseUrl", "https://a.example"}};
    // Lays the extra members over a minimal valid object, replacing any of the same name. A
    // refused object is reported with its text and then yields a default deployment, so the
    // caller's check still runs instead of touching an empty optional.
    const auto read = [&base](const Json &extra) {
        Json object = base;
        object.update(extra);
        const auto deployment = Deployment::fromJson(object);
        EXPECT_TRUE(deployment) << object.dump();
        return deployment.value_or(Deployment{});
    };

    // A single orgId becomes a one-element list, and having neither member gives 0. A null orgIds
    // counts as absent, so orgId is used, with 7.9 cut to 7. When orgIds is a real list it wins
    // and orgId is ignored; 2.5 in it becomes 2.
    EXPECT_EQ(read({{"orgId", 7}}).orgIds, QList<qint64>{7});
    EXPECT_EQ(read(Json::object()).orgIds, QList<qint64>{0});
    EXPECT_EQ(read({{"orgIds", nullptr}, {"orgId", 7.9}}).orgIds, QList<qint64>{7});
    EXPECT_EQ(read({{"orgIds", {4, 2.5}}, {"orgId", 7}}).orgIds, (QList<qint64>{4, 2}));
    // Once read, the single id is written back only as a list. The closing quote in the search
    // text keeps "orgIds" from matching.
    EXPECT_EQ(read({{"orgId", 7}}).toJson().dump().find("\"orgId\""), std::string::npos);
    EXPECT_EQ(read({{"orgId", 7}}).toJson()["orgIds"], Json({7}));

    // Status must match exactly: another case, an unknown word or even a number reads as active.
    // Kind ignores case and takes ad for unknown words, but a number there is refused, as the next
    // test shows.
    EXPECT_EQ(read({{"status", "Revoked"}}).status, DeploymentStatus::active);
    EXPECT_EQ(read({{"status", "deleted"}}).status, DeploymentStatus::active);
    EXPECT_EQ(read({{"status", 2}}).status, DeploymentStatus::active);
    EXPECT_EQ(read({{"status", "revoked"}}).status, DeploymentStatus::revoked);
    EXPECT_EQ(read({{"kind", "PLATFORM"}}).kind, EnrollmentKind::platform);
    EXPECT_EQ(read({{"kind", "azure"}}).kind, EnrollmentKind::ad);
    EXPECT_EQ(read(Json::object()).kind, EnrollmentKind::ad);

    // A null flag takes its default, just as a missing one does.
    const Deployment defaults = read({{"pushEnabled", nullptr}});
    EXPECT_TRUE(defaults.pushEnabled);
    EXPECT_FALSE(defaults.hasBiometricKey);
    EXPECT_FALSE(defaults.enrolledAt);

    // Text that is no date only loses the time; the deployment is still read.
    EXPECT_FALSE(read({{"enrolledAt", "yesterday"}}).enrolledAt);
    // 14:30:45.123 at +02:00 is 12:30:45.123 UTC. QDateTime equality compares instants and not
    // time zones, so the UTC form gets a check of its own below.
    EXPECT_EQ(read({{"enrolledAt", "2026-01-15T14:30:45.123+02:00"}}).enrolledAt, kEnrolled);
    EXPECT_EQ(read({{"enrolledAt", "2026-01-15T12:30:45.123Z"}}).enrolledAt->timeSpec(), Qt::UTC);
}

TEST(Deployment, RefusesStoredObjectsWithMembersOfTheWrongType)
{
    const Json valid = {{"id", "d1"}, {"baseUrl", "https://a.example"}};
    // The unbroken object is accepted, which ties each refusal below to the one thing changed in
    // it.
    EXPECT_TRUE(Deployment::fromJson(valid));

    // Required members may be neither missing nor null, and one bad element in orgIds refuses the
    // whole object. 1e300 is a number but far outside the range of a 64-bit id. The last entry is
    // not an object at all.
    const Json broken[] = {
        {{"baseUrl", "https://a.example"}},
        {{"id", 5}, {"baseUrl", "https://a.example"}},
        {{"id", "d1"}, {"baseUrl", nullptr}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"orgIds", {1, "2"}}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"orgIds", {1, nullptr}}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"orgIds", {1e300}}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"orgId", "7"}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"tenantId", "3"}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"kind", 1}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"deviceName", false}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"pushEnabled", "yes"}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"hasBiometricKey", 1}},
        {{"id", "d1"}, {"baseUrl", "https://a.example"}, {"enrolledAt", 1700000000}},
        Json::array(),
    };
    for (const Json &object : broken) {
        SCOPED_TRACE(object.dump());
        EXPECT_FALSE(Deployment::fromJson(object));
    }
}

TEST(Deployment, CopiesChangeOnlyWhatIsGiven)
{
    const Deployment d = fullDeployment();
    EXPECT_EQ(d.copyWith({}), d);
    // An empty optional means "leave as it is", so copyWith cannot be used to clear the device
    // name.
    EXPECT_EQ(d.copyWith({.deviceName = std::nullopt}).deviceName, d.deviceName);

    const QDateTime later = kEnrolled.addDays(1);
    // Designated initialisers have to follow the declaration order of the fields, so keep that
    // order when adding one. Each value differs from the one in the full deployment.
    const Deployment changed = d.copyWith({
        .apiKeyId = QStringLiteral("k2"),
        .apiPublicKey = QStringLiteral("p2"),
        .baseUrl = QStringLiteral("https://b.example"),
        .deviceName = QStringLiteral("Desk"),
        .enrolledAt = later,
        .hasBiometricKey = false,
        .mfaKeyId = QStringLiteral("m2"),
        .orgIds = QList<qint64>{1},
        .pushEnabled = true,
        .status = DeploymentStatus::revoked,
    });
    // Built from the original by plain assignment, so the comparison also covers members that were
    // not given, such as tenantId and kind.
    Deployment expected = d;
    expected.apiKeyId = QStringLiteral("k2");
    expected.apiPublicKey = QStringLiteral("p2");
    expected.baseUrl = QStringLiteral("https://b.example");
    expected.deviceName = QStringLiteral("Desk");
    expected.enrolledAt = later;
    expected.hasBiometricKey = false;
    expected.mfaKeyId = QStringLiteral("m2");
    expected.orgIds = {1};
    expected.pushEnabled = true;
    expected.status = DeploymentStatus::revoked;
    EXPECT_EQ(changed, expected);
}

TEST(Deployment, AddsAnOrganisationOnlyOnce)
{
    const Deployment d = fullDeployment();   // serves 5 and 9
    EXPECT_EQ(d.withOrg(5), d);
    // New ids go to the end and the list is not sorted. withOrg returns a copy, which is why d
    // still does not serve 3 below.
    EXPECT_EQ(d.withOrg(3).orgIds, (QList<qint64>{5, 9, 3}));
    EXPECT_TRUE(d.servesOrg(9));
    EXPECT_FALSE(d.servesOrg(3));
}

// A second organisation on the same server used to show under the first one's name.
TEST(Deployment, KeepsTheOwnNameOfEachLaterOrganisation)
{
    const Deployment first = fullDeployment();   // "Acme", serving 5 and 9
    EXPECT_EQ(first.withOrg(9, QStringLiteral("Acme")), first);   // the deployment's own name is not repeated
    const Deployment both = first.withOrg(3, QStringLiteral("Fabrikam Labs"));
    EXPECT_EQ(both.orgIds, (QList<qint64>{5, 9, 3}));
    EXPECT_EQ(both.orgLabel(3), "Fabrikam Labs");
    // Organisation 5 has no name of its own, so it takes the deployment's.
    EXPECT_EQ(both.orgLabel(5), "Acme");
    EXPECT_EQ(both.label(), "Acme");
    EXPECT_EQ(both.withOrg(3).orgLabel(3), "Fabrikam Labs");   // no name given keeps the known one

    // Stored only when there is one, and read back; a damaged entry is left out, not the deployment.
    EXPECT_EQ(both.toJson()["orgNames"], Json({{"3", "Fabrikam Labs"}}));
    EXPECT_EQ(Deployment::fromJson(both.toJson()), both);
    Json damaged = both.toJson();
    // The entry for 3 has a number as its name and "x" is not an id, so both are dropped; only 9
    // survives. This is more lenient than orgIds, where one bad element refuses everything.
    damaged["orgNames"] = {{"3", 4}, {"x", "Nobody"}, {"9", "Initech"}};
    ASSERT_TRUE(Deployment::fromJson(damaged));
    EXPECT_EQ(Deployment::fromJson(damaged)->orgNames, (QMap<qint64, QString>{{9, QStringLiteral("Initech")}}));

    // Removal has to drop the stored name along with the id, or the result would differ from the
    // deployment before the organisation was added.
    const Deployment left = both.withoutOrg(3);
    EXPECT_EQ(left.orgIds, (QList<qint64>{5, 9}));
    EXPECT_EQ(left, first);
}

TEST(Deployment, MergesTheServersProfileAndBecomesActive)
{
    const Deployment d = fullDeployment();
    DeviceProfile sparse;   // push on, no Windows Hello key, nothing else known
    // The two flags follow the profile even when it is otherwise empty: push goes from off to on,
    // the key from present to absent. Name and time are kept because the profile has none, and
    // keyMissing turns into active.
    const Deployment merged = d.mergeProfile(sparse);
    EXPECT_EQ(merged.deviceName, d.deviceName);
    EXPECT_EQ(merged.enrolledAt, d.enrolledAt);
    EXPECT_TRUE(merged.pushEnabled);
    EXPECT_FALSE(merged.hasBiometricKey);
    EXPECT_EQ(merged.status, DeploymentStatus::active);

    DeviceProfile full;
    full.deviceName = QStringLiteral("Renamed");
    // Two days before the known time: the profile's value wins even when it is earlier.
    full.enrolledAt = kEnrolled.addDays(-2);
    EXPECT_EQ(d.mergeProfile(full).deviceName, "Renamed");
    EXPECT_EQ(d.mergeProfile(full).enrolledAt, kEnrolled.addDays(-2));
}

TEST(Deployment, IsLabelledByItsOrganisationOrElseItsHost)
{
    Deployment d = fullDeployment();
    EXPECT_EQ(d.label(), "Acme");
    // An empty name counts as no name. The fallback is the host from baseUrl without port or path,
    // not orgHost, which is still set to acme.example here.
    d.orgName = QString();
    EXPECT_EQ(d.label(), "auth.example.com");
    d.orgName = std::nullopt;
    EXPECT_EQ(d.label(), "auth.example.com");
    EXPECT_EQ(d.serverHost(), "auth.example.com");
}

TEST(AccountRef, IsKeyedByAllThreeParts)
{
    const AccountRef ref{QStringLiteral("d"), 3, 42};
    EXPECT_EQ(ref.value(), "d#3#42");
    EXPECT_EQ(ref, (AccountRef{QStringLiteral("d"), 3, 42}));
    EXPECT_NE(ref, (AccountRef{QStringLiteral("d"), 3, 43}));
    EXPECT_NE(ref, (AccountRef{QStringLiteral("e"), 3, 42}));
    // The first two entries are equal and collapse into one, which needs a hash that agrees with
    // equality; the third differs only in its middle number.
    const QSet<AccountRef> refs{ref, AccountRef{QStringLiteral("d"), 3, 42}, AccountRef{QStringLiteral("d"), 4, 42}};
    EXPECT_EQ(refs.size(), 2);
}

// Leaves orgHost unset, so subtitles fall back to the host of baseUrl, stripped of its port and
// path.
LinkedAccount linked(std::optional<QString> displayName, std::optional<QString> tenantName,
                     std::optional<QString> orgName, QString email = QStringLiteral("ann@acme.example"))
{
    LinkedAccount account;
    account.account.displayName = std::move(displayName);
    account.account.tenantName = std::move(tenantName);
    account.account.email = std::move(email);
    account.deployment.baseUrl = QStringLiteral("https://auth.example.com:8443/x");
    account.deployment.orgName = std::move(orgName);
    return account;
}

TEST(LinkedAccount, TitlesSubtitlesAndInitials)
{
    // Titles try display name, tenant name, organisation name, then email. Blank names are skipped
    // and others trimmed, so "  Ops " gives "Ops", but the email is shown untouched. The tenant
    // precedes the host in the subtitle only when it is not already the title. The initial is
    // upper-cased and is "?" when nothing visible is left; U+1D4D0 takes two UTF-16 units, so
    // taking one QChar would split it.
    const struct {
        LinkedAccount account;
        QString title;
        QString subtitle;
        QString initial;
    } cases[] = {
        {linked(QStringLiteral("  "), QStringLiteral("  Ops "), QStringLiteral("Acme")), "Ops", "auth.example.com", "O"},
        {linked({}, {}, QStringLiteral(" Acme ")), "Acme", "auth.example.com", "A"},
        {linked(QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")), "ann@acme.example", "auth.example.com", "A"},
        {linked({}, {}, {}, QString()), "", "auth.example.com", "?"},
        {linked({}, {}, {}, QStringLiteral("  ")), "  ", "auth.example.com", "?"},
        {linked(QStringLiteral("Ann"), QStringLiteral(" Ops "), {}), "Ann", u"Ops · auth.example.com"_s, "A"},
        {linked(QStringLiteral(" ébène"), {}, {}), u"ébène"_s, "auth.example.com", u"É"_s},
        {linked({}, {}, {}, u"\U0001D4D0nn@x"_s), u"\U0001D4D0nn@x"_s, "auth.example.com", u"\U0001D4D0"_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(c.account.title(), c.title);
        EXPECT_EQ(c.account.subtitle(), c.subtitle);
        EXPECT_EQ(c.account.initial(), c.initial);
    }

    // An account of a later organisation on the same server is titled by that organisation.
    LinkedAccount later = linked({}, {}, QStringLiteral("Northwind Traders"));
    // Organisation 1 is added without a name and 2 with one, so ref.orgId decides between the
    // deployment's name and the organisation's own.
    later.deployment = later.deployment.withOrg(1).withOrg(2, QStringLiteral("Fabrikam Labs"));
    later.ref.orgId = 2;
    EXPECT_EQ(later.title(), "Fabrikam Labs");
    later.ref.orgId = 1;
    EXPECT_EQ(later.title(), "Northwind Traders");

    LinkedAccount withHost = linked(QStringLiteral("Ann"), QStringLiteral("Ops"), {});
    // Once known, the organisation's host replaces the server's in the subtitle.
    withHost.deployment.orgHost = QStringLiteral("acme.example");
    EXPECT_EQ(withHost.subtitle(), u"Ops · acme.example"_s);
}

} // namespace
} // namespace quillmar
