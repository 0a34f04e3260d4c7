/*
 * Carries out the calls to the server's HTTP API: a call builds an HttpRequest, Session::send()
 * performs it, and the response becomes a value or a typed failure. The request's accepts test
 * divides the work: statuses it lets through go back to the call, the others become exceptions in
 * throwRefused(). Signed calls go through Session::signedCall(), which has DeviceKeys sign a text
 * built from the body hash, nonce, path and timestamp before anything is sent. The Session is
 * shared between the client object and its running calls, so either may end first. Its clock
 * learns from responses and supplies the timestamps for signing.
 */
#include "api/quillmar_api.h"

#include "api/api_failure.h"
#include "api/http_client.h"
#include "api/reply_awaiters.h"
#include "crypto/signing_texts.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace quillmar {

namespace {

using Header = std::pair<QByteArray, QByteArray>;
using Accepts = std::function<bool(int status)>;

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

Accepts oneOf(std::initializer_list<int> statuses)
{
    // The statuses are copied into a vector because the array behind an initializer_list is gone
    // by the time send() runs the test.
    return [accepted = std::vector<int>(statuses)](int status) {
        return std::find(accepted.begin(), accepted.end(), status) != accepted.end();
    };
}

bool belowServerErrorsOr503(int status)
{
    // A sign-in step gets refusals such as 401 or 409 back as results, and 503 too; a 500 or 502
    // ends in ServerFailure.
    return status < 500 || status == 503;
}

// One request as send() takes it. With the default accepts only a 2xx comes back, so a call that
// wants to interpret a refusal itself must widen the test.
struct HttpRequest {
    QByteArray method = "POST";
    QString path{};
    QByteArray query{};   // already percent-encoded
    std::optional<QByteArray> body{};
    std::vector<Header> headers{};
    Accepts accepts = isSuccess;
};

// The body stays as raw bytes next to its content type, because the character set is worked out
// only when a call decodes it.
struct HttpResponse {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
};

// Looks up one parameter of a Content-Type value. The name must be passed in lower case, since
// only the header's side is lowered: asking for "charset" in application/json; Charset="utf-8"
// gives utf-8 without the quotes.
std::optional<QByteArray> contentTypeParameter(const QByteArray &contentType, const QByteArray &name)
{
    const QList<QByteArray> parts = contentType.split(';');
    // Part 0 is the media type itself, so the parameters start at 1.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != name)
            continue;
        QByteArray value = part.mid(equals + 1).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

// The body in the character set its content type names; JSON without one is UTF-8 and
// anything else Latin-1. Bytes that are not valid in that set give nothing.
std::optional<QString> decodeText(const HttpResponse &response)
{
    if (const auto charset = contentTypeParameter(response.contentType, "charset")) {
        QStringDecoder decoder(charset->constData());
        // A character set Qt does not know leaves the decoder invalid; the media type then decides
        // below, as if none had been named.
        if (decoder.isValid()) {
            QString text = decoder.decode(response.body);
            if (decoder.hasError())
                return std::nullopt;
            return text;
        }
    }
    // split() gives at least one part even for an empty header, so front() is valid; a missing
    // content type ends up as Latin-1.
    const QByteArray mediaType = response.contentType.split(';').front().trimmed().toLower();
    if (mediaType == "application/json" || mediaType.endsWith("+json")) {
        QStringDecoder utf8(QStringDecoder::Utf8);
        QString text = utf8.decode(response.body);
        if (utf8.hasError())
            return std::nullopt;
        return text;
    }
    // Latin-1 has a character for every byte value, so this last resort cannot fail.
    return QString::fromLatin1(response.body);
}

std::optional<Json> decodeJson(const HttpResponse &response)
{
    const auto text = decodeText(response);
    if (!text)
        return std::nullopt;
    // The last argument turns parse exceptions off, and malformed text comes back as a discarded
    // value. The JSON text null is well formed and yields a null value, so callers still have to
    // check the type.
    Json value = Json::parse(text->toStdString(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

// The first non-empty text of "error", "message" or "reason" in a JSON object body.
std::optional<QString> errorText(const HttpResponse &response)
{
    const auto body = decodeJson(response);
    if (!body || !body->is_object())
        return std::nullopt;
    for (const char *key : {"error", "message", "reason"}) {
        const auto found = body->find(key);
        // An empty or non-text value does not end the search: {"error": "", "message": "expired"}
        // gives "expired".
        if (found != body->end() && found->is_string() && !found->get_ref<const std::string &>().empty())
            return json::toQString(*found);
    }
    return std::nullopt;
}

QString httpStatusText(int status)
{
    return QStringLiteral("HTTP ") + QString::number(status);
}

// Maps a status that the request did not accept to a failure type. Calls that need another meaning
// for a status must accept it and handle it themselves, as redeemCode() does with 401.
[[noreturn]] void throwRefused(const HttpResponse &response)
{
    const auto text = errorText(response);
    switch (response.status) {
    case 401:
        // A missing text compares unequal, so a 401 whose body cannot be read counts as plain
        // unauthorized and not as a revoked device.
        if (text == QLatin1String("device_revoked"))
            throw DeviceRevokedFailure();
        throw UnauthorizedFailure(QStringLiteral("unauthorized"));
    case 400:
        throw InviteFailure(text.value_or(QStringLiteral("bad request")));
    case 403:
        throw UnauthorizedFailure(QStringLiteral("unauthorized"));
    case 409:
        throw ConflictFailure(text.value_or(QStringLiteral("conflict")));
    default:
        // The status travels with the failure. A 502 with an HTML page has no error text and is
        // reported as "HTTP 502".
        throw ServerFailure(text.value_or(httpStatusText(response.status)), response.status);
    }
}

// The answer of a plain call that must be a JSON object.
Json plainObject(const HttpResponse &response)
{
    const auto body = decodeJson(response);
    if (!body)
        throw ServerFailure(QStringLiteral("response was not JSON"));
    if (!body->is_object())
        throw ServerFailure(QStringLiteral("expected a JSON object"));
    return *body;
}

// Unlike plainObject(), this takes an unreadable body or a non-object as {}, so that the caller
// still gets to see the status.
Json objectOrEmpty(const HttpResponse &response)
{
    auto body = decodeJson(response);
    return body && body->is_object() ? std::move(*body) : Json::object();
}

QByteArray encode(const Json &body)
{
    return QByteArray::fromStdString(body.dump());
}

// Registration refusals that some servers answer with a status of 200.
bool passesConflictTest(const HttpResponse &response)
{
    const auto body = decodeJson(response);
    if (!body || !body->is_object())
        return false;
    const auto isConflictCode = [&](const char *key) {
        const auto found = body->find(key);
        // Compared as a double, so 409 and 409.0 both match; the text "409" does not.
        return found != body->end() && found->is_number() && found->get<double>() == 409;
    };
    if (!isConflictCode("code") && !isConflictCode("Code"))
        return false;
    auto message = body->find("message");
    if (message == body->end() || message->is_null())
        message = body->find("error");
    if (message == body->end())
        return false;
    // The message may be an object or array; written out as JSON text it can still be searched for
    // the two markers.
    const QString written = json::writtenAsText(*message);
    return written.contains(QLatin1String("max_devices")) || written.contains(QLatin1String("different_person"));
}

// Gives an all-digit id as a JSON number and anything else as text: "42" becomes 42, while "a1"
// and "-5" stay texts.
Json challengeIdForAd(const QString &challengeId)
{
    // Checked apart from the conversion because toLongLong also takes signs and surrounding
    // spaces. Digits too long for a qint64 fail the conversion instead and stay a text.
    const bool digits = !challengeId.isEmpty()
        && std::all_of(challengeId.begin(), challengeId.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    bool fits = false;
    const qint64 number = challengeId.toLongLong(&fits);
    if (digits && fits)
        return number;
    return json::toStd(challengeId);
}

} // namespace

// What every call of one client shares. Running calls hold it, so that closing or
// destroying the client frees nothing they use.
class QuillmarApi::Session {
public:
    Session(QString baseUrl, ServerClock &clock, std::shared_ptr<QNetworkAccessManager> client,
            std::chrono::milliseconds timeout)
        : m_baseUrl(std::move(baseUrl)), m_clock(&clock), m_client(std::move(client)), m_timeout(timeout)
    {
    }

    const QString &baseUrl() const { return m_baseUrl; }
    // Null once closed: the clock may go with the services while calls still run.
    ServerClock *clock() const { return m_clock; }
    // Gives up only the session's own share of the HTTP client. A send() already under way holds
    // another and can finish, while a later one fails with NetworkFailure.
    void close()
    {
        m_client.reset();
        m_clock = nullptr;
    }
    void abort()
    {
        // The member is emptied before any reply is aborted, so code that runs as a call ends
        // already finds the session closed. The local share keeps the client alive through the
        // loop.
        const auto client = std::exchange(m_client, {});
        m_clock = nullptr;
        if (!client)
            return;
        // An aborted reply finishes at once, and its call fails and lets go of the client.
        const auto replies = client->findChildren<QNetworkReply *>(Qt::FindDirectChildrenOnly);
        for (QNetworkReply *reply : replies)
            reply->abort();
    }

    QCoro::Task<HttpResponse> send(HttpRequest request);
    QCoro::Task<ApiResult> signedCall(QString path, QString deploymentId, QString keyId, DeviceKeys &deviceKeys,
                                      qint64 orgId, Json body, std::optional<QString> uvKeyId,
                                      std::optional<QString> uvReason);

private:
    // Never changes after construction, so the reference from baseUrl() holds as long as the
    // session does.
    const QString m_baseUrl;
    // Not owned. It can become null during any wait, so a coroutine must test it again after each
    // co_await.
    ServerClock *m_clock;
    // Null marks the session as closed for send().
    std::shared_ptr<QNetworkAccessManager> m_client;
    std::chrono::milliseconds m_timeout;
};

QCoro::Task<HttpResponse> QuillmarApi::Session::send(HttpRequest request)
{
    const auto client = m_client;   // kept until this call ends, whatever close() does meanwhile
    if (!client)
        throw NetworkFailure(QStringLiteral("the HTTP client is closed"));

    QUrl url(m_baseUrl + request.path);
    // The caller has already escaped the query; StrictMode takes it as it stands and does not try
    // to repair it.
    if (!request.query.isEmpty())
        url.setQuery(QString::fromLatin1(request.query), QUrl::StrictMode);
    QNetworkRequest networkRequest(url);
    networkRequest.setRawHeader("Accept", "application/json");
    if (request.body)
        networkRequest.setRawHeader("Content-Type", "application/json; charset=utf-8");
    // These come last, so a request's own header replaces a default one of the same name.
    for (const auto &[name, value] : request.headers)
        networkRequest.setRawHeader(name, value);

    // Held by a smart pointer so that the throws below release the reply as well.
    std::unique_ptr<QNetworkReply, LaterDeleter> reply(
        request.body ? client->post(networkRequest, *request.body) : client->get(networkRequest));

    // The timeout is given to the wait for the response head only; FinishAwaiter, which waits for
    // the rest, gets none.
    if (!co_await HeadAwaiter(reply.get(), m_timeout)) {
        reply->abort();
        throw NetworkFailure(QStringLiteral("the server did not respond in time"));
    }
    co_await FinishAwaiter(reply.get());

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto error = reply->error();
    // Qt also reports HTTP refusals such as 404 as errors, numbered from ContentAccessDenied
    // upwards, and those must reach the accept test below. Lower codes are network and proxy
    // errors. They fail the call even when a status has arrived, as when the connection breaks in
    // the middle of the body.
    if (!status.isValid() || (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied)) {
        if (error == QNetworkReply::SslHandshakeFailedError)
            throw NetworkFailure(QStringLiteral("TLS handshake failed: ") + reply->errorString(), true);
        throw NetworkFailure(reply->errorString());
    }

    // Tested only now because close() may have cleared the clock during the waits. This runs
    // before the accept test, so the Date header of a refused request reaches the clock too.
    if (m_clock)
        m_clock->observeDateHeader(reply->hasRawHeader("Date") ? std::optional(QString::fromLatin1(reply->rawHeader("Date")))
                                                          : std::nullopt);
    HttpResponse response{status.toInt(), reply->readAll(), reply->rawHeader("Content-Type")};
    if (!request.accepts(response.status))
        throwRefused(response);
    co_return response;
}

// Signs the body with the api key, and with the mfa key as well when uvKeyId is given, then posts
// it. The two signed texts differ only in their key id and share nonce and timestamp. deviceKeys
// is a reference and must outlive the call; the other arguments are held by value.
QCoro::Task<ApiResult> QuillmarApi::Session::signedCall(QString path, QString deploymentId, QString keyId,
                                                        DeviceKeys &deviceKeys, qint64 orgId, Json body,
                                                        std::optional<QString> uvKeyId,
                                                        std::optional<QString> uvReason)
{
    // The timestamp comes from the clock, so a closed session is turned away before any key is
    // used.
    if (!m_clock)
        throw NetworkFailure(QStringLiteral("the HTTP client is closed"));
    // Encoded once, because the hash must cover exactly the bytes that are sent.
    const QByteArray bodyText = encode(body);
    // The key id stays empty here; signWith() fills it in for each signature.
    Signing::DeviceRequest canonical{
        .bodyHash = Signing::bodyHash(bodyText),
        .keyId = {},
        .nonce = Signing::nonce(),
        .orgId = orgId,
        .path = path,
        .timestamp = m_clock->unixSeconds(),
    };

    // The closure lives in this coroutine's frame, and each task it returns is awaited before the
    // frame moves on, so the captured references stay valid.
    const auto signWith = [&](DeviceKeyKind kind, QString signingKeyId,
                              std::optional<QString> reason) -> QCoro::Task<QString> {
        // Overwrites the shared canonical text, so the signatures must be made one after the
        // other, never side by side.
        canonical.keyId = std::move(signingKeyId);
        try {
            co_return co_await deviceKeys.sign(deploymentId, kind, Signing::deviceRequestV1(canonical), reason);
        } catch (const DeviceKeyException &error) {
            // Only a missing key means that the device is not enrolled; other key failures pass
            // through unchanged.
            if (error.failure() == DeviceKeyFailure::keyMissing)
                throw NotEnrolledFailure();
            throw;
        }
    };

    std::optional<QString> uvSignature;
    // The mfa signature comes first: if it fails, the api key is not used and nothing is sent.
    // Only this signature is given the reason.
    if (uvKeyId)
        uvSignature = co_await signWith(DeviceKeyKind::mfa, *uvKeyId, uvReason);
    const QString signature = co_await signWith(DeviceKeyKind::api, keyId, std::nullopt);

    // Nonce and timestamp are read from canonical, so the headers state what was signed. A 401 is
    // left to throwRefused(), which tells a revoked device apart; other statuses below 500, and
    // 502 and 503, come back as results.
    HttpRequest request{
        .path = path,
        .body = bodyText,
        .headers = {
            {"X-Quillmar-Device-Alg", "ecdsa-p256"},
            {"X-Quillmar-Device-Org", QByteArray::number(orgId)},
            {"X-Quillmar-Device-Key", keyId.toUtf8()},
            {"X-Quillmar-Device-Nonce", canonical.nonce.toUtf8()},
            {"X-Quillmar-Device-Timestamp", QByteArray::number(canonical.timestamp)},
            {"X-Quillmar-Device-Signature", signature.toUtf8()},
        },
        .accepts = [](int status) { return (status < 500 && status != 401) || status == 502 || status == 503; },
    };
    if (uvSignature)
        request.headers.emplace_back("X-Quillmar-Device-UV-Signature", uvSignature->toUtf8());

    // The session may have been closed while the keys were signing; send() checks for that again.
    const HttpResponse response = co_await send(std::move(request));
    if (response.body.isEmpty())
        co_return ApiResult{Json::object(), response.status};
    const auto answer = decodeJson(response);
    // Only a 2xx has to be JSON. A 503 with an HTML page becomes {} with status 503, and so does
    // an empty body with whatever status it came.
    if (!answer && isSuccess(response.status))
        throw ServerFailure(QStringLiteral("response was not JSON"));
    co_return ApiResult{answer && answer->is_object() ? *answer : Json::object(), response.status};
}

// Without a client a default one is created. The clock is kept as a bare pointer, so it must stay
// alive until close() or abort().
QuillmarApi::QuillmarApi(QString baseUrl, ServerClock &clock, std::shared_ptr<QNetworkAccessManager> client,
                         std::chrono::milliseconds timeout)
    : m_session(std::make_shared<Session>(std::move(baseUrl), clock,
                                          client ? std::move(client) : createPlatformHttpClient(), timeout))
{
}

// Destruction drops this object's share of the session but does not clear the clock in it. If
// calls may still be running when the clock goes away, close() or abort() has to come first.
QuillmarApi::~QuillmarApi() = default;

const QString &QuillmarApi::baseUrl() const
{
    return m_session->baseUrl();
}

void QuillmarApi::close()
{
    m_session->close();
}

void QuillmarApi::abort()
{
    m_session->abort();
}

// Each call below first takes its own share of the session: the client may be closed or
// destroyed while the call waits, and only the session is touched after that.

QCoro::Task<EnrollmentDetails> QuillmarApi::enrollmentDetails(qint64 orgId, QString token)
{
    const auto session = m_session;
    // A 404 is accepted because its body may hold the verdict; without a JSON object in it the
    // call ends in ServerFailure. The token is escaped so that an "&" or "+" in it cannot alter
    // the query.
    HttpRequest request{
        .method = "GET",
        .path = QStringLiteral("/ad/getEnrollmentDetails"),
        .query = "token=" + QUrl::toPercentEncoding(token) + "&orgId=" + QByteArray::number(orgId),
        .accepts = oneOf({200, 404}),
    };
    const HttpResponse response = co_await session->send(std::move(request));
    co_return EnrollmentDetails::fromJson(plainObject(response));
}

QCoro::Task<> QuillmarApi::registerDevice(DeviceRegistration registration)
{
    const auto session = m_session;
    // A list of key and value pairs becomes an object: {{"orgId", 7}} is {"orgId": 7}. Optional
    // members added below are left out when unset, except the push token, which is then sent as an
    // empty text.
    Json body = {{"orgId", registration.orgId}};
    if (registration.tenantId)
        body["tenantId"] = *registration.tenantId;
    body["enrollmentToken"] = json::toStd(registration.enrollmentToken);
    body["pushTransport"] = "fcm";
    body["pushToken"] = json::toStd(registration.pushToken.value_or(QString()));
    body["platform"] = "windows";
    body["deviceName"] = json::toStd(registration.deviceName);
    body["publicKey"] = json::toStd(registration.publicKey);
    body["publicKeyAlg"] = "ecdsa-p256";
    if (registration.appVersion)
        body["appVersion"] = json::toStd(*registration.appVersion);
    if (registration.osVersion)
        body["osVersion"] = json::toStd(*registration.osVersion);
    // Kept in a variable because the fallback request sends the same bytes again.
    const QByteArray bodyText = encode(body);

    HttpRequest request{
        .path = QStringLiteral("/api/v1/device/enroll"),
        .body = bodyText,
        .accepts = oneOf({200, 201, 400, 404, 405, 409}),
    };
    HttpResponse response = co_await session->send(std::move(request));
    // The fallback does not accept these two statuses, so a second 404 ends in ServerFailure
    // instead of another attempt.
    if (response.status == 404 || response.status == 405) {
        // Servers from before the unified enrollment path.
        HttpRequest fallback{
            .path = registration.isAd ? QStringLiteral("/ad/RegisterDevice")
                                      : QStringLiteral("/authentication/push/confirmSetup"),
            .body = bodyText,
            .accepts = oneOf({200, 201, 400, 409}),
        };
        response = co_await session->send(std::move(fallback));
    }

    // Runs for successes too: a 200 with {"code": 409, "message": "max_devices"} ends in
    // MaxDevicesFailure.
    if (response.status == 409 || passesConflictTest(response)) {
        const QString error = errorText(response).value_or(QString());
        if (error.contains(QLatin1String("max_devices")))
            throw MaxDevicesFailure();
        if (error.contains(QLatin1String("different_person")))
            throw DifferentPersonFailure(QStringLiteral("This device is set up for another person."));
        throw ConflictFailure(error.isEmpty() ? QStringLiteral("conflict") : error);
    }
    // Comes after the conflict test, because a 400 can carry a conflict code in its body as well.
    if (response.status == 400)
        throw InviteFailure(errorText(response).value_or(QStringLiteral("invalid or expired token")));
}

QCoro::Task<Json> QuillmarApi::redeemCode(QString code, QString email)
{
    const auto session = m_session;
    // 401 is accepted so that a wrong code gets its own message and not the general unauthorized
    // failure.
    HttpRequest request{
        .path = QStringLiteral("/api/v1/device/redeemCode"),
        .body = encode({{"email", json::toStd(email)}, {"code", json::toStd(code)}}),
        .accepts = oneOf({200, 401, 429, 503}),
    };
    const HttpResponse response = co_await session->send(std::move(request));
    switch (response.status) {
    case 401:
        throw InviteFailure(QStringLiteral("That code did not match. Check the email address and the code."));
    case 429:
        throw ServerFailure(QStringLiteral("Too many attempts. Try again later."), 429);
    case 503:
        throw ServerFailure(QStringLiteral("The server cannot check codes right now."), 503);
    default:
        co_return plainObject(response);
    }
}

QCoro::Task<std::vector<Json>> QuillmarApi::discover(QString email)
{
    const auto session = m_session;
    HttpRequest request{
        .path = QStringLiteral("/api/v1/device/discover"),
        .body = encode({{"email", json::toStd(email)}}),
        .accepts = oneOf({200, 404, 503}),
    };
    const HttpResponse response = co_await session->send(std::move(request));
    // 404 and 503 count as no organisations found, not as failures.
    if (response.status != 200)
        co_return std::vector<Json>{};
    const auto body = decodeJson(response);
    if (!body)
        throw JsonFormatError("the organisation list was not JSON");
    if (!body->is_object())
        co_return std::vector<Json>{};

    const auto orgs = body->find("orgs");
    // A body without an "orgs" array is itself the single entry.
    if (orgs == body->end() || !orgs->is_array())
        co_return std::vector<Json>{*body};
    std::vector<Json> entries;
    for (const Json &org : *orgs) {
        if (!org.is_object())
            continue;
        // Shared values go in first and the organisation's own members overwrite them: with
        // baseUrl A outside and B inside, the entry has B. A value missing outside starts as null.
        Json entry = {{"baseUrl", body->value("baseUrl", Json())}, {"email", body->value("email", Json())}};
        for (const auto &[key, value] : org.items())
            entry[key] = value;
        entries.push_back(std::move(entry));
    }
    co_return entries;
}

QCoro::Task<ApiResult> QuillmarApi::deviceLogin(Json body)
{
    // A plain function that passes on the task; signInStep() takes the share of the session.
    return signInStep(QStringLiteral("/api/v1/device/login"), std::move(body));
}

QCoro::Task<ApiResult> QuillmarApi::appSignInExchange(Json body)
{
    return signInStep(QStringLiteral("/api/v1/device/appSignIn/exchange"), std::move(body));
}

QCoro::Task<ApiResult> QuillmarApi::signInStep(QString path, Json body)
{
    const auto session = m_session;
    HttpRequest request{
        .path = std::move(path),
        .body = encode(body),
        .accepts = belowServerErrorsOr503,
    };
    const HttpResponse response = co_await session->send(std::move(request));
    // Status and body go back together, since a refused sign-in is an answer the caller has to
    // read.
    co_return ApiResult{objectOrEmpty(response), response.status};
}

QCoro::Task<> QuillmarApi::resetPassword(QString email, qint64 orgId)
{
    const auto session = m_session;
    // Keeps the default accepts, so anything but a 2xx throws; the body of a success is ignored.
    HttpRequest request{
        .path = QStringLiteral("/api/v1/device/resetPassword"),
        .body = encode({{"orgId", orgId}, {"email", json::toStd(email)}}),
    };
    co_await session->send(std::move(request));
}

QCoro::Task<Challenge> QuillmarApi::getChallenge(QString challengeId, QString fetchToken, QString flow, qint64 orgId)
{
    const auto session = m_session;
    HttpRequest request{
        .path = QStringLiteral("/authentication/push/getChallenge"),
        .body = encode({{"orgId", orgId}, {"flow", json::toStd(flow)}, {"challengeId", json::toStd(challengeId)},
                        {"fetchToken", json::toStd(fetchToken)}}),
    };
    const HttpResponse response = co_await session->send(std::move(request));
    const Json object = plainObject(response);
    Challenge challenge = Challenge::fromJson(object);
    // Without the remaining seconds the expiry says nothing about the server's "now".
    const auto secondsRemaining = json::lenientInt(object, "secondsRemaining");
    // The clock is fetched after the wait and may be null by now. An expiry of 12:01:00 with 45
    // seconds remaining puts the server's time at 12:00:15.
    if (challenge.status == ChallengeStatus::pending && challenge.expiresAt && secondsRemaining && session->clock())
        session->clock()->observeChallenge(*challenge.expiresAt, *secondsRemaining);
    co_return challenge;
}

QCoro::Task<> QuillmarApi::respond(ChallengeAnswer answer)
{
    const auto session = m_session;
    Json body = Json::object();
    // The two endpoints name the challenge differently, and only the AD one is sent the
    // organisation.
    if (answer.isAd) {
        body["orgId"] = answer.orgId;
        body["adChallengeId"] = challengeIdForAd(answer.challengeId);
    } else {
        body["challengeId"] = json::toStd(answer.challengeId);
    }
    body["approved"] = answer.approved;
    body["signature"] = json::toStd(answer.signature);
    body["signedAt"] = json::toStd(answer.signedAt);
    body["signatureVersion"] = answer.signatureVersion;
    if (answer.matchChoice)
        body["matchChoice"] = *answer.matchChoice;
    body["userVerified"] = answer.userVerified;
    body["keyId"] = json::toStd(answer.keyId);

    HttpRequest request{
        .path = answer.isAd ? QStringLiteral("/ad/RespondMFAChallenge") : QStringLiteral("/authentication/push/respond"),
        .body = encode(body),
        .accepts = [](int status) { return isSuccess(status) || status == 400 || status == 409; },
    };
    const HttpResponse response = co_await session->send(std::move(request));
    if (response.status == 409)
        throw AlreadyResolvedFailure(errorText(response).value_or(QStringLiteral("This request was already answered.")));
    // A 400 has two meanings. One whose text contains "number matching" stays a ServerFailure; any
    // other, also one without a text, counts as an expired challenge.
    if (response.status == 400) {
        const QString error = errorText(response).value_or(QStringLiteral("challenge expired"));
        if (error.contains(QLatin1String("number matching")))
            throw ServerFailure(error, 400);
        throw ChallengeExpiredFailure(error);
    }
    const auto result = decodeJson(response);
    // An approval can be answered with a success status and still be denied, which is reported as
    // a wrong number. A denial is not tested, since "denied" is no contradiction there, and an
    // unreadable body counts as accepted.
    if (answer.approved && result && result->is_object() && result->value("status", Json()) == "denied")
        throw WrongNumberFailure();
}

QCoro::Task<ApiResult> QuillmarApi::signedCall(QString path, QString deploymentId, QString keyId,
                                               DeviceKeys &deviceKeys, qint64 orgId, Json body,
                                               std::optional<QString> uvKeyId, std::optional<QString> uvReason)
{
    const auto session = m_session;
    // Awaited here, not just returned, so that the local share keeps the session alive until the
    // inner call has finished with it.
    co_return co_await session->signedCall(std::move(path), std::move(deploymentId), std::move(keyId), deviceKeys,
                                           orgId, std::move(body), std::move(uvKeyId), std::move(uvReason));
}

QCoro::Task<Json> QuillmarApi::signedPost(QString path, QString deploymentId, QString keyId, DeviceKeys &deviceKeys,
                                          qint64 orgId, Json body)
{
    const auto session = m_session;
    const ApiResult result = co_await session->signedCall(std::move(path), std::move(deploymentId), std::move(keyId),
                                                          deviceKeys, orgId, std::move(body), std::nullopt,
                                                          std::nullopt);
    if (isSuccess(result.status))
        co_return result.body;
    // Looks at "error" alone, without the other keys that errorText() tries.
    const auto found = result.body.find("error");
    const auto error = found != result.body.end() && found->is_string() ? std::optional(json::toQString(*found))
                                                                         : std::nullopt;
    // A 401 does not get this far, as the session's signedCall() has already thrown for it. A 503
    // without an error text is reported as "HTTP 503".
    switch (result.status) {
    case 409:
        throw ConflictFailure(error.value_or(QStringLiteral("already claimed")));
    case 400:
        throw InviteFailure(error.value_or(QStringLiteral("bad request")));
    case 403:
        throw UnauthorizedFailure(error.value_or(QStringLiteral("forbidden")));
    default:
        throw ServerFailure(error.value_or(httpStatusText(result.status)), result.status);
    }
}

} // namespace quillmar
