/*
 * Runs one support request per start on the client's own thread. start stores the request, the
 * callback and a fresh HttpExchange under the lock, and takes a new generation from the shared
 * counter. run copies those members, posts the body from buildBody and turns the answer into a
 * SupportResponse through interpretAnswer. complete then posts the callback to the message thread,
 * tagged with that generation. cancel and the destructor move the same counter on, so a posted
 * call whose generation no longer matches does nothing.
 */
#include "kit/support/SupportRequestClient.h"

#include "kit/platform/SafeJson.h"

namespace zavrok
{
namespace
{
constexpr size_t maxAnswerBytes = 64 * 1024;
// Added to the request time-out when the destructor waits for the thread, so that a post that runs
// its full time-out can still return.
constexpr int stopGraceMs = 1000;

// Fixed texts used when the service's answer gives no "message" of its own; run uses the first
// when no status came back, and interpretAnswer chooses among the other four.
const char* const unreachableMessage = "Could not reach ZAVROK support. Check your connection and try again.";
const char* const tooManyMessage = "Too many support requests. Please wait a minute and try again.";
const char* const unavailableMessage = "ZAVROK support is temporarily unavailable. Please try again.";
const char* const sentMessage = "Message sent.";
const char* const refusedMessage = "The support request could not be sent.";
} // namespace

SupportRequestClient::SupportRequestClient (juce::String endpoint, int timeout)
    : juce::Thread ("ZavrokSupportRequest"), endpointUrl (std::move (endpoint)), timeoutMs (timeout)
{}

SupportRequestClient::~SupportRequestClient()
{
    // cancel comes first, so the exchange is aborted and the exit flag raised before stopThread
    // starts waiting.
    cancel();
    stopThread (timeoutMs + stopGraceMs);
    // With the callback cleared under the lock, a run still in complete copies an empty callback
    // and posts nothing.
    const juce::ScopedLock sl (lock);
    callback = nullptr;
}

juce::String SupportRequestClient::getPlatformName() { return "linux"; }

bool SupportRequestClient::start (Request request, Callback onDone)
{
    if (isThreadRunning() || onDone == nullptr)
        return false;

    {
        const juce::ScopedLock sl (lock);
        pending = std::move (request);
        callback = std::move (onDone);
        // Example: start leaves the counter at 4 and the run keeps 4; a cancel makes it 5, so the
        // call posted for 4 does nothing.
        runGeneration = ++shared->generation;
        // run takes its own copy of this pointer, so a later start cannot free an exchange that an
        // ending run still uses.
        exchange = std::make_shared<platform::HttpExchange>();
    }
    startThread();
    return true;
}

void SupportRequestClient::cancel()
{
    signalThreadShouldExit();
    const juce::ScopedLock sl (lock);
    // Moving the generation on makes stale both a call already queued and the answer of a run
    // still sending; the exchange's cancel ends the send itself.
    ++shared->generation;
    if (exchange != nullptr)
        exchange->cancel();
}

juce::String SupportRequestClient::buildBody (const Request& request)
{
    // The var built from this object below takes ownership of it.
    auto* body = new juce::DynamicObject();
    body->setProperty ("schema", 1);
    body->setProperty ("reply_email", request.replyEmail.trim());
    body->setProperty ("message", request.message.trim());
    // Product, platform and format are sent lower-case as well as trimmed; the other texts are
    // only trimmed.
    body->setProperty ("product", request.productId.trim().toLowerCase());
    body->setProperty ("product_name", request.productName.trim());
    body->setProperty ("version", request.version.trim());
    body->setProperty ("platform", request.platform.trim().toLowerCase());
    body->setProperty ("format", request.pluginFormat.trim().toLowerCase());
    if (request.projectJson.isNotEmpty())
        body->setProperty ("project_json", request.projectJson);
    // The JSON is written all on one line, with at most 15 decimal places for numbers.
    return juce::JSON::toString (juce::var (body), false, 15);
}

SupportResponse SupportRequestClient::interpretAnswer (int statusCode, const juce::String& bodyText)
{
    // An empty or non-JSON body gives no object: ok is then false, requestId is empty and the
    // fixed text is used.
    const auto answer = parseJsonSafely (bodyText);
    const bool isObject = answer.getDynamicObject() != nullptr;
    const bool answerOk = isObject && (bool) answer.getProperty ("ok", false);

    SupportResponse response;
    response.statusCode = statusCode;
    // A 2xx status and "ok": true are both needed; for example, 200 with "ok": false counts as a
    // refusal.
    response.ok = statusCode >= 200 && statusCode <= 299 && answerOk;
    response.requestId = isObject ? answer.getProperty ("requestId", {}).toString().trim() : juce::String();

    juce::String fixed;
    // Example: 429 gives the wait text, 503 the unavailable text, and 404 the refusal; a non-empty
    // "message" from the service replaces any of them.
    if (statusCode == 429)
        fixed = tooManyMessage;
    else if (statusCode >= 500)
        fixed = unavailableMessage;
    else
        fixed = response.ok ? sentMessage : refusedMessage;

    const auto serviceMessage = isObject ? answer.getProperty ("message", {}).toString().trim() : juce::String();
    response.message = serviceMessage.isNotEmpty() ? serviceMessage : fixed;
    return response;
}

void SupportRequestClient::run()
{
    Request request;
    juce::uint64 generation = 0;
    std::shared_ptr<platform::HttpExchange> http;
    {
        const juce::ScopedLock sl (lock);
        // The members are copied under the lock, so that a start or cancel on the message thread
        // cannot change what this run sends.
        request = pending;
        generation = runGeneration;
        http = exchange;
    }
    // A cancel between startThread and this point ends the run without sending.
    if (http == nullptr || threadShouldExit())
        return;

    platform::HttpExchange::Request post;
    post.address = endpointUrl;
    post.isPost = true;
    post.postBody = buildBody (request);
    post.extraHeaders = "Accept: application/json\r\nContent-Type: application/json\r\nX-Zavrok-Client: plugin-support/1\r\n";
    post.timeoutMs = timeoutMs;
    post.maxBodyBytes = maxAnswerBytes;

    const auto answer = http->send (post);
    // An abandoned request posts nothing, not even an answer it has already received.
    if (threadShouldExit())
        return;

    // JUCE 7's curl stream reports a refused or dropped connection as connected with status 0,
    // and HttpExchange passes that on: no status line means no answer.
    if (! answer.connected || answer.statusCode <= 0)
    {
        complete ({ false, answer.statusCode, unreachableMessage, {} }, generation);
        return;
    }
    // An answer cut off by the size cap or the time-out reads as one that is not JSON.
    complete (interpretAnswer (answer.statusCode, answer.bodyComplete ? answer.body : juce::String()), generation);
}

void SupportRequestClient::complete (const SupportResponse& response, juce::uint64 generation)
{
    Callback target;
    {
        const juce::ScopedLock sl (lock);
        // Only the copy is taken under the lock; callAsync is called outside it.
        target = callback;
    }
    if (target == nullptr)
        return;

    // The lambda holds the shared state rather than this, so it may run after the client is gone;
    // the generation check then drops it, because the destructor's cancel moved the counter on.
    juce::MessageManager::callAsync ([state = shared, generation, target = std::move (target), response] {
        if (state->generation.load() == generation)
            target (response);
    });
}
} // namespace zavrok
