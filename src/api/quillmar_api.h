#pragma once

#include "api/json_readers.h"
#include "api/server_clock.h"
#include "api/server_records.h"
#include "crypto/device_keys.h"

#include <QCoroTask>
#include <QNetworkAccessManager>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace quillmar {

// The answer of a call whose status the caller judges.
struct ApiResult {
    Json body = Json::object();   // empty when the answer held no JSON object
    int status = 0;
};

struct DeviceRegistration {
    std::optional<QString> appVersion{};
    QString deviceName{};
    QString enrollmentToken{};
    bool isAd = false;
    qint64 orgId = 0;
    std::optional<QString> osVersion{};
    QString publicKey{};   // the api key, base64 SubjectPublicKeyInfo
    std::optional<QString> pushToken{};
    std::optional<qint64> tenantId{};
};

struct ChallengeAnswer {
    bool approved = false;
    QString challengeId{};
    bool isAd = false;
    QString keyId{};
    std::optional<qint64> matchChoice{};
    qint64 orgId = 0;
    QString signature{};
    int signatureVersion = 2;
    QString signedAt{};
    bool userVerified = false;
};

// The REST client of one organisation server. Server and transport failures are
// ApiFailure; a missing device key is NotEnrolledFailure; other device-key failures pass
// through as DeviceKeyException. Calls that are still running when the client is closed or
// destroyed finish on their own.
class QuillmarApi {
public:
    static constexpr std::chrono::milliseconds defaultTimeout{20'000};

    // Without a client, a default one is made; a client given here must be freed with
    // deleteLater(), as createPlatformHttpClient() arranges. The timeout limits the wait for
    // an answer's status line and headers.
    QuillmarApi(QString baseUrl, ServerClock &clock, std::shared_ptr<QNetworkAccessManager> client = {},
                std::chrono::milliseconds timeout = defaultTimeout);
    ~QuillmarApi();
    QuillmarApi(const QuillmarApi &) = delete;
    QuillmarApi &operator=(const QuillmarApi &) = delete;

    const QString &baseUrl() const;
    // Releases the HTTP client; later calls fail with NetworkFailure.
    void close();
    // Closes the client and ends its running calls at once, each with a NetworkFailure: at the
    // end of the program, when nothing may keep the client and its worker thread alive.
    void abort();

    QCoro::Task<EnrollmentDetails> enrollmentDetails(qint64 orgId, QString token);
    QCoro::Task<> registerDevice(DeviceRegistration registration);
    QCoro::Task<Json> redeemCode(QString code, QString email);
    QCoro::Task<std::vector<Json>> discover(QString email);
    QCoro::Task<ApiResult> deviceLogin(Json body);
    QCoro::Task<ApiResult> appSignInExchange(Json body);
    QCoro::Task<> resetPassword(QString email, qint64 orgId);
    QCoro::Task<Challenge> getChallenge(QString challengeId, QString fetchToken, QString flow, qint64 orgId);
    QCoro::Task<> respond(ChallengeAnswer answer);

    // A device-signed POST; the caller judges the status. With uvKeyId, the Windows Hello
    // key signs as well, showing uvReason.
    QCoro::Task<ApiResult> signedCall(QString path, QString deploymentId, QString keyId, DeviceKeys &deviceKeys,
                                      qint64 orgId, Json body = Json::object(),
                                      std::optional<QString> uvKeyId = std::nullopt,
                                      std::optional<QString> uvReason = std::nullopt);
    // A device-signed POST that must succeed: the answer's object, or an ApiFailure.
    QCoro::Task<Json> signedPost(QString path, QString deploymentId, QString keyId, DeviceKeys &deviceKeys,
                                 qint64 orgId, Json body = Json::object());

private:
    class Session;

    // A sign-in step whose status the caller judges: only server errors other than 503 fail.
    QCoro::Task<ApiResult> signInStep(QString path, Json body);

    std::shared_ptr<Session> m_session;
};

} // namespace quillmar
