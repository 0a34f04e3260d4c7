/*
 * Pins, character by character, the texts that get signed and the values that go into them. Each
 * text is rebuilt by whoever verifies the signature, so a changed separator, order or time format
 * would make signatures fail. The tests give Signing fixed inputs and compare whole strings; only
 * the nonce, being random, is checked by form and by not repeating.
 */
#include "crypto/signing_texts.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// A P-256 SubjectPublicKeyInfo whose point is the bytes 0 to 63, and its SHA-256.
const QString spkiBase64 = QStringLiteral(
    "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4vMDEyMzQ1"
    "Njc4OTo7PD0+Pw==");
const QString spkiKeyId = QStringLiteral("0131dda9654fef86d57812b9960f260523c27a40c3a18fa8ecc7303510e78c22");

TEST(Signing, DeviceRequestIsEightLinesWithoutATrailingLineFeed)
{
    // The members are named in the order of their declaration, which is not the order of the
    // lines: bodyHash comes first here and last in the text.
    const QString text = Signing::deviceRequestV1({
        .bodyHash = QStringLiteral("H"),
        .keyId = QStringLiteral("K"),
        .nonce = QStringLiteral("N"),
        .orgId = 7,
        .path = QStringLiteral("/api/v1/device/activity"),
        .timestamp = 1741064767,
    });
    EXPECT_EQ(text, QStringLiteral("quillmar-device-request-v1\nPOST\n/api/v1/device/activity\n7\nK\nN\n1741064767\nH"));
}

TEST(Signing, BodyHashCoversTheExactBytesSent)
{
    EXPECT_EQ(Signing::bodyHash("{}"), QStringLiteral("RBNvo1WzZ4oRRq0W9+hknpT7T8If536DEMBg9hyq/4o="));
    // Different spacing is a different body.
    EXPECT_EQ(Signing::bodyHash("{ }"), QStringLiteral("JXwb6Wrmn0sBwsab2214YF9ZF1gZ+wB9C/JFv0hETEo="));
}

TEST(Signing, NonceIsThirtyTwoLowerCaseHexDigitsAndFresh)
{
    const QRegularExpression form(QStringLiteral("^[0-9a-f]{32}$"));
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString nonce = Signing::nonce();
        EXPECT_TRUE(form.match(nonce).hasMatch()) << nonce.toStdString();
        seen.insert(nonce);
    }
    // A set drops duplicates, so a size of 200 means that no nonce came twice.
    EXPECT_EQ(seen.size(), 200);
}

TEST(Signing, KeyIdDependsOnlyOnTheDerBytes)
{
    const QByteArray der = QByteArray::fromBase64(spkiBase64.toLatin1());
    // 26 bytes of header and 65 of point make 91. The later checks mean nothing if the constant
    // does not decode, so the test stops here.
    ASSERT_EQ(der.size(), 91);
    QString wrapped = spkiBase64;
    wrapped.insert(64, u'\n');

    EXPECT_EQ(Signing::keyIdFromSpki(der), spkiKeyId);
    // Without padding or with a line break the text still decodes to the same bytes, so the id
    // must not be taken from the text itself.
    for (const QString &text : {spkiBase64, QString(spkiBase64).remove(u'='), wrapped}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Signing::keyIdFromSpkiBase64(text), spkiKeyId);
    }
}

TEST(Signing, AnswerTexts)
{
    const Signing::Response approval{
        .approved = true,
        .challengeId = QStringLiteral("123"),
        .keyId = QStringLiteral("K"),
        .signedAt = QStringLiteral("2025-03-04T05:06:07Z"),
        .uv = false,
    };
    EXPECT_EQ(Signing::responseV2(approval), QStringLiteral("quillmar-mfa-response-v2|123|approve|2025-03-04T05:06:07Z|uv=false|K"));

    Signing::Response verified = approval;
    verified.keyId = QStringLiteral("J");
    verified.uv = true;
    // Version 3 differs by its prefix and by the number added after the key id.
    EXPECT_EQ(Signing::responseV3(verified, 42),
              QStringLiteral("quillmar-mfa-response-v3|123|approve|2025-03-04T05:06:07Z|uv=true|J|n=42"));

    Signing::Response denial = approval;
    denial.approved = false;
    EXPECT_EQ(Signing::responseV2(denial), QStringLiteral("quillmar-mfa-response-v2|123|deny|2025-03-04T05:06:07Z|uv=false|K"));
}

TEST(Signing, SigningTimeIsUtcToTheSecond)
{
    // Half past midnight at +01:00 is 23:30 UTC on the day before, here in the year before. The
    // 999 ms are cut, not rounded up, and the year 987 is padded to four digits.
    const struct {
        QDateTime time;
        const char *text;
    } cases[] = {
        {QDateTime(QDate(2025, 1, 1), QTime(0, 30), QTimeZone(3600)), "2024-12-31T23:30:00Z"},
        {QDateTime(QDate(2025, 3, 4), QTime(5, 6, 7, 999), Qt::UTC), "2025-03-04T05:06:07Z"},
        {QDateTime(QDate(987, 6, 5), QTime(4, 3, 2), Qt::UTC), "0987-06-05T04:03:02Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Signing::rfc3339(c.time), QString::fromLatin1(c.text));
    }
}

} // namespace
} // namespace quillmar
