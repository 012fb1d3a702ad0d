/*
 * Sends the consent-gated daily heartbeat. The audio thread adds played samples to an atomic
 * counter until it crosses the threshold derived from the sample rate. The timer picks up that
 * crossing, claims the day once for this client and starts the thread. The thread waits the
 * initial delay unless the timer asked it to skip it, checks consent and the date stored for the
 * format and host, posts the heartbeat and records the day after a 2xx answer. Every settings
 * write goes through writeTelemetrySettings, which refuses data that came from a refused read.
 */
#include "kit/telemetry/TelemetryClient.h"

#include "kit/platform/LockWaitBudget.h"
#include "kit/settings/SettingsStore.h"

#include <cstring>
#include <sys/utsname.h>

namespace zavrok
{
namespace
{
constexpr int timerIntervalMs = 500;
constexpr int stopWaitMs = 5000;
constexpr int delaySliceMs = 100;
constexpr size_t maxAnswerBytes = 64 * 1024;
constexpr double usageSeconds = 5.0;
constexpr double highestSampleRate = 1.0e9; // keeps the threshold far inside 64 bits

juce::String nowAsText() { return juce::Time::getCurrentTime().toISO8601 (true); }

// The local date, YYYY-MM-DD.
juce::String today() { return nowAsText().substring (0, 10); }

// A text of the form YYYY-MM-DD becomes the number YYYYMMDD, which changes only when the day does
// and can be compared atomically.
juce::int64 todayAsNumber() { return today().removeCharacters ("-").getLargeIntValue(); }

// Numbers, objects and missing keys all read as empty, so no foreign value passes as an id or a
// date.
juce::String stringMember (const juce::var& object, const char* key)
{
    const auto& value = object.getProperty (key, {});
    return value.isString() ? value.toString() : juce::String();
}

// A random UUID, written with dashes and in lower case.
juce::String newInstallId() { return juce::Uuid().toDashedString().toLowerCase(); }

juce::String kernelRelease()
{
    utsname names {};
    // A failed uname gives an empty text, which osMajorVersion turns into "Unknown".
    return ::uname (&names) == 0 ? juce::String::fromUTF8 (names.release) : juce::String();
}

// The digits before the first "." when they are 1 to 4 of them and do not begin with 0.
juce::String majorVersionOf (const juce::String& rest)
{
    // Example: "11.2" gives "11" and "10" gives "10"; "011.2", "12345.0" and ".5" give empty.
    const auto major = rest.upToFirstOccurrenceOf (".", false, false);
    if (major.isEmpty() || major.length() > 4 || ! major.containsOnly ("0123456789") || major.startsWithChar ('0'))
        return {};
    return major;
}
} // namespace

TelemetryClient::TelemetryClient (Config c) : juce::Thread ("TelemetryClient"), config (std::move (c)) {}

TelemetryClient::~TelemetryClient()
{
    // The timer stops first so that no callback starts a new run; the exit flag and the exchange's
    // cancel then end a delay or a post before stopThread waits.
    stopTimer();
    signalThreadShouldExit();
    exchange.cancel();
    stopThread (stopWaitMs);
}

juce::String TelemetryClient::getConsentText()
{
    return "Send anonymous system information (OS and major version, CPU, plugin format, DAW name) and one daily usage event.";
}

bool TelemetryClient::isConfigured() const
{
    return config.productId.isNotEmpty() && config.version.isNotEmpty() && config.endpointUrl.isNotEmpty()
        && config.settingsFolder.isNotEmpty();
}

bool TelemetryClient::consentPasses (const StoredSettings& settings) const
{
    // A configured consent version also requires the stored one to equal it, so consent given for
    // another version does not count.
    return settings.telemetry_enabled && (config.consentVersion.isEmpty() || settings.consent_version == config.consentVersion);
}

void TelemetryClient::setUsageThreshold (double sampleRate)
{
    // Example: 48000 Hz gives a threshold of 240000 samples; the cap limits it to 5e9, and a zero
    // or negative rate gives 0, which turns counting off.
    const double rate = sampleRate > 0.0 ? juce::jmin (sampleRate, highestSampleRate) : 0.0; // NaN gives 0
    const auto threshold = (juce::int64) (rate * usageSeconds);
    usageThreshold.store (threshold, std::memory_order_relaxed);
    // The counter and the flag are reset so that a new rate starts a fresh five seconds; the timer
    // is started only when counting is on.
    usageCounter.store (0, std::memory_order_relaxed);
    thresholdCrossed.store (false, std::memory_order_relaxed);
    if (threshold > 0)
        startTimer (timerIntervalMs);
}

void TelemetryClient::addUsage (int numSamples, bool transportPlaying) noexcept
{
    if (! transportPlaying || numSamples <= 0)
        return;
    const auto threshold = usageThreshold.load (std::memory_order_relaxed);
    // After a crossing, the audio thread adds nothing more until the timer has taken the flag and
    // reset the counter.
    if (threshold <= 0 || thresholdCrossed.load (std::memory_order_relaxed))
        return;

    // Only the addition that carries the counter across the threshold raises the flag. Example:
    // threshold 240000, counter 239000, 2048 samples: before is below and the sum of 241048
    // reaches it.
    const auto before = usageCounter.fetch_add (numSamples, std::memory_order_relaxed);
    if (before < threshold && before + numSamples >= threshold)
        thresholdCrossed.store (true, std::memory_order_relaxed);
}

void TelemetryClient::timerCallback()
{
    // exchange both reads and clears the flag, so one crossing leads to one check.
    if (! thresholdCrossed.exchange (false))
        return;
    usageCounter.store (0, std::memory_order_relaxed);

    // The day counts as used whatever follows: no second attempt from the timer that day.
    const auto day = todayAsNumber();
    auto last = lastTimerDay.load();
    // The compare-exchange lets only one caller move lastTimerDay on to today; equal days return
    // before it is tried.
    if (day == last || ! lastTimerDay.compare_exchange_strong (last, day))
        return;

    if (consentPasses (readTelemetrySettings()))
    {
        // The delay is skipped only for a run the timer starts with consent; other runs wait it
        // out.
        skipDelay = true;
        requestHeartbeat();
    }
}

void TelemetryClient::requestHeartbeat()
{
    // exchange both tests and sets the flag, so a request made while a run is pending is dropped;
    // run clears the flag when it returns.
    if (! isConfigured() || runPending.exchange (true))
        return;

    // A run that has just cleared its flag may still be returning; startThread would then do
    // nothing and the request would be lost.
    waitForThreadToExit (stopWaitMs);
    startThread();
}

void TelemetryClient::forceHeartbeat()
{
    // Makes the next run send even when today is already recorded for this format and host.
    forceNext = true;
    requestHeartbeat();
}

juce::String TelemetryClient::currentHostName() const
{
    // The provider is asked on each call, so a host name that becomes known later is used; a blank
    // result gives "Unknown".
    const auto name = (config.hostNameProvider ? config.hostNameProvider() : config.hostNameFallback).trim();
    return name.isEmpty() ? juce::String ("Unknown") : name;
}

void TelemetryClient::run()
{
    // Clears runPending on every return path, including each early exit below, so that a later
    // request can start the thread again.
    struct ClearPendingOnReturn
    {
        std::atomic<bool>& flag;
        ~ClearPendingOnReturn() { flag = false; }
    } clearPending { runPending };

    if (! skipDelay.exchange (false))
    {
        // The delay is waited in slices of 100 ms so that a stop ends it within one slice; for
        // example, 15000 ms takes 150 waits.
        for (int waited = 0; waited < config.initialDelayMs; waited += delaySliceMs)
        {
            if (threadShouldExit())
                return;
            wait (juce::jmin (delaySliceMs, config.initialDelayMs - waited));
        }
        if (threadShouldExit())
            return;
    }

    auto stored = readTelemetrySettings();
    // A refused read gives telemetry_enabled false, so the run ends here instead of posting with
    // an empty id.
    if (! consentPasses (stored))
        return;

    const auto day = today();
    const auto hostName = currentHostName();
    const bool forced = forceNext.exchange (false);
    // Example: format "F" and host "H" give the key "F:H", so each format and host pair is limited
    // to one post a day.
    const auto dailyKey = config.pluginFormat + ":" + hostName;

    if (stringMember (stored.last_ping_dates_by_host, dailyKey.toRawUTF8()) == day && ! forced)
        return;

    // The id and the first-seen time are stored before the post, so the heartbeat carries the same
    // id even when the post fails.
    if (stored.install_id.isEmpty())
    {
        stored.install_id = newInstallId();
        stored.first_seen_at_utc = nowAsText();
        writeTelemetrySettings (stored);
    }
    else if (stored.first_seen_at_utc.isEmpty())
    {
        stored.first_seen_at_utc = nowAsText();
        writeTelemetrySettings (stored);
    }

    platform::HttpExchange::Request request;
    request.address = config.endpointUrl;
    request.isPost = true;
    request.postBody = juce::JSON::toString (buildHeartbeat (stored, hostName, juce::Time::getCurrentTime()), false, 15);
    request.extraHeaders = "Accept: application/json\r\nContent-Type: application/json\r\n";
    request.timeoutMs = config.requestTimeoutMs;
    request.maxBodyBytes = maxAnswerBytes;
    // A failed post or a non-2xx answer leaves the day unrecorded, so a later request on the same
    // day can try again.
    if (! exchange.send (request).hasSuccessStatus())
        return;

    // Read again, so that a change made while the post was under way survives.
    auto afterPost = readTelemetrySettings();
    afterPost.last_ping_date = day;
    // A map that is missing or not an object is replaced by an empty one; the dates of other hosts
    // in an object map are kept.
    if (afterPost.last_ping_dates_by_host.getDynamicObject() == nullptr)
        afterPost.last_ping_dates_by_host = juce::var (new juce::DynamicObject());
    afterPost.last_ping_dates_by_host.getDynamicObject()->setProperty (dailyKey, day);
    writeTelemetrySettings (afterPost);
}

TelemetryClient::StoredSettings TelemetryClient::readTelemetrySettings() const
{
    StoredSettings settings;
    if (config.settingsFolder.isEmpty())
        return settings;

    // A new store for each read sees other processes' writes. A refused lock sets unread and gives
    // a void section, whose properties all read as missing.
    const auto section = SettingsStore (config.settingsFolder).readSection ("telemetry", &settings.unread);
    settings.install_id = stringMember (section, "install_id");
    settings.first_seen_at_utc = stringMember (section, "first_seen_at_utc");
    // Consent is a stored true and nothing else: an object, a list, a number or a text that a
    // hand-edited or foreign file puts here is no consent.
    const auto enabled = section.getProperty ("telemetry_enabled", false);
    settings.telemetry_enabled = enabled.isBool() && (bool) enabled;
    settings.consent_version = stringMember (section, "consent_version");
    settings.welcome_version = stringMember (section, "welcome_version");
    settings.last_ping_date = stringMember (section, "last_ping_date");
    settings.last_ping_dates_by_host = section.getProperty ("last_ping_dates_by_host", {});
    return settings;
}

void TelemetryClient::writeTelemetrySettings (const StoredSettings& settings) const
{
    // Built on a read that the lock refused: the consent, the id and the dates would be lost.
    if (settings.unread)
        return;

    // The section is rebuilt from the struct, so keys outside StoredSettings are dropped, and
    // internal_build always comes from the config.
    auto* section = new juce::DynamicObject();
    section->setProperty ("schema", 1);
    section->setProperty ("install_id", settings.install_id);
    section->setProperty ("first_seen_at_utc", settings.first_seen_at_utc);
    section->setProperty ("telemetry_enabled", settings.telemetry_enabled);
    section->setProperty ("consent_version", settings.consent_version);
    section->setProperty ("internal_build", config.internalBuild);
    section->setProperty ("welcome_version", settings.welcome_version);
    section->setProperty ("last_ping_date", settings.last_ping_date);
    // A missing map is written as an empty object; any other value is written back as it was read.
    section->setProperty ("last_ping_dates_by_host",
                          settings.last_ping_dates_by_host.isVoid() ? juce::var (new juce::DynamicObject())
                                                                    : settings.last_ping_dates_by_host);
    SettingsStore (config.settingsFolder).writeSection ("telemetry", juce::var (section));
}

juce::var TelemetryClient::buildHeartbeat (const StoredSettings& settings, const juce::String& hostName, juce::Time eventAt) const
{
#if JUCE_INTEL && JUCE_64BIT
    // The architecture is that of the build target, chosen at compile time.
    const juce::String arch = "x64";
#elif JUCE_ARM && JUCE_64BIT
    const juce::String arch = "arm64";
#else
    const juce::String arch = "unknown";
#endif

    auto* heartbeat = new juce::DynamicObject();
    heartbeat->setProperty ("schema", 1);
    heartbeat->setProperty ("product", config.productId);
    heartbeat->setProperty ("version", config.version);
    heartbeat->setProperty ("install_id", settings.install_id);
    heartbeat->setProperty ("first_seen_at", settings.first_seen_at_utc);
    heartbeat->setProperty ("platform", "linux");
    heartbeat->setProperty ("os_major_version", osMajorVersion (juce::SystemStats::getOperatingSystemName(), kernelRelease()));
    heartbeat->setProperty ("arch", arch);
    heartbeat->setProperty ("format", config.pluginFormat);
    heartbeat->setProperty ("daw", hostName);
    heartbeat->setProperty ("consent_version", settings.consent_version);
    heartbeat->setProperty ("internal_build", config.internalBuild);
    heartbeat->setProperty ("event_type", "daily_heartbeat");
    heartbeat->setProperty ("event_at", eventAt.toISO8601 (true));
    return juce::var (heartbeat);
}

juce::String TelemetryClient::osMajorVersion (const juce::String& operatingSystemName, const juce::String& release)
{
    // A name starting with one of these prefixes takes the major version from the text after the
    // prefix; if those digits fail majorVersionOf, the checks below follow, ending in "Unknown".
    for (const auto* prefix : { "Windows ", "Mac OSX ", "iOS " })
        if (operatingSystemName.startsWith (prefix))
            if (const auto major = majorVersionOf (operatingSystemName.substring ((int) strlen (prefix))); major.isNotEmpty())
                return major;

    if (operatingSystemName.startsWith ("Linux"))
        if (const auto major = majorVersionOf (release); major.isNotEmpty())
            return major;

    return "Unknown";
}

// Reads the file on each call; a refused read counts as disabled.
bool TelemetryClient::isEnabled() const { return config.settingsFolder.isNotEmpty() && consentPasses (readTelemetrySettings()); }

void TelemetryClient::setEnabled (bool enabled)
{
    if (config.settingsFolder.isEmpty())
        return;

    // A single budget covers both the read and the write, bounding how long this call waits for
    // the locks in total.
    const platform::LockWaitBudget readAndWrite;
    auto stored = readTelemetrySettings();
    stored.telemetry_enabled = enabled;
    // The choice is stamped with the current consent version, so consentPasses accepts it.
    if (config.consentVersion.isNotEmpty())
        stored.consent_version = config.consentVersion;
    // Opting in creates the id at once; opting out keeps any existing id.
    if (enabled && stored.install_id.isEmpty())
    {
        stored.install_id = newInstallId();
        stored.first_seen_at_utc = nowAsText();
    }
    // After a refused read nothing is written, and the choice is not kept.
    writeTelemetrySettings (stored);
}

bool TelemetryClient::shouldShowWelcome() const
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return false;
    // Unknown while another process keeps the settings locked: asked again at the next opening.
    const auto stored = readTelemetrySettings();
    return ! stored.unread && stored.welcome_version != config.welcomeVersion;
}

void TelemetryClient::markWelcomeShown()
{
    if (config.settingsFolder.isEmpty() || config.welcomeVersion.isEmpty())
        return;
    // The read-modify-write keeps the consent, the id and the dates; after a refused read nothing
    // is written, so the card is offered again at a later opening.
    auto stored = readTelemetrySettings();
    stored.welcome_version = config.welcomeVersion;
    writeTelemetrySettings (stored);
}
} // namespace zavrok
