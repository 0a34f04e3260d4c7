/*
 * Feeds raw bytes to HttpRequestReader and checks when it completes, when it waits for more and
 * which HTTP status it gives on failure. A reader takes its input through feed() in pieces and
 * keeps its state between calls, so each case starts with a new one. The head and the body have
 * separate limits, and a body over its limit is refused from the size it declares, before its
 * bytes arrive.
 */
#include "wns/http_request_reader.h"

#include <gtest/gtest.h>

using quillmar::host::wns::HttpRequestReader;
using State = HttpRequestReader::State;

namespace {

const HttpRequestReader::Limits kLimits{8192, 5120};

QByteArray head(const QByteArray &headers, const QByteArray &requestLine = "POST /wns/t HTTP/1.1")
{
    return requestLine + "\r\n" + headers + "\r\n";
}

TEST(HttpRequestReader, RefusesWhatIsBeyondItsLimitsBeforeReadingIt)
{
    const QByteArray filler = "X-Filler: ";
    // A head of exactly 8192 bytes, its blank line included.
    const QByteArray fullHead = head(filler + QByteArray(8192 - 26 - filler.size(), 'a') + "\r\n");
    // The 26 bytes are the 20 of the request line and three line breaks: the one after it, the one
    // after the filler header and the blank line. With the 10 bytes of the filler's name that
    // leaves 8156 for its value.
    ASSERT_EQ(fullHead.size(), 8192);

    // Status 0 means no failure. Chunk sizes are hexadecimal: 1401 is 5121, one over the limit,
    // and 1000 plus 401 is 4096 + 1025, again 5121, refused at the second size line. Leading zeros
    // do not make a Content-Length too large, but a chunk size line that runs on without an end is
    // cut off with 400.
    const struct {
        const char *name;
        QByteArray bytes;
        State state;
        int status;
    } cases[] = {
        {"head of 8 KB", fullHead, State::complete, 0},
        {"head one byte over", head(filler + QByteArray(8192 - 25 - filler.size(), 'a') + "\r\n"), State::failed, 431},
        {"8 KB and no end of head", QByteArray(8192, 'a'), State::failed, 431},
        {"body declared over 5 KB", head("Content-Length: 5121\r\n"), State::failed, 413},
        {"200 MB declared", head("Content-Length: 209715200\r\n"), State::failed, 413},
        {"a length beyond 64 bits", head("Content-Length: 99999999999999999999999999\r\n"), State::failed, 413},
        {"body of 5 KB declared", head("Content-Length: 5120\r\n"), State::reading, 0},
        {"leading zeros", head("Content-Length: 000000000000000000000005120\r\n"), State::reading, 0},
        {"chunk over 5 KB", head("Transfer-Encoding: chunked\r\n") + "1401\r\n", State::failed, 413},
        {"chunks adding up over 5 KB",
         head("Transfer-Encoding: chunked\r\n") + "1000\r\n" + QByteArray(4096, 'x') + "\r\n401\r\n", State::failed, 413},
        {"chunk size line without end", head("Transfer-Encoding: chunked\r\n") + QByteArray(100, '0'), State::failed, 400},
        {"malformed length", head("Content-Length: 12a\r\n"), State::failed, 400},
        {"negative length", head("Content-Length: -1\r\n"), State::failed, 400},
        {"two different lengths", head("Content-Length: 1\r\nContent-Length: 2\r\n"), State::failed, 400},
        {"length and chunked", head("Content-Length: 1\r\nTransfer-Encoding: chunked\r\n"), State::failed, 400},
        {"another coding", head("Transfer-Encoding: gzip, chunked\r\n"), State::failed, 501},
        {"folded header", head("X-A: 1\r\n  continued\r\n"), State::failed, 400},
        {"space before colon", head("X-A : 1\r\n"), State::failed, 400},
        {"bare line feed in a value", head("X-A: 1\n2\r\n"), State::failed, 400},
        {"no version", head({}, "POST /wns/t"), State::failed, 400},
        {"HTTP/2 preface", head({}, "PRI * HTTP/2.0"), State::failed, 400},
        {"absolute target", head({}, "POST http://x/wns/t HTTP/1.1"), State::failed, 400},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequestReader reader(kLimits);
        EXPECT_EQ(reader.feed(c.bytes), c.state);
        EXPECT_EQ(reader.failureStatus(), c.status);
    }
}

TEST(HttpRequestReader, ReadsTheSameRequestHoweverItsBytesArrive)
{
    // The chunks of 5, 1 and 6 bytes join to the same 12 bytes as the sized body. The chunk
    // extension and the trailer must not show up in it, the coding's name is matched whatever its
    // case, and the blanks around a header value are dropped.
    const QByteArray chunked = head("Host: 127.0.0.1\r\nTransfer-Encoding: Chunked\r\nX-WNS-Type:  wns/raw \r\n")
        + "5;name=value\r\nhello\r\n1\r\n,\r\n6\r\n world\r\n0\r\nX-Trailer: 1\r\n\r\n";
    const QByteArray sized = head("Content-Length: 12\r\nX-WNS-Type: wns/raw\r\n") + "hello, world";
    for (const QByteArray &bytes : {chunked, sized}) {
        // One byte at a time splits each line break, 7 cuts at places unrelated to the syntax, and
        // the last step feeds the whole request at once.
        for (const qsizetype step : {qsizetype(1), qsizetype(7), bytes.size()}) {
            SCOPED_TRACE(step);
            HttpRequestReader reader(kLimits);
            for (qsizetype at = 0; at < bytes.size(); at += step)
                reader.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
            ASSERT_EQ(reader.state(), State::complete);
            EXPECT_EQ(reader.request().method, "POST");
            EXPECT_EQ(reader.request().target, "/wns/t");
            EXPECT_EQ(reader.request().header("x-wns-type"), "wns/raw");
            EXPECT_EQ(reader.request().body, "hello, world");
        }
    }
}

TEST(HttpRequestReader, ABodyOfExactlyTheLimitIsRead)
{
    HttpRequestReader reader(kLimits);
    EXPECT_EQ(reader.feed(head("Content-Length: 5120\r\n")), State::reading);
    // The head is complete, though no byte of the body has come yet.
    EXPECT_TRUE(reader.readingBody());
    EXPECT_EQ(reader.feed(QByteArray(5119, 'x')), State::reading);
    EXPECT_EQ(reader.feed(QByteArray(100, 'y')), State::complete);   // what follows is not read
    EXPECT_EQ(reader.request().body, QByteArray(5119, 'x') + 'y');

    // Without a declared length there is no body to wait for, so the blank line completes the
    // request.
    HttpRequestReader get(kLimits);
    EXPECT_EQ(get.feed(head({}, "GET /wns/t HTTP/1.0")), State::complete);
    EXPECT_TRUE(get.request().body.isEmpty());
}

} // namespace
