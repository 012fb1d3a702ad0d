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
#include "bench/BenchTiming.h"
#include "bench/BenchmarkHome.h"
#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <sys/resource.h>
#include <cstdlib>
#include <chrono>
#include <vector>

namespace
{
using DravoBench::median;
using DravoBench::millisecondsOf;

// False, with the benchmark skipped, where there is no display to talk to.
bool hasDisplay (benchmark::State& state)
{
    const auto* display = std::getenv ("DISPLAY");
    if (display != nullptr && *display != 0)
        return true;

    state.SkipWithError ("needs an X display: run through tools/with-virtual-display.sh");
    return false;
}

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
    if (!hasDisplay (state))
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
    if (!hasDisplay (state))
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
// The process's processor time (all threads) while the message loop runs for a while.
double processorMillisecondsWhile (int loopMs)
{
    const auto cpuMs = [] {
        rusage usage {};
        getrusage (RUSAGE_SELF, &usage);
        return (double) (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
             + (double) (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    const auto before = cpuMs();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (loopMs);
    return cpuMs() - before;
}

// An open window on screen, the host stopped, nothing under the pointer: the share of one core
// it takes, beside the same second of message loop with the plug-in and no window.
void idleOpenWindow (benchmark::State& state)
{
    if (!hasDisplay (state))
        return;
    const juce::ScopedJuceInitialiser_GUI juce;
    BenchmarkHome::instance();
    DravoAudioProcessor processor;
    constexpr int loopMs = 1000;
    std::vector<double> windowPercent, yardstickPercent;

    for (auto _ : state)
    {
        state.PauseTiming();
        yardstickPercent.push_back (processorMillisecondsWhile (loopMs) * 100.0 / loopMs);
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        editor->addToDesktop (0);
        editor->setVisible (true);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (300); // the first paint
        state.ResumeTiming();

        windowPercent.push_back (processorMillisecondsWhile (loopMs) * 100.0 / loopMs);

        state.PauseTiming();
        processor.editorBeingDeleted (editor.get());
        editor.reset();
        state.ResumeTiming();
    }

    state.counters["windowPercentOfACore"] = median (windowPercent);
    state.counters["yardstickPercentOfACore"] = median (yardstickPercent);
}
} // namespace

BENCHMARK (idleOpenWindow)->Iterations (3)->Unit (benchmark::kMillisecond);
BENCHMARK (openAndCloseTheWindow)->Unit (benchmark::kMillisecond);
BENCHMARK (paintTheWholeWindow)->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond);
