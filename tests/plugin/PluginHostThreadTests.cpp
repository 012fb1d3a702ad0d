// The host hears of the plug-in's own parameter moves, parameter names and unsaved changes only on
// the thread it drives the plug-in from: the built bundle in a VST3 host of our own, without the
// plug-in's window (on Linux, JUCE then runs a message thread of its own, which no DAW knows).
// Moves made there reach the host through process(), as VST3 has a plug-in report the parameters
// it changes itself.
#include "DirectVst3Host.h"
#include "HostedMcpPeer.h"
#include "tests/support/ProjectJsonEdits.h"
#include "tests/support/StateBlocks.h"

#include <csignal>
#include <fstream>
#include <iostream>
#include <system_error>
#include <unistd.h>

namespace
{
// One drum per section, so the notes played name the section: Intro kicks (36), Verse snares (38),
// Chorus open hats (46), Outro closed hats (42); each with knobs of its own.
const juce::String fourSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "humanize": 0, "speed": 2, "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "humanize": 10, "speed": 2, "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
    {"name": "Chorus", "humanize": 30, "speed": 3, "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]},
    {"name": "Outro", "humanize": 40, "speed": 2, "sequence": [{"name": "o", "instruments": {"CH": "x...x...x...x..."}}]}]})";

constexpr double stepOfSection = 1.0 / 32; // 32 sections a host can choose, then Auto-Advance

juce::MemoryBlock stateWithSong (const juce::String& song = fourSections)
{
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", song);
    return DravoTest::stateBlockOf (state);
}

using PluginHostThreadTest = HostedPluginTest;

class Session
{
public:
    explicit Session (const juce::File& homeFolder) : home (homeFolder) {}

    // Processes blocks, as a DAW's audio thread does beside its main thread, until the condition
    // holds; false when it still does not after 20 s.
    bool processUntil (const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            host.processBlock();
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto response = writeMcpRequest (instance, "direct-" + juce::String (++sent), operation, members);
        if (! processUntil ([&] { return response.existsAsFile(); }))
            return {};
        return juce::JSON::parse (response.loadFileAsString());
    }

    // Without a song, the instance starts as a DAW inserts it: an empty pattern.
    bool start (const juce::String& song = fourSections)
    {
        if (const auto loaded = host.load (juce::File (DRAVO_TEST_BUNDLE)); loaded.failed())
        {
            ADD_FAILURE() << loaded.getErrorMessage();
            return false;
        }
        if (song.isNotEmpty())
            host.setState (stateWithSong (song));
        host.setPlaying (true);
        return processUntil ([&] {
            instance = publishedMcpInstance (home);
            return instance != juce::File();
        });
    }

    // The drums of the next full bar.
    std::set<int> drumsOfTheNextBar()
    {
        host.takeNotesPlayed();
        for (int block = 0; block * 512 < 2 * HostedPluginTest::samplesPerBar; ++block)
            host.processBlock();
        host.takeNotesPlayed(); // the bar a change may land in
        for (int block = 0; block * 512 < HostedPluginTest::samplesPerBar; ++block)
            host.processBlock();
        return host.takeNotesPlayed();
    }

    // Whether the host holds every knob as the plug-in's state does; the differences otherwise.
    juce::String knobsTheHostMissed()
    {
        const std::map<juce::String, juce::String> titles {
            { "humanize", "Humanize" }, { "drift", "Drift" }, { "chaos", "Chaos" }, { "speed", "Speed" }
        };
        juce::StringArray missed;
        for (const auto& [id, value] : DirectVst3Host::knobsInState (host.getState()))
        {
            const auto held = host.hostValue (titles.at (id));
            if (! held.has_value() || std::abs (*held - value) > 1.0e-4)
                missed.add (id + ": plug-in " + juce::String (value) + ", host " + (held ? juce::String (*held) : "none"));
        }
        return missed.joinIntoString ("; ");
    }

    // The song as get_json reads it, changed and sent back by set_json.
    void change (const std::function<void (juce::var&)>& edit)
    {
        const auto read = send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        edit (project);
        const auto written = send (
            "set_json",
            { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "change-" + juce::String (++changes) } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    }

    bool holds (const juce::String& title, double value)
    {
        const auto held = host.hostValue (title);
        return held.has_value() && std::abs (*held - value) < 1.0e-4;
    }

    DirectVst3Host host;

private:
    juce::File home, instance;
    int sent = 0, changes = 0;
};

// The host heard of exactly the moved parameters, from process(), and holds their values; the
// others keep the values they had (`values`, by title, before the change).
void expectTheHostHeard (Session& session, size_t from, const std::map<juce::String, double>& moved, std::map<juce::String, double> values)
{
    juce::StringArray expected;
    for (const auto& [title, value] : moved)
    {
        expected.add (title + ": reported");
        values[title] = value;
    }
    EXPECT_EQ (session.host.noticesSince (from), expected.isEmpty() ? juce::String ("nothing") : expected.joinIntoString ("; "))
        << "what the host heard";
    for (const auto& [title, value] : values)
        EXPECT_NEAR (session.host.hostValue (title).value_or (-1.0), value, 1.0e-4) << title;
}

// Each way the instance moves the host's parameters, window closed: the host hears every call on
// its own thread, learns every moved value, and what plays follows.
TEST_F (PluginHostThreadTest, MovesWithTheWindowClosedReachTheHostOnItsThreadAndThroughProcess)
{
    const struct
    {
        const char* what;
        std::function<void (Session&)> move;
        std::map<juce::String, double> learned; // by title, what the host must hold afterwards
        std::set<int> drums; // of a bar after; none to leave unchecked
        const char* heard = nullptr; // what the host hears of its parameters, where that is known
    } cases[] = {
        { "an assistant makes Chorus the active section",
          [] (Session& s) {
              const auto read = s.send ("get_json");
              ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
              auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
              project.getDynamicObject()->setProperty ("activeSectionIndex", 2);
              const auto written
                  = s.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "chorus" } });
              ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
          },
          { { "Section", 2 * stepOfSection }, { "Humanize", 0.3 }, { "Speed", 0.75 } },
          { 46 } },
        { "an assistant renames Chorus",
          [] (Session& s) {
              const auto read = s.send ("get_json");
              ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
              auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
              project["sections"][2].getDynamicObject()->setProperty ("name", "Refrain");
              const auto written
                  = s.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "refrain" } });
              ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
          },
          {},
          { 36 },
          "nothing" },
        { "the host chooses Verse",
          [] (Session& s) { s.host.moveParameter ("Section", stepOfSection); },
          { { "Section", stepOfSection } },
          { 38 } },
        { "a state with the knobs as older versions wrote them",
          [] (Session& s) {
              juce::XmlElement state ("DravoState");
              state.setAttribute ("humanize", "0.25");
              state.setAttribute ("analogueDrift", "0.5");
              state.setAttribute ("chaos", "0");
              state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", fourSections);
              s.host.setState (DravoTest::stateBlockOf (state));
          },
          { { "Humanize", 0.25 }, { "Drift", 0.5 } },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session session (getHomeFolder());
        ASSERT_TRUE (session.start()) << "the instance never published its presence";
        ASSERT_EQ (session.drumsOfTheNextBar(), std::set<int> { 36 }) << "Intro plays";

        const auto from = session.host.noticeCount();
        ASSERT_NO_FATAL_FAILURE (c.move (session));
        EXPECT_TRUE (session.processUntil ([&] {
            for (const auto& [title, value] : c.learned)
                if (! session.holds (title, value))
                    return false;
            return true;
        })) << "the host never learned the moved values";
        // The instance's timers have run a few rounds: whatever follows the move has moved.
        for (int read = 0; read < 5; ++read)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        const auto drums = session.drumsOfTheNextBar(); // blocks enough for any report to land
        if (! c.drums.empty())
        {
            EXPECT_EQ (drums, c.drums);
        }
        EXPECT_EQ (session.knobsTheHostMissed(), "") << "every knob the plug-in holds, the host holds";
        if (c.heard != nullptr)
        {
            EXPECT_EQ (session.host.noticesSince (from), c.heard) << "what the host heard";
        }
        EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
    }
}

// An assistant chooses one section after another while the host plays. The song and the knobs
// reach the audio thread in one moment: no section takes the knobs of the one chosen, as a host's
// move of the section still playing, and the host hears each knob that changes once. Long chains
// make each change slow to prepare, so that blocks run while it is under way.
TEST_F (PluginHostThreadTest, AnAssistantsChoiceOfSectionLeavesEverySectionsOwnKnobs)
{
    auto song = juce::JSON::parse (fourSections);
    for (auto& section : *song["sections"].getArray())
    {
        auto* chain = section["sequence"].getArray();
        while (chain->size() < 16)
            chain->add (juce::JSON::parse (juce::JSON::toString ((*chain)[0])));
    }
    const struct
    {
        int humanize, speed, drum;
    } sections[] = { { 0, 2, 36 }, { 10, 2, 38 }, { 30, 3, 46 }, { 40, 2, 42 } };
    const auto speedValue = [] (int speed) { return speed / 4.0; }; // five steps, 1/8 to 1/32

    Session session (getHomeFolder());
    ASSERT_TRUE (session.start (juce::JSON::toString (song)));
    ASSERT_EQ (session.drumsOfTheNextBar(), std::set<int> { 36 }) << "Intro plays";
    int was = 0;
    for (const int chosen : { 2, 1, 3, 0, 2, 3, 1 })
    {
        SCOPED_TRACE ("section " + std::to_string (chosen));
        std::map<juce::String, double> values;
        for (const auto& title : { "Section", "Humanize", "Drift", "Chaos", "Speed" })
            values[title] = session.host.hostValue (title).value_or (-1.0);
        const auto from = session.host.noticeCount();

        ASSERT_NO_FATAL_FAILURE (
            session.change ([chosen] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", chosen); }));
        for (int round = 0; round < 5; ++round)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        EXPECT_EQ (session.drumsOfTheNextBar(), std::set<int> { sections[chosen].drum });

        const auto read = session.send ("get_json")["project"]["sections"];
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ ((int) read[i]["humanize"], sections[i].humanize) << read[i]["name"].toString();
            EXPECT_EQ ((int) read[i]["speed"], sections[i].speed) << read[i]["name"].toString();
        }
        std::map<juce::String, double> moved { { "Section", chosen * stepOfSection } };
        if (sections[chosen].humanize != sections[was].humanize)
            moved["Humanize"] = sections[chosen].humanize / 100.0;
        if (sections[chosen].speed != sections[was].speed)
            moved["Speed"] = speedValue (sections[chosen].speed);
        expectTheHostHeard (session, from, moved, values);
        EXPECT_EQ (session.knobsTheHostMissed(), "");
        was = chosen;
    }
    EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
}

// A change that alters what a parameter stands for moves that parameter, once, and no other: with
// the window closed the host hears each moved value reported from process(), and nothing else.
TEST_F (PluginHostThreadTest, AnAssistantsChangeMovesOnlyTheParametersItChanged)
{
    // No knobs of their own, so the host's Humanize is all that differs.
    const juce::String song = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
        {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
        {"name": "Chorus", "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]},
        {"name": "Outro", "sequence": [{"name": "o", "instruments": {"CH": "x...x...x...x..."}}]}]})";

    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        std::map<juce::String, double> moved; // normalised values afterwards, by title
        std::set<int> drums; // of a bar after
    } cases[] = {
        { "the active section's humanize to 30 %",
          [] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("humanize", 30); },
          { { "Humanize", 0.3 } },
          { 46 } },
        { "the active section's speed to 1/8",
          [] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("speed", 0); },
          { { "Speed", 0.0 } },
          { 46 } },
        { "Verse made the active section",
          [] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 1); },
          { { "Section", stepOfSection }, { "Humanize", 0.0 } },
          { 38 } },
        { "the playback mode to Auto-Advance",
          [] (juce::var& p) { p.getDynamicObject()->setProperty ("sectionPlaybackMode", "advanceSections"); },
          { { "Section", 1.0 } },
          {} },
        { "the Chorus pattern's hats to snares",
          [] (juce::var& p) {
              auto* rows = new juce::DynamicObject();
              rows->setProperty ("SN", "x...x...x...x...");
              p["sections"][2]["sequence"][0].getDynamicObject()->setProperty ("instruments", juce::var (rows));
          },
          {},
          { 38 } },
    };
    const juce::StringArray titles { "Section", "Humanize", "Drift", "Chaos", "Speed", "Chaotic Fill" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session session (getHomeFolder());
        ASSERT_TRUE (session.start (song));
        // The host has chosen Chorus and Humanize 0.5, and plays.
        session.host.moveParameter ("Section", 2 * stepOfSection);
        session.host.moveParameter ("Humanize", 0.5);
        ASSERT_EQ (session.drumsOfTheNextBar(), std::set<int> { 46 }) << "the host's Chorus plays";
        for (int read = 0; read < 5; ++read)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);

        std::map<juce::String, double> values;
        for (const auto& title : titles)
            values[title] = session.host.hostValue (title).value_or (-1.0);
        const auto from = session.host.noticeCount();

        ASSERT_NO_FATAL_FAILURE (session.change (c.change));
        for (int read = 0; read < 5; ++read)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        const auto drums = session.drumsOfTheNextBar(); // blocks enough for any report to land

        expectTheHostHeard (session, from, c.moved, values);
        if (! c.drums.empty())
        {
            EXPECT_EQ (drums, c.drums);
        }
        EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
    }
}

// With the window closed, what changes the host's state is told at once (setDirty, from the
// plug-in's own message thread: no DAW edit comes from there); what the host moves itself is not.
TEST_F (PluginHostThreadTest, WithTheWindowClosedTheHostLearnsOfUnsavedChangesAtOnce)
{
    const struct
    {
        const char* what;
        std::function<void (Session&)> move;
        bool unsaved;
    } cases[] = {
        { "an assistant renames Chorus",
          [] (Session& s) { s.change ([] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("name", "Refrain"); }); },
          true },
        { "an assistant sets the playing section's humanize",
          [] (Session& s) { s.change ([] (juce::var& p) { p["sections"][0].getDynamicObject()->setProperty ("humanize", 20); }); }, true },
        { "an assistant makes Chorus the active section",
          [] (Session& s) { s.change ([] (juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 2); }); }, true },
        { "the host chooses Verse", [] (Session& s) { s.host.moveParameter ("Section", stepOfSection); }, false },
        { "the host moves Humanize", [] (Session& s) { s.host.moveParameter ("Humanize", 0.5); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Session session (getHomeFolder());
        ASSERT_TRUE (session.start()) << "the instance never published its presence";
        ASSERT_EQ (session.drumsOfTheNextBar(), std::set<int> { 36 }) << "Intro plays";
        for (int read = 0; read < 5; ++read)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        const auto before = session.host.dirtyCount();

        ASSERT_NO_FATAL_FAILURE (c.move (session));
        if (c.unsaved)
        {
            EXPECT_TRUE (session.processUntil ([&] { return session.host.dirtyCount() > before; })) << "never told";
        }
        for (int read = 0; read < 5; ++read)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        session.drumsOfTheNextBar();
        EXPECT_EQ (session.host.dirtyCount() - before, c.unsaved ? 1 : 0) << "setDirty calls";
        EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
    }
}

// The pids cgroup hierarchy (cgroup v1), where a test may cap the tasks of its own process; none
// where there is no such hierarchy or it is not writable here.
juce::File writablePidsCgroups()
{
    const juce::File root ("/sys/fs/cgroup/pids");
    return root.getChildFile ("cgroup.procs").existsAsFile() && ::access (root.getFullPathName().toRawUTF8(), W_OK) == 0 ? root
                                                                                                                         : juce::File();
}

const char* const threadLimitGroupPrefix = "dravo-thread-limit-";

// Run in a process of its own: the instance plays Intro, then its process may start no thread
// more, and an assistant makes Chorus the active section, which moves "Section" and the knobs from
// the plug-in's own message thread. What went wrong, or nothing.
juce::String chooseChorusWithNoThreadToBeHad (const juce::File& home)
{
    const auto group = writablePidsCgroups().getChildFile (threadLimitGroupPrefix + juce::String ((int) ::getpid()));
    if (! group.createDirectory())
        return "cannot make the cgroup " + group.getFullPathName();
    // Written in place: a cgroup's files take no replacement by rename.
    const auto writeTo = [] (const juce::File& file, const juce::String& text) {
        std::ofstream out (file.getFullPathName().toStdString());
        out << text << std::flush;
        return out.good();
    };
    const auto write = [&] (const char* file, const juce::String& text) { return writeTo (group.getChildFile (file), text); };
    {
        Session session (home);
        if (! session.start() || session.drumsOfTheNextBar() != std::set<int> { 36 })
            return "Intro does not play";

        if (! write ("cgroup.procs", juce::String ((int) ::getpid()))
            || ! write ("pids.max", group.getChildFile ("pids.current").loadFileAsString().trim()))
            return "cannot cap the process's tasks";
        try
        {
            std::thread ([] {}).join();
            return "a thread still starts under the cap";
        }
        catch (const std::system_error&)
        {}

        const auto read = session.send ("get_json");
        if (! (bool) read["ok"])
            return "no answer to get_json";
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        project.getDynamicObject()->setProperty ("activeSectionIndex", 2);
        if (! (bool) session.send ("set_json",
                                   { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "chorus" } })["ok"])
            return "no answer to set_json";
        if (! session.processUntil ([&] {
                return session.holds ("Section", 2 * stepOfSection) && session.holds ("Humanize", 0.3) && session.holds ("Speed", 0.75);
            }))
            return "the host never learned Chorus's Section and knobs";
        if (const auto drums = session.drumsOfTheNextBar(); drums != std::set<int> { 46 })
            return "Chorus does not play";
        for (int round = 0; round < 5; ++round)
            if (! (bool) session.send ("get_json")["ok"])
                return "the message thread stopped: no answer to get_json";
        if (const auto edits = session.host.editsFromOtherThreads(); edits.isNotEmpty())
            return "edits from a thread not the host's: " + edits;
        // The session ends here, under the cap: the host unloads the instance.
    }
    write ("pids.max", "max");
    writeTo (writablePidsCgroups().getChildFile ("cgroup.procs"), juce::String ((int) ::getpid()));
    group.deleteFile();
    return {};
}

// A process at its limit of tasks (a pids cgroup at its maximum) cannot start the thread a
// parameter move of the plug-in's own message thread runs on: the move is made all the same, the
// host learns it from the next block, the message thread lives on (the MCP bridge answers), and the
// host unloads the instance.
TEST_F (PluginHostThreadTest, AMoveWithNoThreadToBeHadReachesTheHostFromTheNextBlock)
{
    if (writablePidsCgroups() == juce::File())
        GTEST_SKIP() << "no writable pids cgroup here to cap the process's tasks";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (
        {
            ::alarm (120); // a hang, at unload or anywhere, ends the process
            const auto failure = chooseChorusWithNoThreadToBeHad (getHomeFolder());
            if (failure.isNotEmpty())
                std::cerr << failure << std::endl;
            std::_Exit (failure.isEmpty() ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");

    // A process that died under the cap left its group; an empty group can be removed.
    for (const auto& group :
         writablePidsCgroups().findChildFiles (juce::File::findDirectories, false, juce::String (threadLimitGroupPrefix) + "*"))
        ::rmdir (group.getFullPathName().toRawUTF8());
}

// The host switches the fill on over a pattern with nothing to vary: the instance sets it back,
// and the host learns that from process(), on its own thread.
TEST_F (PluginHostThreadTest, TheFillSetBackReachesTheHostThroughProcess)
{
    Session session (getHomeFolder());
    ASSERT_TRUE (session.start (""));
    session.host.moveParameter ("Chaotic Fill", 1.0);
    const auto from = session.host.noticeCount();
    EXPECT_TRUE (session.processUntil ([&] { return session.holds ("Chaotic Fill", 0.0); })) << "the host never learned the fill is off";
    EXPECT_EQ (session.host.noticesSince (from), "Chaotic Fill: reported");
    EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
}
} // namespace

using DravoTest::insertCountIn;
using DravoTest::moveSection;

// The host has chosen Chorus. An assistant inserts, removes or moves sections and sends
// activeSectionIndex as it read it: Chorus plays on with its own knobs, the answer and the song
// give Chorus's new index, and the host hears Section once, at Chorus's new step, from process().
// One that chooses another section gets it; under Auto-Advance the host's Section stays. The
// bridge's undo gives Chorus its step back.
TEST_F (PluginHostThreadTest, AnAssistantsSectionMoveKeepsTheHostsSectionPlaying)
{
    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        int active; // in the answer
        std::map<juce::String, double> moved; // by title, reported to the host
        std::set<int> drums; // of a bar after; none under Auto-Advance
        bool transaction = false;
    } cases[] = {
        { "a section inserted at the front", insertCountIn, 3, { { "Section", 3 * stepOfSection } }, { 46 } },
        { "Intro removed", [] (juce::var& p) { p["sections"].getArray()->remove (0); }, 1, { { "Section", stepOfSection } }, { 46 } },
        { "Chorus moved to the front", [] (juce::var& p) { moveSection (p, 2, 0); }, 0, { { "Section", 0.0 } }, { 46 } },
        { "Intro moved past Chorus to the end", [] (juce::var& p) { moveSection (p, 0, 3); }, 1, { { "Section", stepOfSection } }, { 46 } },
        { "a section inserted at the front, Intro's new place made active",
          [] (juce::var& p) {
              insertCountIn (p);
              p.getDynamicObject()->setProperty ("activeSectionIndex", 1);
          },
          1,
          { { "Section", stepOfSection }, { "Humanize", 0.0 }, { "Speed", 0.5 } },
          { 36 } },
        { "a transaction's commit of a section inserted at the front",
          insertCountIn,
          3,
          { { "Section", 3 * stepOfSection } },
          { 46 },
          true },
        { "under Auto-Advance (Intro active), a copy of Intro inserted at the front",
          [] (juce::var& p) {
              auto added = juce::JSON::parse (juce::JSON::toString (p["sections"][0]));
              added.getDynamicObject()->setProperty ("name", "Count-in");
              p["sections"].getArray()->insert (0, added);
          },
          0,
          {},
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const bool advance = c.drums.empty();
        Session session (getHomeFolder());
        ASSERT_TRUE (session.start());
        session.host.moveParameter ("Section", advance ? 1.0 : 2 * stepOfSection);
        ASSERT_TRUE (session.processUntil ([&] { return advance || (session.holds ("Humanize", 0.3) && session.holds ("Speed", 0.75)); }))
            << "the knobs show Chorus's own";
        ASSERT_TRUE (session.processUntil ([&] {
            const auto song = session.send ("get_json")["project"];
            return advance ? song["sectionPlaybackMode"].toString() == "advanceSections" : (int) song["activeSectionIndex"] == 2;
        }));
        if (! advance)
        {
            ASSERT_EQ (session.drumsOfTheNextBar(), std::set<int> { 46 }) << "the host's Chorus plays";
        }

        std::map<juce::String, double> values;
        for (const auto& title : { "Section", "Humanize", "Drift", "Chaos", "Speed" })
            values[title] = session.host.hostValue (title).value_or (-1.0);
        const auto from = session.host.noticeCount();

        const auto read = session.send ("get_json");
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        c.change (project);
        juce::var written;
        if (c.transaction)
        {
            ASSERT_TRUE ((bool) session.send (
                "prepare_set",
                { { "project", project }, { "expectedRevision", read["revision"] }, { "transactionId", "t" }, { "changeId", "c" } })["ok"]);
            written = session.send ("commit", { { "transactionId", "t" }, { "changeId", "c" } });
            ASSERT_TRUE ((bool) session.send ("finalize", { { "transactionId", "t" }, { "changeId", "c" } })["ok"]);
        }
        else
            written = session.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "c" } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        EXPECT_EQ ((int) written["project"]["activeSectionIndex"], c.active) << "the answer gives the index the song has";

        for (int round = 0; round < 5; ++round)
            ASSERT_TRUE ((bool) session.send ("get_json")["ok"]);
        const auto drums = session.drumsOfTheNextBar(); // blocks enough for any report to land
        if (! advance)
        {
            EXPECT_EQ (drums, c.drums);
        }
        expectTheHostHeard (session, from, c.moved, values);
        EXPECT_EQ (session.knobsTheHostMissed(), "");
        EXPECT_EQ ((int) session.send ("get_json")["project"]["activeSectionIndex"], c.active);

        if (! advance)
        {
            const auto undone
                = session.send ("undo", { { "expectedRevision", session.send ("get_json")["revision"] }, { "changeId", "u" } });
            ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
            EXPECT_TRUE (session.processUntil ([&] { return session.holds ("Section", 2 * stepOfSection); }))
                << "undo chooses Chorus again";
            EXPECT_EQ (session.drumsOfTheNextBar(), std::set<int> { 46 });
            EXPECT_EQ (session.knobsTheHostMissed(), "");
        }
        EXPECT_EQ (session.host.editsFromOtherThreads(), "") << "edits the host got from a thread not its own";
    }
}
