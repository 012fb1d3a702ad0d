/*
 * Plays the plug-in processor as a host would, block by block. It prepares the processor with a
 * stereo buffer and a hand-moved play head, then collects note-on and note-off events stamped with
 * absolute sample times. After each block, a playing transport advances from the ppq of the last
 * moveTo plus the samples since, so jumps go through moveTo. Small builders make patterns,
 * sections and note-on lists for tests.
 */
#include "tests/support/PlaybackHarness.h"

#include "tests/support/AllocationCounter.h"

#include <cmath>

namespace DravoTest
{
// With hasPosition off the host reports nothing. ppq and sample time are reported only when their
// flags are set. Loop points are reported only when end exceeds start, so 0..0 reports none.
juce::Optional<juce::AudioPlayHead::PositionInfo> TestPlayHead::getPosition() const
{
    if (! hasPosition)
        return {};
    PositionInfo info;
    info.setBpm (bpm);
    info.setIsPlaying (playing);
    if (hasPpq)
        info.setPpqPosition (ppq);
    if (hasTimeInSamples)
        info.setTimeInSamples (timeInSamples);
    info.setIsLooping (looping);
    if (loopEnd > loopStart)
        info.setLoopPoints (LoopPoints { loopStart, loopEnd });
    return info;
}

Harness::Harness (double rate, int maxBlock) : sampleRate (rate), audio (2, maxBlock)
{
    processor = std::make_unique<DravoAudioProcessor>();
    processor->setPlayHead (&playHead);
    processor->setRateAndBufferSizeDetails (sampleRate, maxBlock);
    processor->prepareToPlay (sampleRate, maxBlock);
    // Reserves 64 KiB of event storage up front; clear keeps that storage, so later blocks reuse
    // it.
    midi.ensureSize (64 * 1024);
}

Harness::~Harness() { processor->releaseResources(); }

// The plain value is mapped to 0..1 through the parameter's own range, then set with host
// notification.
void Harness::setParameter (const char* id, float plainValue)
{
    auto* parameter = processor->parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void Harness::selectSection (int index) { processor->sectionParameter->setValue (processor->sectionParameter->valueForIndex (index)); }

// An index outside the live song's sections queues id 0.
void Harness::queueSection (int index)
{
    const auto song = processor->liveModel.getSectionedProject();
    processor->queuedSectionId.store (index >= 0 && index < (int) song.sections.size() ? song.sections[(size_t) index].id : 0);
}

// The last block is shortened: 1000 samples at 512 play as 512 then 488.
std::vector<Message> Harness::play (juce::int64 numSamples, int blockSize)
{
    std::vector<Message> messages;
    for (juce::int64 done = 0; done < numSamples; done += blockSize)
        playBlock ((int) std::min<juce::int64> (blockSize, numSamples - done), messages);
    return messages;
}

void Harness::playBlock (int numSamples, std::vector<Message>& messages, size_t* heapCalls)
{
    // Resizing without reallocation keeps the buffer's storage when a block is shorter than the
    // largest.
    audio.setSize (2, numSamples, false, false, true);
    audio.clear();
    midi.clear();
    if (heapCalls != nullptr)
    {
        // Only allocations made during processBlock are counted, not the event collection below.
        const ScopedAllocationCounter counter;
        processor->processBlock (audio, midi);
        *heapCalls += counter.allocations();
    }
    else
    {
        processor->processBlock (audio, midi);
    }

    for (const auto meta : midi)
    {
        const auto m = meta.getMessage();
        // Event times become absolute: samplesPlayed before this block plus the offset within it.
        if (m.isNoteOnOrOff())
            messages.emplace_back (samplesPlayed + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(), m.getVelocity());
    }
    samplesPlayed += numSamples;
    // The transport moves after the block, so the next block sees the new position.
    if (playHead.playing)
        advanceTransport (numSamples);
}

void Harness::advanceTransport (int numSamples)
{
    samplesSinceMove += numSamples;
    // At 120 bpm and 48 kHz a beat is 24000 samples, so 6000 samples give 0.25 ppq. Working from
    // the total since the last move avoids summing per-block rounding.
    playHead.ppq = ppqAtMove + (double) samplesSinceMove * playHead.bpm / (60.0 * sampleRate);
    // Only the reported position is rounded; with quantum 0.25, 0.3 is reported as 0.25, and the
    // next block still starts from the exact sample count.
    if (ppqQuantum > 0.0)
        playHead.ppq = std::round (playHead.ppq / ppqQuantum) * ppqQuantum;
}

// Makes this ppq the new reference point, from which advanceTransport counts samples afresh.
void Harness::moveTo (double ppq)
{
    playHead.ppq = ppqAtMove = ppq;
    samplesSinceMove = 0;
}

Dravo::PatternData patternWith (const std::string& name, std::map<int, std::string> rows, int repeatCount)
{
    Dravo::PatternData pattern;
    pattern.name = name;
    pattern.instruments = std::move (rows);
    pattern.repeatCount = repeatCount;
    return pattern;
}

SongMode::Section sectionWith (const juce::String& name, std::vector<Dravo::PatternData> patterns, int repeatCount)
{
    SongMode::Section section;
    section.name = name;
    section.sequence.patterns = std::move (patterns);
    section.repeatCount = repeatCount;
    return section;
}
// Uses tuple fields 1 (note-on flag), 0 (absolute sample) and 3 (note).
std::vector<std::pair<juce::int64, int>> noteOns (const std::vector<Message>& messages)
{
    std::vector<std::pair<juce::int64, int>> ons;
    for (const auto& m : messages)
        if (std::get<1> (m))
            ons.emplace_back (std::get<0> (m), std::get<3> (m));
    return ons;
}
} // namespace DravoTest
