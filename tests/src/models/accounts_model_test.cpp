/*
 * Runs AccountsModel against two fake servers, with the registry, key host and storage that the
 * fixture supplies. A test enrolls deployments, usually writes a cache record through loadCache,
 * scripts the servers' answers, runs a task of the model to its end with runTask, and then
 * compares the shown accounts, the pending edits, the notices and the rewritten record. Enrolling
 * comes before loading, because accounts of a deployment the registry does not know are not shown.
 * An account is addressed by deployment, organisation and id together; the record's order list
 * writes this as "deployment#org#id".
 */
#include "models/accounts_model.h"

#include "enrolled_servers_fixture.h"

#include "crypto/device_key_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <ostream>
#include <utility>

namespace quillmar {

// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in the namespace
// itself and not in the unnamed one below. A failed edit prints as {value false, error policy
// forbids it}; without the printer a mismatch would show raw bytes.
inline void PrintTo(const PendingMutation &edit, std::ostream *out)
{
    *out << "{value ";
    // The value is taken as either a bool or a QString. With a third alternative in the variant,
    // std::get in the else branch would throw while a failure is being printed.
    if (const bool *flag = std::get_if<bool>(&edit.value))
        *out << (*flag ? "true" : "false");
    else
        *out << '"' << std::get<QString>(edit.value).toStdString() << '"';
    *out << (edit.inFlight ? ", in flight" : "") << ", error " << edit.error.value_or(QStringLiteral("none")).toStdString()
         << '}';
}

namespace {

using test::runTask;
using test::ServerAnswer;

// Answers are scripted and requests are counted by exact path, so these texts have to equal the
// ones the model asks for.
const QString listPath = QStringLiteral("/api/v1/device/accounts/list");
const QString updatePath = QStringLiteral("/api/v1/device/accounts/update");
const QString removePath = QStringLiteral("/api/v1/device/accounts/remove");

// Goes through RemoteAccount::toJson, so the result has all the members that the model itself
// writes, and a stored cache entry can be compared with it as a whole. An orgId of nullopt stands
// for an account that names no organisation of its own.
Json account(qint64 id, std::optional<qint64> orgId, const char *email, bool pushEnabled = true)
{
    RemoteAccount remote;
    remote.id = id;
    remote.orgId = orgId;
    remote.email = QString::fromUtf8(email);
    remote.tenantName = QStringLiteral("Ops");
    remote.pushEnabled = pushEnabled;
    return remote.toJson();
}

// A successful answer for one organisation. The list becomes a JSON array even when it is empty,
// so listing({}) says that the organisation has no accounts, which is different from a request
// that fails.
ServerAnswer listing(std::initializer_list<Json> accounts)
{
    return ServerAnswer::json(200, {{"device", {{"deviceName", "Desk"}}}, {"accounts", Json(accounts)}});
}

// Adds the model under test and a counter of its notifications to the enrolled servers. The
// helpers read the model's visible state and the stored record separately, so a test can tell what
// is shown from what was saved.
class AccountsModelTest : public test::EnrolledServersFixture {
protected:
    AccountsModelTest()
    {
        // Counting starts at construction, so setup steps are counted too. Tests therefore note
        // the value just before a call and compare with that, not with a fixed number.
        QObject::connect(&model, &AccountsModel::changed, [this] { ++notifications; });
        // Edits and removals succeed unless a test says otherwise.
        for (test::FakeOrgServer *server : {&alpha, &beta}) {
            server->answer(updatePath, ServerAnswer{});
            server->answer(removePath, ServerAnswer{});
        }
    }

    // Stores a cache record, then loads it without refreshing.
    void loadCache(const std::vector<std::pair<QString, std::vector<Json>>> &deployments,
                   const QList<QString> &order = {})
    {
        // Starts as an object so that a call without deployments stores {} and not null.
        Json cached = Json::object();
        for (const auto &[id, accounts] : deployments)
            cached[id.toStdString()] = Json(accounts);
        // Starts as an array for the same reason: without an order the record holds an empty list.
        Json keys = Json::array();
        for (const QString &key : order)
            keys.push_back(key.toStdString());
        // Written straight into the storage, past the model, in the shape it reads: the accounts
        // as arrays under their deployment's id, and beside them the order as a list of keys.
        storage.values.insert(QStringLiteral("accounts_cache_v1"),
                              QString::fromStdString(Json{{"deployments", cached}, {"order", keys}}.dump()));
        runTask(model.load(false));
    }

    // Gives null when nothing has been stored, since parsing an empty text would throw. A
    // comparison with an expected member then fails as an ordinary mismatch.
    Json storedCache() const
    {
        const QString text = storage.values.value(QStringLiteral("accounts_cache_v1"));
        return text.isEmpty() ? Json() : Json::parse(text.toStdString());
    }

    // The e-mails of the accounts in display order.
    QList<QString> shown() const
    {
        QList<QString> emails;
        for (const LinkedAccount &linked : model.accounts())
            emails.append(linked.account.email);
        return emails;
    }

    // The push setting as the user sees it, with a pending edit already applied. A missing account
    // fails the test and reads as false.
    bool pushShown(const AccountRef &ref) const
    {
        const auto linked = model.byRef(ref);
        // EXPECT and not ASSERT: the ASSERT macros return without a value, so they do not compile
        // in a function that returns bool. The check in the return statement keeps the empty
        // optional from being dereferenced.
        EXPECT_TRUE(linked.has_value());
        return linked && linked->account.pushEnabled;
    }

    // Built from members of the base class, which exist before it and outlive it. Enrolling
    // happens later, in the test bodies, so the model has to notice deployments that were not
    // there when it was constructed.
    AccountsModel model{registry, enrollment, storage};
    int notifications = 0;
};

// Loads a record written by hand, makes the model write it again and compares the two as text.
// Because texts are compared, the order of the members, the order of the deployments and the nulls
// all count, which a comparison of parsed values could miss.
TEST_F(AccountsModelTest, CacheRoundTripKeepsEveryMemberInOrder)
{
    const Deployment first = enroll(alpha, {1}, QStringLiteral("Acme"));
    const Deployment second = enroll(beta, {7}, QStringLiteral("Beta"));
    // The deployment cached first comes first in the record even though the registry lists
    // it second, and nulls are kept.
    const std::string text = R"({"deployments":{")" + second.id.toStdString()
        + R"(":[{"id":70,"orgId":7,"tenantId":null,"tenantName":null,"email":"b@beta","identityKind":"platform_user",)"
          R"("displayName":null,"pushEnabled":false,"requireBiometric":true}],")"
        + first.id.toStdString()
        + R"(":[{"id":11,"orgId":1,"tenantId":4,"tenantName":"Ops","email":"a@acme","identityKind":null,)"
          R"("displayName":"Ann","pushEnabled":true,"requireBiometric":false}]},"order":[")"
        + second.id.toStdString() + R"(#7#70",")" + first.id.toStdString() + R"(#1#11"]})";
    storage.values.insert(QStringLiteral("accounts_cache_v1"), QString::fromStdString(text));

    runTask(model.load(false));
    EXPECT_TRUE(model.loaded());
    // The order list names account 70 first, so the second deployment's account leads here as
    // well.
    EXPECT_EQ(shown(), (QList<QString>{"b@beta", "a@acme"}));
    EXPECT_EQ(model.accounts().at(1).account.displayName, "Ann");

    model.reorder(0, 0);   // changes nothing, but writes the cache
    EXPECT_EQ(storage.values.value(QStringLiteral("accounts_cache_v1")).toStdString(), text);
}

// A damaged part costs only itself: the load still completes and whatever can be read is shown.
TEST_F(AccountsModelTest, DamagedPartsOfTheCacheLoadEmpty)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    const std::string id = deployment.id.toStdString();
    // Names the second account. If the object given as "order" were honoured, b@acme would come
    // first; a@acme before b@acme shows that it was ignored and the cache order used.
    const std::string key = id + "#1#12";
    const struct {
        const char *name;
        Json record;
        QList<QString> shown;
    } cases[] = {
        {"deployments is an array", {{"deployments", Json::array({account(11, 1, "a@acme")})}, {"order", Json::array()}},
         {}},
        {"order is an object",
         {{"deployments", {{id, {account(11, 1, "a@acme"), account(12, 1, "b@acme")}}}}, {"order", {{"x", key}}}},
         {"a@acme", "b@acme"}},
        {"elements that are no accounts",
         {{"deployments", {{id, {account(11, 1, "a@acme"), 5, {{"id", 12}, {"email", 9}}}}}}},
         {"a@acme"}},
        {"not an object", Json::array({1, 2}), {}},
    };
    // One model loads all the records in turn, so the last case also shows that a load replaces
    // earlier accounts: a@acme from the case before has to disappear. In that earlier case the
    // number 5 and the entry with a numeric e-mail are dropped, while the valid account beside
    // them stays.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        storage.values.insert(QStringLiteral("accounts_cache_v1"), QString::fromStdString(c.record.dump()));
        runTask(model.load(false));
        EXPECT_TRUE(model.loaded());
        EXPECT_EQ(shown(), c.shown);
    }
}

// Accounts named in the order list come first, in its order; the others follow as the cache has
// them. Here the list names 12, an unknown deployment's 99 and 11, so 13 comes last.
TEST_F(AccountsModelTest, AccountsFollowTheUsersOrderThenTheCacheOrder)
{
    const Deployment deployment = enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    const QString a = deployment.id + "#1#11";
    const QString b = deployment.id + "#1#12";
    // The account without an organisation of its own belongs to the deployment's first one;
    // the accounts of a deployment the registry does not know are not shown.
    loadCache({{deployment.id, {account(11, 1, "a@acme"), account(12, 1, "b@acme"), account(13, std::nullopt, "c@acme")}},
               {QStringLiteral("gone"), {account(99, 1, "z@gone")}}},
              {b, QStringLiteral("gone#1#99"), a});
    EXPECT_EQ(shown(), (QList<QString>{"b@acme", "a@acme", "c@acme"}));
    // The deployment has organisations 1 and 2, so the account without one gets a reference in
    // organisation 1.
    EXPECT_EQ(model.accounts().at(2).ref, (AccountRef{deployment.id, 1, 13}));

    // The moves build on each other. From b, a, c the first takes b to the end, the next two
    // change nothing, and the last brings b from index 2 back to the front.
    const struct {
        qsizetype from;
        qsizetype to;
        QList<QString> shown;
    } moves[] = {
        {0, 5, {"a@acme", "c@acme", "b@acme"}},    // clamped to the end
        {3, 0, {"a@acme", "c@acme", "b@acme"}},    // no account at 3: nothing happens
        {-1, 0, {"a@acme", "c@acme", "b@acme"}},
        {2, -4, {"b@acme", "a@acme", "c@acme"}},   // clamped to the start
    };
    for (const auto &move : moves) {
        SCOPED_TRACE(move.from);
        model.reorder(move.from, move.to);
        EXPECT_EQ(shown(), move.shown);
    }
    // Reordering writes the keys of all shown accounts. That adds 13, which the loaded list did
    // not have, and drops the key of the unknown deployment.
    const Json expectedOrder = {b.toStdString(), a.toStdString(), (deployment.id + "#1#13").toStdString()};
    EXPECT_EQ(storedCache()["order"], expectedOrder);
    EXPECT_EQ(storedCache()["deployments"].size(), 2u);   // the unknown deployment's entry stays
}

// The result is merged per organisation and not per deployment: organisation 1 gets its new list,
// while organisation 2, whose request fails, keeps what the cache had.
TEST_F(AccountsModelTest, RefreshKeepsTheCachedAccountsOfAnOrganisationThatFails)
{
    const Deployment first = enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    const Deployment second = enroll(beta, {7}, QStringLiteral("Beta"));
    loadCache({{first.id, {account(11, 1, "old-1@acme"), account(21, 2, "kept-2@acme")}},
               {second.id, {account(70, 7, "old@beta")}}});
    // Both organisations are asked on the same path of the same server, so the answer has to be
    // chosen by the organisation in the request.
    answerPerOrg(alpha, listPath, {{1, listing({account(12, 1, "new-1@acme")})}, {2, ServerAnswer{503, ""}}});
    answerPerOrg(beta, listPath, {{7, listing({account(71, std::nullopt, "new@beta")})}});

    // Notes the flag at each notification, as a view would read it. The expected true, false means
    // one notification at the start and one when the flag is already off again.
    QList<bool> refreshingSeen;
    QObject::connect(&model, &AccountsModel::changed, [&] { refreshingSeen.append(model.refreshing()); });
    runTask(model.refresh());

    EXPECT_EQ(shown(), (QList<QString>{"new-1@acme", "kept-2@acme", "new@beta"}));
    // The server's entry names no organisation; it gets organisation 7, the one that was asked.
    EXPECT_EQ(model.accounts().at(2).ref, (AccountRef{second.id, 7, 71}));
    // The 503 has an empty body and so no error text to quote; the message is made from the
    // status.
    EXPECT_EQ(model.lastError(), "HTTP 503");
    EXPECT_EQ(refreshingSeen, (QList<bool>{true, false}));
    EXPECT_EQ(orgsAsked(alpha, listPath), (QList<qint64>{1, 2}));
    EXPECT_EQ(storedCache()["deployments"][first.id.toStdString()],
              Json({account(12, 1, "new-1@acme"), account(21, 2, "kept-2@acme")}));

    // The next refresh that succeeds clears the error.
    answerPerOrg(alpha, listPath, {{1, listing({})}, {2, listing({})}});
    // Both organisations now answer with empty lists. This removes kept-2@acme, which the failed
    // request had left in place.
    runTask(model.refresh());
    EXPECT_EQ(model.lastError(), std::nullopt);
    EXPECT_EQ(shown(), (QList<QString>{"new@beta"}));
}

// A 401 with device_revoked is a sign-out and not a refresh error. When it hits a deployment's
// last organisation, the registry entry, the device key, the cached accounts and their order keys
// all go.
TEST_F(AccountsModelTest, SignOutOfTheOnlyOrganisationForgetsTheDeployment)
{
    const Deployment first = enroll(alpha, {1}, QStringLiteral("Acme"));
    const Deployment second = enroll(beta, {7}, QStringLiteral("Beta"));
    loadCache({{first.id, {account(11, 1, "a@acme")}}, {second.id, {account(70, 7, "b@beta")}}},
              {first.id + "#1#11", second.id + "#7#70"});
    answerPerOrg(alpha, listPath, {{1, ServerAnswer::json(401, {{"error", "device_revoked"}})}});
    answerPerOrg(beta, listPath, {{7, listing({account(70, 7, "b2@beta")})}});

    runTask(model.refresh());

    EXPECT_EQ(registry.byId(first.id), std::nullopt);
    EXPECT_FALSE(keyHost.hasKey(deviceKeyAlias(first.id, DeviceKeyKind::api)));
    // The user is told through a notice with the deployment's name, while lastError stays empty.
    EXPECT_EQ(model.signedOutNotices(), QList<QString>{"Acme"});
    EXPECT_EQ(shown(), QList<QString>{"b2@beta"});   // the deployment after it still refreshed
    EXPECT_EQ(model.lastError(), std::nullopt);
    const Json stored = storedCache();
    EXPECT_FALSE(stored["deployments"].contains(first.id.toStdString()));
    EXPECT_EQ(stored["order"], Json::array({(second.id + "#7#70").toStdString()}));

    model.clearSignedOutNotices();
    EXPECT_TRUE(model.signedOutNotices().isEmpty());
}

// Signing out of one of two organisations removes its accounts and pending edits, but leaves the
// deployment enrolled with the other.
TEST_F(AccountsModelTest, SignOutOfOneOrganisationKeepsTheOthers)
{
    Deployment deployment = enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    // The registry hands back the changed deployment, and the local copy is replaced by it. Only
    // organisation 2 gets a name of its own; organisation 1 is later announced by the deployment's
    // name.
    deployment = runTask(registry.update(deployment.id, [](const Deployment &d) {
        return d.withOrg(2, QStringLiteral("Fabrikam"));
    }));
    // 10 has no organisation of its own: it belongs to organisation 1.
    loadCache({{deployment.id, {account(10, std::nullopt, "a@acme"), account(11, 1, "b@acme"), account(21, 2, "c@acme")}}});
    const AccountRef inOrg1{deployment.id, 1, 11};
    const AccountRef inOrg2{deployment.id, 2, 21};
    // The server refuses both edits so that each leaves a pending entry behind. With the default
    // success there would be nothing left to tell the two organisations apart by.
    alpha.answer(updatePath, ServerAnswer{500, R"({"error":"busy"})"});
    runTask(model.setField(inOrg1, AccountField::pushEnabled, false));
    runTask(model.setField(inOrg2, AccountField::pushEnabled, false));

    runTask(model.handleSignedOut(deployment.id, 1));

    EXPECT_EQ(registry.byId(deployment.id)->orgIds, QList<qint64>{2});
    // Account 10 goes along with 11. If it stayed, it would count to the deployment's first
    // organisation, which is now 2, and so turn up under the wrong one.
    EXPECT_EQ(shown(), QList<QString>{"c@acme"});
    EXPECT_EQ(model.pendingFor(inOrg1, AccountField::pushEnabled), std::nullopt);
    EXPECT_TRUE(model.pendingFor(inOrg2, AccountField::pushEnabled).has_value());
    EXPECT_EQ(model.signedOutNotices(), QList<QString>{"Acme"});
    EXPECT_EQ(storedCache()["deployments"][deployment.id.toStdString()], Json::array({account(21, 2, "c@acme")}));

    // A deployment the registry does not know signs nothing out.
    runTask(model.handleSignedOut(QStringLiteral("unknown"), 1));
    EXPECT_EQ(model.signedOutNotices(), QList<QString>{"Acme"});

    // The later organisation is named by its own name.
    runTask(model.handleSignedOut(deployment.id, 2));
    EXPECT_EQ(model.signedOutNotices(), (QList<QString>{"Acme", "Fabrikam"}));
}

// Covers the queue for a single field: the newest value shows immediately, at most one request is
// on its way, and the first task also sends what was set in the meantime.
TEST_F(AccountsModelTest, EditsShowAtOnceAndAreSentOneAfterTheOther)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme", true)}}});
    const AccountRef ref{deployment.id, 1, 11};

    // The task is kept and not yet run to its end, so the checks that follow see the state while
    // the request is still out.
    auto switchingOff = model.setField(ref, AccountField::pushEnabled, false);
    EXPECT_FALSE(pushShown(ref));
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), (PendingMutation{false, true, std::nullopt}));

    // The first send is on its way: the second value waits for it.
    auto switchingOn = model.setField(ref, AccountField::pushEnabled, true);
    // The second call has nothing to wait for. It only leaves its value behind, and the first task
    // sends it.
    EXPECT_TRUE(switchingOn.isReady());
    EXPECT_TRUE(pushShown(ref));
    // The entry already holds the newer value true, while the request in flight still carries
    // false.
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), (PendingMutation{true, true, std::nullopt}));

    // Finishing the first task alone has to deliver both values.
    runTask(std::move(switchingOff));

    QList<Json> sent;
    for (const test::ReceivedRequest &request : alpha.received()) {
        if (request.path == updatePath)
            sent.append(request.json());
    }
    // Both values go out in the order they were set; the first is not skipped although it was
    // already outdated. The server therefore ends with the value the user chose last.
    EXPECT_EQ(sent, (QList<Json>{{{"id", 11}, {"pushEnabled", false}}, {{"id", 11}, {"pushEnabled", true}}}));
    EXPECT_EQ(orgsAsked(alpha, updatePath), (QList<qint64>{1, 1}));
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), std::nullopt);
    EXPECT_TRUE(pushShown(ref));
    // After the server has accepted the edit, the value is part of the cached account itself and
    // no longer only a pending entry.
    EXPECT_EQ(storedCache()["deployments"][deployment.id.toStdString()][0]["pushEnabled"], true);

    // A text field goes out as a text.
    runTask(model.setField(ref, AccountField::displayName, QStringLiteral("Work")));
    EXPECT_EQ(alpha.last(updatePath)->json(), Json({{"id", 11}, {"displayName", "Work"}}));
    EXPECT_EQ(model.byRef(ref)->account.displayName, "Work");
    // The type of the value has to fit the field. The check holds whether the exception comes from
    // the call or from running the task, as both are inside the macro.
    EXPECT_THROW(runTask(model.setField(ref, AccountField::displayName, true)), std::invalid_argument);
}

// A failed edit lies over the account like one in flight, so a refresh changes the account beneath
// it but not what is shown.
TEST_F(AccountsModelTest, AFailedEditStaysVisibleThroughARefreshUntilDismissed)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme", true)}}});
    const AccountRef ref{deployment.id, 1, 11};
    alpha.answerOnce(updatePath, ServerAnswer::json(500, {{"error", "policy forbids it"}}));

    // A refusal by the server does not throw; it is kept in the pending entry, with the server's
    // own error text.
    runTask(model.setField(ref, AccountField::pushEnabled, false));
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled),
              (PendingMutation{false, false, QStringLiteral("policy forbids it")}));

    // The server still reports push as on, so an off in the next check can only come from the kept
    // edit.
    answerPerOrg(alpha, listPath, {{1, listing({account(11, 1, "a@acme", true)})}});
    runTask(model.refresh());
    EXPECT_FALSE(pushShown(ref));

    const int before = notifications;
    model.clearError(ref, AccountField::pushEnabled);
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), std::nullopt);
    // With the edit gone, the server's value true shows through again.
    EXPECT_TRUE(pushShown(ref));
    model.clearError(ref, AccountField::pushEnabled);   // nothing left to clear
    // Clearing where there is no error must not notify, or views would redraw for nothing.
    EXPECT_EQ(notifications, before + 1);
}

// A failure of the device key differs from a refusal by the server: it reaches the caller as an
// exception, and the pending entry gets a general text instead of the key store's message.
TEST_F(AccountsModelTest, AnEditThatFailsOnThisComputerCanBeSentAgain)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme", true)}}});
    const AccountRef ref{deployment.id, 1, 11};

    keyHost.failures.insert(QStringLiteral("sign"), engine::MethodError{QStringLiteral("sign_failed"),
                                                                        QStringLiteral("the key store is busy"), {}});
    EXPECT_THROW(runTask(model.setField(ref, AccountField::pushEnabled, false)), DeviceKeyException);
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled),
              (PendingMutation{false, false, QStringLiteral("This change could not be sent.")}));
    // Signing comes before sending, so the server has not seen the edit at all.
    EXPECT_EQ(alpha.count(updatePath), 0);

    keyHost.failures.clear();
    // The same value again has to be sent although the pending entry already holds it; that is how
    // the user retries.
    runTask(model.setField(ref, AccountField::pushEnabled, false));
    EXPECT_EQ(alpha.count(updatePath), 1);
    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), std::nullopt);
    EXPECT_FALSE(pushShown(ref));
}

TEST_F(AccountsModelTest, AnEditOfAnOrganisationNoLongerEnrolledFailsAtOnce)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme")}}});
    // The enrolled deployment is only there so that a request sent by mistake would arrive at a
    // server and be noticed.
    const AccountRef gone{QStringLiteral("gone"), 1, 11};

    runTask(model.setField(gone, AccountField::requireBiometric, true));

    // The entry is kept even though no shown account has this reference, so the caller can still
    // read why the edit failed.
    EXPECT_EQ(model.pendingFor(gone, AccountField::requireBiometric),
              (PendingMutation{true, false, QStringLiteral("This organization is no longer enrolled.")}));
    EXPECT_TRUE(alpha.received().empty());
}

// A revocation noticed while editing has the same effect as one noticed while refreshing. The edit
// is dropped with its organisation and does not stay behind as a failed one.
TEST_F(AccountsModelTest, RevokedEditSignsTheOrganisationOut)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme")}}});
    const AccountRef ref{deployment.id, 1, 11};
    alpha.answer(updatePath, ServerAnswer::json(401, {{"error", "device_revoked"}}));

    runTask(model.setField(ref, AccountField::pushEnabled, false));

    EXPECT_EQ(model.pendingFor(ref, AccountField::pushEnabled), std::nullopt);
    EXPECT_EQ(registry.byId(deployment.id), std::nullopt);
    EXPECT_TRUE(model.accounts().isEmpty());
    EXPECT_EQ(model.signedOutNotices(), QList<QString>{"Acme"});
}

// Unlike an edit, a removal does not show in advance: the account leaves the list only after the
// server has accepted. Both accounts have the id 11, so matching by id alone would remove the
// wrong one as well.
TEST_F(AccountsModelTest, RemoveDropsTheAccountOnlyWhenTheServerAgrees)
{
    const Deployment deployment = enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme"), account(11, 2, "same-id@acme")}}});
    const AccountRef ref{deployment.id, 1, 11};

    alpha.answerOnce(removePath, ServerAnswer::json(409, {{"error", "last_account"}}));
    // The refusal reaches the caller as an exception, since no pending entry could carry it.
    EXPECT_THROW(runTask(model.remove(ref)), ConflictFailure);
    EXPECT_EQ(shown(), (QList<QString>{"a@acme", "same-id@acme"}));

    // Leaves a failed edit on the account, to check below that the removal takes it along.
    alpha.answer(updatePath, ServerAnswer::json(500, {{"error", "busy"}}));
    runTask(model.setField(ref, AccountField::displayName, QStringLiteral("Work")));
    runTask(model.remove(ref));
    EXPECT_EQ(alpha.last(removePath)->json(), Json({{"id", 11}}));
    EXPECT_EQ(orgsAsked(alpha, removePath), (QList<qint64>{1, 1}));
    EXPECT_EQ(shown(), QList<QString>{"same-id@acme"});   // the same id in another organisation stays
    EXPECT_EQ(model.pendingFor(ref, AccountField::displayName), std::nullopt);
    EXPECT_EQ(storedCache()["deployments"][deployment.id.toStdString()], Json::array({account(11, 2, "same-id@acme")}));

    // Written as try and catch because the message is checked too. ADD_FAILURE covers the case
    // that nothing is thrown.
    try {
        runTask(model.remove(AccountRef{QStringLiteral("gone"), 1, 11}));
        ADD_FAILURE() << "removed an account of no deployment";
    } catch (const NotEnrolledFailure &failure) {
        EXPECT_EQ(failure.message(), "no key for this deployment");
    }
}

// The order puts the e-mail of two spaces first, then the empty one, then Ann's. ownerEmail passes
// over the first two, and trims and lowercases the third.
TEST_F(AccountsModelTest, LastAccountAndOwnerEmail)
{
    const Deployment first = enroll(alpha, {1, 2}, QStringLiteral("Acme"));
    const Deployment second = enroll(beta, {7}, QStringLiteral("Beta"));
    Json blank = account(70, 7, "  ");
    loadCache({{first.id, {account(11, 1, ""), account(21, 2, "  Ann@Acme.Example ")}},
               {second.id, {blank}}},
              {second.id + "#7#70", first.id + "#1#11", first.id + "#2#21"});

    EXPECT_EQ(model.ownerEmail(), "ann@acme.example");
    EXPECT_FALSE(model.isLastOnDeployment({first.id, 1, 11}));   // two accounts, in different organisations
    EXPECT_TRUE(model.isLastOnDeployment({second.id, 7, 70}));
    // An unknown deployment has no other account, so the answer is true.
    EXPECT_TRUE(model.isLastOnDeployment({QStringLiteral("gone"), 1, 1}));

    model.forgetDeployment(first.id);
    // Only the account with the blank e-mail is left, which gives no owner.
    EXPECT_EQ(model.ownerEmail(), std::nullopt);
    EXPECT_EQ(storedCache()["order"], Json::array({(second.id + "#7#70").toStdString()}));
}

TEST_F(AccountsModelTest, FailureTexts)
{
    Deployment deployment;
    // The port and the path are there to show that the messages name the host alone.
    deployment.baseUrl = QStringLiteral("https://auth.acme.example:8443/t");
    const struct {
        // Each case throws its failure and does not store it, because a copy kept as ApiFailure
        // would lose the derived type that describe goes by. For NetworkFailure the second
        // argument makes the difference between the certificate text and the one about reaching
        // the server.
        std::function<void()> raise;
        std::optional<QString> text;
    } cases[] = {
        {[] { throw NetworkFailure(QStringLiteral("handshake"), true); },
         QStringLiteral("Could not verify auth.acme.example's certificate.")},
        {[] { throw NetworkFailure(QStringLiteral("refused")); },
         QStringLiteral("Can't reach auth.acme.example. If it's an internal server, check your VPN.")},
        {[] { throw WrongNumberFailure(QStringLiteral("wrong")); }, QStringLiteral("wrong")},
        {[] { throw ServerFailure(QStringLiteral("HTTP 502"), 502); }, QStringLiteral("HTTP 502")},
        {[] { throw InviteFailure(QStringLiteral("bad request")); }, QStringLiteral("bad request")},
        {[] { throw DifferentPersonFailure(QStringLiteral("m"), QStringLiteral("ann@x")); },
         DifferentPersonFailure(QStringLiteral("m"), QStringLiteral("ann@x")).userMessage()},
        {[] { throw MaxDevicesFailure(); }, QStringLiteral("This account already has the maximum number of phones.")},
        {[] { throw DeviceRevokedFailure(); }, QStringLiteral("This computer was signed out of this organization.")},
        {[] { throw NotEnrolledFailure(); }, QStringLiteral("This device is no longer enrolled.")},
        {[] { throw ChallengeExpiredFailure(QStringLiteral("x")); }, QStringLiteral("That request expired.")},
        {[] { throw AlreadyResolvedFailure(QStringLiteral("x")); }, QStringLiteral("Already answered.")},
        {[] { throw ConflictFailure(QStringLiteral("x")); }, QStringLiteral("Already claimed by another device.")},
        {[] { throw UnauthorizedFailure(QStringLiteral("x")); }, QStringLiteral("The server rejected this change.")},
    };
    for (const auto &c : cases) {
        try {
            c.raise();
        } catch (const ApiFailure &failure) {
            SCOPED_TRACE(failure.toString().toStdString());
            // Some failures pass their own message on, such as "wrong" or "HTTP 502"; others have
            // a fixed text, so the "x" given to them must not appear.
            EXPECT_EQ(AccountsModel::describe(failure, deployment), c.text);
        }
    }
}

TEST_F(AccountsModelTest, RefreshEndsCleanlyWhenTheDeviceKeyFails)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    loadCache({{deployment.id, {account(11, 1, "a@acme")}}});
    // The server has a new list ready, so the old account can only remain because the request was
    // never signed.
    answerPerOrg(alpha, listPath, {{1, listing({account(12, 1, "b@acme")})}});

    keyHost.failures.insert(QStringLiteral("sign"), engine::MethodError{QStringLiteral("sign_failed"),
                                                                        QStringLiteral("the key store is busy"), {}});
    EXPECT_THROW(runTask(model.refresh()), DeviceKeyException);
    // The flag has to be reset on the way out of the exception too; otherwise the model would look
    // busy for good.
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(shown(), QList<QString>{"a@acme"});

    keyHost.failures.clear();
    runTask(model.refresh());
    EXPECT_EQ(shown(), QList<QString>{"b@acme"});
}

// The exception is held back until the remaining deployments have been refreshed. The broken one
// is enrolled first, so stopping at the failure would leave old@beta in place.
TEST_F(AccountsModelTest, ADeviceKeyFailureOnOneDeploymentStillRefreshesTheOthers)
{
    const Deployment broken = enroll(alpha, {1}, QStringLiteral("Acme"));
    const Deployment healthy = enroll(beta, {2}, QStringLiteral("Beta"));
    loadCache({{broken.id, {account(11, 1, "a@acme")}}, {healthy.id, {account(21, 2, "old@beta")}}});
    answerPerOrg(alpha, listPath, {{1, listing({account(12, 1, "b@acme")})}});
    answerPerOrg(beta, listPath, {{2, listing({account(22, 2, "new@beta")})}});

    // Fails for this one key only, whereas an entry in keyHost.failures makes signing fail for
    // every deployment.
    keyHost.aliasFailures.insert(deviceKeyAlias(broken.id, DeviceKeyKind::api),
                                 engine::MethodError{QStringLiteral("sign_failed"), QStringLiteral("busy"), {}});
    EXPECT_THROW(runTask(model.refresh()), DeviceKeyException);
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(shown(), (QList<QString>{"a@acme", "new@beta"}));
    // Said where a server's failure would be: the person is not left without a word.
    EXPECT_EQ(model.lastError(), "Couldn't refresh the accounts of 127.0.0.1 on this computer. Try again in a moment.");
}

TEST_F(AccountsModelTest, NothingIsNotifiedAfterDisposal)
{
    const Deployment deployment = enroll(alpha, {1}, QStringLiteral("Acme"));
    answerPerOrg(alpha, listPath, {{1, listing({account(11, 1, "a@acme")})}});
    // Started but not finished: disposal comes while the load is under way, as when a window
    // closes during a refresh.
    auto loading = model.load(true);
    model.dispose();
    // Read after disposal, because the start of the load may already have notified.
    const int before = notifications;

    // The task still has to run to its end without an exception, and the calls after it have to be
    // accepted, all without a notification.
    runTask(std::move(loading));
    model.reorder(0, 0);
    model.forgetDeployment(deployment.id);

    EXPECT_EQ(notifications, before);
    EXPECT_FALSE(model.refreshing());
}

} // namespace
} // namespace quillmar
