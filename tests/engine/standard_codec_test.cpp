/*
 * Holds the message codec, and the method codec for calls and envelopes, to their binary format
 * from both directions. Values must survive encoding and decoding, chosen values must give exact
 * bytes, and damaged bytes must end in CodecError instead of a partial value. Damaged messages are
 * mostly written as hex text, while the longer ones are built in code. Where the kind of failure
 * matters, the error's text is compared as well as its type.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quillmar::engine;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a literal yields a
// different message, not an error. An empty literal yields an empty array.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

} // namespace

TEST(StandardMessageCodec, EveryValueTypeSurvivesARoundTrip)
{
    // The two long strings reach the wider size forms: 300 is written as fe 2c 01 and 70000 as ff
    // 70 11 01 00. The byte array gives its length explicitly because its first byte is zero,
    // which would otherwise end the literal at once.
    const EncodableValue values[] = {
        {},
        true,
        false,
        std::int32_t(0),
        std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int64_t>::max(),
        std::numeric_limits<std::int64_t>::min(),
        3.25,
        -0.0,
        QString(),
        QStringLiteral("Grüße, 世界 🔑"),
        QString(300, QLatin1Char('x')),   // size in three bytes
        QString(70000, QLatin1Char('y')), // size in five bytes
        QByteArray("\x00\x01\xff", 3),
        EncodableList{std::int32_t(1), QStringLiteral("two"), EncodableList{}, {}},
        EncodableMap{{QStringLiteral("z"), true},
                     {QStringLiteral("a"), EncodableMap{{QStringLiteral("inner"), EncodableList{2.5, QByteArray("k")}}}},
                     {QStringLiteral("m"), std::int64_t(1) << 40}},
    };
    for (const auto &value : values) {
        const QByteArray bytes = StandardMessageCodec::encode(value);
        // Only the first 32 bytes go into the trace, so a failure on the 70000-character string
        // stays readable.
        SCOPED_TRACE(bytes.left(32).toHex().toStdString());
        EXPECT_EQ(StandardMessageCodec::decode(bytes), value);
    }
}

TEST(StandardMessageCodec, WritesTheWireFormatPeersExpect)
{
    // A tag byte comes first, then the number with its lowest byte first, so -2 is 03 followed by
    // fe ff ff ff. String sizes count UTF-8 bytes, not characters: "é" has size 2. In the list
    // holding 1.0, the bytes 0c 01 06 fill offsets 0 to 2, so five zero bytes of padding come
    // before the double at offset 8.
    EXPECT_EQ(StandardMessageCodec::encode(std::int32_t(-2)), hex("03feffffff"));
    EXPECT_EQ(StandardMessageCodec::encode(std::int64_t(1)), hex("040100000000000000"));
    EXPECT_EQ(StandardMessageCodec::encode(QStringLiteral("é")), hex("0702c3a9"));
    // A double is aligned to 8 bytes from the start of the message.
    EXPECT_EQ(StandardMessageCodec::encode(EncodableList{1.0}), hex("0c01060000000000000000000000f03f"));
    // Map keys keep the order they were inserted in.
    EXPECT_EQ(StandardMessageCodec::encode(EncodableMap{{QStringLiteral("b"), {}}, {QStringLiteral("a"), {}}}),
              hex("0d020701620007016100"));
}

TEST(StandardMessageCodec, RejectsTruncatedAndMalformedBytes)
{
    // Several cases fail only at one precise check. "0705616263" announces five bytes and holds
    // three, "08ff00000080" announces 2147483648, which no longer fits a signed 32-bit integer,
    // and "0000" is a complete null followed by one byte too many.
    const struct {
        const char *bytes;
        const char *why;
    } cases[] = {
        {"", "empty message"},
        {"03ffff", "int32 cut short"},
        {"04010203", "int64 cut short"},
        {"0605", "double cut short"},
        {"0705616263", "string shorter than its size"},
        {"07fe", "three-byte size cut short"},
        {"07ffffffffff", "size of 4 GiB with no data"},
        {"08ff00000080", "byte array claiming more than it holds"},
        {"0cff10270000", "list of 10000 items with none present"},
        {"0c020003ff", "list cut short in its second item"},
        {"0d0103016100", "map key that is not a string"},
        {"0d01070161", "map without its value"},
        {"05", "unsupported type"},
        {"ff", "unknown type"},
        {"0000", "trailing bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_THROW(StandardMessageCodec::decode(hex(c.bytes)), CodecError);
    }
}

TEST(StandardMessageCodec, ACountBeyondTheBytesLeftIsRefusedBeforeAnythingIsAllocated)
{
    // A list item takes at least one byte, so a count above the bytes left cannot be met;
    // "0dfeffff" claims 65535 entries with nothing behind it. The last case is subtler: its count
    // of 3 is below the four bytes that follow, yet those bytes hold a single entry.
    const char *cases[] = {
        "0cffffffffff",   // a list of 4,294,967,295 items
        "0dffffffffff",   // a map of as many entries
        "0cffffffff7f",
        "0dfeffff",
        "0d0307016100",   // three entries, bytes for one
    };
    for (const char *bytes : cases) {
        SCOPED_TRACE(bytes);
        try {
            StandardMessageCodec::decode(hex(bytes));
            ADD_FAILURE() << "decoded";
        } catch (const CodecError &error) {
            // CodecError also reports other faults, so the text has to match. An allocation
            // failure such as std::bad_alloc would not be caught here and would fail the test.
            EXPECT_STREQ(error.what(), "message truncated");
        }
        // A method call whose arguments make the claim fails the same way.
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(hex("070473696e67") + hex(bytes)), CodecError);
    }
}

// A read that ignored how far the reader has come would pass the end of a cut message; the
// sanitizer build sees that read, and every build sees the error it ends in.
TEST(StandardMessageCodec, AMessageCutAnywhereIsTruncatedAndNoReadPassesItsEnd)
{
    // The message mixes one-, three- and five-byte sizes, a padded double and nested containers,
    // so the cuts fall inside each of these forms.
    const QByteArray whole = StandardMessageCodec::encode(EncodableMap{
        {QStringLiteral("list"), EncodableList{std::int32_t(-2), std::int64_t(1) << 40, 2.5, true, {}}},
        {QStringLiteral("text"), QString(300, QLatin1Char('t'))},
        {QStringLiteral("bytes"), QByteArray(70000, '\x07')},
        {QStringLiteral("nested"), EncodableMap{{QStringLiteral("x"), EncodableList{QStringLiteral("é")}}}},
    });
    // Starts with the empty message and stops one byte short of the whole, which is the first
    // length that would decode.
    for (qsizetype length = 0; length < whole.size(); ++length) {
        const QByteArray cut = whole.left(length);   // a buffer of its own, so reading past it is seen
        try {
            StandardMessageCodec::decode(cut);
            ADD_FAILURE() << "decoded a message cut at " << length;
        } catch (const CodecError &error) {
            ASSERT_STREQ(error.what(), "message truncated") << "cut at " << length;
        }
    }
}

TEST(StandardMessageCodec, RejectsNestingDeeperThanAnyChannelUses)
{
    // Each pair of bytes opens a list of one item, and the final null closes the innermost, so the
    // message is well formed and only a depth limit can refuse it. Unlimited recursion over 100000
    // levels could exhaust the stack.
    QByteArray deep;
    for (int i = 0; i < 100000; ++i)
        deep.append(hex("0c01"));
    deep.append(char(0));
    EXPECT_THROW(StandardMessageCodec::decode(deep), CodecError);
}

TEST(StandardMethodCodec, MethodCallsAndEnvelopesRoundTrip)
{
    const MethodCall call{QStringLiteral("sign"),
                          EncodableMap{{QStringLiteral("alias"), QStringLiteral("a")},
                                       {QStringLiteral("digest"), QByteArray(32, '\x07')}}};
    const MethodCall decoded = StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call));
    EXPECT_EQ(decoded.method, call.method);
    EXPECT_EQ(decoded.arguments, call.arguments);

    // A success carrying false must still decode as a success: the outcome comes from the
    // envelope's first byte, not from the value.
    const auto success = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(false));
    ASSERT_TRUE(std::holds_alternative<MethodSuccess>(success));
    EXPECT_EQ(std::get<MethodSuccess>(success).value, EncodableValue(false));

    const auto error = StandardMethodCodec::decodeEnvelope(
        StandardMethodCodec::encodeErrorEnvelope(QStringLiteral("key_missing"), QStringLiteral("no key"), std::int32_t(3)));
    ASSERT_TRUE(std::holds_alternative<MethodError>(error));
    EXPECT_EQ(std::get<MethodError>(error).code, QStringLiteral("key_missing"));
    EXPECT_EQ(std::get<MethodError>(error).message, QStringLiteral("no key"));
    EXPECT_EQ(std::get<MethodError>(error).details, EncodableValue(std::int32_t(3)));

    // No bytes at all is a valid envelope meaning not implemented, whereas the message codec
    // rejects empty input.
    EXPECT_TRUE(std::holds_alternative<MethodNotImplemented>(StandardMethodCodec::decodeEnvelope({})));
}

TEST(StandardMethodCodec, RejectsMalformedCallsAndEnvelopes)
{
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(hex("0300000000")), CodecError);   // name not a string
    // A call without arguments still has to carry an encoded null after its name.
    EXPECT_THROW(StandardMethodCodec::decodeMethodCall(hex("070173")), CodecError);       // no arguments
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(hex("02")), CodecError);             // unknown envelope
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(hex("01")), CodecError);             // error without code
    // Code, message and details are all present here (true, null, null), so the type of the code
    // is the only thing wrong.
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(hex("01010000")), CodecError);       // code not a string
    EXPECT_THROW(StandardMethodCodec::decodeEnvelope(hex("00")), CodecError);             // success without value
}
