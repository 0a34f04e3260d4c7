#include "state/base_url.h"

#include "api/format_error.h"

namespace quillmar {
namespace {

bool isDefaultPort(const QString &scheme, int port)
{
    return (scheme == QLatin1String("https") && port == 443) || (scheme == QLatin1String("http") && port == 80);
}

} // namespace

QString normalizedBaseUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    QString host = url.host().toLower();
    if (host.contains(QLatin1Char(':')))
        host = QLatin1Char('[') + host + QLatin1Char(']');   // QUrl::host() drops the brackets of IPv6

    QString result = scheme + QLatin1String("://") + host;
    const int port = url.port();
    if (port != -1 && !isDefaultPort(scheme, port))
        result += QLatin1Char(':') + QString::number(port);

    QString path = url.path(QUrl::FullyEncoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return result + path;
}

QString normalizedBaseUrl(const QString &text)
{
    const QUrl url(text.trimmed());
    if (!url.isValid())
        throw FormatError("not a URL: " + url.errorString().toStdString());
    // Without a host, the path would be read as the host of the normalised text.
    if (url.host().isEmpty())
        throw FormatError("not a server URL: it names no host");
    return normalizedBaseUrl(url);
}

} // namespace quillmar
