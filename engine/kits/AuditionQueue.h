#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace Dravo
{
// Notes the kit editor asks to hear, played by the audio thread into the plug-in's MIDI output.
// One producer (the message thread) pushes into a ring of 64 events; one consumer (the audio
// thread) renders them at the end of each block. Neither side locks or allocates. Audition notes
// are note-ons of velocity 100 and note-offs of velocity 0, always at sample 0 except the end of
// a one-shot.
class AuditionQueue
{
public:
    enum class Kind : uint8_t
    {
        oneShot = 0,
        hold = 1,
        release = 2
    };

    struct Event
    {
        uint8_t note = 0;
        uint8_t channel = 1;
        int32_t generation = 0;
        int32_t session = 0;
        Kind kind = Kind::oneShot;
    };

    // A one-shot that is sounding; samplesLeft 0 marks a free voice.
    struct Voice
    {
        int note = 0;
        int channel = 1;
        int samplesLeft = 0;
    };

    static constexpr uint32_t ringSize = 64;
    static constexpr int numVoices = 32;
    // The most MIDI events one block writes: each pending event starts at most one note, and each
    // note-off ends a note the queue started (a voice or the held note), before or in the block.
    static constexpr int maxEventsPerBlock = 2 * (int) ringSize + numVoices + 1;

    // Message thread only (the single producer). Returns false when 64 events are pending. The
    // event carries the generation and session current at the push. Callers pass notes 0 to 127
    // and channels 1 to 16. A refused hold or release should be answered with endSession().
    bool push (Kind kind, int note, int channel);

    // Any thread. Ends every audition note in the next rendered block and voids every event
    // pushed before this call.
    void cancelAll();

    // Any thread. Ends the held note in the next rendered block and voids queued holds and
    // releases; queued one-shots still play.
    void endSession();

    // Audio thread only, after the block's pattern notes. Takes every pending event (also when
    // numSamples is 0, in which case they have no effect) and counts the one-shots down.
    void renderNextBlock (juce::MidiBuffer& midi, int numSamples, double sampleRate);

    // Audio thread only. Sounds a one-shot for length (at least 1) samples, restarting the same note when it
    // is held or already sounding, else taking a free voice or stealing voice 0.
    void startVoice (juce::MidiBuffer& midi, int note, int channel, int length);

    // Audio thread only. Ends the held note, if any.
    void stopHeldNote (juce::MidiBuffer& midi);

    // Audio-thread state, for inspection while the audio thread is not rendering.
    const std::array<Voice, numVoices>& getVoices() const { return voices; }
    bool isHoldingNote() const { return held; }

private:
    void renderEvent (juce::MidiBuffer& midi, const Event& event, int numSamples, int oneShotLength);
    void startHeldNote (juce::MidiBuffer& midi, int note, int channel);
    void endVoicesOf (juce::MidiBuffer& midi, int note, int channel);
    void endAllVoices (juce::MidiBuffer& midi);
    void countVoicesDown (juce::MidiBuffer& midi, int numSamples);

    std::array<Event, ringSize> ring {};
    std::atomic<uint32_t> writeCount { 0 };
    std::atomic<uint32_t> readCount { 0 };
    std::atomic<int32_t> generation { 1 };
    std::atomic<int32_t> session { 1 };

    // Owned by the audio thread.
    int32_t lastGeneration = 1;
    int32_t lastSession = 1;
    std::array<Voice, numVoices> voices {};
    bool anyVoiceBusy = false; // false only when no voice is busy: the blocks then skip the count-down
    int heldNote = 0;
    int heldChannel = 1;
    bool held = false;
};
} // namespace Dravo
