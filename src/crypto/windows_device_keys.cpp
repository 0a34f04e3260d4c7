/*
 * Combines the two key stores behind one interface. An mfa operation goes straight to Windows
 * Hello. For api keys the host comes first in lookup and sign, with Windows Hello as the fallback,
 * while new ones are created only in the host's store.
 */
#include "crypto/windows_device_keys.h"

namespace quillmar {

WindowsDeviceKeys::WindowsDeviceKeys(engine::BinaryMessenger &messenger, platform::HelloSigningKeys &hello,
                                     const Clock &clock, TpmDeviceKeys::RetryDelay delay)
    : m_tpm(messenger, clock, std::move(delay)), m_hello(hello)
{
}

QCoro::Task<std::optional<DevicePublicKey>> WindowsDeviceKeys::lookup(QString deploymentId, DeviceKeyKind kind)
{
    if (kind == DeviceKeyKind::mfa)
        co_return co_await m_hello.lookup(deploymentId, kind);
    // Only the answer "no key" leads on to Windows Hello; a host failure is thrown to the caller.
    if (auto hostKey = co_await m_tpm.lookup(deviceKeyAlias(deploymentId, kind)))
        co_return hostKey;
    co_return co_await m_hello.lookup(deploymentId, kind);
}

QCoro::Task<DevicePublicKey> WindowsDeviceKeys::ensure(QString deploymentId, DeviceKeyKind kind)
{
    if (kind == DeviceKeyKind::mfa)
        co_return co_await m_hello.ensure(deploymentId, kind);
    // Both stores are searched before creating. Asking the host directly could add a second key
    // beside an existing Windows Hello one, and signing would then switch to it.
    if (auto existing = co_await lookup(deploymentId, kind))
        co_return *existing;
    co_return co_await m_tpm.ensure(deviceKeyAlias(deploymentId, kind));
}

QCoro::Task<QString> WindowsDeviceKeys::sign(QString deploymentId, DeviceKeyKind kind, QString payload,
                                             std::optional<QString> reason)
{
    if (kind == DeviceKeyKind::mfa)
        co_return co_await m_hello.sign(deploymentId, kind, std::move(payload), std::move(reason));
    try {
        // The payload is copied, not moved, because the fallback below may still need it.
        co_return co_await m_tpm.sign(deviceKeyAlias(deploymentId, kind), payload);
    } catch (const DeviceKeyException &error) {
        // A handler cannot contain co_await, so keyMissing just leaves it and the fallback runs
        // afterwards.
        if (error.failure() != DeviceKeyFailure::keyMissing)
            throw;
    }
    // The host has no key under this alias; a Windows Hello key of the same alias may sign.
    co_return co_await m_hello.sign(deploymentId, kind, std::move(payload), std::move(reason));
}

QCoro::Task<> WindowsDeviceKeys::destroy(QString deploymentId, DeviceKeyKind kind)
{
    // An api key may be in either store, so both are cleared.
    if (kind == DeviceKeyKind::api)
        co_await m_tpm.destroy(deviceKeyAlias(deploymentId, kind));
    co_await m_hello.destroy(deploymentId, kind);
}

QCoro::Task<bool> WindowsDeviceKeys::isUsable(QString deploymentId, DeviceKeyKind kind)
{
    co_return (co_await lookup(std::move(deploymentId), kind)).has_value();
}

} // namespace quillmar
