// A DAW learns that its project has unsaved changes when the instance's song changes, and only
// then: the built bundle in JUCE's VST3 hosting, which reports the plug-in's setDirty to its
// listeners. The plug-in tells it from the host's own thread, which on Linux is its message thread
// only while its window is open: these tests open it, and run on the virtual display.
#include "HostedMcpPeer.h"
#include "HostedPluginWindow.h"
#include "tests/support/HostDirtyCounter.h"
#include "HostedSongState.h"
#include "tests/support/StateBlocks.h"

#include <set>

namespace
{
class PluginHostDirtyTest : public HostedPluginTest
{
protected:
    void SetUp() override
    {
        HostedPluginTest::SetUp();
        if (! HostedPluginWindow::isDisplayAvailable())
            GTEST_SKIP() << "no X display: run the tests through tools/with-virtual-display.sh";
    }
};

// With the window closed the host is told of the change at once, from the plug-in's own message
// thread (JUCE's VST3 wrapper runs one while no window is attached), and once; opening the window
// tells it nothing more.
TEST_F (PluginHostDirtyTest, AChangeMadeWhileTheWindowIsClosedIsToldAtOnce)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());

    const auto read = peer.send ("get_json");
    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    project["sections"][0].getDynamicObject()->setProperty ("name", "Intro");
    const auto written
        = peer.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "intro" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    EXPECT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "told with the window closed";
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "told once for one change";

    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "opening the window tells the change again";
}

// The values the plug-in moves with the window closed reach JUCE's VST3 hosting only through
// process(), which it passes to the plug-in's controller but keeps out of its own parameter
// values; once the window is open the host's own values are the ones the plug-in plays, and the
// window's opening moved nothing the host had not moved or heard of.
TEST_F (PluginHostDirtyTest, ValuesMovedWhileTheWindowIsClosedReachTheHostOnceItOpens)
{
    const juce::String sections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
        {"name": "Intro", "humanize": 0, "speed": 2, "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Chorus", "humanize": 30, "speed": 3, "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]}]})";
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (sections));
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    host->getTransport().setPlaying (true);
    ASSERT_TRUE (peer.readSeveralTimes());
    const auto humanizeBefore = host->getParameterNormalised ("humanize");
    const auto speedBefore = host->getParameterNormalised ("speed");

    // An assistant makes Chorus the active section: "Section", Humanize and Speed move.
    const auto read = peer.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    project.getDynamicObject()->setProperty ("activeSectionIndex", 1);
    const auto written
        = peer.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "chorus" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    ASSERT_TRUE (peer.readSeveralTimes());
    processWithMessageLoop (*host, samplesPerBar);
    // What JUCE's hosting shows before the window opens (the values are the older ones there).
    EXPECT_EQ (host->getParameterNormalised ("humanize"), humanizeBefore);
    EXPECT_EQ (host->getParameterNormalised ("speed"), speedBefore);

    HostDirtyCounter heard (*host->getPlugin());
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());
    const auto near = [&] (const char* id, float value) {
        const auto held = host->getParameterNormalised (id);
        return held.has_value() && std::abs (*held - value) < 1.0e-4f;
    };
    EXPECT_TRUE (
        processUntil (*host, [&] { return near ("humanize", 0.3f) && near ("speed", 0.75f) && near ("activeChainSlot", 1.0f / 32); }))
        << "the host's own values once the window is open: humanize " << host->getParameterNormalised ("humanize").value_or (-1)
        << ", speed " << host->getParameterNormalised ("speed").value_or (-1) << ", section "
        << host->getParameterNormalised ("activeChainSlot").value_or (-1);
    ASSERT_TRUE (peer.readSeveralTimes());
    for (const auto& notice : heard.parameterNotices())
        EXPECT_NE (notice.kind, HostDirtyCounter::ParameterNotice::begin) << "a gesture the host would record, parameter " << notice.index;
    EXPECT_EQ (heard.count(), 0) << "opening the window is no change";
}

const juce::String twoSections = R"({"sectionPlaybackMode": 1, "sections": [
    {"name": "Verse", "sequence": [{"name": "A", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Chorus", "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})";

// Playing, reading over MCP and the host's own state loads tell the host nothing; a change of the
// song over MCP tells it once, however many reads follow.
TEST_F (PluginHostDirtyTest, OnlyAChangedSongTellsTheHostItsProjectChanged)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance()) << "the instance never published its presence";
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());

    // The host opens a session: the state it gives is what it has.
    host->setState (hostStateWithSong (twoSections));
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 0) << "a state load";

    // Eight bars through both sections, on Auto-Advance, with the message loop running.
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 1.0f));
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    processWithMessageLoop (*host, 8 * samplesPerBar);
    host->getTransport().setPlaying (false);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 0) << "playing and reading";

    // An assistant gives the first section a hi-hat.
    const auto read = peer.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    auto* pattern = project["sections"][0]["sequence"][0].getDynamicObject();
    ASSERT_NE (pattern, nullptr);
    auto* rows = new juce::DynamicObject();
    rows->setProperty ("CH", "x.x.x.x.x.x.x.x.");
    pattern->setProperty ("instruments", juce::var (rows));
    const auto written
        = peer.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "hat" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);

    EXPECT_TRUE (processUntil (*host, [&] { return told.count() > 0; })) << "a song changed over MCP";
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "told once for one change";

    // Listing the kits reads; switching the kit over MCP changes what the state holds, once.
    auto* noPayload = new juce::DynamicObject();
    ASSERT_TRUE ((bool) peer.send ("dravo_list_output_profiles", { { "payload", juce::var (noPayload) } })["ok"]);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 1) << "listing the kits";
    auto* kit = new juce::DynamicObject();
    kit->setProperty ("profileId", "multi_channel");
    const auto switched = peer.send ("dravo_set_active_output_profile", { { "payload", juce::var (kit) } });
    ASSERT_TRUE ((bool) switched["ok"]) << juce::JSON::toString (switched);
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 2) << "a kit switched over MCP, told once";

    // The host reopens the session it saved before: no change of the user's.
    host->setState (hostStateWithSong (twoSections));
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_EQ (told.count(), 2) << "a state load";
}

// An assistant's change of one knob alone, in a section that is not the active one (so that no host
// parameter moves with it), with the window closed: each one is told, whichever knob it is.
TEST_F (PluginHostDirtyTest, AnAssistantsChangeOfAnyOneKnobAloneIsTold)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
        {"name": "Verse", "sequence": [{"name": "A", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Chorus", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0,
         "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})"));
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    ASSERT_TRUE (peer.readSeveralTimes());
    HostDirtyCounter told (*host->getPlugin());

    struct Change
    {
        const char* knob;
        int value;
    };
    int expected = 0;
    for (const auto& change : { Change { "speed", 3 }, Change { "humanize", 40 }, Change { "drift", 25 }, Change { "chaos", 35 } })
    {
        SCOPED_TRACE (change.knob);
        const auto read = peer.send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        ASSERT_EQ (project["sections"].size(), 2) << "the song the host gave";
        project["sections"][1].getDynamicObject()->setProperty (change.knob, change.value);
        const auto written = peer.send (
            "set_json",
            { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", juce::String ("one-") + change.knob } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        EXPECT_EQ ((int) written["project"]["sections"][1][change.knob], change.value);
        ++expected;
        EXPECT_TRUE (processUntil (*host, [&] { return told.count() >= expected; })) << "told with the window closed";
        ASSERT_TRUE (peer.readSeveralTimes());
        EXPECT_EQ (told.count(), expected) << "told once";
        expected = told.count();
    }
}

// Two names of a section that a fingerprint of the song taken a word at a time with a 64-bit
// multiply maps to the same value (found in a few ten thousand tries): the second rename is a
// change like any other, and the host is told of it.
TEST_F (PluginHostDirtyTest, ARenameToANameMadeToCollideIsStillTold)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    host->setState (hostStateWithSong (R"({"sectionPlaybackMode": "advanceSections", "sections": [
        {"name": "Verse", "sequence": [{"name": "A", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Chorus", "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})"));
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    ASSERT_TRUE (peer.readSeveralTimes());
    HostDirtyCounter told (*host->getPlugin());

    int expected = 0;
    for (const char* name : { "Verse number one", "ScZh_Ownv-K7g5ez" })
    {
        SCOPED_TRACE (name);
        const auto read = peer.send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        ASSERT_EQ (project["sections"].size(), 2) << "the song the host gave";
        ASSERT_EQ (project["sectionPlaybackMode"].toString(), "advanceSections");
        project["sections"][0].getDynamicObject()->setProperty ("name", name);
        const auto written = peer.send (
            "set_json",
            { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "rename-" + juce::String (expected) } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        ++expected;
        EXPECT_TRUE (processUntil (*host, [&] { return told.count() >= expected; })) << "the rename is told";
        ASSERT_TRUE (peer.readSeveralTimes());
        expected = told.count();
    }
    EXPECT_EQ (told.count(), 2);
}

// A burst of changes over MCP tells the host far fewer times than there were changes, and at
// least once after the last.
TEST_F (PluginHostDirtyTest, ABurstOfChangesOverMcpIsNotAStormOfNotices)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    HostDirtyCounter told (*host->getPlugin());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    HostedPluginWindow window (*host->getPlugin());
    ASSERT_TRUE (window.isOpen());

    // Twenty renames of the first section, each from the revision the one before makes, written
    // at once: the bridge takes them in name order at its next tick or two.
    const auto read = peer.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]);
    const auto revision = (juce::int64) read["revision"];
    constexpr int changes = 20;
    std::vector<juce::File> answers;
    for (int i = 0; i < changes; ++i)
    {
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        project["sections"][0].getDynamicObject()->setProperty ("name", "Take " + juce::String (i + 1));
        const auto id = "burst-" + juce::String (i).paddedLeft ('0', 2);
        answers.push_back (peer.ask (id, "set_json", { { "project", project }, { "expectedRevision", revision + i }, { "changeId", id } }));
    }
    for (const auto& file : answers)
    {
        const auto answer = peer.answer (file);
        ASSERT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
    }
    ASSERT_TRUE (peer.readSeveralTimes());
    EXPECT_GE (told.count(), 1) << "the renames";
    // At most one notice per comparison that saw a change; the bridge applies the burst within a
    // tick or two of its own.
    EXPECT_LE (told.count(), changes / 4);
}
} // namespace

// An unwritten edit in the session (the state holds it, with the song before it) while the host's
// automation runs a pass: "Section" as Qtractor writes it (the step numbers 0, 1, 2 and 3) and
// Humanize, and the host reads the state at the start of every bar and gives it back at its end.
// The host is told nothing, and the edit stays unwritten with its baseline.
TEST_F (PluginHostDirtyTest, AnAutomationPassOverAnUnwrittenEditTellsTheHostNothing)
{
    const auto host = loadDravo (48000.0, 512);
    ASSERT_NE (host, nullptr);
    const juce::String written = R"({"sections": [
        {"name": "Verse", "sequence": [{"name": "A", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Chorus", "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})";
    const juce::String edited = R"({"sections": [
        {"name": "Verse", "sequence": [{"name": "A", "instruments": {"BD": "x...x...x...x...", "CH": "x.x.x.x.x.x.x.x."}}]},
        {"name": "Chorus", "sequence": [{"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})";
    juce::XmlElement session ("DravoState");
    session.setAttribute ("patternBufferDirty", "1");
    session.createNewChildElement ("DirtyProjectBaseline")->setAttribute ("jsonPayload", written);
    session.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", edited);
    host->setState (DravoTest::hostStateAround (DravoTest::stateBlockOf (session)));
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 0.0f));
    host->processBlock (host->getBlockSize());

    const auto holdsTheEdit = [&] {
        const auto state = DravoTest::stateInsideHostState (host->getState());
        return state != nullptr && state->getBoolAttribute ("patternBufferDirty")
            && state->getChildByName ("DirtyProjectBaseline") != nullptr
            && state->getChildByName ("SectionedProject")->getStringAttribute ("jsonPayload").contains ("x.x.x.x.x.x.x.x.");
    };
    ASSERT_TRUE (holdsTheEdit());
    HostedMcpPeer peer (getHomeFolder(), *host);
    ASSERT_TRUE (peer.findInstance());
    ASSERT_TRUE (peer.readSeveralTimes());
    HostDirtyCounter told (*host->getPlugin());

    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    const float sectionCurve[] = { 0.0f, 1.0f, 2.0f, 3.0f };
    for (int bar = 0; bar < 8; ++bar)
    {
        SCOPED_TRACE ("bar " + std::to_string (bar + 1));
        const auto state = host->getState();
        ASSERT_TRUE (host->sendParameterNormalisedUnchecked ("activeChainSlot", sectionCurve[bar % 4]));
        ASSERT_TRUE (host->setParameterNormalised ("humanize", bar % 2 == 0 ? 0.7f : 0.3f));
        processWithMessageLoop (*host, samplesPerBar);
        ASSERT_TRUE (peer.readSeveralTimes()); // the comparison that tells the host runs
        host->setState (state);
    }
    host->getTransport().setPlaying (false);
    ASSERT_TRUE (peer.readSeveralTimes());

    EXPECT_EQ (told.count(), 0) << "the host's own moves and reloads";
    EXPECT_TRUE (holdsTheEdit());
}

// The host chooses Verse while a DAW's audio thread plays: the block that sees the choice moves
// Speed and Humanize to Verse's, which reaches JUCE 7's hosting only from process(), kept out of
// its own values. With the window open the host's own values are Verse's soon after; with it
// closed they are once the window opens. Either way no gesture: nothing the host would record.
TEST_F (PluginHostDirtyTest, KnobsMovedByTheAudioThreadForTheHostsChoiceReachTheHostsOwnValues)
{
    const juce::String sections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
        {"name": "Intro", "humanize": 0, "speed": 2, "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "humanize": 10, "speed": 0, "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]}]})";
    for (const bool openFirst : { true, false })
    {
        SCOPED_TRACE (openFirst ? "window open" : "window closed, then opened");
        const auto host = loadDravo (48000.0, 512);
        ASSERT_NE (host, nullptr);
        host->setState (hostStateWithSong (sections));
        HostDirtyCounter heard (*host->getPlugin());
        auto window = openFirst ? std::make_unique<HostedPluginWindow> (*host->getPlugin()) : nullptr;
        ASSERT_TRUE (window == nullptr || window->isOpen());
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        ASSERT_EQ (playBarsOnAnAudioThread (*host, 1), std::set<int> { 36 }) << "Intro plays";
        ASSERT_NEAR (host->getParameterNormalised ("speed").value_or (-1), 0.5f, 1.0e-4f) << "Intro's 1/16";

        ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 1.0f / 32));
        EXPECT_EQ (playBarsOnAnAudioThread (*host, 2), std::set<int> { 38 }) << "Verse plays";
        if (window == nullptr)
        {
            // What JUCE's hosting shows with the window closed: the values before the choice.
            EXPECT_NEAR (host->getParameterNormalised ("speed").value_or (-1), 0.5f, 1.0e-4f);
            EXPECT_NEAR (host->getParameterNormalised ("humanize").value_or (-1), 0.0f, 1.0e-4f);
            window = std::make_unique<HostedPluginWindow> (*host->getPlugin());
            ASSERT_TRUE (window->isOpen());
        }

        const auto near = [&] (const char* id, float value) {
            const auto held = host->getParameterNormalised (id);
            return held.has_value() && std::abs (*held - value) < 1.0e-4f;
        };
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! (near ("speed", 0.0f) && near ("humanize", 0.1f)) && juce::Time::getMillisecondCounter() < deadline)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        EXPECT_TRUE (near ("speed", 0.0f) && near ("humanize", 0.1f) && near ("activeChainSlot", 1.0f / 32))
            << "the host's own values: speed " << host->getParameterNormalised ("speed").value_or (-1) << ", humanize "
            << host->getParameterNormalised ("humanize").value_or (-1) << ", section "
            << host->getParameterNormalised ("activeChainSlot").value_or (-1);
        EXPECT_EQ (playBarsOnAnAudioThread (*host, 1), std::set<int> { 38 }) << "Verse plays on";
        for (const auto& notice : heard.parameterNotices())
            EXPECT_NE (notice.kind, HostDirtyCounter::ParameterNotice::begin)
                << "a gesture the host would record, parameter " << notice.index;
        EXPECT_EQ (heard.count(), 0) << "the host's own choice is no unsaved change";
    }
}
