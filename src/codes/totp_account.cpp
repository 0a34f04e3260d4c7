/*
 * Makes code entries from a setup link, from typed values or from stored JSON, and computes their
 * codes. The first two ways check and normalise the key and give the entry a new id. The JSON way
 * keeps the stored id, key and numbers as they are, so a bad key or range shows up only when a
 * code is computed. An unusable link gives nothing, while the other two ways throw FormatError.
 */
#include "codes/totp_account.h"

#include "api/form_query.h"
#include "api/format_error.h"
#include "codes/base32.h"
#include "crypto/stable_hash.h"
#include "codes/totp.h"

#include "platform/secret_wipe.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace quillmar {
namespace {

// Ids only need to be unique within the list: the time, a per-process sequence and the names.
QString newId(const QString &issuer, const QString &accountName)
{
    static std::atomic<quint64> sequence{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The sequence number tells apart two ids made in the same microsecond for the same names. An
    // issuer equal to the account name makes the last part 0, because the two hashes cancel out,
    // so uniqueness must not rest on that part.
    return QStringLiteral("%1-%2-%3")
        .arg(micros)
        .arg(sequence.fetch_add(1))
        .arg(fnv1a32(issuer) ^ fnv1a32(accountName));
}

// A bad optional parameter does not spoil the link: absent, not a number and out of range all give
// the fallback. So digits=12 yields 6 and period=0 yields 30. For absent text `ok` stays false,
// which keeps the placeholder 0 from being taken as a value.
int integerParameter(const std::optional<QString> &text, int fallback, int min, int max)
{
    bool ok = false;
    const int value = text ? text->toInt(&ok) : 0;
    return ok && value >= min && value <= max ? value : fallback;
}

// An empty text passes; only a missing member or another type throws.
QString requireText(const nlohmann::ordered_json &object, const char *name)
{
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        throw FormatError(std::string("stored code entry: \"") + name + "\" is not a text");
    return QString::fromStdString(found->get<std::string>());
}

// A missing member and a JSON null both count as absent. Any other type throws, so that a damaged
// entry is not quietly read with a default.
std::optional<QString> optionalText(const nlohmann::ordered_json &object, const char *name)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        throw FormatError(std::string("stored code entry: \"") + name + "\" is not a text");
    return QString::fromStdString(found->get<std::string>());
}

// A fraction is cut off; a number beyond int saturates, so it stays out of range and the
// entry reads as unreadable instead of wrapping into a plausible value.
int optionalInteger(const nlohmann::ordered_json &object, const char *name, int fallback)
{
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return fallback;
    if (!found->is_number())
        throw FormatError(std::string("stored code entry: \"") + name + "\" is not a number");
    constexpr auto lowest = std::numeric_limits<int>::min();
    constexpr auto highest = std::numeric_limits<int>::max();
    // Unsigned comes first because is_number_integer is also true for unsigned numbers, and the
    // largest of those would turn negative as int64. 4294967302 is capped at 2147483647 here; cut
    // to 32 bits it would have become 6, a valid digit count.
    if (found->is_number_unsigned())
        return static_cast<int>(std::min<std::uint64_t>(found->get<std::uint64_t>(), highest));
    if (found->is_number_integer())
        return static_cast<int>(std::clamp<std::int64_t>(found->get<std::int64_t>(), lowest, highest));
    // The clamp must come before the cast, since converting a double outside int's range is
    // undefined behaviour. 6.9 becomes 6.
    return static_cast<int>(std::clamp(std::trunc(found->get<double>()), double(lowest), double(highest)));
}

} // namespace

QString TotpAccount::code(const QDateTime &at) const
{
    // The key is decoded anew for each code and held only for this call; the entry itself keeps
    // just the base32 text. Decoding runs before the range checks, so an entry with both faults
    // throws Base32FormatError.
    const platform::Wiped key(secretBytes());
    return Totp::generate(*key, algorithm, at, digits, period);
}

QByteArray TotpAccount::secretBytes() const
{
    return Base32::decode(secret);
}

// Works without the key, so an entry whose key does not decode still gets a countdown; a period
// out of range throws here as it does in code().
int TotpAccount::secondsRemaining(const QDateTime &at) const
{
    return Totp::secondsRemaining(at, period);
}

QString TotpAccount::format(const QString &code)
{
    if (code.size() < 6)
        return code;
    // With an odd length the second half gets the extra character: "1234567" becomes "123 4567".
    const qsizetype half = code.size() / 2;
    return code.left(half) + QLatin1Char(' ') + code.mid(half);
}

std::optional<TotpAccount> TotpAccount::tryParseUri(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("otpauth") || url.host().toLower() != QLatin1String("totp"))
        return std::nullopt;

    const auto secret = formQueryValue(url, QStringLiteral("secret"));
    // Together with the normalising below, this check ensures that the key of an entry made from a
    // link decodes later.
    if (!secret || !Base32::isValid(*secret))
        return std::nullopt;

    // Escapes are decoded before the split, so an escaped colon separates too.
    QString label = QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toUtf8());
    if (label.startsWith(QLatin1Char('/')))
        label.remove(0, 1);

    QString issuer = formQueryValue(url, QStringLiteral("issuer")).value_or(QString()).trimmed();
    QString accountName = label.trimmed();
    // Only the first colon separates: "Shop:a:b" gives the issuer "Shop" and the account name
    // "a:b". The prefix leaves the account name even when the issuer parameter is present and
    // takes precedence over it.
    const qsizetype colon = label.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        accountName = label.mid(colon + 1).trimmed();
        if (issuer.isEmpty())
            issuer = label.left(colon).trimmed();
    }

    TotpAccount account;
    account.id = newId(issuer, accountName);
    account.issuer = issuer;
    account.accountName = accountName;
    account.secret = Base32::normalize(*secret);
    account.algorithm = OtpAlgorithm::parse(formQueryValue(url, QStringLiteral("algorithm")));
    account.digits = integerParameter(formQueryValue(url, QStringLiteral("digits")), 6, Totp::kMinDigits, Totp::kMaxDigits);
    account.period = integerParameter(formQueryValue(url, QStringLiteral("period")), 30, Totp::kMinPeriod, Totp::kMaxPeriod);
    return account;
}

TotpAccount TotpAccount::manual(const QString &issuer, const QString &accountName, const QString &secret,
                                OtpAlgorithm algorithm, int digits, int period)
{
    // Only the key is checked. Digits and period are taken as given, so the caller must keep them
    // in the ranges Totp supports, or code() will throw.
    if (!Base32::isValid(secret))
        throw FormatError("Secret is not valid base32");
    TotpAccount account;
    account.id = newId(issuer, accountName);
    account.issuer = issuer.trimmed();
    account.accountName = accountName.trimmed();
    account.secret = Base32::normalize(secret);
    account.algorithm = algorithm;
    account.digits = digits;
    account.period = period;
    return account;
}

TotpAccount TotpAccount::fromJson(const nlohmann::ordered_json &object)
{
    if (!object.is_object())
        throw FormatError("stored code entry is not an object");
    TotpAccount account;
    // Only the id and the key are required. {"id": "a", "secret": "MY"} loads with empty names,
    // SHA-1, 6 digits and 30 seconds, the same defaults as the struct's own.
    account.id = requireText(object, "id");
    account.issuer = optionalText(object, "issuer").value_or(QString());
    account.accountName = optionalText(object, "accountName").value_or(QString());
    account.secret = requireText(object, "secret");
    account.algorithm = OtpAlgorithm::parse(optionalText(object, "algorithm"));
    account.digits = optionalInteger(object, "digits", 6);
    account.period = optionalInteger(object, "period", 30);
    return account;
}

nlohmann::ordered_json TotpAccount::toJson() const
{
    // Every inner list is a pair that starts with a text, which makes the library build an object
    // and not an array. The names must stay the ones fromJson looks up, or saved entries will not
    // load again.
    return {
        {"id", id.toStdString()},
        {"issuer", issuer.toStdString()},
        {"accountName", accountName.toStdString()},
        {"secret", secret.toStdString()},
        {"algorithm", algorithm.wireName().toStdString()},
        {"digits", digits},
        {"period", period},
    };
}

} // namespace quillmar
