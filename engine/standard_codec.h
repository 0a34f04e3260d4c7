#pragma once

#include "encodable_value.h"

#include <QByteArray>
#include <QString>

#include <stdexcept>
#include <variant>

namespace quillmar::engine {

// Bytes that do not decode: truncated, malformed or of an unsupported type.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The value format shared by every channel: a type byte, then the value's bytes
// (little-endian numbers, sizes in one, three or five bytes, doubles aligned to 8).
class StandardMessageCodec {
public:
    static QByteArray encode(const EncodableValue &value);
    static EncodableValue decode(const QByteArray &bytes);   // throws CodecError
};

struct MethodCall {
    QString method;
    EncodableValue arguments;
};

struct MethodSuccess {
    EncodableValue value;
};

struct MethodError {
    QString code;
    QString message;
    EncodableValue details;
};

struct MethodNotImplemented {};

// The channel had no handler registered: the receiving side has not set itself up yet.
struct ChannelNotRegistered {};

using MethodResponse = std::variant<MethodSuccess, MethodError, MethodNotImplemented, ChannelNotRegistered>;

class StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static MethodCall decodeMethodCall(const QByteArray &bytes);   // throws CodecError

    static QByteArray encodeSuccessEnvelope(const EncodableValue &value);
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message,
                                          const EncodableValue &details = {});
    // An empty reply is "not implemented"; anything else must be a whole envelope.
    static MethodResponse decodeEnvelope(const QByteArray &bytes);   // throws CodecError
};

} // namespace quillmar::engine
