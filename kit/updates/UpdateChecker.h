#pragma once

#include "kit/platform/HttpExchange.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace zavrok
{
// Finds out once per instance whether a newer version is published: reads the cached answer of
// the last 24 hours from the "updates" section of the settings file, or fetches the manifest on
// its own thread ("UpdateChecker"). Listeners hear of every change on the message thread and
// then read the getters. Addresses from the manifest or the cache are kept only when they are
// https (or http to loopback) and made of URL characters; otherwise they count as empty and no
// update is offered. Only a 2xx answer whose body is a JSON object counts as a check; anything
// else leaves the cache alone.
class UpdateChecker : public juce::ChangeBroadcaster, public juce::Thread
{
public:
    struct Config
    {
        juce::String productId; // kept with the configuration; not read here
        juce::String productName; // kept with the configuration; not read here
        juce::String currentVersion; // dotted, "1.3.5"
        juce::String updateUrl; // the manifest's address; empty (or unsafe) disables the check
        juce::String settingsFolder; // relative settings folder ("ZAVROK/Dravo")
    };

    enum class State
    {
        Idle = 0, // nothing known; also after a failed check
        Checking = 1, // the request is under way
        UpToDate = 2, // the manifest names no newer version, or no download address
        UpdateAvailable = 3
    };

    struct Result
    {
        State state = State::Idle;
        juce::String latestVersion, downloadUrl, releaseNotesUrl;
    };

    explicit UpdateChecker (Config config);
    // Message thread: cancels a request under way and waits for the thread, at most 5000 ms.
    ~UpdateChecker() override;

    // The thread that constructs the processor. At most once per checker: the fresh cache, or
    // the request on the worker thread. The loopback service is always asked.
    void start();

    // Any thread.
    bool isUpdateAvailable() const;
    juce::String getLatestVersion() const;
    juce::String getDownloadUrl() const;
    Result getResult() const;
    const Config& getConfig() const { return config; }

    // The pieces of a dotted version ("1.3.5", "V2", blanks around it), each as its decimal
    // digits without leading zeros ("0" for zero), so that any length compares exactly; false
    // when the text is not a version.
    static bool parseVersion (const juce::String& text, juce::StringArray& pieces);
    // 1 when a is newer than b, -1 when older, 0 when equal or when either is not a version.
    static int compareVersions (const juce::String& a, const juce::String& b);

    void run() override;

private:
    // Applies a cached newer version; true when the cache is younger than 24 hours.
    bool loadCachedUpdate();
    void storeCachedUpdate (const Result& result);
    void setResult (const Result& result);

    const Config config;
    mutable juce::SpinLock resultLock;
    Result current; // guarded by resultLock; never held while sending a change message
    std::atomic<bool> started { false };
    platform::HttpExchange exchange;

    JUCE_DECLARE_NON_COPYABLE (UpdateChecker)
};
} // namespace zavrok
