#pragma once

#include "api/clock.h"
#include "platform/protected_storage.h"
#include "security/pin_check.h"
#include "state/secure_json_store.h"

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmar {

// The program's own lock: an optional 6-digit PIN with a back-off after wrong tries, the
// Windows Hello switches, and whether the program is locked right now. Everything but the
// locked flag and the moment the program left the foreground survives restarts.
// The lock must outlive every task it hands out.
class AppLock : public QObject {
    Q_OBJECT

public:
    AppLock(platform::ProtectedStorage &storage, const Clock &clock, QObject *parent = nullptr);

    static bool isValidPin(const QString &pin);
    // Reads the approval switch afresh, with a store of its own, where no AppLock exists.
    static bool readApprovalBiometric(platform::ProtectedStorage &storage);

    void load();
    // Throws std::invalid_argument("PIN must be 6 digits") for anything isValidPin refuses.
    QCoro::Task<> setPin(QString pin);
    QCoro::Task<PinCheck> checkPin(QString pin);
    // The caller has verified the user already.
    void unlockWithBiometric();
    void setBiometricUnlock(bool enabled);
    void setApprovalBiometric(bool enabled);
    void markPrompted();
    void disable();
    void reset();
    void onBackground();
    void onForeground();

    bool hasPin() const { return m_hash.has_value(); }
    bool locked() const { return hasPin() && m_locked; }
    bool biometricUnlock() const { return hasPin() && m_biometricUnlock; }
    bool approvalBiometric() const { return m_approvalBiometric; }
    bool setupPrompted() const { return m_setupPrompted; }
    // The end of the current wait, only while it lies ahead.
    std::optional<QDateTime> waitUntil() const;

signals:
    void changed();

private:
    PinCheck recordWrongPin();
    void save();

    SecureJsonStore m_store;
    const Clock &m_clock;
    std::optional<QString> m_hash;
    std::optional<QString> m_salt;
    bool m_biometricUnlock = false;
    bool m_approvalBiometric = false;
    bool m_setupPrompted = false;
    int m_failed = 0;
    std::optional<QDateTime> m_waitUntil;
    bool m_locked = false;
    std::optional<QDateTime> m_backgroundedAt;
};

} // namespace quillmar
