#include "secret_wipe.h"

#include <openssl/crypto.h>

namespace quillmar::platform {

void wipe(QByteArray &bytes)
{
    // Writing through data() would copy a shared buffer first and wipe only the copy.
    if (bytes.isDetached() && !bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), std::size_t(bytes.size()));
    bytes.clear();
}

void wipe(QString &text)
{
    if (text.isDetached() && !text.isEmpty())
        OPENSSL_cleanse(text.data(), std::size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(std::string &text)
{
    if (!text.empty())
        OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

} // namespace quillmar::platform
