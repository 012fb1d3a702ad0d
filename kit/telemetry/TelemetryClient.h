#pragma once

#include "kit/platform/HttpExchange.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace zavrok
{
// The opt-in anonymous usage heartbeat: at most one per local calendar day, plug-in format and
// host name, and only with the user's consent. The audio thread counts played samples
// (addUsage: one atomic addition, no lock, no allocation); a 500 ms timer on the message thread
// turns the first crossing of five seconds of playback on a new day into a run on the client's
// own thread ("TelemetryClient"), which posts the heartbeat and records the day only after a 2xx
// answer. Consent, the install id and the dates live in the "telemetry" section of the settings
// file.
class TelemetryClient : public juce::Thread, public juce::Timer
{
public:
    struct Config
    {
        juce::String productId, productName, version, endpointUrl, settingsFolder, pluginFormat;
        juce::String hostNameFallback = "Unknown";
        std::function<juce::String()> hostNameProvider; // asked on the client's thread
        juce::String consentVersion; // empty accepts any stored consent
        juce::String welcomeVersion; // empty disables the welcome card
        bool internalBuild = false;
        int initialDelayMs = 15000;
        int requestTimeoutMs = 10000;
    };

    // The "telemetry" section as read and written; members named as its keys.
    struct StoredSettings
    {
        juce::String install_id, first_seen_at_utc;
        bool telemetry_enabled = false;
        juce::String consent_version, welcome_version, last_ping_date;
        juce::var last_ping_dates_by_host; // held as read, whatever its type
        // The settings lock was refused (another process keeps it): every member is empty, and
        // writing these back would replace the stored ones, so writeTelemetrySettings will not.
        bool unread = false;
    };

    explicit TelemetryClient (Config config);
    // Stops the timer, cancels a post under way and waits for the thread, at most 5000 ms.
    ~TelemetryClient() override;

    // Host's calling thread (prepareToPlay): five seconds of samples at this rate; starts the timer.
    void setUsageThreshold (double sampleRate);
    // Audio thread: lock-free and allocation-free.
    void addUsage (int numSamples, bool transportPlaying) noexcept;

    // Message thread.
    void requestHeartbeat();
    void forceHeartbeat();
    bool isEnabled() const;
    void setEnabled (bool enabled);
    bool shouldShowWelcome() const;
    void markWelcomeShown();
    static juce::String getConsentText();

    void timerCallback() override;
    void run() override;

    StoredSettings readTelemetrySettings() const;
    void writeTelemetrySettings (const StoredSettings& settings) const;

    // The heartbeat's members in their order; "event_at" is the time given.
    juce::var buildHeartbeat (const StoredSettings& settings, const juce::String& hostName, juce::Time eventAt) const;
    // The major version of the operating system by its name ("Windows 8.1" gives "8"); on Linux
    // the kernel's ("6.1.0-18-amd64" gives "6"); "Unknown" when none can be read.
    static juce::String osMajorVersion (const juce::String& operatingSystemName, const juce::String& kernelRelease);

    const Config& getConfig() const { return config; }
    juce::int64 getUsageThreshold() const { return usageThreshold.load (std::memory_order_relaxed); }

private:
    bool isConfigured() const;
    bool consentPasses (const StoredSettings& settings) const;
    juce::String currentHostName() const;

    const Config config;
    std::atomic<bool> runPending { false }, forceNext { false }, skipDelay { false };
    std::atomic<juce::int64> usageCounter { 0 }, usageThreshold { 0 };
    std::atomic<bool> thresholdCrossed { false };
    std::atomic<juce::int64> lastTimerDay { -1 };
    platform::HttpExchange exchange;

    static_assert (std::atomic<juce::int64>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
                   "the audio thread's counter must not lock");

    JUCE_DECLARE_NON_COPYABLE (TelemetryClient)
};
} // namespace zavrok
