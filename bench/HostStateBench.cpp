// Saving and restoring an instance that holds the largest song (32 sections of 16 patterns
// repeating 8 times) through the host's state calls, which hosts make on project save, load and
// undo; the whole round trip of one MCP set_json of that song as its client sees it; and a hostile
// state of many payloads of many member names beside one JSON parse of their size.
#include "bench/BenchTiming.h"
#include "bench/BenchmarkHome.h"
#include "bench/McpBenchClient.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/SafeXml.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
using DravoBench::McpBenchInstance;

void getLargeSongState (benchmark::State& state)
{
    McpBenchInstance instance;
    juce::MemoryBlock block;
    for (auto _ : state)
    {
        block.reset();
        instance.processor->getStateInformation (block);
        benchmark::DoNotOptimize (block.getData());
    }
    state.counters["stateBytes"] = (double) block.getSize();
}

// What telling the host of unsaved changes costs the message thread with the largest song: a look
// with nothing changed (four a second per instance), and one after the song changed (here the
// active section, which moves the song's count but is no change for the host), beside
// getLargeSongState, the save the host makes after it was told.
void compareUnchangedLargeSong (benchmark::State& state)
{
    McpBenchInstance instance;
    for (auto _ : state)
        instance.processor->tellHostOfStateChanges();
}

void compareChangedLargeSong (benchmark::State& state)
{
    McpBenchInstance instance;
    int section = 0;
    for (auto _ : state)
    {
        instance.processor->liveModel.setActiveSectionIndex (++section % DravoBench::largeSongSections);
        instance.processor->tellHostOfStateChanges();
    }
}

// The yardstick of a state load: one JUCE parse of the song's JSON as the state carries it, in
// milliseconds per byte of that JSON.
double millisecondsPerByteOfOneJsonParse (DravoAudioProcessor& processor)
{
    const auto json = processor.liveModel.getSectionedProject().toJson (true);
    std::vector<double> samples;
    for (int i = 0; i < 5; ++i)
        samples.push_back (DravoBench::millisecondsOf ([&json] { benchmark::DoNotOptimize (juce::JSON::parse (json)); }));
    return DravoBench::median (samples) / (double) json.getNumBytesAsUTF8();
}

// A load's cost against the yardstick: how many JSON parses per byte of the state block, the
// mean over the iterations timed. A load reads the block's XML and parses each of its payloads
// once, so a plain load costs a little over one; the goal is at most 1.5.
void reportParsesPerStateByte (benchmark::State& state, DravoAudioProcessor& processor, double totalMs, size_t stateBytes)
{
    const auto perByte = millisecondsPerByteOfOneJsonParse (processor);
    state.counters["stateBytes"] = (double) stateBytes;
    state.counters["parse_ms"] = perByte * (double) stateBytes;
    if (state.iterations() > 0 && perByte > 0.0)
        state.counters["parsesPerStateByte"] = totalMs / (double) state.iterations() / (double) stateBytes / perByte;
}

// The state block is taken once and given back again and again, as a host that reloads after
// every change notice does: each iteration finds it to be the block last given, with nothing
// changed since, so it loads only its parameters.
void setLargeSongState (benchmark::State& state)
{
    McpBenchInstance instance;
    juce::MemoryBlock block;
    instance.processor->getStateInformation (block);

    double totalMs = 0.0;
    for (auto _ : state)
        totalMs += DravoBench::millisecondsOf ([&] { instance.processor->setStateInformation (block.getData(), (int) block.getSize()); });

    if (instance.processor->liveModel.getNumSections() != DravoBench::largeSongSections)
        state.SkipWithError ("the restored song lost sections");
    reportParsesPerStateByte (state, *instance.processor, totalMs, block.getSize());
}

// An unwritten edit: the state also carries the written song the edit started from (about
// 3.3 MB of state in all).
void markEdited (DravoAudioProcessor& processor)
{
    const juce::ScopedLock stateLock (processor.editorStateLock);
    processor.projectEdited = true;
    processor.dirtyProjectBaseline = processor.liveModel.getSectionedProject();
}

// Two states that differ in one knob, loaded in turn: every iteration restores the whole of one,
// song included, after finding it is not the block last given. Argument 1: the song has an
// unwritten edit, so the state carries two songs.
void setLargeSongStateThatDiffers (benchmark::State& state)
{
    McpBenchInstance instance;
    if (state.range (0) == 1)
        markEdited (*instance.processor);
    auto& humanize = *instance.processor->parameters.getParameter ("humanize");
    juce::MemoryBlock blocks[2];
    humanize.setValueNotifyingHost (0.0f);
    instance.processor->getStateInformation (blocks[0]);
    humanize.setValueNotifyingHost (0.5f);
    instance.processor->getStateInformation (blocks[1]);

    int next = 0;
    double totalMs = 0.0;
    for (auto _ : state)
    {
        totalMs += DravoBench::millisecondsOf (
            [&] { instance.processor->setStateInformation (blocks[next].getData(), (int) blocks[next].getSize()); });
        next = 1 - next;
    }

    if (instance.processor->liveModel.getNumSections() != DravoBench::largeSongSections)
        state.SkipWithError ("the restored song lost sections");
    reportParsesPerStateByte (state, *instance.processor, totalMs, blocks[0].getSize());
}

// The host's save right after it loaded a state (a host reopening a project and saving it, or
// loading a state and answering the next change notice), in an instance run as a host runs it:
// prepared and playing with the host's thread rendering, while the host calls setState and
// getState from its own thread (no message loop runs, so the instance's timers do not fire). Two states of the
// largest song with an unwritten edit (about 3.3 MB), different in one knob, loaded in turn, so
// that every load is a whole one. Each round's save is timed on its own; its yardstick is one JSON
// parse of the song's text, per byte, in the same rounds. "parsesPerStateByte" is the median
// round and "parsesPerStateByteMax" the slowest (goal: at most 1 in every round).
void saveRightAfterLoad (benchmark::State& state)
{
    McpBenchInstance instance;
    markEdited (*instance.processor);
    auto& humanize = *instance.processor->parameters.getParameter ("humanize");
    juce::MemoryBlock blocks[2];
    humanize.setValueNotifyingHost (0.0f);
    instance.processor->getStateInformation (blocks[0]);
    humanize.setValueNotifyingHost (0.5f);
    instance.processor->getStateInformation (blocks[1]);
    const auto json = instance.processor->liveModel.getSectionedProject().toJson (true);

    int next = 0;
    std::vector<double> saveMs, parseMsPerByte;
    juce::MemoryBlock saved;
    for (auto _ : state)
    {
        state.PauseTiming();
        instance.processor->setStateInformation (blocks[next].getData(), (int) blocks[next].getSize());
        next = 1 - next;
        saved.reset();
        state.ResumeTiming();

        saveMs.push_back (DravoBench::millisecondsOf ([&] { instance.processor->getStateInformation (saved); }));

        state.PauseTiming();
        parseMsPerByte.push_back (DravoBench::millisecondsOf ([&json] { benchmark::DoNotOptimize (juce::JSON::parse (json)); })
                                  / (double) json.getNumBytesAsUTF8());
        state.ResumeTiming();
    }

    if (instance.processor->liveModel.getNumSections() != DravoBench::largeSongSections || saved.getSize() < blocks[0].getSize() / 2)
        state.SkipWithError ("the save lost the song");
    const auto perByte = DravoBench::median (parseMsPerByte);
    const auto stateBytes = (double) blocks[0].getSize();
    state.counters["stateBytes"] = stateBytes;
    state.counters["parse_ms"] = perByte * stateBytes;
    state.counters["saveMs"] = DravoBench::median (saveMs);
    state.counters["saveMsMax"] = *std::max_element (saveMs.begin(), saveMs.end());
    if (perByte > 0.0)
    {
        state.counters["parsesPerStateByte"] = DravoBench::median (saveMs) / stateBytes / perByte;
        state.counters["parsesPerStateByteMax"] = (double) state.counters["saveMsMax"] / stateBytes / perByte;
    }
}

// For comparison: only the first step of the restore above, reading the state block back into
// an XML tree (the same reader and limit the restore uses). The song travels as JSON text in
// XML attributes, so this reads about 1.3 megabytes of attribute text full of escaped quotes.
void parseLargeSongStateXml (benchmark::State& state)
{
    McpBenchInstance instance;
    juce::MemoryBlock block;
    instance.processor->getStateInformation (block);

    std::unique_ptr<juce::XmlElement> xml;
    for (auto _ : state)
    {
        xml = zavrok::platform::xmlFromBinaryBlock (block.getData(), block.getSize(), 64 * 1024 * 1024);
        benchmark::DoNotOptimize (xml.get());
    }

    if (xml == nullptr)
    {
        state.SkipWithError ("the state block did not parse");
        return;
    }
    size_t largestAttribute = 0;
    for (const auto* child : xml->getChildIterator())
        for (int i = 0; i < child->getNumAttributes(); ++i)
            largestAttribute = std::max (largestAttribute, child->getAttributeValue (i).getNumBytesAsUTF8());
    state.counters["largestAttributeBytes"] = (double) largestAttribute;
}

// One attribute of JSON text at growing sizes, written as a state writes it (every quote becomes
// "&quot;"): with a linear reader the bytes per second stay the same from 256 KB to 4 MB.
void parseLongAttribute (benchmark::State& state)
{
    // Built as a std::string: juce::String measures itself on every append.
    std::string text = "[";
    while (text.size() < (size_t) state.range (0))
        text += "{\"name\": \"kicks\", \"instruments\": {\"BD\": \"x...x...x...x...\"}}, ";
    text += "{}]";
    const auto json = juce::String::fromUTF8 (text.data(), (int) text.size());

    juce::XmlElement root ("DravoState");
    root.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", json);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);

    std::unique_ptr<juce::XmlElement> xml;
    for (auto _ : state)
    {
        xml = zavrok::platform::xmlFromBinaryBlock (block.getData(), block.getSize(), 64 * 1024 * 1024);
        benchmark::DoNotOptimize (xml.get());
    }

    if (xml == nullptr || xml->getChildByName ("SectionedProject")->getStringAttribute ("jsonPayload") != json)
        state.SkipWithError ("the attribute did not read back");
    state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) block.getSize());
}

// A hostile state: `payloads` elements, each with a "jsonPayload" of one object of 9,999 member
// names (just under the limit of one text), no name in two payloads; about 150 KB a payload.
// Each payload under the limit on its own, together they once kept every name in JUCE's sorted
// pool at once: 30 payloads took 10 to 26 seconds to load.
juce::MemoryBlock stateOfManyNames (int payloads, size_t& jsonBytes)
{
    juce::XmlElement root ("DravoState");
    jsonBytes = 0;
    for (int p = 0; p < payloads; ++p)
    {
        std::string json = "{";
        for (int i = 0; i < zavrok::maxJsonMemberNames - 1; ++i)
            json += (i > 0 ? ", \"p" : "\"p") + std::to_string (p) + "n" + std::to_string (i) + "\": 0";
        json += "}";
        jsonBytes += json.size();
        root.createNewChildElement ("Filler")->setAttribute ("jsonPayload", juce::String::fromUTF8 (json.data(), (int) json.size()));
    }
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

// The yardstick: one parse of JSON of the same size as all the payloads together, an array of
// objects that repeat 9,999 names.
double millisecondsOfOneParse (size_t bytes)
{
    std::string json = "[";
    while (json.size() < bytes)
    {
        json += json.size() > 1 ? ", {" : "{";
        for (int i = 0; i < zavrok::maxJsonMemberNames - 1; ++i)
            json += (i > 0 ? ", \"p0n" : "\"p0n") + std::to_string (i) + "\": 0";
        json += "}";
    }
    json += "]";
    const auto text = juce::String::fromUTF8 (json.data(), (int) json.size());
    std::vector<double> samples;
    for (int i = 0; i < 3; ++i)
        samples.push_back (DravoBench::millisecondsOf ([&text] {
            juce::var value;
            benchmark::DoNotOptimize (zavrok::parseJsonSafely (text, value));
        }));
    return DravoBench::median (samples);
}

// The restore of that state with 1 and with 30 payloads; "parse_ms" is one JSON parse of the
// payloads' size. A state's load should cost about that parse (it reads the names of one payload
// and refuses the second's), whatever the number of payloads.
void setStateOfManyNames (benchmark::State& state)
{
    BenchmarkHome::instance();
    DravoAudioProcessor processor;
    size_t jsonBytes = 0;
    const auto block = stateOfManyNames ((int) state.range (0), jsonBytes);

    for (auto _ : state)
        processor.setStateInformation (block.getData(), (int) block.getSize());

    state.counters["stateBytes"] = (double) block.getSize();
    state.counters["parse_ms"] = millisecondsOfOneParse (jsonBytes);
}

// set_json of the whole song from the client's side: the request (the candidate project is
// already an object) written as text, staged and renamed into "requests", the tick that answers
// it, and the answer read back and parsed. Only the removal of the answered file is left out.
// Candidates alternate so that every request changes the song and runs the full apply.
void mcpSetJsonEndToEnd (benchmark::State& state)
{
    McpBenchInstance instance;
    const DravoBench::AlternatingCandidates candidates (*instance.processor);
    auto revision = instance.send ("get_json")["revision"];
    int applied = 0;

    for (auto _ : state)
    {
        const auto id = instance.nextRequestId();
        const auto request = instance.makeRequest (
            id, "set_json",
            { { "project", candidates.next (applied) }, { "expectedRevision", revision }, { "changeId", instance.nextChangeId() } });
        instance.writeRequest (id, McpBenchInstance::requestText (request));
        instance.tick();
        const auto response = instance.readResponse (id);

        if (! (bool) response["ok"] || ! (bool) response["contentChanged"])
        {
            state.SkipWithError (
                ("set_json failed: " + response["errorCode"].toString() + " " + response["errorMessage"].toString()).toRawUTF8());
            break;
        }
        revision = response["revision"];
        ++applied;

        state.PauseTiming();
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }
}
} // namespace

BENCHMARK (getLargeSongState)->Unit (benchmark::kMillisecond);
BENCHMARK (compareUnchangedLargeSong)->Unit (benchmark::kMillisecond);
BENCHMARK (compareChangedLargeSong)->Unit (benchmark::kMillisecond);
BENCHMARK (setLargeSongState)->Unit (benchmark::kMillisecond);
BENCHMARK (setLargeSongStateThatDiffers)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (saveRightAfterLoad)->Iterations (40)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLargeSongStateXml)->Unit (benchmark::kMillisecond);
BENCHMARK (parseLongAttribute)->RangeMultiplier (4)->Range (256 * 1024, 4 * 1024 * 1024)->Unit (benchmark::kMillisecond);
BENCHMARK (mcpSetJsonEndToEnd)->Unit (benchmark::kMillisecond);
BENCHMARK (setStateOfManyNames)->Arg (1)->Arg (30)->Unit (benchmark::kMillisecond);
