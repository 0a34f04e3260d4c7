/*
 * Turns a typed server address into a base URL, asking a question on the way if needed. Resolving
 * comes first, and a refused address ends the call with a SignInFailure. A plain-http address then
 * needs the person's consent, which is remembered in the set the caller passes in.
 */
#include "screens/enrollment/resolve_server.h"

#include "api/format_error.h"
#include "enrollment/server_address.h"
#include "enrollment/sign_in_failure.h"
#include "screens/enrollment/confirm_cleartext.h"
#include "screens/enrollment/example_addresses.h"
#include "screens/enrollment/screen_frame.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace quillmar {

QString addressFormatText()
{
    return QStringLiteral("Enter the address you open Quillmar at, like ") + kExampleOrgAddress + u'.';
}

QCoro::Task<std::optional<QString>> resolveServer(QWidget *screen, QString typed, QSet<QString> &agreed)
{
    QPointer<QWidget> self(screen);
    QString baseUrl;
    std::optional<SignInFailure> refusal;
    try {
        auto resolving = ServerAddress::resolve(typed);
        baseUrl = co_await std::move(resolving);
    } catch (const InsecureServerException &) {
        refusal.emplace(QStringLiteral("Only an IP address or a server on your private network can use http://. Use "
                                       "https:// for this address."),
                        false);
    } catch (const FormatError &) {
        refusal.emplace(addressFormatText(), false);
    }
    // Thrown ahead of the mounted check, so the caller must expect it even for a screen that is
    // gone.
    if (refusal)
        throw *refusal;
    if (!isMounted(self))
        co_return std::nullopt;
    // The resolved URL is the key, so two spellings that resolve alike need one consent.
    if (ServerAddress::isCleartext(baseUrl) && !agreed.contains(baseUrl)) {
        auto asking = confirmCleartext(self, QUrl(baseUrl).host());
        const bool confirmed = co_await std::move(asking);
        // `agreed` belongs to the screen: untouched once it is gone.
        if (!confirmed || !isMounted(self))
            co_return std::nullopt;
        agreed.insert(baseUrl);
    }
    co_return baseUrl;
}

} // namespace quillmar
