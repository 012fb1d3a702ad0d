#pragma once

#include "kit/platform/HttpExchange.h"
#include "kit/support/SupportResponse.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace zavrok
{
// Sends one support message to the maker's support service on its own thread
// ("ZavrokSupportRequest") and hands the outcome to the callback on the message thread. At most
// one request at a time: a second start is refused, not queued. A request abandoned with cancel
// (or by destroying the client) is never answered, also when its answer was already on its way
// through the message queue. The answer is read with a size cap and depth-bounded JSON; only its
// "ok", "requestId" and "message" are used, and nothing in it is opened or run.
class SupportRequestClient : public juce::Thread
{
public:
    // Eight texts, in the order the form fills them.
    struct Request
    {
        juce::String replyEmail, message, productId, productName, version, platform, pluginFormat;
        juce::String projectJson; // empty when no project is attached
    };

    using Callback = std::function<void (const SupportResponse&)>;

    // Message thread.
    SupportRequestClient (juce::String endpointUrl, int timeoutMs);
    // Abandons a request under way and waits for the thread, at most the time-out plus 1000 ms
    // (the request itself ends within about a second of being abandoned).
    ~SupportRequestClient() override;

    // False, dropping both, when a request is still running (also one abandoned a moment ago that
    // has not ended yet) or the callback is empty.
    bool start (Request request, Callback callback);
    // Abandons the request under way, if any, and returns at once.
    void cancel();

    // "linux": the operating system the request names.
    static juce::String getPlatformName();

    // The request body: the trimmed texts under their keys, "project_json" only when attached.
    static juce::String buildBody (const Request& request);
    // The outcome of an answer: its status, and its body when it was read whole (else empty).
    static SupportResponse interpretAnswer (int statusCode, const juce::String& body);

    void run() override;

private:
    void complete (const SupportResponse& response, juce::uint64 generation);

    // Shared with the calls posted to the message queue, which outlive neither a cancel nor the
    // client: each carries the generation it was posted for and does nothing once it changed.
    struct Shared
    {
        std::atomic<juce::uint64> generation { 0 };
    };

    const juce::String endpointUrl;
    const int timeoutMs;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();

    juce::CriticalSection lock;
    Request pending; // guarded by lock
    Callback callback; // guarded by lock
    juce::uint64 runGeneration = 0; // guarded by lock
    std::shared_ptr<platform::HttpExchange> exchange; // guarded by lock; one per run, as a cancelled one stays cancelled

    JUCE_DECLARE_NON_COPYABLE (SupportRequestClient)
};
} // namespace zavrok
