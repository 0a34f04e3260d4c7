// Push bodies as a server POSTs them, and the request envelopes read from them.
#include "models/push_envelope.h"
#include "push/push_payload.h"
#include "push/wns_push.h"

#include <cstddef>
#include <cstdint>

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString body = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    // The result is dropped: this call only has to return without crashing, whatever the text.
    wholeNumber(body);
    if (const auto payload = WnsPush::decodePayload(engine::EncodableValue(body))) {
        PushEnvelope::tryParse(payloadToJson(*payload));
        payloadText(*payload, QStringLiteral("challenge_id"));
    }
    // Parses the raw bytes separately, so tryParse also meets JSON that decodePayload would not
    // let through. With exceptions off, bad JSON gives a discarded value.
    const auto json = Json::parse(data, data + size, nullptr, false);
    if (!json.is_discarded())
        PushEnvelope::tryParse(json);
    return 0;
}
