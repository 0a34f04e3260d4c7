#pragma once

#include <QByteArray>

#include <optional>

namespace quillmar::platform {

// AES-256-GCM with a fresh random 96-bit nonce per message; the sealed form is
// nonce ‖ ciphertext ‖ 16-byte tag, and the associated data is authenticated too.
class AesGcm {
public:
    static constexpr int kKeySize = 32;

    static QByteArray seal(const QByteArray &key, const QByteArray &plaintext, const QByteArray &associatedData);
    // std::nullopt when the sealed bytes were altered, truncated or sealed under another key.
    static std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed,
                                          const QByteArray &associatedData);
};

} // namespace quillmar::platform
