/*
 * Decides whether a newer version is published and shares the answer across threads. start runs
 * once: it either applies a fresh cached answer from the settings file, or marks the result
 * Checking and launches run on the worker thread, which fetches the manifest, compares its version
 * with the current one and writes the cache. Every change goes through setResult, which swaps the
 * Result under the spin lock and then notifies listeners; the getters copy it under the same lock.
 */
#include "kit/updates/UpdateChecker.h"

#include "kit/platform/SafeJson.h"
#include "kit/platform/ServiceAddress.h"
#include "kit/settings/SettingsStore.h"

namespace zavrok
{
namespace
{
constexpr int requestTimeoutMs = 10000;
constexpr int stopWaitMs = 5000;
constexpr size_t maxManifestBytes = 64 * 1024;

juce::String stringMember (const juce::var& object, const char* key)
{
    const auto& value = object.getProperty (key, {});
    return value.isString() ? value.toString() : juce::String();
}

juce::String safeAddressMember (const juce::var& object, const char* key)
{
    const auto address = stringMember (object, key);
    return platform::isSafeServiceAddress (address) ? address : juce::String();
}

// The three hosts the service counts as the local machine; its answers are never cached.
bool isLocalService (const juce::String& address)
{
    const auto host = platform::hostOfAddress (address);
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

// Orders digit strings that have no leading zeros by their numeric value. A longer string is the
// larger number, and equal lengths compare character by character. So "10" beats "9" by length,
// and "12" beats "11" by its last digit. This holds for any length, with no integer conversion.
int compareDigitTexts (const juce::String& a, const juce::String& b)
{
    if (a.length() != b.length())
        return a.length() > b.length() ? 1 : -1;
    const int order = a.compare (b);
    return order > 0 ? 1 : (order < 0 ? -1 : 0);
}
} // namespace

UpdateChecker::UpdateChecker (Config c) : juce::Thread ("UpdateChecker"), config (std::move (c)) {}

// The exit flag and the cancel come first, so a request under way is asked to end before
// stopThread starts counting down its wait.
UpdateChecker::~UpdateChecker()
{
    signalThreadShouldExit();
    exchange.cancel();
    stopThread (stopWaitMs);
}

void UpdateChecker::start()
{
    // The exchange makes a second call, from any thread, return here, even when the first one
    // stopped early on a disabled check or a cached one.
    if (started.exchange (true))
        return;

    if (config.currentVersion.isEmpty() || ! platform::isSafeServiceAddress (config.updateUrl))
        return;

    // Loopback addresses skip the cache and are always fetched. loadCachedUpdate may already have
    // set UpdateAvailable from a stale cache before returning false.
    if (! isLocalService (config.updateUrl) && loadCachedUpdate())
        return;

    bool changed = false;
    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        if (current.state != State::UpdateAvailable)
        {
            current.state = State::Checking;
            changed = true;
        }
    }
    if (changed)
        sendChangeMessage();

    startThread();
}

bool UpdateChecker::isUpdateAvailable() const { return getResult().state == State::UpdateAvailable; }
juce::String UpdateChecker::getLatestVersion() const { return getResult().latestVersion; }
juce::String UpdateChecker::getDownloadUrl() const { return getResult().downloadUrl; }

UpdateChecker::Result UpdateChecker::getResult() const
{
    const juce::SpinLock::ScopedLockType sl (resultLock);
    return current;
}

void UpdateChecker::setResult (const Result& result)
{
    {
        const juce::SpinLock::ScopedLockType sl (resultLock);
        current = result;
    }
    // sendChangeMessage is asynchronous and coalesces. Two quick results may reach listeners as
    // one callback, which then reads the latest Result.
    sendChangeMessage();
}

// " v01.2.0 " is trimmed, loses its "v" and splits into "01", "2", "0", kept as "1", "2", "0".
// Both "1.2-beta" and "v" fail and leave pieces empty.
bool UpdateChecker::parseVersion (const juce::String& text, juce::StringArray& pieces)
{
    pieces.clear();
    auto version = text.trim();
    if (version.startsWithChar ('v') || version.startsWithChar ('V'))
        version = version.substring (1);
    if (version.isEmpty())
        return false;

    juce::StringArray parts;
    parts.addTokens (version, ".", "");
    for (const auto& part : parts)
    {
        if (part.isEmpty() || ! part.containsOnly ("0123456789"))
        {
            pieces.clear();
            return false;
        }
        const auto digits = part.trimCharactersAtStart ("0");
        pieces.add (digits.isEmpty() ? juce::String ("0") : digits);
    }
    return true;
}

int UpdateChecker::compareVersions (const juce::String& a, const juce::String& b)
{
    juce::StringArray left, right;
    if (! parseVersion (a, left) || ! parseVersion (b, right))
        return 0;

    // Missing pieces count as "0", so "1.2" equals "1.2.0". "1.10" is newer than "1.9" because 10
    // outranks 9.
    for (int i = 0; i < juce::jmax (left.size(), right.size()); ++i)
    {
        const auto order = compareDigitTexts (i < left.size() ? left[i] : "0", i < right.size() ? right[i] : "0");
        if (order != 0)
            return order;
    }
    return 0;
}

bool UpdateChecker::loadCachedUpdate()
{
    // The stored update_available flag is never read; the offer is recomputed against the current
    // version. So once the cached version is installed, the cache stops offering it. A section
    // that is not an object counts as no cache and leads to a fetch.
    const auto cached = SettingsStore (config.settingsFolder).readSection ("updates");
    if (cached.getDynamicObject() == nullptr)
        return false;

    Result fromCache { State::UpdateAvailable, stringMember (cached, "latest_version"), safeAddressMember (cached, "download_url"),
                       safeAddressMember (cached, "release_notes_url") };
    const auto checkedAt = juce::Time::fromISO8601 (stringMember (cached, "last_checked_utc"));

    // A fresh cache without a newer version leaves the result Idle, and start returns without
    // fetching or showing Checking.
    if (compareVersions (fromCache.latestVersion, config.currentVersion) == 1 && fromCache.downloadUrl.isNotEmpty())
        setResult (fromCache);

    // A time in the future counts as fresh.
    return checkedAt.toMilliseconds() > 0 && (juce::Time::getCurrentTime() - checkedAt).inHours() < 24.0;
}

void UpdateChecker::storeCachedUpdate (const Result& result)
{
    auto* section = new juce::DynamicObject();
    section->setProperty ("last_checked_utc", juce::Time::getCurrentTime().toISO8601 (true));
    section->setProperty ("latest_version", result.latestVersion);
    section->setProperty ("download_url", result.downloadUrl);
    section->setProperty ("release_notes_url", result.releaseNotesUrl);
    section->setProperty ("update_available", result.state == State::UpdateAvailable);
    SettingsStore (config.settingsFolder).writeSection ("updates", juce::var (section));
}

void UpdateChecker::run()
{
    // The result to fall back on when the request fails. It is whatever start left, with Checking
    // turned back to Idle, so a stale cached update keeps being offered.
    auto fallback = getResult();
    if (fallback.state == State::Checking)
        fallback.state = State::Idle;

    platform::HttpExchange::Request request;
    request.address = config.updateUrl;
    request.extraHeaders = "Accept: application/json\r\n";
    request.timeoutMs = requestTimeoutMs;
    request.maxBodyBytes = maxManifestBytes;
    const auto answer = exchange.send (request);

    juce::var manifest;
    if (! answer.succeeded() || parseJsonSafely (answer.body, manifest).failed() || manifest.getDynamicObject() == nullptr)
    {
        setResult (fallback);
        return;
    }

    Result checked { State::UpToDate, stringMember (manifest, "latest_version"), safeAddressMember (manifest, "download_url"),
                     safeAddressMember (manifest, "release_notes_url") };
    // A manifest naming a newer version but no usable download address ends as UpToDate.
    if (compareVersions (checked.latestVersion, config.currentVersion) == 1 && checked.downloadUrl.isNotEmpty())
        checked.state = State::UpdateAvailable;

    setResult (checked);
    // Every successful check is stored, UpToDate included. For the next 24 hours, later checkers
    // of a non-local service read it instead of fetching.
    storeCachedUpdate (checked);
}
} // namespace zavrok
