/*
 * Plays the server side of enrolling and managing devices: it registers handlers on a
 * FakeOrgServer and answers them from tables kept in memory. A test seeds invites, people,
 * accounts and browser approvals; a successful sign-in or code exchange ends in tokenFor, which
 * makes a fresh invite, so enrolling runs through enroll whichever way it began. Enrolling records
 * a membership under the key's id and the organization, and the signed routes look that membership
 * up before they answer. Codes, tickets and tokens are numbered from one shared counter, m_issued,
 * so no number is used twice.
 */
#include "fake_device_endpoints.h"

#include <QCryptographicHash>

#include <algorithm>

namespace quillmar::test {

namespace {

using Json = nlohmann::ordered_json;

// The id is the SHA-256 of the decoded key bytes in lowercase hex, 64 characters. Signed requests
// carry the same id in X-Quillmar-Device-Key, so a change to this form would make enrolled devices
// look unknown.
QString keyIdOf(const QString &spkiBase64)
{
    const QByteArray spki = QByteArray::fromBase64(spkiBase64.toLatin1());
    return QString::fromLatin1(QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toHex());
}

// A missing key, a value of another type and a body that is not an object read as an empty string,
// so handlers can compare fields without checking the shape of the request first.
QString text(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

// Falls back to 0 where text() gives an empty string; a number sent as a string, such as "7", also
// reads as 0.
qint64 number(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found != object.end() && found->is_number() ? found->get<qint64>() : 0;
}

Json optionalText(const std::optional<QString> &value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

ServerAnswer revoked()
{
    return ServerAnswer::json(401, {{"error", "device_revoked"}});
}

} // namespace

FakeDeviceEndpoints::FakeDeviceEndpoints(FakeOrgServer &server) : m_server(server)
{
    route(QStringLiteral("/ad/getEnrollmentDetails"), [this](const ReceivedRequest &r) { return details(r); });
    route(QStringLiteral("/api/v1/device/enroll"), [this](const ReceivedRequest &r) { return enroll(r); });
    route(QStringLiteral("/api/v1/device/login"), [this](const ReceivedRequest &r) { return login(r); });
    route(QStringLiteral("/api/v1/device/appSignIn/exchange"),
          [this](const ReceivedRequest &r) { return exchange(r); });

    const auto signedRoute = [this](const QString &path, auto answer) {
        // Captures path and answer by copy, since both end with the constructor while the handler
        // is called later. It also keeps this, so the server must not call it once this object is
        // gone.
        route(path, [this, path, answer](const ReceivedRequest &request) {
            const QString keyId = QString::fromLatin1(request.header("X-Quillmar-Device-Key").value_or(""));
            const qint64 orgId = request.header("X-Quillmar-Device-Org").value_or("0").toLongLong();
            // The order decides what the client sees: a key that is revoked or not enrolled in
            // this organization gets 401 even where a refusal is set. Past this point the
            // membership is known to exist, which accounts and changeMembership rely on when they
            // use operator[], as that would otherwise insert an empty one.
            if (m_revoked.contains(keyId) || !membership(keyId, orgId))
                return revoked();
            if (const auto refusal = m_refusals.constFind({path, orgId}); refusal != m_refusals.cend())
                return *refusal;
            return answer(request, keyId, orgId);
        });
    };
    signedRoute(QStringLiteral("/api/v1/device/accounts/list"),
                [this](const ReceivedRequest &, const QString &keyId, qint64 orgId) { return accounts(keyId, orgId); });
    for (const char *path : {"/api/v1/device/rename", "/api/v1/device/push", "/api/v1/device/unenroll",
                             "/api/v1/device/key/biometric"}) {
        signedRoute(QString::fromLatin1(path),
                    [this](const ReceivedRequest &request, const QString &keyId, qint64 orgId) {
                        return changeMembership(request, keyId, orgId);
                    });
    }
}

void FakeDeviceEndpoints::route(const QString &path, FakeOrgServer::Handler handler)
{
    m_server.handle(path, std::move(handler));
}

void FakeDeviceEndpoints::addInvite(const QString &token, Invite invite)
{
    m_invites.insert(token, std::move(invite));
}

// The pointer leads into the table, so use it before another invite is added; tokenFor adds them
// too.
const FakeDeviceEndpoints::Invite *FakeDeviceEndpoints::invite(const QString &token) const
{
    const auto found = m_invites.constFind(token);
    return found == m_invites.cend() ? nullptr : &*found;
}

void FakeDeviceEndpoints::addAccount(qint64 orgId, Json account)
{
    m_accounts[orgId].append(std::move(account));
}

const FakeDeviceEndpoints::Membership *FakeDeviceEndpoints::membership(const QString &keyId, qint64 orgId) const
{
    const auto device = m_devices.constFind(keyId);
    if (device == m_devices.cend())
        return nullptr;
    const auto found = device->constFind(orgId);
    return found == device->cend() ? nullptr : &*found;
}

QList<qint64> FakeDeviceEndpoints::orgsOf(const QString &keyId) const
{
    QList<qint64> orgs = m_devices.value(keyId).keys();
    std::sort(orgs.begin(), orgs.end());
    return orgs;
}

// Takes effect on the signed routes, for one organization and whichever of its devices asks. The
// path has to equal the registered one exactly.
void FakeDeviceEndpoints::refuse(const QString &path, qint64 orgId, ServerAnswer answer)
{
    m_refusals.insert({path, orgId}, std::move(answer));
}

void FakeDeviceEndpoints::addPerson(Person person)
{
    m_people.append(std::move(person));
}

FakeDeviceEndpoints::Person *FakeDeviceEndpoints::person(const QString &email)
{
    for (Person &candidate : m_people) {
        if (candidate.email == email)
            return &candidate;
    }
    return nullptr;
}

// The challenge is kept as given and compared in exchange with the unpadded base64url SHA-256 of
// the verifier, so it has to be passed in that form.
QString FakeDeviceEndpoints::approveBrowserSignIn(const QString &codeChallenge, const QString &email, qint64 orgId)
{
    const QString code = QStringLiteral("code-%1").arg(++m_issued);
    m_grants.insert(code, BrowserGrant{codeChallenge, email, orgId});
    return code;
}

ServerAnswer FakeDeviceEndpoints::details(const ReceivedRequest &request)
{
    const QString token = request.query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
    const qint64 orgId = request.query.queryItemValue(QStringLiteral("orgId")).toLongLong();
    const Invite *found = invite(token);
    // A token asked for with the wrong organization answers as an unknown one. For a match, used
    // takes precedence over the stored reason.
    if (!found || found->orgId != orgId)
        return ServerAnswer::json(404, {{"reason", "unknown"}});
    return ServerAnswer::json(200, {
                                       {"reason", found->used ? "used" : found->reason.toStdString()},
                                       {"email", optionalText(found->email)},
                                       {"orgName", optionalText(found->orgName)},
                                       {"orgHost", optionalText(found->orgHost)},
                                       {"baseUrl", optionalText(found->baseUrl)},
                                       {"tenantId", found->tenantId ? Json(*found->tenantId) : Json(nullptr)},
                                   });
}

ServerAnswer FakeDeviceEndpoints::enroll(const ReceivedRequest &request)
{
    const Json body = request.json();
    auto found = m_invites.find(text(body, "enrollmentToken"));
    if (found == m_invites.end() || found->used || found->reason != QLatin1String("ok")
        || found->orgId != number(body, "orgId"))
        return ServerAnswer::json(400, {{"error", "invalid or expired token"}});
    found->used = true;
    m_devices[keyIdOf(text(body, "publicKey"))].insert(found->orgId,
                                                       Membership{text(body, "deviceName"), true, false, body});
    // The id is the number of distinct keys after the insertion: the first key gets 1, and
    // enrolling it for another organization adds no key, so the answer is 1 once more.
    return ServerAnswer::json(201, {{"deviceId", m_devices.size()}});
}

ServerAnswer FakeDeviceEndpoints::accounts(const QString &keyId, qint64 orgId)
{
    const Membership &member = m_devices[keyId][orgId];
    // Starts as an array so that an organization without accounts answers [] and not null.
    Json list = Json::array();
    for (const Json &account : m_accounts.value(orgId))
        list.push_back(account);
    return ServerAnswer::json(200, {
                                       {"device",
                                        {{"deviceName", member.deviceName.toStdString()},
                                         {"pushEnabled", member.pushEnabled},
                                         {"hasBiometricKey", member.hasBiometricKey}}},
                                       {"accounts", std::move(list)},
                                   });
}

// Tells the four signed changes apart by the end of the path, and whatever matches no branch
// unenrolls. A new path in the constructor's list therefore needs its own branch here, or calling
// it would remove the membership.
ServerAnswer FakeDeviceEndpoints::changeMembership(const ReceivedRequest &request, const QString &keyId, qint64 orgId)
{
    const Json body = request.json();
    // Refers into the table, and the unenroll branch removes what it refers to, so it must not be
    // used after the branches.
    Membership &member = m_devices[keyId][orgId];
    if (request.path.endsWith(QLatin1String("/rename")))
        member.deviceName = text(body, "deviceName");
    else if (request.path.endsWith(QLatin1String("/push")))
        member.pushEnabled = body.value("enabled", true);
    else if (request.path.endsWith(QLatin1String("/biometric")))
        member.hasBiometricKey = true;
    else
        m_devices[keyId].remove(orgId);   // unenroll
    return ServerAnswer::json(200, Json::object());
}

QString FakeDeviceEndpoints::newTicket(const QString &email)
{
    const QString ticket = QStringLiteral("ticket-%1").arg(++m_issued);
    m_tickets.insert(ticket, Conversation{email});
    return ticket;
}

ServerAnswer FakeDeviceEndpoints::tokenFor(const QString &email, qint64 orgId)
{
    const QString token = QStringLiteral("signin-token-%1").arg(++m_issued);
    addInvite(token, Invite{.orgId = orgId, .email = email, .orgName = QStringLiteral("Acme")});
    return ServerAnswer::json(200, {{"enrollmentToken", token.toStdString()}, {"orgId", orgId},
                                    {"email", email.toStdString()}});
}

ServerAnswer FakeDeviceEndpoints::login(const ReceivedRequest &request)
{
    const Json body = request.json();
    const QString step = text(body, "step");
    if (step == QLatin1String("password")) {
        Person *who = person(text(body, "email"));
        if (!who || who->password != text(body, "password") || who->orgId != number(body, "orgId"))
            return ServerAnswer::json(401, {{"error", "invalid_credentials"}});
        if (!who->check)
            return tokenFor(who->email, who->orgId);
        return ServerAnswer::json(200, {{"check", who->check->toStdString()},
                                        {"loginTicket", newTicket(who->email).toStdString()}});
    }

    // Every answer replaces the ticket; an old one is no longer honoured.
    const auto conversation = m_tickets.take(text(body, "loginTicket"));
    // take() has already removed the ticket. For an unknown one it gives a default Conversation,
    // whose email finds nobody, and that leads to the 410 below.
    Person *who = person(conversation.email);
    if (!who)
        return ServerAnswer::json(410, {{"error", "expired"}});
    // Lets the conversation go on after the old ticket is spent. Say ticket-1 comes with a wrong
    // code: the 401 carries ticket-2, and the retry has to send that. The unknown step at the end
    // skips this, so its conversation is over.
    const auto next = [&](Json answer) {
        answer["loginTicket"] = newTicket(who->email).toStdString();
        return answer;
    };
    if (step == QLatin1String("verify_code")) {
        if (text(body, "code") != who->code)
            return ServerAnswer::json(401, next({{"error", "invalid_code"}}));
        return tokenFor(who->email, who->orgId);
    }
    if (step == QLatin1String("send_code"))
        return ServerAnswer::json(200, next({{"check", "email_code"}}));
    if (step == QLatin1String("poll")) {
        if (!who->approved)
            return ServerAnswer::json(200, next({{"status", "pending"}}));
        return tokenFor(who->email, who->orgId);
    }
    return ServerAnswer::json(400, {{"error", "unknown step"}});
}

ServerAnswer FakeDeviceEndpoints::exchange(const ReceivedRequest &request)
{
    const Json body = request.json();
    const auto grant = m_grants.constFind(text(body, "code"));
    if (grant == m_grants.cend())
        return ServerAnswer::json(401, {{"error", "invalid_code"}});
    // The S256 form of PKCE: the 32-byte digest is 44 base64 characters with its padding and 43
    // without, and the url alphabet has - and _ in place of + and /.
    const QByteArray challenge = QCryptographicHash::hash(text(body, "codeVerifier").toLatin1(),
                                                          QCryptographicHash::Sha256)
                                     .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    if (QString::fromLatin1(challenge) != grant->challenge)
        return ServerAnswer::json(400, {{"error", "invalid_grant"}});
    // Copied because erase ends the iterator's validity. The grant goes once the verifier has
    // matched, so a code can be exchanged once.
    const BrowserGrant used = *grant;
    m_grants.erase(grant);
    ServerAnswer answer = tokenFor(used.email, used.orgId);
    // Reads the body of tokenFor back to add the organization's name, so the other fields stay the
    // same as in a login answer.
    Json withOrg = Json::parse(answer.body.toStdString());
    withOrg["orgName"] = "Acme";
    return ServerAnswer::json(200, withOrg);
}

} // namespace quillmar::test
