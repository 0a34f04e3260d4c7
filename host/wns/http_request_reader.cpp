/*
 * Parses one HTTP request incrementally, however its bytes are split between calls. feed() appends
 * to m_pending and runs step() until the request ends or more bytes are needed; m_stage remembers
 * where to resume. The head goes first, then its headers choose between no body, a body of
 * declared length and a chunked one. Every stage removes what it has used from m_pending, and
 * fail() or finish() ends the reading for good.
 */
#include "http_request_reader.h"

#include <algorithm>

namespace quillmar::host::wns {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QByteArray kHeadEnd = QByteArrayLiteral("\r\n\r\n");
// A chunk-size line is a few hex digits and perhaps an extension; more is not a real client.
constexpr qsizetype kMaxChunkSizeLine = 64;

bool isTokenCharacter(char c)
{
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    return QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isTokenCharacter);
}

// Tab is allowed, as are bytes above 0x7f. Lines are split only at CRLF, so this also catches a
// lone CR or LF left inside one.
bool hasControlCharacters(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

QByteArray trimmedValue(QByteArrayView value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && (value[begin] == ' ' || value[begin] == '\t'))
        ++begin;
    while (end > begin && (value[end - 1] == ' ' || value[end - 1] == '\t'))
        --end;
    return value.sliced(begin, end - begin).toByteArray();
}

// The base itself marks a character that is no digit, so one comparison rejects both that and
// digits too high for the base: 'a' is 10 in base 16 but -1 in base 10.
int digitValue(char c, int base)
{
    int value = base;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

enum class Number { valid, tooLarge, malformed };

// Reads digits of a base, stopping as soon as the value passes the limit.
Number readNumber(QByteArrayView digits, int base, qsizetype limit, qsizetype &value)
{
    if (digits.isEmpty())
        return Number::malformed;
    value = 0;
    bool tooLarge = false;
    for (const char c : digits) {
        const int digit = digitValue(c, base);
        if (digit < 0)
            return Number::malformed;
        // Adding stops once the limit is passed, which keeps the value from growing without bound,
        // but the scan goes on, so a later bad character still makes the input malformed. With
        // limit 100, 1234 stops at 123 and is too large, while 123x is malformed.
        if (!tooLarge)
            value = value * base + digit;
        tooLarge = tooLarge || value > limit;
    }
    return tooLarge ? Number::tooLarge : Number::valid;
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    for (const auto &[headerName, value] : headers) {
        if (headerName.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpRequestReader::HttpRequestReader(Limits limits) : m_limits(limits) {}

HttpRequestReader::State HttpRequestReader::feed(QByteArrayView bytes)
{
    if (m_state != State::reading)
        return m_state;
    m_pending.append(bytes);
    // A single call may pass through several stages, or none if the bytes do not complete the
    // current one.
    while (m_state == State::reading && step()) {
    }
    return m_state;
}

// Takes apart what it can; false when it needs more bytes or the request ended.
bool HttpRequestReader::step()
{
    switch (m_stage) {
    case Stage::head:
        return readHead();
    case Stage::body:
        return readBody();
    case Stage::chunkSize:
        return readChunkSize();
    case Stage::chunkData:
        return readChunkData();
    case Stage::chunkEnd:
        return readChunkEnd();
    case Stage::trailer:
        return readTrailer();
    }
    return false;
}

bool HttpRequestReader::readHead()
{
    const qsizetype end = m_pending.indexOf(kHeadEnd);
    if (end < 0) {
        // The end marker would need at least one more byte, so a head that has filled the limit
        // without it is bound to exceed it.
        if (m_pending.size() >= m_limits.maxHeadBytes)
            return fail(431);
        return false;
    }
    m_headBytes = end + kHeadEnd.size();
    if (m_headBytes > m_limits.maxHeadBytes)
        return fail(431);
    // parseHead has already recorded the failure when it returns false. Its views point into
    // m_pending, so the head is removed only after the parts have been copied into m_request.
    if (!parseHead(QByteArrayView(m_pending).first(end)))
        return false;
    m_pending.remove(0, m_headBytes);
    return startBody();
}

// The head comes without its closing blank line, so the last line has no CRLF and there is at
// least one line, perhaps empty. fail() clears m_pending and leaves the views dangling; return at
// once after calling it.
bool HttpRequestReader::parseHead(QByteArrayView head)
{
    std::vector<QByteArrayView> lines;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = head.indexOf(kLineEnd, start);
        lines.push_back(head.sliced(start, (end < 0 ? head.size() : end) - start));
        if (end < 0)
            break;
        start = end + kLineEnd.size();
    }

    const QByteArrayView requestLine = lines.front();
    const qsizetype firstSpace = requestLine.indexOf(' ');
    const qsizetype lastSpace = requestLine.lastIndexOf(' ');
    // Refuses a line with no space, an empty method or just one space. In GET /a HTTP/1.1 the
    // spaces are at 3 and 6, so the target is the two characters from 4.
    if (firstSpace <= 0 || lastSpace == firstSpace)
        return fail(400);
    const QByteArrayView method = requestLine.first(firstSpace);
    const QByteArrayView target = requestLine.sliced(firstSpace + 1, lastSpace - firstSpace - 1);
    const QByteArrayView version = requestLine.sliced(lastSpace + 1);
    // Splitting at the first and last space leaves surplus spaces in the target, where they are
    // refused.
    if (!isToken(method) || !target.startsWith('/') || target.contains(' ') || hasControlCharacters(target)
        || (version != "HTTP/1.1" && version != "HTTP/1.0"))
        return fail(400);
    m_request.method = method.toByteArray();
    m_request.target = target.toByteArray();

    for (auto line = lines.cbegin() + 1; line != lines.cend(); ++line) {
        const qsizetype colon = line->indexOf(':');
        // A line that folds onto the one before is obsolete and refused with the rest.
        if (colon <= 0 || !isToken(line->first(colon)))
            return fail(400);
        const QByteArrayView value = line->sliced(colon + 1);
        if (hasControlCharacters(value))
            return fail(400);
        m_request.headers.emplace_back(line->first(colon).toByteArray(), trimmedValue(value));
    }
    return true;
}

// Picks the body's framing from the headers. True means a body stage is set and step() can go on;
// false means the request is complete or has failed.
bool HttpRequestReader::startBody()
{
    std::vector<QByteArray> lengths;
    std::vector<QByteArray> encodings;
    for (const auto &[name, value] : m_request.headers) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            lengths.push_back(value);
        else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            encodings.push_back(value);
    }
    // Both framings at once is how requests are smuggled past a reader.
    if (!encodings.empty()) {
        if (!lengths.empty())
            return fail(400);
        // Only a single, plain chunked coding is understood; a list such as gzip, chunked gets
        // 501.
        if (encodings.size() != 1 || encodings.front().compare("chunked", Qt::CaseInsensitive) != 0)
            return fail(501);
        m_stage = Stage::chunkSize;
        return true;
    }
    if (lengths.empty()) {
        finish();
        return false;
    }
    const QByteArray &length = lengths.front();
    // Repeated lengths are accepted only if their text is identical: 5 and 5 pass, 5 and 05 do
    // not.
    if (std::any_of(lengths.cbegin(), lengths.cend(), [&](const QByteArray &other) { return other != length; }))
        return fail(400);
    // The length goes straight into m_remaining, and an oversized one is refused before any of the
    // body is stored.
    switch (readNumber(length, 10, m_limits.maxBodyBytes, m_remaining)) {
    case Number::malformed:
        return fail(400);
    case Number::tooLarge:
        return fail(413);
    case Number::valid:
        break;
    }
    if (m_remaining == 0) {
        finish();
        return false;
    }
    m_stage = Stage::body;
    return true;
}

// Afterwards either m_remaining is 0 or m_pending is empty, which is how the callers tell a
// finished part from one that needs more bytes.
void HttpRequestReader::takeBodyBytes()
{
    const qsizetype taken = std::min(m_remaining, m_pending.size());
    m_request.body.append(QByteArrayView(m_pending).first(taken));
    m_pending.remove(0, taken);
    m_remaining -= taken;
}

bool HttpRequestReader::readBody()
{
    takeBodyBytes();
    if (m_remaining == 0)
        finish();
    // There is nothing to continue with either way: the body is complete or the bytes have run
    // out.
    return false;
}

qsizetype HttpRequestReader::lineEnd() const
{
    return m_pending.indexOf(kLineEnd);
}

bool HttpRequestReader::readChunkSize()
{
    const qsizetype end = lineEnd();
    if (end < 0) {
        // Room for the longest line and its CR: anything more cannot end in time.
        if (m_pending.size() >= kMaxChunkSizeLine + kLineEnd.size())
            return fail(400);
        return false;
    }
    if (end > kMaxChunkSizeLine)
        return fail(400);
    QByteArrayView line = QByteArrayView(m_pending).first(end);
    if (const qsizetype extension = line.indexOf(';'); extension >= 0)
        line = line.first(extension);
    qsizetype size = 0;
    // The limit is what earlier chunks have left of the body's allowance. With 1000 allowed and
    // 900 stored, hex 64 (100) passes and hex 65 (101) gets 413.
    switch (readNumber(line.trimmed(), 16, m_limits.maxBodyBytes - m_request.body.size(), size)) {
    case Number::malformed:
        return fail(400);
    case Number::tooLarge:
        return fail(413);
    case Number::valid:
        break;
    }
    m_pending.remove(0, end + kLineEnd.size());
    m_remaining = size;
    // A chunk of size 0 is the last one, and only trailer lines follow it.
    m_stage = size == 0 ? Stage::trailer : Stage::chunkData;
    return true;
}

bool HttpRequestReader::readChunkData()
{
    takeBodyBytes();
    if (m_remaining > 0)
        return false;
    m_stage = Stage::chunkEnd;
    return true;
}

bool HttpRequestReader::readChunkEnd()
{
    // The CRLF may arrive split, so one byte is not judged yet. Anything else here means the chunk
    // was longer than declared.
    if (m_pending.size() < kLineEnd.size())
        return false;
    if (!m_pending.startsWith(kLineEnd))
        return fail(400);
    m_pending.remove(0, kLineEnd.size());
    m_stage = Stage::chunkSize;
    return true;
}

// Reads one trailer line at a time and drops it unparsed; it never reaches the request's headers.
// Trailers share the head's limit: with 8192 allowed and 8000 used, 192 pending bytes without a
// line end are refused.
bool HttpRequestReader::readTrailer()
{
    const qsizetype end = lineEnd();
    const qsizetype room = m_limits.maxHeadBytes - m_headBytes;
    if (end < 0) {
        if (m_pending.size() >= room)
            return fail(431);
        return false;
    }
    m_headBytes += end + kLineEnd.size();
    if (m_headBytes > m_limits.maxHeadBytes)
        return fail(431);
    m_pending.remove(0, end + kLineEnd.size());
    // An empty line closes the trailers and the request; after any other line, step() comes back
    // for the next.
    if (end == 0)
        finish();
    return end != 0;
}

// Returns false so that callers can end their step with it. What was already parsed stays in
// m_request.
bool HttpRequestReader::fail(int status)
{
    m_state = State::failed;
    m_failureStatus = status;
    m_pending.clear();
    return false;
}

void HttpRequestReader::finish()
{
    m_state = State::complete;
    // Bytes beyond the request are dropped, so a second request sent on the same connection is not
    // kept.
    m_pending.clear();
}

} // namespace quillmar::host::wns
