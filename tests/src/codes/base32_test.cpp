/*
 * Checks with tables of texts how base32 keys are cleaned, judged and decoded. isValid() and
 * decode() both work on the cleaned form, so spacing, dashes, fill characters and lower case make
 * no difference to them. They differ on length: isValid() refuses lengths that decode() still
 * accepts. A character outside the alphabet makes decode() throw Base32FormatError.
 */
#include "codes/base32.h"

#include <gtest/gtest.h>

namespace quillmar {
namespace {

// Fill characters go wherever they stand, not just at the end, and a text made only of separators
// becomes empty.
TEST(Base32, NormalizeDropsSeparatorsAnywhereAndUpperCases)
{
    const struct {
        QString text;
        QString expected;
    } cases[] = {
        {"JBSWY3DPEHPK3PXP", "JBSWY3DPEHPK3PXP"},
        {"jbsw y3dp ehpk 3pxp", "JBSWY3DPEHPK3PXP"},
        {"jbsw-y3dp_ehpk-3pxp", "JBSWY3DPEHPK3PXP"},
        {" \tjbsw\ny3dp\r\nehpk3pxp \n", "JBSWY3DPEHPK3PXP"},
        {QString::fromUtf8("jbsw\u00a0y3dp\u2003ehpk\u30003pxp"), "JBSWY3DPEHPK3PXP"},   // Unicode spaces
        {"MZXW6===", "MZXW6"},
        {"MZ=XW=6", "MZXW6"},
        {" - _ = ", ""},
    };
    for (const auto &c : cases) {
        // Names the case in the failure message, as all cases share the same check.
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Base32::normalize(c.text), c.expected);
    }
}

// A character carries 5 bits, and the bits left after whole bytes must be fewer than 5. Two
// characters give 10 bits, one byte and 2 left; six give 30, three bytes and 6 left, so one
// character would be of no use.
TEST(Base32, IsValidNeedsAlphabetCharactersAndAWholeByteLength)
{
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"JBSWY3DPEHPK3PXP", true},
        {"jbsw y3dp-ehpk_3pxp", true},
        {"MY", true},          // length % 8 == 2
        {"MZXQ", true},        // 4
        {"MZXW6", true},       // 5
        {"MZXW6YQ", true},     // 7
        {"MZXW6YQ=", true},    // judged without its fill characters
        {"MY======", true},
        {"", false},
        {" -_= \t", false},
        {"M", false},          // 1
        {"MZX", false},        // 3
        {"MZXW6Y", false},     // 6
        {"MZXW6Y==", false},   // 6 once the fill is gone
        {"JBSWY3DPM", false},  // 9
        {"JBSWY3D0", false},
        {"JBSWY3D1", false},
        {"JBSWY3D8", false},
        {"JBSWY3D9", false},
        {"JBSWY3D!", false},
        {"JBSWY3D.", false},
        {QString::fromUtf8("JBSWY3D\u00c4"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Base32::isValid(c.text), c.valid);
    }
}

// Bits that do not fill a byte are dropped without an error: "MZX" is 15 bits, giving "f" and 7
// dropped bits. Code that needs a whole key has to ask isValid() first.
TEST(Base32, DecodesRfc4648VectorsAndDropsLeftoverBits)
{
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {"", ""},
        {"MY======", "f"},
        {"MZXQ====", "fo"},
        {"MZXW6===", "foo"},
        {"MZXW6YQ=", "foob"},
        {"MZXW6YTB", "fooba"},
        {"MZXW6YTBOI======", "foobar"},
        {"mzxw 6ytb-oi", "foobar"},
        {"M", ""},             // lengths whose remainder is 1, 3 or 6 still decode
        {"MZX", "f"},
        {"MZXW6Y", "foo"},
        {"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ", "12345678901234567890"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(Base32::decode(c.text), c.bytes);
    }
}

// Positions count from zero: "se-cr et!key" becomes "SECRET!KEY", with "!" at 6. A character
// outside the basic plane is reported whole, not as half of its surrogate pair.
TEST(Base32, DecodeErrorNamesTheCharacterAndItsPositionButNotTheKey)
{
    const struct {
        QString text;
        QString character;
        qsizetype position;
    } cases[] = {
        {"SECRETKEY0AB", "0", 9},
        {"se-cr et!key", "!", 6},   // the position counts in the normalised key
        {QString::fromUtf8("SECRET\U0001F511KEY"), QString::fromUtf8("\U0001F511"), 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        try {
            Base32::decode(c.text);
            ADD_FAILURE() << "decoded a key with a character outside the alphabet";
        } catch (const Base32FormatError &error) {
            EXPECT_EQ(error.character(), c.character);
            EXPECT_EQ(error.position(), c.position);
            const QString message = QString::fromUtf8(error.what());
            EXPECT_EQ(message, QStringLiteral("Not a base32 character: \"%1\"").arg(c.character));
            // The message may end up in a log, so it must not hold the key; the case is ignored
            // because cleaning changes it.
            EXPECT_FALSE(message.contains(QLatin1String("SECRET"), Qt::CaseInsensitive));
        }
    }
}

} // namespace
} // namespace quillmar
