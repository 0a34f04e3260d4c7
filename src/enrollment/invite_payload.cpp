/*
 * Turns a scanned, pasted or opened text into an InvitePayload, or into an InviteException that
 * names the problem. parse trims the text and picks a route: a link with the program's scheme goes
 * to readLink, which chooses between the compact and the older query form by the link's name,
 * while bare base64-looking text goes straight to readCompact. Both compact routes meet in
 * readCompact, so the address and expiry checks apply to them alike; the older links yield neither
 * base URL nor expiry. No state is kept between calls, and the time comes from the clock passed
 * in.
 */
#include "enrollment/invite_payload.h"

#include "api/json_readers.h"
#include "enrollment/base_url.h"
#include "enrollment/form_query.h"
#include "enrollment/format_error.h"
#include "enrollment/server_address.h"

#include <QUrl>

#include <algorithm>

namespace quillmar {
namespace {

const QString kScheme = QStringLiteral("quillmar");
// Applies to bare text alone, to keep short words from being taken for an invite; the "d" value of
// a link is decoded whatever its length.
constexpr qsizetype kMinimumCompactLength = 24;
// The instants QDateTime represents without trouble: years 1 to 9999.
constexpr qint64 kEarliestSeconds = -62135596800;
constexpr qint64 kLatestSeconds = 253402300799;

QString problemName(InviteProblem problem)
{
    switch (problem) {
    case InviteProblem::notAnInvite:
        return QStringLiteral("notAnInvite");
    case InviteProblem::malformed:
        return QStringLiteral("malformed");
    case InviteProblem::expired:
        return QStringLiteral("expired");
    case InviteProblem::insecureBaseUrl:
        return QStringLiteral("insecureBaseUrl");
    }
    return {};
}

// Shared by the constructor and toString, so what() and toString() carry the same text. An absent
// detail is written as null: an expired invite gives "InviteException(expired: null)".
QString textForm(InviteProblem problem, const std::optional<QString> &detail)
{
    return QStringLiteral("InviteException(%1: %2)").arg(problemName(problem), detail.value_or(QStringLiteral("null")));
}

// Spelled out as ASCII ranges because QChar's own letter test would also admit letters outside the
// base64 alphabets.
bool isCompactCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
        || u == '+' || u == '/';
}

// One or more base64 characters of either alphabet, then only "=" padding.
bool looksLikeCompactInvite(const QString &text)
{
    // The padding counts towards this length, since the whole text is measured.
    if (text.size() < kMinimumCompactLength)
        return false;
    qsizetype body = 0;
    while (body < text.size() && isCompactCharacter(text[body]))
        ++body;
    // Without this, a text made of "=" alone would pass the padding loop below.
    if (body == 0)
        return false;
    for (qsizetype i = body; i < text.size(); ++i) {
        if (text[i] != QLatin1Char('='))
            return false;
    }
    return true;
}

// The result points into the object, so the object must outlive it and stay unchanged. A member
// holding JSON null is found and gives a non-null pointer.
const Json *member(const Json &object, const char *key)
{
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<qint64> integerMember(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? json::lenientInt(*value) : std::nullopt;
}

// A missing member, one of another type and an empty string all come back as nothing, so callers
// need a single check. The type is tested first because get_ref throws on a mismatch.
std::optional<QString> nonEmptyText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string() || value->get_ref<const std::string &>().empty())
        return std::nullopt;
    return json::toQString(*value);
}

// Base64 errors, JSON errors and a top-level value that is no object all leave here as one
// malformed problem, with the cause kept in the detail.
Json decodeCompactJson(const QString &text)
{
    try {
        const QByteArray bytes = InvitePayload::decodeBase64Url(text);
        Json value = Json::parse(bytes.cbegin(), bytes.cend());
        // Thrown inside the try, so the handler just below turns it into an InviteException like a
        // decoding error.
        if (!value.is_object())
            throw FormatError("not a JSON object");
        return value;
    } catch (const FormatError &error) {
        throw InviteException(InviteProblem::malformed,
                              QStringLiteral("undecodable payload: ") + QString::fromUtf8(error.what()));
    } catch (const Json::exception &error) {
        throw InviteException(InviteProblem::malformed,
                              QStringLiteral("undecodable payload: ") + QString::fromUtf8(error.what()));
    }
}

// The checks run in a fixed order: token and organisation, base URL, permitted address, and expiry
// last. An expired invite with a refused address is therefore reported as insecureBaseUrl, not as
// expired.
InvitePayload readCompact(const QString &text, const Clock &clock)
{
    const Json object = decodeCompactJson(text);

    const auto token = nonEmptyText(object, "tk");
    const auto orgId = integerMember(object, "o");
    if (!token || !orgId)
        throw InviteException(InviteProblem::malformed, QStringLiteral("payload needs tk and o"));

    const auto base = nonEmptyText(object, "b");
    if (!base)
        throw InviteException(InviteProblem::malformed, QStringLiteral("payload needs b"));
    const QUrl baseUri(*base);
    // QUrl accepts "server.example" as a relative path, so validity alone does not prove that a
    // scheme and a host are there.
    if (!baseUri.isValid() || baseUri.scheme().isEmpty() || baseUri.host().isEmpty())
        throw InviteException(InviteProblem::malformed, QStringLiteral("bad base url: ") + *base);
    if (!ServerAddress::isAllowed(baseUri))
        throw InviteException(InviteProblem::insecureBaseUrl, *base);

    InvitePayload invite;
    invite.token = *token;
    invite.orgId = *orgId;
    invite.kind = parseEnrollmentKind(json::text(object, "k"));
    invite.baseUrl = normalizedBaseUrl(baseUri);
    invite.tenantId = integerMember(object, "t");
    invite.orgName = json::text(object, "n");
    invite.orgHost = json::text(object, "h");
    invite.email = json::text(object, "e");
    // Clamping keeps an extreme number from producing a date QDateTime cannot handle: 253402300800
    // becomes 253402300799, the last second of year 9999. Without "x", expiresAt stays empty and
    // the invite does not expire.
    if (const auto seconds = integerMember(object, "x"))
        invite.expiresAt = QDateTime::fromSecsSinceEpoch(std::clamp(*seconds, kEarliestSeconds, kLatestSeconds), Qt::UTC);

    if (invite.isExpired(clock))
        throw InviteException(InviteProblem::expired);
    return invite;
}

// Surrounding spaces are dropped and the rest must be one whole decimal number: " 42 " gives 42,
// while "4.5", "0x1A" and a number too large for 64 bits give nothing.
std::optional<qint64> parseDecimal(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qint64 value = text->trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

// Leaves baseUrl and expiresAt empty, so a caller must be ready for a payload that names no
// server; withBaseUrl can add one. An unreadable tenantId is dropped, whereas an unreadable orgId
// refuses the link.
InvitePayload readLegacyLink(const QUrl &link, EnrollmentKind kind)
{
    const auto token = formQueryValue(link, QStringLiteral("token"));
    const auto orgId = parseDecimal(formQueryValue(link, QStringLiteral("orgId")));
    if (!token || token->isEmpty() || !orgId)
        throw InviteException(InviteProblem::malformed, QStringLiteral("legacy link needs token and orgId"));

    InvitePayload invite;
    invite.token = *token;
    invite.orgId = *orgId;
    invite.kind = kind;
    invite.tenantId = parseDecimal(formQueryValue(link, QStringLiteral("tenantId")));
    invite.email = formQueryValue(link, QStringLiteral("email"));
    return invite;
}

InvitePayload readLink(const QUrl &link, const Clock &clock)
{
    // A link written without "//" has no host; its name is then the path.
    QString name = link.host().isEmpty() ? link.path().remove(QLatin1Char('/')) : link.host();
    // Matters for the form without "//", as QUrl keeps the case of a path: "quillmar:Enroll?d=..."
    // must still match "enroll".
    name = name.toLower();

    if (name == QLatin1String("enroll")) {
        const auto compact = formQueryValue(link, QStringLiteral("d"));
        if (!compact || compact->isEmpty())
            throw InviteException(InviteProblem::malformed, QStringLiteral("missing d"));
        return readCompact(*compact, clock);
    }
    if (name == QLatin1String("ad-enroll"))
        return readLegacyLink(link, EnrollmentKind::ad);
    if (name == QLatin1String("mfa-push-enroll"))
        return readLegacyLink(link, EnrollmentKind::platform);
    throw InviteException(InviteProblem::notAnInvite, name);
}

} // namespace

// The base class is initialised before the members, so textForm reads detail before it is moved
// from.
InviteException::InviteException(InviteProblem problem, std::optional<QString> detail)
    : std::runtime_error(textForm(problem, detail).toStdString()), m_problem(problem), m_detail(std::move(detail))
{
}

QString InviteException::toString() const
{
    return textForm(m_problem, m_detail);
}

InvitePayload InvitePayload::parse(const QString &text, const Clock &clock)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw InviteException(InviteProblem::notAnInvite, QStringLiteral("empty"));

    const QUrl link(trimmed);
    // Tested before the compact form; a link of another scheme falls through, and its ":" keeps it
    // from passing as compact text, so it ends as notAnInvite.
    if (link.isValid() && link.scheme().compare(kScheme, Qt::CaseInsensitive) == 0)
        return readLink(link, clock);
    if (looksLikeCompactInvite(trimmed))
        return readCompact(trimmed, clock);
    throw InviteException(InviteProblem::notAnInvite);
}

std::optional<InvitePayload> InvitePayload::tryParse(const QString &text, const Clock &clock)
{
    try {
        return parse(text, clock);
    } catch (const InviteException &) {
        return std::nullopt;
    }
}

QString InvitePayload::normalizeBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid())
        throw FormatError("not a URL: " + url.errorString().toStdString());
    // Without a host, the path would be read as the host of the normalised text.
    if (url.host().isEmpty())
        throw FormatError("not a server URL: it names no host");
    return normalizedBaseUrl(url);
}

// Maps the URL alphabet to the standard one and rebuilds the padding, so that one strict decoder
// serves both alphabets, padded or not.
QByteArray InvitePayload::decodeBase64Url(const QString &text)
{
    QString standard = text.trimmed();
    standard.replace(QLatin1Char('-'), QLatin1Char('+')).replace(QLatin1Char('_'), QLatin1Char('/'));
    standard.remove(QLatin1Char('='));
    // A remainder of one character carries 6 bits, too few for a byte, so no padding can complete
    // it.
    if (standard.size() % 4 == 1)
        throw FormatError("not a valid base64 length");
    // Six characters get two "=", seven get one and eight get none.
    while (standard.size() % 4 != 0)
        standard += QLatin1Char('=');

    // Anything outside the base64 alphabet, non-Latin-1 characters included, is refused.
    const auto decoded = QByteArray::fromBase64Encoding(standard.toUtf8(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw FormatError("invalid base64 data");
    return *decoded;
}

InvitePayload InvitePayload::withBaseUrl(std::optional<QString> url) const
{
    InvitePayload copy = *this;
    copy.baseUrl = std::move(url);
    return copy;
}

// An invite is still valid at the exact instant of expiresAt and expires just after it; one
// without that time does not expire.
bool InvitePayload::isExpired(const Clock &clock) const
{
    return expiresAt && *expiresAt < clock.now();
}

} // namespace quillmar
