#pragma once

#include "api/clock.h"
#include "engine/method_channel.h"
#include "platform/protected_storage.h"
#include "push/push_payload.h"
#include "state/deployment.h"
#include "state/secure_json_store.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

class DeploymentRegistry;

// Failure of a call on "quillmar/wns" that the host answered with an error.
class WnsChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The module's side of Windows push, over "quillmar/wns": tells the host it is ready for
// payloads, has it create the push channel, sends the channel's address to every
// organisation of every active deployment and renews the channel every 12 hours.
// The registry and the storage must outlive it and every task it hands out.
class WnsPush : public QObject {
    Q_OBJECT

public:
    static inline const QString channelName = QStringLiteral("quillmar/wns");
    static inline const QString storageKey = QStringLiteral("wns_sync_v1");
    static constexpr std::chrono::seconds refreshInterval{43'200};
    // A send that a server refused is retried no sooner than this.
    static constexpr std::chrono::seconds retryAfter{600};

    using PayloadHandler = std::function<QCoro::Task<>(PushPayload payload)>;
    using SignedOutHandler = std::function<QCoro::Task<>(QString deploymentId, qint64 orgId)>;

    WnsPush(engine::BinaryMessenger &messenger, DeploymentRegistry &registry, platform::ProtectedStorage &storage,
            const Clock &clock, PayloadHandler onPayload, SignedOutHandler onSignedOut, QObject *parent = nullptr);
    ~WnsPush() override;

    // Stops quietly when push is not available here; throws WnsChannelError when the host
    // refuses "ready" or "status".
    QCoro::Task<> start();
    QCoro::Task<> syncAll();
    QCoro::Task<> refreshChannel();
    QCoro::Task<> forget(QString deploymentId);
    // Whether every organisation of the deployment accepted the current channel address.
    bool accepted(const Deployment &deployment) const;
    QCoro::Task<> bringToFront();
    void dispose();

    // The members of the payload object, or of its "data" object, as texts; nothing unless
    // the argument is a text holding a JSON object.
    static std::optional<PushPayload> decodePayload(const engine::EncodableValue &argument);

    const std::optional<QString> &channelUri() const { return m_channelUri; }
    // Why push cannot be used here, as the host reported it at the start ("not_supported" when
    // the host has no push at all); nothing when it can be used or the start has not asked yet.
    const std::optional<QString> &unavailableReason() const { return m_unavailableReason; }
    // The running 12-hour renewal, or nullptr.
    const QTimer *refreshTimer() const { return m_refreshTimer.get(); }

private:
    enum class SendResult { accepted, refused, signedOut, conflict };

    // One member of the sync record to set, or to remove when it has no value.
    struct RecordEdit {
        std::string member;
        std::optional<nlohmann::ordered_json> value;
    };

    // A call on the channel that always ends, answered or not.
    QCoro::Task<engine::MethodResponse> callHost(QString method, engine::EncodableValue arguments = {});
    void handleCall(const engine::MethodCall &call, const engine::MethodResult &result);
    QCoro::Task<> deliver(PushPayload payload, engine::MethodResult result);
    QCoro::Task<> refreshQuietly();
    QCoro::Task<> recreateChannel();
    void startRefreshTimer();
    nlohmann::ordered_json readState() const;
    void writeEdits(const std::vector<RecordEdit> &edits);
    QCoro::Task<SendResult> sendAddress(Deployment deployment, qint64 orgId, QString uri);
    bool skips(const nlohmann::ordered_json &member, const QString &uri) const;

    engine::MethodChannel m_channel;
    DeploymentRegistry &m_registry;
    SecureJsonStore m_store;
    const Clock &m_clock;
    PayloadHandler m_onPayload;
    SignedOutHandler m_onSignedOut;
    std::optional<QString> m_channelUri;
    std::optional<QString> m_unavailableReason;
    std::unique_ptr<QTimer> m_refreshTimer;
    bool m_recreated = false;
    bool m_disposed = false;
};

} // namespace quillmar
