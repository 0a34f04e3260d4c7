/*
 * Wraps raw P-256 points and ECDSA signatures, both fixed at 64 bytes, in DER.
 */
#include "crypto/p256_encoding.h"

#include <stdexcept>

namespace quillmar {

namespace {

// id-ecPublicKey with prime256v1, a BIT STRING of 66 bytes, and the uncompressed-point marker.
constexpr unsigned char spkiHeader[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                                        0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00, 0x04};

// DER integers are signed and minimal: leading zeros go, and one zero returns if the top bit is
// set, so the number stays positive. 00 7F becomes 02 01 7F; 80 becomes 02 02 00 80. The last byte
// is kept even when zero.
QByteArray derInteger(QByteArrayView bigEndian)
{
    qsizetype start = 0;
    while (start < bigEndian.size() - 1 && bigEndian[start] == 0)
        ++start;
    QByteArray value = bigEndian.sliced(start).toByteArray();
    if (static_cast<unsigned char>(value.front()) & 0x80)
        value.prepend('\0');
    return QByteArray(1, 0x02) + char(value.size()) + value;
}

} // namespace

QByteArray p256SpkiFromXy(const QByteArray &xy)
{
    if (xy.size() != 64)
        throw std::invalid_argument("Invalid argument (xy): must be 64 bytes");
    return QByteArray(reinterpret_cast<const char *>(spkiHeader), sizeof spkiHeader) + xy;
}

QByteArray ecdsaRawToDer(const QByteArray &raw)
{
    Q_ASSERT(raw.size() == 64);
    const QByteArrayView view(raw);
    const QByteArray integers = derInteger(view.first(32)) + derInteger(view.sliced(32));
    // Each integer takes at most 35 bytes, so the length is at most 70 and fits DER's one-byte
    // form.
    return QByteArray(1, 0x30) + char(integers.size()) + integers;
}

} // namespace quillmar
