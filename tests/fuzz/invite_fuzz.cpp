// Invite links and compact invites, as pasted, scanned or handed over by a link.
#include "fuzz_check.h"

#include "enrollment/format_error.h"
#include "enrollment/invite_payload.h"
#include "api/json_readers.h"
#include "support/fake_clock.h"

#include <cstddef>
#include <cstdint>

using namespace quillmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const test::FakeClock clock;
    try {
        if (const auto invite = InvitePayload::tryParse(text, clock); invite && invite->baseUrl) {
            // A normalised base URL is its own normal form.
            FUZZ_CHECK(InvitePayload::normalizeBaseUrl(*invite->baseUrl) == *invite->baseUrl);
        }
    } catch (const JsonTypeError &) {
    }
    try {
        InvitePayload::decodeBase64Url(text);
    } catch (const FormatError &) {
    }
    try {
        const QString normalized = InvitePayload::normalizeBaseUrl(text);
        FUZZ_CHECK(InvitePayload::normalizeBaseUrl(normalized) == normalized);
    } catch (const FormatError &) {
    }
    return 0;
}
