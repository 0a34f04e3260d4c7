/*
 * Checks DeploymentRegistry, which keeps the list of enrolled servers as JSON in protected
 * storage, matches each record with its device keys and hands out one API client per deployment.
 * The fixture owns the fakes and makeRegistry() builds a registry over them, so a test can plant
 * records and keys first, and a second registry acts as the next program start. Planted records
 * reach the registry through load(), which compares each status with the key store; the tests
 * therefore put keys in place before loading. Changes are checked both in memory and in the stored
 * list. The purge tests add the preferences, where a sentinel tells a known installation from a
 * new one.
 */
#include "state/deployment_registry.h"
#include "state/state_error.h"

#include "fake_device_keys.h"
#include "support/fake_clock.h"
#include "support/fake_preferences.h"
#include "support/fake_protected_storage.h"
#include "support/run_task.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace quillmar {
namespace {

// The public key text is built from the key id, so a test can tell which key was recorded: "k1"
// gives "spki-k1".
DevicePublicKey keyOf(const QString &keyId)
{
    return DevicePublicKey{QStringLiteral("spki-") + keyId, keyId};
}

// What an invite for `baseUrl` describes before it is registered.
Deployment inviteFor(const QString &baseUrl, qint64 orgId = 5)
{
    // The id is left unset, because upsert receives it as a separate argument.
    Deployment invite;
    invite.orgIds = {orgId};
    invite.kind = EnrollmentKind::platform;
    invite.baseUrl = baseUrl;
    invite.tenantId = 2;
    invite.orgName = QStringLiteral("Acme");
    invite.orgHost = QStringLiteral("acme.example");
    return invite;
}

// A record as an earlier run would have saved it, with the remaining fields at their defaults.
// Status active lasts through load() only if the key store holds a fitting key for the id.
Deployment stored(const QString &id, const QString &baseUrl, QList<qint64> orgIds,
                  DeploymentStatus status = DeploymentStatus::active, std::optional<QString> apiKeyId = {})
{
    Deployment d;
    d.id = id;
    d.baseUrl = baseUrl;
    d.orgIds = std::move(orgIds);
    d.status = status;
    d.apiKeyId = std::move(apiKeyId);
    return d;
}

class DeploymentRegistryTest : public ::testing::Test {
protected:
    // Each client the factory made, with a handle on its HTTP client: that handle expires
    // once the registry has closed the client and no call holds it.
    struct MadeApi {
        QString baseUrl;
        // Weak pointers, so that this list does not itself keep a client alive and hide whether
        // the registry let go of it.
        std::weak_ptr<QuillmarApi> api;
        std::weak_ptr<QNetworkAccessManager> http;
    };

    // The factory captures the fixture, so a registry must not outlive it; locals in a test body
    // are gone before then. Each call makes an independent registry over the same keys, storage
    // and preferences.
    DeploymentRegistry makeRegistry()
    {
        return DeploymentRegistry(
            [this](const QString &baseUrl, ServerClock &clock) {
                // The local pointer ends with this lambda, which leaves the client as the owner of
                // http. The weak handle then expires as soon as the client drops it.
                auto http = std::make_shared<QNetworkAccessManager>();
                auto api = std::make_shared<QuillmarApi>(baseUrl, clock, http);
                made.push_back({baseUrl, api, http});
                return api;
            },
            serverClock, keys, storage, prefs);
    }

    // Writes the list straight to storage. A registry that already exists is not told, so call
    // this before load().
    void store(const QList<Deployment> &deployments)
    {
        Json list = Json::array();
        for (const Deployment &deployment : deployments)
            list.push_back(deployment.toJson());
        storage.values.insert(QStringLiteral("deployments_v1"), QString::fromStdString(list.dump()));
    }

    // Gives a null Json when nothing is stored, where Json::parse would throw on the empty text.
    Json storedList() const
    {
        const auto text = storage.values.value(QStringLiteral("deployments_v1"));
        return text.isEmpty() ? Json() : Json::parse(text.toStdString());
    }

    // The order is kept, so comparing ids also checks the order of the deployments.
    QList<QString> ids(const QList<Deployment> &deployments) const
    {
        QList<QString> result;
        for (const Deployment &deployment : deployments)
            result.append(deployment.id);
        return result;
    }

    test::FakeClock deviceClock;
    test::FakePreferences prefs;
    // Built from prefs and deviceClock, so both have to be declared above it.
    ServerClock serverClock{prefs, deviceClock};
    test::FakeDeviceKeys keys;
    test::FakeProtectedStorage storage;
    std::vector<MadeApi> made;
};

TEST_F(DeploymentRegistryTest, OneServerIsOneDeploymentWhateverTheSpellingOfItsAddress)
{
    auto registry = makeRegistry();
    // The fake clock stands still until it is advanced, so the time read here equals the one
    // upsert records.
    const QDateTime firstEnrolment = serverClock.now();
    const Deployment first = test::runTask(registry.upsert(keyOf(QStringLiteral("k1")), QStringLiteral("id-1"),
                                                           QStringLiteral("Desk"),
                                                           inviteFor(QStringLiteral("https://auth.example.com/t"))));
    EXPECT_EQ(first.id, "id-1");
    EXPECT_EQ(first.baseUrl, "https://auth.example.com/t");
    EXPECT_EQ(first.orgIds, QList<qint64>{5});
    EXPECT_EQ(first.tenantId, 2);
    EXPECT_EQ(first.kind, EnrollmentKind::platform);
    EXPECT_EQ(first.orgName, "Acme");
    EXPECT_EQ(first.orgHost, "acme.example");
    EXPECT_EQ(first.apiKeyId, "k1");
    EXPECT_EQ(first.apiPublicKey, "spki-k1");
    EXPECT_EQ(first.deviceName, "Desk");
    EXPECT_EQ(first.enrolledAt, firstEnrolment);
    EXPECT_EQ(first.status, DeploymentStatus::active);

    // Letter case in scheme and host, the default port 443 and slashes at the end do not make
    // another server.
    const QString spellings[] = {
        QStringLiteral("HTTPS://Auth.Example.COM/t"),
        QStringLiteral("https://auth.example.com:443/t"),
        QStringLiteral("https://auth.example.com/t///"),
    };
    int n = 2;
    for (const QString &spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        // One minute later, so an enrolment time that was wrongly renewed would differ from the
        // first.
        deviceClock.advance(60'000);
        const QString keyId = QStringLiteral("k%1").arg(n++);
        // A new id is offered each time, but a known address wins and the deployment keeps "id-1".
        // Key and device name are taken from the new enrolment.
        const Deployment again = test::runTask(registry.upsert(keyOf(keyId), DeploymentRegistry::newDeploymentId(),
                                                               QStringLiteral("Laptop"), inviteFor(spelling, 8)));
        EXPECT_EQ(again.id, "id-1");
        EXPECT_EQ(again.enrolledAt, firstEnrolment);
        EXPECT_EQ(again.orgIds, QList<qint64>{5});   // adding the organisation is the caller's step
        EXPECT_EQ(again.apiKeyId, keyId);
        EXPECT_EQ(again.deviceName, "Laptop");
        EXPECT_EQ(registry.all().size(), 1);
    }
    ASSERT_EQ(storedList().size(), 1u);
    // The stored record must equal the one in memory, which by now carries the key of the last
    // round, "k4".
    EXPECT_EQ(Deployment::fromJson(storedList()[0]), registry.byId(QStringLiteral("id-1")));
}

TEST_F(DeploymentRegistryTest, UpsertUnderAKnownIdMovesThatDeploymentToTheNewAddress)
{
    auto registry = makeRegistry();
    test::runTask(registry.upsert(keyOf(QStringLiteral("k1")), QStringLiteral("a"), QStringLiteral("Desk"),
                                  inviteFor(QStringLiteral("https://one.example"))));
    test::runTask(registry.upsert(keyOf(QStringLiteral("k2")), QStringLiteral("b"), QStringLiteral("Desk"),
                                  inviteFor(QStringLiteral("https://two.example"))));
    // The address is new but the id "a" is known, so the record is replaced and not added; without
    // the match by id there would be three.
    const Deployment moved = test::runTask(registry.upsert(keyOf(QStringLiteral("k3")), QStringLiteral("a"),
                                                           QStringLiteral("Desk"),
                                                           inviteFor(QStringLiteral("https://Three.example/"))));
    EXPECT_EQ(moved.baseUrl, "https://three.example");
    EXPECT_EQ(ids(registry.all()), (QList<QString>{"a", "b"}));   // a replaced deployment keeps its place
    EXPECT_FALSE(registry.findByBaseUrl(QStringLiteral("https://one.example")));

    // With no address there is nothing to recognise the server by, so upsert throws and the list
    // stays at two.
    const Deployment legacy = inviteFor(QString());
    EXPECT_THROW(test::runTask(registry.upsert(keyOf(QStringLiteral("k4")), QStringLiteral("c"), QString(), legacy)),
                 StateError);
    EXPECT_EQ(registry.all().size(), 2);
}

TEST_F(DeploymentRegistryTest, FindsByNormalisedAddressAndByEitherKeyId)
{
    Deployment withHello = stored(QStringLiteral("a"), QStringLiteral("https://one.example:8443/x"), {1},
                                  DeploymentStatus::active, QStringLiteral("ab12"));
    // The two ids are stored in different case and searched below in the opposite one, so the
    // comparison has to ignore case on both sides.
    withHello.mfaKeyId = QStringLiteral("CD34");
    store({withHello, stored(QStringLiteral("b"), QStringLiteral("http://10.0.0.2"), {2})});
    auto registry = makeRegistry();
    // For "a" the key must be the recorded "ab12", or load() would mark it keyMissing. "b" has no
    // recorded key id, so any key will do.
    keys.put(QStringLiteral("a"), QStringLiteral("ab12"));
    keys.put(QStringLiteral("b"), QStringLiteral("whatever"));
    test::runTask(registry.load());

    const struct {
        const char *url;
        const char *id;
    } byUrl[] = {
        {"HTTPS://ONE.example:8443/x/", "a"},
        {"https://one.example:8443/x?q=1", "a"},
        {"http://10.0.0.2:80", "b"},
        {"https://10.0.0.2", nullptr},
        {"https://one.example/x", nullptr},
        {"https://[zz", nullptr},   // not a URL
        {"", nullptr},
    };
    for (const auto &c : byUrl) {
        SCOPED_TRACE(c.url);
        const auto found = registry.findByBaseUrl(QString::fromLatin1(c.url));
        // fromLatin1 turns nullptr into a null QString, which equals the empty one used when
        // nothing was found.
        EXPECT_EQ(found ? found->id : QString(), QString::fromLatin1(c.id));
    }

    EXPECT_EQ(registry.findByKeyId(QStringLiteral("AB12"))->id, "a");
    EXPECT_EQ(registry.findByKeyId(QStringLiteral("cd34"))->id, "a");
    EXPECT_FALSE(registry.findByKeyId(QStringLiteral("ef56")));
}

TEST_F(DeploymentRegistryTest, ResolvesPushRequestsByAddressOrByTheOneServingOrganisation)
{
    store({
        stored(QStringLiteral("revoked"), QStringLiteral("https://old.example"), {1}, DeploymentStatus::revoked),
        stored(QStringLiteral("first"), QStringLiteral("https://one.example"), {1, 2}),
        stored(QStringLiteral("second"), QStringLiteral("https://two.example"), {2, 3}),
        stored(QStringLiteral("missing"), QStringLiteral("https://three.example"), {4}, DeploymentStatus::keyMissing),
    });
    auto registry = makeRegistry();
    for (const char *id : {"revoked", "first", "second", "missing"})
        keys.put(QString::fromLatin1(id), QStringLiteral("k"));
    // load() finds a key for "missing" and sets it back to active, so the status under test can
    // only be given afterwards, through update().
    test::runTask(registry.load());
    ASSERT_EQ(registry.byId(QStringLiteral("missing"))->status, DeploymentStatus::active);
    test::runTask(registry.update(QStringLiteral("missing"), [](const Deployment &d) {
        return d.copyWith({.status = DeploymentStatus::keyMissing});
    }));

    // A given address decides alone: if it is unknown, unreadable or belongs to an inactive
    // deployment, the organisation is not tried instead. Without an address, or with an empty one,
    // exactly one active deployment must serve the organisation. Organisation 2 is served by
    // "first" and "second", so it gives no answer rather than a guess.
    const struct {
        std::optional<QString> baseUrl;
        qint64 orgId;
        const char *id;
    } cases[] = {
        {QStringLiteral("https://OLD.example/"), 1, nullptr},   // revoked, even though "first" serves 1
        {QStringLiteral("https://one.example:443"), 99, "first"},   // the organisation is not consulted
        {QStringLiteral("https://three.example"), 4, nullptr},
        {QStringLiteral("https://[zz"), 1, nullptr},          // an address that does not parse
        {QStringLiteral("https://unknown.example"), 1, nullptr},
        {std::nullopt, 1, "first"},                           // the revoked one does not count
        {QString(), 3, "second"},
        {std::nullopt, 2, nullptr},                           // two serve it
        {std::nullopt, 4, nullptr},                           // only a keyMissing one serves it
        {std::nullopt, 7, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.baseUrl.value_or(QStringLiteral("<none>")).toStdString() + " org " + std::to_string(c.orgId));
        const auto found = registry.resolveForPush(c.baseUrl, c.orgId);
        EXPECT_EQ(found ? found->id : QString(), QString::fromLatin1(c.id));
    }
}

TEST(DeploymentIds, AreVersion4Uuids)
{
    // The third group starts with the version digit 4, the fourth with the variant digit, which
    // may be 8, 9, a or b.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    QSet<QChar> variants;
    for (int i = 0; i < 500; ++i) {
        const QString id = DeploymentRegistry::newDeploymentId();
        ASSERT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
        // Position 19 is the first character of the fourth group: 8 + 1 + 4 + 1 + 4 + 1 characters
        // stand before it.
        variants.insert(id.at(19));
    }
    EXPECT_EQ(seen.size(), 500);
    // With 500 random ids, the chance that one of the four digits does not turn up is far too
    // small to make this test fail by accident.
    EXPECT_EQ(variants.size(), 4);   // every variant digit turns up: the bits come from the generator
}

TEST_F(DeploymentRegistryTest, UpdatesAndRefusesToUpdateWhatIsNotThere)
{
    store({stored(QStringLiteral("a"), QStringLiteral("https://one.example"), {1}),
           stored(QStringLiteral("b"), QStringLiteral("https://two.example"), {2})});
    auto registry = makeRegistry();
    keys.put(QStringLiteral("a"), QStringLiteral("k"));
    keys.put(QStringLiteral("b"), QStringLiteral("k"));
    test::runTask(registry.load());

    // The function is given the current record and returns the new one; update() stores it in the
    // same place in the list and hands it back.
    const Deployment renamed = test::runTask(registry.update(
        QStringLiteral("a"), [](const Deployment &d) { return d.copyWith({.deviceName = QStringLiteral("Desk")}); }));
    EXPECT_EQ(renamed.deviceName, "Desk");
    EXPECT_EQ(ids(registry.all()), (QList<QString>{"a", "b"}));
    EXPECT_EQ(storedList()[0]["deviceName"], "Desk");

    // Taken so that the failed update can be shown to leave the stored list as it was.
    const Json before = storedList();
    try {
        test::runTask(registry.update(QStringLiteral("zz"), [](const Deployment &d) { return d; }));
        ADD_FAILURE() << "updated a deployment that does not exist";
    } catch (const StateError &error) {
        EXPECT_STREQ(error.what(), "no deployment zz");
    }
    EXPECT_EQ(storedList(), before);
}

TEST_F(DeploymentRegistryTest, ForgetsOneOrganisationOrTheWholeDeployment)
{
    store({stored(QStringLiteral("a"), QStringLiteral("https://one.example"), {1, 2}),
           stored(QStringLiteral("b"), QStringLiteral("https://two.example"), {3})});
    auto registry = makeRegistry();
    keys.put(QStringLiteral("a"), QStringLiteral("k"));
    keys.put(QStringLiteral("b"), QStringLiteral("k"));
    test::runTask(registry.load());

    // An unknown id answers false here, whereas update() throws for one.
    EXPECT_FALSE(test::runTask(registry.forgetOrg(QStringLiteral("nobody"), 1)));
    // False means the deployment is still there: "a" also serves organisation 2. True, as below,
    // means its last organisation went and the whole deployment with it.
    EXPECT_FALSE(test::runTask(registry.forgetOrg(QStringLiteral("a"), 1)));
    EXPECT_EQ(registry.byId(QStringLiteral("a"))->orgIds, QList<qint64>{2});
    EXPECT_EQ(storedList()[0]["orgIds"], Json({2}));
    EXPECT_TRUE(keys.destroyed.isEmpty());

    EXPECT_TRUE(test::runTask(registry.forgetOrg(QStringLiteral("a"), 2)));
    EXPECT_FALSE(registry.byId(QStringLiteral("a")));
    // Both keys of the deployment are destroyed, api before mfa; those of "b" are left alone.
    EXPECT_EQ(keys.destroyed, (QList<QString>{"quillmar.api.a", "quillmar.mfa.a"}));
    ASSERT_EQ(storedList().size(), 1u);
    EXPECT_EQ(storedList()[0]["id"], "b");

    test::runTask(registry.remove(QStringLiteral("b")));
    EXPECT_FALSE(storage.values.contains(QStringLiteral("deployments_v1")));   // an empty registry deletes the key
}

TEST_F(DeploymentRegistryTest, KeepsOneClientPerDeploymentAndClosesReplacedAndRemovedOnes)
{
    auto registry = makeRegistry();
    const Deployment a = test::runTask(registry.upsert(keyOf(QStringLiteral("k1")), QStringLiteral("a"),
                                                       QStringLiteral("Desk"),
                                                       inviteFor(QStringLiteral("https://one.example"))));
    const Deployment b = test::runTask(registry.upsert(keyOf(QStringLiteral("k2")), QStringLiteral("b"),
                                                       QStringLiteral("Desk"),
                                                       inviteFor(QStringLiteral("https://two.example"))));
    // A copy with its own id and address that is not registered, as a client may be needed before
    // enrolment is complete.
    Deployment provisional = a;
    provisional.id = QStringLiteral("provisional:https://three.example");
    provisional.baseUrl = QStringLiteral("https://three.example");

    // Holding this pointer plays the part of a call still in progress when the client is replaced.
    const auto apiA = registry.apiFor(a);
    EXPECT_EQ(registry.apiFor(a), apiA);
    EXPECT_EQ(apiA->baseUrl(), "https://one.example");
    // The result is dropped on purpose, so the registry is the sole owner of b's client and its
    // removal can be seen below.
    registry.apiFor(b);
    const auto apiProvisional = registry.apiFor(provisional);
    // The expressions below index made by position, so the count has to be right before they run.
    ASSERT_EQ(made.size(), 3u);

    // Replacing a's registration closes its client; a call that still holds it can go on
    // using the object.
    test::runTask(registry.upsert(keyOf(QStringLiteral("k3")), QStringLiteral("x"), QStringLiteral("Desk"),
                                  inviteFor(QStringLiteral("https://one.example"))));
    // The HTTP client is gone although apiA is still held: closing makes the client give it up,
    // while the object itself lives on. The enrolment came with id "x", but its known address led
    // to "a".
    EXPECT_TRUE(made[0].http.expired());
    EXPECT_EQ(apiA->baseUrl(), "https://one.example");
    // No client is made when the old one closes; the next apiFor() makes it.
    EXPECT_NE(registry.apiFor(a), apiA);
    ASSERT_EQ(made.size(), 4u);

    test::runTask(registry.remove(b.id));
    EXPECT_TRUE(made[1].http.expired());
    EXPECT_TRUE(made[1].api.expired());   // nothing else held it

    // This id is not in the list, so nothing is removed and its client stays open and cached.
    test::runTask(registry.remove(provisional.id));
    EXPECT_FALSE(made[2].http.expired());
    EXPECT_EQ(registry.apiFor(provisional), apiProvisional);
    EXPECT_FALSE(made[3].http.expired());
}

TEST_F(DeploymentRegistryTest, LoadSkipsUnreadableEntriesAndKeepsTheStoredOrder)
{
    // Two entries can be read: "c", with a single orgId, and "a". The others fail through an id
    // that is a number, a value that is not an object, and a pushEnabled that is text.
    storage.values.insert(QStringLiteral("deployments_v1"),
                          QStringLiteral(R"([{"id":"c","baseUrl":"https://c.example","orgId":4},)"
                                         R"({"id":7,"baseUrl":"https://bad.example"},"junk",)"
                                         R"({"id":"a","baseUrl":"https://a.example","orgIds":[1]},)"
                                         R"({"id":"x","baseUrl":"https://x.example","pushEnabled":"yes"}])"));
    auto registry = makeRegistry();
    keys.put(QStringLiteral("c"), QStringLiteral("k"));
    keys.put(QStringLiteral("a"), QStringLiteral("k"));
    test::runTask(registry.load());

    EXPECT_EQ(ids(registry.all()), (QList<QString>{"c", "a"}));
    EXPECT_EQ(registry.byId(QStringLiteral("c"))->orgIds, QList<qint64>{4});
    const Json list = storedList();   // the unreadable entries are dropped for good
    ASSERT_EQ(list.size(), 2u);
    // load() also saves the single orgId of "c" in the list form, 4 becoming [4], and drops the
    // old member.
    EXPECT_EQ(list[0]["orgIds"], Json({4}));
    EXPECT_FALSE(list[0].contains("orgId"));
}

TEST_F(DeploymentRegistryTest, LoadReconcilesEachStatusWithTheApiKey)
{
    // A missing key, or one with another id than recorded, gives keyMissing; a fitting one gives
    // active. Without a recorded id any key fits. A revoked deployment stays revoked while its key
    // exists and becomes keyMissing once it is gone. If the lookup itself fails, the status is
    // left as it was, since nothing was learned about the key.
    const struct {
        const char *id;
        DeploymentStatus stored;
        std::optional<QString> apiKeyId;
        std::optional<QString> found;   // the key the store holds, if any
        bool lookupFails;
        DeploymentStatus loaded;
    } cases[] = {
        {"gone", DeploymentStatus::active, QStringLiteral("k1"), {}, false, DeploymentStatus::keyMissing},
        {"replaced", DeploymentStatus::active, QStringLiteral("k1"), QStringLiteral("k2"), false,
         DeploymentStatus::keyMissing},
        {"back", DeploymentStatus::keyMissing, QStringLiteral("k1"), QStringLiteral("k1"), false,
         DeploymentStatus::active},
        {"unregistered", DeploymentStatus::keyMissing, {}, QStringLiteral("k9"), false, DeploymentStatus::active},
        {"revoked", DeploymentStatus::revoked, QStringLiteral("k1"), QStringLiteral("k1"), false,
         DeploymentStatus::revoked},
        {"revokedGone", DeploymentStatus::revoked, QStringLiteral("k1"), {}, false, DeploymentStatus::keyMissing},
        {"unknownActive", DeploymentStatus::active, QStringLiteral("k1"), {}, true, DeploymentStatus::active},
        {"unknownMissing", DeploymentStatus::keyMissing, QStringLiteral("k1"), QStringLiteral("k1"), true,
         DeploymentStatus::keyMissing},
    };
    QList<Deployment> deployments;
    for (const auto &c : cases) {
        const QString id = QString::fromLatin1(c.id);
        deployments.append(stored(id, QStringLiteral("https://%1.example").arg(id), {1}, c.stored, c.apiKeyId));
        if (c.found)
            keys.put(id, *c.found);
        // A DeviceKeyException means "could not look", not "no key". The row "unknownMissing" has
        // a fitting key as well, so only the failed lookup keeps it from turning active.
        if (c.lookupFails)
            keys.lookupFailures.insert(id, std::make_exception_ptr(
                                               DeviceKeyException(DeviceKeyFailure::platform, QStringLiteral("busy"))));
    }
    store(deployments);
    auto registry = makeRegistry();
    test::runTask(registry.load());

    const Json list = storedList();
    // The loop pairs cases, deployments and stored entries by index, so the sizes have to agree
    // first.
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.id);
        const auto loaded = registry.byId(QString::fromLatin1(c.id));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->status, c.loaded);
        // Comparing the whole record with a copy that differs in status shows that loading touched
        // no other field.
        EXPECT_EQ(*loaded, deployments[i].copyWith({.status = c.loaded}));   // nothing else changes
        EXPECT_EQ(Deployment::fromJson(list[i]), loaded);
    }
}

TEST_F(DeploymentRegistryTest, LoadAppliesEachLookupToTheRecordAsItIsThen)
{
    store({stored(QStringLiteral("a"), QStringLiteral("https://a.example"), {1}, DeploymentStatus::keyMissing,
                  QStringLiteral("k1")),
           stored(QStringLiteral("b"), QStringLiteral("https://b.example"), {2}),
           stored(QStringLiteral("c"), QStringLiteral("https://c.example"), {3})});
    keys.put(QStringLiteral("a"), QStringLiteral("k1"));
    // Created before the hook below, which captures it by reference and changes it while load() is
    // running.
    auto registry = makeRegistry();
    // While a's key is looked up, a is renamed and c is removed; b's key is gone.
    keys.duringLookup = [&registry](const QString &id) {
        // The hook is called with the id being looked up, and the changes must happen once, during
        // the lookup for "a".
        if (id != QLatin1String("a"))
            return;
        auto rename = registry.update(QStringLiteral("a"), [](const Deployment &d) {
            return d.copyWith({.deviceName = QStringLiteral("Renamed")});
        });
        auto removal = registry.remove(QStringLiteral("c"));
        // Both changes have to be complete before the lookup goes on, or the test would not prove
        // that load() meets them. ASSERT_TRUE needs a function returning void, which this lambda
        // is.
        ASSERT_TRUE(rename.isReady() && removal.isReady());
    };
    test::runTask(registry.load());

    // Had load() written back the records it read at the start, "c" would return and the new name
    // would be lost.
    EXPECT_EQ(ids(registry.all()), (QList<QString>{"a", "b"}));
    EXPECT_EQ(registry.byId(QStringLiteral("a"))->deviceName, "Renamed");
    // The rename and the status found by the lookup both end up in the one record.
    EXPECT_EQ(registry.byId(QStringLiteral("a"))->status, DeploymentStatus::active);
    EXPECT_EQ(registry.byId(QStringLiteral("b"))->status, DeploymentStatus::keyMissing);
    const Json list = storedList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["deviceName"], "Renamed");
    EXPECT_EQ(list[0]["status"], "active");
}

TEST_F(DeploymentRegistryTest, LoadEndsOnAFailureOtherThanAKeyFailure)
{
    store({stored(QStringLiteral("a"), QStringLiteral("https://a.example"), {1})});
    // A runtime_error is not a key failure, so load() passes it on instead of leaving the status
    // as it was and continuing.
    keys.lookupFailures.insert(QStringLiteral("a"), std::make_exception_ptr(std::runtime_error("channel broke")));
    auto registry = makeRegistry();
    EXPECT_THROW(test::runTask(registry.load()), std::runtime_error);
}

// Starts from what an earlier installation leaves behind: two stored deployments with their keys,
// and preferences without a sentinel.
class PurgeTest : public DeploymentRegistryTest {
protected:
    void SetUp() override
    {
        store({stored(QStringLiteral("a"), QStringLiteral("https://a.example"), {1}),
               stored(QStringLiteral("b"), QStringLiteral("https://b.example"), {2})});
        for (const QString &id : {QStringLiteral("a"), QStringLiteral("b")}) {
            test::runTask(keys.ensure(id, DeviceKeyKind::api));
            test::runTask(keys.ensure(id, DeviceKeyKind::mfa));
        }
    }

    // An empty optional means the sentinel was not set, which is not the same as a stored false.
    std::optional<bool> sentinel() { return prefs.getBool(QStringLiteral("quillmar_install_sentinel_v1")); }
};

TEST_F(PurgeTest, WipesWhatAnEarlierInstallationLeftOnce)
{
    auto registry = makeRegistry();
    EXPECT_TRUE(test::runTask(registry.purgeIfReinstalled()));
    // The purge goes through the stored records in order and destroys the api key and then the mfa
    // key of each.
    EXPECT_EQ(keys.destroyed,
              (QList<QString>{"quillmar.api.a", "quillmar.mfa.a", "quillmar.api.b", "quillmar.mfa.b"}));
    EXPECT_TRUE(keys.keys.isEmpty());
    EXPECT_FALSE(storage.values.contains(QStringLiteral("deployments_v1")));
    EXPECT_EQ(sentinel(), true);
    test::runTask(registry.load());
    EXPECT_TRUE(registry.all().isEmpty());

    // Stands for an enrolment made after the purge. The sentinel is now set, so the second
    // registry, over the same storage and preferences, must leave it alone.
    store({stored(QStringLiteral("c"), QStringLiteral("https://c.example"), {1})});
    keys.destroyed.clear();
    auto nextStart = makeRegistry();
    EXPECT_FALSE(test::runTask(nextStart.purgeIfReinstalled()));
    EXPECT_TRUE(keys.destroyed.isEmpty());
    EXPECT_TRUE(storage.values.contains(QStringLiteral("deployments_v1")));
}

TEST_F(PurgeTest, AFreshInstallationWithNothingStoredOnlySetsTheSentinel)
{
    // The keys from SetUp are still there, but without stored records there is no deployment to
    // purge. The answer is false, yet the sentinel is set so that later enrolments are not taken
    // for leftovers.
    storage.values.clear();
    auto registry = makeRegistry();
    EXPECT_FALSE(test::runTask(registry.purgeIfReinstalled()));
    EXPECT_EQ(sentinel(), true);
    EXPECT_TRUE(keys.destroyed.isEmpty());
}

TEST_F(PurgeTest, WipesNothingWhenThePreferencesFail)
{
    // If the sentinel cannot be read, an earlier run may have set it; if it cannot be written, the
    // next start would purge again. In both cases the records and keys stay.
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable ? "preferences unreadable" : "sentinel unwritable");
        (unreadable ? prefs.failReads : prefs.failWrites) = true;
        auto registry = makeRegistry();
        EXPECT_FALSE(test::runTask(registry.purgeIfReinstalled()));
        EXPECT_TRUE(keys.destroyed.isEmpty());
        EXPECT_EQ(storedList().size(), 2u);
        // Cleared before sentinel() is called, because that helper reads through the same
        // preferences and the next round needs them working.
        prefs.failReads = prefs.failWrites = false;
        EXPECT_FALSE(sentinel());
    }
}

TEST_F(PurgeTest, AnEnrollmentAfterAFailedSentinelSurvivesTheNextStart)
{
    for (const bool unreadable : {true, false}) {
        SCOPED_TRACE(unreadable ? "preferences unreadable" : "sentinel unwritable");
        // Removes what the round before may have left, so that both rounds begin without a
        // sentinel.
        prefs.values.clear();
        keys.destroyed.clear();
        (unreadable ? prefs.failReads : prefs.failWrites) = true;
        auto registry = makeRegistry();
        EXPECT_FALSE(test::runTask(registry.purgeIfReinstalled()));

        // The store recovers; the user enrolls during this run.
        prefs.failReads = prefs.failWrites = false;
        test::runTask(registry.load());
        const Deployment enrolled = test::runTask(registry.upsert(
            keyOf(QStringLiteral("new")), QStringLiteral("n"), QStringLiteral("Desk"),
            inviteFor(QStringLiteral("https://new.example"))));

        // The next start finds stored deployments, just as after a new installation, but must not
        // take them for leftovers.
        auto nextStart = makeRegistry();
        EXPECT_FALSE(test::runTask(nextStart.purgeIfReinstalled()));
        test::runTask(nextStart.load());
        // No key was put in place for "n", so its presence is checked and not its status; a
        // missing key changes the status but does not drop the record.
        EXPECT_TRUE(nextStart.byId(enrolled.id));
        EXPECT_TRUE(keys.destroyed.isEmpty());
    }
}

} // namespace
} // namespace quillmar
