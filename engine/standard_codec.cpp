/*
 * Turns values, method calls and reply envelopes into bytes and back. A Writer appends to one
 * buffer and a Reader moves a cursor over one message; both recurse through lists and maps, and
 * they mirror each other's layout, so a change to one needs the same change to the other. The
 * codec methods use a fresh Writer or Reader for each message, because the padding before doubles
 * is counted from the message's first byte. Decoding throws CodecError on bytes it does not
 * accept, including any left over after the last value.
 */
#include "standard_codec.h"

#include <QStringDecoder>
#include <QtEndian>

#include <cstring>
#include <limits>

namespace quillmar::engine {
namespace {

// These numbers go over the wire, so both sides must agree on them. A number missing here ends in
// the reader's default case and throws.
enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kList = 12,
    kMap = 13,
};

// Deeper nesting than any channel uses; guards the decoder's recursion against hostile input.
constexpr int kMaxDepth = 64;

class Writer {
public:
    void byte(quint8 value) { m_out.append(char(value)); }

    template<typename T> void number(T value)
    {
        char raw[sizeof(T)];
        qToLittleEndian(value, raw);
        m_out.append(raw, sizeof(T));
    }

    // Sizes up to 253 are the byte itself; 254 and 255 announce a 16- or 32-bit size. So 253 is
    // FD, 254 is FE FE 00, and 65536 is FF 00 00 01 00.
    void size(qsizetype size)
    {
        if (size < 254) {
            byte(quint8(size));
        } else if (size <= 0xffff) {
            byte(254);
            number(quint16(size));
        } else {
            byte(255);
            number(quint32(size));
        }
    }

    // Counts from the start of the buffer, envelope byte included. A double in a success envelope
    // has its type at offset 1, six zeros at 2 to 7 and its bits from offset 8.
    void alignTo(int alignment)
    {
        while (m_out.size() % alignment != 0)
            byte(0);
    }

    void bytes(const QByteArray &data)
    {
        size(data.size());
        m_out.append(data);
    }

    void value(const EncodableValue &value)
    {
        // The variant's held type picks the write overload; lists and maps come back here for
        // their items.
        std::visit([this](const auto &v) { write(v); }, value.variant());
    }

    QByteArray take() { return std::move(m_out); }

private:
    void write(std::monostate) { byte(kNull); }
    void write(bool v) { byte(v ? kTrue : kFalse); }
    void write(std::int32_t v) { byte(kInt32); number(v); }
    void write(std::int64_t v) { byte(kInt64); number(v); }
    void write(double v)
    {
        byte(kFloat64);
        alignTo(8);
        quint64 raw;
        // Copies the bit pattern, so that negative zero and NaN payloads are kept.
        std::memcpy(&raw, &v, sizeof raw);
        number(raw);
    }
    void write(const QString &v) { byte(kString); bytes(v.toUtf8()); }
    void write(const QByteArray &v) { byte(kUint8List); bytes(v); }
    void write(const EncodableList &list)
    {
        byte(kList);
        size(qsizetype(list.size()));
        for (const auto &item : list)
            value(item);
    }
    void write(const EncodableMap &map)
    {
        byte(kMap);
        size(qsizetype(map.size()));
        for (const auto &[key, item] : map) {
            // The key goes out as a full string value, type byte included, which the reader checks
            // before each key.
            write(key);
            value(item);
        }
    }

    QByteArray m_out;
};

class Reader {
public:
    explicit Reader(const QByteArray &in) : m_in(in) {}

    bool atEnd() const { return m_pos == m_in.size(); }

    quint8 byte()
    {
        need(1);
        return quint8(m_in[m_pos++]);
    }

    template<typename T> T number()
    {
        need(sizeof(T));
        const T value = qFromLittleEndian<T>(m_in.constData() + m_pos);
        m_pos += sizeof(T);
        return value;
    }

    qsizetype size()
    {
        // Only the shortest form, as the writer makes it: one value has one encoding.
        const quint8 first = byte();
        if (first < 254)
            return first;
        const qsizetype size = first == 254 ? qsizetype(number<quint16>()) : qsizetype(number<quint32>());
        // Refuses 254 followed by 200, which fits one byte, and 255 followed by 65535, which fits
        // two.
        if (size < 254 || (first == 255 && size <= 0xffff))
            throw CodecError("size not in its shortest form");
        return size;
    }

    QByteArray bytes()
    {
        const qsizetype length = size();
        // Must come before mid(), which would quietly return fewer bytes when the message is too
        // short.
        need(length);
        QByteArray data = m_in.mid(m_pos, length);
        m_pos += length;
        return data;
    }

    QString string()
    {
        const QByteArray utf8 = bytes();
        // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
        // call.
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The conversion runs when the result is stored in the QString, so hasError() has to be
        // asked after this line.
        QString text = decode(utf8);
        if (decode.hasError())
            throw CodecError("string is not UTF-8");
        return text;
    }

    EncodableValue value(int depth = 0)
    {
        // The outermost value has depth 0: a value inside 64 nested lists still decodes, one
        // inside 65 throws.
        if (depth > kMaxDepth)
            throw CodecError("nesting too deep");
        const quint8 type = byte();
        switch (type) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return number<std::int32_t>();
        case kInt64:
            return number<std::int64_t>();
        case kFloat64: {
            skipAlignment(8);
            const quint64 raw = number<quint64>();
            double v;
            std::memcpy(&v, &raw, sizeof v);
            return v;
        }
        case kString:
            return string();
        case kUint8List:
            return bytes();
        case kList: {
            const qsizetype count = size();
            need(count);   // every item takes at least one byte
            EncodableList list;
            list.reserve(std::size_t(count));
            for (qsizetype i = 0; i < count; ++i)
                list.push_back(value(depth + 1));
            return list;
        }
        case kMap: {
            const qsizetype count = size();
            // An entry needs more than two bytes, so a count that fails here cannot fit. Checking
            // before reserve() keeps a short message from claiming a huge allocation.
            need(count * 2);
            EncodableMap map;
            map.reserve(std::size_t(count));
            for (qsizetype i = 0; i < count; ++i) {
                if (byte() != kString)
                    throw CodecError("map key is not a string");
                // Read in its own statement, because the order in which the arguments of
                // emplace_back are evaluated is not fixed, and the key precedes its value.
                QString key = string();
                map.emplace_back(std::move(key), value(depth + 1));
            }
            return map;
        }
        default:
            throw CodecError("unsupported value type " + std::to_string(type));
        }
    }

private:
    void need(qsizetype count) const
    {
        // Compares with what remains instead of adding to the position, so a large count cannot
        // overflow the sum.
        if (count < 0 || count > m_in.size() - m_pos)
            throw CodecError("message truncated");
    }

    void skipAlignment(int alignment)
    {
        // At position 2 this gives (8 - 2) % 8 = 6; at position 8 the outer remainder turns 8 into
        // 0.
        const qsizetype padding = (alignment - m_pos % alignment) % alignment;
        need(padding);
        for (qsizetype end = m_pos + padding; m_pos < end; ++m_pos) {
            if (m_in[m_pos] != 0)
                throw CodecError("alignment padding is not zero");
        }
    }

    // A reference, not a copy: the message must outlive the reader.
    const QByteArray &m_in;
    qsizetype m_pos = 0;
};

void requireEnd(const Reader &reader)
{
    if (!reader.atEnd())
        throw CodecError("trailing bytes after the message");
}

} // namespace

QByteArray StandardMessageCodec::encode(const EncodableValue &value)
{
    Writer writer;
    writer.value(value);
    return writer.take();
}

EncodableValue StandardMessageCodec::decode(const QByteArray &bytes)
{
    Reader reader(bytes);
    EncodableValue value = reader.value();
    requireEnd(reader);
    return value;
}

// Two values back to back, with no count or separator; the decoder relies on this order.
QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    Writer writer;
    writer.value(call.method);
    writer.value(call.arguments);
    return writer.take();
}

MethodCall StandardMethodCodec::decodeMethodCall(const QByteArray &bytes)
{
    Reader reader(bytes);
    EncodableValue name = reader.value();
    const auto *method = name.getIf<QString>();
    if (!method)
        throw CodecError("method name is not a string");
    MethodCall call{*method, reader.value()};
    requireEnd(reader);
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value)
{
    Writer writer;
    // This leading byte keeps even a null result (00 00) apart from the empty reply that means
    // "not implemented".
    writer.byte(0);
    writer.value(value);
    return writer.take();
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message,
                                                    const EncodableValue &details)
{
    Writer writer;
    writer.byte(1);
    writer.value(code);
    writer.value(message);
    writer.value(details);
    return writer.take();
}

MethodResponse StandardMethodCodec::decodeEnvelope(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return MethodNotImplemented{};
    Reader reader(bytes);
    const quint8 kind = reader.byte();
    if (kind == 0) {
        MethodSuccess success{reader.value()};
        requireEnd(reader);
        return success;
    }
    if (kind != 1)
        throw CodecError("unknown envelope kind");
    const EncodableValue code = reader.value();
    const EncodableValue message = reader.value();
    // All three values are read before their types are checked, so truncated bytes are reported
    // ahead of a wrong type.
    MethodError error{{}, {}, reader.value()};
    requireEnd(reader);
    if (!code.is<QString>() || !(message.is<QString>() || message.isNull()))
        throw CodecError("malformed error envelope");
    error.code = *code.getIf<QString>();
    // A null message is accepted and leaves the text empty; a code that is not a string has
    // already been refused.
    if (const auto *text = message.getIf<QString>())
        error.message = *text;
    return error;
}

} // namespace quillmar::engine
