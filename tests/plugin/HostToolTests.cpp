#include "HostedPluginTest.h"

#include "engine/processor/HostStateBlock.h"
#include "engine/song/SongModel.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace
{
struct ToolRun
{
    bool started = false;
    int exitCode = -1;
    juce::StringArray lines; // stdout and stderr together
};

// Runs the built dravo-host with the test's environment (its temporary home included).
ToolRun runTool (const juce::StringArray& arguments)
{
    juce::StringArray command { DRAVO_HOST_TOOL };
    command.addArray (arguments);

    ToolRun run;
    juce::ChildProcess process;
    run.started = process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
    if (! run.started)
        return run;

    run.lines = juce::StringArray::fromLines (process.readAllProcessOutput());
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    return run;
}

bool hasLineMatching (const juce::StringArray& lines, const std::string& pattern)
{
    const std::regex expression (pattern);
    for (const auto& line : lines)
        if (std::regex_search (line.toStdString(), expression))
            return true;

    return false;
}

int countLinesStartingWith (const juce::StringArray& lines, const juce::String& prefix)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.startsWith (prefix) ? 1 : 0;

    return count;
}

struct ToolCase
{
    const char* description;
    juce::StringArray arguments;
    int exitCode;
    std::vector<std::string> expectedLines; // regular expressions, each matching some line
};

// Runs the case: its exit status and a line for each pattern; a run that fails played nothing.
void expectToolCase (const ToolCase& toolCase)
{
    SCOPED_TRACE (toolCase.description);
    const auto run = runTool (toolCase.arguments);
    ASSERT_TRUE (run.started);

    EXPECT_EQ (run.exitCode, toolCase.exitCode) << run.lines.joinIntoString ("\n");
    for (const auto& pattern : toolCase.expectedLines)
        EXPECT_TRUE (hasLineMatching (run.lines, pattern)) << "no line matches " << pattern << " in:\n" << run.lines.joinIntoString ("\n");
    if (toolCase.exitCode != 0)
    {
        EXPECT_FALSE (hasLineMatching (run.lines, "^summary ")) << "nothing was played";
    }
}

using HostToolTest = HostedPluginTest;

TEST_F (HostToolTest, ReportsThePluginItsParametersAndTheMidiItPassesOn)
{
    const auto missingBundle = getHomeFolder().getChildFile ("missing.vst3").getFullPathName();

    const ToolCase cases[] = {
        { "two bars with the defaults",
          { "--bars", "2" },
          0,
          { R"(^plugin name="Dravo" vendor="ZAVROK" version=\S+ bundle=".*Dravo\.vst3"$)",
            R"(^bus output index=0 name="Output" channels=2 layout="Stereo" enabled=yes$)", R"(^midi input=yes output=yes$)",
            R"(^program index=0 name="Default"$)",
            R"(^parameter id=speed vst3-id=\d+ name="Speed" min=0 max=4 step=1 default=2 value=2 text="1/16"$)",
            R"(^parameter id=muteCH vst3-id=\d+ name="Mute Cl\. Hat" min=0 max=1 step=1 default=0 value=0 text="Off"$)",
            R"(^transport sample-rate=48000 block-size=512 tempo=120 start-ppq=0 playing=yes bars=2 samples=192000$)",
            R"(^summary events=\d+ note-on=\d+ note-off=\d+ other=\d+ samples=192000 blocks=375 output-peak=0$)" } },
        { "incoming MIDI with the transport stopped",
          { "--bars", "1", "--stopped", "--sample-rate", "44100", "--block-size", "100", "--midi-in", "150:note-on:10:36:90", "--midi-in",
            "150:note-off:10:36:0" },
          0,
          { R"(^sample=150 note-on ch=10 note=36 vel=90 bar=1 beat=1 drum="Kick Drum"$)",
            R"(^sample=150 note-off ch=10 note=36 vel=0 bar=1 beat=1 drum="Kick Drum"$)",
            R"(^summary events=2 note-on=1 note-off=1 other=0 samples=88200 blocks=882 output-peak=0$)" } },
        { "parameters set before the run",
          { "--bars", "1", "--param", "speed=3", "--param", "muteSN=on", "--param", "chaos=0.5" },
          0,
          { R"(^parameter id=speed .* value=3 text="1/16T"$)", R"(^parameter id=muteSN .* value=1 text="On"$)",
            R"(^parameter id=chaos .* value=0\.5 text="0\.50"$)" } },
        { "help", { "--help" }, 0, { R"(^usage: dravo-host)", R"(--midi-in)" } },
        { "a bundle that is not there",
          { "--plugin", missingBundle },
          1,
          { R"(^dravo-host: error: cannot load the plug-in: .*missing\.vst3)" } },
        { "an unknown option", { "--frobnicate" }, 2, { R"(^dravo-host: error: unknown option "--frobnicate")" } },
        { "an unknown parameter", { "--param", "tempo=3" }, 2, { R"(^dravo-host: error: the plug-in has no parameter "tempo")" } },
        { "a malformed MIDI message", { "--midi-in", "12:note-on:17:36:90" }, 2, { R"(^dravo-host: error: --midi-in)" } },
    };

    for (const auto& toolCase : cases)
        expectToolCase (toolCase);
}

// A run is samples at a sample rate: options that make it empty, endless or past the positions a
// transport can hold are refused before the plug-in is loaded, never played as a run of nothing.
TEST_F (HostToolTest, RefusesARunThatCannotBePlayedAndSaysWhich)
{
    const ToolCase cases[] = {
        { "bars beyond any length", { "--bars", "1e18" }, 2, { R"(^dravo-host: error: --bars .*at most one day)" } },
        { "a day and a bar", { "--bars", "43201" }, 2, { R"(^dravo-host: error: --bars 43201 .*at most one day)" } },
        { "a tempo near zero", { "--tempo", "1e-300" }, 2, { R"(^dravo-host: error: --tempo "1e-300": expected a tempo from 1 to 1000)" } },
        { "a tempo beyond any", { "--tempo", "1e300" }, 2, { R"(^dravo-host: error: --tempo "1e300": expected a tempo)" } },
        { "a sample rate beyond any",
          { "--sample-rate", "1e300" },
          2,
          { R"(^dravo-host: error: --sample-rate "1e300": expected a sample rate)" } },
        { "a sample rate near zero", { "--sample-rate", "1e-300" }, 2, { R"(^dravo-host: error: --sample-rate "1e-300": expected)" } },
        { "not a number", { "--tempo", "nan" }, 2, { R"(^dravo-host: error: --tempo "nan")" } },
        { "less than a sample", { "--bars", "1e-9" }, 2, { R"(^dravo-host: error: --bars .*shorter than one sample)" } },
        { "a start past every position", { "--start-ppq", "1e300", "--bars", "1" }, 2, { R"(^dravo-host: error: --start-ppq .*beyond)" } },
        { "the slowest tempo at the lowest rate",
          { "--tempo", "1", "--sample-rate", "1000", "--bars", "1" },
          0,
          { R"(^transport sample-rate=1000 block-size=512 tempo=1 .* samples=240000$)" } },
        { "the fastest tempo at the highest rate",
          { "--tempo", "1000", "--sample-rate", "1000000", "--bars", "1" },
          0,
          { R"(^transport sample-rate=1000000 block-size=512 tempo=1000 .* samples=240000$)" } },
    };

    for (const auto& toolCase : cases)
        expectToolCase (toolCase);
}

TEST_F (HostToolTest, ListsEveryParameterOnceByItsId)
{
    const auto run = runTool ({ "--bars", "2" });
    ASSERT_TRUE (run.started);
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    EXPECT_EQ (countLinesStartingWith (run.lines, "parameter "), dravoParameterIds().size());
    for (const auto& id : dravoParameterIds())
        EXPECT_EQ (countLinesStartingWith (run.lines, "parameter id=" + id + " "), 1) << id;
}

// A plug-in that starts removes what writers killed in earlier runs left in its folders (kit
// profiles, dead bridge folders) once it is an hour old; a younger one may belong to a writer at
// work and stays, and so does everything that is not such a file.
TEST_F (HostToolTest, StartingThePluginRemovesTemporaryFilesThatKilledWritersLeft)
{
    const auto root = getHomeFolder().getChildFile (".config/ZAVROK");
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::hours (3.0);
    const std::pair<const char*, bool> files[] = {
        { "Dravo/profiles/.my_kit.json.0123456789abcdef0123456789abcdef.tmp", true },
        { "Dravo/projects/.zavrok-0123456789abcdef.tmp", true },
        { "MCP/bridge/v1/instances/0123456789abcdef0123456789abcdef/.zavrok-fedcba9876543210.tmp", true },
        { "Dravo/profiles/my_kit.json", false },
        { "Dravo/profiles/.notes.tmp", false },
    };
    for (const auto& [path, removed] : files)
    {
        const auto file = root.getChildFile (path);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText ("{}"));
        ASSERT_TRUE (file.setLastModificationTime (old));
    }
    const auto young = root.getChildFile ("Dravo/profiles/.zavrok-00000000000000aa.tmp");
    ASSERT_TRUE (young.replaceWithText ("{}"));

    const auto run = runTool ({ "--bars", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    for (const auto& [path, removed] : files)
        EXPECT_EQ (root.getChildFile (path).existsAsFile(), ! removed) << path;
    EXPECT_TRUE (young.existsAsFile());
}

TEST_F (HostToolTest, SavesTheStateToAFileThatALaterRunLoads)
{
    const auto stateFile = getHomeFolder().getChildFile ("dravo.state").getFullPathName();

    const auto saving = runTool ({ "--bars", "1", "--param", "drift=0.75", "--param", "muteSN=1", "--state-out", stateFile });
    ASSERT_EQ (saving.exitCode, 0) << saving.lines.joinIntoString ("\n");

    const auto loading = runTool ({ "--bars", "1", "--state-in", stateFile });
    ASSERT_EQ (loading.exitCode, 0) << loading.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (loading.lines, R"(^parameter id=drift .* value=0\.75 )"));
    EXPECT_TRUE (hasLineMatching (loading.lines, R"(^parameter id=muteSN .* value=1 text="On"$)"));
}
} // namespace

namespace
{
using HostToolSongTest = HostedPluginTest;

// A song handed over with --song plays: kicks on every beat, the snare on two and four; also from
// a file that an editor saved with a UTF-8 byte-order mark before the JSON.
TEST_F (HostToolSongTest, PlaysASongGivenAsSectionsJson)
{
    const std::string json = R"({"sections": [{"name": "Verse", "sequence": [
        {"name": "Beat", "instruments": {"BD": "x...x...x...x...", "SN": "....x.......x..."}}]}]})";
    const auto song = getHomeFolder().getChildFile ("song.json");

    for (const std::string start : { "", "\xef\xbb\xbf" })
    {
        SCOPED_TRACE (start.empty() ? "plain" : "with a byte-order mark");
        {
            std::ofstream stream (song.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            stream << start << json;
            ASSERT_TRUE (stream.good());
        }

        const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "1" });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
        int noteOns = 0;
        for (const auto& line : run.lines)
            noteOns += line.contains (" note-on ") ? 1 : 0;
        EXPECT_EQ (noteOns, 6) << run.lines.joinIntoString ("\n"); // four kicks, two snares
        for (const auto* line : { R"(^sample=0 note-on ch=10 note=36 vel=110 bar=1 beat=1 drum="Kick Drum"$)",
                                  R"(^sample=24000 note-on ch=10 note=38 vel=110 bar=1 beat=2 drum="Snare"$)",
                                  R"(^sample=72000 note-on ch=10 note=38 vel=110 bar=1 beat=4 drum="Snare"$)" })
            EXPECT_TRUE (hasLineMatching (run.lines, line)) << line;
    }

    EXPECT_EQ (runTool ({ "--song", getHomeFolder().getChildFile ("missing.json").getFullPathName() }).exitCode, 1);
}

// At 44.1 kHz and 120 bpm every odd sixteenth lies half-way between two samples. A run that starts
// half a sample after beat 0 has the even sixteenths (beats 0.25, 0.5, 0.75 at 11,025, 22,050 and
// 33,075 from position 0) half-way between two of its own samples: each plays at the sample after
// it, whatever the host's block size, never on the one before. The step at beat 0, half a sample
// before the run's first sample, plays at that sample.
TEST_F (HostToolSongTest, AStartHalfWayBetweenTwoSamplesPlacesEveryHatOnTheSampleOfItsStep)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sections": [{"name": "Dense", "sequence": [
        {"name": "Dense", "instruments": {"BD": "x...x...x...x...", "SN": "....x.......x...", "CH": "xxxxxxxxxxxxxxxx"}}]}]})"));

    const auto run = runTool ({ "--song", song.getFullPathName(), "--sample-rate", "44100", "--tempo", "120", "--bars", "1", "--start-ppq",
                                "0.0000226757369614512" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    for (const auto* line :
         { R"(^sample=0 note-on ch=10 note=36 )", R"(^sample=0 note-on ch=10 note=42 )", R"(^sample=11025 note-on ch=10 note=42 )",
           R"(^sample=22050 note-on ch=10 note=42 )", R"(^sample=33075 note-on ch=10 note=42 )" })
        EXPECT_TRUE (hasLineMatching (run.lines, line)) << line << " in:\n" << run.lines.joinIntoString ("\n");
}
} // namespace

namespace
{
using HostToolInputTest = HostedPluginTest;

juce::MemoryBlock textBytes (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); }

// The plug-in's own state block: a "DravoState" element in JUCE's binary XML form.
juce::MemoryBlock pluginStateBlock (const juce::XmlElement& root)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

juce::MemoryBlock stateWithLivePattern (const char* patternJson)
{
    juce::XmlElement root ("DravoState");
    root.createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", patternJson);
    return pluginStateBlock (root);
}

juce::MemoryBlock randomBytes (int size)
{
    juce::Random random (20240601);
    juce::MemoryBlock bytes ((size_t) size);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());
    return bytes;
}

// A song whose 17th pattern of a section has a bad chance: the sections reader stops after 16
// patterns, the state's payload check does not.
juce::MemoryBlock songWithBadSeventeenthPattern()
{
    juce::String patterns;
    for (int i = 0; i < 16; ++i)
        patterns << R"({"name": "P)" << i << R"(", "instruments": {"BD": "x..............."}}, )";
    patterns
        << R"({"name": "Bad", "instruments": {"BD": "x..............."}, "probabilities": {"BD": [7, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]}})";
    const auto song = R"({"sections": [{"name": "Long", "sequence": [)" + patterns + "]}]}";
    return juce::MemoryBlock (song.toRawUTF8(), song.getNumBytesAsUTF8());
}

struct RefusedInput
{
    const char* description;
    const char* option; // --song or --state-in
    juce::MemoryBlock content; // the file's bytes
    juce::int64 sparseSize = 0; // instead of content: a sparse file of this size
    std::string message; // a regular expression for the error line after "is refused: "
};

// Every file the plug-in would refuse (and then play nothing) ends the run before the plug-in is
// loaded, with the engine's reason naming the field, the value and what is allowed.
TEST_F (HostToolInputTest, RefusesSongsAndStatesThePluginWouldRefuseAndSaysWhy)
{
    constexpr juce::int64 songLimit = 64 * 1024 * 1024;

    const RefusedInput inputs[] = {
        { "song: broken JSON", "--song", textBytes (R"({"sections": [{"name": "A", "sequence": [}]})"), 0, R"(Invalid JSON syntax\. .+)" },
        { "song: an unknown playback-mode word", "--song", textBytes (R"({"sectionPlaybackMode": "advance", "sections": []})"), 0,
          R"(Unknown sectionPlaybackMode\. sectionPlaybackMode is "advance"; allowed: "loopSection" or "advanceSections")" },
        { "song: a chance of 33", "--song",
          textBytes (R"({"sections": [{"name": "A", "sequence": [{"name": "P", "instruments": {"SN": "....x.......x..."},
                "probabilities": {"SN": [100, 100, 33, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]}}]}]})"),
          0, R"(Chance must be an integer from 0 to 100 in steps of 5\. sections\[0\]\.sequence\[0\]\.probabilities\.SN\[2\] is 33\.$)" },
        { "song: a section repeated 9 times", "--song",
          textBytes (R"({"sections": [{"name": "A", "sequence": []}, {"name": "B", "repeatCount": 9, "sequence": []}]})"), 0,
          R"(Section repeatCount must be an integer from 1 to 8\. sections\[1\]\.repeatCount is 9\.$)" },
        { "song: no sections", "--song", textBytes (R"({"activeSectionIndex": 0})"), 0,
          R"(Missing or invalid 'sections' array\. sections is missing; expected an array of section objects\.$)" },
        { "song: not UTF-8", "--song", textBytes ("{\"sections\": [{\"name\": \"\xff\xfe\", \"sequence\": []}]}"), 0,
          R"(it is not UTF-8 text$)" },
        { "song: an empty file", "--song", {}, 0, R"(Invalid JSON syntax\. JSON text is empty)" },
        { "song: a 17th pattern with a bad chance", "--song", songWithBadSeventeenthPattern(), 0,
          R"(the "jsonPayload" of <SectionedProject> is refused: Chance must be .* sections\[0\]\.sequence\[16\]\.probabilities\.BD\[0\] is 7\.$)" },
        { "song: one byte above the plug-in's limit",
          "--song",
          {},
          songLimit + 1,
          R"(it is 67108865 bytes .*, above the plug-in's limit of 67108864 bytes .*for a state)" },
        { "state: an empty file", "--state-in", {}, 0, R"(the state is empty$)" },
        { "state: random bytes", "--state-in", randomBytes (1000), 0,
          R"(the state is no binary XML block: it begins with 0x[0-9a-f]{8}, not the magic number 0x21324356$)" },
        { "state: the plug-in's block with a chance of 7 in the live pattern", "--state-in",
          stateWithLivePattern (R"({"name": "Live", "instruments": {"BD": "x..."},
                "probabilities": {"BD": [7, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]}})"),
          0, R"(the "jsonPayload" of <LivePattern> is refused: Chance must be .* probabilities\.BD\[0\] is 7\.$)" },
        { "state: a block of another element", "--state-in", pluginStateBlock (juce::XmlElement ("PresetOfSomethingElse")), 0,
          R"(its root element is <PresetOfSomethingElse>, not <VST3PluginState>$)" },
        { "state: far above the plug-in's limit",
          "--state-in",
          {},
          300 * 1024 * 1024,
          R"(it is 314572800 bytes .*, above \d+ bytes .*the plug-in's limit of 67108864 bytes)" },
    };

    for (const auto& input : inputs)
    {
        SCOPED_TRACE (input.description);
        // juce::File::replaceWithData deletes the file when given no bytes.
        const auto file = getHomeFolder().getChildFile ("input");
        {
            std::ofstream stream (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
            stream.write (static_cast<const char*> (input.content.getData()), (std::streamsize) input.content.getSize());
            ASSERT_TRUE (stream.good());
        }
        if (input.sparseSize > 0)
            std::filesystem::resize_file (file.getFullPathName().toStdString(), (std::uintmax_t) input.sparseSize);

        const auto run = runTool ({ input.option, file.getFullPathName(), "--bars", "1" });
        ASSERT_TRUE (run.started);

        const auto kind = juce::String (input.option) == "--song" ? "song file" : "state file";
        EXPECT_EQ (run.exitCode, 1) << run.lines.joinIntoString ("\n");
        EXPECT_TRUE (
            hasLineMatching (run.lines, R"(^dravo-host: error: the )" + std::string (kind) + R"( ".*input" is refused: )" + input.message))
            << "expected " << input.message << " in:\n"
            << run.lines.joinIntoString ("\n");
        EXPECT_EQ (countLinesStartingWith (run.lines, "plugin "), 0) << "the plug-in was loaded";
    }
}

// A state in the plug-in's own form, or framed as the host saves it, is taken and played.
TEST_F (HostToolInputTest, TakesAStateInEitherForm)
{
    const auto pluginState = stateWithLivePattern (R"({"name": "Live", "instruments": {"BD": "x...x...x...x..."}})");
    const auto bare = getHomeFolder().getChildFile ("bare.state");
    ASSERT_TRUE (bare.replaceWithData (pluginState.getData(), pluginState.getSize()));

    const auto saved = getHomeFolder().getChildFile ("saved.state");
    const auto first = runTool ({ "--state-in", bare.getFullPathName(), "--bars", "1", "--state-out", saved.getFullPathName() });
    ASSERT_EQ (first.exitCode, 0) << first.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (first.lines, R"(^sample=72000 note-on ch=10 note=36 vel=110 bar=1 beat=4 drum="Kick Drum"$)"))
        << first.lines.joinIntoString ("\n");

    const auto second = runTool ({ "--state-in", saved.getFullPathName(), "--bars", "1" });
    ASSERT_EQ (second.exitCode, 0) << second.lines.joinIntoString ("\n");
    EXPECT_EQ (second.lines.joinIntoString ("\n").fromFirstOccurrenceOf ("\ntransport ", false, false),
               first.lines.joinIntoString ("\n").fromFirstOccurrenceOf ("\ntransport ", false, false));
}
} // namespace

namespace
{
using HostToolListingTest = HostedPluginTest;

// The kick is routed to note 60, which the kit then offers on the kick's row: on the drum channel
// it is the kick, on channel 1 (passed through from the input) it is no drum of the kit.
const char* const grooveWithRoutedKick = R"({"sections": [{"name": "Groove", "sequence": [{"name": "Beat",
    "instruments": {"BD": "x.......x.......", "CH": "..x.............", "OH": "......x........."},
    "note_mappings": {"BD": 60}}]}]})";

TEST_F (HostToolListingTest, NamesTheBarBeatAndDrumOfEveryEvent)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (grooveWithRoutedKick));

    // The run starts on the third beat of bar 2.
    const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "1", "--start-ppq", "6", "--midi-in", "100:note-on:1:60:90",
                                "--midi-in", "200:note-off:1:60:0" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    for (const auto* line :
         { R"(^sample=0 note-on ch=10 note=60 vel=110 bar=2 beat=3 drum="Kick Drum"$)",
           R"(^sample=100 note-on ch=1 note=60 vel=90 bar=2 beat=3\.004$)", R"(^sample=200 note-off ch=1 note=60 vel=0 bar=2 beat=3\.008$)",
           R"(^sample=48000 note-off ch=10 note=60 vel=0 bar=3 beat=1 drum="Kick Drum"$)",
           R"(^sample=60000 note-on ch=10 note=42 vel=\d+ bar=3 beat=1\.5 drum="Closed Hi-Hat"$)",
           R"(^sample=84000 note-on ch=10 note=46 vel=\d+ bar=3 beat=2\.5 drum="Open Hi-Hat"$)" })
        EXPECT_TRUE (hasLineMatching (run.lines, line)) << line << " in:\n" << run.lines.joinIntoString ("\n");
}

// The plug-in plays every note shifted by the state's octave offset, and the report names each drum
// by the kit's unshifted note: an octave up, the kick plays note 48 and the closed hat 54; an
// octave down, 24 and 30. Taking the offset the wrong way names no drum at all.
TEST_F (HostToolListingTest, NamesTheDrumsOfNotesShiftedByTheStatesOctave)
{
    struct Case
    {
        int octave;
        const char* kick;
        const char* closedHat;
    };
    for (const auto& c : { Case { 1, R"(^sample=0 note-on ch=10 note=48 vel=110 bar=1 beat=1 drum="Kick Drum"$)",
                                  R"(^sample=12000 note-on ch=10 note=54 vel=\d+ bar=1 beat=1\.5 drum="Closed Hi-Hat"$)" },
                           Case { -1, R"(^sample=0 note-on ch=10 note=24 vel=110 bar=1 beat=1 drum="Kick Drum"$)",
                                  R"(^sample=12000 note-on ch=10 note=30 vel=\d+ bar=1 beat=1\.5 drum="Closed Hi-Hat"$)" } })
    {
        SCOPED_TRACE ("octave " + std::to_string (c.octave));
        juce::XmlElement root ("DravoState");
        root.setAttribute ("octaveOffset", c.octave);
        root.createNewChildElement ("LivePattern")
            ->setAttribute ("jsonPayload", R"({"name": "Live", "instruments": {"BD": "x...............", "CH": "..x............."}})");
        const auto block = pluginStateBlock (root);
        const auto file = getHomeFolder().getChildFile ("octave.state");
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

        const auto run = runTool ({ "--state-in", file.getFullPathName(), "--bars", "1" });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
        for (const auto* line : { c.kick, c.closedHat })
            EXPECT_TRUE (hasLineMatching (run.lines, line)) << line << " in:\n" << run.lines.joinIntoString ("\n");
    }
}

// A stopped transport stands still: every event is at the start position.
TEST_F (HostToolListingTest, PlacesEventsOfAStoppedRunAtTheStartPosition)
{
    const auto run = runTool ({ "--bars", "1", "--stopped", "--start-ppq", "9.5", "--midi-in", "30000:note-on:10:38:90" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (run.lines, R"(^sample=30000 note-on ch=10 note=38 vel=90 bar=3 beat=2\.5 drum="Snare"$)"))
        << run.lines.joinIntoString ("\n");
}

// Numbers at their edges, read as the run uses them: a --midi-in position past 64 bits is
// refused, messages at or after the end of the run are not sent and a warning says so, the last
// samples of a bar are listed in that bar, and a parameter value is the number its check read.
TEST_F (HostToolListingTest, ReadsNumbersAtTheirEdgesAsTheRunUsesThem)
{
    struct Case
    {
        const char* description;
        juce::StringArray arguments;
        int exitCode;
        std::vector<std::string> expectedLines; // regular expressions, each matching some line
        std::vector<std::string> absentLines; // regular expressions that no line matches
    };
    const auto lateOne
        = R"(^dravo-host: warning: 1 --midi-in message at sample 96000 or later falls after the end of the run and is not sent$)";
    const Case cases[] = {
        { "a sample position past 64 bits",
          { "--bars", "1", "--midi-in", "18446744073709551616:note-on:1:60:90" },
          2,
          { R"(^dravo-host: error: --midi-in "18446744073709551616:note-on:1:60:90": the sample position 18446744073709551616 does not fit in 64 bits)" },
          { "^summary " } },
        { "the last position 64 bits hold",
          { "--bars", "1", "--midi-in", "9223372036854775807:note-on:1:60:90" },
          0,
          { lateOne, "^summary " },
          { R"(^sample=\d+ note-on ch=1 )" } },
        { "messages at and after the end of the run, one before it",
          { "--bars", "1", "--midi-in", "95999:note-on:1:61:90", "--midi-in", "96000:note-on:1:62:90", "--midi-in",
            "200000:note-off:1:62:0" },
          0,
          { R"(^sample=95999 note-on ch=1 note=61 vel=90 bar=1 beat=4\.999$)",
            R"(^dravo-host: warning: 2 --midi-in messages at sample 96000 or later fall after the end of the run and are not sent$)" },
          { R"( ch=1 note=62 )" } },
        { "the last sample of bar 1 and the first of bar 2",
          { "--bars", "2", "--midi-in", "95999:note-on:1:61:90", "--midi-in", "96000:note-on:1:62:90" },
          0,
          { R"(^sample=95999 note-on ch=1 note=61 vel=90 bar=1 beat=4\.999$)",
            R"(^sample=96000 note-on ch=1 note=62 vel=90 bar=2 beat=1$)" },
          { "^dravo-host: warning" } },
        { "a start a hair before bar 2",
          { "--bars", "1", "--stopped", "--start-ppq", "3.9999", "--midi-in", "0:note-on:1:60:90" },
          0,
          { R"(^sample=0 note-on ch=1 note=60 vel=90 bar=1 beat=4\.999$)" },
          {} },
        { "a sample position with a sum in it",
          { "--bars", "1", "--midi-in", "5+5:note-on:1:60:100" },
          2,
          { R"(^dravo-host: error: --midi-in "5\+5:note-on:1:60:100": the sample position "5\+5" is no whole number of samples \(0 or more\))" },
          { "^summary " } },
        { "a sample position of a plus sign alone",
          { "--bars", "1", "--midi-in", "+:note-on:1:60:100" },
          2,
          { R"(: the sample position "\+" is no whole number of samples)" },
          { "^summary " } },
        { "a sample position with two plus signs",
          { "--bars", "1", "--midi-in", "++1:note-on:1:60:100" },
          2,
          { R"(: the sample position "\+\+1" is no whole number of samples)" },
          { "^summary " } },
        { "a parameter written in hexadecimal",
          { "--bars", "1", "--param", "humanize=0x1p-1" },
          0,
          { R"(^parameter id=humanize .* value=0\.5 text=)" },
          {} },
        { "a parameter value that is not a number",
          { "--bars", "1", "--param", "humanize=nan" },
          2,
          { R"(^dravo-host: error: --param humanize: "nan" is no number$)" },
          { "^summary " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto run = runTool (c.arguments);
        ASSERT_TRUE (run.started);
        const auto output = run.lines.joinIntoString ("\n");
        EXPECT_EQ (run.exitCode, c.exitCode) << output;
        for (const auto& pattern : c.expectedLines)
            EXPECT_TRUE (hasLineMatching (run.lines, pattern)) << "no line matches " << pattern << " in:\n" << output;
        for (const auto& pattern : c.absentLines)
            EXPECT_FALSE (hasLineMatching (run.lines, pattern)) << "a line matches " << pattern << " in:\n" << output;
    }
}

struct NoteEvent
{
    int tick;
    bool on;
};

// A track's note-ons and note-offs by (channel, note), each in the track's order.
std::map<std::pair<int, int>, std::vector<NoteEvent>> notesOf (const juce::MidiMessageSequence& track)
{
    std::map<std::pair<int, int>, std::vector<NoteEvent>> notes;
    for (int i = 0; i < track.getNumEvents(); ++i)
    {
        const auto& message = track.getEventPointer (i)->message;
        if (message.isNoteOnOrOff())
            notes[{ message.getChannel(), message.getNoteNumber() }].push_back (
                { juce::roundToInt (message.getTimeStamp()), message.isNoteOn() });
    }
    return notes;
}

// The MIDI file of a run ends at the run's length: both tracks end there, and every note still
// sounding (here a note passed through without its note-off, and the plug-in's last notes) gets
// its note-off there.
TEST_F (HostToolListingTest, MidiFileClosesEveryNoteAtTheLengthOfTheRun)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (grooveWithRoutedKick));
    const auto midiFile = getHomeFolder().getChildFile ("run.mid");

    const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "1", "--midi-in", "90000:note-on:1:64:100", "--midi-out",
                                midiFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    juce::FileInputStream stream (midiFile);
    juce::MidiFile file;
    ASSERT_TRUE (stream.openedOk() && file.readFrom (stream));
    ASSERT_EQ (file.getNumTracks(), 2);

    constexpr int endTick = 4 * 960; // one bar of 4/4 at 960 ticks per quarter note
    for (int t = 0; t < file.getNumTracks(); ++t)
    {
        const auto& track = *file.getTrack (t);
        ASSERT_GT (track.getNumEvents(), 0);
        const auto& last = track.getEventPointer (track.getNumEvents() - 1)->message;
        EXPECT_TRUE (last.isEndOfTrackMetaEvent()) << "track " << t;
        EXPECT_EQ (juce::roundToInt (last.getTimeStamp()), endTick) << "track " << t;
    }

    auto notes = notesOf (*file.getTrack (1));

    const auto passedThrough = notes.find ({ 1, 64 });
    ASSERT_NE (passedThrough, notes.end());
    EXPECT_EQ (passedThrough->second.back().tick, endTick) << "the passed-through note is closed at the end";

    for (const auto& [key, sequence] : notes)
    {
        SCOPED_TRACE ("channel " + std::to_string (key.first) + " note " + std::to_string (key.second));
        EXPECT_FALSE (sequence.back().on) << "a note is still on at the end of the file";
        EXPECT_LE (sequence.back().tick, endTick);
    }
}

// The two-section example of docs/behaviour.md ("The song file") plays its first section in bars 1 and 2 and its second
// in bars 3 and 4 with the command it gives.
TEST_F (HostToolListingTest, DocumentedSongExamplePlaysBothSectionsUnderAutoAdvance)
{
    const auto example = juce::File (DRAVO_SOURCE_DIR).getChildFile ("resources/two-section-song.json");
    const auto run = runTool ({ "--song", example.getFullPathName(), "--param", "activeChainSlot=Auto-Advance", "--bars", "4" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    std::map<juce::String, std::set<int>> barsByDrum;
    std::smatch match;
    const std::regex noteOn (R"re(^sample=\d+ note-on .* bar=(\d+) beat=\S+ drum="([^"]+)"$)re");
    for (const auto& line : run.lines)
        if (const auto text = line.toStdString(); std::regex_search (text, match, noteOn))
            barsByDrum[juce::String (match[2].str())].insert (std::stoi (match[1].str()));

    EXPECT_EQ (barsByDrum["Closed Hi-Hat"], (std::set<int> { 1, 2 }));
    EXPECT_EQ (barsByDrum["Open Hi-Hat"], (std::set<int> { 3, 4 }));
    EXPECT_EQ (barsByDrum["Kick Drum"], (std::set<int> { 1, 2, 3, 4 }));
}
} // namespace

namespace
{
using HostToolStateWarningTest = HostedPluginTest;

// The plug-in takes a state whose song does not read and falls back to a song of one section made
// from its live pattern: the run goes on, with a warning that says why.
TEST_F (HostToolStateWarningTest, WarnsOfAStateWhoseSongDoesNotRead)
{
    juce::XmlElement root ("DravoState");
    root.createNewChildElement ("LivePattern")
        ->setAttribute ("jsonPayload", R"({"name": "Live", "instruments": {"BD": "x..............."}})");
    root.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", R"({"sectionPlaybackMode": "loop", "sections": []})");
    const auto block = pluginStateBlock (root);
    const auto file = getHomeFolder().getChildFile ("song-unread.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    const auto run = runTool ({ "--state-in", file.getFullPathName(), "--bars", "1" });
    EXPECT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (
        run.lines,
        R"(^dravo-host: warning: the state file ".*song-unread\.state": its song \(<SectionedProject>\) does not read, .*: Unknown sectionPlaybackMode\. sectionPlaybackMode is "loop")"))
        << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (run.lines, R"(^sample=0 note-on ch=10 note=36 vel=110 bar=1 beat=1 drum="Kick Drum"$)"))
        << run.lines.joinIntoString ("\n");
}

// A song that would read alone, after a payload that used up the state's different member names:
// the plug-in plays a song of one section, and the host says why.
TEST_F (HostToolStateWarningTest, WarnsOfASongBeyondTheStatesMemberNames)
{
    const auto members = [] (const char* prefix) {
        juce::MemoryOutputStream text;
        for (int i = 0; i < 6000; ++i)
            text << "\"" << prefix << i << "\": 0, ";
        return text.toString();
    };
    juce::XmlElement root ("DravoState");
    root.createNewChildElement ("Filler")->setAttribute ("jsonPayload", "{" + members ("f") + "\"end\": 0}");
    root.createNewChildElement ("SectionedProject")
        ->setAttribute ("jsonPayload",
                        R"({"sections": [{"name": "Verse", )" + members ("x")
                            + R"("sequence": [{"name": "k", "instruments": {"SN": "x..."}}]}]})");
    const auto block = pluginStateBlock (root);
    const auto file = getHomeFolder().getChildFile ("many-names.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    const auto run = runTool ({ "--state-in", file.getFullPathName(), "--bars", "1" });
    EXPECT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (
        run.lines,
        R"(^dravo-host: warning: the state file ".*many-names\.state": its song \(<SectionedProject>\) does not read, .*: JSON texts have more than 10000 different member names together$)"))
        << run.lines.joinIntoString ("\n");
    EXPECT_FALSE (hasLineMatching (run.lines, R"(drum="Snare")")) << "the song's snare does not play";
}
} // namespace

namespace
{
using HostToolSectionStateTest = HostedPluginTest;

// The drums of the run's note-ons, by name.
std::set<juce::String> drumsPlayed (const juce::StringArray& lines)
{
    std::set<juce::String> drums;
    std::smatch match;
    const std::regex noteOn (R"re(^sample=\d+ note-on .* drum="([^"]+)"$)re");
    for (const auto& line : lines)
        if (const auto text = line.toStdString(); std::regex_search (text, match, noteOn))
            drums.insert (juce::String (match[1].str()));
    return drums;
}

// The host chooses the Chorus while the song's active section is the Verse: the Chorus plays (its
// open hats, none of the Verse's closed ones), and after the project is saved and reopened the
// Section still reads Chorus and the Chorus still plays.
TEST_F (HostToolSectionStateTest, SectionTheHostChoseSurvivesSavingAndReopening)
{
    const auto song = juce::File (DRAVO_SOURCE_DIR).getChildFile ("resources/two-section-song.json");
    const auto saved = getHomeFolder().getChildFile ("chorus.state").getFullPathName();

    const auto chosen
        = runTool ({ "--song", song.getFullPathName(), "--param", "activeChainSlot=Chorus", "--bars", "1", "--state-out", saved });
    const auto reopened = runTool ({ "--state-in", saved, "--bars", "1" });

    for (const auto* run : { &chosen, &reopened })
    {
        SCOPED_TRACE (run == &chosen ? "chosen" : "reopened");
        ASSERT_EQ (run->exitCode, 0) << run->lines.joinIntoString ("\n");
        EXPECT_TRUE (hasLineMatching (run->lines, R"(^parameter id=activeChainSlot .* text="Chorus"$)"))
            << run->lines.joinIntoString ("\n");
        const auto drums = drumsPlayed (run->lines);
        EXPECT_EQ (drums.count ("Open Hi-Hat"), 1u);
        EXPECT_EQ (drums.count ("Closed Hi-Hat"), 0u);
    }
}
} // namespace

namespace
{
using HostToolNanTest = HostedPluginTest;

// A parameter line whose value or text is not a number (NaN in any spelling).
bool showsNan (const juce::StringArray& lines)
{
    const std::regex nan (R"(^parameter .*(value=[-+]?nan |text="[-+]?nan"$))", std::regex::icase);
    for (const auto& line : lines)
        if (std::regex_search (line.toStdString(), nan))
            return true;
    return false;
}

// A NaN on the command line is refused for every parameter; one from a state takes the
// parameter's default: it never shows, is never saved and does not come back with the state.
TEST_F (HostToolNanTest, NanFromTheHostOrAStateNeverShowsAsAParameterValue)
{
    const char* const defaults[]
        = { R"(^parameter id=humanize .* value=0 )", R"(^parameter id=drift .* value=0 )",    R"(^parameter id=chaos .* value=0 )",
            R"(^parameter id=speed .* value=2 )",    R"(^parameter id=fillMode .* value=0 )", R"(^parameter id=muteBD .* value=0 )" };
    const auto expectDefaults = [&defaults] (const juce::StringArray& lines) {
        EXPECT_FALSE (showsNan (lines)) << lines.joinIntoString ("\n");
        for (const auto* line : defaults)
            EXPECT_TRUE (hasLineMatching (lines, line)) << line << " in:\n" << lines.joinIntoString ("\n");
    };

    // NaN is no number and no word of any parameter: the host refuses it, whatever the parameter.
    for (const auto* id : { "humanize", "drift", "chaos", "speed", "fillMode", "muteBD", "activeChainSlot" })
    {
        const auto run = runTool ({ "--bars", "1", "--param", juce::String (id) + "=nan" });
        EXPECT_EQ (run.exitCode, 2) << run.lines.joinIntoString ("\n");
        EXPECT_TRUE (hasLineMatching (run.lines, "^dravo-host: error: --param " + std::string (id) + R"(: "nan" is (no number|neither ))"))
            << run.lines.joinIntoString ("\n");
    }

    // The parameter state's values, and the root attributes older versions wrote instead.
    const auto saved = getHomeFolder().getChildFile ("nan.state").getFullPathName();
    juce::XmlElement parameterState ("DravoState");
    auto* tree = parameterState.createNewChildElement ("DravoAPVTS");
    const char* const spellings[] = { "nan", "NaN", "-nan", "nan", "NAN", "nan" };
    int i = 0;
    for (const auto* id : { "humanize", "drift", "chaos", "speed", "fillMode", "muteBD" })
    {
        auto* parameter = tree->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", spellings[i++]);
    }
    juce::XmlElement olderState ("DravoState");
    olderState.setAttribute ("humanize", "nan");
    olderState.setAttribute ("analogueDrift", "-nan");
    olderState.setAttribute ("chaos", "NaN");

    for (const auto* state : { &parameterState, &olderState })
    {
        SCOPED_TRACE (state == &parameterState ? "PARAM values" : "older attributes");
        const auto block = pluginStateBlock (*state);
        const auto file = getHomeFolder().getChildFile ("nan-in.state");
        ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
        const auto run = runTool ({ "--bars", "1", "--state-in", file.getFullPathName(), "--state-out", saved });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
        expectDefaults (run.lines);

        const auto again = runTool ({ "--bars", "1", "--state-in", saved });
        ASSERT_EQ (again.exitCode, 0) << again.lines.joinIntoString ("\n");
        expectDefaults (again.lines);
    }
}
} // namespace

namespace
{
using HostToolNameTest = HostedPluginTest;

// The plug-in's "DravoState" in a state file the tool saved, as the plug-in reads it; null when
// the plug-in would refuse it.
std::unique_ptr<juce::XmlElement> dravoStateOf (const juce::File& file)
{
    juce::MemoryBlock saved;
    if (! file.loadFileAsData (saved))
        return {};
    const auto envelope = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto* component = envelope != nullptr ? envelope->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock pluginState;
    pluginState.fromBase64Encoding (component->getAllSubText());
    juce::String reason;
    auto state = Dravo::readHostStateElement (pluginState.getData(), pluginState.getSize(), reason);
    EXPECT_NE (state, nullptr) << reason;
    return state;
}

// A song whose section and pattern are named with a character beyond U+FFFF, written raw or as
// its two \u escapes: saved by the built plug-in, loaded and saved again three times, each load
// is taken and the last state names both exactly as the song did. A name of 64 drums is the 256
// bytes a portable project's name may take, which its halves (six bytes a drum) would exceed.
TEST_F (HostToolNameTest, NamesBeyondTheBasicPlaneSurviveThreeSavesAndLoadsOfTheState)
{
    const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81"));
    const struct
    {
        juce::String section, pattern;
    } names[]
        = { { "Intro " + drum, "Groove " + drum }, { juce::String::repeatedString (drum, 64), juce::String::repeatedString (drum, 50) } };

    for (const auto& name : names)
    {
        for (const bool asEscapes : { false, true })
        {
            SCOPED_TRACE (name.section + (asEscapes ? ", as \\u escapes" : ", raw"));
            const auto quoted
                = [&] (const juce::String& text) { return (asEscapes ? text.replace (drum, "\\ud83e\\udd41") : text).quoted(); };
            const auto song = getHomeFolder().getChildFile ("song.json");
            ASSERT_TRUE (song.replaceWithText ("{\"sections\": [{\"name\": " + quoted (name.section) + ", \"sequence\": [{\"name\": "
                                               + quoted (name.pattern) + ", \"instruments\": {\"BD\": \"x...x...x...x...\"}}]}]}"));

            auto state = getHomeFolder().getChildFile ("s1.state");
            const auto saving = runTool ({ "--song", song.getFullPathName(), "--bars", "1", "--state-out", state.getFullPathName() });
            ASSERT_EQ (saving.exitCode, 0) << saving.lines.joinIntoString ("\n");
            for (int load = 2; load <= 4; ++load)
            {
                const auto next = getHomeFolder().getChildFile ("s" + juce::String (load) + ".state");
                const auto run = runTool ({ "--state-in", state.getFullPathName(), "--bars", "1", "--state-out", next.getFullPathName() });
                ASSERT_EQ (run.exitCode, 0) << "load " << (load - 1) << "\n" << run.lines.joinIntoString ("\n");
                EXPECT_TRUE (hasLineMatching (run.lines, R"(^sample=72000 note-on ch=10 note=36 vel=110 bar=1 beat=4 drum="Kick Drum"$)"))
                    << run.lines.joinIntoString ("\n");
                state = next;
            }

            const auto last = dravoStateOf (state);
            ASSERT_NE (last, nullptr);
            EXPECT_EQ (last->getStringAttribute ("selectedSection"), name.section);
            SongMode::SectionedProject saved;
            juce::String error;
            const auto* sections = last->getChildByName ("SectionedProject");
            ASSERT_NE (sections, nullptr);
            ASSERT_TRUE (SongMode::parseSectionedProject (saved, sections->getStringAttribute ("jsonPayload"), error)) << error;
            ASSERT_EQ (saved.sections.size(), 1u);
            EXPECT_EQ (saved.sections[0].name, name.section);
            ASSERT_EQ (saved.sections[0].sequence.patterns.size(), 1u);
            EXPECT_EQ (juce::String (saved.sections[0].sequence.patterns[0].name), name.pattern);
            EXPECT_EQ (runTool ({ "--state-in", state.getFullPathName(), "--bars", "1" }).exitCode, 0) << "the last state loads too";
        }
    }
}
} // namespace

namespace
{
using HostToolGrooveTest = HostedPluginTest;

// The MIDI lines of a run: what the plug-in played, at which sample.
juce::StringArray midiLines (const juce::StringArray& lines)
{
    juce::StringArray midi;
    for (const auto& line : lines)
        if (line.startsWith ("sample="))
            midi.add (line);
    return midi;
}

// Swing and drift sound the same at any buffer size: Humanize 0.5 delays the hi-hat of step 1
// (due at sample 6000) to 8250 with blocks of 1 to 4096 samples, and with Humanize, Drift and
// Chaos the plug-in plays the same MIDI through a section change and the song's loop.
TEST_F (HostToolGrooveTest, SwingAndDriftKeepTheirTimingAtAnyBlockSize)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sections": [
        {"name": "Verse", "sequence": [{"name": "Hats", "instruments": {"BD": "x..3x...x.[xgx]x...", "CH": "xxxxxxxxxxxxxxxx"}}]},
        {"name": "Break", "sequence": [{"name": "Toms", "instruments": {"D1": "x.x.x.x.x.x.x.x.x.x.x.x.", "SN": "....x.......x..g"}}]}]})"));

    juce::StringArray reference;
    for (const auto* blockSize : { "1", "64", "256", "4096" })
    {
        SCOPED_TRACE (std::string ("block size ") + blockSize);
        const auto swung
            = runTool ({ "--song", song.getFullPathName(), "--bars", "1", "--block-size", blockSize, "--param", "humanize=0.5" });
        ASSERT_EQ (swung.exitCode, 0) << swung.lines.joinIntoString ("\n");
        EXPECT_TRUE (hasLineMatching (swung.lines, R"(^sample=8250 note-on ch=10 note=42 )")) << swung.lines.joinIntoString ("\n");

        const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "3", "--block-size", blockSize, "--param", "humanize=0.5",
                                    "--param", "drift=0.7", "--param", "chaos=0.4", "--param", "activeChainSlot=Auto-Advance" });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
        if (reference.isEmpty())
        {
            reference = midiLines (run.lines);
            EXPECT_GT (reference.size(), 60);
            continue;
        }
        EXPECT_EQ (midiLines (run.lines), reference);
    }
}

using HostToolParameterTest = HostedPluginTest;

// A --param value is a number in the units the report prints, a switch's word or a choice's text;
// anything else ends the run before it plays, with a message that names the parameter and says
// what is wrong, never a parameter quietly set to 0.
TEST_F (HostToolParameterTest, RefusesValuesItCannotReadAndNamesTheParameter)
{
    const auto song = juce::File (DRAVO_SOURCE_DIR).getChildFile ("resources/two-section-song.json").getFullPathName();
    const ToolCase cases[] = {
        { "a word that names no speed",
          { "--param", "speed=banana" },
          2,
          { R"(^dravo-host: error: --param speed: "banana" is neither a number nor one of its choices \("1/8", "1/8T", "1/16", "1/16T", "1/32"\)$)" } },
        { "a speed by its name, in another case",
          { "--bars", "1", "--param", "speed=1/16t" },
          0,
          { R"(^parameter id=speed .* value=3 text="1/16T"$)" } },
        { "a word for a switch",
          { "--param", "muteBD=banana" },
          2,
          { R"(^dravo-host: error: --param muteBD: "banana" is neither a number nor a switch word \(on/off, true/false, yes/no\)$)" } },
        { "maybe for the fill", { "--param", "fillMode=maybe" }, 2, { R"(^dravo-host: error: --param fillMode: "maybe" is neither )" } },
        { "a section the song lacks",
          { "--song", song, "--param", "activeChainSlot=Bridge" },
          2,
          { R"(^dravo-host: error: --param activeChainSlot: "Bridge" is neither a number nor one of its choices \("Verse", "Chorus", "Auto-Advance"\)$)" } },
        { "a number too large",
          { "--param", "humanize=1e999" },
          2,
          { R"(^dravo-host: error: --param humanize: "1e999" is too large a number )" } },
        { "a number too large for a switch",
          { "--param", "muteSN=-1e999" },
          2,
          { R"(^dravo-host: error: --param muteSN: "-1e999" is too large a number )" } },
        { "a number too close to 0",
          { "--param", "chaos=1e-999" },
          2,
          { R"(^dravo-host: error: --param chaos: "1e-999" is too close to 0 )" } },
        { "two signs", { "--param", "drift=+-1" }, 2, { R"(^dravo-host: error: --param drift: "\+-1" is no number$)" } },
        { "infinity", { "--param", "drift=inf" }, 2, { R"(^dravo-host: error: --param drift: "inf" is no number$)" } },
        { "switch words in any case",
          { "--bars", "1", "--param", "muteBD=YES", "--param", "muteSN=true", "--param", "muteCH=On", "--param", "fillMode=no" },
          0,
          { R"(^parameter id=muteBD .* value=1 text="On"$)", R"(^parameter id=muteSN .* value=1 text="On"$)",
            R"(^parameter id=muteCH .* value=1 text="On"$)", R"(^parameter id=fillMode .* value=0 text="Off"$)" } },
        { "a step between two sections",
          { "--song", song, "--param", "activeChainSlot=0.5" },
          2,
          { R"(^dravo-host: error: --param activeChainSlot: "0\.5" is no whole step \(its steps are counted 0 to 32\)$)" } },
        { "a switch half on",
          { "--param", "muteBD=0.5" },
          2,
          { R"(^dravo-host: error: --param muteBD: "0\.5" is no whole step \(its steps are counted 0 to 1\)$)" } },
        { "whole steps however written",
          { "--bars", "1", "--song", song, "--param", "activeChainSlot=1.0", "--param", "muteBD=1e0", "--param", "muteSN=-0" },
          0,
          { R"(^parameter id=activeChainSlot .* value=1 text="Chorus"$)", R"(^parameter id=muteBD .* value=1 text="On"$)",
            R"(^parameter id=muteSN .* value=0 text="Off"$)" } },
        { "a section by its text, in another case",
          { "--bars", "1", "--song", song, "--param", "activeChainSlot=chorus" },
          0,
          { R"(^parameter id=activeChainSlot .* value=1 text="Chorus"$)" } },
    };

    for (const auto& toolCase : cases)
        expectToolCase (toolCase);
}

// The Section as dravo-host sees it: 33 steps counted from 0 whatever the song, so a song's
// second section is the value 1 and Auto-Advance the last step.
TEST_F (HostToolParameterTest, ChoosesASectionByItsStep)
{
    const auto song = juce::File (DRAVO_SOURCE_DIR).getChildFile ("resources/two-section-song.json").getFullPathName();

    const auto chorus = runTool ({ "--song", song, "--param", "activeChainSlot=1", "--bars", "1" });
    ASSERT_EQ (chorus.exitCode, 0) << chorus.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (
        chorus.lines, R"(^parameter id=activeChainSlot vst3-id=\d+ name="Section" min=0 max=32 step=1 default=0 value=1 text="Chorus"$)"))
        << chorus.lines.joinIntoString ("\n");
    EXPECT_EQ (drumsPlayed (chorus.lines).count ("Open Hi-Hat"), 1u);
    EXPECT_EQ (drumsPlayed (chorus.lines).count ("Closed Hi-Hat"), 0u);

    const auto past = runTool ({ "--song", song, "--param", "activeChainSlot=2", "--bars", "1" });
    ASSERT_EQ (past.exitCode, 0) << past.lines.joinIntoString ("\n");
    EXPECT_TRUE (hasLineMatching (past.lines, R"(^parameter id=activeChainSlot .* value=2 text="Auto-Advance"$)"))
        << past.lines.joinIntoString ("\n");
}

// A state's parameter values are read as --param reads numbers; an empty value or one that is no
// number gives the parameter's default rather than 0, and one beyond every range is clamped.
TEST_F (HostToolParameterTest, ReadsAStatesParameterValuesAsTheCommandLineDoes)
{
    juce::XmlElement root ("DravoState");
    auto* tree = root.createNewChildElement ("DravoAPVTS");
    // A number with thousands of zeros after the point is tiny, however the reader's wider types fail it.
    const auto tiny = "0." + juce::String::repeatedString ("0", 6000) + "1";
    const std::pair<const char*, juce::String> values[] = { { "humanize", "0x1p-1" }, { "drift", " 0.25 " }, { "chaos", "banana" },
                                                            { "speed", "" },          { "muteBD", "1e999" }, { "muteSN", tiny } };
    for (const auto& [id, value] : values)
    {
        auto* parameter = tree->createNewChildElement ("PARAM");
        parameter->setAttribute ("id", id);
        parameter->setAttribute ("value", value);
    }
    const auto block = pluginStateBlock (root);
    const auto file = getHomeFolder().getChildFile ("values.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    const auto run = runTool ({ "--state-in", file.getFullPathName(), "--bars", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    for (const auto* line : { R"(^parameter id=humanize .* value=0\.5 )", R"(^parameter id=drift .* value=0\.25 )",
                              R"(^parameter id=chaos .* value=0 )", R"(^parameter id=speed .* value=2 text="1/16"$)",
                              R"(^parameter id=muteBD .* value=1 text="On"$)", R"(^parameter id=muteSN .* value=0 text="Off"$)" })
        EXPECT_TRUE (hasLineMatching (run.lines, line)) << line << " in:\n" << run.lines.joinIntoString ("\n");
}

// Every note-on in the MIDI file has exactly one note-off, also a note that ended long before the
// end of the run: a kick followed by a step that never plays (chance 0), and a closed hat on every
// other step.
TEST_F (HostToolParameterTest, MidiFileHasOneNoteOffForEachNoteOn)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sections": [{"name": "Gaps", "sequence": [{"name": "Beat",
        "instruments": {"BD": "xx..............", "CH": "x.x.x.x.x.x.x.x."},
        "probabilities": {"BD": [100, 0, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]}}]}]})"));
    const auto midiFile = getHomeFolder().getChildFile ("gaps.mid");

    const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "2", "--midi-out", midiFile.getFullPathName() });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

    juce::FileInputStream stream (midiFile);
    juce::MidiFile file;
    ASSERT_TRUE (stream.openedOk() && file.readFrom (stream));
    ASSERT_EQ (file.getNumTracks(), 2);

    auto notes = notesOf (*file.getTrack (1));

    ASSERT_EQ (notes.size(), 2u) << "the kick and the closed hat";
    for (const auto& [key, sequence] : notes)
    {
        SCOPED_TRACE ("channel " + std::to_string (key.first) + " note " + std::to_string (key.second));
        ASSERT_FALSE (sequence.empty());
        for (size_t i = 0; i < sequence.size(); ++i)
            EXPECT_EQ (sequence[i].on, i % 2 == 0) << "event " << i << " at tick " << sequence[i].tick;
        EXPECT_EQ (sequence.size() % 2, 0u) << "as many note-offs as note-ons";
    }
    EXPECT_EQ (notes[std::make_pair (10, 36)].size(), 2u * 2u) << "one kick a bar";
}
} // namespace

namespace
{
using HostToolSectionKnobsTest = HostedPluginTest;

// The plug-in's message thread runs in a real-time run, where it stores the host's moves into the
// song: "Section" makes its section the song's active one, with its own Humanize, and a knob set
// alone goes into the section that plays. The state saved after the run holds what played.
TEST_F (HostToolSectionKnobsTest, TheHostsSectionAndKnobReachTheSavedSongInARealTimeRun)
{
    const auto song = getHomeFolder().getChildFile ("four.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sectionPlaybackMode": "loopSection", "sections": [
        {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
        {"name": "Chorus", "humanize": 30, "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]}]})"));

    const struct
    {
        const char* param;
        int active;
        std::vector<float> humanize; // each section's, as saved
        double humanizeParameter;
    } cases[] = { { "activeChainSlot=Chorus", 2, { 0.0f, 0.0f, 0.3f }, 0.3 }, { "humanize=0.5", 0, { 0.5f, 0.0f, 0.3f }, 0.5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.param);
        const auto state = getHomeFolder().getChildFile ("after.state");
        const auto run = runTool (
            { "--song", song.getFullPathName(), "--param", c.param, "--realtime", "--bars", "2", "--state-out", state.getFullPathName() });
        ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");

        const auto saved = dravoStateOf (state);
        ASSERT_NE (saved, nullptr);
        SongMode::SectionedProject songSaved;
        juce::String error;
        const auto* sections = saved->getChildByName ("SectionedProject");
        ASSERT_NE (sections, nullptr);
        ASSERT_TRUE (SongMode::parseSectionedProject (songSaved, sections->getStringAttribute ("jsonPayload"), error)) << error;
        EXPECT_EQ (songSaved.activeSectionIndex, c.active);
        ASSERT_EQ (songSaved.sections.size(), 3u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_NEAR (songSaved.sections[i].knobs[SongMode::humanizeKnob], c.humanize[i], 1.0e-4f) << "section " << i;

        double humanize = -1.0;
        if (const auto* parameters = saved->getChildByName ("DravoAPVTS"))
            for (const auto* parameter : parameters->getChildIterator())
                if (parameter->getStringAttribute ("id") == "humanize")
                    humanize = parameter->getDoubleAttribute ("value");
        EXPECT_NEAR (humanize, c.humanizeParameter, 1.0e-4) << "the knob the state gives back";
    }
}
} // namespace
