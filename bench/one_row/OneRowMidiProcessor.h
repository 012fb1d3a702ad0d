#pragma once
// Header only: compiled into the benchmarks and into the bare plug-in's own VST3, each against its
// own JUCE.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <utility>

// The yardstick of the audio thread's cost: a bare JUCE MIDI plug-in of one row, written as JUCE's
// own examples write one. It reads the play head and, for every step of the row that starts in
// the block, ends the note it struck before and strikes it again: one row of 16 steps, all set,
// stepping at the same rate as the song it is read against. Its one parameter, "notes", strikes
// more notes together on each step (1 is the yardstick): set to as many as the song plays, it
// shows what the host's handling of the notes alone costs.
class OneRowMidiProcessor : public juce::AudioProcessor
{
public:
    explicit OneRowMidiProcessor (double beatsPerStep)
        : AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)), stepBeats (beatsPerStep)
    {
        addParameter (notes = new juce::AudioParameterInt ({ "notes", 1 }, "Notes", 1, maxNotes, 1));
    }

    static constexpr int maxNotes = 8;

    // The "notes" parameter's normalised value for a count of notes.
    static float notesValue (int count) { return (float) (count - 1) / (float) (maxNotes - 1); }

    const juce::String getName() const override { return "One row"; }
    void prepareToPlay (double, int) override { sounding = 0; }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        const juce::ScopedNoDenormals noDenormals;
        buffer.clear();
        auto* head = getPlayHead();
        const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
        const auto ppq = position.hasValue() ? position->getPpqPosition() : juce::Optional<double>();
        const auto bpm = position.hasValue() ? position->getBpm() : juce::Optional<double>();
        if (! position.hasValue() || ! position->getIsPlaying() || ! ppq.hasValue() || ! bpm.hasValue() || *bpm <= 0.0)
        {
            const int struck = std::exchange (sounding, 0);
            for (int k = 0; k < struck; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (10, note + k), 0);
            return;
        }

        const double samplesPerBeat = getSampleRate() * 60.0 / *bpm;
        const double end = *ppq + buffer.getNumSamples() / samplesPerBeat;
        for (auto step = (juce::int64) std::ceil (*ppq / stepBeats); (double) step * stepBeats < end; ++step)
        {
            const int offset
                = juce::jlimit (0, buffer.getNumSamples() - 1, juce::roundToInt (((double) step * stepBeats - *ppq) * samplesPerBeat));
            for (int k = 0; k < sounding; ++k)
                midi.addEvent (juce::MidiMessage::noteOff (10, note + k), offset);
            sounding = notes->get();
            for (int k = 0; k < sounding; ++k)
                midi.addEvent (juce::MidiMessage::noteOn (10, note + k, (juce::uint8) 100), offset);
        }
    }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    static constexpr int note = 36;
    const double stepBeats;
    juce::AudioParameterInt* notes = nullptr;
    int sounding = 0; // the notes struck last, from note on
};
