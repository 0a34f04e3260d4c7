/*
 * Runs a browser sign-in with PKCE in two halves that are joined by one stored record. start
 * resolves the typed address, stores a fresh state and verifier, and returns the page URL, which
 * carries the state and the hash of the verifier. complete checks the callback against the record,
 * clears it, and exchanges the code and verifier through an AppSignIn that it returns with the
 * first step. start has to come first, and a second start overwrites the record, so the callback
 * of the earlier one no longer matches.
 */
#include "enrollment/org_sign_in.h"

#include "state/base_url.h"
#include "api/form_query.h"
#include "api/format_error.h"
#include "enrollment/server_address.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QUrlQuery>

#include <array>

namespace quillmar {
namespace {

constexpr auto kBase64Url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

const QString kAddressExample = QStringLiteral(
    "Enter the address you open Quillmar at, like login.yourcompany.com.");

// 32 bytes of the system's secure generator, base64url without padding.
QString randomSecret()
{
    // Eight words of 4 bytes make 32 bytes, which encode to 43 characters, the shortest verifier
    // PKCE allows.
    std::array<quint32, 8> words;
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), qsizetype(sizeof(words)));
    return QString::fromLatin1(bytes.toBase64(kBase64Url));
}

// Drops the path a typed address may carry, because start appends the path of the sign-in page
// itself.
QString originOf(const QString &baseUrl)
{
    QUrl url(baseUrl);
    url.setPath(QString());
    return normalizedBaseUrl(url);
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

} // namespace

OrgSignIn::OrgSignIn(DeploymentRegistry &registry, EnrollmentService &enrollment,
                     platform::ProtectedStorage &storage, const Clock &clock)
    : m_registry(registry), m_enrollment(enrollment), m_store(storage, storageKey), m_clock(clock)
{
}

// Reduces what was typed to a lower-case host and an optional port: "Login.Example:8443/home"
// gives "login.example:8443". It judges the text alone and contacts no server.
std::optional<QString> OrgSignIn::normalizeOrgAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Without a scheme, QUrl would not read the name as a host, so https is put in front for
    // parsing.
    const QUrl url(trimmed.contains(QLatin1String("://")) ? trimmed : QStringLiteral("https://") + trimmed);
    const QString host = url.host().toLower();
    if (!url.isValid() || host.isEmpty())
        return std::nullopt;
    // The colon lets IPv6 addresses through, which contain no dot.
    if (!host.contains(u'.') && !host.contains(u':'))
        return std::nullopt;   // a single word is not an organisation address

    const int port = url.port();
    const QString scheme = url.scheme().toLower();
    const bool defaultPort = port == -1 || port == 443 || (scheme == QLatin1String("http") && port == 80);
    return defaultPort ? host : host + u':' + QString::number(port);
}

// The S256 transformation of PKCE. The server repeats it on the verifier sent with the code, so
// hash, alphabet and missing padding must stay exactly as they are.
QString OrgSignIn::challengeFor(const QString &verifier)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256).toBase64(kBase64Url));
}

QCoro::Task<QUrl> OrgSignIn::start(QString address, bool allowCleartext)
{
    // Checked before resolve, which may send a probe, so that a text that is no address fails
    // without network traffic.
    const auto orgHost = normalizeOrgAddress(address);
    if (!orgHost)
        throw SignInFailure(kAddressExample, false);

    QString origin;
    try {
        auto resolving = ServerAddress::resolve(address);
        const QString resolved = co_await std::move(resolving);
        origin = originOf(resolved);
    } catch (const InsecureServerException &insecure) {
        throw SignInFailure(insecure.message(), false);
    } catch (const FormatError &) {
        throw SignInFailure(kAddressExample, false);
    }
    // Raised before anything is stored, so a caller can ask the person and call start again with
    // allowCleartext, while an earlier pending sign-in stays untouched.
    if (ServerAddress::isCleartext(origin) && !allowCleartext)
        throw CleartextConfirmationNeeded(QUrl(origin).host());

    const PendingOrgSignIn pending{
        .orgHost = *orgHost,
        .state = randomSecret(),
        .codeVerifier = randomSecret(),
        .startedAt = m_clock.now().toUTC(),
    };
    // Written before the page URL is handed out, so the record exists by the time a callback can
    // arrive. It replaces an earlier one.
    m_store.write(pending.toJson());

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("state"), pending.state);
    query.addQueryItem(QStringLiteral("code_challenge"), challengeFor(pending.codeVerifier));
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("client"), QStringLiteral("quillmar-authenticator"));
    QUrl page(origin + QStringLiteral("/authenticator/signin"));
    page.setQuery(query);
    co_return page;
}

QCoro::Task<OrgSignInCompletion> OrgSignIn::complete(QUrl uri)
{
    // Read once into a local copy, since cancel empties the store below while the state and
    // verifier are still needed.
    const std::optional<PendingOrgSignIn> stored = pending();

    if (const auto error = formQueryValue(uri, QStringLiteral("error"))) {
        cancel();
        throw SignInFailure(nonEmpty(formQueryValue(uri, QStringLiteral("error_description")))
                                .value_or(QStringLiteral("Signing in was cancelled.")),
                            true);
    }
    if (!stored || stored->isExpired(m_clock.now())) {
        cancel();
        throw SignInFailure(QStringLiteral("This sign-in has expired. Start again."), true);
    }
    // The state alone ties the callback to this program; the record stays for the right one.
    if (formQueryValue(uri, QStringLiteral("state")) != stored->state)
        throw SignInFailure(QStringLiteral("That sign-in didn't come from this app. Start again."), true);
    const auto code = nonEmpty(formQueryValue(uri, QStringLiteral("code")));
    const auto server = nonEmpty(formQueryValue(uri, QStringLiteral("b")));
    if (!code || !server)
        throw SignInFailure(QStringLiteral("The sign-in page sent back an incomplete answer."), true);
    // This address comes from the callback and not from the record, so it has to pass the same
    // scheme and host rule as an invite's base URL.
    const QUrl serverUrl(*server);
    if (!serverUrl.isValid() || serverUrl.host().isEmpty() || !ServerAddress::isAllowed(serverUrl))
        throw SignInFailure(QStringLiteral("The server address in the answer is not secure."), true);

    auto flow = std::make_shared<AppSignIn>(m_registry, m_enrollment, normalizedBaseUrl(serverUrl));
    // Cleared before the first wait, so the same callback arriving again finds no record and
    // cannot start a second exchange. If the exchange fails, the person has to begin again with
    // start.
    cancel();
    auto naming = m_enrollment.identity().defaultName();
    const QString deviceName = co_await std::move(naming);
    auto exchanging = flow->exchange(*code, stored->codeVerifier, deviceName);
    SignInStep step = co_await std::move(exchanging);
    co_return OrgSignInCompletion{std::move(flow), std::move(step)};
}

void OrgSignIn::cancel()
{
    // An empty object stands for no pending sign-in: fromJson finds no state in it and returns
    // nothing.
    m_store.write(Json::object());
}

std::optional<PendingOrgSignIn> OrgSignIn::pending() const
{
    return PendingOrgSignIn::fromJson(m_store.readMap());
}

// Applies the expiry and state tests of complete without changing the store, so asking does not
// use up the sign-in.
bool OrgSignIn::answersPending(const QUrl &callback) const
{
    const std::optional<PendingOrgSignIn> stored = pending();
    return stored && !stored->isExpired(m_clock.now()) && formQueryValue(callback, QStringLiteral("state")) == stored->state;
}

} // namespace quillmar
