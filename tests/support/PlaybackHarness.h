#pragma once

#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace DravoTest
{
// A host transport the test moves by hand.
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override;

    bool hasPosition = true, hasPpq = true, playing = true;
    double bpm = 120.0, ppq = 0.0;
    // A loop the host reports (and plays when looping is set).
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;
    // The host's project time in samples, for a host that gives it.
    bool hasTimeInSamples = false;
    juce::int64 timeInSamples = 0;
};

// {absolute sample, note-on, channel, note, velocity}
using Message = std::tuple<juce::int64, bool, int, int, int>;

// One processor with a fresh home, driven block by block like a host.
struct Harness
{
    explicit Harness (double rate = 48000.0, int maxBlock = 1024);
    ~Harness();

    void setParameter (const char* id, float plainValue);
    void selectSection (int index);
    // Queues the live song's section at the index as the window does: by its id.
    void queueSection (int index);

    // Plays blocks of the given size from the current position; a playing transport advances.
    std::vector<Message> play (juce::int64 numSamples, int blockSize);

    // One block. With heapCalls given, the allocator entries that processBlock itself made on
    // this thread are added to it.
    void playBlock (int numSamples, std::vector<Message>& messages, size_t* heapCalls = nullptr);

    // Like a host, the position is computed from the samples played since the last move, not
    // summed block by block.
    void advanceTransport (int numSamples);
    void moveTo (double ppq);

    TemporaryHome home;
    TestPlayHead playHead;
    double sampleRate;
    std::unique_ptr<DravoAudioProcessor> processor;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::int64 samplesPlayed = 0;
    double ppqAtMove = 0.0;
    juce::int64 samplesSinceMove = 0;
    double ppqQuantum = 0.0; // hosts that report rounded positions
};

// The note-ons among the messages: {absolute sample, note}.
std::vector<std::pair<juce::int64, int>> noteOns (const std::vector<Message>& messages);

Dravo::PatternData patternWith (const std::string& name, std::map<int, std::string> rows, int repeatCount = 1);
SongMode::Section sectionWith (const juce::String& name, std::vector<Dravo::PatternData> patterns, int repeatCount = 1);
} // namespace DravoTest
