// The audio callback: follows the host's transport, chooses the section and chain slot that
// play and hands the renderer that slot's rows, notes and channels. Audio thread only. The song
// it follows is the prepared one (PreparedSong), taken once per block with "Section" and the
// knobs: a slot change is a switch to rows parsed beforehand, so no block allocates, frees, or
// waits for another thread. A section with an empty chain plays the live pattern, copied when
// its lock is free and played from the last copy while the message thread holds it.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/kits/NoteCapture.h"
#include "engine/processor/HostParameterMove.h"
#include "engine/pattern/SpeedTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace
{
// Beyond this a host position no longer changes when a section's length is added to it.
constexpr double largestUsablePosition = 1.0e12;

// Positions closer than this (in beats, about 1/40000 of a sample at 120 bpm and 48 kHz) are
// taken as equal: block edges and slot boundaries are computed in floating point, and a step or
// a slot change exactly on an edge must not land on either side by chance.
constexpr double boundaryTolerance = 1.0e-9;

// A time this close after a sample (in samples) lies on it, as the renderer places hits.
constexpr double onSampleTolerance = 1.0e-3;

// A step's length on the scaled line.
constexpr double scaledStepBeats = 0.25;

// A block is split at most this often; more slot changes than this in one block means absurd
// block sizes, and the rest of the block then keeps the last slot.
constexpr int maxPiecesPerBlock = 64;

// The host's rounding of its loop ends: a loop shorter than this is no loop.
constexpr double positionRounding = 0.001;

// A block wraps at the host's loop end at most this often; the rest of it then plays on.
constexpr int maxLoopWrapsPerBlock = 16;

// A tempo outside these no host means (a broken or hostile transport): it plays at the nearest.
constexpr double slowestTempo = 1.0, fastestTempo = 999.0;

// The window's requests are taken once. Most blocks find none: a look first spares them the
// locked exchange, and the published values are plain stores, which the window reads alike.
int takeRequest (std::atomic<int>& request) { return request.load (std::memory_order_relaxed) >= 0 ? request.exchange (-1) : -1; }

void dropRequest (std::atomic<int>& request)
{
    if (request.load (std::memory_order_relaxed) != -1)
        request.store (-1);
}

bool isUsablePosition (double ppq) { return std::isfinite (ppq) && std::abs (ppq) < largestUsablePosition; }

// What the follower decided for the end of the block, kept while the steps past it are rendered.
struct FollowerAtBlockEnd
{
    DravoAudioProcessor::SectionFollower follower;
    double sectionStartBeat;
    int section, slotIndex;
    float slotProgress, sectionProgress;
    const Dravo::PreparedSong::Slot* slot;
};

// What the host reports for the block, on its own line.
Dravo::HostReport hostReportOf (const juce::AudioPlayHead::PositionInfo& position, double ppq, double tempo, float factor)
{
    Dravo::HostReport report;
    report.ppq = ppq;
    report.tempo = tempo;
    report.stepBeats = 0.25 / factor;
    if (const auto samples = position.getTimeInSamples(); samples.hasValue())
    {
        report.hasSamplePosition = true;
        report.samplePosition = *samples;
    }
    if (! position.getIsLooping())
        return report;
    const auto points = position.getLoopPoints();
    if (! points.hasValue() || ! isUsablePosition (points->ppqStart) || ! isUsablePosition (points->ppqEnd)
        || points->ppqEnd - points->ppqStart <= positionRounding)
        return report;
    report.looping = true;
    report.loopStart = points->ppqStart;
    report.loopEnd = points->ppqEnd;
    return report;
}
} // namespace

void DravoAudioProcessor::SectionFollower::reset (int index, int numSections, bool advanceThroughSections)
{
    advance = advanceThroughSections;
    queuedId = 0;
    playingSection = numSections <= 0 ? -1 : juce::jlimit (0, numSections - 1, index);
}

void DravoAudioProcessor::SectionFollower::select (int index, int numSections) { reset (index, numSections, false); }

float DravoAudioProcessor::speedFactor() const
{
    if (knobParameters[SongMode::speedKnob] == nullptr)
        return 1.0f;
    const float speed = playedKnobs.values[SongMode::speedKnob];
    const int index = juce::jlimit (0, (int) Dravo::speedTable.size() - 1, (int) std::round (speed));
    return Dravo::speedTable[(size_t) index].factor;
}

int DravoAudioProcessor::sectionOfPlayedKnobs (const Dravo::PreparedSong& song, bool playing, double ppq, double beatsPerSample) const
{
    const int numSections = song.getNumSections();
    const int index = sectionIndexOfBlock (numSections);
    if (index >= numSections)
        return -1;
    if (! playing)
        return index;

    // As the follower decides at the block's start (followSectionsAtBlockStart): a start afresh
    // plays a waiting queued section, else the chosen one; a new choice of "Section" plays at once.
    const auto asked = queuedSectionId.load (std::memory_order_acquire);
    const int playing0 = sectionFollower.playingSection;
    if (playheadSection.load (std::memory_order_relaxed) < 0 || playing0 < 0 || ppq + beatsPerSample < sectionStartBeat)
    {
        const int queued = song.findSection (asked);
        return queued >= 0 ? queued : index;
    }
    // The chosen section also while the follower advances through the sections without
    // Auto-Advance (the mode asked for before "Section" reaches its last step): that section's
    // knobs play on as they stand, as under Auto-Advance.
    if ((index != lastSectionParameterIndex && index != lastRequestedSection) || sectionFollower.advance)
        return index;

    // Otherwise the section the follower has reached by the block's start, a queued one at its
    // boundary. Bounded: a host that jumped far ahead is followed afresh anyway.
    int section = playing0;
    double start = sectionStartBeat;
    auto queuedId = asked != followedQueueId ? asked : sectionFollower.queuedId;
    for (int passes = 0; passes <= 2 * numSections + 1; ++passes)
    {
        const double length = song.getSectionLengthInBeats (section);
        if (! (length > 0.0) || start + length > ppq + beatsPerSample)
            break;
        start += length;
        if (const int queued = song.findSection (queuedId); queued >= 0)
        {
            section = queued;
            queuedId = 0;
        }
        else
            break; // repeats
    }
    return section;
}

void DravoAudioProcessor::settleQueue()
{
    if (followedQueueId == 0 || sectionFollower.queuedId != 0)
        return;
    auto taken = followedQueueId;
    queuedSectionId.compare_exchange_strong (taken, 0, std::memory_order_acq_rel);
    followedQueueId = 0;
}

float DravoAudioProcessor::knobValueNow (size_t knob)
{
    auto* parameter = knobParameters[knob];
    if (parameter == nullptr)
        return 0.0f;
    const float stored = blockParameters.knobs[knob];
    if (knobFloats[knob] == nullptr)
        return parameter->convertFrom0to1 (stored);
    // getValue normalises the stored value; the conversions depend on it alone.
    juce::uint32 bits = 0;
    std::memcpy (&bits, &stored, sizeof (bits));
    auto& read = knobReads[knob];
    if (! read.known || bits != read.storedBits)
    {
        read.value = parameter->convertFrom0to1 (parameter->convertTo0to1 (stored));
        read.storedBits = bits;
        read.known = true;
    }
    return read.value;
}

float DravoAudioProcessor::storedKnobValue (size_t knob) const
{
    if (auto* floatParameter = knobFloats[knob])
        return floatParameter->get();
    return knobParameters[knob] != nullptr ? knobParameters[knob]->getValue() : 0.0f;
}

float DravoAudioProcessor::knobNormalisedOfBlock (size_t knob) const
{
    const float stored = blockParameters.knobs[knob];
    return knobFloats[knob] != nullptr ? knobParameters[knob]->convertTo0to1 (stored) : stored;
}

int DravoAudioProcessor::sectionIndexOfBlock (int numSections) const
{
    return SectionParameter::indexForValue (blockParameters.section, numSections);
}

const Dravo::PreparedSong& DravoAudioProcessor::takeBlockParameters()
{
    BlockParameters next;
    std::array<juce::uint64, SongMode::numSectionKnobs> knobCounts {};
    FollowerPlaces places;
    const auto& playing = preparedSongs.inUse();
    const bool taken = preparedSongs.take (
        [&] {
            next.section = sectionParameter != nullptr ? sectionParameter->getValue() : 0.0f;
            for (size_t i = 0; i < next.knobs.size(); ++i)
            {
                next.knobs[i] = storedKnobValue (i);
                knobCounts[i] = knobHandOverCounts[i].load();
            }
            // Named in the song played until now, which stays alive until the take succeeds.
            if (placementHandOverCount.load() > blockParameters.count)
                places = followerPlacesIn (playing);
        },
        next.count);
    if (! taken)
    {
        blockParameters.taken = false;
        return playing;
    }

    const auto before = blockParameters.count;
    next.taken = true;
    blockParameters = next;
    const auto& song = preparedSongs.inUse();
    if (places.wanted)
        placeFollowerInSong (places, song);
    // A knob a hand-over set is the playing section's own value, which plays from this block on,
    // and no move of the host's to hold for it; a move held for it before is superseded.
    auto* held = hostSectionFollower != nullptr ? &hostSectionFollower->held() : nullptr;
    for (size_t i = 0; i < knobCounts.size(); ++i)
        if (knobCounts[i] > before && playedKnobs.seenKnown)
        {
            playedKnobs.seen[i] = knobValueNow (i);
            if (playedKnobs.section < 0)
                continue;
            playedKnobs.values[i] = playedKnobs.seen[i];
            if (held != nullptr)
                held->forget (song.idOf (playedKnobs.section), i);
        }
    return song;
}

DravoAudioProcessor::FollowerPlaces DravoAudioProcessor::followerPlacesIn (const Dravo::PreparedSong& was) const
{
    FollowerPlaces places;
    places.wanted = true;
    places.count = was.getNumSections();
    const std::array<int, 5> indices { sectionFollower.playingSection, lastSectionParameterIndex, lastRequestedSection, playedKnobs.section,
                                       playheadSection.load (std::memory_order_relaxed) };
    for (size_t i = 0; i < indices.size(); ++i)
        places.places[i] = { indices[i], indices[i] >= 0 && indices[i] < places.count ? was.idOf (indices[i]) : 0 };
    return places;
}

void DravoAudioProcessor::placeFollowerInSong (const FollowerPlaces& places, const Dravo::PreparedSong& now)
{
    const int nowCount = now.getNumSections();
    // A section the new song no longer holds keeps its number; Auto-Advance stays Auto-Advance.
    const auto place = [&] (const FollowerPlaces::Place& named) {
        if (named.index < 0)
            return named.index;
        if (named.index >= places.count)
            return nowCount;
        const int found = now.findSection (named.id);
        return found >= 0 ? found : named.index;
    };
    const auto& [playing, chosen, requested, knobsOf, shown] = places.places;
    sectionFollower.playingSection = place (playing);
    lastSectionParameterIndex = place (chosen);
    if (requested.index >= 0)
        lastRequestedSection = requested.index < places.count ? now.findSection (requested.id) : -1;
    if (knobsOf.index >= 0 && knobsOf.index < places.count)
        playedKnobs.section = place (knobsOf);
    if (shown.index >= 0 && shown.index < places.count)
        playheadSection.store (place (shown), std::memory_order_relaxed);
}

void DravoAudioProcessor::choosePlayedKnobs (const Dravo::PreparedSong& song, int section)
{
    auto* held = hostSectionFollower != nullptr ? &hostSectionFollower->held() : nullptr;
    if (held != nullptr && song.chains != nullptr)
        held->forgetStored (song.chains->songRevision);
    // Read before the values: a move stamped after them is left to the next block.
    const auto stamps
        = hostSectionFollower != nullptr ? hostSectionFollower->knobStamps() : std::array<juce::uint64, HostSectionFollower::numKnobs> {};
    Dravo::PreparedSong::Knobs now {};
    for (size_t i = 0; i < now.size(); ++i)
        now[i] = knobValueNow (i);
    if (stateLoading.load (std::memory_order_acquire))
    {
        // Half loaded: what plays is what the parameters say; nothing is shown or taken as moved.
        playedKnobs.values = playedKnobs.seen = now;
        return;
    }
    // After a load the knobs are the state's for the section it chose, and a knob the host moved
    // since the load (stamped: not one the plug-in set itself) is a move, the chosen section's when
    // "Section" chose one with it; at the first block without a load, the parameters' for the
    // section chosen then.
    const auto loaded = sectionOfLoadedKnobs.load (std::memory_order_acquire) != noLoadedSection
        ? sectionOfLoadedKnobs.exchange (noLoadedSection, std::memory_order_acq_rel)
        : noLoadedSection;
    if (loaded != noLoadedSection)
    {
        playedKnobs.section = loaded;
        for (size_t i = 0; i < now.size(); ++i)
            playedKnobs.seen[i]
                = knobParameters[i] != nullptr && stamps[i] != 0 ? loadedKnobValues[i].load (std::memory_order_relaxed) : now[i];
        playedKnobs.values = playedKnobs.seen;
        playedKnobs.seenKnown = true;
    }
    else if (! playedKnobs.seenKnown)
    {
        playedKnobs.section = section;
        playedKnobs.values = playedKnobs.seen = now;
        playedKnobs.seenKnown = true;
    }

    // The section that plays, with its own knobs from its first block: the one "Section" chooses
    // from the block that chooses it, a queued one from the first block that starts in it. A change
    // of its stored knobs alone plays once the parameters show it (whoever changes a section's
    // knobs moves them), never from a song prepared before "Section" followed a section that
    // moved to another place. A host's move the song does not hold yet plays as the section's own.
    bool changed = section != playedKnobs.section;
    // The block that chooses Auto-Advance: a knob moved with it is set for Auto-Advance, under which
    // every section plays with the knobs as they stand; none of them stores it, not even the section
    // that played before (claimed here, so that the message thread does not store it either).
    const bool choosesAutoAdvance = section < 0 && playedKnobs.section >= 0;
    if (changed)
        if (const auto* stored = song.findKnobs (section))
        {
            playedKnobs.values = *stored;
            for (size_t i = 0; i < now.size() && held != nullptr; ++i)
                held->find (section, song.idOf (section), i, playedKnobs.values[i]);
        }
    playedKnobs.section = section;

    // A knob moved since the previous block plays as moved, and is the playing section's from this
    // block on (held until the song holds it); under Auto-Advance the knobs play as they stand.
    const auto revision = song.chains != nullptr ? song.chains->songRevision : 0;
    for (size_t i = 0; i < now.size(); ++i)
        if (section < 0 || now[i] != playedKnobs.seen[i])
        {
            changed = changed || now[i] != playedKnobs.seen[i];
            playedKnobs.values[i] = now[i];
            if (section >= 0 && held != nullptr && held->hold (section, song.idOf (section), i, now[i], revision))
                hostSectionFollower->claimKnob (i, stamps[i]);
            else if (choosesAutoAdvance && now[i] != playedKnobs.seen[i] && hostSectionFollower != nullptr)
                hostSectionFollower->claimKnob (i, stamps[i]);
        }
    // Nothing new: the host's knobs show what plays already.
    if (! changed || section < 0 || hostSectionFollower == nullptr)
    {
        playedKnobs.seen = now;
        return;
    }

    // While a hand-over sets the parameters, they are left to it; the next block shows what plays.
    if (! blockParameters.taken)
    {
        playedKnobs.seen = now;
        return;
    }

    // A queued section that starts: "Section" names it from this block, and is not taken for a
    // new choice of the host's.
    if (const int numSections = song.getNumSections(); sectionIndexOfBlock (numSections) != section)
        if (const float value = SectionParameter::valueForChoosableSection (section); value >= 0.0f)
        {
            hostSectionFollower->showSection (value);
            blockParameters.section = value;
            lastSectionParameterIndex = lastRequestedSection = section;
        }

    // The host's knobs show what plays. A value already shown is not moved again, so the host
    // hears of a knob only when it changes.
    for (size_t i = 0; i < now.size(); ++i)
    {
        auto* parameter = knobParameters[i];
        playedKnobs.seen[i] = now[i];
        if (parameter == nullptr)
            continue;
        const auto& range = parameter->getNormalisableRange();
        const float shown = parameter->convertTo0to1 (range.snapToLegalValue (playedKnobs.values[i]));
        if (! HostParameterMove::isSameSetting (*parameter, knobNormalisedOfBlock (i), shown))
        {
            hostSectionFollower->showKnob (i, shown);
            blockParameters.knobs[i] = storedKnobValue (i);
            playedKnobs.seen[i] = knobValueNow (i);
        }
    }
}

void DravoAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    blockMidi.provideFor (midi);
    // Moves the message thread could not hand to a thread of their own reach the host from here.
    HostParameterMove::reportMovesWithBlock (getParameters());

    hostMidiActivity.processIncoming (midi);
    Dravo::NoteCapture::captureLearnNote (noteCapture, midi);
    renderer.limitBlockOutput (passIncomingMidi (midi) - Dravo::AuditionQueue::maxEventsPerBlock);

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    if (std::exchange (endSoundingNotesFirst, false))
        renderer.flushPendingNoteOffs (midi);

    const bool wasPlaying = hostPlaying.load (std::memory_order_relaxed);
    followTransport (buffer.getNumSamples(), midi);
    // A stop forgets the incoming notes passed on whose note-offs have not come.
    if (wasPlaying && ! hostPlaying.load (std::memory_order_relaxed))
        passThrough.forgetSoundingNotes();
    auditionQueue.renderNextBlock (midi, buffer.getNumSamples(), getSampleRate());
    // The host's parameter moves delivered with the next block are one moment, apart from these.
    if (hostSectionFollower != nullptr)
        hostSectionFollower->nextBlock();
}

void DravoAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    blockMidi.provideFor (midi);
    // Moves the message thread could not hand to a thread of their own reach the host from here.
    HostParameterMove::reportMovesWithBlock (getParameters());

    for (int channel = getTotalNumInputChannels(); channel < getTotalNumOutputChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    // While the host bypasses the instance processBlock is not called: a note sounding now would
    // get its note-off only when bypass ends, so every bypassed block ends what sounds (the
    // incoming MIDI stays in the buffer and passes through). The block after bypass starts
    // playback afresh at its own position, as a start of the transport does.
    endSoundingNotesFirst = false;
    passIncomingMidi (midi);
    clock.reset();
    publishStopped (midi);
    auditionQueue.cancelAll();
    auditionQueue.renderNextBlock (midi, buffer.getNumSamples(), getSampleRate());
}

// Every wrapper gets the VST3 wrapper's limit: the same song plays the same notes in each. The
// incoming MIDI passes through within it, after room for the note-offs of every note the renderer
// and the audition may end in the block; the rest is the renderer's, the room kept for incoming
// notes still sounding included (those that no longer fit are forgotten in the next block).
int DravoAudioProcessor::passIncomingMidi (juce::MidiBuffer& midi) noexcept
{
    const int ownReserve = (int) renderer.getPendingNoteOffs().size() + Dravo::AuditionQueue::maxEventsPerBlock;
    return passThrough.limit (midi, Dravo::StepRenderer::hostEventLimit, ownReserve);
}

void DravoAudioProcessor::publishStopped (juce::MidiBuffer& midi)
{
    playheadSection.store (-1, std::memory_order_relaxed);
    playheadSlot.store (-1, std::memory_order_relaxed);
    slotProgress.store (0.0f, std::memory_order_relaxed);
    renderer.flushPendingNoteOffs (midi);
}

bool DravoAudioProcessor::followTransport (int numSamples, juce::MidiBuffer& midi)
{
    auto* hostPlayHead = getPlayHead();
    const auto position = hostPlayHead != nullptr ? hostPlayHead->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    const double sampleRate = getSampleRate();
    if (! position.hasValue() || sampleRate <= 0.0 || numSamples <= 0)
    {
        publishStopped (midi);
        return false;
    }

    hostPlaying.store (position->getIsPlaying(), std::memory_order_relaxed);
    telemetryClient.addUsage (numSamples, position->getIsPlaying());

    const auto& song = takeBlockParameters();
    // Another song: the rows gathered from the last one are not its (its slots may even lie where
    // that song's did, once it is freed).
    if (&song != gatheredSlotRows.song)
        gatheredSlotRows = { &song, nullptr, {}, {} };
    {
        // The knobs are the section's that plays at the block's start, on the host's line.
        const auto bpm = position->getBpm();
        const double hostTempo = bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0 ? std::clamp (*bpm, slowestTempo, fastestTempo) : 0.0;
        const auto ppq = position->getPpqPosition();
        const bool playing = position->getIsPlaying() && ppq.hasValue() && isUsablePosition (*ppq);
        choosePlayedKnobs (song, sectionOfPlayedKnobs (song, playing, playing ? *ppq : 0.0, hostTempo / (60.0 * sampleRate)));
    }
    const float factor = speedFactor();
    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm > 0.0)
        scaledTempo.store (std::clamp (*bpm, slowestTempo, fastestTempo) * factor, std::memory_order_relaxed);

    if (! position->getIsPlaying())
    {
        clock.reset();
        publishStopped (midi);
        return false;
    }

    const auto ppqPosition = position->getPpqPosition();
    if (! ppqPosition.hasValue() || ! isUsablePosition (*ppqPosition))
    {
        scaledPosition.store (0.0, std::memory_order_relaxed);
        clock.reset();
        publishStopped (midi);
        return false;
    }

    const auto report = hostReportOf (*position, *ppqPosition, scaledTempo.load (std::memory_order_relaxed) / factor, factor);
    const auto start = clock.begin (report, numSamples, sampleRate);
    scaledPosition.store (factor * start.ppq, std::memory_order_relaxed);
    if (start.motion == Dravo::HostClock::Motion::holds)
    {
        // The sounding notes sound on, carried hits wait for the music to move. Steps the last
        // block left to this one play at its first sample, under the Section and mutes the host
        // gives it, no later than they would with a block that moved on.
        if (lastLeftFrom)
        {
            Stretch handedOn { clock.previousEnd(), 0, numSamples, false, true, false, clock.previousEnd(), {} };
            handedOn.holds = true;
            playStretch (song, handedOn, start.tempo, muteMask(), midi);
            settleQueue();
        }
        return true;
    }
    if (start.motion == Dravo::HostClock::Motion::reverses)
    {
        renderer.flushPendingNoteOffs (midi);
        return true;
    }

    const int mutes = muteMask();

    // A host that does not split its block at its loop end wraps inside the block: what follows
    // the loop end plays from the loop start, as a block there would after the jump back.
    const bool jumps = start.motion == Dravo::HostClock::Motion::jumps;
    Stretch stretch { start.ppq, 0, numSamples, false, start.motion == Dravo::HostClock::Motion::continues, jumps, start.stepsFrom, {} };
    if (jumps)
        renderer.flushPendingNoteOffs (midi);
    for (int wraps = 0;; ++wraps)
    {
        stretch.endSample = wraps < maxLoopWrapsPerBlock
            ? clock.stretchEnd (report, stretch.ppq, start.tempo, stretch.firstSample, numSamples, sampleRate)
            : numSamples;
        // Nothing at or past the loop end plays before the wrap either (a host on the whole-sample
        // grid wraps half a sample or less past it).
        if (wraps < maxLoopWrapsPerBlock && report.looping && stretch.ppq < report.loopEnd)
            stretch.loopEnd = report.loopEnd;
        stretch.endsBlock = stretch.endSample >= numSamples;
        playStretch (song, stretch, start.tempo, mutes, midi);
        if (stretch.endSample >= numSamples)
            break;
        const double passStart = clock.wrapTo (report, start.tempo, stretch.endSample, sampleRate);
        stretch = { passStart, stretch.endSample, numSamples, true, false, true, report.loopStart, {} };
    }
    clock.finish();
    settleQueue();
    return true;
}

void DravoAudioProcessor::playStretch (const Dravo::PreparedSong& song, const Stretch& stretch, double hostTempo, int mutes,
                                       juce::MidiBuffer& midi)
{
    const double sampleRate = getSampleRate();
    const double ppq = stretch.ppq;
    // (A held block plays only the steps the last block left to it, at its first sample.)
    const int numSamples = stretch.holds ? 0 : stretch.endSample - stretch.firstSample;
    // The knobs the stretch starts with; a queued section that starts inside it brings its own.
    float factor = speedFactor();
    double tempo = hostTempo * factor;
    Dravo::RenderControls controls { playedKnobs.values, mutes, 0 };
    double scaledPerSample = tempo / (60.0 * sampleRate);
    const double blockEnd = ppq + tempo * numSamples / (sampleRate * 60.0 * factor);

    // A stretch after a wrap inside the block starts afresh at the loop start.
    const bool continuing = stretch.continues;
    const bool jumped = stretch.relocated;
    if (stretch.wrapped)
        renderer.flushPendingNoteOffs (midi, stretch.firstSample);

    // Blocks share their boundaries: a block that continues the previous one starts its window
    // where the previous window ended, so no step falls into two blocks or into none. A block owns
    // the steps from a sample before its start on: a step between the previous block's last
    // sample and this block's first (a bar line between two samples, which a host's automation
    // takes effect at the sample after) plays at this block's first sample, under the section,
    // knobs and mutes this block brings, as it does where the host cut its block a sample
    // earlier. Host positions carry rounding noise; a step a thousandth of a sample or less past
    // a sample counts as lying on it. The sections and slots are followed from the block's position, or
    // from the previous block's end when this one leaves a gap, so that the steps of the gap play
    // from their own slot; where the window's first step lies at or before that, from that step,
    // so that a section chosen there starts on it. Nothing plays before the host's position 0: a
    // count-in or pre-roll is silent, and the song, or the chosen section, starts at 0 as it does
    // when the host starts there.
    const bool sameLine = continuing && factor == lastFactor;
    // With an overlap (the block starts before the previous one ended) the sections are
    // followed from where the previous block ended: nothing before it plays again.
    const double previousEnd = clock.previousEnd();
    const double followFrom = std::max (! continuing ? stretch.stepsFrom : sameLine ? previousEnd : std::max (ppq, previousEnd), 0.0);
    double windowStart = std::max (sameLine         ? lastWindowEnd
                                       : continuing ? factor * followFrom - scaledPerSample * (1.0 - onSampleTolerance)
                                                    : factor * followFrom - boundaryTolerance,
                                   -boundaryTolerance);
    // The steps the previous block left to this one are this block's, at another speed too.
    if (continuing && ! stretch.wrapped && lastLeftFrom && ! sameLine)
        windowStart = std::max (std::min (windowStart, factor * *lastLeftFrom - boundaryTolerance), -boundaryTolerance);
    if (! stretch.wrapped)
        lastLeftFrom.reset();
    const double firstStepLine = std::ceil (std::max (windowStart, 0.0) / scaledStepBeats) * scaledStepBeats / factor;
    const double from = firstStepLine < followFrom ? firstStepLine : followFrom;
    // A host that rounds its positions to the nearest tick reports a block that starts up to half
    // a tick after a step on that step, and may report the next block on a tick that lies before
    // it starts on the clock's line. The steps whose first sample lies within half a tick before
    // the block's end, and those from that tick on, are the next block's: they play at its first
    // sample, under the section and mutes the host gives with it (a Section lane's point on a bar
    // line), not at this block's last samples under the section it ends.
    double ownEnd = blockEnd;
    const double hostPerSample = tempo / (60.0 * sampleRate * factor);
    if (stretch.endsBlock && (! stretch.loopEnd || *stretch.loopEnd > blockEnd + Dravo::HostClock::tickBeats))
        if (const auto next = clock.nextBlockStepsFrom (blockEnd, hostPerSample);
            next && *next > ppq && *next < blockEnd - (1.0 - onSampleTolerance) * hostPerSample - boundaryTolerance)
        {
            ownEnd = *next;
            lastLeftFrom = *next;
        }
    // The last sample's steps end the window; where the block ends at the loop end, the loop end.
    const auto windowEndFrom = [&] (double ownStart) {
        if (stretch.loopEnd && *stretch.loopEnd < blockEnd + tempo / (60.0 * sampleRate * factor))
            return std::max (ownStart,
                             std::min (factor * ppq + scaledPerSample * numSamples, factor * *stretch.loopEnd) - boundaryTolerance);
        if (ownEnd < blockEnd)
            return std::max (ownStart, factor * ownEnd - boundaryTolerance);
        return std::max (ownStart, factor * ppq + scaledPerSample * (numSamples - 1 + onSampleTolerance));
    };
    double windowEnd = windowEndFrom (windowStart);

    const bool located = followSectionsAtBlockStart (song, from, jumped);

    // The first stretch of a block starts it: hits carried from the previous block that fall
    // before the stretch's end join it (after a wrap the rest are dropped with the jump).
    // (A held block's carried hits wait for the music to move.)
    if (! stretch.wrapped)
        renderer.beginBlock (stretch.holds ? 0 : stretch.endSample, controls.muteMask, sameLine, windowStart);
    // The steps just past the stretch are rendered too: drift may move their hits into it (also a
    // hit of the song's first step into a pre-roll, which then sounds where it does after any
    // other block size). Not into a held block: they follow the hold.
    double aheadSeconds = stretch.holds ? 0.0 : Dravo::StepRenderer::lookAheadSeconds (controls.knobs[SongMode::driftKnob]);
    double aheadEnd = windowEnd + tempo * aheadSeconds / 60.0;
    double renderEnd = blockEnd + tempo * aheadSeconds / (60.0 * factor);
    const Dravo::PreparedSong::Slot* slot = nullptr; // null: the live pattern plays
    double pieceStart = from;
    std::optional<FollowerAtBlockEnd> atBlockEnd;
    // The rows the last piece rendered from a slot: the notes ended at the block's end are the
    // same where it ends in that slot, and gathering them again costs every block.
    Dravo::RenderRows slotRows {};
    const Dravo::PreparedSong::Slot* slotRowsOf = nullptr;

    for (int piece = 0; piece < maxPiecesPerBlock; ++piece)
    {
        // The steps past the block's end are rendered with the slot that holds them, but the
        // follower and what it publishes stay as they are at the block's end.
        if (piece > 0 && pieceStart >= ownEnd && ! atBlockEnd)
            atBlockEnd = FollowerAtBlockEnd { sectionFollower,
                                              sectionStartBeat,
                                              playheadSection.load (std::memory_order_relaxed),
                                              playheadSlot.load (std::memory_order_relaxed),
                                              slotProgress.load (std::memory_order_relaxed),
                                              sectionProgress.load (std::memory_order_relaxed),
                                              slot };

        double pieceEnd = renderEnd;
        const auto queuedBefore = sectionFollower.queuedId;
        slot = chooseSlotAt (song, pieceStart, located, piece == 0, renderEnd, pieceEnd);

        // A queued section that starts among this block's own steps plays them with its own knobs
        // from its start on: the steps before it were rendered with those of the section it follows.
        const int started = sectionFollower.playingSection;
        if (queuedBefore != 0 && sectionFollower.queuedId == 0 && piece > 0 && ! sectionFollower.advance && started >= 0
            && playedKnobs.section >= 0 && started != playedKnobs.section && factor * sectionStartBeat < windowEnd)
        {
            const float before = factor;
            choosePlayedKnobs (song, started);
            factor = speedFactor();
            tempo = hostTempo * factor;
            scaledPerSample = tempo / (60.0 * sampleRate);
            controls.knobs = playedKnobs.values;
            scaledTempo.store (tempo, std::memory_order_relaxed);
            // Steps are numbered anew at another speed: what the previous block played ahead
            // under the old numbering is settled.
            if (factor != before)
                renderer.forgetPlayedAhead();
            windowStart = factor * sectionStartBeat;
            windowEnd = windowEndFrom (windowStart);
            aheadSeconds = stretch.holds ? 0.0 : Dravo::StepRenderer::lookAheadSeconds (controls.knobs[SongMode::driftKnob]);
            aheadEnd = windowEnd + tempo * aheadSeconds / 60.0;
            renderEnd = blockEnd + tempo * aheadSeconds / (60.0 * factor);
            pieceEnd = renderEnd;
            slot = chooseSlotAt (song, pieceStart, located, false, renderEnd, pieceEnd);
        }
        // The piece that ends where a queued section starts ends exactly there, so that each
        // step on the line lies on one side of it, whatever the speed on either side.
        else if (sectionFollower.queuedId != 0 && ! located && pieceEnd < renderEnd)
            if (const double sectionEnd = sectionStartBeat + song.getSectionLengthInBeats (sectionFollower.playingSection);
                std::abs (pieceEnd - sectionEnd) <= boundaryTolerance)
                pieceEnd = sectionEnd;
        if (piece == maxPiecesPerBlock - 1)
            pieceEnd = renderEnd;

        // Sample offsets count from the block's first sample, also in the stretch after a wrap.
        Dravo::RenderWindow window { factor * ppq - scaledPerSample * stretch.firstSample, tempo, stretch.endSample, sampleRate };
        // Never before the block's window start: with an overlap between this block and the
        // previous one, a slot boundary can fall into the part the previous block rendered.
        window.fromBeat = piece == 0 ? windowStart : std::max (windowStart, factor * pieceStart);
        window.toBeat = pieceEnd >= renderEnd ? aheadEnd : std::max (window.fromBeat, factor * pieceEnd);
        window.aheadFrom = windowEnd;
        window.firstSample = stretch.firstSample;
        if (slot != nullptr)
        {
            slotRows = collectPreparedRows (song, *slot);
            slotRowsOf = slot;
        }
        renderPiece (slot != nullptr ? &slotRows : nullptr, window, controls);

        if (pieceEnd >= renderEnd)
            break;
        pieceStart = pieceEnd;
    }

    if (atBlockEnd)
    {
        sectionFollower = atBlockEnd->follower;
        sectionStartBeat = atBlockEnd->sectionStartBeat;
        playheadSection.store (atBlockEnd->section, std::memory_order_relaxed);
        playheadSlot.store (atBlockEnd->slotIndex, std::memory_order_relaxed);
        slotProgress.store (atBlockEnd->slotProgress, std::memory_order_relaxed);
        sectionProgress.store (atBlockEnd->sectionProgress, std::memory_order_relaxed);
        slot = atBlockEnd->slot;
    }

    auto current = controls;
    current.octaveOffset = liveModel.octaveOffset.load (std::memory_order_relaxed);
    if (slot != nullptr && slot == slotRowsOf)
        renderer.endUnmappedNotes (slotRows, current, midi);
    else if (slot != nullptr)
        renderer.endUnmappedNotes (collectPreparedRows (song, *slot), current, midi);
    else
        renderer.endUnmappedNotes (livePatternRows(), current, midi);
    renderer.writeNoteEvents (midi);

    lastWindowEnd = windowEnd;
    lastFactor = factor;
}

bool DravoAudioProcessor::followSectionsAtBlockStart (const Dravo::PreparedSong& song, double beat, bool relocate)
{
    const int numSections = song.getNumSections();
    const int index = sectionIndexOfBlock (numSections);
    const bool autoAdvance = index >= numSections;

    // A queue is taken once: whatever the follower does with it, settleQueue clears it after the
    // block unless it still waits.
    const auto asked = queuedSectionId.load (std::memory_order_acquire);
    const bool newQueue = asked != followedQueueId;
    followedQueueId = asked;

    Dravo::PreparedSong::SectionLocation location;
    if (autoAdvance && song.locateSectionAtBeat (beat, location))
    {
        sectionFollower.playingSection = numSections < 1 ? -1 : juce::jlimit (0, numSections - 1, location.section);
        sectionFollower.queuedId = 0;
        sectionFollower.advance = true;
        sectionStartBeat = location.start;
        locatedOffset = location.offset;
        lastSectionParameterIndex = index;
        lastRequestedSection = -1;
        dropRequest (requestedPlaybackMode);
        return true;
    }

    if (playheadSection.load (std::memory_order_relaxed) < 0 || relocate)
    {
        // Starting afresh, a section queued behind what played (the transport stopped, or the host
        // jumped, before its turn) plays now.
        const int queued = autoAdvance ? -1 : song.findSection (asked);
        sectionFollower.reset (autoAdvance ? song.getActiveSectionIndex() : queued >= 0 ? queued : index, numSections, autoAdvance);
        sectionStartBeat = beat;
        lastSectionParameterIndex = index;
        lastRequestedSection = -1;
        return false;
    }

    if (const int mode = takeRequest (requestedPlaybackMode); mode >= 0)
    {
        sectionFollower.advance = mode != 0;
        lastSectionParameterIndex = index;
    }

    if (const int section = song.findSection (asked); newQueue)
    {
        // The host chose another section in the same moment: its choice plays at once. Made after
        // the queue, it drops it, so what plays is what "Section" says; made before (the window
        // saw it), the queued section waits behind it. A queue of nothing (the window chose the
        // playing section again), of a section the song no longer has, or under Auto-Advance,
        // waits for nothing.
        const bool hostChose = ! autoAdvance && index != lastSectionParameterIndex && index != section;
        if (hostChose)
        {
            sectionFollower.select (index, numSections);
            sectionStartBeat = beat;
            lastRequestedSection = -1;
        }
        if (section < 0 || autoAdvance || (hostChose && index != queuedSectionBasis.load (std::memory_order_acquire)))
        {
            sectionFollower.queuedId = 0;
            lastRequestedSection = -1;
        }
        else
        {
            sectionFollower.queuedId = asked;
            lastRequestedSection = section;
        }
        lastSectionParameterIndex = index;
    }
    else if (index != lastSectionParameterIndex)
    {
        if (autoAdvance)
            sectionFollower.advance = true;
        // A move onto the section just queued from the window is that queueing reaching the
        // parameter, perhaps a block after the request: the section still starts at its
        // boundary, and once playing is not started again.
        else if (index != lastRequestedSection)
        {
            // Auto-Advance turned off onto the section that plays, perhaps a block after the mode
            // request was dropped while the parameter still read Auto-Advance: it repeats from
            // where it is rather than starting again.
            if (lastSectionParameterIndex >= numSections && index == sectionFollower.playingSection)
                sectionFollower.advance = false;
            else
            {
                sectionFollower.select (index, numSections);
                sectionStartBeat = beat;
            }
        }
        lastSectionParameterIndex = index;
        lastRequestedSection = -1;
    }
    return false;
}

void DravoAudioProcessor::advanceSectionsUntil (const Dravo::PreparedSong& song, double beat)
{
    const int numSections = song.getNumSections();
    while (sectionFollower.playingSection >= 0)
    {
        const double length = song.getSectionLengthInBeats (sectionFollower.playingSection);
        if (sectionStartBeat + length > beat)
            return;

        sectionStartBeat += length;

        // The queued section, found by identity: a section moved since it was queued still plays,
        // one deleted is not replaced by another.
        if (const int queued = song.findSection (sectionFollower.queuedId); sectionFollower.queuedId != 0)
        {
            sectionFollower.queuedId = 0;
            if (queued >= 0)
                sectionFollower.playingSection = queued;
            else if (sectionFollower.advance && numSections >= 1)
                sectionFollower.playingSection = (juce::jlimit (0, numSections - 1, sectionFollower.playingSection) + 1) % numSections;
        }
        else if (sectionFollower.advance && numSections >= 1)
        {
            sectionFollower.playingSection = (juce::jlimit (0, numSections - 1, sectionFollower.playingSection) + 1) % numSections;
        }
    }
}

const Dravo::PreparedSong::Slot* DravoAudioProcessor::chooseSlotAt (const Dravo::PreparedSong& song, double beat, bool located,
                                                                    bool exactStart, double blockEnd, double& pieceEnd)
{
    // A piece after the first starts on a computed slot boundary; decisions there look just past it.
    const double decisionBeat = exactStart ? beat : beat + boundaryTolerance;
    double offset = 0.0;

    if (located && exactStart)
        offset = locatedOffset;
    else if (located)
    {
        Dravo::PreparedSong::SectionLocation location;
        if (song.locateSectionAtBeat (decisionBeat, location))
        {
            sectionFollower.playingSection = location.section;
            sectionStartBeat = location.start;
            offset = location.offset;
        }
        else
            offset = decisionBeat - sectionStartBeat;
    }
    else
    {
        advanceSectionsUntil (song, decisionBeat);
        offset = decisionBeat - sectionStartBeat;
    }

    const int section = sectionFollower.playingSection;
    if (song.getChainLength (section) < 1)
    {
        playheadSection.store (-1, std::memory_order_relaxed);
        playheadSlot.store (-1, std::memory_order_relaxed);
        slotProgress.store (0.0f, std::memory_order_relaxed);
        return nullptr;
    }

    const auto position = song.getPatternAtBeat (section, offset);
    slotProgress.store (position.slotProgress, std::memory_order_relaxed);
    sectionProgress.store (position.sectionProgress, std::memory_order_relaxed);

    if (position.slot >= 0)
        pieceEnd = std::min (blockEnd, decisionBeat + position.beatsLeftInSlot);

    const auto* slot = song.findSlot (section, position.slot);
    if (slot == nullptr)
        return nullptr;

    playheadSection.store (section, std::memory_order_relaxed);
    playheadSlot.store (position.slot, std::memory_order_relaxed);
    return slot;
}

namespace
{
// Copies within the room `to` holds: its sub-hit lists were reserved for the most a step keeps.
void copyRowWithoutAllocating (const Dravo::InstrumentRow& from, Dravo::InstrumentRow& to)
{
    std::copy (std::begin (from.velocity), std::end (from.velocity), std::begin (to.velocity));
    std::copy (std::begin (from.chance), std::end (from.chance), std::begin (to.chance));
    to.stepCount = from.stepCount;
    for (size_t step = 0; step < std::size (from.subHits); ++step)
    {
        const auto& hits = from.subHits[step];
        to.subHits[step].assign (hits.begin(), hits.begin() + (std::ptrdiff_t) std::min (hits.size(), to.subHits[step].capacity()));
    }
}
} // namespace

DravoAudioProcessor::LivePatternCopy::LivePatternCopy()
{
    channels.fill (1);
    for (auto& row : rows)
        for (auto& hits : row.subHits)
            hits.reserve ((size_t) Dravo::maxSubHitsPerStep);
}

Dravo::RenderRows DravoAudioProcessor::livePatternRows()
{
    auto& copy = *livePattern;
    // The window edits the live pattern under the model's lock: while it holds it, the pattern
    // plays as copied before (nothing, before any copy).
    if (const juce::SpinLock::ScopedTryLockType scoped (liveModel.lock); scoped.isLocked())
    {
        for (int i = 0; i < Dravo::numInstrumentRows; ++i)
        {
            const auto index = (size_t) i;
            int count = 0;
            const auto& choices = liveModel.getNoteChoices (i);
            if (const auto layer = liveModel.noteLayers.find (i); layer != liveModel.noteLayers.end())
                for (size_t j = 0; j < std::min (layer->second.size(), choices.size()) && count < maxNotesPerRow; ++j)
                    if (layer->second[j])
                        copy.notes[index][(size_t) count++] = choices[j].note;
            copy.numNotes[index] = count;
            copy.channels[index] = liveModel.profileStore.getInstrumentChannel (i);
            const auto parsed = liveModel.rows.find (i);
            copy.present[index] = parsed != liveModel.rows.end();
            if (copy.present[index])
                copyRowWithoutAllocating (parsed->second, copy.rows[index]);
        }
    }

    Dravo::RenderRows rows;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = rows[i];
        if (const int preview = liveModel.previewNotes[i].load (std::memory_order_relaxed); preview != 0)
        {
            copy.previewNotes[i] = (preview & 0xff) - 1;
            row.notes = &copy.previewNotes[i];
            row.numNotes = 1;
            row.channel = preview >> 8;
        }
        else
        {
            row.notes = copy.notes[i].data();
            row.numNotes = copy.numNotes[i];
            row.channel = copy.channels[i];
        }
        if (copy.present[i])
            row.row = &copy.rows[i];
    }
    return rows;
}

Dravo::RenderRows DravoAudioProcessor::collectPreparedRows (const Dravo::PreparedSong& song, const Dravo::PreparedSong::Slot& slot)
{
    // The same slot of the same song, with the same notes auditioned, gives the same rows: most
    // blocks take those the last block gathered.
    std::array<int, Dravo::numInstrumentRows> previews {};
    for (size_t i = 0; i < previews.size(); ++i)
        previews[i] = playbackModel.previewNotes[i].load (std::memory_order_relaxed);
    auto& gathered = gatheredSlotRows;
    if (gathered.slot == &slot && gathered.song == &song && gathered.previews == previews)
        return gathered.rows;

    Dravo::RenderRows rows;
    const auto& notes = song.notesOf (slot);
    for (int i = 0; i < Dravo::numInstrumentRows; ++i)
    {
        auto& row = rows[(size_t) i];
        if (const int preview = previews[(size_t) i]; preview != 0)
        {
            auto& previewNote = rowNotes[(size_t) i];
            previewNote[0] = (preview & 0xff) - 1;
            row.notes = previewNote.data();
            row.numNotes = 1;
            row.channel = preview >> 8;
        }
        else
        {
            const auto& played = notes[(size_t) i];
            row.notes = played.data();
            row.numNotes = (int) std::min (played.size(), (size_t) maxNotesPerRow);
            row.channel = song.getChannel (i);
        }

        if (slot.rows->present[(size_t) i])
        {
            row.row = &slot.rows->rows[(size_t) i];
            row.source = slot.rows->serial;
        }
    }
    gathered = { &song, &slot, previews, rows };
    return rows;
}

void DravoAudioProcessor::renderPiece (const Dravo::RenderRows* slotRows, const Dravo::RenderWindow& window, Dravo::RenderControls controls)
{
    controls.octaveOffset = liveModel.octaveOffset.load (std::memory_order_relaxed);
    if (slotRows != nullptr)
    {
        renderer.renderRows (*slotRows, window, controls);
        return;
    }

    renderer.renderRows (livePatternRows(), window, controls);
}
