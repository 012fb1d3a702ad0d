#pragma once

#include "engine/processor/HeldKnobMoves.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

// Notices the host's moves of "Section" and the section knobs (SongMode::sectionKnobs),
// from whatever thread sets them, with the order in which they came, and calls back on the message
// thread, where the song follows them: a knob moved before the section changed belongs to the
// section that played then, one moved after to the section chosen.
//
// A VST3 host hands over the moves of one block together, in the order of its parameter list, so
// the moves between two blocks count as one moment: a move is stamped with the number of the
// block after it. The listener only loads a number and stores it (the audio thread may set the
// parameters, and nothing there may allocate, lock or wake the message thread), and a short timer
// looks for stamps, as FillParameterFollower does.
class HostSectionFollower : private juce::AudioProcessorParameter::Listener, private juce::Timer
{
public:
    static constexpr size_t numKnobs = SongMode::numSectionKnobs;

    // Stamps of the moves taken at once: 0 for a parameter that did not move, else a number that
    // is larger for a move after another block, and equal for moves between the same two blocks.
    // With each knob's stamp, the normalised value its last move gave it.
    struct Moves
    {
        juce::uint64 section = 0;
        std::array<juce::uint64, numKnobs> knobs {};
        std::array<float, numKnobs> values {};
        // A knob moved for the block still to come, left to the audio thread, which holds it for
        // the section that block plays (with a choice of Section in the same block, the chosen one).
        std::array<bool, numKnobs> left {};

        bool any() const
        {
            for (auto knob : knobs)
                if (knob != 0)
                    return true;
            return section != 0;
        }
    };

    // Message thread. knobs in the order the caller wants them back; onChange runs on the message
    // thread after a move, until the moves are taken.
    HostSectionFollower (juce::AudioProcessorParameter& section, const std::array<juce::AudioProcessorParameter*, numKnobs>& knobs,
                         std::function<void()> onChange);
    ~HostSectionFollower() override;

    // Audio thread, after each block.
    void nextBlock() { blocks.fetch_add (1, std::memory_order_acq_rel); }

    // Audio thread: moves a knob to show the value the playing section plays with. The host learns
    // it from process(); this follower takes it as no move, since the section already holds it.
    // Neither allocates nor waits (the parameter's listeners only store values).
    void showKnob (size_t knob, float normalisedValue);

    // Audio thread: moves "Section" to show the section that plays, a queued one that started.
    // Taken as no move: the song's active section is the one queued already.
    void showSection (float normalisedValue);

    // Message thread: "Section", set already to follow the playing section to its place in a
    // changed song, told to the host by `tell`. Taken as no move: the song holds that choice.
    void tellSectionShown (const std::function<void()>& tell);
    // Message thread: a knob, set already with a song handed over, told to the host by `tell`.
    // Taken as no move: the song holds that value.
    void tellKnobShown (size_t knob, const std::function<void()>& tell);

    // Audio thread: the knobs' stamps now, read before their values; a move the block then takes
    // into the played section (held) is claimed, so that it is not also followed by its stamp.
    std::array<juce::uint64, numKnobs> knobStamps() const;
    void claimKnob (size_t knob, juce::uint64 stamp);

    // The moves the audio thread holds for the sections they played in.
    HeldKnobMoves& held() { return heldMoves; }

    // Any thread: a move stamped or held and not taken yet.
    bool hasMoves() const;
    // Whether "Section" moved since the moves were last taken.
    bool hasSectionMove() const { return sectionStamp.load (std::memory_order_acquire) != 0; }
    // leaveUpcomingKnobs: while blocks are being processed, a knob moved since the last block
    // stays for the audio thread (Moves::left).
    Moves takeMoves (bool leaveUpcomingKnobs = false);
    // Message thread: whether the audio thread processed a block lately (the timer looks).
    bool isProcessing() const;
    // Message thread: whether the moves for the block to come may still be arriving. A host hands
    // a block's moves over one by one on its own thread just before the block; taken half way
    // (a choice of Section without the knob moved with it, or the knob without the choice), they
    // would land in another section than the whole set does. Once a block has run, or a little
    // while after the last such move, the set is complete.
    bool movesStillArriving() const;

    static constexpr int tickIntervalMs = 30;

private:
    void parameterValueChanged (int parameterIndex, float) override;
    void parameterGestureChanged (int, bool) override {}
    void timerCallback() override;
    void noteArrival (juce::uint64 stamp);

    juce::AudioProcessorParameter& section;
    std::array<juce::AudioProcessorParameter*, numKnobs> knobs;
    std::function<void()> onChange;
    std::atomic<juce::uint64> blocks { 0 };
    // Message thread: the block count at the last tick, and when it last moved.
    juce::uint64 blocksAtTick = 0;
    juce::uint32 lastProgressMs = 0;
    static constexpr juce::uint32 processingGapMs = 250;
    // Far longer than a host takes to hand over one block's moves, even when it is preempted.
    static constexpr juce::uint32 arrivalGapMs = 100;
    // The block count and time of the last move that came from another thread than the message
    // thread (0: none since the last block).
    std::atomic<juce::uint64> offThreadMoveStamp { 0 };
    std::atomic<juce::uint32> offThreadMoveMs { 0 };
    std::atomic<juce::uint64> sectionStamp { 0 };
    std::array<std::atomic<juce::uint64>, numKnobs> knobStampsNow {};
    HeldKnobMoves heldMoves;
    std::array<std::atomic<float>, numKnobs> knobValues {};
    // The value the audio thread is showing on a knob, NaN while it shows none.
    std::array<std::atomic<float>, numKnobs> shownValues {};
    std::atomic<float> shownSection { 0.0f };
    // Shown by the audio thread since the last tick: handed on to be told from the host's thread.
    std::array<std::atomic<bool>, numKnobs> knobsShown {};
    std::atomic<bool> sectionShown { false };

    JUCE_DECLARE_NON_COPYABLE (HostSectionFollower)
};
