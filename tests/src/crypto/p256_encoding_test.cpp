/*
 * Checks the two conversions between bare P-256 numbers and DER: a 64-byte point into a public
 * key, and a 64-byte signature into a sequence of two integers. Hand-built bytes pin the integer
 * rules, and real signatures from a test key then show that a verifier accepts the result.
 */
#include "crypto/p256_encoding.h"

#include "support/p256_test_key.h"

#include <QCryptographicHash>

#include <gtest/gtest.h>

#include <stdexcept>

namespace quillmar {
namespace {

// Taking unsigned values lets bytes such as 0x80 be listed without a narrowing error where char is
// signed.
QByteArray bytes(std::initializer_list<unsigned char> values)
{
    QByteArray result;
    for (unsigned char value : values)
        result.append(char(value));
    return result;
}

QByteArray repeat(unsigned char value, int count)
{
    return QByteArray(count, char(value));
}

TEST(P256Encoding, SpkiFromXyMatchesTheKeysOwnEncoding)
{
    const test::P256TestKey key;
    EXPECT_EQ(p256SpkiFromXy(key.xy()), key.spki());
}

TEST(P256Encoding, SpkiRefusesAPointOfAnotherLength)
{
    for (int length : {0, 63, 65}) {
        SCOPED_TRACE(length);
        try {
            p256SpkiFromXy(QByteArray(length, '\1'));
            // Reached only if the call did not throw.
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument &error) {
            EXPECT_STREQ(error.what(), "Invalid argument (xy): must be 64 bytes");
        }
    }
}

TEST(P256Encoding, RawSignatureIntegersAreMinimalAndPositive)
{
    const struct {
        const char *name;
        QByteArray r, s;
        // The lengths follow from the integers. With a high first bit r grows to 33 bytes (0x21)
        // and s keeps 32, so the body is 2+33+2+32 = 69, or 0x45. Dropping two zeros leaves s 30
        // bytes (0x1E) and the body 66, or 0x42.
        QByteArray der;
    } cases[] = {
        {"high bit of r gets a zero byte", bytes({0x80}) + repeat(0x01, 31), bytes({0x12}) + repeat(0x02, 31),
         bytes({0x30, 0x45, 0x02, 0x21, 0x00, 0x80}) + repeat(0x01, 31) + bytes({0x02, 0x20, 0x12}) + repeat(0x02, 31)},
        {"leading zeros of s are dropped", bytes({0x11}) + repeat(0x01, 31), bytes({0x00, 0x00, 0x12}) + repeat(0x03, 29),
         bytes({0x30, 0x42, 0x02, 0x20, 0x11}) + repeat(0x01, 31) + bytes({0x02, 0x1E, 0x12}) + repeat(0x03, 29)},
        {"zero r keeps one byte", repeat(0x00, 32), repeat(0x7f, 32),
         bytes({0x30, 0x25, 0x02, 0x01, 0x00, 0x02, 0x20}) + repeat(0x7f, 32)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ecdsaRawToDer(c.r + c.s).toHex(), c.der.toHex());
    }
}

TEST(P256Encoding, ConvertedSignaturesVerify)
{
    const test::P256TestKey key;
    // Random signatures meet short and high-bit integers often enough over a few dozen rounds.
    for (int i = 0; i < 40; ++i) {
        const QByteArray message = "message " + QByteArray::number(i);
        const QByteArray raw = key.signDigestRaw(QCryptographicHash::hash(message, QCryptographicHash::Sha256));
        const QByteArray der = ecdsaRawToDer(raw);
        // The longest form has two 33-byte integers: 2 + 2 * (2 + 33) = 72.
        EXPECT_LE(der.size(), 72);
        EXPECT_TRUE(test::verifySha256Signature(key.spki(), message, der)) << raw.toHex().toStdString();
    }
}

} // namespace
} // namespace quillmar
