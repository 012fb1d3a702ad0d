#pragma once

#include "HostedMidiEvent.h"

#include <vector>

// Writes hosted MIDI events to a Standard MIDI File: format 1, 960 ticks per quarter note, a
// conductor track with the tempo and a 4/4 time signature, then one track with the events.
// Sample positions become ticks at one constant tempo; tick 0 is the first sample the host
// processed, so a run started at a later transport position still begins at tick 0. Both tracks
// end at the length of the run, and a note still sounding then gets its note-off there, so that a
// player of the file never holds a note for ever.
class StandardMidiFileWriter
{
public:
    static constexpr int ticksPerQuarterNote = 960;

    StandardMidiFileWriter (double sampleRate, double bpm);

    juce::int64 ticksForSample (juce::int64 samplePosition) const;
    // runLength: samples in the run; every event lies before it.
    juce::MidiFile createMidiFile (const std::vector<HostedMidiEvent>& events, juce::int64 runLength) const;

    // Replaces the file. Fails when the file cannot be opened or written.
    juce::Result write (const std::vector<HostedMidiEvent>& events, juce::int64 runLength, const juce::File& file) const;

private:
    static juce::MidiMessage createFourFourTimeSignature();
    juce::MidiMessageSequence createConductorTrack (double endTick) const;
    juce::MidiMessageSequence createEventTrack (const std::vector<HostedMidiEvent>& events, double endTick) const;

    double sampleRate;
    double bpm;
};
