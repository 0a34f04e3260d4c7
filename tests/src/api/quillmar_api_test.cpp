/*
 * Runs the device API client against a fake server on real HTTP connections and checks both ends:
 * the request as the server recorded it, and the result, typed failure or clock offset the client
 * made of the answer. A typical test programs an answer for a path, drives a client coroutine to
 * its end with runTask, and then inspects the server's last request for that path. The fixture's
 * parts share state, so a programmed answer stays in force for later calls, and a clock offset
 * learned from one answer shapes the timestamps of the next signed request. Signed calls need
 * enroll() first, and a Windows Hello key can be registered only after that, because the server
 * files it under the api key's id.
 */
#include "api/api_failure.h"
#include "api/http_client.h"
#include "api/quillmar_api.h"
#include "crypto/windows_device_keys.h"

#include "support/fake_clock.h"
#include "support/fake_device_key_host.h"
#include "support/fake_hello_signing_keys.h"
#include "support/fake_org_server.h"
#include "support/fake_preferences.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <gtest/gtest.h>

#include <functional>

namespace quillmar {
namespace {

using namespace std::chrono_literals;
using test::FakeOrgServer;
using test::runTask;
using test::waitUntil;
using test::ServerAnswer;

// Keys are stored and looked up under this name, so enrollment and the signed calls of a test must
// both use it.
const QString deployment = QStringLiteral("d1");
const QString accountsList = QStringLiteral("/api/v1/device/accounts/list");

// The body ends at its first NUL byte, since it is copied from a C string. The default content
// type names no charset, which the tests of text decoding depend on.
ServerAnswer answer(int status, const char *body, const char *contentType = "application/json")
{
    return ServerAnswer{status, QByteArray(body), QByteArray(contentType)};
}

// The failure a task ends with, as its text form ("Class: message"); empty when it succeeds.
template<typename T>
QString failureText(QCoro::Task<T> task)
{
    try {
        // The task's value is dropped; only the way it ends matters. An exception that is not an
        // ApiFailure passes through and fails the calling test.
        runTask(std::move(task));
    } catch (const ApiFailure &failure) {
        return failure.toString();
    }
    // A null QString compares equal to an empty one, so table rows can write success as "".
    return {};
}

// The status of a ServerFailure, which its text form does not always show: "ServerFailure: E"
// could be any status. No value means that the task succeeded; failures of other types propagate
// to the test.
std::optional<int> failureStatus(QCoro::Task<> task)
{
    try {
        runTask(std::move(task));
    } catch (const ServerFailure &failure) {
        return failure.status();
    }
    return std::nullopt;
}

// Sends every request body with one byte changed after it was signed.
class TamperingNetworkAccessManager : public QNetworkAccessManager {
protected:
    // The manager's requests all pass through this hook, after the client has computed its
    // signature headers, so the change made here is one that the signature does not cover.
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *outgoing) override
    {
        // Requests without a body, such as a GET, have nothing to alter and go through unchanged.
        if (!outgoing)
            return QNetworkAccessManager::createRequest(operation, request, outgoing);
        QByteArray body = outgoing->readAll();
        // Both words have four letters, so the body keeps its length and stays valid JSON; only
        // its content disagrees with the signature.
        body.replace("Desk", "Evil");
        // The upload reads from this buffer after the function has returned, so it cannot be a
        // local object. The manager owns it and deletes it when it is destroyed itself.
        auto *tampered = new QBuffer(this);
        tampered->setData(body);
        tampered->open(QIODevice::ReadOnly);
        return QNetworkAccessManager::createRequest(operation, request, tampered);
    }
};

// A TLS server on 127.0.0.1 whose certificate nobody trusts: it signed it itself.
class SelfSignedTlsServer : public QTcpServer {
public:
    // Makes a fresh P-256 key and a certificate for it in memory, hands both to Qt as PEM text and
    // starts listening, so that no key files are needed on disk.
    SelfSignedTlsServer()
    {
        std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
        std::unique_ptr<X509, decltype(&X509_free)> certificate(X509_new(), X509_free);
        // X.509 versions count from zero, so 2 stands for version 3.
        X509_set_version(certificate.get(), 2);
        ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1);
        // The validity runs from one minute ago to one hour ahead of now, so the dates give no
        // reason to refuse the certificate and only its missing issuer does.
        X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60);
        X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 3600);
        X509_set_pubkey(certificate.get(), key.get());
        // This pointer belongs to the certificate and must not be freed. Entries added through it
        // change the certificate's own subject.
        X509_NAME *name = X509_get_subject_name(certificate.get());
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("127.0.0.1"), -1,
                                   -1, 0);
        // Using the subject as issuer is what makes the certificate self-signed, together with
        // signing it by its own key below.
        X509_set_issuer_name(certificate.get(), name);
        // The signature covers the fields set above, so signing has to come after the last of
        // them.
        X509_sign(certificate.get(), key.get(), EVP_sha256());

        std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
        PEM_write_bio_X509(pem.get(), certificate.get());
        PEM_write_bio_PrivateKey(pem.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        // BIO_get_mem_data yields a pointer into the BIO's own buffer; the QByteArray below copies
        // the bytes, so they outlive the BIO.
        char *data = nullptr;
        const long length = BIO_get_mem_data(pem.get(), &data);
        const QByteArray text(data, length);
        // The text holds a certificate block followed by a private key block, and each Qt class
        // picks out the block that it understands.
        m_certificate = QSslCertificate(text);
        m_key = QSslKey(text, QSsl::Ec);
        // Without a port argument the system picks a free one, so test runs side by side do not
        // collide.
        listen(QHostAddress::LocalHost);
    }

    // The port is known because the constructor has already begun to listen.
    QString baseUrl() const { return QStringLiteral("https://127.0.0.1:%1").arg(serverPort()); }

protected:
    // Replaces the plain sockets that QTcpServer would create with TLS ones. The server is the
    // parent of each socket and deletes it.
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QSslSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Certificate and key must be in place before the handshake starts, because the server
        // side presents them in it.
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->startServerEncryption();
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// The common setting of the API tests: a computer with its clock, preferences and keys, a server
// with a clock of its own, and a client between them. Members are built in the order of
// declaration and destroyed in reverse, so each one must stay below those it is constructed from.
class QuillmarApiTest : public ::testing::Test {
protected:
    QuillmarApiTest()
    {
        // The device API's paths these tests call merely succeed; any other path answers 404.
        for (const char *path : {"/api/v1/device/accounts/list", "/api/v1/device/activity", "/api/v1/device/rename",
                                 "/api/v1/device/siblings/revoke", "/api/v1/device/resetPassword"})
            server.answer(QString::fromLatin1(path), ServerAnswer{});
    }

    // Registers this computer's api key with the server, as enrollment does.
    QString enroll()
    {
        // The key's id is returned because signed calls name the key by it, while the server only
        // receives the public half.
        const DevicePublicKey key = runTask(keys.ensure(deployment, DeviceKeyKind::api));
        server.trustDeviceKey(key.publicKey);
        return key.keyId;
    }

    // A Windows Hello key that the server knows for the enrolled api key.
    QString enrollWindowsHello(const QString &apiKeyId)
    {
        const DevicePublicKey key = runTask(keys.ensure(deployment, DeviceKeyKind::mfa));
        // The server links this key to the api key's id, so enroll() has to run first and its
        // result be passed in here.
        server.trustUserVerificationKey(apiKeyId, key.publicKey);
        return key.keyId;
    }

    // The computer and the server have separate clocks that start at the same time. Advancing only
    // serverTime creates the skew that the tests expect ServerClock to measure.
    test::FakeClock device;
    test::FakeClock serverTime;
    test::FakePreferences prefs;
    ServerClock clock{prefs, device};
    FakeOrgServer server{serverTime};
    std::optional<QuillmarApi> api{std::in_place, server.baseUrl(), clock};
    engine::BinaryMessenger messenger;
    test::FakeDeviceKeyHost host{messenger};
    test::FakeHelloSigningKeys hello;
    WindowsDeviceKeys keys{messenger, hello, device};
};

TEST(ApiFailures, TextForms)
{
    // The TLS flag is not part of the text form, so tests that care about it have to read tls().
    EXPECT_EQ(NetworkFailure(QStringLiteral("down"), true).toString(), QStringLiteral("NetworkFailure: down"));
    EXPECT_STREQ(NotEnrolledFailure().what(), "NotEnrolledFailure: no key for this deployment");
    EXPECT_EQ(WrongNumberFailure().toString(),
              QStringLiteral("WrongNumberFailure: The number didn't match, so the request was denied."));
    // The message "m" shows up in neither text: the user's wording depends only on whether the
    // other person's address is known.
    EXPECT_EQ(DifferentPersonFailure(QStringLiteral("m")).userMessage(),
              QStringLiteral("This computer is set up for another person. A computer can hold one person's accounts. "
                             "Remove the accounts on it first to add someone else."));
    EXPECT_EQ(DifferentPersonFailure(QStringLiteral("m"), QStringLiteral("ann@x")).userMessage(),
              QStringLiteral("This computer is set up for ann@x. A computer can hold one person's accounts, in any "
                             "number of tenants. Remove ann@x's accounts first to add someone else."));
}

TEST_F(QuillmarApiTest, PlainCallsSendTheirExactRequests)
{
    // Each row pairs a call with the exact bytes it must send. Bodies are compared as raw text, so
    // the order of members, the lack of spaces and the left-out members all count.
    const struct {
        const char *name;
        std::function<void(QuillmarApi &)> call;
        const char *method;
        const char *path;
        const char *body;   // nullptr: no body
    } cases[] = {
        {"registration",
         [](QuillmarApi &a) {
             // A missing push token is still sent, as an empty string. The isAd flag is not sent
             // at all; it matters only for the choice of a fallback path.
             runTask(a.registerDevice({.appVersion = "3.4.4", .deviceName = "Desk", .enrollmentToken = "tok",
                                        .isAd = true, .orgId = 3, .osVersion = "Windows 11", .publicKey = "PK",
                                        .pushToken = std::nullopt, .tenantId = 9}));
         },
         "POST", "/api/v1/device/enroll",
         R"({"orgId":3,"tenantId":9,"enrollmentToken":"tok","pushTransport":"fcm","pushToken":"","platform":"windows",)"
         R"("deviceName":"Desk","publicKey":"PK","publicKeyAlg":"ecdsa-p256","appVersion":"3.4.4","osVersion":"Windows 11"})"},
        {"registration without optional members",
         [](QuillmarApi &a) {
             // The unset tenant, app version and OS version vanish from the body instead of being
             // sent as null or empty.
             runTask(a.registerDevice({.deviceName = "Desk", .enrollmentToken = "tok", .orgId = 3, .publicKey = "PK",
                                        .pushToken = "fcm-token"}));
         },
         "POST", "/api/v1/device/enroll",
         R"({"orgId":3,"enrollmentToken":"tok","pushTransport":"fcm","pushToken":"fcm-token","platform":"windows",)"
         R"("deviceName":"Desk","publicKey":"PK","publicKeyAlg":"ecdsa-p256"})"},
        {"code", [](QuillmarApi &a) { runTask(a.redeemCode("ABCD1234", "ann@x")); }, "POST",
         "/api/v1/device/redeemCode", R"({"email":"ann@x","code":"ABCD1234"})"},
        {"discovery", [](QuillmarApi &a) { runTask(a.discover("ann@x")); }, "POST",
         "/api/v1/device/discover", R"({"email":"ann@x"})"},
        {"login", [](QuillmarApi &a) { runTask(a.deviceLogin({{"step", "poll"}, {"loginTicket", "t"}})); },
         "POST", "/api/v1/device/login", R"({"step":"poll","loginTicket":"t"})"},
        {"sign-in exchange",
         [](QuillmarApi &a) { runTask(a.appSignInExchange({{"code", "c"}, {"codeVerifier", "v"}})); },
         "POST", "/api/v1/device/appSignIn/exchange", R"({"code":"c","codeVerifier":"v"})"},
        {"password reset", [](QuillmarApi &a) { runTask(a.resetPassword("ann@x", 4)); }, "POST",
         "/api/v1/device/resetPassword", R"({"orgId":4,"email":"ann@x"})"},
        {"request fetch", [](QuillmarApi &a) { runTask(a.getChallenge("c1", "ft", "ad", 4)); }, "POST",
         "/authentication/push/getChallenge", R"({"orgId":4,"flow":"ad","challengeId":"c1","fetchToken":"ft"})"},
        {"directory answer with a number",
         [](QuillmarApi &a) {
             // A directory challenge id made of digits is sent as a JSON number: "4711" becomes
             // 4711, without quotes.
             runTask(a.respond({.approved = true, .challengeId = "4711", .isAd = true, .keyId = "K", .matchChoice = 42,
                                 .orgId = 4, .signature = "S", .signatureVersion = 3,
                                 .signedAt = "2025-03-04T05:06:07Z", .userVerified = false}));
         },
         "POST", "/ad/RespondMFAChallenge",
         R"({"orgId":4,"adChallengeId":4711,"approved":true,"signature":"S","signedAt":"2025-03-04T05:06:07Z",)"
         R"("signatureVersion":3,"matchChoice":42,"userVerified":false,"keyId":"K"})"},
        {"directory answer with a text id",
         [](QuillmarApi &a) {
             // An id that is not a number, here "a7", stays text. The unset signature version goes
             // out as 2, and the unset matchChoice is left out.
             runTask(a.respond({.approved = false, .challengeId = "a7", .isAd = true, .keyId = "K", .orgId = 4,
                                 .signature = "S", .signedAt = "T"}));
         },
         "POST", "/ad/RespondMFAChallenge",
         R"({"orgId":4,"adChallengeId":"a7","approved":false,"signature":"S","signedAt":"T","signatureVersion":2,)"
         R"("userVerified":false,"keyId":"K"})"},
        {"push answer",
         [](QuillmarApi &a) {
             // The push route names the id challengeId instead of adChallengeId, and it omits
             // orgId even though the caller has set it.
             runTask(a.respond({.approved = true, .challengeId = "c9", .keyId = "J", .orgId = 4, .signature = "S",
                                 .signedAt = "T", .userVerified = true}));
         },
         "POST", "/authentication/push/respond",
         R"({"challengeId":"c9","approved":true,"signature":"S","signedAt":"T","signatureVersion":2,)"
         R"("userVerified":true,"keyId":"J"})"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the call, since a path with no programmed answer gives 404.
        server.answer(QString::fromLatin1(c.path), ServerAnswer{});
        c.call(*api);
        const auto *request = server.last(QString::fromLatin1(c.path));
        // Stops the test here if the request went to another path, because the checks below
        // dereference the pointer.
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->method, c.method);
        EXPECT_EQ(request->body, QByteArray(c.body));
        EXPECT_EQ(request->header("Accept"), "application/json");
        EXPECT_EQ(request->header("Content-Type"), "application/json; charset=utf-8");
    }
}

TEST_F(QuillmarApiTest, EnrollmentDetailsAreAQueryWithoutBody)
{
    // For this call a 404 is an answer to be read and not a failure: its reason member ends up in
    // the returned details.
    server.answer(QStringLiteral("/ad/getEnrollmentDetails"), answer(404, R"({"reason": "expired"})"));

    const EnrollmentDetails details = runTask(api->enrollmentDetails(5, QStringLiteral("a+b/c=&d")));

    EXPECT_EQ(details.reason, InviteReason::expired);
    const auto *request = server.last(QStringLiteral("/ad/getEnrollmentDetails"));
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->method, "GET");
    // The token contains +, /, = and & on purpose. Put into the URL unescaped, the & would end the
    // value early, so getting the whole token back shows that it was percent-encoded.
    EXPECT_EQ(request->query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), QStringLiteral("a+b/c=&d"));
    EXPECT_EQ(request->query.queryItemValue(QStringLiteral("orgId")), QStringLiteral("5"));
    EXPECT_TRUE(request->body.isEmpty());
    // A GET carries no body, so it must not announce a type for one.
    EXPECT_EQ(request->header("Content-Type"), std::nullopt);
}

TEST_F(QuillmarApiTest, RefusingStatusesBecomeTypedFailures)
{
    // A 401 means a revoked device only if its text says device_revoked, be it in error, message
    // or reason; an empty error is passed over. Any other 401, and a 403, drop the server's text.
    // 400 and 409 have failure types of their own, and the remaining statuses become ServerFailure
    // with the error text or, without one, "HTTP" and the number. The 302 row shows that redirects
    // are reported and not followed.
    const struct {
        ServerAnswer answer;
        const char *failure;
        std::optional<int> status;
    } cases[] = {
        {answer(401, R"({"error": "device_revoked"})"), "DeviceRevokedFailure: device_revoked", {}},
        {answer(401, R"({"message": "device_revoked"})"), "DeviceRevokedFailure: device_revoked", {}},
        {answer(401, R"({"error": "", "reason": "device_revoked"})"), "DeviceRevokedFailure: device_revoked", {}},
        {answer(401, R"({"error": "expired_token"})"), "UnauthorizedFailure: unauthorized", {}},
        {answer(403, R"({"error": "nope"})"), "UnauthorizedFailure: unauthorized", {}},
        {answer(400, R"({"error": "bad token"})"), "InviteFailure: bad token", {}},
        {answer(400, ""), "InviteFailure: bad request", {}},
        {answer(409, "{}"), "ConflictFailure: conflict", {}},
        {answer(409, R"({"reason": "taken"})"), "ConflictFailure: taken", {}},
        {answer(500, R"({"error": "E"})"), "ServerFailure: E", 500},
        {answer(404, "<html>not here</html>", "text/html"), "ServerFailure: HTTP 404", 404},
        {answer(422, "{\"error\": \"caf\xe9\"}", "application/json; charset=iso-8859-1"), "ServerFailure: caf\u00e9", 422},
        {answer(422, "{\"error\": \"caf\xe9\"}"), "ServerFailure: HTTP 422", 422},   // not UTF-8: no error text
        {answer(302, ""), "ServerFailure: HTTP 302", 302},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        server.answer(QStringLiteral("/api/v1/device/resetPassword"), c.answer);
        EXPECT_EQ(failureText(api->resetPassword(QStringLiteral("a@x"), 1)), QString::fromUtf8(c.failure));
        if (c.status) {
            // Sends the request a second time, because the first failure was reduced to its text.
            // The programmed answer still stands, so both calls see the same one.
            EXPECT_EQ(failureStatus(api->resetPassword(QStringLiteral("a@x"), 1)), c.status);
        }
    }
}

TEST_F(QuillmarApiTest, PlainObjectAnswersMustBeJsonObjects)
{
    const QString fetch = QStringLiteral("/authentication/push/getChallenge");
    // Starts a new call on each use, since runTask consumes the task it is given.
    const auto challenge = [&] { return api->getChallenge(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("ad"), 1); };

    // An array is valid JSON but not an object, so it gets a different message from the unparsable
    // text below.
    server.answer(fetch, answer(200, "[1]"));
    EXPECT_EQ(failureText(challenge()), QStringLiteral("ServerFailure: expected a JSON object"));
    server.answer(fetch, answer(200, "not json"));
    EXPECT_EQ(failureText(challenge()), QStringLiteral("ServerFailure: response was not JSON"));
    // No charset is named here, so the two bytes c3 a9 are read as UTF-8 and give one é.
    server.answer(fetch, answer(200, "{\"requester\": \"Jos\xc3\xa9\"}"));
    EXPECT_EQ(runTask(challenge()).requester, QStringLiteral("Jos\u00e9"));
    // Here the header names the charset, and the single byte e9 gives the same é. The parameter is
    // recognised without a space after the semicolon and in capitals.
    server.answer(fetch, answer(200, "{\"requester\": \"Jos\xe9\"}", "application/json;charset=ISO-8859-1"));
    EXPECT_EQ(runTask(challenge()).requester, QStringLiteral("Jos\u00e9"));
    // A number where text belongs is refused with JsonTypeError; it is not turned into "5".
    server.answer(fetch, answer(200, R"({"requester": 5})"));
    EXPECT_THROW(runTask(challenge()), JsonTypeError);
}

TEST_F(QuillmarApiTest, FetchedPendingRequestsSetTheServerClock)
{
    const QString fetch = QStringLiteral("/authentication/push/getChallenge");
    const auto challenge = [&] { return api->getChallenge(QStringLiteral("c"), QStringLiteral("t"), QStringLiteral("ad"), 1); };
    serverTime.advance(45'000);   // the Date header says +45 s

    server.answer(fetch, answer(200, R"({"status": "pending", "expiresAt": "2026-01-15T12:01:40Z", "secondsRemaining": 20})"));
    runTask(challenge());
    // Expiry 12:01:40 less the remaining 20 s puts the server at 12:01:20, which is 80 s ahead of
    // the computer's 12:00:00. The date header alone would say 12:00:45.
    EXPECT_EQ(clock.offset(), 80s);   // the expiry less 20 s, which beats the date header

    // Without the remaining seconds only the date header speaks.
    server.answer(fetch, answer(200, R"({"status": "pending", "expiresAt": "2026-01-15T12:01:40Z"})"));
    runTask(challenge());
    // The offset falls from 80 s to 45 s: a newer answer replaces the older estimate, even one
    // that came from a better source.
    EXPECT_EQ(clock.offset(), 45s);

    // A request that is already answered has no running countdown. Calculating with its 0 s anyway
    // would give 12:01:40, an offset of 100 s, so the unchanged 45 s shows that the expiry was
    // ignored.
    server.answer(fetch, answer(200, R"({"status": "approved", "expiresAt": "2026-01-15T12:01:40Z", "secondsRemaining": 0})"));
    runTask(challenge());
    EXPECT_EQ(clock.offset(), 45s);
}

TEST_F(QuillmarApiTest, CallsWithTheirOwnStatusRules)
{
    const QString code = QStringLiteral("/api/v1/device/redeemCode");
    const auto redeem = [&] { return api->redeemCode(QStringLiteral("C"), QStringLiteral("e")); };
    // While a code is being redeemed there is no device to be unauthorized, so a 401 means a wrong
    // code. 429 and 503 get texts of their own in the same way, even though the bodies here are
    // empty objects.
    server.answer(code, answer(401, "{}"));
    EXPECT_EQ(failureText(redeem()), QStringLiteral("InviteFailure: That code did not match. Check the email address and the code."));
    server.answer(code, answer(429, "{}"));
    EXPECT_EQ(failureText(redeem()), QStringLiteral("ServerFailure: Too many attempts. Try again later."));
    server.answer(code, answer(503, "{}"));
    EXPECT_EQ(failureText(redeem()), QStringLiteral("ServerFailure: The server cannot check codes right now."));
    server.answer(code, answer(200, R"({"deepLink": "quillmar://enroll?d=x"})"));
    EXPECT_EQ(runTask(redeem())["deepLink"], "quillmar://enroll?d=x");

    const QString login = QStringLiteral("/api/v1/device/login");
    // A login step returns 422 and 503 together with the body instead of throwing, so that the
    // caller can act on the error text. A 500 is still a failure.
    server.answer(login, answer(422, R"({"error": "wrong_password"})"));
    ApiResult result = runTask(api->deviceLogin(Json::object()));
    EXPECT_EQ(result.status, 422);
    EXPECT_EQ(result.body["error"], "wrong_password");
    // A body that is not JSON does not spoil a returned 503; the result just carries an empty
    // body.
    server.answer(login, answer(503, "busy", "text/plain"));
    result = runTask(api->deviceLogin(Json::object()));
    EXPECT_EQ(result.status, 503);
    EXPECT_TRUE(result.body.empty());
    server.answer(login, answer(500, "{}"));
    EXPECT_EQ(failureText(api->deviceLogin(Json::object())), QStringLiteral("ServerFailure: HTTP 500"));
}

TEST_F(QuillmarApiTest, DiscoveryMergesEachOrganisationIntoTheTopLevel)
{
    const QString discover = QStringLiteral("/api/v1/device/discover");
    const auto run = [&] { return runTask(api->discover(QStringLiteral("e"))); };

    // The organisation's own members win over the top level, so email becomes "f" while baseUrl is
    // inherited. The orgs list itself is dropped, and the element 5 is skipped because it is not
    // an object.
    server.answer(discover, answer(200, R"({"baseUrl": "https://b", "email": "e", "orgs": [{"orgId": 3, "email": "f"}, 5]})"));
    auto entries = run();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dump(), R"({"baseUrl":"https://b","email":"f","orgId":3})");

    // When orgs is not a list, the top-level object counts as the single entry and keeps its
    // members, the null included.
    server.answer(discover, answer(200, R"({"baseUrl": "https://b", "orgs": null})"));
    entries = run();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dump(), R"({"baseUrl":"https://b","orgs":null})");

    // An answer that is not an object and a refusing status both mean that nothing was found, and
    // neither raises a failure.
    for (const auto &empty : {answer(200, "[]"), answer(404, "{}"), answer(503, "")}) {
        server.answer(discover, empty);
        EXPECT_TRUE(run().empty());
    }
    // A success status with unparsable text is different: it throws, so a web page in place of the
    // API is not mistaken for an empty result.
    server.answer(discover, answer(200, "<html>"));
    EXPECT_THROW(run(), JsonFormatError);
}

TEST_F(QuillmarApiTest, RegistrationFallsBackToTheOlderPaths)
{
    const QString enroll = QStringLiteral("/api/v1/device/enroll");
    const auto registerAs = [&](bool isAd) {
        return api->registerDevice({.deviceName = "Desk", .enrollmentToken = "tok", .isAd = isAd, .orgId = 3,
                                    .publicKey = "PK"});
    };

    // Either 405 or 404 on the current path sends the registration on to an older path, which isAd
    // selects.
    server.answer(enroll, answer(405, ""));
    // The older directory path reports refusals inside a 200 answer, with a capital C in Code. The
    // longer message is reduced to "max_devices" in the failure.
    server.answer(QStringLiteral("/ad/RegisterDevice"), answer(200, R"({"Code": 409, "message": "max_devices reached"})"));
    EXPECT_EQ(failureText(registerAs(true)), QStringLiteral("MaxDevicesFailure: max_devices"));
    // The fallback repeats the same body byte for byte; only the path changes.
    EXPECT_EQ(server.last(QStringLiteral("/ad/RegisterDevice"))->body, server.last(enroll)->body);

    server.answer(enroll, answer(404, ""));
    server.answer(QStringLiteral("/authentication/push/confirmSetup"), answer(201, ""));
    EXPECT_EQ(failureText(registerAs(false)), QString());
    EXPECT_EQ(server.count(QStringLiteral("/authentication/push/confirmSetup")), 1);
    // The one request counted here is from the first half of the test, so a registration without
    // isAd did not try the directory path.
    EXPECT_EQ(server.count(QStringLiteral("/ad/RegisterDevice")), 1);
}

TEST_F(QuillmarApiTest, RegistrationRefusals)
{
    // A 200 counts as a refusal only if its code is the number 409 and its message mentions
    // max_devices; a null message gives way to error. With another message, or with the code as
    // the text "409", the device is registered. An empty 201 is a success too.
    const struct {
        ServerAnswer answer;
        const char *failure;   // empty: registered
    } cases[] = {
        {answer(409, ""), "ConflictFailure: conflict"},
        {answer(409, R"({"error": "already enrolled"})"), "ConflictFailure: already enrolled"},
        {answer(409, R"({"error": "different_person"})"), "DifferentPersonFailure: This device is set up for another person."},
        {answer(200, R"({"code": 409, "message": null, "error": "max_devices"})"), "MaxDevicesFailure: max_devices"},
        {answer(200, R"({"code": 409, "message": "other"})"), ""},
        {answer(200, R"({"code": "409", "message": "max_devices"})"), ""},
        {answer(400, "{}"), "InviteFailure: invalid or expired token"},
        {answer(400, R"({"reason": "used"})"), "InviteFailure: used"},
        {answer(201, ""), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        server.answer(QStringLiteral("/api/v1/device/enroll"), c.answer);
        EXPECT_EQ(failureText(api->registerDevice({.deviceName = "Desk", .orgId = 3, .publicKey = "PK"})),
                  QString::fromUtf8(c.failure));
    }
}

TEST_F(QuillmarApiTest, AnswerOutcomes)
{
    const QString respond = QStringLiteral("/authentication/push/respond");
    // Takes only the user's decision, because the same server answer can mean different things for
    // an approval and a denial.
    const auto answerRequest = [&](bool approved) {
        return api->respond({.approved = approved, .challengeId = "c", .keyId = "K", .orgId = 1, .signature = "S",
                             .signedAt = "T"});
    };
    // A "denied" status is a wrong number only if the user approved; after a denial it is the
    // expected outcome. A 400 without error text means that the request expired, while one with a
    // text passes it on as a ServerFailure. A 200 needs no JSON body.
    const struct {
        ServerAnswer answer;
        bool approved;
        const char *failure;
    } cases[] = {
        {answer(200, R"({"status": "denied"})"), true, "WrongNumberFailure: The number didn't match, so the request was denied."},
        {answer(200, R"({"status": "denied"})"), false, ""},
        {answer(200, "OK", "text/plain"), true, ""},
        {answer(409, "{}"), true, "AlreadyResolvedFailure: This request was already answered."},
        {answer(400, "{}"), true, "ChallengeExpiredFailure: challenge expired"},
        {answer(400, R"({"error": "number matching required"})"), true, "ServerFailure: number matching required"},
        {answer(404, "{}"), true, "ServerFailure: HTTP 404"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        server.answer(respond, c.answer);
        EXPECT_EQ(failureText(answerRequest(c.approved)), QString::fromUtf8(c.failure));
    }
}

TEST_F(QuillmarApiTest, ASignedRequestCarriesAVerifiableSignature)
{
    const QString keyId = enroll();
    server.answer(accountsList, answer(200, R"({"accounts": []})"));

    // No body is passed, yet the request carries "{}", so the signature always covers a JSON
    // object.
    const Json body = runTask(api->signedPost(accountsList, deployment, keyId, keys, 7));

    EXPECT_EQ(body.dump(), R"({"accounts":[]})");
    const auto *request = server.last(accountsList);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->body, "{}");
    EXPECT_EQ(request->header("X-Quillmar-Device-Alg"), "ecdsa-p256");
    EXPECT_EQ(request->header("X-Quillmar-Device-Org"), "7");
    EXPECT_EQ(request->header("X-Quillmar-Device-Key"), keyId.toLatin1());
    // The nonce is 32 lowercase hex digits, which is 16 bytes.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                    .match(QString::fromLatin1(request->header("X-Quillmar-Device-Nonce").value_or("")))
                    .hasMatch());
    // Comparing for equality works because the fake clocks do not move by themselves and show the
    // same time here, so no offset is learned from the answer.
    EXPECT_EQ(request->header("X-Quillmar-Device-Timestamp"), QByteArray::number(clock.unixSeconds()));
    // The second signature is sent only when the caller names a Windows Hello key.
    EXPECT_EQ(request->header("X-Quillmar-Device-UV-Signature"), std::nullopt);

    // The body keeps its members' order and is compact, as signed.
    runTask(api->signedPost(QStringLiteral("/api/v1/device/activity"), deployment, keyId, keys, 7,
                            Json{{"before", "c2"}, {"limit", 50}, {"statuses", {"pending", "denied"}}}));
    EXPECT_EQ(server.last(QStringLiteral("/api/v1/device/activity"))->body,
              R"({"before":"c2","limit":50,"statuses":["pending","denied"]})");
}

TEST_F(QuillmarApiTest, TheServerRefusesATamperedBody)
{
    const QString keyId = enroll();
    // Replies are children of their manager and may still be delivering signals when the last
    // reference goes, so the deletion is left to the event loop.
    auto tampering = std::shared_ptr<QNetworkAccessManager>(new TamperingNetworkAccessManager,
                                                            [](QNetworkAccessManager *m) { m->deleteLater(); });
    QuillmarApi tamperedApi(server.baseUrl(), clock, tampering);
    const QString rename = QStringLiteral("/api/v1/device/rename");

    EXPECT_EQ(failureText(tamperedApi.signedPost(rename, deployment, keyId, keys, 1, Json{{"deviceName", "Desk"}})),
              QStringLiteral("UnauthorizedFailure: unauthorized"));
    // Makes sure that the altered body really arrived; otherwise the refusal could have another
    // cause.
    EXPECT_EQ(server.last(rename)->body, R"({"deviceName":"Evil"})");
    EXPECT_EQ(server.lastRejection(), QStringLiteral("bad signature"));

    // The same call through the untouched client succeeds, so the changed body alone explains the
    // refusal above.
    EXPECT_EQ(failureText(api->signedPost(rename, deployment, keyId, keys, 1, Json{{"deviceName", "Desk"}})), QString());
}

TEST_F(QuillmarApiTest, TheServerRefusesAReplayedRequest)
{
    const QString keyId = enroll();
    runTask(api->signedPost(accountsList, deployment, keyId, keys, 1));
    // A copy, so that the recorded request stays intact when the replay reaches the same path.
    const test::ReceivedRequest original = *server.last(accountsList);

    QNetworkAccessManager replayer;
    QNetworkRequest replay(QUrl(server.baseUrl() + accountsList));
    for (const auto &[name, value] : original.headers) {
        // Only the signature headers and the content type are repeated. The network manager fills
        // in headers such as Host and Content-Length itself.
        if (name.toLower().startsWith("x-quillmar") || name.compare("Content-Type", Qt::CaseInsensitive) == 0)
            replay.setRawHeader(name, value);
    }
    // Declared after the manager and so destroyed before it. The manager is also the reply's
    // parent and would otherwise delete it first.
    std::unique_ptr<QNetworkReply> reply(replayer.post(replay, original.body));
    ASSERT_TRUE(test::waitUntil([&] { return reply->isFinished(); }));

    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    // Signature and timestamp are still valid, as neither clock has moved, so the repeated nonce
    // is the only reason left to refuse.
    EXPECT_EQ(server.lastRejection(), QStringLiteral("replayed nonce"));
}

TEST_F(QuillmarApiTest, SignedTimeStampsFollowTheServerClock)
{
    const QString keyId = enroll();
    serverTime.advance(10 * 60 * 1000);   // the server runs ten minutes ahead of this computer

    // The client does not know the skew yet and signs with a time 600 s behind the server's.
    EXPECT_EQ(failureText(api->signedPost(accountsList, deployment, keyId, keys, 1)),
              QStringLiteral("UnauthorizedFailure: unauthorized"));
    EXPECT_EQ(server.lastRejection(), QStringLiteral("stale timestamp"));
    EXPECT_EQ(clock.offset(), 10min);   // learned from the refusal's date header

    // The new call is stamped with the corrected time and passes. The client does not repeat a
    // refused call itself; the caller has to.
    EXPECT_EQ(failureText(api->signedPost(accountsList, deployment, keyId, keys, 1)), QString());
}

TEST_F(QuillmarApiTest, SignedCallLeavesTheStatusToTheCaller)
{
    const QString keyId = enroll();
    const QString testPush = QStringLiteral("/api/v1/device/testPush");
    const auto call = [&] { return runTask(api->signedCall(testPush, deployment, keyId, keys, 1)); };

    // A 503 comes back as a result with its body, where signedPost would throw a ServerFailure.
    server.answer(testPush, answer(503, R"({"error": "E"})"));
    ApiResult result = call();
    EXPECT_EQ(result.status, 503);
    EXPECT_EQ(result.body.dump(), R"({"error":"E"})");

    // An empty body and a JSON array both give an empty result, so callers can look up members
    // without checking the kind of body first.
    server.answer(testPush, answer(200, ""));
    EXPECT_TRUE(call().body.empty());
    server.answer(testPush, answer(200, "[1, 2]"));
    EXPECT_TRUE(call().body.empty());
    // Plain text is tolerated under an error status, because the status already tells the caller
    // enough. Under the 200 below, the same text is a failure.
    server.answer(testPush, answer(404, "gone", "text/plain"));
    result = call();
    EXPECT_EQ(result.status, 404);
    EXPECT_TRUE(result.body.empty());

    server.answer(testPush, answer(200, "gone", "text/plain"));
    EXPECT_EQ(failureText(api->signedCall(testPush, deployment, keyId, keys, 1)),
              QStringLiteral("ServerFailure: response was not JSON"));
    // Not every status is left to the caller: a 500 and a revoked device still throw.
    server.answer(testPush, answer(500, "{}"));
    EXPECT_EQ(failureText(api->signedCall(testPush, deployment, keyId, keys, 1)), QStringLiteral("ServerFailure: HTTP 500"));
    server.answer(testPush, answer(401, R"({"error": "device_revoked"})"));
    EXPECT_EQ(failureText(api->signedCall(testPush, deployment, keyId, keys, 1)),
              QStringLiteral("DeviceRevokedFailure: device_revoked"));
}

TEST_F(QuillmarApiTest, SignedPostRefusesEveryStatusOutsideSuccess)
{
    const QString keyId = enroll();
    const QString update = QStringLiteral("/api/v1/device/accounts/update");
    // Differs from the unsigned calls in its details: a 403 keeps the server's error text, an
    // empty 409 reads "already claimed", and a 400 looks only at error, so its message member is
    // not used. An error that is not text, such as 5, counts as absent.
    const struct {
        ServerAnswer answer;
        const char *failure;
        std::optional<int> status;
    } cases[] = {
        {answer(503, R"({"error": "E"})"), "ServerFailure: E", 503},
        {answer(502, ""), "ServerFailure: HTTP 502", 502},
        {answer(404, "gone", "text/plain"), "ServerFailure: HTTP 404", 404},
        {answer(409, "{}"), "ConflictFailure: already claimed", {}},
        {answer(409, R"({"error": "taken"})"), "ConflictFailure: taken", {}},
        {answer(400, R"({"message": "ignored"})"), "InviteFailure: bad request", {}},
        {answer(403, R"({"error": "biometric_required"})"), "UnauthorizedFailure: biometric_required", {}},
        {answer(403, R"({"error": 5})"), "UnauthorizedFailure: forbidden", {}},
        {answer(200, ""), "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        server.answer(update, c.answer);
        try {
            runTask(api->signedPost(update, deployment, keyId, keys, 1, Json{{"id", 4}, {"pushEnabled", false}}));
            // Reached only when the call succeeded, which is right just for the row with an empty
            // failure text.
            EXPECT_STREQ(c.failure, "");
        } catch (const ApiFailure &failure) {
            EXPECT_EQ(failure.toString(), QString::fromUtf8(c.failure));
            // Only a ServerFailure carries a status, so rows with other failure types leave theirs
            // empty.
            if (const auto *serverFailure = dynamic_cast<const ServerFailure *>(&failure)) {
                EXPECT_EQ(serverFailure->status(), c.status);
            }
        }
    }
}

TEST_F(QuillmarApiTest, UserVerifiedRequestsCarryASecondSignature)
{
    const QString keyId = enroll();
    const QString uvKeyId = enrollWindowsHello(keyId);
    const QString revoke = QStringLiteral("/api/v1/device/siblings/revoke");

    // The last two arguments name the Windows Hello key and the reason shown to the user in its
    // prompt.
    const ApiResult result = runTask(api->signedCall(revoke, deployment, keyId, keys, 1, Json{{"deviceId", 12}}, uvKeyId,
                                                     QStringLiteral("Sign out that phone")));

    // If the status is wrong, the server's own reason for refusing is printed with it.
    EXPECT_EQ(result.status, 200) << server.lastRejection().toStdString();
    EXPECT_TRUE(server.last(revoke)->header("X-Quillmar-Device-UV-Signature").has_value());
    // Comparing the whole list also shows that the user was asked exactly once.
    EXPECT_EQ(hello.prompts, QStringList{QStringLiteral("Sign out that phone")});

    // Without the second signature this server insists on it.
    EXPECT_EQ(runTask(api->signedCall(revoke, deployment, keyId, keys, 1, Json{{"deviceId", 12}})).status, 403);
}

TEST_F(QuillmarApiTest, KeyFailuresOfSignedCalls)
{
    const QString keyId = enroll();
    const QString uvKeyId = enrollWindowsHello(keyId);
    const QString revoke = QStringLiteral("/api/v1/device/siblings/revokeOthers");

    // Makes the fake Windows Hello fail when it is asked to sign, as if the user had dismissed the
    // prompt.
    hello.signError = platform::HelloError{platform::HelloErrorKind::userCancelled, QStringLiteral("cancelled")};
    // A cancelled prompt arrives as a DeviceKeyException, which keeps the user's own choice apart
    // from failures of the server or the network.
    try {
        runTask(api->signedCall(revoke, deployment, keyId, keys, 1, Json::object(), uvKeyId, QStringLiteral("r")));
        ADD_FAILURE() << "signed without the user";
    } catch (const DeviceKeyException &error) {
        EXPECT_EQ(error.failure(), DeviceKeyFailure::userCancelled);
    }

    // A Windows Hello key that has disappeared is reported just like a missing api key: the
    // computer is no longer enrolled.
    hello.signError = platform::HelloError{platform::HelloErrorKind::keyNotFound, std::nullopt};
    EXPECT_EQ(failureText(api->signedCall(revoke, deployment, keyId, keys, 1, Json::object(), uvKeyId, QStringLiteral("r"))),
              QStringLiteral("NotEnrolledFailure: no key for this deployment"));

    // Removes the key from the computer only; the server still knows it, so the failure below
    // arises on this side.
    runTask(keys.destroy(deployment, DeviceKeyKind::api));
    EXPECT_EQ(failureText(api->signedPost(accountsList, deployment, keyId, keys, 1)),
              QStringLiteral("NotEnrolledFailure: no key for this deployment"));
    // Signing comes before sending, so a call that cannot be signed must not reach the server at
    // all.
    EXPECT_EQ(server.count(revoke) + server.count(accountsList), 0);
}

TEST_F(QuillmarApiTest, AServerThatDoesNotAnswerInTimeIsANetworkFailure)
{
    // The last argument limits the wait for an answer to 200 ms, which keeps the test short.
    QuillmarApi impatient(server.baseUrl(), clock, createPlatformHttpClient(), 200ms);
    // A held answer keeps the connection open without a reply, so the client's own time limit has
    // to end the call.
    server.answer(QStringLiteral("/api/v1/device/resetPassword"), ServerAnswer{.held = true});

    QElapsedTimer elapsed;
    elapsed.start();
    try {
        runTask(impatient.resetPassword(QStringLiteral("a@x"), 1));
        ADD_FAILURE() << "answered";
    } catch (const NetworkFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("the server did not respond in time"));
        EXPECT_FALSE(failure.tls());
    }
    // Only a lower limit is checked: it shows that the call did wait, and a slow machine cannot
    // make it fail.
    EXPECT_GE(elapsed.elapsed(), 200);
}

TEST_F(QuillmarApiTest, EveryAnswerSetsTheServerClock)
{
    // The server runs behind here, so the offset has to be negative. The 500 shows that a failing
    // answer teaches the time as well.
    serverTime.advance(-45'000);
    server.answer(QStringLiteral("/api/v1/device/resetPassword"), answer(500, "{}"));
    EXPECT_EQ(failureText(api->resetPassword(QStringLiteral("a@x"), 1)), QStringLiteral("ServerFailure: HTTP 500"));
    EXPECT_EQ(clock.offset(), -45s);
}

TEST_F(QuillmarApiTest, TransportFailures)
{
    // Nothing listens on port 1 of this machine.
    QuillmarApi unreachable(QStringLiteral("http://127.0.0.1:1"), clock);
    try {
        runTask(unreachable.resetPassword(QStringLiteral("a@x"), 1));
        ADD_FAILURE() << "reached";
    } catch (const NetworkFailure &failure) {
        // A connection that never opens is not a TLS problem. The wording is left open, and the
        // message only has to exist.
        EXPECT_FALSE(failure.tls());
        EXPECT_FALSE(failure.message().isEmpty());
    }

    // Certificates are verified: one that nobody vouches for ends the handshake.
    SelfSignedTlsServer tlsServer;
    QuillmarApi https(tlsServer.baseUrl(), clock);
    try {
        runTask(https.resetPassword(QStringLiteral("a@x"), 1));
        ADD_FAILURE() << "handshake passed";
    } catch (const NetworkFailure &failure) {
        EXPECT_TRUE(failure.tls());
        // Only the beginning is compared, since the client sets just that part and the rest
        // describes the particular error.
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("TLS handshake failed: "))) << failure.what();
    }
}

TEST_F(QuillmarApiTest, ClosingLetsRunningCallsFinish)
{
    const QString reset = QStringLiteral("/api/v1/device/resetPassword");
    server.answer(reset, ServerAnswer{.held = true});

    // The call starts at once, without being awaited: the server sees the request before runTask
    // gets the task.
    auto running = api->resetPassword(QStringLiteral("a@x"), 1);
    // Closing any earlier could catch the call before its request was sent, and the test would
    // then check something else.
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    api->close();
    server.release();
    EXPECT_NO_THROW(runTask(std::move(running)));
    // After close() a new call fails before anything is sent.
    EXPECT_EQ(failureText(api->resetPassword(QStringLiteral("a@x"), 1)),
              QStringLiteral("NetworkFailure: the HTTP client is closed"));

    // Destroying the client must treat a running call as close() does. The path's answer is still
    // held, so this request waits as well.
    std::optional<QuillmarApi> dropped{std::in_place, server.baseUrl(), clock};
    running = dropped->resetPassword(QStringLiteral("a@x"), 2);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    dropped.reset();
    server.release();
    EXPECT_NO_THROW(runTask(std::move(running)));
    // One request from each client; the call refused after close() is not among them.
    EXPECT_EQ(server.count(reset), 2);
}

TEST_F(QuillmarApiTest, AbortingEndsRunningCallsAtOnceAndClosesTheClient)
{
    const QString reset = QStringLiteral("/api/v1/device/resetPassword");
    server.answer(reset, ServerAnswer{.held = true});

    auto running = api->resetPassword(QStringLiteral("a@x"), 1);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    api->abort();   // the server never answers
    // No release() comes before this, so the task can end only because of the abort.
    EXPECT_EQ(failureText(std::move(running)), QStringLiteral("NetworkFailure: Operation canceled"));
    // Besides ending running calls, abort() closes the client, so later calls are refused as after
    // close().
    EXPECT_EQ(failureText(api->resetPassword(QStringLiteral("a@x"), 1)),
              QStringLiteral("NetworkFailure: the HTTP client is closed"));
}

TEST_F(QuillmarApiTest, ARunningCallOfAClosedClientNeverReachesItsServerClock)
{
    const QString reset = QStringLiteral("/api/v1/device/resetPassword");
    server.answer(reset, ServerAnswer{.held = true});

    // The services and their clock can go while a call is still on the wire.
    auto ownClock = std::make_unique<ServerClock>(prefs, device);
    // The client refers to this clock without owning it, and the date header of an answer would
    // normally be written to it.
    QuillmarApi client(server.baseUrl(), *ownClock);
    auto running = client.resetPassword(QStringLiteral("a@x"), 1);
    ASSERT_TRUE(waitUntil([&] { return server.heldCount() == 1; }));
    // Has to come before the clock is destroyed: closing cuts the running call off from the clock,
    // so the late answer does not touch a dead object.
    client.close();
    ownClock.reset();
    server.release();
    // The call itself still completes normally; only its effect on the clock is gone.
    EXPECT_NO_THROW(runTask(std::move(running)));
}

} // namespace
} // namespace quillmar
