/*
 * Builds the settings the update checker and the telemetry heartbeat client receive: fixed product
 * constants, service addresses joined from a base address, a plug-in format name from the wrapper
 * type, and a host name. serviceAddress returns an empty string when the joined address fails the
 * platform check or its host is "invalid" or ends in ".invalid", and the configs then carry that
 * empty endpoint. The processor's hostNameForTelemetry passes its wrapper type and the name held
 * by hostContext to hostNameFor; that name reaches hostContext through setIHostApplication.
 */
#include "engine/processor/ServiceWiring.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/ServiceAddress.h"
#include "kit/telemetry/TelemetryHostContext.h"

#ifndef ZAVROK_SERVICE_BASE_URL
#error "ZAVROK_SERVICE_BASE_URL comes from the build (cmake/ServiceAddress.cmake)"
#endif

namespace Dravo::ServiceWiring
{
namespace
{
const char* const productId = "dravo";
const char* const productName = "Dravo";
const char* const productVersion = DRAVO_VERSION;
const char* const settingsFolder = "ZAVROK/Dravo";
const char* const updatePath = "/api/updates/dravo.json";
const char* const heartbeatPath = "/api/telemetry/heartbeat";
const char* const consentVersion = "2026-07-10";
const char* const welcomeVersion = "2026-08-26";
} // namespace

// Trailing slashes are trimmed so that joining with a path that starts with "/" gives one slash,
// not "//".
juce::String compiledServiceBaseUrl() { return juce::String (ZAVROK_SERVICE_BASE_URL).trimCharactersAtEnd ("/"); }

juce::String serviceAddress (const juce::String& baseUrl, const juce::String& path)
{
    // The base is trimmed again here because callers may pass any base, not only the compiled one.
    // The host is taken from the joined address, so the reserved-domain test looks at what would
    // actually be contacted.
    const auto address = baseUrl.trimCharactersAtEnd ("/") + path;
    const auto host = zavrok::platform::hostOfAddress (address);
    if (! zavrok::platform::isSafeServiceAddress (address) || host == "invalid" || host.endsWith (".invalid"))
        return {};
    return address;
}

// The names are fixed strings sent in the heartbeat; any wrapper type not listed, as well as
// Undefined, becomes "unknown".
juce::String pluginFormatFor (juce::AudioProcessor::WrapperType type)
{
    switch (type)
    {
    case juce::AudioProcessor::wrapperType_VST:
        return "vst";
    case juce::AudioProcessor::wrapperType_VST3:
        return "vst3";
    case juce::AudioProcessor::wrapperType_AudioUnit:
        return "au";
    case juce::AudioProcessor::wrapperType_AudioUnitv3:
        return "auv3";
    case juce::AudioProcessor::wrapperType_AAX:
        return "aax";
    case juce::AudioProcessor::wrapperType_Standalone:
        return "standalone";
    case juce::AudioProcessor::wrapperType_Unity:
        return "unity";
    case juce::AudioProcessor::wrapperType_LV2:
        return "lv2";
    case juce::AudioProcessor::wrapperType_Undefined:
    default:
        return "unknown";
    }
}

zavrok::UpdateChecker::Config updateCheckerConfig (const juce::String& baseUrl)
{
    // The update checker and the heartbeat share the product id, name, version and settings
    // folder, so both keep their settings in the same folder.
    return { productId, productName, productVersion, serviceAddress (baseUrl, updatePath), settingsFolder };
}

zavrok::TelemetryClient::Config telemetryConfig (const juce::String& baseUrl, juce::AudioProcessor::WrapperType type,
                                                 std::function<juce::String()> hostNameProvider)
{
    // The delays are in milliseconds: 15000 is 15 s and 10000 is 10 s. The host name provider is
    // stored in the config and not called here.
    zavrok::TelemetryClient::Config config;
    config.productId = productId;
    config.productName = productName;
    config.version = productVersion;
    config.endpointUrl = serviceAddress (baseUrl, heartbeatPath);
    config.settingsFolder = settingsFolder;
    config.pluginFormat = pluginFormatFor (type);
    config.hostNameFallback = "Unknown";
    config.hostNameProvider = std::move (hostNameProvider);
    config.consentVersion = consentVersion;
    config.welcomeVersion = welcomeVersion;
    config.internalBuild = false;
    config.initialDelayMs = 15000;
    config.requestTimeoutMs = 10000;
    return config;
}

// Sources are tried in order, and the first one that yields a name wins. Standalone never asks the
// framework, and VST3 falls through to the framework only when the host gave no name.
juce::String hostNameFor (juce::AudioProcessor::WrapperType type, const juce::String& vst3HostName)
{
    if (type == juce::AudioProcessor::wrapperType_Standalone)
        return "Standalone";
    if (type == juce::AudioProcessor::wrapperType_VST3 && vst3HostName.isNotEmpty())
        return vst3HostName;

    // JUCE's PluginHostType reports "Unknown" for a host it does not recognise, so that string is
    // the cue to fall back to the program's file name.
    const auto description = juce::String (juce::PluginHostType().getHostDescription());
    if (description != "Unknown")
        return description;

    // JUCE recognises few Linux hosts by their program's name; the name itself still tells.
    const auto program = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFileNameWithoutExtension();
    // A program name that is empty after sanitising gives "Unknown", the same text as the
    // framework's own fallback.
    const auto safe = zavrok::TelemetryHostContext::sanitiseHostName (program);
    return safe.isNotEmpty() ? safe : juce::String ("Unknown");
}
} // namespace Dravo::ServiceWiring

juce::String DravoAudioProcessor::hostNameForTelemetry() const
{
    // For wrappers other than VST3 the name from hostContext is passed too, but hostNameFor uses
    // it only when the wrapper is VST3.
    return Dravo::ServiceWiring::hostNameFor (wrapperType, hostContext.getHostName());
}

// The pointer is handed to hostContext; its getHostName is what hostNameForTelemetry later reads.
void DravoAudioProcessor::setIHostApplication (Steinberg::FUnknown* host) { hostContext.setIHostApplication (host); }
