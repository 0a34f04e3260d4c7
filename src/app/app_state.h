#pragma once

#include "api/clock.h"
#include "security/biometrics.h"
#include "app/app_theme_mode.h"
#include "codes/secure_totp_store.h"
#include "codes/totp_account.h"

#include "platform/preferences.h"
#include "platform/protected_storage.h"
#include "platform/user_verification.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace quillmar {

// What is local to this computer and tied to no server: the one-time-code entries, the
// theme, the Home tab's search and reorder mode, and the verification the computer offers.
class AppState : public QObject {
    Q_OBJECT

public:
    AppState(platform::ProtectedStorage &storage, platform::Preferences &preferences,
             platform::UserVerification &userVerification, const Clock &clock, QObject *parent = nullptr);

    Biometrics &biometrics() { return m_biometrics; }
    BiometricKind biometricKind() const { return m_biometricKind; }

    // A copy: every change replaces the list as a whole.
    QList<TotpAccount> totpAccounts() const { return m_totpAccounts; }
    bool totpLoaded() const { return m_totpLoaded; }
    // Reads the stored list again, as when the store could not be read at first; notifies.
    void reloadTotpAccounts();

    // The list operations below throw platform::PlatformError when the list cannot be
    // stored; the list in memory then stays as it is stored and nothing is notified.
    // The two add operations answer the text to show when they refuse the entry.
    std::optional<QString> addTotpFromUri(const QString &text);
    std::optional<QString> addTotpAccount(const TotpAccount &account);
    void removeTotpAccount(const QString &id);
    void renameTotpAccount(const QString &id, const QString &issuer, const QString &accountName);
    void clearTotp();

    AppThemeMode themeMode() const { return m_themeMode; }
    void setThemeMode(AppThemeMode mode);

    const QString &search() const { return m_search; }
    void setSearch(const QString &text);

    bool editing() const { return m_editing; }
    void startEditing();
    void endEditing();

    // One of six colours, the same for a key in every run.
    static QColor avatarColor(const QString &accountKey);

    // After this nothing is notified any more.
    void dispose();

signals:
    void changed();

private:
    QCoro::Task<> probeBiometrics();
    void loadTotpAccounts();
    void loadThemeMode();
    void commitTotpAccounts(QList<TotpAccount> accounts);
    void notify();

    platform::Preferences &m_preferences;
    const Clock &m_clock;
    Biometrics m_biometrics;
    SecureTotpStore m_totpStore;
    QList<TotpAccount> m_totpAccounts;
    bool m_totpLoaded = false;
    AppThemeMode m_themeMode = AppThemeMode::dark;
    QString m_search;
    bool m_editing = false;
    BiometricKind m_biometricKind = BiometricKind::none;
    bool m_disposed = false;
};

} // namespace quillmar
