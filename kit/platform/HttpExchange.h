#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// What came back from one HTTP request.
struct HttpAnswer
{
    bool connected = false; // a connection was made and an answer began
    int statusCode = 0;
    bool bodyComplete = false; // the whole body was read, within the size cap and the time limit
    juce::String body; // decoded as UTF-8 (invalid sequences become U+FFFD); empty unless complete

    bool hasSuccessStatus() const { return connected && statusCode >= 200 && statusCode <= 299; }
    // A success status and the whole body read.
    bool succeeded() const { return hasSuccessStatus() && bodyComplete; }
};

// The kit's HTTP calls: one request at a time on the caller's (worker) thread, which another
// thread may cancel at any moment; the request then ends within about a second. The address
// must pass isSafeServiceAddress, else nothing is sent. Redirects are not followed (a 3xx is an
// answer like any other) and nothing is retried. Connecting may take the time-out (rounded up to
// whole seconds by curl), so may any stretch of less than 100 bytes a second; reading the body
// stops at maxBodyBytes or once the time-out has passed again, and the body then counts as
// incomplete.
class HttpExchange
{
public:
    struct Request
    {
        juce::String address;
        bool isPost = false;
        juce::String postBody; // sent as UTF-8 when isPost
        juce::String extraHeaders; // "Name: value\r\n" lines
        int timeoutMs = 10000;
        size_t maxBodyBytes = 64 * 1024;
    };

    HttpExchange() = default;

    // Blocks the calling thread until the answer is read, the request fails or it is cancelled.
    HttpAnswer send (const Request& request);

    // Any thread: ends the request under way and makes every later send fail at once.
    void cancel();
    bool isCancelled() const;

private:
    mutable juce::CriticalSection lock;
    juce::WebInputStream* active = nullptr; // guarded by lock; owned by send
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (HttpExchange)
};
} // namespace zavrok::platform
