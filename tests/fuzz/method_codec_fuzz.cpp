// The channels' codec: values, method calls and reply envelopes from the other side.
#include "fuzz_check.h"

#include "engine/standard_codec.h"

#include <cstddef>
#include <cstdint>

using namespace quillmar::engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const EncodableValue value = StandardMessageCodec::decode(bytes);
        // What decodes is what the codec itself writes.
        FUZZ_CHECK(StandardMessageCodec::encode(value) == bytes);
    } catch (const CodecError &) {
    }
    try {
        const MethodCall call = StandardMethodCodec::decodeMethodCall(bytes);
        FUZZ_CHECK(StandardMethodCodec::encodeMethodCall(call) == bytes);
    } catch (const CodecError &) {
    }
    try {
        StandardMethodCodec::decodeEnvelope(bytes);
    } catch (const CodecError &) {
    }
    return 0;
}
