// A pattern chosen in the browser goes where the browser was opened for, as one change of the
// song: the chains afterwards, the selection the processor keeps, the recent list, refusals that
// change nothing, and a choice made by clicking the browser is what the next blocks play.
#include "views/PatternChoice.h"
#include "views/PatternHelpers.h"
#include "views/PresetSelectOverlay.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using DravoTest::patternWith;
using DravoTest::sectionWith;

namespace
{
// At 6000 samples per step, a 16-step bar is 96000 samples, and two bars are 192000, which is
// exactly 375 blocks of 512.
constexpr juce::int64 samplesPerStep = 6000; // a quarter beat at 120 bpm and 48 kHz
constexpr juce::int64 samplesPerBar = 16 * samplesPerStep;
constexpr int blockSize = 512;

// The kick row hits steps 0, 4, 8 and 12. plainFactoryPattern skips this name and this row, so a
// chosen factory pattern always sounds different from it.
const Dravo::PatternData fourKicks = patternWith ("Four Kicks", { { 0, "x...x...x...x..." } });
// Every step is a dot, so this pattern has no hits. A slot holding it counts as empty, and
// placeInChain fills it rather than appending after it.
const Dravo::PatternData silent = patternWith ("Silent", { { 0, "................" } });

// A compact test description of a song that makeSong turns into a real project.
struct Song
{
    std::vector<std::vector<Dravo::PatternData>> chains; // one per section
    // The index of the playing section, copied into activeSectionIndex.
    int active = 0;
};

// Sections are named "Part 1", "Part 2" and so on. These names differ from the "Section 1" of the
// empty song that the Init choice creates.
SongMode::SectionedProject makeSong (const Song& song)
{
    SongMode::SectionedProject project;
    for (size_t s = 0; s < song.chains.size(); ++s)
        project.sections.push_back (sectionWith ("Part " + juce::String ((int) s + 1), song.chains[s]));
    project.activeSectionIndex = song.active;
    return project;
}

// The names in each section's chain, "A B | C".
juce::String chainsOf (SessionModel& model)
{
    // A section with an empty chain gives empty text, so it shows up as nothing between the " | "
    // separators.
    juce::StringArray sections;
    for (const auto& section : model.getSectionedProject().sections)
    {
        juce::StringArray names;
        for (const auto& pattern : section.sequence.patterns)
            names.add (pattern.name);
        sections.add (names.joinIntoString (" "));
    }
    return sections.joinIntoString (" | ");
}

// A factory pattern whose kick row the renderer plays plainly: hits without ratchets or chances,
// on the kit's own notes, at sixteenth notes.
int plainFactoryPattern (const SessionModel& model)
{
    // The scan runs in library order and returns the first index that passes, or -1 when none
    // does.
    for (int i = 0; i < (int) model.patternLibrary.size(); ++i)
    {
        const auto& p = model.patternLibrary[(size_t) i];
        const auto kick = p.instruments.find (0);
        // The filter requires a 16-step kick row, no chances, clock divisions, layers or mappings,
        // and a repeat count of 1. Each of these would change which steps are heard or at which
        // note.
        if (kick == p.instruments.end() || kick->second.size() != 16 || ! p.probabilities.empty() || ! p.clockDivisions.empty()
            || ! p.noteLayers.empty() || ! p.noteMappings.empty() || p.repeatCount != 1 || p.name == "Four Kicks")
            continue;
        // The row may contain only '.' and 'x', with at least one 'x', and must not match the
        // four-kick row, so the two bars of the playback test can be told apart.
        if (kick->second.find_first_not_of (".x") == std::string::npos && kick->second != "x...x...x...x..."
            && kick->second.find ('x') != std::string::npos)
            return i;
    }
    return -1;
}
} // namespace

TEST (PatternChoice, TheChoiceLandsWhereTheBrowserWasOpenedFor)
{
    // This chain holds 16 patterns, which the "a full chain refuses" case expects to hit the
    // section pattern limit.
    const auto many = std::vector<Dravo::PatternData> (16, fourKicks);
    struct Case
    {
        const char* what;
        Song song;
        int selectedSlot;
        int index; // 0 stands for library pattern 0, -2 for the Init entry
        // Either a slot number or one of the PatternChoice placement constants.
        int target;
        // Only read with pendingSection; the other cases pass -1.
        int section;
        const char* chains; // afterwards; the library pattern is written L
        int slot; // where it landed, -1 when nothing changed
        const char* status;
    };
    // Example: with chain [Four Kicks, Silent] and slot 0 selected, placeInChain appends, because
    // slot 0 has hits. The library pattern lands at the end, slot 2. With slot 1 selected, the
    // silent slot is replaced in place instead.
    const Case cases[] = {
        { "a slot is replaced", { { { fourKicks, silent } } }, 0, 0, 1, -1, "Four Kicks L", 1, "" },
        { "an empty selected slot is filled", { { { fourKicks, silent } } }, 1, 0, PatternChoice::placeInChain, -1, "Four Kicks L", 1, "" },
        { "a selected slot with hits: appended",
          { { { fourKicks, silent } } },
          0,
          0,
          PatternChoice::placeInChain,
          -1,
          "Four Kicks Silent L",
          2,
          "" },
        { "a full chain refuses",
          { { many } },
          0,
          0,
          PatternChoice::placeInChain,
          -1,
          nullptr,
          -1,
          "Status: Section pattern limit reached" },
        { "the chain becomes the one pattern", { { { fourKicks, silent } } }, 1, 0, PatternChoice::replaceChain, -1, "L", 0, "" },
        { "another section becomes the one pattern and active",
          { { { fourKicks }, { silent, fourKicks } } },
          0,
          0,
          PatternChoice::pendingSection,
          1,
          "Four Kicks | L",
          0,
          "" },
        { "a section that is gone", { { { fourKicks } } }, 0, 0, PatternChoice::pendingSection, 3, nullptr, -1, "" },
        { "a slot that is gone", { { { fourKicks } } }, 0, 0, 4, -1, nullptr, -1, "" },
        { "an index outside the library", { { { fourKicks } } }, 0, 100000, 0, -1, nullptr, -1, "" },
        { "Init into a slot", { { { fourKicks, silent } } }, 0, -2, 0, -1, "Init Silent", 0, "" },
        { "Init to add a pattern starts an empty song",
          { { { fourKicks }, { silent } }, 1 },
          0,
          -2,
          PatternChoice::placeInChain,
          -1,
          "Init",
          0,
          "" },
    };

    // Each case starts from a fresh harness, so selections, playhead and the recent list never
    // carry over between cases.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::Harness harness;
        auto& processor = *harness.processor;
        auto& model = processor.liveModel;
        model.setSectionedProject (makeSong (c.song));
        {
            // selectedChainSlot is written under editorStateLock, the same lock taken before the
            // selection is read back below.
            const juce::ScopedLock scoped (processor.editorStateLock);
            processor.selectedChainSlot = c.selectedSlot;
        }
        // Preset to 3 so the test can tell whether apply reset the playhead slot to -1 or left it
        // alone.
        processor.playheadSlot.store (3);
        const auto before = chainsOf (model);
        // The name of library pattern 0 replaces the letter L in the expected chains.
        const auto libraryName = juce::String (model.patternLibrary[0].name);

        // The window takes its project baseline here: once, before the song changes, never for a
        // refusal.
        juce::StringArray songsBeforeTheChange;
        // The callback records the song text each time it runs. An applied choice must run it
        // exactly once, before any change; a refusal must never run it.
        const auto result
            = PatternChoice::apply (processor, c.index, c.target, c.section, [&] { songsBeforeTheChange.add (chainsOf (model)); });
        EXPECT_EQ (result.status, c.status);
        EXPECT_EQ (result.applied, c.slot >= 0);
        // applied is expected exactly when the case names a landing slot.
        EXPECT_EQ (songsBeforeTheChange, result.applied ? juce::StringArray (before) : juce::StringArray());
        // A refusal must leave the chains, the playhead slot and the recent list as they were.
        if (c.slot < 0)
        {
            EXPECT_EQ (chainsOf (model), before) << "nothing changes";
            EXPECT_EQ (processor.playheadSlot.load(), 3);
            EXPECT_TRUE (processor.getRecentPatterns().empty());
            continue;
        }

        EXPECT_EQ (chainsOf (model), juce::String (c.chains).replace ("L", libraryName));
        EXPECT_EQ (result.slot, c.slot);
        // For pendingSection, section 1 has become the active one, and the result reports that
        // same index.
        EXPECT_EQ (result.section, model.getActiveSectionIndex());
        EXPECT_EQ (processor.playheadSlot.load(), -1) << "the audio thread reloads its slot";
        const juce::ScopedLock scoped (processor.editorStateLock);
        EXPECT_EQ (processor.selectedChainSlot, c.slot);
        EXPECT_EQ (processor.selectedSectionName, model.getSectionName (model.getActiveSectionIndex()));
        // The Init entry (-2) sets no library selection and adds nothing to the recent list.
        EXPECT_EQ (processor.selectedPatternIndex, c.index >= 0 ? c.index : -1);
        EXPECT_EQ (processor.getRecentPatterns(), c.index >= 0 ? std::deque<int> { c.index } : std::deque<int> {});
    }

    // The empty song: one "Section 1" looping the Init pattern at the default speed.
    DravoTest::Harness harness;
    auto& model = harness.processor->liveModel;
    // Two sections, the second active, a speed of 4 and advancing playback are all set here so
    // that resetting each of them to the empty song's defaults is visible.
    auto song = makeSong ({ { { fourKicks }, { silent } }, 1 });
    song.sections[1].knobs[SongMode::speedKnob] = 4;
    song.sectionPlaybackMode = SongMode::advanceSections;
    model.setSectionedProject (song);
    // The section argument is left out here; startedEmptySong tells the caller the whole song was
    // replaced.
    EXPECT_TRUE (PatternChoice::apply (*harness.processor, -2, PatternChoice::placeInChain).startedEmptySong);
    const auto empty = model.getSectionedProject();
    ASSERT_EQ (empty.sections.size(), 1u);
    EXPECT_EQ (empty.sections[0].name, "Section 1");
    EXPECT_EQ (empty.sections[0].knobs[SongMode::speedKnob], 2);
    EXPECT_EQ (empty.sections[0].repeatCount, 1);
    EXPECT_EQ (empty.sectionPlaybackMode, SongMode::loopSection);
    ASSERT_EQ (empty.sections[0].sequence.patterns.size(), 1u);
    // The single pattern must be identical to a freshly made Init pattern.
    EXPECT_TRUE (empty.sections[0].sequence.patterns[0] == makeInitPattern());
}

TEST (PatternChoice, APatternClickedInTheBrowserPlaysFromTheNextBlock)
{
    struct Case
    {
        const char* what;
        int target;
        bool choicePlaysInBar[2]; // of two bars played from the start of the song; else the four kicks
    };
    // Placing into a one-slot chain appends at slot 1. Bar 0 still plays the four kicks, and the
    // chain moves on to the choice in bar 1.
    const Case cases[] = {
        { "replacing the playing slot", 0, { true, true } },
        { "appended after the playing slot, so it plays next", PatternChoice::placeInChain, { false, true } },
        { "as the whole chain", PatternChoice::replaceChain, { true, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::Harness harness;
        auto& processor = *harness.processor;
        auto& model = processor.liveModel;
        model.setSectionedProject (makeSong ({ { { fourKicks } } }));
        // No plain factory pattern means nothing to compare, so the case stops here.
        const int chosen = plainFactoryPattern (model);
        ASSERT_GE (chosen, 0);
        // Only messages on the kit's note for instrument 0 are compared, so other rows of the
        // chosen pattern cannot disturb the result.
        const int note = model.getInstrumentNote (0);

        // A block of lead-in before beat 0, which plays nothing and makes the chain's first slot
        // the playing one; the song's bars start on beat 0.
        harness.moveTo (-4.0);
        std::vector<DravoTest::Message> before;
        harness.playBlock (blockSize, before);

        DravoTest::OverlayTestHost<PresetSelectOverlay> host;
        auto& browser = host.overlay;
        browser.setBounds (0, 0, 960, 518);
        // The browser calls apply with the case's target and no section argument.
        browser.onPatternChosen = [&] (int index) { PatternChoice::apply (processor, index, c.target); };
        // The chosen index is passed as the one to focus, so the focused row is the chosen
        // pattern, which the next line checks.
        browser.open (buildPresetCategories (model), chosen, "Select Pattern",
                      collectRecentPatterns (model, processor.getRecentPatterns()));
        ASSERT_EQ (browser.visibleEntries[(size_t) browser.focusedRow]->libraryIndex, chosen);
        auto& button = *browser.patternButtons[(size_t) browser.focusedRow];
        // Scrolling to the button's top puts it in view, so the click reaches it.
        browser.patternsViewport.setViewPosition (0, button.getY());
        host.clickOn (button);
        // A click on a pattern closes the browser after reporting the choice.
        ASSERT_FALSE (browser.isVisible());

        harness.moveTo (0.0);
        const auto played = harness.play (2 * samplesPerBar, blockSize);
        // samplesPlayed includes the lead-in block, so subtracting the 192000 samples of the two
        // bars gives where beat 0 began.
        const auto songStart = harness.samplesPlayed - 2 * samplesPerBar;

        std::vector<std::pair<juce::int64, int>> heard, expected;
        // Each kept message is stored as its offset from songStart paired with its fifth field,
        // which is compared with the expected step velocities.
        for (const auto& m : played)
            if (std::get<1> (m) && std::get<3> (m) == note)
                heard.emplace_back (std::get<0> (m) - songStart, std::get<4> (m));
        for (int bar = 0; bar < 2; ++bar)
        {
            const auto row
                = c.choicePlaysInBar[bar] ? model.patternLibrary[(size_t) chosen].getInstrumentRow (0) : fourKicks.getInstrumentRow (0);
            for (int step = 0; step < 16; ++step)
                if (row.velocity[step] > 0)
                    expected.emplace_back (bar * samplesPerBar + step * samplesPerStep, row.velocity[step]);
        }
        // Exact equality checks timing, velocity and that no extra or missing kicks were played.
        EXPECT_EQ (heard, expected);
    }
}

TEST (PatternChoice, ChosenLibraryPatternsLeadTheRecentListUntilTheUserPatternsChange)
{
    DravoTest::Harness harness;
    auto& processor = *harness.processor;
    auto& model = processor.liveModel;
    model.setSectionedProject (makeSong ({ { { fourKicks } } }));

    // All five choices go into slot 0.
    for (const int index : { 4, 7, 2, 7, -2 })
        PatternChoice::apply (processor, index, 0);
    // Most recent comes first, and the repeated 7 moves to the front instead of appearing twice.
    // This leaves 7, 2, 4.
    EXPECT_EQ (processor.getRecentPatterns(), (std::deque<int> { 7, 2, 4 })) << "the Init entry is not a library pattern";

    DravoTest::OverlayTestHost<PresetSelectOverlay> host;
    auto& browser = host.overlay;
    browser.setBounds (0, 0, 960, 518);
    browser.open (buildPresetCategories (model), 7, "Select Pattern", collectRecentPatterns (model, processor.getRecentPatterns()));
    EXPECT_TRUE (browser.recentButton.isEnabled());
    // Clicking the recent button shows only the three recent entries, in list order.
    host.clickOn (browser.recentButton);
    ASSERT_EQ (browser.visibleEntries.size(), 3u);
    EXPECT_EQ (browser.visibleEntries[0]->libraryIndex, 7);

    // Renaming or deleting a user pattern moves library indices; the window then clears the list.
    processor.clearRecentPatterns();
    EXPECT_TRUE (processor.getRecentPatterns().empty());
    browser.open (buildPresetCategories (model), 7, "Select Pattern", collectRecentPatterns (model, processor.getRecentPatterns()));
    // With an empty list the recent button is disabled, and the browser opens on its normal view.
    EXPECT_FALSE (browser.recentButton.isEnabled());
    EXPECT_FALSE (browser.showingRecent);
}
