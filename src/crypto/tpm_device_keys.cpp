/*
 * Reaches the host's key store through a method channel, sending the key's alias and turning the
 * reply into a public key, a signature or a DeviceKeyException. lookup and ensure share keyCall,
 * which keeps trying while the host has no channel registered; sign and destroy make a single
 * attempt. The host deals in raw points and raw signatures, which are converted to DER and then
 * base64 before they leave this class.
 */
#include "crypto/tpm_device_keys.h"

#include "crypto/p256_encoding.h"
#include "crypto/signing_texts.h"

#include <QCoroTimer>
#include <QCryptographicHash>

namespace quillmar {

using engine::ChannelNotRegistered;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodError;
using engine::MethodNotImplemented;
using engine::MethodResponse;
using engine::MethodSuccess;

namespace {

const QString channelMissing = QStringLiteral("device key channel not available");
const QString lookupMethod = QStringLiteral("lookup");
const QString ensureMethod = QStringLiteral("ensure");
const QString signMethod = QStringLiteral("sign");
const QString deleteMethod = QStringLiteral("delete");

DeviceKeyException badReply(const QString &method, const QString &what)
{
    return DeviceKeyException(DeviceKeyFailure::platform,
                              QStringLiteral("bad reply to %1 from the host: %2").arg(method, what));
}

// The reply of "lookup" or "ensure": nothing, or a map whose "xy" is the public point.
std::optional<DevicePublicKey> readKeyReply(const QString &method, const MethodResponse &response)
{
    if (const auto *error = std::get_if<MethodError>(&response))
        throw DeviceKeyException(DeviceKeyFailure::platform, error->code + QStringLiteral(": ") + error->message);
    if (std::holds_alternative<MethodNotImplemented>(response))
        throw badReply(method, QStringLiteral("not implemented"));
    // std::get throws for any other alternative, so the caller must have dealt with
    // ChannelNotRegistered already, as keyCall does.
    const EncodableValue &value = std::get<MethodSuccess>(response).value;
    if (value.isNull())
        return std::nullopt;
    const EncodableValue *xy = value.find(QStringLiteral("xy"));
    if (!xy || !xy->is<QByteArray>())
        throw badReply(method, QStringLiteral("no public point"));
    const QString publicKey = QString::fromLatin1(p256SpkiFromXy(*xy->getIf<QByteArray>()).toBase64());
    return DevicePublicKey{publicKey, Signing::keyIdFromSpkiBase64(publicKey)};
}

EncodableValue aliasArguments(const QString &alias)
{
    return EncodableMap{{QStringLiteral("alias"), alias}};
}

} // namespace

// The clock is kept by reference and read while keyCall waits for the channel, so it must outlive
// this object.
TpmDeviceKeys::TpmDeviceKeys(engine::BinaryMessenger &messenger, const Clock &clock, RetryDelay delay)
    : m_channel(messenger, channelName), m_clock(clock), m_delay(std::move(delay))
{
}

TpmDeviceKeys::RetryDelay TpmDeviceKeys::sleepDelay()
{
    // The lambda captures nothing and takes the interval by value, so the coroutine does not
    // depend on the function object that started it.
    return [](std::chrono::milliseconds interval) -> QCoro::Task<> { co_await QCoro::sleepFor(interval); };
}

QCoro::Task<std::optional<DevicePublicKey>> TpmDeviceKeys::lookup(QString alias)
{
    auto calling = keyCall(lookupMethod, std::move(alias));
    co_return co_await std::move(calling);
}

QCoro::Task<DevicePublicKey> TpmDeviceKeys::ensure(QString alias)
{
    auto calling = keyCall(ensureMethod, std::move(alias));
    const auto key = co_await std::move(calling);
    // An empty reply means "no key" to lookup, but ensure has to end with a key, so here it is a
    // bad reply.
    if (!key)
        throw badReply(ensureMethod, QStringLiteral("no key"));
    co_return *key;
}

// Repeats the call until the host answers, the limit passes or this object is gone. With 50 ms
// waits and a 3000 ms limit that is about 60 attempts when calls return at once. The weak pointer
// lives in the coroutine's own frame, so it can still be tested after the object is destroyed,
// when reading a member would be invalid.
QCoro::Task<std::optional<DevicePublicKey>> TpmDeviceKeys::keyCall(QString method, QString alias)
{
    // The host may not have set up its channel yet when the module starts.
    const std::weak_ptr<const bool> alive = m_alive;
    const QDateTime deadline = m_clock.now().addMSecs(channelWaitLimit.count());
    while (true) {
        auto calling = m_channel.call(method, aliasArguments(alias));
        const MethodResponse response = co_await std::move(calling);
        // A reply that did arrive is decoded even if this object has gone, since readKeyReply uses
        // only local values. Below, expiry is tested before the deadline because the deadline test
        // reads a member.
        if (!std::holds_alternative<ChannelNotRegistered>(response))
            co_return readKeyReply(method, response);
        // Retrying needs this object: it may have gone with the services meanwhile.
        if (alive.expired() || m_clock.now() > deadline)
            throw DeviceKeyException(DeviceKeyFailure::platform, channelMissing);
        auto waiting = m_delay(retryInterval);
        co_await std::move(waiting);
        // The object may also go during the wait, and the next turn would use its channel.
        if (alive.expired())
            throw DeviceKeyException(DeviceKeyFailure::platform, channelMissing);
    }
}

QCoro::Task<QString> TpmDeviceKeys::sign(QString alias, QString payload)
{
    // The host receives the 32-byte digest rather than the text, so it must not hash again for the
    // signature to cover the payload's SHA-256.
    const QByteArray digest = QCryptographicHash::hash(payload.toUtf8(), QCryptographicHash::Sha256);
    EncodableValue arguments = EncodableMap{{QStringLiteral("alias"), alias}, {QStringLiteral("digest"), digest}};
    auto calling = m_channel.call(signMethod, std::move(arguments));
    const MethodResponse response = co_await std::move(calling);

    // Unlike keyCall, signing does not wait for the channel: its absence fails at once.
    if (std::holds_alternative<ChannelNotRegistered>(response))
        throw DeviceKeyException(DeviceKeyFailure::platform, channelMissing);
    if (std::holds_alternative<MethodNotImplemented>(response))
        throw badReply(signMethod, QStringLiteral("not implemented"));
    if (const auto *error = std::get_if<MethodError>(&response)) {
        // WindowsDeviceKeys::sign moves on to Windows Hello only for keyMissing, so this one code
        // must stay distinct from every other host error.
        const auto failure = error->code == QLatin1String("key_missing") ? DeviceKeyFailure::keyMissing
                                                                          : DeviceKeyFailure::platform;
        throw DeviceKeyException(failure, error->message);
    }
    const QByteArray *raw = std::get<MethodSuccess>(response).value.getIf<QByteArray>();
    // ecdsaRawToDer only asserts its 64-byte length, so the reply has to be checked before it gets
    // there.
    if (!raw || raw->size() != 64) {
        throw DeviceKeyException(DeviceKeyFailure::platform,
                                 QStringLiteral("bad signature length ")
                                     + (raw ? QString::number(raw->size()) : QStringLiteral("null")));
    }
    co_return QString::fromLatin1(ecdsaRawToDer(*raw).toBase64());
}

QCoro::Task<> TpmDeviceKeys::destroy(QString alias)
{
    // Whatever the host answers, the key is as gone as it will get.
    auto calling = m_channel.call(deleteMethod, aliasArguments(alias));
    // The response is dropped, so an error reply or an unregistered channel ends quietly too.
    co_await std::move(calling);
}

} // namespace quillmar
