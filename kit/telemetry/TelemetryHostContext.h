#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace zavrok
{
// The processor's VST3 client extension: receives the host's application interface and keeps
// the host's name in a safe form for the heartbeat's "daw" member. The VST3 wrapper's thread
// writes the name, the heartbeat thread reads it; both under the critical section.
class TelemetryHostContext : public juce::VST3ClientExtensions
{
public:
    TelemetryHostContext() = default;
    ~TelemetryHostContext() override;

    void setIHostApplication (Steinberg::FUnknown* host) override;

    // Stores the name as setIHostApplication does with the host's answer: empty when it holds "/",
    // a backslash, CR, LF or TAB; else only A-Z a-z 0-9 blank . _ ( ) + - kept, trimmed, leading
    // ". _ ( ) + -" removed, at most 64 characters, and empty when it reads "Unknown".
    void storeHostName (const juce::String& reportedName);

    // Any thread; empty until a host has named itself.
    juce::String getHostName() const;

    static juce::String sanitiseHostName (const juce::String& reportedName);

private:
    mutable juce::CriticalSection lock;
    juce::String hostName;

    JUCE_DECLARE_NON_COPYABLE (TelemetryHostContext)
};
} // namespace zavrok
