/*
 * Runs an HTTP server on the loopback address that records each request, decides an answer and
 * writes it at once or holds it until release. Signed paths must first pass verifyDeviceSignature,
 * and only then are the scripted answers looked at. Keys come from the test or from accepted
 * registrations: learnKeys stores them after an answer is chosen, and later signature checks read
 * the same map. Time stamps and the Date header both follow the clock given to the constructor, so
 * a test that moves it moves both.
 */
#include "fake_org_server.h"

#include "p256_test_key.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QLocale>
#include <QPointer>
#include <QTcpSocket>

#include <cstdlib>
#include <stdexcept>

namespace quillmar::test {

namespace {

using Json = nlohmann::ordered_json;

// In seconds, to either side of the server's time: a difference of 300 passes, 301 is refused as
// stale.
constexpr qint64 timestampTolerance = 5 * 60;

// Requests for these paths are verified before anything else. A signed endpoint missing from this
// set would be answered from its script with no signature check.
const QSet<QString> signedPaths = {
    QStringLiteral("/api/v1/device/accounts/list"),       QStringLiteral("/api/v1/device/accounts/update"),
    QStringLiteral("/api/v1/device/accounts/remove"),     QStringLiteral("/api/v1/device/activity"),
    QStringLiteral("/api/v1/device/challenges/pending"),  QStringLiteral("/api/v1/device/unenroll"),
    QStringLiteral("/api/v1/device/rename"),              QStringLiteral("/api/v1/device/push"),
    QStringLiteral("/api/v1/device/testPush"),            QStringLiteral("/api/v1/device/siblings/list"),
    QStringLiteral("/api/v1/device/siblings/revoke"),     QStringLiteral("/api/v1/device/siblings/revokeOthers"),
    QStringLiteral("/api/v1/device/key/biometric"),       QStringLiteral("/api/v1/device/pushToken/refresh"),
};

// Consulted only inside verifyDeviceSignature, so a path has to be in signedPaths as well for its
// entry here to count.
const QSet<QString> userVerifiedPaths = {
    QStringLiteral("/api/v1/device/siblings/revoke"),
    QStringLiteral("/api/v1/device/siblings/revokeOthers"),
};

// Paths whose "publicKey" becomes a device key the server trusts once it accepts them.
const QSet<QString> registeringPaths = {
    QStringLiteral("/api/v1/device/enroll"),       QStringLiteral("/ad/RegisterDevice"),
    QStringLiteral("/authentication/push/confirmSetup"), QStringLiteral("/api/v1/device/login"),
    QStringLiteral("/api/v1/device/appSignIn/exchange"),
};

// A key's id is the lower-case hex SHA-256 of its DER bytes, 64 characters long. Clients must send
// exactly this form, since it is the lookup key of m_keys.
QString keyIdOf(const QByteArray &spki)
{
    return QString::fromLatin1(QCryptographicHash::hash(spki, QCryptographicHash::Sha256).toHex());
}

// The C locale keeps day and month names English whatever the machine's language, as HTTP dates
// require.
QString httpDate(const QDateTime &time)
{
    return QLocale::c().toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
}

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    default:
        return "OTHER";
    }
}

// Gives the member as it appears in signed text: a string without its quotes, anything else as
// JSON, so the number 1700000000 becomes "1700000000". An absent member gives an empty string.
QString textMember(const Json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return {};
    return found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString::fromStdString(found->dump());
}

} // namespace

ServerAnswer ServerAnswer::json(int status, const nlohmann::ordered_json &body)
{
    return ServerAnswer{status, QByteArray::fromStdString(body.dump())};
}

std::optional<QByteArray> ReceivedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

// Parsing does not throw: a malformed body yields a discarded value, for which is_object() is
// false. Callers test that before reading members.
nlohmann::ordered_json ReceivedRequest::json() const
{
    return nlohmann::ordered_json::parse(body.toStdString(), nullptr, false);
}

// An answer held back until the test releases it; the client may have gone by then.
struct FakeOrgServer::Held {
    // Turns null once the socket is destroyed, which is how release() notices that the client has
    // gone.
    QPointer<QTcpSocket> socket;
    std::unique_ptr<QHttpServerResponder> responder;
    ServerAnswer answer;
};

FakeOrgServer::FakeOrgServer(const Clock &clock, QObject *parent)
    : QObject(parent), m_clock(clock), m_server(std::make_unique<QHttpServer>())
{
    // No routes are registered, so every request ends up in this handler, whatever its path.
    m_server->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        dispatch(request, std::move(responder));
    });
    // Port 0 lets the system pick a free one, so several servers can run side by side. baseUrl()
    // reports the choice.
    m_port = m_server->listen(QHostAddress::LocalHost, 0);
    if (m_port == 0)
        throw std::runtime_error("the fake organisation server cannot listen");
}

// Defined here because the header only declares Held and QHttpServer, and unique_ptr needs the
// complete types to delete them.
FakeOrgServer::~FakeOrgServer() = default;

QString FakeOrgServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

void FakeOrgServer::answer(const QString &path, ServerAnswer answer)
{
    m_standing.insert(path, std::move(answer));
}

void FakeOrgServer::answerOnce(const QString &path, ServerAnswer answer)
{
    m_once[path].push_back(std::move(answer));
}

void FakeOrgServer::handle(const QString &path, Handler handler)
{
    // A handler outranks the path's standing answer, while answers queued with answerOnce still
    // come before it.
    m_handlers.insert(path, std::move(handler));
}

void FakeOrgServer::trustDeviceKey(const QString &spkiBase64)
{
    const QByteArray spki = QByteArray::fromBase64(spkiBase64.toLatin1());
    m_keys.insert(keyIdOf(spki), spki);
}

void FakeOrgServer::trustUserVerificationKey(const QString &apiKeyId, const QString &spkiBase64)
{
    const QByteArray spki = QByteArray::fromBase64(spkiBase64.toLatin1());
    m_keys.insert(keyIdOf(spki), spki);
    // The Windows Hello key sits in m_keys like any other; this link says which device key it
    // vouches for. Registering another one for the same api key replaces the link.
    m_uvKeyOf.insert(apiKeyId, keyIdOf(spki));
}

const ReceivedRequest *FakeOrgServer::last(const QString &path) const
{
    // The pointer returned refers into m_received, which may move its elements when another
    // request arrives, so use it before then.
    for (auto it = m_received.rbegin(); it != m_received.rend(); ++it) {
        if (it->path == path)
            return &*it;
    }
    return nullptr;
}

int FakeOrgServer::count(const QString &path) const
{
    return int(std::count_if(m_received.begin(), m_received.end(),
                             [&](const ReceivedRequest &request) { return request.path == path; }));
}

bool FakeOrgServer::isDeviceSigned(const QString &path)
{
    return signedPaths.contains(path);
}

bool FakeOrgServer::answerSignatureValid(const ReceivedRequest &request) const
{
    const Json body = request.json();
    if (!body.is_object())
        return false;
    const QString keyId = textMember(body, "keyId");
    const auto key = m_keys.constFind(keyId);
    if (key == m_keys.cend())
        return false;

    // Rebuilds the signed text from the body's own members, joined by "|" in this fixed order. An
    // approved v2 answer to challenge 77 gives
    // "quillmar-mfa-response-v2|77|approve|1700000000|uv=true|" followed by the key id. When
    // "adChallengeId" is present it takes the place of "challengeId".
    const bool v3 = body.value("signatureVersion", 0) == 3;
    QStringList fields = {
        v3 ? QStringLiteral("quillmar-mfa-response-v3") : QStringLiteral("quillmar-mfa-response-v2"),
        body.contains("adChallengeId") ? textMember(body, "adChallengeId") : textMember(body, "challengeId"),
        body.value("approved", false) ? QStringLiteral("approve") : QStringLiteral("deny"),
        textMember(body, "signedAt"),
        body.value("userVerified", false) ? QStringLiteral("uv=true") : QStringLiteral("uv=false"),
        keyId,
    };
    // Only v3 covers the chosen number, so a v2 text ends with the key id.
    if (v3)
        fields.append(QStringLiteral("n=") + textMember(body, "matchChoice"));
    const QByteArray signature = QByteArray::fromBase64(textMember(body, "signature").toLatin1());
    return verifySha256Signature(*key, fields.join(u'|').toUtf8(), signature);
}

void FakeOrgServer::dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    ReceivedRequest received{methodName(request.method()), request.url().path(), request.query(), {}, request.body()};
    for (const auto &header : request.headers())
        received.headers.append({header.first, header.second});
    // Stored before an answer is chosen, so refused requests show up in received() and count()
    // too.
    m_received.push_back(received);

    const ServerAnswer answer = answerFor(received);
    // Runs even when the answer is held, so a newly registered key is accepted before the client
    // has seen the reply.
    learnKeys(received, answer);
    if (!answer.held) {
        write(answer, std::move(responder));
        return;
    }
    auto held = std::make_unique<Held>();
    held->socket = responder.socket();
    held->responder = std::make_unique<QHttpServerResponder>(std::move(responder));
    held->answer = answer;
    m_held.push_back(std::move(held));
}

void FakeOrgServer::release()
{
    // The list is emptied first, so requests held while these are being written wait for the next
    // release().
    const auto held = std::exchange(m_held, {});
    for (const auto &answer : held) {
        if (answer->socket)
            write(answer->answer, std::move(*answer->responder));
    }
}

// The order matters: a request refused by a signature check uses up no queued answer and reaches
// no handler. After that come the queued answers, the handler, the standing answer and finally
// 404.
ServerAnswer FakeOrgServer::answerFor(const ReceivedRequest &request)
{
    if (isDeviceSigned(request.path)) {
        if (auto refusal = verifyDeviceSignature(request))
            return *refusal;
    }
    if (requireSignedAnswers
        && (request.path == QLatin1String("/ad/RespondMFAChallenge")
            || request.path == QLatin1String("/authentication/push/respond"))
        && !answerSignatureValid(request)) {
        return refuse(QStringLiteral("bad answer signature"));
    }
    if (auto once = m_once.find(request.path); once != m_once.end() && !once->empty()) {
        ServerAnswer answer = std::move(once->front());
        once->pop_front();
        return answer;
    }
    if (const auto handler = m_handlers.constFind(request.path); handler != m_handlers.cend())
        return (*handler)(request);
    return m_standing.value(request.path, ServerAnswer::json(404, {{"error", "not_found"}}));
}

std::optional<ServerAnswer> FakeOrgServer::verifyDeviceSignature(const ReceivedRequest &request)
{
    const auto alg = request.header("X-Quillmar-Device-Alg");
    const auto org = request.header("X-Quillmar-Device-Org");
    const auto keyId = request.header("X-Quillmar-Device-Key");
    const auto nonce = request.header("X-Quillmar-Device-Nonce");
    const auto timestamp = request.header("X-Quillmar-Device-Timestamp");
    const auto signature = request.header("X-Quillmar-Device-Signature");
    // A missing algorithm header is refused here too, as an empty optional never equals a value.
    if (request.method != "POST" || alg != "ecdsa-p256" || !org || !keyId || !nonce || !timestamp || !signature)
        return refuse(QStringLiteral("not a device-signed POST"));

    const auto key = m_keys.constFind(QString::fromLatin1(*keyId));
    if (key == m_keys.cend())
        return refuse(QStringLiteral("unknown key"));
    bool numeric = false;
    const qint64 signedAt = timestamp->toLongLong(&numeric);
    const qint64 now = m_clock.now().toSecsSinceEpoch();
    if (!numeric || std::llabs(now - signedAt) > timestampTolerance)
        return refuse(QStringLiteral("stale timestamp"));
    if (m_seenNonces.contains(QString::fromLatin1(*nonce)))
        return refuse(QStringLiteral("replayed nonce"));

    const QByteArray bodyHash = QCryptographicHash::hash(request.body, QCryptographicHash::Sha256).toBase64();
    // The signed text is eight lines, with the key id as the only part that varies. The device key
    // and the Windows Hello key each sign it with their own id in that place.
    const auto canonical = [&](const QByteArray &signingKeyId) {
        return QByteArrayList{"quillmar-device-request-v1", "POST", request.path.toUtf8(), *org, signingKeyId, *nonce,
                              *timestamp, bodyHash}
            .join('\n');
    };
    if (!verifySha256Signature(*key, canonical(*keyId), QByteArray::fromBase64(*signature)))
        return refuse(QStringLiteral("bad signature"));
    // Spent only once the signature holds, so a forged request cannot use up a nonce. It is spent
    // before the user-verification check, so a retry after a 403 needs a new nonce.
    m_seenNonces.insert(QString::fromLatin1(*nonce));

    const auto uvSignature = request.header("X-Quillmar-Device-UV-Signature");
    // Where user verification is optional, a signature that was sent must still verify. These
    // refusals answer 403 instead of 401, which tells them apart from a failed device signature.
    if (uvSignature) {
        const QString uvKeyId = m_uvKeyOf.value(QString::fromLatin1(*keyId));
        if (uvKeyId.isEmpty()
            || !verifySha256Signature(m_keys.value(uvKeyId), canonical(uvKeyId.toLatin1()),
                                      QByteArray::fromBase64(*uvSignature))) {
            return refuse(QStringLiteral("bad user-verification signature"), 403, "biometric_invalid");
        }
    } else if (userVerifiedPaths.contains(request.path)) {
        return refuse(QStringLiteral("user verification required"), 403, "biometric_required");
    }
    return std::nullopt;
}

void FakeOrgServer::learnKeys(const ReceivedRequest &request, const ServerAnswer &answer)
{
    // A key is learned only from a 2xx answer, so a test that scripts a refusal leaves the device
    // unknown.
    if (answer.status < 200 || answer.status > 299)
        return;
    const Json body = request.json();
    if (!body.is_object() || !body.contains("publicKey") || !body["publicKey"].is_string())
        return;
    const QString publicKey = textMember(body, "publicKey");
    if (registeringPaths.contains(request.path))
        trustDeviceKey(publicKey);
    else if (request.path == QLatin1String("/api/v1/device/key/biometric"))
        trustUserVerificationKey(QString::fromLatin1(request.header("X-Quillmar-Device-Key").value_or("")), publicKey);
}

ServerAnswer FakeOrgServer::refuse(const QString &why, int status, const char *error)
{
    // The reason is kept for the test to read through lastRejection(); the client receives just
    // the error code.
    m_lastRejection = why;
    return ServerAnswer::json(status, {{"error", error}});
}

void FakeOrgServer::write(const ServerAnswer &answer, QHttpServerResponder &&responder)
{
    QHttpServerResponse response(answer.contentType, answer.body,
                                 static_cast<QHttpServerResponder::StatusCode>(answer.status));
    if (answer.contentType.isEmpty())
        response.clearHeader("Content-Type");
    // A scripted Date suppresses the server's own, so the response does not carry two. It is
    // written even when sendDate is off.
    const bool ownDate = std::any_of(answer.headers.begin(), answer.headers.end(), [](const auto &header) {
        return header.first.compare("Date", Qt::CaseInsensitive) == 0;
    });
    if (sendDate && !ownDate)
        response.addHeader("Date", httpDate(m_clock.now()).toLatin1());
    for (const auto &[name, value] : answer.headers)
        response.addHeader(name, value);
    response.write(std::move(responder));
}

} // namespace quillmar::test
