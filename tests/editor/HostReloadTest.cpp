// A host that moves its parameters, sends values outside their range and gives the plug-in back
// its own state while the musician has an unwritten edit in the window: Qtractor hands "Section"
// its step number (2.0, 3.0) and loads every state it reads. The edit stays the musician's: its
// marks, Write and Revert, and the one Ctrl+Z that takes it back; the host is told of the edit
// once and of its own moves and reloads nothing.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/ParameterIds.h"
#include "tests/support/HostDirtyCounter.h"
#include "views/ProjectFiles.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;
namespace Ids = Dravo::ParameterIds;

class HostReloadTest : public DravoTest::EditStateWindow
{
public:
    // Three one-bar sections with knob settings of their own; "Section" on the first, the knobs
    // where the first has them, nothing edited.
    void loadThreeSections()
    {
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        auto verse = sectionWith ("Verse", { patternWith ("Beat", { { 0, "x...x...x...x..." } }) });
        verse.knobs[SongMode::humanizeKnob] = 0.2f;
        auto chorus = sectionWith ("Chorus", { patternWith ("Back", { { 1, "....x.......x..." } }) });
        chorus.knobs[SongMode::humanizeKnob] = 0.6f;
        auto bridge = sectionWith ("Bridge", { patternWith ("Hats", { { 4, "x.x.x.x.x.x.x.x." } }) });
        loadSong ({ verse, chorus, bridge });
        automate (Ids::humanize, 0.2f);
    }

    // What the musician sees of unwritten edits: the edited flag, Write and Revert, and the
    // question Load asks.
    std::string editedShown()
    {
        DravoTest::pumpTimerRounds (33, 2);
        std::string shown;
        if (projectEdited())
            shown += " flag";
        if (writeButton().isEnabled() && revertButton().isEnabled())
            shown += " write/revert";
        if (editor->isProjectDirty())
            shown += " load-asks";
        return shown.empty() ? "nothing" : shown.substr (1);
    }

    juce::MemoryBlock hostReadsTheState()
    {
        juce::MemoryBlock state;
        processor().getStateInformation (state);
        return state;
    }
    void hostLoadsTheState (const juce::MemoryBlock& state)
    {
        processor().setStateInformation (state.getData(), (int) state.getSize());
        DravoTest::handlePostedMessages();
    }

    // One bar played; the window's refresh and the comparison that tells the host of changes
    // both run.
    void playBar()
    {
        harness.play (samplesPerBar, blockSize);
        EXPECT_TRUE (DravoTest::pumpTimerRounds (250, 1));
    }
};
} // namespace

TEST_F (HostReloadTest, TheHostsMovesAndReloadsOfItsOwnStateKeepTheMusiciansEdit)
{
    struct Case
    {
        const char* what;
        std::vector<float> sectionValues; // what the host sends "Section", one a bar, in turn
        bool knobMoves; // Humanize moves each bar too
        bool readBeforeTheMoves; // the host reads the state at the start of the bar, else at its end
    };
    const Case cases[] = {
        { "Qtractor's Section curve of step numbers, the state read and loaded after each bar", { 0.0f, 1.0f, 2.0f, 3.0f }, false, false },
        { "step numbers and knob moves between the read and the load", { 0.0f, 1.0f, 2.0f, 3.0f }, true, true },
        { "Section off its step and below the range", { 0.23f, -1.0f, 0.6f, 0.0f }, true, true },
        { "infinities and NaN",
          { std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
            0.0f },
          true,
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        loadThreeSections();
        openWindow();
        EXPECT_EQ (editor->saveProject ("Song", {}, projectFileForName (getProjectsFolder(), "Song"), true), juce::String());
        ASSERT_TRUE (DravoTest::pumpTimerRounds (250, 2));
        const auto saved = songSteps();
        ASSERT_EQ (editedShown(), "nothing");
        HostDirtyCounter told (processor());

        clickAt (gridCell (2, 3));
        const auto edited = songSteps();
        ASSERT_NE (edited, saved);
        ASSERT_TRUE (DravoTest::pumpUntil ([&] { return told.count() > 0; })) << "the step is told";
        ASSERT_EQ (editedShown(), "flag write/revert load-asks");

        harness.playHead.playing = true;
        harness.moveTo (0.0);
        for (int bar = 0; bar < 8; ++bar)
        {
            SCOPED_TRACE ("bar " + std::to_string (bar + 1));
            juce::MemoryBlock state;
            if (c.readBeforeTheMoves)
                state = hostReadsTheState();
            processor().sectionParameter->setValueNotifyingHost (c.sectionValues[(size_t) bar % c.sectionValues.size()]);
            if (c.knobMoves)
                automate (Ids::humanize, bar % 2 == 0 ? 0.7f : 0.3f);
            playBar();
            if (! c.readBeforeTheMoves)
                state = hostReadsTheState();
            hostLoadsTheState (state);

            auto& section = *processor().sectionParameter;
            const auto value = section.getValue();
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << value;
            ASSERT_EQ (editedShown(), "flag write/revert load-asks");
            ASSERT_EQ (songSteps(), edited);
        }
        harness.playHead.playing = false;
        playBar();

        EXPECT_EQ (told.count(), 1) << "the step once; the host's moves and reloads never";
        EXPECT_EQ (told.parameterInfoChanges(), 0);

        EXPECT_TRUE (ctrlKey ('z'));
        EXPECT_EQ (editor->getStatusText(), "Status: Pattern undone");
        EXPECT_EQ (songSteps(), saved) << "one Ctrl+Z takes back the step";
        EXPECT_FALSE (projectEdited());
        closeWindow();
    }
}
