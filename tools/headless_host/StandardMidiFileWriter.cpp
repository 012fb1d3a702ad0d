#include "StandardMidiFileWriter.h"

#include <array>
#include <bitset>
#include <cmath>

StandardMidiFileWriter::StandardMidiFileWriter (double sampleRateToUse, double bpmToUse) : sampleRate (sampleRateToUse), bpm (bpmToUse) {}

juce::MidiMessage StandardMidiFileWriter::createFourFourTimeSignature()
{
    // MidiMessage::timeSignatureMetaEvent writes 1 MIDI clock per metronome click and 96 notated
    // 32nd notes per quarter note; the usual values, written here, are 24 and 8.
    const juce::uint8 bytes[] = { 0xff, 0x58, 0x04, 0x04, 0x02, 24, 8 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

juce::int64 StandardMidiFileWriter::ticksForSample (juce::int64 samplePosition) const
{
    const auto beats = (double) samplePosition * bpm / (60.0 * sampleRate);
    return std::llround (beats * ticksPerQuarterNote);
}

// JUCE's writer adds no end-of-track of its own once a track has one.
juce::MidiMessageSequence StandardMidiFileWriter::createConductorTrack (double endTick) const
{
    const auto microsecondsPerQuarterNote = juce::roundToInt (60.0e6 / bpm);

    juce::MidiMessageSequence track;
    track.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarterNote), 0.0);
    track.addEvent (createFourFourTimeSignature(), 0.0);
    track.addEvent (juce::MidiMessage::endOfTrack(), endTick);
    return track;
}

juce::MidiMessageSequence StandardMidiFileWriter::createEventTrack (const std::vector<HostedMidiEvent>& events, double endTick) const
{
    juce::MidiMessageSequence track;
    std::array<std::bitset<128>, 16> sounding; // by channel, then note

    // addEvent keeps events with equal ticks in the order they are added, so the plug-in's own
    // order (a note-off before a note-on at the same tick) survives.
    for (const auto& event : events)
    {
        auto message = event.message;
        message.setTimeStamp ((double) ticksForSample (event.samplePosition));
        track.addEvent (message);

        if (message.isNoteOn())
            sounding[(size_t) message.getChannel() - 1].set ((size_t) message.getNoteNumber());
        else if (message.isNoteOff())
            sounding[(size_t) message.getChannel() - 1].reset ((size_t) message.getNoteNumber());
    }

    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128; ++note)
            if (sounding[(size_t) channel - 1].test ((size_t) note))
                track.addEvent (juce::MidiMessage::noteOff (channel, note), endTick);

    track.addEvent (juce::MidiMessage::endOfTrack(), endTick);
    return track;
}

juce::MidiFile StandardMidiFileWriter::createMidiFile (const std::vector<HostedMidiEvent>& events, juce::int64 runLength) const
{
    const auto endTick = (double) ticksForSample (runLength);

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (createConductorTrack (endTick));
    file.addTrack (createEventTrack (events, endTick));
    return file;
}

juce::Result StandardMidiFileWriter::write (const std::vector<HostedMidiEvent>& events, juce::int64 runLength, const juce::File& file) const
{
    juce::FileOutputStream stream (file);

    if (stream.failedToOpen())
        return juce::Result::fail ("cannot open " + file.getFullPathName() + " for writing: " + stream.getStatus().getErrorMessage());

    // FileOutputStream appends to an existing file.
    stream.setPosition (0);
    stream.truncate();

    if (! createMidiFile (events, runLength).writeTo (stream, 1))
        return juce::Result::fail ("cannot write " + file.getFullPathName());

    stream.flush();

    if (stream.getStatus().failed())
        return juce::Result::fail ("cannot write " + file.getFullPathName() + ": " + stream.getStatus().getErrorMessage());

    return juce::Result::ok();
}
