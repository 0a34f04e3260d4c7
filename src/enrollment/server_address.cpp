/*
 * Decides which server addresses may be used and over which scheme. resolve takes a typed address:
 * one with a scheme is accepted or refused as it stands, and one without gets https, unless its
 * host may use http and nothing answers an https probe. The http rule lives in allowsCleartext,
 * which isAllowed and resolve share; it admits IP addresses and the names isPrivateHost counts as
 * local. Hosts are judged by their text without a DNS look-up, so a dotted name that merely
 * resolves to a private address does not count as private.
 */
#include "enrollment/server_address.h"

#include "api/http_client.h"
#include "api/reply_awaiters.h"
#include "state/base_url.h"
#include "api/format_error.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>

#include <optional>

namespace quillmar {
namespace {

const QString kInsecureText = QStringLiteral(
    "Only an IP address or a server on your private network can use http://. Use https:// for this address.");

// Lets callers pass an IPv6 host with or without URL brackets: "[::1]" and "::1" both give "::1".
QString withoutBrackets(QString host)
{
    if (host.startsWith(QLatin1Char('[')))
        host.remove(0, 1);
    if (host.endsWith(QLatin1Char(']')))
        host.chop(1);
    return host;
}

// Exactly four decimal parts of at most three digits, each 0 to 255; no shortened or
// octal forms.
std::optional<quint32> parseIpv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        }
        // Cannot fail or overflow, as the part is known to be one to three digits.
        const uint value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
    }
    return address;
}

std::optional<Q_IPV6ADDR> parseIpv6(const QString &text)
{
    // QHostAddress also reads IPv4 text, including shortened forms, so text without a colon is
    // turned away first. An address with a scope, such as "fe80::1%eth0", is refused further down.
    if (!text.contains(QLatin1Char(':')))
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(text) || address.protocol() != QAbstractSocket::IPv6Protocol
        || !address.scopeId().isEmpty())
        return std::nullopt;
    return address.toIPv6Address();
}

bool inRange(quint32 address, quint32 network, int prefixLength)
{
    const quint32 mask = ~quint32(0) << (32 - prefixLength);
    return (address & mask) == network;
}

bool isPrivateIpv4(quint32 address)
{
    return inRange(address, 0x0A000000, 8)         // 10.0.0.0/8
        || inRange(address, 0xAC100000, 12)        // 172.16.0.0/12
        || inRange(address, 0xC0A80000, 16)        // 192.168.0.0/16
        || inRange(address, 0x64400000, 10)        // 100.64.0.0/10, carrier-grade shared space
        || inRange(address, 0x7F000000, 8)         // loopback
        || inRange(address, 0xA9FE0000, 16);       // link-local
}

bool isPrivateIpv6(const Q_IPV6ADDR &address)
{
    if (QHostAddress(address) == QHostAddress(QHostAddress::LocalHostIPv6))
        return true;
    const quint8 first = address[0];
    const quint8 second = address[1];
    // The mask 0xFE ignores the lowest bit, so fc and fd both match; 0xC0 keeps the top two bits
    // of the second byte, which covers fe80 to febf.
    return (first & 0xFE) == 0xFC                          // fc00::/7, unique local
        || (first == 0xFE && (second & 0xC0) == 0x80);     // fe80::/10, link-local
}

QString baseUrlWithScheme(QUrl url, const QString &scheme)
{
    url.setScheme(scheme);
    return normalizedBaseUrl(url);
}

// Whether anything answers over https, whatever its status. A fresh client per probe keeps
// no connection or session from an earlier probe; releasing it closes it with its reply.
QCoro::Task<bool> answersOverHttps(QString baseUrl, std::chrono::milliseconds limit)
{
    const auto client = createPlatformHttpClient();
    QNetworkRequest request(QUrl(baseUrl + QLatin1Char('/')));
    // A redirect is itself an answer over https, so it is not followed to what may be another
    // server.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = client->get(request);   // a child of the client
    // Resumed by the reply itself, so that a probe aborted as the program quits ends at once.
    const bool arrived = co_await HeadAwaiter(reply, limit);
    // The status attribute is set once an HTTP response came in, so a 404 or 500 counts as an
    // answer, while a refused connection or a failed TLS handshake does not.
    co_return arrived && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

} // namespace

InsecureServerException::InsecureServerException() : std::runtime_error(kInsecureText.toStdString()) {}

QString InsecureServerException::message() const
{
    return kInsecureText;
}

QCoro::Task<QString> ServerAddress::resolve(QString text, std::chrono::milliseconds probeLimit)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        throw FormatError("empty address");
    const bool schemeTyped = trimmed.contains(QLatin1String("://"));
    // Without the prefix, QUrl would read "login.example:8443" as a scheme followed by a path.
    const QUrl url(schemeTyped ? trimmed : QStringLiteral("https://") + trimmed);
    if (!url.isValid() || url.host().isEmpty())
        throw FormatError("not an address");

    // A typed scheme is taken at its word and not probed, so http for a private host stays http
    // even if https would answer. Schemes other than http and https fail here too.
    if (schemeTyped) {
        if (!isAllowed(url))
            throw InsecureServerException();
        co_return normalizedBaseUrl(url);
    }
    const QString https = baseUrlWithScheme(url, QStringLiteral("https"));
    // For these hosts http is no option, so https is returned unprobed and an unreachable server
    // shows up at the first real request.
    if (!allowsCleartext(url.host()))
        co_return https;
    auto probing = answersOverHttps(https, probeLimit);
    if (co_await std::move(probing))
        co_return https;
    // Reached when the probe got no answer in time, and just for hosts that may use http.
    co_return baseUrlWithScheme(url, QStringLiteral("http"));
}

bool ServerAddress::isAllowed(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    return scheme == QLatin1String("http") && allowsCleartext(uri.host());
}

// The second test is needed for public IP addresses, which isPrivateHost turns down.
bool ServerAddress::allowsCleartext(const QString &host)
{
    return isPrivateHost(host) || isIpAddress(host);
}

bool ServerAddress::isIpAddress(const QString &host)
{
    const QString bare = withoutBrackets(host);
    return parseIpv4(bare) || parseIpv6(bare);
}

bool ServerAddress::isPrivateHost(const QString &host)
{
    const QString bare = withoutBrackets(host.toLower());
    // An empty host has no dot and would otherwise pass the single-label test at the end.
    if (bare.isEmpty())
        return false;
    if (bare == QLatin1String("localhost") || bare.endsWith(QLatin1String(".local"))
        || bare.endsWith(QLatin1String(".localhost")))
        return true;
    if (const auto ipv4 = parseIpv4(bare))
        return isPrivateIpv4(*ipv4);
    // Both address tests must come before the dot test: an IPv6 address usually has no dot and
    // would be taken for an intranet name, public or not.
    if (const auto ipv6 = parseIpv6(bare))
        return isPrivateIpv6(*ipv6);
    return !bare.contains(QLatin1Char('.'));   // a single-label intranet name
}

// Looks at the scheme alone and does not say whether http is permitted for the host; isAllowed
// decides that.
bool ServerAddress::isCleartext(const QString &url)
{
    const QUrl parsed(url);
    return parsed.isValid() && parsed.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
}

} // namespace quillmar
