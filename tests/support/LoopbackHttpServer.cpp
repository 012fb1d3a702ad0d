/*
 * Runs a throwaway HTTP server on a loopback socket for tests. The constructor binds an ephemeral
 * port and starts an acceptor thread, which polls for connections and starts one worker thread per
 * connection. Each worker reads one request: its header, then a chunked or Content-Length body. It
 * records the request under the lock, signals `changed`, then replies from a snapshot of the
 * current answer, or drops or holds the connection. The lock guards the answer, the recorded
 * requests, the worker list and the active-connection count, and `stopping` is polled by every
 * loop so the destructor can end them.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <cstdlib>

namespace DravoTest
{
namespace
{
// Both letter cases of each proxy variable are cleared and both NO_PROXY spellings are set, since
// a client may read either one.
void bypassProxies()
{
    for (const char* name : { "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" })
        ::unsetenv (name);
    ::setenv ("NO_PROXY", "127.0.0.1,127.0.0.2,127.0.0.0/8,localhost,::1", 1);
    ::setenv ("no_proxy", "127.0.0.1,127.0.0.2,127.0.0.0/8,localhost,::1", 1);
}

// The header limit is checked before each read, so up to one extra 8192-byte read may land past
// it. The body limit applies to a Content-Length body and to each chunk. The time limit bounds
// reading one whole request.
constexpr size_t maxHeaderBytes = 1 << 20;
constexpr size_t maxBodyBytes = 16 << 20;
constexpr int readLimitMs = 30000;

// Any status not listed gets the generic phrase; the numeric status still goes out unchanged.
juce::String reasonPhrase (int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// write may accept fewer bytes than offered, so this loops, offering at most 64 KiB per call. For
// example, 100000 bytes go out as 65536 then 34464. It stops with false at the first zero or
// failed write.
bool sendAll (juce::StreamingSocket& socket, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const int sent = socket.write (bytes, (int) juce::jmin (size, (size_t) 65536));
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= (size_t) sent;
    }
    return true;
}
} // namespace

// Linear scan in arrival order, so with duplicate headers the earliest one wins.
juce::String LoopbackHttpServer::Request::header (const juce::String& name) const
{
    for (const auto& h : headers)
        if (h.name.equalsIgnoreCase (name))
            return h.value;
    return {};
}

bool LoopbackHttpServer::Request::hasHeader (const juce::String& name) const
{
    for (const auto& h : headers)
        if (h.name.equalsIgnoreCase (name))
            return true;
    return false;
}

// Port 0 asks the system for a free port. When binding fails, port stays 0 and no acceptor starts,
// which the destructor's joinable check allows for.
LoopbackHttpServer::LoopbackHttpServer (const juce::String& bindAddress) : address (bindAddress)
{
    bypassProxies();
    if (listener.createListener (0, address))
    {
        port = listener.getBoundPort();
        acceptor = std::thread ([this] { acceptConnections(); });
    }
}

// The acceptor is joined first so no worker can be added after the swap below. Workers are joined
// outside the lock because serve takes it too. Held and delayed workers end because they poll
// `stopping`.
LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();

    std::vector<std::thread> finishing;
    {
        const juce::ScopedLock sl (lock);
        finishing.swap (workers);
    }
    for (auto& w : finishing)
        w.join();
    listener.close();
}

juce::String LoopbackHttpServer::url (const juce::String& path) const { return "http://" + address + ":" + juce::String (port) + path; }

void LoopbackHttpServer::setAnswer (const Answer& newAnswer)
{
    const juce::ScopedLock sl (lock);
    answer = newAnswer;
}

// Only status and body change; the answer otherwise keeps its defaults: JSON content type, no
// delay, no drop, no hold.
void LoopbackHttpServer::answerWith (int status, const juce::String& body)
{
    Answer a;
    a.status = status;
    a.body = body;
    setAnswer (a);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::getRequests() const
{
    const juce::ScopedLock sl (lock);
    return requests;
}

int LoopbackHttpServer::getNumRequests() const
{
    const juce::ScopedLock sl (lock);
    return (int) requests.size();
}

// Rechecks at least every 20 ms, so a signal consumed by another waiter delays this one by at most
// that.
bool LoopbackHttpServer::waitForRequests (int count, int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (getNumRequests() < count)
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        changed.wait (20);
    }
    return true;
}

// The acceptor counts a connection before its worker runs, so a request still being read keeps
// this waiting.
bool LoopbackHttpServer::waitUntilIdle (int timeoutMs) const
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        {
            const juce::ScopedLock sl (lock);
            if (activeConnections == 0)
                return true;
        }
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        changed.wait (20);
    }
}

// Each worker compares this counter with the value it saw on start. Bumping it ends every hold
// begun earlier, while later requests are held until the next release.
void LoopbackHttpServer::releaseHeldRequests() { ++releaseGeneration; }

// The 50 ms readiness wait keeps the loop noticing `stopping` within about that time.
void LoopbackHttpServer::acceptConnections()
{
    while (! stopping)
    {
        if (listener.waitUntilReady (true, 50) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection (listener.waitForNextConnection());
        if (connection == nullptr)
            continue;

        // Counting and starting the worker under one lock lets the destructor's swap see every
        // worker thread that was started.
        const juce::ScopedLock sl (lock);
        ++activeConnections;
        // The socket's ownership moves into the worker through a raw pointer, and serve wraps it
        // again.
        workers.emplace_back ([this, c = connection.release()] { serve (std::unique_ptr<juce::StreamingSocket> (c)); });
    }
}

void LoopbackHttpServer::serve (std::unique_ptr<juce::StreamingSocket> connection)
{
    // Read before the request arrives, so a release issued while the request is still being read
    // already ends this hold.
    const int generation = releaseGeneration;
    Request request;
    const bool complete = readRequest (*connection, request);

    // The answer is copied under the lock, so a setAnswer after this point does not change this
    // reply. An incomplete request is not recorded but is still counted until its close.
    Answer reply;
    {
        const juce::ScopedLock sl (lock);
        if (complete)
            requests.push_back (request);
        reply = answer;
    }
    changed.signal();

    // Incomplete or dropped: no bytes are sent, only the close below.
    if (complete && ! reply.drop)
    {
        if (reply.hold)
            while (! stopping && releaseGeneration == generation)
                juce::Thread::sleep (10);

        // The delay runs in 10 ms steps so a stop interrupts it; 25 ms becomes 30 ms.
        for (int waited = 0; ! reply.hold && waited < reply.delayMs && ! stopping; waited += 10)
            juce::Thread::sleep (10);

        // A held request is never answered, even after release: it only falls through to the
        // close.
        if (! reply.hold && ! stopping)
        {
            // Content-Length counts UTF-8 bytes, not characters, so a body of "é" declares 2.
            const auto body = reply.body.toStdString();
            juce::String head;
            head << "HTTP/1.1 " << reply.status << " " << reasonPhrase (reply.status) << "\r\n"
                 << "Content-Type: " << reply.contentType << "\r\n"
                 << "Content-Length: " << (int) body.size() << "\r\n"
                 << "Connection: close\r\n\r\n";
            // Send failures are ignored; the connection is closed either way.
            sendAll (*connection, head.toRawUTF8(), head.getNumBytesAsUTF8());
            sendAll (*connection, body.data(), body.size());
        }
    }

    // Closing before the decrement means waitUntilIdle returns only after the client's socket has
    // been closed.
    connection->close();
    {
        const juce::ScopedLock sl (lock);
        --activeConnections;
    }
    changed.signal();
}

// Returns false on any shortfall (close, timeout, stop, malformed request line, size limit),
// possibly leaving the request partly filled.
bool LoopbackHttpServer::readRequest (juce::StreamingSocket& connection, Request& request)
{
    juce::MemoryBlock received;
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) readLimitMs;

    // Appends what arrives next; false on close, error, stop or the time limit.
    auto receiveMore = [&] {
        while (! stopping && juce::Time::getMillisecondCounter() < deadline)
        {
            const int ready = connection.waitUntilReady (true, 50);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            char buffer[8192];
            const int got = connection.read (buffer, sizeof (buffer), false);
            if (got <= 0)
                return false;
            received.append (buffer, (size_t) got);
            return true;
        }
        return false;
    };

    // Rescans from the start after each read and gives the offset of the first CRLFCRLF.
    auto headerEnd = [&]() -> int {
        const auto* data = static_cast<const char*> (received.getData());
        for (size_t i = 0; i + 3 < received.getSize(); ++i)
            if (data[i] == '\r' && data[i + 1] == '\n' && data[i + 2] == '\r' && data[i + 3] == '\n')
                return (int) i;
        return -1;
    };

    int end;
    // Reads until the blank line ending the header appears, giving up if the buffer grows past the
    // header limit.
    while ((end = headerEnd()) < 0)
        if (received.getSize() > maxHeaderBytes || ! receiveMore())
            return false;

    const auto head = juce::String::fromUTF8 (static_cast<const char*> (received.getData()), end);
    // fromLines splits on the line breaks and blank lines are dropped, so lines[0] is the request
    // line.
    auto lines = juce::StringArray::fromLines (head);
    lines.removeEmptyStrings();
    if (lines.isEmpty())
        return false;

    // "GET /a?x=1 HTTP/1.1" gives method GET and path "/a?x=1"; the version token is ignored.
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    if (requestLine.size() < 2)
        return false;
    request.method = requestLine[0];
    request.path = requestLine[1];

    // A line without a colon becomes a header named by the whole line with an empty value.
    for (int i = 1; i < lines.size(); ++i)
        request.headers.push_back (
            { lines[i].upToFirstOccurrenceOf (":", false, false).trim(), lines[i].fromFirstOccurrenceOf (":", false, false).trim() });

    // Bytes read past the blank line are the start of the body: with the header ending at 40 and
    // 50 bytes read, 6 body bytes remain.
    juce::MemoryBlock rest (static_cast<const char*> (received.getData()) + end + 4, received.getSize() - (size_t) end - 4);
    received = rest;

    // The interim reply goes out before reading the body, because a client that sent this
    // expectation may wait for it.
    if (request.header ("Expect").equalsIgnoreCase ("100-continue"))
    {
        const juce::String goOn ("HTTP/1.1 100 Continue\r\n\r\n");
        sendAll (connection, goOn.toRawUTF8(), goOn.getNumBytesAsUTF8());
    }

    if (request.header ("Transfer-Encoding").equalsIgnoreCase ("chunked"))
    {
        // Chunks of "<hex size>\r\n<bytes>\r\n", ended by a chunk of size 0.
        for (;;)
        {
            const auto* data = static_cast<const char*> (received.getData());
            int lineEnd = -1;
            for (size_t i = 0; i + 1 < received.getSize(); ++i)
                if (data[i] == '\r' && data[i + 1] == '\n')
                {
                    lineEnd = (int) i;
                    break;
                }
            if (lineEnd < 0)
            {
                if (! receiveMore())
                    return false;
                continue;
            }
            // The size line is read as hex: "1a" is 26 bytes.
            const auto size = (size_t) juce::String::fromUTF8 (data, lineEnd).getHexValue64();
            if (size > maxBodyBytes)
                return false;
            // A chunk is usable once its size line, data and trailing CRLF are buffered:
            // "5\r\nhello\r\n" needs 1+2+5+2 = 10 bytes.
            while (received.getSize() < (size_t) lineEnd + 2 + size + 2)
                if (! receiveMore())
                    return false;
            // Appending may have moved the buffer, so the pointer is fetched again.
            data = static_cast<const char*> (received.getData());
            // A zero-size chunk ends the body; anything after it is not read.
            if (size == 0)
                return true;
            request.body.append (data + lineEnd + 2, size);
            received.removeSection (0, (size_t) lineEnd + 2 + size + 2);
        }
    }

    // A missing, unparsable or negative Content-Length counts as 0, giving an empty body; surplus
    // bytes are ignored.
    const auto length = (size_t) juce::jmax ((juce::int64) 0, request.header ("Content-Length").getLargeIntValue());
    if (length > maxBodyBytes)
        return false;
    while (received.getSize() < length)
        if (! receiveMore())
            return false;
    request.body.append (received.getData(), length);
    return true;
}
} // namespace DravoTest
