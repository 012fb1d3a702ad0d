// What the plug-in window costs the host's message thread: building the window (everything the
// host's "open editor" runs, up to the first layout) with its teardown, and one full paint of
// the window at 100 % and 200 % into an image, as the first frame after opening needs; and what
// an open window costs while nothing happens (its 33 ms timer keeps polling the plug-in).
//
// Beside each, in the same iterations, its yardstick: building and destroying JUCE's generic
// editor of the same processor (a slider or switch per parameter), and a paint of the window's
// size that only fills the background. The counters give the medians and the window's cost in
// yardsticks, the figure that stays readable on a busy machine. Text measuring talks to the X
// server: run through tools/with-virtual-display.sh; without DISPLAY the benchmarks skip.
//
// The idle window's share of a core swings with the machine's load; its instruction count does
// not. tools/idle-window-instructions.sh runs the idle benchmark under callgrind, which counts
// each measured second alone (the macros below do nothing outside valgrind).
#include "bench/BenchDisplay.h"
#include "bench/BenchTiming.h"
#include "bench/BenchmarkHome.h"
#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"

#include <benchmark/benchmark.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define DRAVO_COUNT_INSTRUCTIONS 1
#endif

#include <algorithm>
#include <sys/resource.h>
#include <cstdlib>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

// JUCE's own step of the message loop (juce_events, Linux): dispatches what is pending, else
// sleeps until a message or an X event arrives. Not in JUCE's headers.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
using DravoBench::hasDisplay;
using DravoBench::median;
using DravoBench::millisecondsOf;

class PlainBackground : public juce::Component
{
public:
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181926)); }
};

void report (benchmark::State& state, const std::vector<double>& windowMs, const std::vector<double>& yardstickMs)
{
    const auto window = median (windowMs), yardstick = median (yardstickMs);
    state.counters["windowMs"] = window;
    state.counters["yardstickMs"] = yardstick;
    state.counters["yardsticks"] = yardstick > 0.0 ? window / yardstick : 0.0;
}

void openAndCloseTheWindow (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    // JUCE's GUI lives as long as the benchmark: shut down at program exit it would outlive the
    // X connection it needs.
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkHome::instance();
    DravoAudioProcessor processor;
    std::vector<double> windowMs, yardstickMs;

    for (auto _ : state)
    {
        windowMs.push_back (millisecondsOf ([&] {
            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            benchmark::DoNotOptimize (editor.get());
        }));

        state.PauseTiming();
        yardstickMs.push_back (millisecondsOf ([&] {
            auto generic = std::make_unique<juce::GenericAudioProcessorEditor> (processor);
            benchmark::DoNotOptimize (generic.get());
        }));
        state.ResumeTiming();
    }

    report (state, windowMs, yardstickMs);
}

// Argument: the scale in percent.
void paintTheWholeWindow (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    // JUCE's GUI lives as long as the benchmark: shut down at program exit it would outlive the
    // X connection it needs.
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkHome::instance();
    DravoAudioProcessor processor;
    const auto scale = (double) state.range (0) / 100.0;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->setSize (juce::roundToInt (960 * scale), juce::roundToInt (518 * scale));
    PlainBackground bare;
    bare.setSize (editor->getWidth(), editor->getHeight());

    std::vector<double> windowMs, yardstickMs;
    for (auto _ : state)
    {
        windowMs.push_back (millisecondsOf ([&] {
            auto picture = editor->createComponentSnapshot (editor->getLocalBounds());
            benchmark::DoNotOptimize (picture.getPixelData());
        }));

        state.PauseTiming();
        yardstickMs.push_back (millisecondsOf ([&] {
            auto picture = bare.createComponentSnapshot (bare.getLocalBounds());
            benchmark::DoNotOptimize (picture.getPixelData());
        }));
        state.ResumeTiming();
    }

    report (state, windowMs, yardstickMs);
}
// What the process (all threads) spends while the message loop runs for a while: processor time
// and the times the message thread (this one) went to sleep and was woken again; each wakeup
// costs the kernel two switches. The process's own threads (timer, audio services) wake too, so
// the message thread's count is the steadier figure of what the window adds.
// Under callgrind the instructions of that stretch alone are dumped under the given name.
// The message loop as a host's runs: asleep until something arrives. runDispatchLoopUntil instead
// looks every millisecond, a thousand wakeups a second of its own that would bury the window's.
void runTheMessageLoopAsAHostDoes (int loopMs)
{
    bool finished = false;
    juce::Timer::callAfterDelay (loopMs, [&finished] { finished = true; });
    while (! finished)
        juce::dispatchNextMessageOnSystemQueue (false);
}

struct LoopCost
{
    double processorMs = 0.0;
    double messageThreadWakeups = 0.0;
};

LoopCost costWhileTheLoopRuns (int loopMs, const char* countedAs)
{
    const auto read = [] {
        rusage process {}, thread {};
        getrusage (RUSAGE_SELF, &process);
        getrusage (RUSAGE_THREAD, &thread);
        return LoopCost { (double) (process.ru_utime.tv_sec + process.ru_stime.tv_sec) * 1000.0
                              + (double) (process.ru_utime.tv_usec + process.ru_stime.tv_usec) / 1000.0,
                          (double) thread.ru_nvcsw };
    };
#if DRAVO_COUNT_INSTRUCTIONS
    CALLGRIND_ZERO_STATS;
    CALLGRIND_TOGGLE_COLLECT;
#endif
    const auto before = read();
    runTheMessageLoopAsAHostDoes (loopMs);
    const auto after = read();
#if DRAVO_COUNT_INSTRUCTIONS
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT (countedAs);
#else
    juce::ignoreUnused (countedAs);
#endif
    return { after.processorMs - before.processorMs, after.messageThreadWakeups - before.messageThreadWakeups };
}

// The rate of the timer JUCE 7's Linux peer runs for every window to flush its repaints: the
// display's refresh rate, or 100 Hz where the display reports none (as Xvfb does). It is most of
// what any open window costs idle. Second: whether the display gave the rate.
std::pair<int, bool> vblankRateFor (const juce::Component& window)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());
    const auto reported = display != nullptr ? juce::roundToInt (display->verticalFrequencyHz.value_or (0.0)) : 0;
    return { reported != 0 ? reported : 100, reported != 0 };
}

// An open window on screen, the host stopped, nothing under the pointer: the share of one core
// it adds to the same second of message loop with the plug-in and no window (the yardstick,
// measured just before in each iteration). The goal: under 1 % of one core added.
// What the window adds beyond the plain window, idle: its 33 ms refresh timer, the drum grid's own
// 33 ms timer, and JUCE's desktop asking the X server for the pointer every 100 ms, which JUCE 7
// does while any juce::TextEditor exists (each one registers a global mouse listener).
void idleOpenWindow (benchmark::State& state)
{
    if (! hasDisplay (state))
        return;
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkHome::instance();
    DravoAudioProcessor processor;
    constexpr int loopMs = 1000;
    std::vector<double> windowPercent, yardstickPercent, addedPercent, plainAddedPercent;
    std::vector<double> windowWakeups, yardstickWakeups, plainWakeups;
    std::pair<int, bool> vblank { 0, false };

    for (auto _ : state)
    {
        state.PauseTiming();
        const auto bare = costWhileTheLoopRuns (loopMs, "idle second without a window");

        // What any JUCE window of this size costs idle: its peer's repaint timer alone.
        auto plainWindow = std::make_unique<PlainBackground>();
        plainWindow->setSize (960, 518);
        plainWindow->addToDesktop (0);
        plainWindow->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
        const auto plain = costWhileTheLoopRuns (loopMs, "idle second with a plain window open");
        vblank = vblankRateFor (*plainWindow);
        plainWindow.reset();

        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // the first paint
        state.ResumeTiming();

        const auto open = costWhileTheLoopRuns (loopMs, "idle second with the window open");

        state.PauseTiming();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        state.ResumeTiming();

        windowPercent.push_back (open.processorMs * 100.0 / loopMs);
        yardstickPercent.push_back (bare.processorMs * 100.0 / loopMs);
        addedPercent.push_back (windowPercent.back() - yardstickPercent.back());
        plainAddedPercent.push_back ((plain.processorMs - bare.processorMs) * 100.0 / loopMs);
        windowWakeups.push_back (open.messageThreadWakeups * 1000.0 / loopMs);
        yardstickWakeups.push_back (bare.messageThreadWakeups * 1000.0 / loopMs);
        plainWakeups.push_back (plain.messageThreadWakeups * 1000.0 / loopMs);
    }

    state.counters["addedPercentOfACore"] = median (addedPercent);
    state.counters["windowPercentOfACore"] = median (windowPercent);
    state.counters["yardstickPercentOfACore"] = median (yardstickPercent);
    state.counters["plainWindowAddedPercentOfACore"] = median (plainAddedPercent);
    state.counters["windowMessageThreadWakeupsPerSecond"] = median (windowWakeups);
    state.counters["yardstickMessageThreadWakeupsPerSecond"] = median (yardstickWakeups);
    state.counters["plainWindowMessageThreadWakeupsPerSecond"] = median (plainWakeups);
    state.counters["vblankTimerHz"] = vblank.first;
    state.SetLabel ("JUCE flushes each window's repaints at " + std::to_string (vblank.first)
                    + " Hz: " + (vblank.second ? "the display's refresh rate" : "its fallback, the display reports no refresh rate"));
}
} // namespace

BENCHMARK (idleOpenWindow)->Iterations (5)->Unit (benchmark::kMillisecond);
BENCHMARK (openAndCloseTheWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (paintTheWholeWindow)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
