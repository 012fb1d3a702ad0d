// dravo-host: loads a VST3 plug-in (by default the Dravo bundle of this build) without a window,
// plays it for some bars against a host transport and prints what it publishes and every MIDI
// message it sends.
//
//   dravo-host [--plugin PATH] [--sample-rate HZ] [--block-size N] [--tempo BPM] [--bars N]
//              [--start-ppq BEATS] [--stopped] [--realtime] [--param ID=VALUE]... [--midi-in S:KIND:CH:NOTE:VEL]...
//              [--state-in FILE] [--song FILE.json] [--state-out FILE] [--midi-out FILE.mid]
//              [--window-picture FILE.png [--scale S]] [--help]
//
//   dravo-host --bars 2
//   dravo-host --param chaos=0.5 --param muteSN=on --midi-out run.mid
//   dravo-host --midi-in 0:note-on:10:36:100 --midi-in 480:note-off:10:36:0   (pass-through)
//   tools/with-virtual-display.sh dravo-host --song song.json --window-picture window.png --scale 1.5
//
// Output: one fact per line; "key=value" fields separated by single spaces; texts that may hold
// spaces in double quotes; lines in this order:
//
//   plugin name="Dravo" vendor="ZAVROK" version=X.Y.Z bundle="/.../Dravo.vst3"
//   bus input|output index=I name="Output" channels=2 layout="Stereo" enabled=yes   one per bus
//   midi input=yes output=yes
//   program index=I name="Default"                                                   one per program
//   parameter id=ID vst3-id=N name="Humanize" min=0 max=1 step=S default=D value=V text="0.00"
//   bypass present=yes
//   transport sample-rate=48000 block-size=512 tempo=120 start-ppq=0 playing=yes bars=4 samples=N
//   sample=N note-on ch=C note=K vel=V bar=B beat=T drum="Kick Drum"    one line per message the
//   sample=N note-off ch=C note=K vel=V bar=B beat=T drum="Kick Drum"   plug-in sent, in order
//   sample=N other hex=B07F40 bar=B beat=T
//   summary events=N note-on=N note-off=N other=N samples=N blocks=N output-peak=P
//
// Parameter lines come one per parameter in the plug-in's order, after --state-in and --param are
// applied. ID is the plug-in's string id; min, max, default and value are in the parameter's units
// (switches 0 and 1, a list of choices its steps from 0, as many as the VST3 step count the host
// read when it loaded the plug-in); step is "continuous" when VST3 publishes no step count. VST3
// requires a bypass parameter: it is not listed with the others. Values set with --param reach the plug-in with the
// first block. output-peak is the largest absolute sample written to any output.
//
// Event lines: N counts samples from the first sample of the run; bar and beat (both from 1, the
// beat cut to a thousandth) are where the host's transport stood then (start position, tempo, 4/4).
// A --midi-in message placed at or after the end of the run is not sent, after a
// "dravo-host: warning: ..." line on stderr.
// drum names the instrument row that plays the note in the plug-in's active kit (found by note and
// channel); a note no row plays has no drum field.
//
// --song and --state-in files are read with the engine's own readers before the plug-in is loaded:
// a file the plug-in would refuse, or one above its size limit, ends the run with the reason. A
// state whose song does not read is played (the plug-in falls back to a song of one section) after
// a "dravo-host: warning: ..." line on stderr.
//
// Errors go to stderr as "dravo-host: error: ...". Exit status: 0 done; 1 the plug-in or a file
// could not be loaded or written, or a song or state was refused; 2 bad arguments (including an
// unknown parameter id, or a --param value that is neither a number nor one of the parameter's
// words).

#include "HeadlessPluginHost.h"
#include "HostCommandLine.h"
#include "HostedPluginWindow.h"
#include "HostInputFiles.h"
#include "HostReport.h"
#include "HostedStateForm.h"
#include "KitDrumNames.h"

#include "engine/processor/HostStateBlock.h"
#include "engine/processor/ParameterIds.h"
#include "engine/processor/ParameterNumber.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

namespace
{
constexpr int exitFailure = 1;
constexpr int exitBadArguments = 2;

int fail (const juce::String& message, int exitCode)
{
    std::cerr << "dravo-host: error: " << message << std::endl;
    return exitCode;
}

void print (const juce::String& line) { std::cout << line << '\n'; }

juce::StringArray dravoParameterIds()
{
    using namespace Dravo::ParameterIds;
    // In the hosts' order: the section knobs, the fill, the mutes, "Section".
    juce::StringArray ids;
    for (int place = 0; place < (int) SongMode::numSectionKnobs; ++place)
        ids.add (SongMode::sectionKnobs[SongMode::knobAtHostPlace (place)].id);
    ids.add (fillMode);
    for (const auto* mute : mutes)
        ids.add (mute);
    ids.add (activeChainSlot);

    return ids;
}

// The song and state files, read and checked before the plug-in is loaded; empty blocks for
// the options not given.
juce::Result readInputFiles (const HostRunOptions& options, juce::MemoryBlock& state, juce::MemoryBlock& song)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.stateIn.isNotEmpty())
    {
        juce::StringArray warnings;
        if (const auto read = HostInputFiles::readState (cwd.getChildFile (options.stateIn), state, warnings); read.failed())
            return read;
        for (const auto& warning : warnings)
            std::cerr << "dravo-host: warning: " << warning << std::endl;
    }

    if (options.song.isNotEmpty())
        if (const auto read = HostInputFiles::readSong (cwd.getChildFile (options.song), song); read.failed())
            return read;

    return juce::Result::ok();
}

// The kit as the plug-in holds it once the state and the song are in. Another plug-in than Dravo
// gives no names.
KitDrumNames readKitDrumNames (HeadlessPluginHost& host)
{
    const auto hostState = host.getState();
    HostedStateForm::Parts parts;
    juce::MemoryBlock pluginState;
    if (HostedStateForm::unwrap (hostState.getData(), hostState.getSize(), (size_t) HostInputFiles::maxStateFileBytes, parts).failed()
        || HostedStateForm::pluginStateOf (parts.component, pluginState).failed())
        return {};

    juce::String reason;
    const auto dravoState = Dravo::readHostStateElement (pluginState.getData(), pluginState.getSize(), reason);
    return dravoState != nullptr ? KitDrumNames (*dravoState) : KitDrumNames();
}

// A switch word read as on (true) or off (false); nothing for any other text.
std::optional<bool> readSwitchWord (const juce::String& word)
{
    for (const auto* onWord : { "on", "true", "yes" })
        if (word.equalsIgnoreCase (onWord))
            return true;
    for (const auto* offWord : { "off", "false", "no" })
        if (word.equalsIgnoreCase (offWord))
            return false;
    return {};
}

bool isNumber (const juce::String& text) { return Dravo::readParameterNumber (text).value.has_value(); }

// Texts other than numbers are taken only where the parameter has them: a switch takes its words
// (on/off, true/false, yes/no), a list of choices its own texts (ignoring case), which the plug-in
// turns into its value. Anything else is refused, never set as 0.
juce::Result applyParameter (HeadlessPluginHost& host, const HostRunOptions::ParameterSetting& setting)
{
    const auto parameter = host.getParameter (setting.id);
    if (! parameter)
        return juce::Result::fail ("the plug-in has no parameter " + setting.id.quoted());

    const auto refuse = [&setting] (const juce::String& why) {
        return juce::Result::fail ("--param " + setting.id + ": " + setting.value.quoted() + " " + why);
    };
    const auto& texts = parameter->stepTexts;
    const bool hasWordTexts = ! texts.isEmpty() && ! std::all_of (texts.begin(), texts.end(), isNumber);

    if (setting.number)
    {
        // Steps with names (a switch, a list of choices) are counted whole: a value between two
        // would be rounded by the plug-in's rule, which the report cannot know (Dravo's Section
        // rounds 0.5 to the even step 0, the report's rounding to 1).
        if (hasWordTexts && *setting.number != std::floor (*setting.number))
            return refuse ("is no whole step (its steps are counted 0 to " + juce::String (texts.size() - 1) + ")");
        host.setParameterValue (setting.id, *setting.number);
        return juce::Result::ok();
    }

    // A value written as a number that does not fit one is that, whatever the parameter.
    if (setting.numberProblem != Dravo::notANumber)
        return refuse (setting.numberProblem);

    if (! hasWordTexts)
        return refuse (Dravo::notANumber);

    if (const auto on = readSwitchWord (setting.value); on.has_value() && texts.size() == 2)
    {
        host.setParameterNormalised (setting.id, *on ? 1.0f : 0.0f);
        return juce::Result::ok();
    }

    if (texts.contains (setting.value, true))
    {
        host.setParameterText (setting.id, setting.value);
        return juce::Result::ok();
    }

    juce::StringArray choices (texts);
    choices.removeDuplicates (false);
    for (auto& choice : choices)
        choice = choice.quoted();
    return refuse (texts.size() == 2 ? "is neither a number nor a switch word (on/off, true/false, yes/no)"
                                     : "is neither a number nor one of its choices (" + choices.joinIntoString (", ") + ")");
}

juce::Result writeOutputs (HeadlessPluginHost& host, const HostRunOptions& options)
{
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (options.stateOut.isNotEmpty())
    {
        const auto file = cwd.getChildFile (options.stateOut);
        const auto state = host.getState();
        if (! file.replaceWithData (state.getData(), state.getSize()))
            return juce::Result::fail ("cannot write the state file " + file.getFullPathName());
    }

    if (options.midiOut.isNotEmpty())
        return host.writeMidiFile (cwd.getChildFile (options.midiOut));

    return juce::Result::ok();
}

// Plays block by block at the pace of the clock. Between blocks the message loop runs, so the
// plug-in's timers fire as they would in a real host; events are printed as they come.
void playInRealTime (HeadlessPluginHost& host, const HostRunOptions& options, const KitDrumNames& drums)
{
    const auto total = options.getTotalSamples();
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    size_t printed = 0;

    for (juce::int64 done = 0; done < total;)
    {
        const auto blockSize = (int) std::min<juce::int64> (options.blockSize, total - done);
        host.processBlock (blockSize);
        done += blockSize;

        const auto& events = host.getOutputEvents();
        for (; printed < events.size(); ++printed)
            print (HostReport::describeEvent (events[printed], options, drums));
        std::cout.flush();

        const auto dueMs = startMs + (double) done * 1000.0 / options.sampleRate;
        const auto waitMs = (int) (dueMs - juce::Time::getMillisecondCounterHiRes());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (std::max (0, waitMs));
    }
}

// A --midi-in message at or past the run's length is never sent: say so rather than drop it quietly.
void warnOfMidiInAfterTheRun (const HostRunOptions& options)
{
    const auto total = options.getTotalSamples();
    const auto late = std::count_if (options.midiIn.begin(), options.midiIn.end(),
                                     [total] (const HostedMidiEvent& event) { return event.samplePosition >= total; });
    if (late > 0)
        std::cerr << "dravo-host: warning: " << late << " --midi-in message" << (late == 1 ? "" : "s") << " at sample " << total
                  << " or later fall" << (late == 1 ? "s" : "") << " after the end of the run and " << (late == 1 ? "is" : "are")
                  << " not sent" << std::endl;
}

// Opens the plug-in's window at the scale, lets it paint and saves what the display shows.
juce::Result writeWindowPicture (HeadlessPluginHost& host, const HostRunOptions& options)
{
    if (! HostedPluginWindow::isDisplayAvailable())
        return juce::Result::fail ("--window-picture needs an X display; run through tools/with-virtual-display.sh");

    HostedPluginWindow window (*host.getPlugin());
    if (! window.isOpen())
        return juce::Result::fail ("the plug-in opened no window");

    // Dravo's canvas times the scale, whatever scale the plug-in restored for itself.
    window.setSize (juce::roundToInt (960 * options.windowScale), juce::roundToInt (518 * options.windowScale));
    const auto picture = window.captureSettled();
    if (! picture.isValid())
        return juce::Result::fail ("the display gave no picture of the window");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.windowPicture);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    if (! stream.openedOk() || ! png.writeImageToStream (picture, stream))
        return juce::Result::fail ("cannot write the picture " + file.getFullPathName());

    print ("window-picture file=" + file.getFullPathName().quoted() + " width=" + juce::String (picture.getWidth())
           + " height=" + juce::String (picture.getHeight()));
    return juce::Result::ok();
}

int run (const HostRunOptions& options)
{
    juce::MemoryBlock stateIn, song;
    if (const auto read = readInputFiles (options, stateIn, song); read.failed())
        return fail (read.getErrorMessage(), exitFailure);

    HeadlessPluginHost host;
    host.setKnownParameterIds (dravoParameterIds());

    if (const auto loaded = host.load (options.pluginPath); loaded.failed())
        return fail ("cannot load the plug-in: " + loaded.getErrorMessage(), exitFailure);

    if (const auto prepared = host.prepare (options.sampleRate, options.blockSize); prepared.failed())
        return fail ("cannot prepare the plug-in: " + prepared.getErrorMessage(), exitFailure);

    if (! stateIn.isEmpty())
        host.setState (stateIn);

    if (! song.isEmpty())
        host.setState (song);

    const auto drums = readKitDrumNames (host);

    for (const auto& setting : options.parameters)
        if (const auto applied = applyParameter (host, setting); applied.failed())
            return fail (applied.getErrorMessage(), exitBadArguments);

    auto& transport = host.getTransport();
    transport.setTempo (options.tempo);
    transport.setPlaying (options.playing);
    transport.moveTo (options.startPpq);

    for (const auto& event : options.midiIn)
        host.scheduleIncomingMidi (event.message, event.samplePosition);
    warnOfMidiInAfterTheRun (options);

    for (const auto& line : HostReport::describePlugin (host))
        print (line);

    print (HostReport::describeTransport (options));
    if (options.realtime)
        playInRealTime (host, options, drums);
    else
    {
        host.processSamples (options.getTotalSamples());
        for (const auto& event : host.getOutputEvents())
            print (HostReport::describeEvent (event, options, drums));
    }

    if (const auto written = writeOutputs (host, options); written.failed())
        return fail (written.getErrorMessage(), exitFailure);

    print (HostReport::describeSummary (host));

    if (options.windowPicture.isNotEmpty())
        if (const auto pictured = writeWindowPicture (host, options); pictured.failed())
            return fail (pictured.getErrorMessage(), exitFailure);

    std::cout.flush();
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
        arguments.add (juce::CharPointer_UTF8 (argv[i]));

    HostRunOptions options;
    options.pluginPath = DRAVO_DEFAULT_BUNDLE;

    if (const auto parsed = HostCommandLine::parse (arguments, options); parsed.failed())
        return fail (parsed.getErrorMessage() + " (dravo-host --help lists the options)", exitBadArguments);

    if (options.showHelp)
    {
        std::cout << HostCommandLine::getUsage() << std::endl;
        return 0;
    }

    return run (options);
}
