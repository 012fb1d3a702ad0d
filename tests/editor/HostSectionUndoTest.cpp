// The host's "Section" and knobs against the musician's undo, redo, Revert and edit marks in the
// window, driven by mouse and keys through its peer: the section the host chose and the knob values
// it set are the host's, wherever the musician's actions add, remove or move sections; an undo step
// takes back exactly one action of the musician's, and redo gives back what it made.

#include "tests/editor/SongActionsWindow.h"

#include "engine/processor/ParameterIds.h"
#include "tests/support/InstanceWithBridge.h"
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;
namespace Ids = Dravo::ParameterIds;

class HostSectionUndoTest : public DravoTest::SongActionsWindow
{
protected:
    // Intro (kicks), Verse (snares), Chorus (open hats), all at 1/16 without humanize.
    void loadIntroVerseChorus()
    {
        loadSong ({ sectionWith ("Intro", { patternWith ("In", { { 0, "x...x...x...x..." } }) }),
                    sectionWith ("Verse", { patternWith ("Ve", { { 1, "....x.......x..." } }) }),
                    sectionWith ("Chorus", { patternWith ("Ch", { { 5, "x.x.x.x.x.x.x.x." } }) }) });
        for (const auto* id : { Ids::humanize, Ids::drift, Ids::chaos })
            hostSets (id, 0.0f);
        hostSets (Ids::speed, 2.0f);
    }

    // The host's own moves, as its automation makes them; the window's refresh runs after each.
    void hostChooses (int step)
    {
        auto& section = *processor().sectionParameter;
        section.setValueNotifyingHost (section.valueForIndex (step));
        refresh();
    }
    void hostSets (const char* id, float plain)
    {
        auto* parameter = processor().parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        refresh();
    }
    void refresh()
    {
        DravoTest::handlePostedMessages();
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2));
    }

    // The host's moves just before a click of the musician's, from the host's own thread, with
    // nothing running the message loop after them: Humanize 40 % while the section plays, then a
    // block later, when `chooseVerse`, Section onto Verse (the second section) with Drift 30 %.
    void hostMovesBeforeTheWindowFollows (bool chooseVerse)
    {
        const auto fromHostThread = [] (const std::function<void()>& move) { std::thread (move).join(); };
        auto& section = *processor().sectionParameter;
        auto& humanize = *processor().parameters.getParameter (Ids::humanize);
        auto& drift = *processor().parameters.getParameter (Ids::drift);
        fromHostThread ([&] { humanize.setValueNotifyingHost (humanize.convertTo0to1 (0.4f)); });
        harness.play (blockSize, blockSize);
        if (chooseVerse)
            fromHostThread ([&] {
                section.setValueNotifyingHost (section.valueForIndex (1));
                drift.setValueNotifyingHost (drift.convertTo0to1 (0.3f));
            });
    }

    void playBars (int bars)
    {
        harness.play (bars * samplesPerBar, blockSize);
        refresh();
    }

    // Two bars on: the section "Section" chose plays, and it stays chosen; then the case ends.
    void expectTheChosenSectionPlaysAndStop (int chosen)
    {
        playBars (2);
        EXPECT_EQ (processor().playheadSection.load(), chosen) << "the section chosen plays";
        EXPECT_EQ (sectionChosen(), chosen);
        harness.playHead.playing = false;
        closeWindow();
    }

    float plain (const char* id) { return processor().parameters.getRawParameterValue (id)->load(); }
    int sectionChosen() { return processor().sectionParameter->getIndex(); }

    // Each section as "name h<humanize %> s<speed index>", and the active one marked with "*".
    std::vector<std::string> sections()
    {
        std::vector<std::string> shown;
        const auto song = model().getSectionedProject();
        for (size_t i = 0; i < song.sections.size(); ++i)
        {
            const auto& s = song.sections[i];
            shown.push_back (s.name.toStdString() + " h" + std::to_string (juce::roundToInt (s.knobs[SongMode::humanizeKnob] * 100.0f))
                             + " s" + std::to_string (s.speedIndex()) + ((int) i == song.activeSectionIndex ? " *" : ""));
        }
        return shown;
    }

    void deleteSection (int tab)
    {
        chooseInMenu (stripMenus, tabPoint (tab), "Delete Section");
        clickAt (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton));
        refresh();
    }

    void addSection()
    {
        clickAt (addAreaPoint());
        ASSERT_TRUE (browser().isVisible());
        chooseInBrowser (juce::String (model().patternLibrary.front().name));
        refresh();
    }

    bool undo()
    {
        const bool taken = ctrlKey ('z');
        refresh();
        return taken;
    }
    bool redo()
    {
        const bool taken = ctrlKey ('z', true);
        refresh();
        return taken;
    }
};

// Sections A and B at 1/16: the musician deletes A, the host sets Speed 1/8 while B plays. Ctrl+Z,
// and Revert, bring A back at 1/16 with B at the host's 1/8; the delete had moved Section from A to
// B, and going back it returns to A, whose own 1/16 the knob shows.
TEST_F (HostSectionUndoTest, TheHostsSpeedStaysWithItsSectionThroughUndoAndRevert)
{
    for (const bool revert : { false, true })
    {
        SCOPED_TRACE (revert ? "Revert" : "Ctrl+Z");
        loadSong ({ sectionWith ("A", { patternWith ("a", { { 0, "x...x...x...x..." } }) }),
                    sectionWith ("B", { patternWith ("b", { { 1, "....x.......x..." } }) }) });
        hostSets (Ids::speed, 2.0f);
        openWindow();
        deleteSection (0);
        ASSERT_EQ (sections(), std::vector<std::string> { "B h0 s2 *" });
        hostSets (Ids::speed, 0.0f);
        ASSERT_EQ (sections(), std::vector<std::string> { "B h0 s0 *" });

        if (revert)
            clickAt (inWindow (revertButton()));
        else
            EXPECT_TRUE (undo());
        refresh();
        EXPECT_EQ (sections(), (std::vector<std::string> { "A h0 s2 *", "B h0 s0" })) << "B keeps the host's 1/8";
        EXPECT_EQ (sectionChosen(), 0);
        EXPECT_FLOAT_EQ (plain (Ids::speed), 2.0f) << "A's own 1/16";
        closeWindow();
    }
}

// The host chooses Intro at 20 % and plays; the musician adds a section; the host chooses Verse at
// 50 %; the musician deletes the new section, the last, and Section goes to Chorus before it; the
// host chooses Chorus and sets 60 %. Ctrl+Z brings the section back and Section back to Verse,
// whose own 50 % the knob shows; Ctrl+Shift+Z deletes it again and the knob shows Chorus's 60 %.
// Neither writes one section's value over the other's: the host's moves stay where it made them.
TEST_F (HostSectionUndoTest, TheHostsKnobsStayWithTheirSectionsThroughUndoAndRedoOfADeletedSection)
{
    loadIntroVerseChorus();
    openWindow();
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    hostChooses (0);
    hostSets (Ids::humanize, 0.2f);
    playBars (1);

    ASSERT_NO_FATAL_FAILURE (addSection());
    ASSERT_EQ (model().getNumSections(), 4);
    const auto added = sections()[3].substr (0, sections()[3].size() - 2); // as made, without the active mark
    hostChooses (1);
    hostSets (Ids::humanize, 0.5f);
    playBars (1);
    deleteSection (3);
    ASSERT_EQ (model().getNumSections(), 3);
    hostChooses (2);
    hostSets (Ids::humanize, 0.6f);
    playBars (1);
    const std::vector<std::string> hostMade { "Intro h20 s2", "Verse h50 s2", "Chorus h60 s2 *" };
    ASSERT_EQ (sections(), hostMade);

    EXPECT_TRUE (undo());
    EXPECT_EQ (sections(), (std::vector<std::string> { "Intro h20 s2", "Verse h50 s2 *", "Chorus h60 s2", added }));
    EXPECT_EQ (sectionChosen(), 1);
    EXPECT_FLOAT_EQ (plain (Ids::humanize), 0.5f) << "Verse's own";

    EXPECT_TRUE (redo());
    EXPECT_EQ (sections(), hostMade);
    EXPECT_EQ (sectionChosen(), 2);
    EXPECT_FLOAT_EQ (plain (Ids::humanize), 0.6f) << "Chorus's own";
}

// "+" makes a new section and moves Section to it; Ctrl+Z takes it back and Section with it;
// Ctrl+Shift+Z gives back the new section, chosen, playing, and named in the host's state.
TEST_F (HostSectionUndoTest, RedoOfANewSectionChoosesItAgain)
{
    loadIntroVerseChorus();
    openWindow();
    ASSERT_NO_FATAL_FAILURE (addSection());
    ASSERT_EQ (sectionChosen(), 3);

    EXPECT_TRUE (undo());
    EXPECT_EQ (model().getNumSections(), 3);
    EXPECT_EQ (sectionChosen(), 0);

    EXPECT_TRUE (redo());
    EXPECT_EQ (model().getNumSections(), 4);
    EXPECT_EQ (model().getActiveSectionIndex(), 3);
    EXPECT_EQ (sectionChosen(), 3) << "Section follows the redone section";
    juce::MemoryBlock state;
    processor().getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("selectedSection"), "Section 4");

    harness.playHead.playing = true;
    harness.moveTo (0.0);
    harness.play (blockSize, blockSize);
    EXPECT_EQ (processor().playheadSection.load(), 3) << "the new section plays";
}

// The host chooses Intro at 20 %, the musician clicks a snare step, the host goes to Auto-Advance
// for two bars, the musician clicks Auto-Advance off, the host chooses Verse at 60 %. The first
// Ctrl+Z takes back the Auto-Advance click, the second the step, and there is nothing older; the
// host's humanize values stay where it set them throughout.
TEST_F (HostSectionUndoTest, EachUndoTakesBackOneActionOfTheMusiciansAmongHostMoves)
{
    loadIntroVerseChorus();
    openWindow();
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    hostChooses (0);
    hostSets (Ids::humanize, 0.2f);
    playBars (1);
    const auto stepsBefore = model().getSectionedProject().sections[0].sequence.patterns;

    clickAt (gridCell (1, 3));
    ASSERT_NE (model().getSectionedProject().sections[0].sequence.patterns, stepsBefore);
    hostChooses (3); // Auto-Advance
    playBars (2);
    clickAt (inWindow (child<juce::Button> ("auto-advance")));
    refresh();
    ASSERT_LT (sectionChosen(), 3) << "the click turned Auto-Advance off";
    hostChooses (1);
    hostSets (Ids::humanize, 0.6f);
    playBars (1);
    // The values the host set: Intro's and Verse's.
    const auto humanized = [this] {
        const auto song = model().getSectionedProject();
        return std::vector<int> { juce::roundToInt (song.sections[0].knobs[SongMode::humanizeKnob] * 100.0f),
                                  juce::roundToInt (song.sections[1].knobs[SongMode::humanizeKnob] * 100.0f) };
    };
    const std::vector<int> hostSet { 20, 60 };
    ASSERT_EQ (humanized(), hostSet);

    EXPECT_TRUE (undo());
    EXPECT_EQ (sectionChosen(), 3) << "the first undo takes back the Auto-Advance click";
    EXPECT_EQ (humanized(), hostSet);
    EXPECT_NE (model().getSectionedProject().sections[0].sequence.patterns, stepsBefore) << "the step is still there";

    EXPECT_TRUE (undo());
    EXPECT_EQ (model().getSectionedProject().sections[0].sequence.patterns, stepsBefore) << "the second takes back the step";
    EXPECT_EQ (humanized(), hostSet);
    EXPECT_FALSE (projectEdited());

    const auto song = model().getSectionedProject();
    undo();
    EXPECT_TRUE (model().getSectionedProject() == song) << "nothing older to take back";
    EXPECT_EQ (humanized(), hostSet);
}

// A host's knob move marks nothing: not the section that plays it, with or without an unwritten
// edit of the musician's elsewhere; the mark stays on the section the musician edited.
TEST_F (HostSectionUndoTest, TheHostsKnobMovesMarkNoSection)
{
    for (const bool editFirst : { false, true })
    {
        SCOPED_TRACE (editFirst ? "after an edit of Intro's" : "alone");
        loadIntroVerseChorus();
        openWindow();
        if (editFirst)
            clickAt (gridCell (1, 3));
        hostChooses (1);
        hostSets (Ids::humanize, 0.4f);
        hostSets (Ids::chaos, 0.3f);
        EXPECT_EQ (strip().activeSection, editFirst ? 0 : -1) << "the marked tab";
        EXPECT_EQ (projectEdited(), editFirst);
        EXPECT_EQ (writeButton().isEnabled(), editFirst);
        closeWindow();
    }
}

// Looping Intro at 20 %, the host sets 40 %, a block later chooses Verse and sets Drift 30 % with
// it, and the musician clicks a tab before the window's next refresh (the host's moves come from
// its own thread; nothing runs the message loop between them and the click). Intro keeps the
// host's 40 %, Verse the drift chosen with it, every other section its own knobs; the tab clicked
// is queued behind the section the host chose, which plays at once: Section and the knobs show
// that one until the clicked section, the click being the last action, plays with its own knobs
// and is chosen; the host's moves mark nothing and leave no undo step.
TEST_F (HostSectionUndoTest, ATabClickRightAfterTheHostsMovesKeepsThemInTheirSections)
{
    struct Case
    {
        const char* name;
        bool sectionMove;
        int tab;
        std::vector<std::string> song;
        int playing; // the section that plays until the clicked one starts
    };
    const Case cases[] {
        { "Section to Verse, a click on Chorus", true, 2, { "Intro h40 s2", "Verse h50 s2", "Chorus h60 s2 *" }, 1 },
        { "Section to Verse, a click on Verse", true, 1, { "Intro h40 s2", "Verse h50 s2 *", "Chorus h60 s2" }, 1 },
        { "Section to Verse, a click on Intro", true, 0, { "Intro h40 s2 *", "Verse h50 s2", "Chorus h60 s2" }, 1 },
        { "no Section move, a click on Chorus", false, 2, { "Intro h40 s2", "Verse h50 s2", "Chorus h60 s2 *" }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadIntroVerseChorus();
        {
            auto song = model().getSectionedProject();
            song.sections[0].knobs[SongMode::humanizeKnob] = 0.2f;
            song.sections[1].knobs[SongMode::humanizeKnob] = 0.5f;
            song.sections[2].knobs[SongMode::humanizeKnob] = 0.6f;
            model().setSectionedProject (song);
        }
        hostSets (Ids::humanize, 0.2f);
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        playBars (1);
        ASSERT_EQ (processor().playheadSection.load(), 0);

        hostMovesBeforeTheWindowFollows (c.sectionMove);
        clickThroughPeer (tabPoint (c.tab));
        refresh();

        EXPECT_EQ (sections(), c.song);
        const auto song = model().getSectionedProject();
        EXPECT_FLOAT_EQ (song.sections[1].knobs[SongMode::driftKnob], c.sectionMove ? 0.3f : 0.0f) << "Verse's drift, chosen with it";
        EXPECT_FLOAT_EQ (song.sections[0].knobs[SongMode::driftKnob] + song.sections[2].knobs[SongMode::driftKnob], 0.0f);
        EXPECT_EQ (sectionChosen(), c.playing) << "Section shows what plays";
        EXPECT_FLOAT_EQ (plain (Ids::humanize), song.sections[(size_t) c.playing].knobs[SongMode::humanizeKnob])
            << "the playing section's own";
        EXPECT_FLOAT_EQ (plain (Ids::drift), song.sections[(size_t) c.playing].knobs[SongMode::driftKnob]);
        EXPECT_FALSE (projectEdited());
        EXPECT_EQ (strip().activeSection, -1) << "no tab marked";

        undo();
        EXPECT_TRUE (model().getSectionedProject() == song) << "no step to take back";
        EXPECT_EQ (sectionChosen(), c.playing);

        expectTheChosenSectionPlaysAndStop (c.tab);
        EXPECT_FLOAT_EQ (plain (Ids::humanize), song.sections[(size_t) c.tab].knobs[SongMode::humanizeKnob]) << "the clicked section's own";
        EXPECT_FLOAT_EQ (plain (Ids::drift), song.sections[(size_t) c.tab].knobs[SongMode::driftKnob]);
        EXPECT_EQ (model().getActiveSectionIndex(), c.tab);
    }
}

// The same moves on Intro (at 20 %), and before the window's next refresh the musician clicks,
// copies or deletes Intro's second chain entry, drags it before the first, or drops it on Verse's
// tab. Intro keeps the host's 40 %, Verse the drift chosen with it; the action is on the chain
// shown, so Intro stays chosen (but where the entry goes to Verse, which the drop chooses) and
// plays with its own knobs, which the knobs then show.
TEST_F (HostSectionUndoTest, AnEntryActionRightAfterTheHostsMovesKeepsThemInTheirSections)
{
    enum class Action
    {
        click,
        copy,
        remove,
        drag,
        dropOnVerse,
        replace
    };
    struct Case
    {
        const char* name;
        Action action;
        std::vector<std::string> song;
        int chosen;
    };
    const Case cases[] {
        { "a click", Action::click, { "Intro: In In2 x1", "Verse: Ve x1" }, 0 },
        { "Copy", Action::copy, { "Intro: In In2 In2 x1", "Verse: Ve x1" }, 0 },
        { "Delete", Action::remove, { "Intro: In x1", "Verse: Ve x1" }, 0 },
        { "dragged before the first", Action::drag, { "Intro: In2 In x1", "Verse: Ve x1" }, 0 },
        { "dropped on Verse", Action::dropOnVerse, { "Intro: In x1", "Verse: Ve In2 x1" }, 1 },
        { "replaced from the browser", Action::replace, { "Intro: In *", "Verse: Ve x1" }, 0 },
    };
    for (const auto& c : cases)
        for (const bool sectionMove : { false, true })
        {
            SCOPED_TRACE (std::string (c.name) + (sectionMove ? ", after Section to Verse" : ""));
            loadSong (
                { sectionWith ("Intro",
                               { patternWith ("In", { { 0, "x...x...x...x..." } }), patternWith ("In2", { { 0, "x.x.x.x.x.x.x.x." } }) }),
                  sectionWith ("Verse", { patternWith ("Ve", { { 1, "....x.......x..." } }) }) });
            {
                auto song = model().getSectionedProject();
                song.sections[0].knobs[SongMode::humanizeKnob] = 0.2f;
                song.sections[1].knobs[SongMode::humanizeKnob] = 0.5f;
                model().setSectionedProject (song);
            }
            hostSets (Ids::humanize, 0.2f);
            for (const auto* id : { Ids::drift, Ids::chaos })
                hostSets (id, 0.0f);
            hostSets (Ids::speed, 2.0f);
            openWindow();
            harness.playHead.playing = true;
            harness.moveTo (0.0);
            playBars (1);
            // The menu opens before the host's moves; its answer comes after them.
            int menuItem = 0;
            if (c.action == Action::copy || c.action == Action::remove || c.action == Action::replace)
            {
                clickAt (slotPoint (1), juce::ModifierKeys::rightButtonModifier);
                ASSERT_FALSE (rowMenus.shown.empty());
                menuItem = findItem (rowMenus.shown.back().menu,
                                     c.action == Action::copy         ? "Copy"
                                         : c.action == Action::remove ? "Delete"
                                                                      : "Replace");
                ASSERT_NE (menuItem, 0);
            }
            if (c.action == Action::replace)
            {
                rowMenus.choose (menuItem);
                DravoTest::handlePostedMessages();
                ASSERT_TRUE (browser().isVisible());
            }

            hostMovesBeforeTheWindowFollows (sectionMove);
            switch (c.action)
            {
            case Action::click:
                clickThroughPeer (slotPoint (1));
                break;
            case Action::copy:
            case Action::remove:
                rowMenus.choose (menuItem);
                break;
            case Action::drag:
                dragSlotTo (1, slotPoint (0) - juce::Point<float> (10.0f, 0.0f));
                break;
            case Action::dropOnVerse:
                dragSlotTo (1, tabPoint (1));
                break;
            case Action::replace:
                chooseInBrowser (juce::String (model().patternLibrary.front().name));
                break;
            }
            refresh();

            auto outline = c.song;
            if (c.action == Action::replace) // the library's first pattern in place of In2
                outline[0] = "Intro: In " + model().patternLibrary.front().name + " x1";
            EXPECT_EQ (songOutline(), outline);
            EXPECT_EQ (sections(),
                       (std::vector<std::string> { c.chosen == 0 ? "Intro h40 s2 *" : "Intro h40 s2",
                                                   c.chosen == 1 ? "Verse h50 s2 *" : "Verse h50 s2" }));
            const auto song = model().getSectionedProject();
            EXPECT_FLOAT_EQ (song.sections[1].knobs[SongMode::driftKnob], sectionMove ? 0.3f : 0.0f) << "Verse's drift, chosen with it";
            EXPECT_FLOAT_EQ (song.sections[0].knobs[SongMode::driftKnob], 0.0f);
            if (c.action == Action::click)
            {
                EXPECT_EQ (selectedSlot(), 1);
            }
            EXPECT_EQ (sectionChosen(), c.chosen);
            EXPECT_FLOAT_EQ (plain (Ids::humanize), song.sections[(size_t) c.chosen].knobs[SongMode::humanizeKnob])
                << "the chosen section's own";
            EXPECT_FLOAT_EQ (plain (Ids::drift), song.sections[(size_t) c.chosen].knobs[SongMode::driftKnob]);

            expectTheChosenSectionPlaysAndStop (c.chosen);
        }
}

// The host sets 40 % on Intro (at 0 %), a block later perhaps chooses Verse, and before the
// window's next refresh the musician adds, duplicates, deletes or moves a section, or, after a step
// of Intro's, writes or reverts. Intro keeps the host's 40 % whatever the action; the section the
// action leaves chosen plays, with its own knobs, and "Section" chooses it.
TEST_F (HostSectionUndoTest, ASectionActionRightAfterTheHostsMovesKeepsThemInTheirSections)
{
    enum class Action
    {
        add,
        duplicate,
        remove,
        move,
        write,
        revert
    };
    struct Case
    {
        const char* name;
        Action action;
        bool sectionMove;
        std::vector<std::string> song;
    };
    const Case cases[] {
        { "+", Action::add, false, { "Intro h40 s2", "Verse h0 s2", "Chorus h0 s2", "Section 4 h40 s2 *" } },
        { "+ after Section to Verse", Action::add, true, { "Intro h40 s2", "Verse h0 s2", "Chorus h0 s2", "Section 4 h0 s2 *" } },
        { "Duplicate Intro", Action::duplicate, false, { "Intro h40 s2", "Intro h40 s2 *", "Verse h0 s2", "Chorus h0 s2" } },
        { "Duplicate Intro after Section to Verse",
          Action::duplicate,
          true,
          { "Intro h40 s2", "Intro h40 s2 *", "Verse h0 s2", "Chorus h0 s2" } },
        { "Delete Chorus", Action::remove, false, { "Intro h40 s2", "Verse h0 s2 *" } },
        { "Delete Chorus after Section to Verse", Action::remove, true, { "Intro h40 s2", "Verse h0 s2 *" } },
        { "Chorus to the front", Action::move, false, { "Chorus h0 s2", "Intro h40 s2 *", "Verse h0 s2" } },
        { "Chorus to the front after Section to Verse", Action::move, true, { "Chorus h0 s2", "Intro h40 s2", "Verse h0 s2 *" } },
        { "Write", Action::write, false, { "Intro h40 s2 *", "Verse h0 s2", "Chorus h0 s2" } },
        { "Write after Section to Verse", Action::write, true, { "Intro h40 s2", "Verse h0 s2 *", "Chorus h0 s2" } },
        { "Revert", Action::revert, false, { "Intro h40 s2 *", "Verse h0 s2", "Chorus h0 s2" } },
        { "Revert after Section to Verse", Action::revert, true, { "Intro h40 s2", "Verse h0 s2 *", "Chorus h0 s2" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadIntroVerseChorus();
        const auto steps = model().getSectionedProject().sections[0].sequence.patterns;
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        playBars (1);
        const bool stepFirst = c.action == Action::write || c.action == Action::revert;
        if (stepFirst)
        {
            clickAt (gridCell (1, 3));
            ASSERT_TRUE (projectEdited());
        }
        // The menu opens before the host's moves; its answer comes after them.
        std::function<void()> act;
        if (c.action == Action::duplicate || c.action == Action::remove)
        {
            const int tab = c.action == Action::duplicate ? 0 : 2;
            clickAt (tabPoint (tab), juce::ModifierKeys::rightButtonModifier);
            ASSERT_FALSE (stripMenus.shown.empty());
            const int id = findItem (stripMenus.shown.back().menu, c.action == Action::duplicate ? "Duplicate" : "Delete Section");
            ASSERT_NE (id, 0);
            act = [this, id] { stripMenus.choose (id); };
            if (c.action == Action::remove)
            {
                // The question opens before the host's moves; the answer comes after them.
                act();
                DravoTest::handlePostedMessages();
                act = [this] { clickThroughPeer (inWindow (child<ConfirmationOverlay> ("dravo-confirmation").primaryButton)); };
            }
        }

        hostMovesBeforeTheWindowFollows (c.sectionMove);
        switch (c.action)
        {
        case Action::add:
            ASSERT_NO_FATAL_FAILURE (addSection());
            break;
        case Action::duplicate:
        case Action::remove:
            act();
            break;
        case Action::move:
            dragTab (2, 0.0f);
            break;
        case Action::write:
            clickThroughPeer (inWindow (writeButton()));
            break;
        case Action::revert:
            clickThroughPeer (inWindow (revertButton()));
            break;
        }
        refresh();

        EXPECT_EQ (sections(), c.song);
        const int active = model().getActiveSectionIndex();
        EXPECT_EQ (sectionChosen(), active);
        EXPECT_FLOAT_EQ (plain (Ids::humanize), model().getActiveSection().knobs[SongMode::humanizeKnob]) << "the chosen section's own";
        if (stepFirst)
        {
            EXPECT_EQ (model().getSectionedProject().sections[0].sequence.patterns == steps, c.action == Action::revert)
                << "the step written or taken back";
            EXPECT_FALSE (projectEdited());
        }
        expectTheChosenSectionPlaysAndStop (active);
    }
}

// Under Auto-Advance the window follows the sections the host plays; an edit made while Intro
// played keeps its mark on Intro's tab while Chorus plays.
TEST_F (HostSectionUndoTest, UnderAutoAdvanceTheMarkStaysOnTheEditedSection)
{
    loadIntroVerseChorus();
    {
        auto song = model().getSectionedProject();
        song.sections[2].knobs[SongMode::humanizeKnob] = 0.5f;
        song.sections[2].knobs[SongMode::speedKnob] = 4;
        model().setSectionedProject (song);
    }
    openWindow();
    hostChooses (3);
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    playBars (0);
    harness.play (blockSize, blockSize);
    refresh();
    ASSERT_EQ (model().getActiveSectionIndex(), 0) << "the window follows Intro";
    clickAt (gridCell (1, 3));
    ASSERT_TRUE (projectEdited());

    playBars (2);
    ASSERT_EQ (processor().playheadSection.load(), 2);
    ASSERT_EQ (model().getActiveSectionIndex(), 2) << "the window follows Chorus";
    EXPECT_EQ (strip().activeSection, 0) << "the mark stays on Intro";
    const auto song = model().getSectionedProject();
    EXPECT_FLOAT_EQ (song.sections[2].knobs[SongMode::humanizeKnob], 0.5f) << "Chorus keeps its own knobs";
    EXPECT_EQ (song.sections[2].knobs[SongMode::speedKnob], 4);
}
} // namespace

namespace
{
// Intro 20 %, Verse 50 %, Chorus 60 % of humanize; under Auto-Advance the host set 90 % while the
// window followed Intro, and the knob still stands there while Chorus plays. Whatever ends
// Auto-Advance on Chorus (the musician's click, its undo, redo or Revert, the host's Section, an
// assistant's change) and whatever the musician does at once, Chorus loops with its own 60 %, which
// the knob then shows; the host's 90 % stays with Intro.
class AutoAdvanceOffTest : public HostSectionUndoTest
{
protected:
    static constexpr int autoAdvance = 3;

    void SetUp() override { processor().mcpBridge->timerCallback(); }

    void loadHumanizedSections()
    {
        loadIntroVerseChorus();
        auto song = model().getSectionedProject();
        song.sections[0].knobs[SongMode::humanizeKnob] = 0.2f;
        song.sections[1].knobs[SongMode::humanizeKnob] = 0.5f;
        song.sections[2].knobs[SongMode::humanizeKnob] = 0.6f;
        model().setSectionedProject (song);
    }

    // From the loop's start under Auto-Advance: the host sets `humanize` while Intro plays, then
    // plays on into Chorus, which an open window follows.
    void hostHumanizesIntroAndPlaysOnToChorus (float humanize)
    {
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        harness.play (blockSize, blockSize);
        refresh();
        ASSERT_EQ (model().getActiveSectionIndex(), 0) << "the window follows Intro";
        hostSets (Ids::humanize, humanize);
        harness.moveTo (8.0);
        harness.play (blockSize, blockSize);
        refresh();
        ASSERT_EQ (processor().playheadSection.load(), 2);
        ASSERT_EQ (model().getActiveSectionIndex(), 2) << "the window follows Chorus";
        ASSERT_FLOAT_EQ (plain (Ids::humanize), humanize) << "the knob stays where it was set";
    }

    // The assistant reads the song and sends it back looping, as an MCP client does; nothing runs
    // the message loop after it.
    void assistantLoops()
    {
        const auto read = bridge.send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
        auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
        ASSERT_EQ ((int) project["activeSectionIndex"], 2);
        project.getDynamicObject()->setProperty ("sectionPlaybackMode", "loopSection");
        const auto written = bridge.send ("set_json",
                                          { { "project", project },
                                            { "expectedRevision", read["revision"] },
                                            { "changeId", "assistant-" + juce::String (bridge.requests) } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    }

    void expectChorusLoopsWithItsOwnKnobs (int introHumanize)
    {
        refresh();
        EXPECT_EQ (sectionChosen(), 2);
        EXPECT_EQ (model().getSectionedProject().sectionPlaybackMode, SongMode::loopSection);
        EXPECT_EQ (sections(),
                   (std::vector<std::string> { "Intro h" + std::to_string (introHumanize) + " s2", "Verse h50 s2", "Chorus h60 s2 *" }));
        EXPECT_FLOAT_EQ (plain (Ids::humanize), 0.6f) << "Chorus's own";
    }

    DravoTest::BridgeRequests bridge { processor() };
};

// The musician's own Auto-Advance click taken back or given back: the undo and the Revert of a
// click that turned it on, and the redo of one that turned it off after the host had set Intro's
// humanize anew.
TEST_F (AutoAdvanceOffTest, AnUndoRedoOrRevertThatEndsAutoAdvanceLoopsTheSectionWithItsOwnKnobs)
{
    enum class Way
    {
        undoOfOn,
        revertOfOn,
        redoOfOff
    };
    for (const auto way : { Way::undoOfOn, Way::revertOfOn, Way::redoOfOff })
    {
        SCOPED_TRACE (way == Way::undoOfOn         ? "undo of the click that turned it on"
                          : way == Way::revertOfOn ? "Revert of the click that turned it on"
                                                   : "redo of the click that turned it off");
        loadHumanizedSections();
        openWindow();
        auto& button = child<juce::Button> ("auto-advance");
        if (way == Way::redoOfOff)
        {
            hostChooses (autoAdvance);
            ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.3f));
            clickAt (inWindow (button));
            expectChorusLoopsWithItsOwnKnobs (30);
            EXPECT_TRUE (undo());
            ASSERT_EQ (sectionChosen(), autoAdvance);
            ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.9f));
            EXPECT_TRUE (redo());
        }
        else
        {
            hostChooses (2);
            ASSERT_FLOAT_EQ (plain (Ids::humanize), 0.6f);
            clickAt (inWindow (button));
            ASSERT_EQ (sectionChosen(), autoAdvance);
            ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.9f));
            if (way == Way::undoOfOn)
                EXPECT_TRUE (undo());
            else
                clickAt (inWindow (revertButton()));
        }
        expectChorusLoopsWithItsOwnKnobs (90);
        harness.playHead.playing = false;
        closeWindow();
    }
}

// Auto-Advance ends, and the musician clicks a grid step or Write before the window's next
// refresh: the knob still stands where Auto-Advance left it, which is no value of the section that
// now loops.
TEST_F (AutoAdvanceOffTest, AnActionRightAfterAutoAdvanceEndsKeepsTheLoopedSectionsKnobs)
{
    enum class Ending
    {
        click,
        hostsSection,
        assistant
    };
    for (const auto ending : { Ending::click, Ending::hostsSection, Ending::assistant })
        for (const bool write : { false, true })
        {
            SCOPED_TRACE (std::string (ending == Ending::click              ? "the click"
                                           : ending == Ending::hostsSection ? "the host's Section"
                                                                            : "an assistant")
                          + ", then " + (write ? "Write" : "a grid step"));
            loadHumanizedSections();
            openWindow();
            if (write)
                clickAt (gridCell (1, 3)); // an unwritten edit of Intro's
            hostChooses (autoAdvance);
            ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.9f));

            // Nothing runs the message loop between the two.
            if (ending == Ending::hostsSection)
                processor().sectionParameter->setValueNotifyingHost (processor().sectionParameter->valueForIndex (2));
            else if (ending == Ending::click)
                clickThroughPeer (inWindow (child<juce::Button> ("auto-advance")));
            else
                ASSERT_NO_FATAL_FAILURE (assistantLoops());
            clickThroughPeer (write ? inWindow (writeButton()) : gridCell (0, 2));
            DravoTest::handlePostedMessages();

            expectChorusLoopsWithItsOwnKnobs (90);
            harness.playHead.playing = false;
            closeWindow();
        }
}

// Under Auto-Advance the host, or the musician's hand, moves Chaos while the window follows Chorus:
// Chorus takes that chaos, but not the humanize the knob still holds from Intro, and later loops
// with both of its own.
TEST_F (AutoAdvanceOffTest, UnderAutoAdvanceAKnobMoveStoresOnlyThatKnobIntoTheFollowedSection)
{
    for (const bool byHand : { false, true })
    {
        SCOPED_TRACE (byHand ? "the musician's hand" : "the host");
        loadHumanizedSections();
        openWindow();
        hostChooses (autoAdvance);
        ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.9f));
        if (byHand)
        {
            const auto knob = inWindow (child<juce::Slider> (juce::String (Ids::chaos) + "-knob"));
            const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
            pointer (knob, {});
            for (const float up : { 0.0f, 20.0f, 40.0f })
                pointer (knob.translated (0.0f, -up), left);
            pointer (knob.translated (0.0f, -40.0f), {});
            refresh();
        }
        else
            hostSets (Ids::chaos, 0.3f);
        const float chaos = plain (Ids::chaos);
        ASSERT_GT (chaos, 0.05f);
        EXPECT_FLOAT_EQ (model().getSectionedProject().sections[2].knobs[SongMode::chaosKnob], chaos) << "the move";
        hostChooses (2);
        expectChorusLoopsWithItsOwnKnobs (90);
        EXPECT_FLOAT_EQ (plain (Ids::chaos), chaos);
        harness.playHead.playing = false;
        closeWindow();
    }
}

// Counts the moves of the host's "Section" and the four knobs, from whatever thread they come.
struct HostMoveCounter : juce::AudioProcessorParameter::Listener
{
    explicit HostMoveCounter (DravoAudioProcessor& p) : processor (p)
    {
        parameters.push_back (processor.sectionParameter);
        for (const auto* id : { Ids::speed, Ids::humanize, Ids::drift, Ids::chaos })
            parameters.push_back (processor.parameters.getParameter (id));
        for (auto* parameter : parameters)
            parameter->addListener (this);
    }
    ~HostMoveCounter() override
    {
        for (auto* parameter : parameters)
            parameter->removeListener (this);
    }
    void parameterValueChanged (int index, float) override
    {
        const juce::ScopedLock scoped (lock);
        moved.add (processor.getParameters()[index]->getName (64));
    }
    void parameterGestureChanged (int, bool) override {}
    juce::StringArray taken()
    {
        const juce::ScopedLock scoped (lock);
        return moved;
    }

    DravoAudioProcessor& processor;
    std::vector<juce::AudioProcessorParameter*> parameters;
    juce::CriticalSection lock;
    juce::StringArray moved;
};

// The host chose Chorus and played a bar; the musician clicks Auto-Advance, and half a bar of Verse
// plays; then Ctrl+Z, or Revert, takes the click back while the transport rolls. Chorus, the section
// chosen before the click, plays from the next block on, from its start, with its own knobs; the
// window, the song and an assistant's get_json say Chorus, and no host value moves afterwards.
TEST_F (AutoAdvanceOffTest, AnUndoneOrRevertedAutoAdvanceClickPlaysTheSectionChosenBeforeItAtOnce)
{
    for (const bool revert : { false, true })
    {
        SCOPED_TRACE (revert ? "Revert" : "Ctrl+Z");
        loadHumanizedSections();
        openWindow();
        hostChooses (2);
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        playBars (1);
        ASSERT_EQ (processor().playheadSection.load(), 2) << "Chorus plays";

        clickAt (inWindow (child<juce::Button> ("auto-advance")));
        ASSERT_EQ (sectionChosen(), autoAdvance);
        harness.play (samplesPerBar / 2, blockSize);
        refresh();
        ASSERT_EQ (processor().playheadSection.load(), 1) << "Auto-Advance plays Verse in the song's second bar";

        if (revert)
            clickAt (inWindow (revertButton()));
        else
            ASSERT_TRUE (undo());
        ASSERT_EQ (sectionChosen(), 2);
        ASSERT_FLOAT_EQ (plain (Ids::humanize), 0.6f) << "Chorus's own";

        HostMoveCounter counter (processor());
        const auto from = harness.samplesPlayed;
        auto heard = harness.play (samplesPerBar, blockSize);
        refresh();
        const auto more = harness.play (samplesPerBar, blockSize);
        refresh();
        heard.insert (heard.end(), more.begin(), more.end());

        const int openHat = model().getInstrumentNote (5);
        std::vector<int> notes;
        juce::int64 first = -1;
        for (const auto& m : heard)
            if (std::get<1> (m))
            {
                notes.push_back (std::get<3> (m));
                first = first < 0 ? std::get<0> (m) : first;
            }
        ASSERT_FALSE (notes.empty());
        EXPECT_EQ (first, from) << "Chorus's first step at the first sample after the undo";
        EXPECT_EQ (notes, std::vector<int> (notes.size(), openHat)) << "only Chorus's open hats";
        EXPECT_EQ (processor().playheadSection.load(), 2);
        EXPECT_EQ (strip().playingSection, 2) << "the playing mark";
        EXPECT_EQ (counter.taken(), juce::StringArray()) << "no host value moves afterwards";
        expectChorusLoopsWithItsOwnKnobs (20);
        const auto read = bridge.send ("get_json");
        EXPECT_EQ ((int) read["project"]["activeSectionIndex"], 2) << juce::JSON::toString (read);
        EXPECT_EQ (read["project"]["sectionPlaybackMode"].toString(), "loopSection");

        harness.playHead.playing = false;
        closeWindow();
    }
}

// With the window closed, the host's Section or an assistant's change ends Auto-Advance.
TEST_F (AutoAdvanceOffTest, WithTheWindowClosedTheLoopedSectionKeepsItsOwnKnobs)
{
    for (const bool assistant : { false, true })
    {
        SCOPED_TRACE (assistant ? "an assistant" : "the host's Section");
        loadHumanizedSections();
        openWindow();
        hostChooses (autoAdvance);
        ASSERT_NO_FATAL_FAILURE (hostHumanizesIntroAndPlaysOnToChorus (0.9f));
        closeWindow();
        if (assistant)
            ASSERT_NO_FATAL_FAILURE (assistantLoops());
        else
            hostChooses (2);
        expectChorusLoopsWithItsOwnKnobs (90);
        harness.playHead.playing = false;
    }
}
} // namespace

// The host plays Chorus; the musician clicks Intro's tab, which queues Intro behind Chorus; then,
// before a block plays, the host chooses Verse. What plays is what "Section", the tabs and the song
// say: Verse, from the next block on, not the queued Intro.
TEST_F (HostSectionUndoTest, TheHostsLaterChoiceCancelsASectionTheWindowQueued)
{
    loadIntroVerseChorus();
    openWindow();
    hostChooses (2);
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    playBars (1);
    ASSERT_EQ (processor().playheadSection.load(), 2) << "Chorus plays";

    clickAt (tabPoint (0));
    ASSERT_EQ (sectionChosen(), 2) << "Section stays on Chorus, which plays, while Intro waits";
    hostChooses (1);
    harness.play (blockSize, blockSize);
    EXPECT_EQ (processor().playheadSection.load(), 1) << "Verse plays from the block after the host's choice";
    playBars (2);
    EXPECT_EQ (processor().playheadSection.load(), 1) << "and goes on playing; Intro was never played";
    EXPECT_EQ (sectionChosen(), 1);
    EXPECT_EQ (model().getActiveSectionIndex(), 1) << "the song's active section is the one that plays";
    harness.playHead.playing = false;
    closeWindow();
}

// The musician renames Chorus "Out" from its tab menu while Intro shows; the host then chooses
// Verse and plays. Ctrl+Z takes back the name alone: every section keeps its own chain (the grid's
// Intro pattern, which the step holds, is not written into Verse), and Verse plays on.
TEST_F (HostSectionUndoTest, UndoingARenameAfterTheHostChoseASectionTakesBackOnlyTheName)
{
    loadIntroVerseChorus();
    openWindow();
    const auto before = model().getSectionedProject();
    chooseInMenu (stripMenus, tabPoint (2), "Rename");
    auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");
    ASSERT_TRUE (dialog.isVisible());
    dialog.nameField.setText ("Out");
    clickAt (inWindow (dialog.submitButton));
    refresh();
    ASSERT_EQ (model().getSectionedProject().sections[2].name, "Out");

    hostChooses (1);
    harness.playHead.playing = true;
    harness.moveTo (0.0);
    playBars (1);
    ASSERT_EQ (processor().playheadSection.load(), 1);

    ASSERT_TRUE (undo());
    const auto after = model().getSectionedProject();
    ASSERT_EQ (after.sections.size(), before.sections.size());
    EXPECT_EQ (after.sections[2].name, "Chorus") << "the rename is taken back";
    for (size_t i = 0; i < before.sections.size(); ++i)
        EXPECT_TRUE (after.sections[i].sequence == before.sections[i].sequence) << before.sections[i].name << "'s chain";
    EXPECT_EQ (after.activeSectionIndex, 1) << "the host's choice stays";
    expectTheChosenSectionPlaysAndStop (1);
}

namespace
{
// Seven sections, the third "Refrain" and two with the names "+" gives them, one bar each, at 1/16
// without humanize: the song of a session where the host chose Refrain, then Auto-Advance.
class HostAutoAdvanceUndoTest : public HostSectionUndoTest
{
protected:
    static constexpr int autoAdvance = 7;

    void loadSevenSections()
    {
        std::vector<SongMode::Section> sections;
        const char* const names[] { "Intro", "Verse", "Refrain", "Bridge", "Section 5", "Solo", "Section 7" };
        for (int i = 0; i < 7; ++i)
            sections.push_back (sectionWith (names[i], { patternWith ("p" + std::to_string (i), { { i % 6, "x...x...x...x..." } }) }));
        loadSong (sections);
        for (const auto* id : { Ids::humanize, Ids::drift, Ids::chaos })
            hostSets (id, 0.0f);
        hostSets (Ids::speed, 2.0f);
    }

    // Under Auto-Advance the sections tile the host's line, a bar each: the window follows the
    // section under the host's position.
    void playInSection (int section)
    {
        harness.moveTo (4.0 * section);
        harness.play (blockSize, blockSize);
        refresh();
        ASSERT_EQ (processor().playheadSection.load(), section);
        ASSERT_EQ (model().getActiveSectionIndex(), section) << "the window follows";
    }
};

// Under Auto-Advance the musician renames Refrain while Section 7 plays and clicks a step while
// Section 5 plays; each Ctrl+Z takes back its own action and leaves "Section" on Auto-Advance, where
// the host put it: playback goes on following the host's playhead.
TEST_F (HostAutoAdvanceUndoTest, UndoUnderAutoAdvanceNeverMovesTheHostsSection)
{
    struct Case
    {
        const char* name;
        bool playing;
        int autoAdvanceStep; // the parameter's step the host chose: past the last section, or the last
    };
    const Case cases[] {
        { "playing, the last step", true, SectionParameter::numSteps - 1 },
        { "stopped, the last step", false, SectionParameter::numSteps - 1 },
        { "playing, the first step past the sections", true, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool playing = c.playing;
        loadSevenSections();
        openWindow();
        const auto before = model().getSectionedProject();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (2);
        playBars (1);
        {
            auto& section = *processor().sectionParameter;
            section.setValueNotifyingHost ((float) c.autoAdvanceStep / (float) (SectionParameter::numSteps - 1));
            refresh();
        }
        const float hostsValue = processor().sectionParameter->getValue();
        ASSERT_NO_FATAL_FAILURE (playInSection (6));

        chooseInMenu (stripMenus, tabPoint (2), "Rename");
        auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");
        ASSERT_TRUE (dialog.isVisible());
        dialog.nameField.setText ("Chorus");
        clickAt (inWindow (dialog.submitButton));
        refresh();
        ASSERT_EQ (model().getSectionedProject().sections[2].name, "Chorus");

        ASSERT_NO_FATAL_FAILURE (playInSection (4));
        clickAt (gridCell (1, 3));
        refresh();
        ASSERT_NE (model().getSectionedProject().sections[4].sequence, before.sections[4].sequence);
        if (! playing)
        {
            harness.playHead.playing = false;
            harness.play (blockSize, blockSize);
            refresh();
        }
        ASSERT_EQ (sectionChosen(), autoAdvance);

        EXPECT_TRUE (undo());
        EXPECT_EQ (sectionChosen(), autoAdvance) << "the first undo leaves Section";
        EXPECT_FLOAT_EQ (processor().sectionParameter->getValue(), hostsValue) << "the host's own value";
        EXPECT_EQ (model().getSectionedProject().sections[4].sequence, before.sections[4].sequence) << "the step is taken back";
        EXPECT_EQ (model().getSectionedProject().sections[2].name, "Chorus");

        EXPECT_TRUE (undo());
        EXPECT_EQ (sectionChosen(), autoAdvance) << "the second undo leaves Section";
        EXPECT_FLOAT_EQ (processor().sectionParameter->getValue(), hostsValue) << "the host's own value";
        EXPECT_EQ (model().getSectionedProject().sections[2].name, "Refrain") << "the rename is taken back";
        EXPECT_EQ (model().getSectionedProject().sectionPlaybackMode, SongMode::advanceSections);

        harness.playHead.playing = true;
        harness.moveTo (12.0);
        harness.play (blockSize, blockSize);
        refresh();
        EXPECT_EQ (processor().playheadSection.load(), 3) << "playback follows the host's playhead";
        EXPECT_EQ (sectionChosen(), autoAdvance);
        harness.playHead.playing = false;
        closeWindow();
    }
}

// Looping on the host's Refrain the musician renames it and clicks a step; the host then moves
// "Section" onto Auto-Advance from its own thread, and Ctrl+Z (or Revert) comes before the window's
// next refresh. Each undo takes back its own action, Revert both, and Section stays on
// Auto-Advance, and the song advances, as the host chose.
TEST_F (HostAutoAdvanceUndoTest, UndoOrRevertRightAfterTheHostChoseAutoAdvanceLeavesItsSection)
{
    for (const bool revert : { false, true })
    {
        SCOPED_TRACE (revert ? "Revert" : "Ctrl+Z");
        loadSevenSections();
        openWindow();
        const auto before = model().getSectionedProject();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (2);
        playBars (1);
        ASSERT_EQ (processor().playheadSection.load(), 2);

        chooseInMenu (stripMenus, tabPoint (2), "Rename");
        auto& dialog = child<ChainNameOverlay> ("dravo-chain-name");
        ASSERT_TRUE (dialog.isVisible());
        dialog.nameField.setText ("Chorus");
        clickAt (inWindow (dialog.submitButton));
        refresh();
        clickAt (gridCell (1, 3));
        refresh();
        ASSERT_NE (model().getSectionedProject().sections[2].sequence, before.sections[2].sequence);

        auto& section = *processor().sectionParameter;
        std::thread ([&] { section.setValueNotifyingHost (1.0f); }).join();
        harness.play (blockSize, blockSize);

        if (revert)
        {
            clickThroughPeer (inWindow (revertButton()));
            refresh();
            EXPECT_EQ (sectionChosen(), autoAdvance) << "Revert leaves Section";
        }
        else
        {
            EXPECT_TRUE (undo());
            EXPECT_EQ (sectionChosen(), autoAdvance) << "the first undo leaves Section";
            EXPECT_EQ (model().getSectionedProject().sections[2].sequence, before.sections[2].sequence) << "the step is taken back";
            EXPECT_EQ (model().getSectionedProject().sections[2].name, "Chorus");
            EXPECT_TRUE (undo());
            EXPECT_EQ (sectionChosen(), autoAdvance) << "the second undo leaves Section";
        }
        EXPECT_EQ (model().getSectionedProject().sections[2].sequence, before.sections[2].sequence);
        EXPECT_EQ (model().getSectionedProject().sections[2].name, "Refrain") << "the rename is taken back";
        EXPECT_EQ (model().getSectionedProject().sectionPlaybackMode, SongMode::advanceSections);

        harness.moveTo (16.0);
        harness.play (blockSize, blockSize);
        refresh();
        EXPECT_EQ (processor().playheadSection.load(), 4) << "playback follows the host's playhead";
        EXPECT_EQ (sectionChosen(), autoAdvance);
        harness.playHead.playing = false;
        closeWindow();
    }
}

// Looping on the host's Refrain, the host moves "Section" onto Auto-Advance from its own thread and
// the musician acts before the window's next refresh: "+", Duplicate, a tab, or Write after a step.
// The action does what it does under Auto-Advance, which the host chose: Section stays there and
// the song advances with the host's playhead.
TEST_F (HostAutoAdvanceUndoTest, AnActionRightAfterTheHostChoseAutoAdvanceLeavesItsSection)
{
    enum class Action
    {
        add,
        duplicate,
        tab,
        write
    };
    struct Case
    {
        const char* name;
        Action action;
        int sections;
    };
    const Case cases[] {
        { "+", Action::add, 8 },
        { "Duplicate", Action::duplicate, 8 },
        { "a tab", Action::tab, 7 },
        { "Write", Action::write, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadSevenSections();
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (2);
        playBars (1);
        if (c.action == Action::write)
            clickAt (gridCell (1, 3));
        // The menu opens before the host's move; its answer comes after it.
        int duplicate = 0;
        if (c.action == Action::duplicate)
        {
            clickAt (tabPoint (2), juce::ModifierKeys::rightButtonModifier);
            ASSERT_FALSE (stripMenus.shown.empty());
            duplicate = findItem (stripMenus.shown.back().menu, "Duplicate");
            ASSERT_NE (duplicate, 0);
        }

        auto& section = *processor().sectionParameter;
        std::thread ([&] { section.setValueNotifyingHost (1.0f); }).join();
        harness.play (blockSize, blockSize);
        switch (c.action)
        {
        case Action::add:
            clickThroughPeer (addAreaPoint());
            DravoTest::handlePostedMessages();
            ASSERT_TRUE (browser().isVisible());
            clickAt (inWindow (browser().closeButton));
            break;
        case Action::duplicate:
            stripMenus.choose (duplicate);
            break;
        case Action::tab:
            clickThroughPeer (tabPoint (5));
            break;
        case Action::write:
            clickThroughPeer (inWindow (writeButton()));
            break;
        }
        refresh();
        ASSERT_EQ (model().getNumSections(), c.sections);
        EXPECT_EQ (sectionChosen(), c.sections) << "Section stays on Auto-Advance";
        EXPECT_EQ (model().getSectionedProject().sectionPlaybackMode, SongMode::advanceSections);

        harness.moveTo (12.0);
        harness.play (blockSize, blockSize);
        refresh();
        EXPECT_EQ (processor().playheadSection.load(), 3) << "playback follows the host's playhead";
        EXPECT_EQ (sectionChosen(), c.sections);
        harness.playHead.playing = false;
        closeWindow();
    }
}

} // namespace

namespace
{
// What "+" leaves, and what its redo must leave the same: the sections, the active one, the step of
// "Section" and the section that plays from the next block.
struct AfterAdding
{
    std::vector<std::string> sections;
    int chosen;
    int playing;
    bool operator== (const AfterAdding& other) const
    {
        return sections == other.sections && chosen == other.chosen && playing == other.playing;
    }
};

void PrintTo (const AfterAdding& a, std::ostream* out)
{
    for (const auto& s : a.sections)
        *out << "[" << s << "] ";
    *out << "Section " << a.chosen << ", playing " << a.playing;
}

// The host chose Verse and plays (or under Auto-Advance plays the song); the musician presses "+"
// and chooses the new section's pattern, or closes the browser on its placeholder. Ctrl+Z takes the
// section back and "Section" back to the host's choice; the host plays on; Ctrl+Shift+Z gives back
// what "+" made as "+" made it: looping, the new section active, chosen by "Section" and playing;
// under Auto-Advance, "Section" still on Auto-Advance and playback following the host.
TEST_F (HostSectionUndoTest, RedoOfASectionAddedAmongTheHostsChoicesDoesWhatThePlusDid)
{
    struct Case
    {
        const char* name;
        int hostsChoice; // 3: Auto-Advance
        bool choosePattern;
        bool playing;
        bool hostMovesBetween; // the host sets humanize between the undo and the redo
        bool autoAdvance() const { return hostsChoice == 3; }
    };
    const Case cases[] {
        { "looping on Verse, a pattern chosen", 1, true, true, false },
        { "looping on Verse, the browser closed", 1, false, true, false },
        { "looping on Chorus, the last", 2, true, true, false },
        { "looping on Verse, stopped", 1, true, false, false },
        { "looping on Verse, the host's humanize between", 1, true, true, true },
        { "under Auto-Advance, a pattern chosen", 3, true, true, false },
        { "under Auto-Advance, the browser closed", 3, false, true, false },
        { "under Auto-Advance, the host's humanize between", 3, true, true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadIntroVerseChorus();
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (c.hostsChoice);
        playBars (1);
        harness.playHead.playing = c.playing;
        const int hostsChoice = sectionChosen();

        // Under Auto-Advance what plays is where the host plays: always read in Verse's bar.
        const auto state = [this, &c] {
            if (c.autoAdvance())
                harness.moveTo (4.0);
            harness.play (blockSize, blockSize);
            refresh();
            return AfterAdding { sections(), sectionChosen(), processor().playheadSection.load() };
        };

        clickAt (addAreaPoint());
        ASSERT_TRUE (browser().isVisible());
        if (c.choosePattern)
            chooseInBrowser (juce::String (model().patternLibrary.front().name));
        else
            clickAt (inWindow (browser().closeButton));
        refresh();
        ASSERT_EQ (model().getNumSections(), 4);
        const auto added = state();
        EXPECT_EQ (added.chosen, c.autoAdvance() ? 4 : 3) << "what \"+\" does to Section";

        EXPECT_TRUE (undo());
        EXPECT_EQ (model().getNumSections(), 3);
        EXPECT_EQ (sectionChosen(), hostsChoice) << "back to the host's choice";
        playBars (1);
        if (c.hostMovesBetween)
        {
            hostSets (Ids::humanize, 0.4f);
            playBars (1);
        }

        EXPECT_TRUE (redo());
        auto redone = state();
        if (c.hostMovesBetween) // the host's 40 % stays where it set it
            for (auto& section : redone.sections)
                if (const auto at = section.find (" h40 "); at != std::string::npos)
                    section.replace (at, 5, " h0 ");
        EXPECT_EQ (redone, added) << "the redo does what \"+\" did";
        harness.playHead.playing = false;
        closeWindow();
    }
}

// Intro, Verse, Chorus at 20, 50 and 60 % of humanize; the host chooses a section (or Auto-Advance)
// and plays; the musician duplicates a section, and the copy plays; the host sets 70 % on the copy
// (followed by the window, or still pending when Ctrl+Z comes). Ctrl+Z takes the copy back, and the
// 70 % with it: every section keeps its own humanize, "Section" goes back to the host's choice and
// the knob shows what plays; Ctrl+Shift+Z gives the copy back with the host's 70 %.
TEST_F (HostSectionUndoTest, TheHostsKnobOnADuplicateGoesWithTheDuplicateThroughUndo)
{
    struct Case
    {
        const char* name;
        int hostsChoice; // 3: Auto-Advance
        int duplicated;
        bool followed;
    };
    const Case cases[] {
        { "Intro duplicated while it plays", 0, 0, true },
        { "Intro duplicated while it plays, the move pending", 0, 0, false },
        { "Chorus duplicated while it plays", 2, 2, true },
        { "Intro duplicated while the host's Verse plays", 1, 0, true },
        { "Intro duplicated while the host's Verse plays, the move pending", 1, 0, false },
        { "Verse duplicated under Auto-Advance", 3, 1, true },
        { "Verse duplicated under Auto-Advance, the move pending", 3, 1, false },
    };
    const std::vector<int> own { 20, 50, 60 };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const bool autoAdvance = c.hostsChoice == 3;
        loadIntroVerseChorus();
        {
            auto song = model().getSectionedProject();
            for (size_t i = 0; i < 3; ++i)
                song.sections[i].knobs[SongMode::humanizeKnob] = (float) own[i] / 100.0f;
            model().setSectionedProject (song);
        }
        hostSets (Ids::humanize, 0.2f);
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (c.hostsChoice);
        playBars (1);

        const auto humanized = [this] {
            std::vector<int> amounts;
            for (const auto& section : model().getSectionedProject().sections)
                amounts.push_back (juce::roundToInt (section.knobs[SongMode::humanizeKnob] * 100.0f));
            return amounts;
        };
        const int copy = c.duplicated + 1;
        if (autoAdvance)
        {
            // The window follows the section duplicated: the copy is made from the one that plays.
            harness.moveTo (4.0 * c.duplicated);
            harness.play (blockSize, blockSize);
            refresh();
            ASSERT_EQ (model().getActiveSectionIndex(), c.duplicated);
        }
        chooseInMenu (stripMenus, tabPoint (c.duplicated), "Duplicate");
        refresh();
        ASSERT_EQ (model().getNumSections(), 4);
        if (autoAdvance)
            harness.moveTo (4.0 * copy);
        harness.play (blockSize, blockSize);
        refresh();
        ASSERT_EQ (processor().playheadSection.load(), copy) << "the copy plays";
        ASSERT_EQ (model().getActiveSectionIndex(), copy);

        auto& humanize = *processor().parameters.getParameter (Ids::humanize);
        std::thread ([&] { humanize.setValueNotifyingHost (humanize.convertTo0to1 (0.7f)); }).join();
        harness.play (blockSize, blockSize);
        auto withCopy = own;
        withCopy.insert (withCopy.begin() + copy, 70);
        if (c.followed)
        {
            refresh();
            ASSERT_EQ (humanized(), withCopy);
        }

        EXPECT_TRUE (undo());
        EXPECT_EQ (humanized(), own) << "each section its own";
        EXPECT_EQ (sectionChosen(), c.hostsChoice) << "the host's choice";
        if (! autoAdvance)
        {
            EXPECT_FLOAT_EQ (plain (Ids::humanize), (float) own[(size_t) c.hostsChoice] / 100.0f) << "the chosen section's own";
        }
        harness.play (blockSize, blockSize);
        refresh();
        EXPECT_EQ (humanized(), own);
        if (! autoAdvance)
        {
            EXPECT_EQ (processor().playheadSection.load(), c.hostsChoice);
            EXPECT_FLOAT_EQ (plain (Ids::humanize), (float) own[(size_t) c.hostsChoice] / 100.0f) << "what plays";
        }

        EXPECT_TRUE (redo());
        EXPECT_EQ (humanized(), withCopy) << "the copy comes back with the host's 70 %";
        if (! autoAdvance)
        {
            EXPECT_EQ (sectionChosen(), copy);
            EXPECT_FLOAT_EQ (plain (Ids::humanize), 0.7f) << "the copy's, as the host set it";
        }
        harness.playHead.playing = false;
        closeWindow();
    }
}
} // namespace

// Playing Intro, the musician adds a section ("+", then Escape in the pattern chooser) or
// duplicates Intro; the host then chooses Verse. Ctrl+Z takes the new section back and leaves the
// host's choice: Verse stays chosen, shown and playing. Ctrl+Shift+Z gives the section back,
// Verse still chosen.
TEST_F (HostSectionUndoTest, UndoAndRedoOfANewSectionKeepTheSectionTheHostChose)
{
    struct Case
    {
        const char* name;
        std::function<void()> makeSection;
    };
    const Case cases[] {
        { "+ and Escape",
          [this] {
              clickAt (addAreaPoint());
              ASSERT_TRUE (browser().isVisible());
              key (juce::KeyPress (juce::KeyPress::escapeKey));
              ASSERT_FALSE (browser().isVisible());
          } },
        { "Duplicate of Intro", [this] { chooseInMenu (stripMenus, tabPoint (0), "Duplicate"); } },
    };
    const auto named = [this] (int index) { return model().getSectionName (index).toStdString(); };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadIntroVerseChorus();
        openWindow();
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        hostChooses (0);
        playBars (1);

        ASSERT_NO_FATAL_FAILURE (c.makeSection());
        refresh();
        ASSERT_EQ (model().getNumSections(), 4);
        const auto song = model().getSectionedProject();
        const auto verse = std::find_if (song.sections.begin(), song.sections.end(), [] (const auto& s) { return s.name == "Verse"; });
        hostChooses ((int) (verse - song.sections.begin()));
        playBars (1);
        ASSERT_EQ (named (sectionChosen()), "Verse");

        EXPECT_TRUE (undo());
        EXPECT_EQ (model().getNumSections(), 3);
        EXPECT_EQ (named (sectionChosen()), "Verse") << "Section still chooses the host's section";
        EXPECT_EQ (named (model().getActiveSectionIndex()), "Verse") << "the window shows it";
        playBars (1);
        EXPECT_EQ (named (processor().playheadSection.load()), "Verse") << "and it plays";

        EXPECT_TRUE (redo());
        EXPECT_EQ (model().getNumSections(), 4);
        EXPECT_EQ (named (sectionChosen()), "Verse");
        EXPECT_EQ (named (model().getActiveSectionIndex()), "Verse");
        harness.playHead.playing = false;
        closeWindow();
    }
}

// The musician turns Humanize on Intro to 30 % and leaves it unwritten (with Chorus's tab dragged
// to the front in the second case, so that the written song has its sections in another order);
// the host then sets Humanize, on Intro or on Verse after choosing it. Revert takes back the
// musician's turn and keeps what the host set on a section whose written value it moved: the
// host's move reaches the written song by section, and never over the musician's unwritten turn.
TEST_F (HostSectionUndoTest, RevertKeepsTheHostsKnobMovesOnTheirSectionsAndNotOverTheMusiciansTurn)
{
    struct Case
    {
        const char* name;
        bool dragChorusFirst;
        const char* hostSection;
        std::map<std::string, int> reverted; // each section's humanize %
    };
    const Case cases[] {
        { "the host moves the knob the musician turned", false, "Intro", { { "Intro", 0 }, { "Verse", 0 }, { "Chorus", 0 } } },
        { "the host moves Verse's", false, "Verse", { { "Intro", 0 }, { "Verse", 50 }, { "Chorus", 0 } } },
        { "the host moves Verse's, the tabs moved", true, "Verse", { { "Intro", 0 }, { "Verse", 50 }, { "Chorus", 0 } } },
        { "the host moves Intro's, the tabs moved", true, "Intro", { { "Intro", 0 }, { "Verse", 0 }, { "Chorus", 0 } } },
    };
    const auto humanizeBySection = [this] {
        std::map<std::string, int> values;
        for (const auto& section : model().getSectionedProject().sections)
            values[section.name.toStdString()] = SongMode::toPercent (section.knobs[SongMode::humanizeKnob]);
        return values;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadIntroVerseChorus();
        openWindow();

        auto* handler = child<juce::Slider> (juce::String (Ids::humanize) + "-knob").getAccessibilityHandler();
        ASSERT_TRUE (handler != nullptr && handler->getValueInterface() != nullptr);
        handler->getValueInterface()->setValue (0.3);
        refresh();
        ASSERT_EQ (humanizeBySection().at ("Intro"), 30);
        ASSERT_TRUE (projectEdited());
        if (c.dragChorusFirst)
        {
            const auto from = tabPoint (2), to = editor->getLocalPoint (&strip(), juce::Point<float> (2.0f, 15.0f));
            pointer (from, {});
            for (int step = 0; step <= 8; ++step)
                pointer (from + (to - from) * ((float) step / 8.0f), juce::ModifierKeys::leftButtonModifier);
            pointer (to, {});
            refresh();
            ASSERT_EQ (model().getSectionName (0), "Chorus");
        }

        const auto names = model().getSectionedProject().sections;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i].name == c.hostSection && (int) i != sectionChosen())
                hostChooses ((int) i);
        hostSets (Ids::humanize, 0.5f);
        ASSERT_EQ (humanizeBySection().at (c.hostSection), 50);

        clickAt (inWindow (revertButton()));
        refresh();
        EXPECT_EQ (humanizeBySection(), c.reverted);
        EXPECT_EQ (model().getSectionName (0), "Intro") << "the written order";
        closeWindow();
    }
}
