#pragma once

#include <QByteArray>

namespace quillmar {

// The DER SubjectPublicKeyInfo of an uncompressed P-256 point given as X then Y (64 bytes).
// Throws std::invalid_argument naming "xy" for any other length.
QByteArray p256SpkiFromXy(const QByteArray &xy);

// A raw ECDSA signature r then s (64 bytes) as the DER SEQUENCE of two INTEGERs.
QByteArray ecdsaRawToDer(const QByteArray &raw);

} // namespace quillmar
