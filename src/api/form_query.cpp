/*
 * Finds one key in a URL's query by splitting the still encoded text at "&" and form-decoding each
 * name before comparing it.
 */
#include "api/form_query.h"

#include <QByteArray>

namespace quillmar {
namespace {

QString formDecode(QByteArray encoded)
{
    // Pluses go first: an escaped one (%2B) then still decodes to a literal "+".
    encoded.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(encoded));
}

} // namespace

std::optional<QString> formQueryValue(const QUrl &url, const QString &key)
{
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : query.split('&')) {
        const qsizetype equals = pair.indexOf('=');
        const QByteArray name = equals < 0 ? pair : pair.left(equals);
        if (formDecode(name) == key)
            return formDecode(equals < 0 ? QByteArray() : pair.mid(equals + 1));
    }
    return std::nullopt;
}

} // namespace quillmar
