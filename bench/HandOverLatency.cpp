// How long processBlock takes on a real-time audio thread while the message thread hands songs
// over, as a DAW runs it: the audio thread at SCHED_FIFO, paced by the clock one block at a time,
// pinned to the message thread's core (where a preempted hand-over would stall a waiting block) or
// to another. The message thread applies an assistant's change of the whole song every interval,
// moving the active section and a knob. Prints the median, the slowest blocks and the worst beside
// the block's own length, the yardstick a block must stay far below.
//
//   dravo_handover_latency [--seconds 60] [--block 32] [--rate 48000] [--core same|other]
//                          [--interval-ms 100] [--no-handovers]
//
// SCHED_FIFO needs root, or an rtprio limit for your user: `ulimit -r 80` in a shell allowed to
// raise it, or a line "yourname - rtprio 95" in /etc/security/limits.conf (log in again). Without
// it the program says so and stops. It measures; it checks nothing.
#include "bench/BenchmarkHome.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/song/SongJsonKeys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <sched.h>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace
{
struct Options
{
    double seconds = 60.0, rate = 48000.0;
    int block = 32, intervalMs = 100;
    bool sameCore = true, handOvers = true;
};

bool parse (int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--seconds" && hasValue)
            options.seconds = std::atof (argv[++i]);
        else if (arg == "--block" && hasValue)
            options.block = std::atoi (argv[++i]);
        else if (arg == "--rate" && hasValue)
            options.rate = std::atof (argv[++i]);
        else if (arg == "--interval-ms" && hasValue)
            options.intervalMs = std::atoi (argv[++i]);
        else if (arg == "--core" && hasValue)
            options.sameCore = std::string (argv[++i]) != "other";
        else if (arg == "--no-handovers")
            options.handOvers = false;
        else
            return false;
    }
    return options.seconds > 0.0 && options.block > 0 && options.block <= 8192 && options.rate >= 8000.0 && options.intervalMs > 0;
}

bool pinTo (size_t core)
{
    cpu_set_t set;
    CPU_ZERO (&set);
    CPU_SET (core, &set);
    return pthread_setaffinity_np (pthread_self(), sizeof (set), &set) == 0;
}

class PlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        info.setTimeInSamples (samples);
        return info;
    }
    double ppq = 0.0;
    juce::int64 samples = 0;
};

void addNanoseconds (timespec& time, long long nanoseconds)
{
    time.tv_nsec += (long) (nanoseconds % 1000000000LL);
    time.tv_sec += (time_t) (nanoseconds / 1000000000LL);
    if (time.tv_nsec >= 1000000000L)
    {
        time.tv_nsec -= 1000000000L;
        ++time.tv_sec;
    }
}

double microsecondsBetween (const timespec& a, const timespec& b)
{
    return (double) (b.tv_sec - a.tv_sec) * 1.0e6 + (double) (b.tv_nsec - a.tv_nsec) / 1000.0;
}

// Four sections of a dense pattern, each with its own humanize.
juce::var songToHandOver (DravoAudioProcessor& processor, int round)
{
    auto project = processor.exportPortableProject();
    auto* sections = project.getProperty (SongMode::Keys::sections, {}).getArray();
    if (sections == nullptr || sections->isEmpty())
        return project;
    while (sections->size() < 4)
        sections->add (juce::JSON::parse (juce::JSON::toString (sections->getReference (0))));
    for (int i = 0; i < sections->size(); ++i)
        if (auto* section = sections->getReference (i).getDynamicObject())
            section->setProperty ("humanize", (i + round) % 2 == 0 ? 10 : 30);
    if (auto* object = project.getDynamicObject())
        object->setProperty (SongMode::Keys::activeSectionIndex, round % 4);
    return project;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (! parse (argc, argv, options))
    {
        std::fprintf (stderr,
                      "usage: %s [--seconds N] [--block SAMPLES] [--rate HZ] [--core same|other] [--interval-ms N] [--no-handovers]\n",
                      argv[0]);
        return 2;
    }
    const int cores = (int) std::thread::hardware_concurrency();
    const size_t messageCore = 0, audioCore = options.sameCore || cores < 2 ? 0 : 1;

    BenchmarkHome::instance();
    const juce::ScopedJuceInitialiser_GUI juce;
    pinTo (messageCore);
    auto processor = std::make_unique<DravoAudioProcessor>();
    PlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (options.rate, options.block);
    processor->prepareToPlay (options.rate, options.block);
    // A song of four sections, chosen by "Section".
    if (const auto first = processor->applyPortableProject (songToHandOver (*processor, 0), DravoAudioProcessor::ProjectApply::load);
        first.failed())
    {
        std::fprintf (stderr, "could not load the song: %s\n", first.getErrorMessage().toRawUTF8());
        return 1;
    }

    const auto blocks = (size_t) std::max (1.0, options.seconds * options.rate / options.block);
    std::vector<double> took (blocks, 0.0);
    std::atomic<bool> started { false }, finished { false };
    std::atomic<int> failure { 0 };

    std::thread audio ([&] {
        pinTo (audioCore);
        sched_param priority {};
        priority.sched_priority = 80;
        if (const int error = pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority); error != 0)
        {
            failure.store (error);
            finished.store (true);
            return;
        }
        juce::AudioBuffer<float> buffer (2, options.block);
        juce::MidiBuffer midi;
        midi.ensureSize (64 * 1024);
        const auto blockNanoseconds = (long long) (1.0e9 * options.block / options.rate);
        timespec next {};
        clock_gettime (CLOCK_MONOTONIC, &next);
        started.store (true);
        for (size_t i = 0; i < blocks; ++i)
        {
            addNanoseconds (next, blockNanoseconds);
            while (clock_nanosleep (CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR)
            {}
            timespec before {}, after {};
            clock_gettime (CLOCK_MONOTONIC, &before);
            midi.clear();
            processor->processBlock (buffer, midi);
            clock_gettime (CLOCK_MONOTONIC, &after);
            took[i] = microsecondsBetween (before, after);
            playHead.samples += options.block;
            playHead.ppq = (double) playHead.samples / options.rate * 2.0;
        }
        finished.store (true);
    });

    int handOvers = 0;
    while (! finished.load())
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (options.intervalMs);
        if (options.handOvers && started.load() && ! finished.load())
            processor->applyPortableProject (songToHandOver (*processor, ++handOvers), DravoAudioProcessor::ProjectApply::assistantChange);
    }
    audio.join();
    processor->releaseResources();
    processor->setPlayHead (nullptr);

    if (const int error = failure.load(); error != 0)
    {
        std::fprintf (stderr, "SCHED_FIFO refused (%s): run as root, or raise the rtprio limit (ulimit -r 80)\n", std::strerror (error));
        return 1;
    }
    auto sorted = took;
    std::sort (sorted.begin(), sorted.end());
    const auto at = [&sorted] (double share) { return sorted[std::min (sorted.size() - 1, (size_t) (share * (double) sorted.size()))]; };
    const double blockMicroseconds = 1.0e6 * options.block / options.rate;
    const auto over = [&sorted] (double limit) { return (long) (sorted.end() - std::upper_bound (sorted.begin(), sorted.end(), limit)); };
    std::printf ("%d-sample blocks at %.0f Hz, audio thread SCHED_FIFO 80 on %s core, %d hand-overs in %zu blocks\n", options.block,
                 options.rate, audioCore == messageCore ? "the message thread's" : "another", handOvers, sorted.size());
    std::printf ("yardstick: a block lasts %.1f us\n", blockMicroseconds);
    std::printf ("processBlock: median %.1f us, 99%% %.1f us, 99.9%% %.1f us, worst %.1f us\n", at (0.5), at (0.99), at (0.999),
                 sorted.back());
    std::printf ("blocks over their own length: %ld; over 50 ms: %ld\n", over (blockMicroseconds), over (50000.0));
    return 0;
}
