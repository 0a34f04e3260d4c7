/*
 * Derives the texts that stand for an account on screen from its own data and its deployment's,
 * anew on each call. An optional text that is empty or only spaces counts as absent.
 */
#include "state/linked_account.h"

#include <QUrl>

#include <initializer_list>

namespace quillmar {
namespace {

std::optional<QString> trimmedText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional(std::move(trimmed));
}

} // namespace

QString LinkedAccount::title() const
{
    // The first text left after trimming wins: a display name of two spaces with the tenant "Acme
    // " gives "Acme".
    for (const auto &candidate : {account.displayName, account.tenantName, deployment.orgNameOf(ref.orgId)}) {
        if (auto text = trimmedText(candidate))
            return *text;
    }
    return account.email;
}

QString LinkedAccount::subtitle() const
{
    const QString host = deployment.orgHost ? *deployment.orgHost : QUrl(deployment.baseUrl).host();
    const auto tenant = trimmedText(account.tenantName);
    if (trimmedText(account.displayName) && tenant)
        return *tenant + QStringLiteral(" · ") + host;
    return host;
}

QString LinkedAccount::initial() const
{
    for (const QString &candidate : {title(), account.email}) {
        const QString trimmed = candidate.trimmed();
        if (trimmed.isEmpty())
            continue;
        // Taken as a whole code point, since a character stored as two UTF-16 units would
        // otherwise be cut in half.
        const char32_t first = QChar::toUpper(char32_t(trimmed.toUcs4().front()));
        return QString::fromUcs4(&first, 1);
    }
    return QStringLiteral("?");
}

} // namespace quillmar
