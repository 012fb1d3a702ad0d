// How quickly the MCP bridge of an instance holding the largest song (32 sections of 16 patterns
// repeating 8 times) answers: from a request file appearing in "requests" to its response file
// being on disk, for a read (get_json) and a whole-song write (set_json). The server sees the
// answer at most one 100 ms tick after the file appears plus the time measured here. Also the
// cost of a tick that has nothing to answer, which every instance pays ten times a second.
//
// Beside each request, in the same iterations, the yardstick it is read against: one parse of
// the song's JSON text with juce::JSON::parse, and the round trip of a small request. The
// counters give the medians of all three and "parsesBeyondSmall" = (request - small) / parse,
// the figure that stays readable on a busy machine (goal for set_json: at most 6, in an instance
// run as a host runs it), and "parsesBeyondSmallPaired", the median of that ratio taken request by
// request against the yardsticks measured just before it. set_json also gives what follows on the
// message thread, the host's parameters followed into the song and the unsaved-changes watch's
// look at the changed song ("followMs"), and the figure with it ("parsesBeyondSmallWithFollow").
// The instances are run as a host runs them (HostRendering); set_json also in one never prepared,
// for comparison.
#include "bench/BenchTiming.h"
#include "bench/McpBenchClient.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
using DravoBench::McpBenchInstance;

using DravoBench::median;
using DravoBench::millisecondsOf;

// Times one request as the benchmarks below do: the rename that makes the request appear (after
// its full write under the staging name), the one tick that answers it and the check that the
// answer is on disk. Gives the milliseconds, or a negative number when nothing was answered.
double timeRequest (McpBenchInstance& instance, const juce::String& requestId, const juce::String& text)
{
    bool answered = false;
    const auto ms = millisecondsOf ([&] {
        instance.writeRequest (requestId, text);
        instance.tick();
        answered = instance.responseFile (requestId).existsAsFile();
    });
    return answered ? ms : -1.0;
}

// The two yardstick figures, measured between the timed requests (while the benchmark's own
// timing is paused): a parse of the song's portable project as the client sends it (on one line,
// about 385 KB), the parsed tree freed outside the timing, and a get_json answered by an instance
// that holds the one-section song it starts with.
class Yardstick
{
public:
    explicit Yardstick (const juce::var& project, McpBenchInstance::Run run = McpBenchInstance::Run::hosted)
        : songText (juce::JSON::toString (project, true)), small (McpBenchInstance::Song::initial, run)
    {}

    void measure()
    {
        juce::var parsed;
        parseMs.push_back (millisecondsOf ([&] { parsed = juce::JSON::parse (songText); }));
        benchmark::DoNotOptimize (parsed);
        parsed = juce::var();

        const auto id = small.nextRequestId();
        const auto text = McpBenchInstance::requestText (small.makeRequest (id, "get_json"));
        smallMs.push_back (timeRequest (small, id, text));
        small.responseFile (id).deleteFile();
    }

    void addRequest (double ms) { requestMs.push_back (ms); }

    // The same figure request by request, each against the parse and the small request measured
    // right before it: on a machine whose load changes within the run, a ratio of neighbours
    // holds better than one of medians taken over different moments.
    double pairedParsesBeyondSmall() const
    {
        std::vector<double> ratios;
        for (size_t i = 0; i < requestMs.size() && i < parseMs.size() && i < smallMs.size(); ++i)
            if (parseMs[i] > 0.0)
                ratios.push_back ((requestMs[i] - smallMs[i]) / parseMs[i]);
        return median (ratios);
    }

    void report (benchmark::State& state) const
    {
        const auto parse = median (parseMs), smallRequest = median (smallMs), request = median (requestMs);
        state.counters["parseMs"] = parse;
        state.counters["smallMs"] = smallRequest;
        state.counters["requestMs"] = request;
        state.counters["parsesBeyondSmall"] = parse > 0.0 ? (request - smallRequest) / parse : 0.0;
        state.counters["parsesBeyondSmallPaired"] = pairedParsesBeyondSmall();
        state.counters["songTextBytes"] = (double) songText.getNumBytesAsUTF8();
    }

private:
    juce::String songText;
    McpBenchInstance small;
    std::vector<double> parseMs, smallMs, requestMs;
};

// The request text is made beforehand; the response is removed afterwards, so the folder never
// fills up.
void answerGetJson (benchmark::State& state)
{
    McpBenchInstance instance;
    Yardstick yardstick (instance.processor->exportPortableProject());

    for (auto _ : state)
    {
        state.PauseTiming();
        yardstick.measure();
        const auto id = instance.nextRequestId();
        const auto text = McpBenchInstance::requestText (instance.makeRequest (id, "get_json"));
        state.ResumeTiming();

        const auto ms = timeRequest (instance, id, text);

        state.PauseTiming();
        if (ms < 0.0 || ! (bool) instance.readResponse (id)["ok"])
        {
            state.SkipWithError ("get_json was not answered with ok in one tick");
            break;
        }
        yardstick.addRequest (ms);
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }

    yardstick.report (state);
}

// get_json right after the song changed outside the bridge (the user edited it, the host restored
// a state): the one request that pays for a new snapshot, an export, its canonical text and its
// hash. Each edit (untimed) moves the active section, which changes the exported song.
void answerGetJsonAfterEdit (benchmark::State& state)
{
    McpBenchInstance instance;
    Yardstick yardstick (instance.processor->exportPortableProject());
    int edits = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        yardstick.measure();
        instance.processor->liveModel.setActiveSectionIndex (++edits % DravoBench::largeSongSections);
        const auto id = instance.nextRequestId();
        const auto text = McpBenchInstance::requestText (instance.makeRequest (id, "get_json"));
        state.ResumeTiming();

        const auto ms = timeRequest (instance, id, text);

        state.PauseTiming();
        const auto response = ms < 0.0 ? juce::var() : instance.readResponse (id);
        if (! (bool) response["ok"] || (int) response["project"]["activeSectionIndex"] != edits % DravoBench::largeSongSections)
        {
            state.SkipWithError ("get_json did not answer with the edited song in one tick");
            break;
        }
        yardstick.addRequest (ms);
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }

    yardstick.report (state);
}

// The same for set_json of the whole song. Every candidate names the first section anew, so each
// request brings content the instance has never held and runs the full check, apply and
// re-export; the revision each one expects is taken from the previous answer, outside the timing.
// Argument 1: the instance runs as a host runs it (prepared, playing, a host's thread rendering);
// 0: never prepared, for comparison.
void answerSetJson (benchmark::State& state)
{
    const auto run = state.range (0) == 1 ? McpBenchInstance::Run::hosted : McpBenchInstance::Run::unprepared;
    McpBenchInstance instance (McpBenchInstance::Song::largest, run);
    DravoBench::FreshCandidates candidates (*instance.processor);
    Yardstick yardstick (candidates.candidate, run);
    auto revision = instance.send ("get_json")["revision"];
    std::vector<double> followMs;

    for (auto _ : state)
    {
        state.PauseTiming();
        yardstick.measure();
        const auto id = instance.nextRequestId();
        const auto text = McpBenchInstance::requestText (instance.makeRequest (
            id, "set_json",
            { { "project", candidates.next() }, { "expectedRevision", revision }, { "changeId", instance.nextChangeId() } }));
        state.ResumeTiming();

        const auto ms = timeRequest (instance, id, text);

        state.PauseTiming();
        // What the message thread does next after the change, at its next ticks: the host's
        // parameters the change moved are followed into the song, and the unsaved-changes watch
        // looks at the changed song (at its next tick, or at once when the host asks). Once the
        // audio thread has played the changed song.
        instance.waitForBlocks (2);
        followMs.push_back (millisecondsOf ([&] {
            instance.processor->followHostSection();
            instance.processor->tellHostOfStateChanges();
        }));
        const auto response = ms < 0.0 ? juce::var() : instance.readResponse (id);
        if (! (bool) response["ok"] || ! (bool) response["contentChanged"])
        {
            state.SkipWithError (
                ("set_json failed: " + response["errorCode"].toString() + " " + response["errorMessage"].toString()).toRawUTF8());
            break;
        }
        yardstick.addRequest (ms);
        revision = response["revision"];
        instance.responseFile (id).deleteFile();
        state.ResumeTiming();
    }

    yardstick.report (state);
    // The request and what follows it: how long the message thread is held in all.
    const auto follow = median (followMs);
    state.counters["followMs"] = follow;
    state.counters["parsesBeyondSmallWithFollow"] = state.counters["parseMs"] > 0.0
        ? ((double) state.counters["requestMs"] + follow - (double) state.counters["smallMs"]) / (double) state.counters["parseMs"]
        : 0.0;
    state.counters["requestBytes"] = (double) McpBenchInstance::requestText (candidates.candidate).getNumBytesAsUTF8();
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
        instance.requestsFolder()
            .getChildFile (id + ".json.partial")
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
BENCHMARK (answerGetJsonAfterEdit)->Unit (benchmark::kMillisecond);
BENCHMARK (answerSetJson)->ArgName ("hosted")->Arg (1)->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (idleTick)->ArgName ("waitingFiles")->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
