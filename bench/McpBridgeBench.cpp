// How quickly the MCP bridge of an instance holding the largest song (32 sections of 16 patterns
// repeating 8 times) answers: from a request file appearing in "requests" to its response file
// being on disk, for a read (get_json) and a whole-song write (set_json). The server sees the
// answer at most one 100 ms tick after the file appears plus the time measured here. Also the
// cost of a tick that has nothing to answer, which every instance pays ten times a second.
#include "bench/McpBenchClient.h"

#include <benchmark/benchmark.h>

namespace
{
using DravoBench::McpBenchInstance;

// Timed: the rename that makes the request appear (after its full write under the staging
// name), the one tick that answers it and the check that the answer is on disk. The request text
// is made beforehand; the response is removed afterwards, so the folder never fills up.
void answerGetJson (benchmark::State& state)
{
    McpBenchInstance instance;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto id = instance.nextRequestId();
        const auto text = McpBenchInstance::requestText (instance.makeRequest (id, "get_json"));
        state.ResumeTiming();

        instance.writeRequest (id, text);
        instance.tick();
        const bool answered = instance.responseFile (id).existsAsFile();

        state.PauseTiming();
        if (! answered || ! (bool) instance.readResponse (id)["ok"])
        {
            state.SkipWithError ("get_json was not answered with ok in one tick");
            break;
        }
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }
}

// The same for set_json of the whole song. Each candidate differs from the live song (the first
// section's name alternates), so every request runs the full check, apply and re-export; the
// revision each one expects is taken from the previous answer, outside the timing.
void answerSetJson (benchmark::State& state)
{
    McpBenchInstance instance;
    const DravoBench::AlternatingCandidates candidates (*instance.processor);
    auto revision = instance.send ("get_json")["revision"];
    int applied = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto id = instance.nextRequestId();
        const auto text = McpBenchInstance::requestText (instance.makeRequest (
            id, "set_json",
            { { "project", candidates.next (applied) }, { "expectedRevision", revision }, { "changeId", instance.nextChangeId() } }));
        state.ResumeTiming();

        instance.writeRequest (id, text);
        instance.tick();
        const bool answered = instance.responseFile (id).existsAsFile();

        state.PauseTiming();
        const auto response = instance.readResponse (id);
        if (! answered || ! (bool) response["ok"] || ! (bool) response["contentChanged"])
        {
            state.SkipWithError (("set_json failed: " + response["errorCode"].toString() + " "
                                  + response["errorMessage"].toString()).toRawUTF8());
            break;
        }
        revision = response["revision"];
        ++applied;
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }

    state.counters["requestBytes"] = (double) McpBenchInstance::requestText (candidates.original).getNumBytesAsUTF8();
}

// One tick with nothing to answer while `waiting` files lie in "requests". They are requests the
// server is still writing: its staging files ("<id>.json.partial"), which the tick lists with
// the folder but must leave alone until they are renamed to "<id>.json". That is the realistic
// idle case with many files present: every "*.json" file in "requests" is a request to answer
// (up to 32 per tick), so a folder of waiting "*.json" files is never idle for long. Each file
// holds a small get_json request. About one tick in fifty also republishes the presence file
// (every 5 s of wall time); in this loop that happens once per 5 s of ticks and is averaged in.
void idleTick (benchmark::State& state)
{
    McpBenchInstance instance;
    const auto waiting = (int) state.range (0);
    for (int i = 0; i < waiting; ++i)
    {
        const auto id = "staged-" + juce::String (i).paddedLeft ('0', 4);
        instance.requestsFolder().getChildFile (id + ".json.partial")
            .replaceWithText (McpBenchInstance::requestText (instance.makeRequest (id, "get_json")));
    }

    for (auto _ : state)
        instance.tick();

    const auto left = instance.requestsFolder().getNumberOfChildFiles (juce::File::findFiles);
    if (left != waiting)
        state.SkipWithError ("the tick touched the waiting files");
}
} // namespace

BENCHMARK (answerGetJson)->Unit (benchmark::kMillisecond);
BENCHMARK (answerSetJson)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTick)->ArgName ("waitingFiles")->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
