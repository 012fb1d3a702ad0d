#pragma once

#include "bench/BenchmarkHome.h"
#include "bench/HostRendering.h"
#include "bench/LargeSong.h"
#include "engine/processor/DravoAudioProcessor.h"

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <memory>
#include <utility>

// A plug-in instance holding the largest song, whose MCP bridge the benchmark ticks itself (no
// message loop runs, so its own timer never fires), run as a host runs it (HostRendering) unless
// asked otherwise, and the outside server's side of the files:
// a request is written in full under a staging name and renamed into "requests", as the server
// does, and its answer is read from "responses/<requestId>.json".
namespace DravoBench
{
struct McpBenchInstance
{
    enum class Song
    {
        largest,
        initial // the one-section song a new instance starts with
    };

    enum class Run
    {
        hosted, // prepared and playing, a host's thread rendering blocks
        unprepared // never prepared: nothing plays
    };

    explicit McpBenchInstance (Song song = Song::largest, Run run = Run::hosted)
    {
        BenchmarkHome::instance();
        processor = std::make_unique<DravoAudioProcessor>();
        if (song == Song::largest)
            processor->liveModel.setSectionedProject (makeLargeSong());
        processor->mcpBridge->timerCallback(); // starts the bridge: constructed off the message thread
        folder = processor->mcpBridge->getInstanceFolder();
        if (run == Run::hosted)
            hosting = std::make_unique<HostRendering> (*processor);
    }

    juce::String nextRequestId() { return "bench-req-" + juce::String (++requests).paddedLeft ('0', 8); }
    juce::String nextChangeId() { return "bench-change-" + juce::String (++changes).paddedLeft ('0', 8); }

    juce::var makeRequest (const juce::String& requestId, const juce::String& operation,
                           std::initializer_list<std::pair<const char*, juce::var>> members = {}) const
    {
        const auto now = juce::Time::currentTimeMillis();
        auto request = std::make_unique<juce::DynamicObject>();
        request->setProperty ("format", "zavrok-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", requestId);
        request->setProperty ("instanceId", processor->getMcpInstanceId());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", now);
        request->setProperty ("expiresAtMs", now + 60000);
        for (const auto& [key, value] : members)
            request->setProperty (key, value);
        return request.release();
    }

    static juce::String requestText (const juce::var& request) { return juce::JSON::toString (request, true); }

    // Written in full under a name the bridge does not pick up, then renamed into place.
    void writeRequest (const juce::String& requestId, const juce::String& text) const
    {
        const auto staged = requestsFolder().getChildFile (requestId + ".json.partial");
        staged.replaceWithText (text);
        staged.moveFileTo (requestsFolder().getChildFile (requestId + ".json"));
    }

    void tick() { processor->mcpBridge->timerCallback(); }

    // Until the host has rendered this many more blocks; at once when nothing renders.
    void waitForBlocks (long count) const
    {
        if (hosting == nullptr)
            return;
        const auto until = hosting->blocks() + count;
        while (hosting->blocks() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    juce::File requestsFolder() const { return folder.getChildFile ("requests"); }
    juce::File responseFile (const juce::String& requestId) const
    {
        return folder.getChildFile ("responses").getChildFile (requestId + ".json");
    }

    juce::var readResponse (const juce::String& requestId) const { return juce::JSON::parse (responseFile (requestId)); }

    // Untimed helper: one request answered in one tick; the response file is removed afterwards.
    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto id = nextRequestId();
        writeRequest (id, requestText (makeRequest (id, operation, members)));
        tick();
        auto response = readResponse (id);
        responseFile (id).deleteFile();
        return response;
    }

    std::unique_ptr<DravoAudioProcessor> processor;
    std::unique_ptr<HostRendering> hosting; // stops before the instance goes
    juce::File folder;
    int requests = 0, changes = 0;
};

// The exported song with a first section named anew for every request, so that every set_json
// brings content the instance has never held: nothing of it can have been checked or hashed before.
struct FreshCandidates
{
    explicit FreshCandidates (DravoAudioProcessor& processor) : candidate (processor.exportPortableProject()) {}

    // Changes the one candidate in place: take its request text before asking for the next one.
    const juce::var& next()
    {
        candidate["sections"][0].getDynamicObject()->setProperty ("name", "Chorus " + juce::String (++made));
        return candidate;
    }

    juce::var candidate;
    int made = 0;
};

// Two versions of the exported song that differ in the first section's name, so that every
// set_json in a row of alternating candidates changes the content and runs the whole apply.
struct AlternatingCandidates
{
    explicit AlternatingCandidates (DravoAudioProcessor& processor)
        : original (processor.exportPortableProject()), renamed (juce::JSON::parse (juce::JSON::toString (original)))
    {
        renamed["sections"][0].getDynamicObject()->setProperty ("name", "Chorus");
    }

    // The candidate that differs from the live song after `applied` changes.
    const juce::var& next (int applied) const { return applied % 2 == 0 ? renamed : original; }

    juce::var original, renamed;
};
} // namespace DravoBench
