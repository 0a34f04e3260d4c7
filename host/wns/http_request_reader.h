#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace quillmar::host::wns {

// One HTTP/1.1 request as the loopback endpoint reads it.
struct HttpRequest {
    QByteArray method;
    QByteArray target;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (names compare without case), or null.
    QByteArray header(QByteArrayView name) const;
};

// Reads one request from bytes as they arrive and never holds more than its limits allow:
// the head is refused once it outgrows its limit, and the body is judged by its declared
// length before it is read, or chunk by chunk as it arrives.
class HttpRequestReader {
public:
    struct Limits {
        qsizetype maxHeadBytes;
        qsizetype maxBodyBytes;
    };
    enum class State { reading, complete, failed };

    explicit HttpRequestReader(Limits limits);

    // Takes the next bytes; answers the state after them. Bytes after a complete request are
    // not read.
    State feed(QByteArrayView bytes);

    State state() const { return m_state; }
    // The status to answer a failed request with: 400, 413, 431 or 501.
    int failureStatus() const { return m_failureStatus; }
    const HttpRequest &request() const { return m_request; }
    // The head is read and the body is awaited.
    bool readingBody() const { return m_state == State::reading && m_stage != Stage::head; }

private:
    enum class Stage { head, body, chunkSize, chunkData, chunkEnd, trailer };

    bool step();
    bool readHead();
    // Moves what is pending of the current body or chunk, up to what remains of it, into the body.
    void takeBodyBytes();
    bool readBody();
    bool readChunkSize();
    bool readChunkData();
    bool readChunkEnd();
    bool readTrailer();
    bool parseHead(QByteArrayView head);
    bool startBody();
    qsizetype lineEnd() const;
    bool fail(int status);
    void finish();

    const Limits m_limits;
    State m_state = State::reading;
    Stage m_stage = Stage::head;
    int m_failureStatus = 0;
    QByteArray m_pending;        // bytes read but not yet taken apart
    qsizetype m_headBytes = 0;   // head and trailers so far
    qsizetype m_remaining = 0;   // of the body or the current chunk
    HttpRequest m_request;
};

} // namespace quillmar::host::wns
