#pragma once

#include "engine/processor/DravoAudioProcessor.h"

#include <atomic>
#include <chrono>
#include <thread>

// An instance run as a host runs it while a user works with it: prepared at 48 kHz in blocks of
// 512, its transport playing at 120 bpm, and a thread of the host's rendering one block every
// 512 samples of real time, from before the first measurement to the end. What the message thread
// does then (an assistant's request, the host's save) shares the instance with the audio thread
// as it does in a host.
namespace DravoBench
{
class HostRendering
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 512;

    explicit HostRendering (DravoAudioProcessor& processorToRun) : processor (processorToRun), audio (2, blockSize)
    {
        midi.ensureSize (64 * 1024);
        processor.setPlayHead (&playHead);
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        renderer = std::thread ([this] { render(); });
        // Until the first blocks have played: the song is prepared and a section is playing.
        while (blocksPlayed.load() < 4)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    ~HostRendering()
    {
        running.store (false);
        renderer.join();
        processor.releaseResources();
        processor.setPlayHead (nullptr);
    }

    long blocks() const { return blocksPlayed.load(); }

private:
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
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return info;
        }

        double ppq = 0.0;
        juce::int64 samples = 0;
    };

    void render()
    {
        const auto period
            = std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        while (running.load())
        {
            midi.clear();
            processor.processBlock (audio, midi);
            playHead.ppq += blockSize * 120.0 / (60.0 * sampleRate);
            playHead.samples += blockSize;
            blocksPlayed.fetch_add (1);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    DravoAudioProcessor& processor;
    PlayHead playHead;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    std::atomic<bool> running { true };
    std::atomic<long> blocksPlayed { 0 };
    std::thread renderer;
};
} // namespace DravoBench
