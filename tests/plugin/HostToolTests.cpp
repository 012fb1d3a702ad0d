#include "HostedPluginTest.h"

#include <regex>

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
    if (!run.started)
        return run;

    run.lines = juce::StringArray::fromLines (process.readAllProcessOutput());
    process.waitForProcessToFinish (-1);
    run.exitCode = (int)process.getExitCode();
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

using HostToolTest = HostedPluginTest;

TEST_F (HostToolTest, ReportsThePluginItsParametersAndTheMidiItPassesOn)
{
    const auto missingBundle = getHomeFolder().getChildFile ("missing.vst3").getFullPathName();

    const ToolCase cases[] = {
        { "two bars with the defaults", { "--bars", "2" }, 0,
            { R"(^plugin name="Dravo" vendor="ZAVROK" version=\S+ bundle=".*Dravo\.vst3"$)",
                R"(^bus output index=0 name="Output" channels=2 layout="Stereo" enabled=yes$)", R"(^midi input=yes output=yes$)",
                R"(^program index=0 name="Default"$)",
                R"(^parameter id=speed vst3-id=\d+ name="Speed" min=0 max=4 step=continuous default=2 value=2 text="2"$)",
                R"(^parameter id=muteCH vst3-id=\d+ name="Mute Cl\. Hat" min=0 max=1 step=1 default=0 value=0 text="Off"$)",
                R"(^transport sample-rate=48000 block-size=512 tempo=120 start-ppq=0 playing=yes bars=2 samples=192000$)",
                R"(^summary events=\d+ note-on=\d+ note-off=\d+ other=\d+ samples=192000 blocks=375 output-peak=0$)" } },
        { "incoming MIDI with the transport stopped",
            { "--bars", "1", "--stopped", "--sample-rate", "44100", "--block-size", "100", "--midi-in", "150:note-on:10:36:90", "--midi-in",
                "150:note-off:10:36:0" },
            0,
            { R"(^sample=150 note-on ch=10 note=36 vel=90$)", R"(^sample=150 note-off ch=10 note=36 vel=0$)",
                R"(^summary events=2 note-on=1 note-off=1 other=0 samples=88200 blocks=882 output-peak=0$)" } },
        { "parameters set before the run", { "--bars", "1", "--param", "speed=3", "--param", "muteSN=on", "--param", "chaos=0.5" }, 0,
            { R"(^parameter id=speed .* value=3 text="3"$)", R"(^parameter id=muteSN .* value=1 text="On"$)",
                R"(^parameter id=chaos .* value=0\.5 text="0\.50"$)" } },
        { "help", { "--help" }, 0, { R"(^usage: dravo-host)", R"(--midi-in)" } },
        { "a bundle that is not there", { "--plugin", missingBundle }, 1,
            { R"(^dravo-host: error: cannot load the plug-in: .*missing\.vst3)" } },
        { "an unknown option", { "--frobnicate" }, 2, { R"(^dravo-host: error: unknown option "--frobnicate")" } },
        { "an unknown parameter", { "--param", "tempo=3" }, 2, { R"(^dravo-host: error: the plug-in has no parameter "tempo")" } },
        { "a malformed MIDI message", { "--midi-in", "12:note-on:17:36:90" }, 2, { R"(^dravo-host: error: --midi-in)" } },
    };

    for (const auto& toolCase : cases)
    {
        SCOPED_TRACE (toolCase.description);
        const auto run = runTool (toolCase.arguments);
        ASSERT_TRUE (run.started);

        EXPECT_EQ (run.exitCode, toolCase.exitCode) << run.lines.joinIntoString ("\n");
        for (const auto& pattern : toolCase.expectedLines)
            EXPECT_TRUE (hasLineMatching (run.lines, pattern)) << "no line matches " << pattern << " in:\n"
                                                               << run.lines.joinIntoString ("\n");
    }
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

// A song handed over with --song plays: kicks on every beat, the snare on two and four.
TEST_F (HostToolSongTest, PlaysASongGivenAsSectionsJson)
{
    const auto song = getHomeFolder().getChildFile ("song.json");
    ASSERT_TRUE (song.replaceWithText (R"({"sections": [{"name": "Verse", "sequence": [
        {"name": "Beat", "instruments": {"BD": "x...x...x...x...", "SN": "....x.......x..."}}]}]})"));

    const auto run = runTool ({ "--song", song.getFullPathName(), "--bars", "1" });
    ASSERT_EQ (run.exitCode, 0) << run.lines.joinIntoString ("\n");
    int noteOns = 0;
    for (const auto& line : run.lines)
        noteOns += line.contains (" note-on ") ? 1 : 0;
    EXPECT_EQ (noteOns, 6) << run.lines.joinIntoString ("\n"); // four kicks, two snares
    for (const auto* line : { R"(^sample=0 note-on ch=10 note=36 vel=110$)", R"(^sample=24000 note-on ch=10 note=38 vel=110$)",
                              R"(^sample=72000 note-on ch=10 note=38 vel=110$)" })
        EXPECT_TRUE (hasLineMatching (run.lines, line)) << line;

    EXPECT_EQ (runTool ({ "--song", getHomeFolder().getChildFile ("missing.json").getFullPathName() }).exitCode, 1);
}
} // namespace
