#pragma once

#include "kit/telemetry/TelemetryClient.h"
#include "kit/updates/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The product's configurations of the kit's update checker and heartbeat.
namespace Dravo::ServiceWiring
{
// The service address compiled in (ZAVROK_SERVICE_BASE_URL), without a trailing "/".
juce::String compiledServiceBaseUrl();

// The base address followed by the path; empty, which turns the service off, when the base is
// not https (or http to loopback) or its host lies under the reserved ".invalid" domain.
juce::String serviceAddress (const juce::String& baseUrl, const juce::String& path);

// "vst3", "standalone", ... ; "unknown" for Undefined and any other.
juce::String pluginFormatFor (juce::AudioProcessor::WrapperType type);

zavrok::UpdateChecker::Config updateCheckerConfig (const juce::String& baseUrl);
zavrok::TelemetryClient::Config telemetryConfig (const juce::String& baseUrl, juce::AudioProcessor::WrapperType type,
                                                 std::function<juce::String()> hostNameProvider);

// The host's name for the heartbeat: "Standalone"; for VST3 the name the host gave (when not
// empty); else the framework's description of the host, and when it does not know the host,
// the host program's file name in the same safe form as a VST3 host's name. Any thread.
juce::String hostNameFor (juce::AudioProcessor::WrapperType type, const juce::String& vst3HostName);
} // namespace Dravo::ServiceWiring
