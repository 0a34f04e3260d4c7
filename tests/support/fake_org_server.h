#pragma once

#include "api/clock.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrlQuery>

#include <nlohmann/json.hpp>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace quillmar::test {

// What the fake server answers to one request.
struct ServerAnswer {
    int status = 200;
    QByteArray body = "{}";
    QByteArray contentType = "application/json";
    std::vector<std::pair<QByteArray, QByteArray>> headers{};   // a "Date" here replaces the server's own
    bool held = false;   // written only when the test calls release(): a race the test decides

    static ServerAnswer json(int status, const nlohmann::ordered_json &body);
};

struct ReceivedRequest {
    QByteArray method;
    QString path;
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Case-insensitive; nothing when the header is absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
    nlohmann::ordered_json json() const;
};

// An organisation server on 127.0.0.1 for tests. Answers are scripted per path; like a
// real server it verifies every device-signed request against the public keys that devices
// registered with it, and refuses a bad signature, a stale time stamp or a replayed nonce
// with 401 before any scripted answer is consulted.
class FakeOrgServer : public QObject {
public:
    using Handler = std::function<ServerAnswer(const ReceivedRequest &request)>;

    // The server's own time: it stamps answers with it and checks time stamps against it.
    explicit FakeOrgServer(const Clock &clock, QObject *parent = nullptr);
    ~FakeOrgServer() override;

    QString baseUrl() const;

    // The answer to every request for the path, until replaced. A path nobody scripted
    // answers 404, as a real server would.
    void answer(const QString &path, ServerAnswer answer);
    // Answers used once each, in order, before the path's standing answer.
    void answerOnce(const QString &path, ServerAnswer answer);
    void handle(const QString &path, Handler handler);

    // Writes the held answers, in the order their requests came; those whose client has gone
    // are dropped. Nothing is held afterwards.
    void release();
    int heldCount() const { return int(m_held.size()); }

    // Keys the server accepts: those sent as "publicKey" when a device registers or signs in,
    // the Windows Hello keys registered by a signed request, and those trusted here.
    void trustDeviceKey(const QString &spkiBase64);
    void trustUserVerificationKey(const QString &apiKeyId, const QString &spkiBase64);
    bool knowsKey(const QString &keyId) const { return m_keys.contains(keyId); }

    // Whether an answer request ("quillmar-mfa-response-v2/v3") carries a valid signature.
    bool answerSignatureValid(const ReceivedRequest &request) const;
    // When set, answers whose signature does not verify are refused with 401.
    bool requireSignedAnswers = false;
    bool sendDate = true;

    const std::vector<ReceivedRequest> &received() const { return m_received; }
    // The last request for the path, or nullptr.
    const ReceivedRequest *last(const QString &path) const;
    int count(const QString &path) const;
    // Why the last refused signed request was refused.
    const QString &lastRejection() const { return m_lastRejection; }

    static bool isDeviceSigned(const QString &path);

private:
    struct Held;

    void dispatch(const QHttpServerRequest &request, QHttpServerResponder &&responder);
    ServerAnswer answerFor(const ReceivedRequest &request);
    std::optional<ServerAnswer> verifyDeviceSignature(const ReceivedRequest &request);
    void learnKeys(const ReceivedRequest &request, const ServerAnswer &answer);
    void write(const ServerAnswer &answer, QHttpServerResponder &&responder);
    ServerAnswer refuse(const QString &why, int status = 401, const char *error = "invalid_signature");

    const Clock &m_clock;
    std::unique_ptr<QHttpServer> m_server;
    quint16 m_port = 0;
    QHash<QString, ServerAnswer> m_standing;
    QHash<QString, std::deque<ServerAnswer>> m_once;
    QHash<QString, Handler> m_handlers;
    QHash<QString, QByteArray> m_keys;            // key id: DER SubjectPublicKeyInfo
    QHash<QString, QString> m_uvKeyOf;            // api key id: Windows Hello key id
    QSet<QString> m_seenNonces;
    std::vector<ReceivedRequest> m_received;
    std::vector<std::unique_ptr<Held>> m_held;
    QString m_lastRejection;
};

} // namespace quillmar::test
