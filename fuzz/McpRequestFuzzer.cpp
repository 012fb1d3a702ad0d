// Request files of the MCP bridge, read and answered by a bridge wired to the plug-in instance
// exactly as the instance wires its own (engine/processor/McpWiring.cpp). The input holds up to four
// request files separated by a line "----", answered one tick each in order, so that undo and
// transactions are reached; "@INSTANCE@" stands for the bridge's instance id, which is random.
// File i is named "r<i>.json": a request must carry that requestId to get past the name check.
// Every request must be answered, and every response must parse. DRAVO_FUZZ_VERBOSE=1 prints the
// responses.
#include "fuzz/FuzzSupport.h"

#include "engine/kits/ProfileStore.h"
#include "kit/mcp/McpPluginBridge.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
constexpr size_t maxRequests = 4;
const std::string separator = "\n----\n";
const std::string instancePlaceholder = "@INSTANCE@";

juce::int64 clockMs = 0;

const bool verbose = std::getenv ("DRAVO_FUZZ_VERBOSE") != nullptr;

zavrok::McpPluginBridge::Config wireTo (DravoAudioProcessor& processor)
{
    zavrok::McpPluginBridge::Config config;
    config.exportJson = [&processor] { return processor.exportPortableProject(); };
    config.validateJson = [] (const juce::var& project) { return DravoAudioProcessor::validatePortableProject (project); };
    config.applyJson = [&processor] (const juce::var& project) { return processor.applyPortableProject (project); };
    config.describe = [&processor] { return processor.describeForMcp(); };
    config.onProjectChanged = [] (const juce::String&) {};
    config.productResource = [&processor] (const juce::String& operation, const juce::var& payload,
                                           zavrok::McpPluginBridge::ProductResourceResponse& response) {
        return processor.handleProductResource (operation, payload, response);
    };
    return config;
}

std::vector<std::string> splitRequests (const uint8_t* data, size_t size)
{
    const std::string input (reinterpret_cast<const char*> (data), size);
    std::vector<std::string> requests;
    size_t start = 0;
    while (requests.size() < maxRequests)
    {
        const auto end = input.find (separator, start);
        requests.push_back (input.substr (start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + separator.size();
    }
    return requests;
}

void replaceAll (std::string& text, const std::string& from, const std::string& to)
{
    for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
        text.replace (at, from.size(), to);
}

void checkResponses (const juce::File& folder)
{
    for (const auto& response : folder.findChildFiles (juce::File::findFiles, false, "*.json"))
    {
        const auto text = response.loadFileAsString();
        if (verbose)
            std::fprintf (stderr, "%s: %s\n", response.getFileName().toRawUTF8(), text.toRawUTF8());

        // The bridge's own writer made it, and an echoed project may nest a level or two deeper
        // than the request reader allows, so it is read with JUCE's parser directly.
        if (! juce::JSON::parse (text).isObject())
            DravoFuzz::fail ("a response does not parse", response.getFileName());
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    DravoFuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Kits the previous input created are gone, and the song is the initial one. (A reload parses
    // every factory kit, so it is skipped when there is nothing to forget.)
    auto& processor = DravoFuzz::sharedProcessor();
    if (const auto kits = DeviceProfiles::getProfilesFolder(); kits.exists())
    {
        kits.deleteRecursively();
        processor.reloadDeviceProfilesIfChanged();
    }
    DravoFuzz::restoreInitialState();

    clockMs = 1'700'000'000'000;
    zavrok::McpPluginBridge bridge (
        wireTo (processor), [] { return clockMs; }, zavrok::McpPluginBridge::Ticking::byCaller);
    bridge.timerCallback();
    if (! bridge.isStarted())
        DravoFuzz::fail ("the bridge did not start", bridge.getLastError());

    const auto folder = bridge.getInstanceFolder();
    const auto instanceId = bridge.getInstanceId().toStdString();
    int index = 0;
    for (auto request : splitRequests (data, size))
    {
        const auto stem = "r" + juce::String (++index);
        replaceAll (request, instancePlaceholder, instanceId);
        const auto requestFile = folder.getChildFile ("requests").getChildFile (stem + ".json");
        DravoFuzz::writeFile (requestFile, reinterpret_cast<const uint8_t*> (request.data()), request.size());

        clockMs += 1000;
        bridge.timerCallback();

        // A request file is deleted only once its answer is on disk. The answer is named after the
        // id the file gives when that id is valid, which need not be the file's own name.
        if (requestFile.exists())
            DravoFuzz::fail ("a request file was left unanswered", stem + ": " + bridge.getLastError());
    }

    checkResponses (folder.getChildFile ("responses"));
    return 0;
}
