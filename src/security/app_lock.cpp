#include "security/app_lock.h"

#include "platform/secret_wipe.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtConcurrent>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>

namespace quillmar {
namespace {

using Json = nlohmann::ordered_json;
using namespace std::chrono_literals;

const QString kStoreKey = QStringLiteral("app_lock_v1");
// Local time without a zone, as the record has always held it.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

constexpr int kPinLength = 6;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
constexpr int kIterations = 60'000;
constexpr int kTriesBeforeWait = 5;
constexpr std::chrono::seconds kFirstWait = 30s;
constexpr std::chrono::seconds kLongestWait = 900s;
constexpr std::chrono::milliseconds kRelockAfter = 60s;

QString pbkdf2(const QByteArray &password, const QByteArray &salt)
{
    QByteArray key(kKeyBytes, Qt::Uninitialized);
    const int ok = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                     reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                     kIterations, EVP_sha256(), kKeyBytes, reinterpret_cast<unsigned char *>(key.data()));
    const platform::WipeAtScopeEnd wipeKey(key);
    if (ok != 1)
        throw std::runtime_error("PIN key derivation failed");
    return QString::fromLatin1(key.toBase64());
}

// The derivation costs tens of milliseconds, so it runs on a worker to keep the window responsive.
// The PIN's bytes are wiped once the worker and this task are both done with them.
QCoro::Task<QString> derive(QString pin, QString salt)
{
    const auto password = std::make_shared<platform::Wiped<QByteArray>>(pin.toUtf8());
    platform::wipe(pin);
    const QByteArray saltBytes = QByteArray::fromBase64(salt.toLatin1());
    auto deriving = QtConcurrent::run([password, saltBytes] {
        // A pool thread may still be ending while the program ends; its OpenSSL state goes with
        // the work, not with the thread, so none of it is left behind.
        const auto releaseThreadState = qScopeGuard([] { OPENSSL_thread_stop(); });
        return pbkdf2(**password, saltBytes);
    });
    co_return co_await deriving;
}

QString randomSalt()
{
    std::array<quint32, kSaltBytes / sizeof(quint32)> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words.data()), kSaltBytes).toBase64());
}

// Constant time, so the comparison tells nothing about how much of a guess was right.
bool sameKey(const QString &derived, const QString &stored)
{
    const QByteArray a = derived.toLatin1();
    const QByteArray b = stored.toLatin1();
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

// 30 seconds after the fifth wrong PIN in a row, doubling with each one after it, at most 900.
std::chrono::seconds backOff(int failed)
{
    // Clamped before the shift: a long run of wrong PINs must not shift past the integer's width.
    const int doublings = std::clamp(failed - kTriesBeforeWait, 0, 5);
    return std::min(kFirstWait * (1 << doublings), kLongestWait);
}

std::optional<QString> readText(const Json &record, const char *name)
{
    const auto found = record.find(name);
    if (found == record.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

bool readTrue(const Json &record, const char *name)
{
    const auto found = record.find(name);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// A count that is negative, fractional, huge or not a number at all must neither grant
// extra tries nor overflow when it grows.
int readFailed(const Json &record)
{
    const auto found = record.find("failed");
    if (found == record.end() || !found->is_number())
        return 0;
    const double count = std::clamp(found->get<double>(), 0.0, double(std::numeric_limits<int>::max()));
    return int(count);
}

std::optional<QDateTime> readTime(const Json &record, const char *name)
{
    const auto text = readText(record, name);
    if (!text)
        return std::nullopt;
    const auto time = QDateTime::fromString(*text, Qt::ISODateWithMs);   // local time when it names no zone
    if (!time.isValid())
        return std::nullopt;
    return time.toLocalTime();
}

} // namespace

AppLock::AppLock(platform::ProtectedStorage &storage, const Clock &clock, QObject *parent)
    : QObject(parent), m_store(storage, kStoreKey), m_clock(clock)
{
}

bool AppLock::isValidPin(const QString &pin)
{
    return pin.size() == kPinLength
        && std::all_of(pin.cbegin(), pin.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool AppLock::readApprovalBiometric(platform::ProtectedStorage &storage)
{
    return readTrue(SecureJsonStore(storage, kStoreKey).readMap(), "approvalBiometric");
}

void AppLock::load()
{
    // Null when nothing readable is stored, which reads like an empty record: no PIN.
    const auto record = m_store.readMap();
    m_hash = readText(record, "hash");
    m_salt = readText(record, "salt");
    m_biometricUnlock = readTrue(record, "biometricUnlock");
    m_approvalBiometric = readTrue(record, "approvalBiometric");
    m_setupPrompted = readTrue(record, "setupPrompted");
    m_failed = readFailed(record);
    m_waitUntil = readTime(record, "waitUntil");
    m_locked = hasPin();
    emit changed();
}

QCoro::Task<> AppLock::setPin(QString pin)
{
    if (!isValidPin(pin))
        throw std::invalid_argument("PIN must be 6 digits");
    const QString salt = randomSalt();
    auto deriving = derive(std::move(pin), salt);
    const QString hash = co_await std::move(deriving);
    m_hash = hash;
    m_salt = salt;
    m_failed = 0;
    m_waitUntil.reset();
    m_setupPrompted = true;
    m_locked = false;
    save();
    emit changed();
}

QCoro::Task<PinCheck> AppLock::checkPin(QString pin)
{
    const platform::WipeAtScopeEnd wipePin(pin);
    if (const auto until = waitUntil())
        co_return PinWait{*until};
    if (!m_hash || !m_salt)
        co_return PinOk{};

    const QString salt = *m_salt;
    auto deriving = derive(pin, salt);
    const QString key = co_await std::move(deriving);
    if (m_salt != salt) {
        // The PIN changed meanwhile: check against the new one.
        auto checking = checkPin(std::move(pin));
        co_return co_await std::move(checking);
    }

    if (!sameKey(key, *m_hash))
        co_return recordWrongPin();
    m_failed = 0;
    m_waitUntil.reset();
    m_locked = false;
    save();
    emit changed();
    co_return PinOk{};
}

PinCheck AppLock::recordWrongPin()
{
    if (m_failed < std::numeric_limits<int>::max())
        ++m_failed;
    PinCheck result;
    if (m_failed < kTriesBeforeWait) {
        result = PinWrong{kTriesBeforeWait - m_failed};
    } else {
        m_waitUntil = m_clock.now().toLocalTime().addSecs(backOff(m_failed).count());
        result = PinWait{*m_waitUntil};
    }
    save();
    emit changed();
    return result;
}

void AppLock::unlockWithBiometric()
{
    m_locked = false;
    m_failed = 0;
    m_waitUntil.reset();
    save();
    emit changed();
}

void AppLock::setBiometricUnlock(bool enabled)
{
    m_biometricUnlock = enabled && hasPin();
    save();
    emit changed();
}

void AppLock::setApprovalBiometric(bool enabled)
{
    m_approvalBiometric = enabled;
    save();
    emit changed();
}

void AppLock::markPrompted()
{
    m_setupPrompted = true;
    save();
    emit changed();
}

void AppLock::disable()
{
    m_hash.reset();
    m_salt.reset();
    m_biometricUnlock = false;
    m_failed = 0;
    m_waitUntil.reset();
    m_locked = false;
    save();
    emit changed();
}

void AppLock::reset()
{
    m_hash.reset();
    m_salt.reset();
    m_biometricUnlock = false;
    m_approvalBiometric = false;
    m_setupPrompted = false;
    m_failed = 0;
    m_waitUntil.reset();
    m_locked = false;
    m_backgroundedAt.reset();
    m_store.write(nullptr);
    emit changed();
}

void AppLock::onBackground()
{
    if (!m_backgroundedAt)
        m_backgroundedAt = m_clock.now();
}

void AppLock::onForeground()
{
    const auto since = std::exchange(m_backgroundedAt, std::nullopt);
    if (!hasPin() || !since)
        return;
    if (since->msecsTo(m_clock.now()) >= kRelockAfter.count()) {
        m_locked = true;
        emit changed();
    }
}

std::optional<QDateTime> AppLock::waitUntil() const
{
    if (m_waitUntil && *m_waitUntil > m_clock.now())
        return m_waitUntil;
    return std::nullopt;
}

void AppLock::save()
{
    Json record = Json::object();
    if (m_hash)
        record["hash"] = m_hash->toStdString();
    if (m_salt)
        record["salt"] = m_salt->toStdString();
    record["biometricUnlock"] = m_biometricUnlock;
    record["approvalBiometric"] = m_approvalBiometric;
    record["setupPrompted"] = m_setupPrompted;
    record["failed"] = m_failed;
    if (m_waitUntil)
        record["waitUntil"] = m_waitUntil->toLocalTime().toString(kTimeFormat).toStdString();
    m_store.write(record);
}

} // namespace quillmar
