// An assistant's requests over MCP while the host moves "Section" and the knobs of the built VST3
// between them: a host's move is no edit, so it moves no revision, makes no request conflict, and
// what the assistant applies or takes back keeps it.
#include "HostedMcpPeer.h"
#include "HostedPluginWindow.h"
#include "HostedSongState.h"
#include "tests/support/StateBlocks.h"

#include <set>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance

// One drum per section, so the notes played name the section: Intro kicks (36), Verse snares (38),
// Chorus open hats (46), Outro closed hats (42). Verse keeps its own speed and Humanize 20 %.
const juce::String fourSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "speed": 3, "humanize": 20, "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
    {"name": "Chorus", "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]},
    {"name": "Outro", "sequence": [{"name": "o", "instruments": {"CH": "x...x...x...x..."}}]}]})";

class PluginMcpHostMoveTest : public HostedMcpSongTest
{
protected:
    void start() { startWithSong (fourSections); }

    // Plays on until get_json shows what the test waits for.
    bool songShows (const std::function<bool (const juce::var&)>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (condition (read()["project"]))
                return true;
            host->processBlock (host->getBlockSize());
        }
        return false;
    }

    // The host chooses a section (or Auto-Advance, past the last) and plays until the song has it.
    void hostChooses (int section)
    {
        ASSERT_TRUE (host->setParameterNormalised (sectionId, section >= 4 ? 1.0f : (float) section * stepOfSection));
        if (section < 4)
            ASSERT_TRUE (songShows ([section] (const juce::var& song) { return (int) song["activeSectionIndex"] == section; }));
        else
            ASSERT_TRUE (songShows ([] (const juce::var& song) { return song["sectionPlaybackMode"].toString() == "advanceSections"; }));
    }

    std::set<int> drumsAfterTheChange()
    {
        HostedPluginTest::drumsOfTheNextBar (*host);
        return HostedPluginTest::drumsOfTheNextBar (*host);
    }

    // A knob's plain value as the plug-in's state holds it (the plug-in's own moves reach the host
    // from process(), which JUCE 7's VST3 hosting never shows in the host's parameter objects).
    float knob (const char* id)
    {
        const auto state = DravoTest::stateInsideHostState (host->getState());
        const auto* tree = state != nullptr ? state->getChildByName ("DravoAPVTS") : nullptr;
        const auto* parameterState = tree != nullptr ? tree->getChildByAttribute ("id", id) : nullptr;
        return parameterState != nullptr ? (float) parameterState->getDoubleAttribute ("value", -1.0) : -1.0f;
    }

    juce::var request (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members)
    {
        return peer->send (operation, members);
    }

    static juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value)); }
    static juce::var sectionOf (const juce::var& song, int index) { return song["sections"][index]; }
};

juce::String describe (const juce::var& value) { return juce::JSON::toString (value, true); }

// The assistant renames Outro in a transaction; between its commit and its next step the host
// chooses Chorus. Every step still works at once, the revision never moved for the host, and what
// the assistant ends with keeps Chorus playing.
TEST_F (PluginMcpHostMoveTest, TheHostChoosingASectionAfterACommitBlocksNoStepOfTheAssistant)
{
    const struct
    {
        const char* step;
        bool undoAfter; // finalize, then undo the transaction
        const char* outroName; // afterwards
    } cases[] = { { "finalize", false, "Coda" },
                  { "finalize", true, "Outro" },
                  { "rollback", false, "Outro" },
                  { "abort_transaction", false, "Outro" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.step) + (c.undoAfter ? " and undo" : ""));
        ASSERT_NO_FATAL_FAILURE (start());
        const auto before = read();
        auto renamed = copyOf (before["project"]);
        sectionOf (renamed, 3).getDynamicObject()->setProperty ("name", "Coda");

        const auto prepared = request (
            "prepare_set",
            { { "project", renamed }, { "expectedRevision", before["revision"] }, { "transactionId", "t1" }, { "changeId", "c1" } });
        ASSERT_TRUE ((bool) prepared["ok"]) << describe (prepared);
        const auto committed = request ("commit", { { "transactionId", "t1" }, { "changeId", "c1" } });
        ASSERT_TRUE ((bool) committed["ok"]) << describe (committed);

        ASSERT_NO_FATAL_FAILURE (hostChooses (2));
        EXPECT_EQ ((int) read()["revision"], (int) committed["revision"]) << "the host's choice is no revision";

        const auto ended = request (c.step, { { "transactionId", "t1" }, { "changeId", "c1" } });
        EXPECT_TRUE ((bool) ended["ok"]) << describe (ended);
        if (c.undoAfter)
        {
            ASSERT_NO_FATAL_FAILURE (hostChooses (1));
            const auto undone = request ("undo", { { "expectedRevision", read()["revision"] }, { "changeId", "u1" } });
            EXPECT_TRUE ((bool) undone["ok"]) << describe (undone);
        }

        const auto after = read();
        EXPECT_EQ (request ("get_transaction_status", {})["payload"]["phase"].toString(), "IDLE");
        EXPECT_EQ (sectionOf (after["project"], 3)["name"].toString(), juce::String (c.outroName));
        const int chosen = c.undoAfter ? 1 : 2;
        EXPECT_EQ ((int) after["project"]["activeSectionIndex"], chosen) << "the host's choice stays";
        EXPECT_EQ (drumsAfterTheChange(), std::set<int> { chosen == 1 ? 38 : 46 });
        host.reset();
        peer.reset();
    }
}

// The assistant read the song while Intro played; the host then chose Verse and moved Humanize.
// The assistant's rename, quoting the revision it read, is taken, and keeps what the host chose.
TEST_F (PluginMcpHostMoveTest, AChangeBasedOnAReadBeforeTheHostMovedKeepsTheHostsMoves)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const auto before = read();
    ASSERT_NO_FATAL_FAILURE (hostChooses (1));
    ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.5f));
    ASSERT_TRUE (songShows ([] (const juce::var& song) { return (int) sectionOf (song, 1)["humanize"] == 50; }));

    auto renamed = copyOf (before["project"]);
    sectionOf (renamed, 0).getDynamicObject()->setProperty ("name", "Opening");
    const auto written = request ("set_json", { { "project", renamed }, { "expectedRevision", before["revision"] }, { "changeId", "c1" } });
    ASSERT_TRUE ((bool) written["ok"]) << describe (written);
    EXPECT_EQ (sectionOf (written["project"], 0)["name"].toString(), "Opening");
    EXPECT_EQ ((int) written["project"]["activeSectionIndex"], 1) << "Verse, as the host chose, plays on";
    EXPECT_EQ ((int) sectionOf (written["project"], 1)["humanize"], 50) << "Verse keeps the host's Humanize";
    EXPECT_NEAR (knob ("humanize"), 0.5f, 1.0e-4f);
    EXPECT_EQ (drumsAfterTheChange(), std::set<int> { 38 });
}

// Outro (index 3) plays; the assistant removes Verse and leaves activeSectionIndex at 3 as it read
// it, which the new song of three sections no longer has: Outro plays on at its new place, 2.
TEST_F (PluginMcpHostMoveTest, AnIndexLeftAsReadThatTheNewSongLacksKeepsThePlayingSection)
{
    ASSERT_NO_FATAL_FAILURE (start());
    ASSERT_NO_FATAL_FAILURE (hostChooses (3));
    const auto before = read();
    auto shorter = copyOf (before["project"]);
    shorter["sections"].getArray()->remove (1);
    ASSERT_EQ ((int) shorter["activeSectionIndex"], 3);

    const auto written = request ("set_json", { { "project", shorter }, { "expectedRevision", before["revision"] }, { "changeId", "c1" } });
    ASSERT_TRUE ((bool) written["ok"]) << describe (written);
    EXPECT_EQ ((int) written["project"]["activeSectionIndex"], 2);
    EXPECT_EQ (sectionOf (written["project"], 2)["name"].toString(), "Outro");
    EXPECT_EQ (drumsAfterTheChange(), std::set<int> { 42 });
}

// Under Auto-Advance the host sets Humanize; the assistant changes one value of one section, from
// a read before that move, with the window's section elsewhere, or after the host had chosen Verse
// (1/16T, Humanize 20) before Auto-Advance: no knob moves.
TEST_F (PluginMcpHostMoveTest, UnderAutoAdvanceAnAssistantsChangeMovesNoKnobItDidNotChange)
{
    const struct
    {
        const char* what;
        bool readFirst; // read before the host's Humanize
        int active; // the candidate's activeSectionIndex; -1 as read
        int chosenFirst; // the section the host chose before Auto-Advance; -1 none
        int section; // the section the assistant changes
        const char* key;
        int value;
        bool together = false; // Auto-Advance and Humanize reach the plug-in in one block
        bool changedBefore = false; // an assistant's rename before the host's moves
        bool windowOpen = false;
    } cases[] = { { "read before the host's move", true, -1, -1, 3, "speed", 4 },
                  { "another section active", false, 1, -1, 3, "speed", 4 },
                  { "Verse chosen before, Chorus's chaos", false, -1, 1, 2, "chaos", 40 },
                  { "Verse chosen before, read before the move", true, -1, 1, 2, "chaos", 40 },
                  { "Verse chosen before, Auto-Advance with Humanize", false, -1, 1, 2, "chaos", 40, true },
                  { "Verse chosen before, after an assistant's rename", false, -1, 1, 2, "chaos", 40, false, true },
                  { "Verse chosen before, read before, after a rename", true, -1, 1, 2, "chaos", 40, false, true },
                  { "Verse chosen before, the window open", false, -1, 1, 2, "chaos", 40, false, false, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (c.windowOpen && ! HostedPluginWindow::isDisplayAvailable())
            continue; // run through tools/with-virtual-display.sh for the window's case
        ASSERT_NO_FATAL_FAILURE (start());
        std::unique_ptr<HostedPluginWindow> window;
        if (c.windowOpen)
        {
            window = std::make_unique<HostedPluginWindow> (*host->getPlugin());
            ASSERT_TRUE (window->isOpen());
        }
        if (c.changedBefore)
        {
            const auto first = read();
            auto renamed = copyOf (first["project"]);
            sectionOf (renamed, 3).getDynamicObject()->setProperty ("name", "Coda");
            ASSERT_TRUE ((bool) request (
                "set_json", { { "project", renamed }, { "expectedRevision", first["revision"] }, { "changeId", "c0" } })["ok"]);
        }
        if (c.chosenFirst >= 0)
        {
            ASSERT_NO_FATAL_FAILURE (hostChooses (c.chosenFirst));
        }
        auto before = juce::var();
        if (c.together)
        {
            before = c.readFirst ? read() : juce::var();
            ASSERT_TRUE (host->setParameterNormalised (sectionId, 1.0f));
            ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.66f));
        }
        else
        {
            ASSERT_NO_FATAL_FAILURE (hostChooses (4));
            before = c.readFirst ? read() : juce::var();
            ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.66f));
        }
        const auto holdsTheHostsHumanize = [] (const juce::var& song) {
            for (const auto& section : *song["sections"].getArray())
                if ((int) section["humanize"] == 66)
                    return true;
            return false;
        };
        if (c.together)
        {
            // Moved with the choice of Auto-Advance, the value is set for Auto-Advance alone.
            ASSERT_TRUE (songShows ([] (const juce::var& song) { return song["sectionPlaybackMode"].toString() == "advanceSections"; }));
            EXPECT_FALSE (holdsTheHostsHumanize (read()["project"])) << "no section stores the host's Humanize";
        }
        else
            ASSERT_TRUE (songShows (holdsTheHostsHumanize)) << "the host's Humanize is stored into the section it plays with";
        const auto speed = knob ("speed");
        if (! c.readFirst)
            before = read();

        auto changed = copyOf (before["project"]);
        sectionOf (changed, c.section).getDynamicObject()->setProperty (c.key, c.value);
        if (c.active >= 0)
            changed.getDynamicObject()->setProperty ("activeSectionIndex", c.active);
        const auto written
            = request ("set_json", { { "project", changed }, { "expectedRevision", before["revision"] }, { "changeId", "c1" } });
        ASSERT_TRUE ((bool) written["ok"]) << describe (written);
        EXPECT_EQ ((int) sectionOf (written["project"], c.section)[c.key], c.value);
        ASSERT_TRUE (peer->readSeveralTimes());
        EXPECT_NEAR (knob ("humanize"), 0.66f, 1.0e-4f);
        EXPECT_EQ (knob ("speed"), speed);
        window.reset();
        host.reset();
        peer.reset();
    }
}
} // namespace
