// Requests to the loopback push endpoint, arriving in pieces of any size.
#include "fuzz_check.h"

#include "wns/http_request_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using quillmar::host::wns::HttpRequestReader;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype step = data[0] % 16 + 1;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const HttpRequestReader::Limits limits{512, 256};

    HttpRequestReader whole(limits);
    whole.feed(bytes);
    HttpRequestReader pieces(limits);
    for (qsizetype at = 0; at < bytes.size(); at += step)
        pieces.feed(bytes.sliced(at, std::min(step, bytes.size() - at)));

    // How the bytes arrive changes nothing, and nothing beyond the limits is kept.
    FUZZ_CHECK(whole.state() == pieces.state());
    FUZZ_CHECK(whole.failureStatus() == pieces.failureStatus());
    if (whole.state() == HttpRequestReader::State::complete) {
        FUZZ_CHECK(whole.request().body == pieces.request().body);
        FUZZ_CHECK(whole.request().target == pieces.request().target);
        FUZZ_CHECK(whole.request().body.size() <= limits.maxBodyBytes);
    }
    return 0;
}
