#include "app/app_state.h"

#include "codes/base32.h"
#include "crypto/stable_hash.h"

#include <QPointer>

#include <array>
#include <random>

namespace quillmar {
namespace {

bool sameEntry(const TotpAccount &a, const TotpAccount &b)
{
    return Base32::normalize(a.secret) == Base32::normalize(b.secret)
        && a.accountName.compare(b.accountName, Qt::CaseInsensitive) == 0
        && a.issuer.compare(b.issuer, Qt::CaseInsensitive) == 0;
}

} // namespace

AppState::AppState(platform::ProtectedStorage &storage, platform::Preferences &preferences,
                   platform::UserVerification &userVerification, const Clock &clock, QObject *parent)
    : QObject(parent),
      m_preferences(preferences),
      m_clock(clock),
      m_biometrics(userVerification),
      m_totpStore(storage)
{
    // Storage and preferences answer at once, so the list and the theme are in place before
    // anyone can change them; only the probe runs on.
    probeBiometrics();
    loadTotpAccounts();
    loadThemeMode();
}

QCoro::Task<> AppState::probeBiometrics()
{
    const QPointer<AppState> self(this);
    BiometricKind kind = BiometricKind::none;
    try {
        auto probing = m_biometrics.refresh();
        kind = co_await std::move(probing);
    } catch (const std::exception &) {
        co_return;   // nobody waits for the probe: the kind stays none
    }
    if (!self || kind == m_biometricKind)
        co_return;
    m_biometricKind = kind;
    notify();
}

void AppState::loadTotpAccounts()
{
    try {
        m_totpAccounts = m_totpStore.load();
    } catch (const std::exception &) {
        // Shown as an empty list rather than a spinner that never ends.
    }
    m_totpLoaded = true;
}

void AppState::reloadTotpAccounts()
{
    loadTotpAccounts();
    notify();
}

void AppState::loadThemeMode()
{
    m_themeMode = platform::storedThemeMode(m_preferences);
}

std::optional<QString> AppState::addTotpFromUri(const QString &text)
{
    if (const auto account = TotpAccount::tryParseUri(text))
        return addTotpAccount(*account);
    if (text.trimmed().toLower().startsWith(QLatin1String("otpauth://hotp")))
        return QStringLiteral("Counter-based (HOTP) codes are not supported.");
    return QStringLiteral("That QR code is not a valid authenticator setup code.");
}

std::optional<QString> AppState::addTotpAccount(const TotpAccount &account)
{
    for (const auto &existing : std::as_const(m_totpAccounts)) {
        if (sameEntry(existing, account))
            return account.displayName() + QStringLiteral(" is already in your codes.");
    }
    try {
        account.code(m_clock.now());
    } catch (const std::exception &) {
        return QStringLiteral("That secret key is not valid base32.");
    }
    auto accounts = m_totpAccounts;
    accounts.append(account);
    commitTotpAccounts(std::move(accounts));
    return std::nullopt;
}

void AppState::removeTotpAccount(const QString &id)
{
    auto accounts = m_totpAccounts;
    accounts.removeIf([&id](const TotpAccount &account) { return account.id == id; });
    commitTotpAccounts(std::move(accounts));
}

void AppState::renameTotpAccount(const QString &id, const QString &issuer, const QString &accountName)
{
    auto accounts = m_totpAccounts;
    for (auto &account : accounts) {
        if (account.id == id) {
            account.issuer = issuer.trimmed();
            account.accountName = accountName.trimmed();
        }
    }
    commitTotpAccounts(std::move(accounts));
}

void AppState::clearTotp()
{
    commitTotpAccounts({});
}

void AppState::commitTotpAccounts(QList<TotpAccount> accounts)
{
    // Stored first: a list that could not be stored must not show entries that a restart
    // would lose.
    m_totpStore.save(accounts);
    m_totpAccounts = std::move(accounts);
    notify();
}

void AppState::setThemeMode(AppThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    notify();
    try {
        m_preferences.setString(platform::kThemeModeKey, appThemeModeName(mode));
    } catch (const std::exception &) {
        // The theme holds for this run; the next start shows the one stored before.
    }
}

void AppState::setSearch(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    notify();
}

void AppState::startEditing()
{
    m_editing = true;
    notify();
}

void AppState::endEditing()
{
    m_editing = false;
    notify();
}

QColor AppState::avatarColor(const QString &accountKey)
{
    static constexpr std::array<QRgb, 6> kColors{0xFF2F3A63, 0xFF294A3D, 0xFF3D3559, 0xFF5A4630, 0xFF1F4B52, 0xFF4A2F3C};
    if (accountKey.isEmpty())
        return QColor::fromRgba(kColors[0]);
    // mt19937's sequence is fixed by the standard, so the pick holds across runs and builds.
    std::mt19937 generator(fnv1a32(accountKey));
    return QColor::fromRgba(kColors[generator() % kColors.size()]);
}

void AppState::dispose()
{
    m_disposed = true;
}

void AppState::notify()
{
    if (!m_disposed)
        emit changed();
}

} // namespace quillmar
