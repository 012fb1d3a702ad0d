/*
 * Turns the host program's arguments into a HostRunOptions. parse() walks the list, sets the flag
 * options itself and hands each option that takes a value, with its following argument, to
 * parseOption(), which checks ranges and fills the matching field. checkRunLength() then checks
 * that rate, tempo, bars and start position together give a playable run. The first bad argument
 * ends parsing with a Result naming the option and its text. --param keeps both the raw text and
 * the number reader's result for later steps, and --midi-in becomes a MIDI message at a sample
 * position.
 */
#include "HostCommandLine.h"

#include "engine/processor/ParameterNumber.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
// The one reader of numbers on the command line, the plug-in's reader of the parameter values in
// its state: decimal or hexadecimal, with an exponent, finite values only.
std::optional<double> parseDouble (const juce::String& text) { return Dravo::readParameterNumber (text).value; }

// A whole number that fits in 64 bits; strtoll gives the largest one, and says ERANGE, for one
// that does not.
std::optional<juce::int64> parseInteger (const juce::String& text)
{
    // Decimal only, after trimming, and the whole text must be consumed. Example: "12x" and "0x10"
    // are refused, and "-3" is accepted here.
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return {};

    char* end = nullptr;
    // errno is cleared first, so an ERANGE left by an earlier call is not taken for this one.
    errno = 0;
    const auto value = std::strtoll (utf8.c_str(), &end, 10);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE)
        return {};

    return (juce::int64) value;
}

// The message has the form: --tempo "abc": expected a tempo from 1 to 1000 bpm.
juce::Result failWith (const juce::String& option, const juce::String& value, const juce::String& expected)
{
    return juce::Result::fail (option + " " + value.quoted() + ": " + expected);
}

// Bounds of a run that can be played: sample positions stay exact in a double and far inside the
// 64-bit range, and the listing of a run fits in memory.
constexpr double minSampleRate = 1000.0, maxSampleRate = 1000000.0;
constexpr double minTempo = 1.0, maxTempo = 1000.0;
// One day is 86400 seconds.
constexpr double maxRunSeconds = 24.0 * 60.0 * 60.0;
// Every whole number up to 2^53 has an exact double, so sample positions up to here are exact.
constexpr double maxSamplePosition = 9007199254740992.0; // 2^53

juce::String formatNumber (double value) { return juce::String (value, 0, false); }

// Both bounds are inclusive. Example: a channel of "16" passes and "17" is refused.
std::optional<int> parseMidiNumber (const juce::String& text, int minimum, int maximum)
{
    const auto value = parseInteger (text);
    if (! value || *value < minimum || *value > maximum)
        return {};

    return (int) *value;
}
} // namespace

// Rounds to the nearest sample. checkRunLength's 0.5 lower bound ensures the result is at least 1.
juce::int64 HostRunOptions::getTotalSamples() const { return std::llround (getRunLength()); }

// Four beats a bar and 60 / tempo seconds a beat. Example: 4 bars at 120 bpm and 48000 Hz gives 16
// × 0.5 s × 48000 = 384000 samples.
double HostRunOptions::getRunLength() const { return bars * 4.0 * 60.0 / tempo * sampleRate; }

juce::String HostCommandLine::getUsage()
{
    return R"(usage: dravo-host [options]

Loads a VST3 plug-in without a window, plays it for some bars against a host transport and prints
what it publishes and every MIDI message it sends.

options:
  --plugin PATH          VST3 bundle to load (default: the Dravo bundle of this build)
  --sample-rate HZ       sample rate, 1000 to 1000000 (default 48000)
  --block-size N         samples per processed block (default 512)
  --tempo BPM            transport tempo, 1 to 1000 (default 120)
  --bars N               length of the run in bars of 4/4 (default 4); the run lasts at least
                         one sample and at most one day
  --start-ppq BEATS      transport position of the first sample, in quarter notes (default 0)
  --stopped              run with the transport stopped
  --realtime             play at the speed of the clock and keep the plug-in's message thread
                         running (its timers, such as the MCP bridge, then work); each MIDI
                         message is printed as soon as it is produced
  --param ID=VALUE       set a parameter before the run, in its own units as the report's min
                         and max give them (switches: 0/1 or on/off, true/false, yes/no;
                         choices such as activeChainSlot: the whole step from 0, or the
                         choice's text); any other value is refused; repeatable
  --midi-in SAMPLE:KIND:CH:NOTE:VEL
                         send a message to the plug-in at that sample of the run; KIND is
                         note-on or note-off, CH 1..16; repeatable; a message at or after
                         the end of the run is not sent (a warning says so)
  --state-in FILE        load this plug-in state before the parameters: one saved with
                         --state-out, or the plug-in's own "DravoState" block
  --song FILE            load a song in the plug-in's sections JSON ({"sections": [...]}) by
                         handing it a state that holds it (before the parameters); docs/behaviour.md
                         lists its keys. Play through its sections with
                         --param activeChainSlot=Auto-Advance
                         Both files are checked first: one the plug-in would refuse ends the run
                         with the reason
  --state-out FILE       save the plug-in state (raw bytes) after the run
  --midi-out FILE.mid    save the plug-in's MIDI as a Standard MIDI File (format 1, 960 ticks per
                         quarter note, tick 0 = first sample of the run); it ends at the length
                         of the run, where every note still sounding gets its note-off
  --window-picture FILE.png
                         after the run, open the plug-in's window as a host does and save a
                         picture of it as the display shows it; needs an X display (run through
                         tools/with-virtual-display.sh where there is none); in a home where
                         Dravo's welcome card was never continued, the picture shows that card
  --scale S              the window's size for --window-picture: S times Dravo's 960 x 518
                         canvas, from 0.5 to 2 (default 1); the plug-in keeps the scale it was
                         last shown at, so the next window opens at it
  --help                 print this and exit

output, one fact per line, "key=value" fields, texts in double quotes:
  plugin name="..." vendor="..." version=V bundle="..."
  bus input|output index=I name="..." channels=N layout="..." enabled=yes|no
  midi input=yes|no output=yes|no
  program index=I name="..."
  parameter id=ID vst3-id=N name="..." min=V max=V step=V|continuous default=V value=V text="..."
  bypass present=yes|no
  transport sample-rate=HZ block-size=N tempo=BPM start-ppq=B playing=yes|no bars=N samples=N
  sample=N note-on|note-off ch=C note=K vel=V bar=B beat=T [drum="..."]
  sample=N other hex=BYTES bar=B beat=T
                         N: samples from the first sample of the run; B, T: the transport's bar
                         and beat (4/4, from 1; the beat cut to a thousandth); drum: the kit's
                         instrument row for the note
  summary events=N note-on=N note-off=N other=N samples=N blocks=N output-peak=P
  window-picture file="..." width=W height=H       with --window-picture, after the summary

exit status: 0 done, 1 the plug-in or a file could not be loaded or written, or a song or state
was refused, 2 bad arguments)";
}

bool HostCommandLine::takesValue (const juce::String& option)
{
    // The flags --help, -h, --realtime and --stopped are matched in parse() before this list is
    // consulted, so they are not in it.
    static const juce::StringArray optionsWithValues { "--plugin",    "--sample-rate", "--block-size",     "--tempo",    "--bars",
                                                       "--start-ppq", "--param",       "--midi-in",        "--state-in", "--state-out",
                                                       "--midi-out",  "--song",        "--window-picture", "--scale" };
    return optionsWithValues.contains (option);
}

// A later single option overwrites an earlier one, while --param and --midi-in accumulate. --help
// does not stop parsing: later arguments and the run length are still checked.
juce::Result HostCommandLine::parse (const juce::StringArray& arguments, HostRunOptions& options)
{
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& option = arguments[i];

        if (option == "--help" || option == "-h")
        {
            options.showHelp = true;
            continue;
        }

        if (option == "--realtime")
        {
            options.realtime = true;
            continue;
        }

        if (option == "--stopped")
        {
            options.playing = false;
            continue;
        }

        if (! takesValue (option))
            return juce::Result::fail ("unknown option " + option.quoted());

        if (i + 1 >= arguments.size())
            return juce::Result::fail (option + " needs a value");

        // The next argument is taken as the value whatever it looks like. Example: "--plugin
        // --help" sets the plugin path to "--help".
        const auto result = parseOption (option, arguments[++i], options);
        if (result.failed())
            return result;
    }

    return checkRunLength (options);
}

// Each option alone is in range; together they must still give a run of whole samples that ends
// where positions are exact.
juce::Result HostCommandLine::checkRunLength (const HostRunOptions& options)
{
    const auto length = options.getRunLength();
    const auto maxLength = maxRunSeconds * options.sampleRate;
    const auto describe = "--bars " + formatNumber (options.bars) + " at --tempo " + formatNumber (options.tempo) + " and --sample-rate "
        + formatNumber (options.sampleRate) + ": ";

    // The comparisons are negated so that a length that is not a number also fails. Example:
    // --bars 0.000001 at 120 bpm and 48000 Hz gives 0.096 samples, which is refused.
    if (! (length >= 0.5))
        return juce::Result::fail (describe + "the run is shorter than one sample");
    // At 48000 Hz, the limit is 86400 × 48000 = 4147200000 samples. A huge --bars value that
    // overflows to infinity fails here too.
    if (! (length <= maxLength))
        return juce::Result::fail (describe + "the run would take " + formatNumber (length) + " samples; at most one day ("
                                   + formatNumber (maxLength) + " samples) can be played");

    // Converts the start from quarter notes to samples. Example: 4 quarter notes at 120 bpm and
    // 48000 Hz is 96000 samples, which is added to the length before the 2^53 test.
    const auto startSample = options.startPpq * 60.0 / options.tempo * options.sampleRate;
    if (! (startSample + length <= maxSamplePosition))
        return juce::Result::fail ("--start-ppq " + formatNumber (options.startPpq)
                                   + ": the run would end beyond the sample positions a transport can hold");

    return juce::Result::ok();
}

// Only options listed by takesValue arrive here, so the last branch below can only be --bars.
juce::Result HostCommandLine::parseOption (const juce::String& option, const juce::String& value, HostRunOptions& options)
{
    if (option == "--plugin")
    {
        options.pluginPath = value;
        return juce::Result::ok();
    }

    if (option == "--song")
    {
        options.song = value;
        return juce::Result::ok();
    }

    if (option == "--state-in" || option == "--state-out" || option == "--midi-out" || option == "--window-picture")
    {
        // Picks which field the file name goes to.
        auto& target = option == "--state-in" ? options.stateIn
            : option == "--state-out"         ? options.stateOut
            : option == "--midi-out"          ? options.midiOut
                                              : options.windowPicture;
        target = value;
        return value.isNotEmpty() ? juce::Result::ok() : failWith (option, value, "expected a file name");
    }

    if (option == "--param")
        return parseParameter (value, options);

    if (option == "--midi-in")
        return parseMidiIn (value, options);

    // Read as a whole number before the shared number parse, because a fractional block size has
    // no meaning.
    if (option == "--block-size")
    {
        const auto size = parseInteger (value);
        if (! size || *size < 1 || *size > 65536)
            return failWith (option, value, "expected a whole number from 1 to 65536");

        options.blockSize = (int) *size;
        return juce::Result::ok();
    }

    // Parsed once for all remaining numeric options, and each branch checks that a value was
    // found.
    const auto number = parseDouble (value);

    if (option == "--start-ppq")
    {
        if (! number || *number < 0.0)
            return failWith (option, value, "expected a number of quarter notes, 0 or more");

        options.startPpq = *number;
        return juce::Result::ok();
    }

    if (option == "--scale")
    {
        if (! number || *number < 0.5 || *number > 2.0)
            return failWith (option, value, "expected a scale from 0.5 to 2");

        options.windowScale = *number;
        return juce::Result::ok();
    }

    if (option == "--sample-rate")
    {
        if (! number || *number < minSampleRate || *number > maxSampleRate)
            return failWith (option, value, "expected a sample rate from 1000 to 1000000 Hz");
        options.sampleRate = *number;
    }
    else if (option == "--tempo")
    {
        if (! number || *number < minTempo || *number > maxTempo)
            return failWith (option, value, "expected a tempo from 1 to 1000 bpm");
        options.tempo = *number;
    }
    else
    {
        if (! number || *number <= 0.0)
            return failWith (option, value, "expected a positive number");
        options.bars = *number;
    }

    return juce::Result::ok();
}

// Splits at the first '=', so a value may itself contain '='. Example: " mix = 0.5 " gives id
// "mix" and value "0.5". A value the number reader refuses, such as "on" or a choice's text, is
// stored with its problem and is not refused here.
juce::Result HostCommandLine::parseParameter (const juce::String& text, HostRunOptions& options)
{
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto value = text.fromFirstOccurrenceOf ("=", false, false).trim();

    if (! text.containsChar ('=') || id.isEmpty() || value.isEmpty())
        return failWith ("--param", text, "expected ID=VALUE");

    const auto number = Dravo::readParameterNumber (value);
    options.parameters.push_back ({ id, value, number.value, number.problem });
    return juce::Result::ok();
}

juce::Result HostCommandLine::parseMidiIn (const juce::String& text, HostRunOptions& options)
{
    const auto fields = juce::StringArray::fromTokens (text, ":", "");
    const auto expected = "expected SAMPLE:note-on|note-off:CHANNEL(1-16):NOTE(0-127):VELOCITY(0-127)";

    if (fields.size() != 5)
        return failWith ("--midi-in", text, expected);

    const auto sample = parseInteger (fields[0]);
    const auto channel = parseMidiNumber (fields[2], 1, 16);
    const auto note = parseMidiNumber (fields[3], 0, 127);
    const auto velocity = parseMidiNumber (fields[4], 0, 127);
    const auto& kind = fields[1];

    // A position is a whole number of samples, 0 or more: digits after at most one plus sign.
    const auto sampleText = fields[0].trim();
    const auto sampleDigits = sampleText.startsWithChar ('+') ? sampleText.substring (1) : sampleText;
    const bool isWholeNumber = sampleDigits.isNotEmpty() && sampleDigits.containsOnly ("0123456789");
    if (sampleText.isNotEmpty() && ! isWholeNumber)
        return failWith ("--midi-in", text, "the sample position " + sampleText.quoted() + " is no whole number of samples (0 or more)");
    if (! sample && isWholeNumber)
        return failWith ("--midi-in", text, "the sample position " + sampleText + " does not fit in 64 bits");

    // The kind is compared exactly, so "Note-On" is refused.
    if (! sample || *sample < 0 || ! channel || ! note || ! velocity || (kind != "note-on" && kind != "note-off"))
        return failWith ("--midi-in", text, expected);

    // Channel, note and velocity are already range-checked, so the casts and the 1-based channel
    // are within what MidiMessage takes.
    const auto message = kind == "note-on" ? juce::MidiMessage::noteOn (*channel, *note, (juce::uint8) *velocity)
                                           : juce::MidiMessage::noteOff (*channel, *note, (juce::uint8) *velocity);
    options.midiIn.push_back ({ *sample, message });
    return juce::Result::ok();
}
