/*
 * Asks the VST3 host for its application name through the IHostApplication interface, reduces that
 * name to a narrow character set, and keeps it under a critical section so another thread can read
 * it. setIHostApplication queries the interface, copies the UTF-16 name, releases the interface
 * and passes the text to storeHostName. storeHostName sanitises the name before it takes the lock,
 * so the lock covers only the assignment.
 */
#include "kit/telemetry/TelemetryHostContext.h"

#include <pluginterfaces/vst/ivsthostapplication.h>

namespace zavrok
{
namespace
{
constexpr int maxHostNameLength = 64;

juce::String askHostForItsName (Steinberg::FUnknown* host)
{
    if (host == nullptr)
        return {};

    Steinberg::Vst::IHostApplication* application = nullptr;
    if (host->queryInterface (Steinberg::Vst::IHostApplication_iid, (void**) &application) != Steinberg::kResultOk
        || application == nullptr)
        return {};

    Steinberg::Vst::String128 name {};
    juce::String text;
    if (application->getName (name) == Steinberg::kResultOk)
    {
        // Forces a terminator in case the host filled all 128 units without one.
        name[127] = 0;
        text = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name)));
    }
    // Releases the reference that queryInterface added, whether or not getName succeeded.
    application->release();
    return text;
}
} // namespace

TelemetryHostContext::~TelemetryHostContext() = default;

void TelemetryHostContext::setIHostApplication (Steinberg::FUnknown* host) { storeHostName (askHostForItsName (host)); }

juce::String TelemetryHostContext::sanitiseHostName (const juce::String& reported)
{
    // A name that holds a path separator or a control character is rejected whole, not filtered.
    if (reported.containsAnyOf ("/\\\r\n\t"))
        return {};

    auto name = reported.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ._()+-").trim();
    // Example: " (Bitwig) 5" keeps "(Bitwig) 5", which loses its leading "(" and becomes "Bitwig)
    // 5".
    name = name.trimCharactersAtStart ("._()+-").trim().substring (0, maxHostNameLength);
    return name.equalsIgnoreCase ("Unknown") ? juce::String() : name;
}

void TelemetryHostContext::storeHostName (const juce::String& reportedName)
{
    const auto name = sanitiseHostName (reportedName);
    const juce::ScopedLock sl (lock);
    hostName = name;
}

juce::String TelemetryHostContext::getHostName() const
{
    const juce::ScopedLock sl (lock);
    return hostName;
}
} // namespace zavrok
