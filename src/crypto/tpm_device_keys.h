#pragma once

#include "api/clock.h"
#include "crypto/device_keys.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quillmar {

// The module's client of the host's key store on "quillmar/device_keys".
class TpmDeviceKeys {
public:
    static inline const QString channelName = QStringLiteral("quillmar/device_keys");
    static constexpr std::chrono::milliseconds retryInterval{50};
    static constexpr std::chrono::milliseconds channelWaitLimit{3000};

    // Waits before another attempt while the host has not registered its channel yet.
    using RetryDelay = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

    TpmDeviceKeys(engine::BinaryMessenger &messenger, const Clock &clock, RetryDelay delay = sleepDelay());

    QCoro::Task<std::optional<DevicePublicKey>> lookup(QString alias);
    QCoro::Task<DevicePublicKey> ensure(QString alias);
    // The DER signature over the SHA-256 of the payload, in standard base64.
    QCoro::Task<QString> sign(QString alias, QString payload);
    // Never fails.
    QCoro::Task<> destroy(QString alias);

    static RetryDelay sleepDelay();

private:
    QCoro::Task<std::optional<DevicePublicKey>> keyCall(QString method, QString alias);

    engine::MethodChannel m_channel;
    const Clock &m_clock;
    RetryDelay m_delay;
    // Expires with this object, so that a call still waiting never retries through it.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace quillmar
