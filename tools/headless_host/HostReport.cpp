/*
 * Turns the host's description, the run's options and the plug-in's output events into the
 * report's text lines. describePlugin writes one line for the plug-in, then one for each bus, the
 * MIDI line, one for each program and one for each parameter, and ends with the bypass line.
 * describeEvent and describeSummary both sort events through kindOf, so an event counted as a note
 * in the summary is also printed as one. Every number with a fraction goes through formatNumber,
 * so all lines print numbers the same way.
 */
#include "HostReport.h"

#include <cmath>
#include <cstdio>

namespace
{
juce::String yesNo (bool value) { return value ? "yes" : "no"; }

juce::String hexBytes (const juce::MidiMessage& message)
{
    // A group size of 0 puts no separator between the bytes, so each byte is two upper-case hex
    // digits with nothing between them.
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0).toUpperCase();
}

enum class EventKind
{
    noteOn,
    noteOff,
    other
};

// By status byte, so that a note-on with velocity 0 stays a note-on here.
EventKind kindOf (const juce::MidiMessage& message)
{
    // Only three-byte messages can be notes; any other size gets status 0 and counts as other. The
    // mask drops the channel, so 0x93 becomes 0x90, a note-on.
    const auto status = message.getRawDataSize() == 3 ? (message.getRawData()[0] & 0xf0) : 0;
    return status == 0x90 ? EventKind::noteOn : status == 0x80 ? EventKind::noteOff : EventKind::other;
}
} // namespace

juce::String HostReport::formatNumber (double value)
{
    char text[64];
    // %.10g keeps ten significant digits and drops trailing zeros: 48000.0 prints as "48000" and
    // 0.25 as "0.25". A value needing more than ten digits switches to exponent form: 12345678901
    // prints as "1.23456789e+10".
    std::snprintf (text, sizeof (text), "%.10g", value);
    return text;
}

juce::String HostReport::describeBus (const char* direction, int index, const HostedBus& bus)
{
    return juce::String ("bus ") + direction + " index=" + juce::String (index) + " name=" + bus.name.quoted()
        + " channels=" + juce::String (bus.numChannels) + " layout=" + bus.channelSetName.quoted() + " enabled=" + yesNo (bus.isEnabled);
}

juce::String HostReport::describeParameter (const HostedParameterInfo& parameter)
{
    // A step of zero or less prints as the word "continuous" rather than a number.
    const auto step = parameter.step > 0.0 ? formatNumber (parameter.step) : juce::String ("continuous");

    return "parameter id=" + parameter.id + " vst3-id=" + juce::String (parameter.vst3Id) + " name=" + parameter.name.quoted()
        + " min=" + formatNumber (parameter.minimum) + " max=" + formatNumber (parameter.maximum) + " step=" + step
        + " default=" + formatNumber (parameter.defaultValue) + " value=" + formatNumber (parameter.currentValue)
        + " text=" + parameter.currentText.quoted();
}

juce::StringArray HostReport::describePlugin (HeadlessPluginHost& host)
{
    const auto& description = host.getDescription();
    juce::StringArray lines;
    lines.add ("plugin name=" + host.getName().quoted() + " vendor=" + host.getVendor().quoted() + " version=" + host.getVersion()
               + " bundle=" + description.fileOrIdentifier.quoted());

    const auto layout = host.getBusLayout();
    // The index is the bus's position in the layout's list, and inputs and outputs are numbered
    // separately from 0.
    for (size_t i = 0; i < layout.inputs.size(); ++i)
        lines.add (describeBus ("input", (int) i, layout.inputs[i]));

    for (size_t i = 0; i < layout.outputs.size(); ++i)
        lines.add (describeBus ("output", (int) i, layout.outputs[i]));

    lines.add ("midi input=" + yesNo (layout.acceptsMidi) + " output=" + yesNo (layout.producesMidi));

    const auto programs = host.getProgramNames();
    for (int i = 0; i < programs.size(); ++i)
        lines.add ("program index=" + juce::String (i) + " name=" + programs[i].quoted());

    for (const auto& parameter : host.getParameters())
        lines.add (describeParameter (parameter));

    lines.add ("bypass present=" + yesNo (host.hasBypassParameter()));
    return lines;
}

juce::String HostReport::describeTransport (const HostRunOptions& options)
{
    return "transport sample-rate=" + formatNumber (options.sampleRate) + " block-size=" + juce::String (options.blockSize)
        + " tempo=" + formatNumber (options.tempo) + " start-ppq=" + formatNumber (options.startPpq) + " playing=" + yesNo (options.playing)
        + " bars=" + formatNumber (options.bars) + " samples=" + juce::String (options.getTotalSamples());
}

juce::String HostReport::describeEvent (const HostedMidiEvent& event, const HostRunOptions& options, const KitDrumNames& drums)
{
    auto line = describeMessage (event) + " " + describePosition (event.samplePosition, options);

    const auto& message = event.message;
    // Only note-ons and note-offs look up a drum. Because kindOf goes by status byte, a note-on
    // with velocity 0 also gets its drum name.
    if (kindOf (message) != EventKind::other)
        if (const auto drum = drums.nameOf (message.getChannel(), message.getNoteNumber()))
            line << " drum=" << drum->quoted();

    return line;
}

// The transport moves from the start position at the tempo while playing and stands still while
// stopped (HostTransport); four beats a bar. The position is cut (not rounded) to a thousandth of
// a beat before bar and beat are taken from it, so both name the same point and the last samples
// of a bar stay in it. The cut allows for the division's rounding error, so a position that falls
// on a thousandth is not shown as the one before.
juce::String HostReport::describePosition (juce::int64 samplePosition, const HostRunOptions& options)
{
    const auto beatsPlayed = options.playing ? (double) samplePosition * options.tempo / (60.0 * options.sampleRate) : 0.0;
    // At 48000 Hz and 120 bpm, while playing from start 0, sample 24000 gives 24000 × 120 / (60 ×
    // 48000) = 1 beat. That is 1000 thousandths, which gives bar=1 beat=2.
    const auto thousandths = std::floor ((options.startPpq + beatsPlayed) * 1000.0 + 1.0e-6);
    const auto thousandthsPerBar = 1000.0 * HostTransport::beatsPerBar;
    const auto barsBefore = std::floor (thousandths / thousandthsPerBar);
    // Adding 1 makes the beat count from 1. The fraction left after whole bars, in thousandths of
    // a beat, carries over as the beat's fraction.
    const auto beat = (thousandths - barsBefore * thousandthsPerBar) / 1000.0 + 1.0;

    // barsBefore counts whole bars already passed, so the bar shown is one more than that,
    // counting from 1.
    return "bar=" + juce::String ((juce::int64) barsBefore + 1) + " beat=" + formatNumber (beat);
}

juce::String HostReport::describeMessage (const HostedMidiEvent& event)
{
    const auto& message = event.message;
    const auto prefix = "sample=" + juce::String (event.samplePosition) + " ";
    const auto kind = kindOf (message);

    if (kind == EventKind::other)
        return prefix + "other hex=" + hexBytes (message);

    return prefix + (kind == EventKind::noteOn ? "note-on" : "note-off") + " ch=" + juce::String (message.getChannel())
        + " note=" + juce::String (message.getNoteNumber()) + " vel=" + juce::String (message.getVelocity());
}

juce::String HostReport::describeSummary (const HeadlessPluginHost& host)
{
    int noteOns = 0;
    int noteOffs = 0;

    for (const auto& event : host.getOutputEvents())
    {
        const auto kind = kindOf (event.message);
        noteOns += kind == EventKind::noteOn ? 1 : 0;
        noteOffs += kind == EventKind::noteOff ? 1 : 0;
    }

    // Other is the remainder after note-ons and note-offs. Summed, the three counts always equal
    // the total.
    const auto total = (int) host.getOutputEvents().size();
    return "summary events=" + juce::String (total) + " note-on=" + juce::String (noteOns) + " note-off=" + juce::String (noteOffs)
        + " other=" + juce::String (total - noteOns - noteOffs) + " samples=" + juce::String (host.getProcessedSamples())
        + " blocks=" + juce::String (host.getProcessedBlocks()) + " output-peak=" + formatNumber (host.getOutputPeak());
}
