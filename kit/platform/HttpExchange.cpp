/*
 * Performs one HTTP request on the calling thread while another thread may cancel it. The lock
 * guards the cancelled flag and the pointer to the live stream, so cancel can reach a stream that
 * is connecting or reading. Once cancelled, the exchange stays cancelled, and any later send
 * returns an empty answer.
 */
#include "kit/platform/HttpExchange.h"

#include "kit/platform/FileReading.h"
#include "kit/platform/ServiceAddress.h"

namespace zavrok::platform
{
HttpAnswer HttpExchange::send (const Request& request)
{
    HttpAnswer answer;
    // An address that fails the check yields the default answer: not connected and with no body.
    if (! isSafeServiceAddress (request.address))
        return answer;

    juce::URL url (request.address);
    if (request.isPost)
        url = url.withPOSTData (request.postBody);

    juce::WebInputStream stream (url, request.isPost);
    // Following no redirects keeps the request from moving to an address that was never checked.
    stream.withExtraHeaders (request.extraHeaders).withConnectionTimeout (request.timeoutMs).withNumRedirectsToFollow (0);

    {
        // A cancel that arrived before this point returns here; one that arrives later reaches the
        // stream through active.
        const juce::ScopedLock sl (lock);
        if (cancelled)
            return answer;
        active = &stream;
    }

    // JUCE's curl stream also "connects" when the connection was refused or dropped before any
    // answer, with status 0: that is no answer.
    if (stream.connect (nullptr) && ! isCancelled() && stream.getStatusCode() > 0)
    {
        answer.connected = true;
        answer.statusCode = stream.getStatusCode();

        // Small reads: each blocks until it is filled or the answer ends.
        juce::MemoryBlock bytes;
        // A negative timeout is clamped to 0. With 5000 ms, the body must finish within 5 seconds
        // of connecting, checked before each read.
        const auto readLimit = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, request.timeoutMs);
        bool withinLimits = true;
        while (! stream.isExhausted() && ! isCancelled())
        {
            if (juce::Time::getMillisecondCounter() > readLimit)
            {
                withinLimits = false;
                break;
            }
            char buffer[1024];
            const int got = stream.read (buffer, (int) sizeof (buffer));
            if (got <= 0)
                break;
            // Stops before storing a chunk that would pass maxBodyBytes, and the body is then left
            // incomplete.
            if (bytes.getSize() + (size_t) got > request.maxBodyBytes)
            {
                withinLimits = false;
                break;
            }
            bytes.append (buffer, (size_t) got);
        }

        // A body is kept only when it was read to its end without error, limit or cancellation.
        answer.bodyComplete = withinLimits && stream.isExhausted() && ! stream.isError() && ! isCancelled();
        if (answer.bodyComplete)
            answer.body = textOfFileBytes (bytes);
    }

    // active is cleared under the lock before the stream is destroyed on return, so cancel never
    // touches a destroyed stream.
    const juce::ScopedLock sl (lock);
    active = nullptr;
    return answer;
}

void HttpExchange::cancel()
{
    const juce::ScopedLock sl (lock);
    cancelled = true;
    if (active != nullptr)
        active->cancel();
}

bool HttpExchange::isCancelled() const
{
    const juce::ScopedLock sl (lock);
    return cancelled;
}
} // namespace zavrok::platform
