// The whole window with its real views: pointer events go through the window's peer, the
// processor is driven block by block like a host, and what a gesture in the window changes is
// what the next blocks play.

#include "tests/support/DisplayClipboardLock.h"
#include "tests/support/PluginWindowFixture.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <functional>
#include <set>

namespace
{
using DravoTest::PluginWindowFixture;
constexpr int refreshMs = 33; // the window's refresh timer
constexpr int heartbeatDelayMs = 250; // the window's delayed heartbeat call after it opens

int bottomEdgeAt (double scale) { return std::min (508, PluginWindowFixture::canvasHeight - (int) std::ceil (18.0 / scale)); }

// {step in the bar, velocity} of the note-ons of one note, for a bar that starts at barStart.
std::vector<std::pair<int, int>> stepsOf (const std::vector<DravoTest::Message>& messages, int note, juce::int64 barStart)
{
    std::vector<std::pair<int, int>> steps;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<3> (m) == note)
            steps.emplace_back ((int) ((std::get<0> (m) - barStart) / PluginWindowFixture::samplesPerStep), std::get<4> (m));
    return steps;
}

class EditorWiringTest : public PluginWindowFixture
{
protected:
    // Nothing opens the window yet: a test may first give the processor a song.
    void TearDown() override { closeWindow(); }

    // A returning user's window: the welcome card was continued once in this home.
    void openWindow (bool welcomeAlreadySeen = true)
    {
        showWindow (welcomeAlreadySeen, false);
        refreshed();
    }

    void closeWindow()
    {
        destroyWindow();
        DravoTest::handlePostedMessages (2);
    }

    void setScale (double scale)
    {
        editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
        refreshed();
    }

    // What was posted so far has run, and the window's refresh has run once since.
    static void refreshed() { EXPECT_TRUE (DravoTest::pumpTimerRounds (refreshMs, 2)); }

    // The child of that id and type; a missing one fails the test and stands in as a fresh,
    // unwired component, so that the checks after it fail instead of crashing.
    template <typename Type>
    Type& child (const juce::String& id)
    {
        if (auto* found = dynamic_cast<Type*> (DravoTest::findById (*editor, id)))
            return *found;
        ADD_FAILURE() << "no " << id << " of the wanted type";
        return standIn<Type>();
    }

    template <typename Type>
    Type& standIn()
    {
        if constexpr (std::is_default_constructible_v<Type>)
        {
            auto* made = new Type();
            standIns.add (made);
            return *made;
        }
        else
        {
            std::abort(); // a view that needs its processor: the test cannot go on without it
        }
    }

    // Keyboard modifiers held during the click reach the views as the display's key state does.
    void clickAt (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        clickThroughPeer (at, button);
    }

    // The menu a press opened inside the window's canvas, once the message loop has opened it;
    // keys are pressed at once, since a menu closes when no window of the process holds the focus.
    juce::Component* waitForMenu() { return DravoTest::pumpUntilChildShows (child<juce::Component> ("popup-host")); }
    // Whether no menu is open inside the window's canvas.
    bool noMenuOpen()
    {
        const auto menus = child<juce::Component> ("popup-host").getChildren();
        return std::none_of (menus.begin(), menus.end(), [] (auto* m) { return m->isVisible(); });
    }

    // The note-ons of the next bar, from its first beat, as {channel, note, step, velocity}.
    std::vector<DravoTest::Message> playBar (double fromPpq = 0.0)
    {
        harness.moveTo (fromPpq);
        return harness.play (samplesPerBar, blockSize);
    }

    juce::OwnedArray<juce::Component> standIns;
};
} // namespace

//==================================================================================================
// A click on the grid of the whole window, at any scale, edits the live pattern, is stored into
// the chain and is heard from the next block.
TEST_F (EditorWiringTest, AGridClickInTheWindowIsHeardAtTheNextBlock)
{
    struct Case
    {
        double scale;
        int column;
        juce::ModifierKeys button;
        std::vector<std::pair<int, int>> heard; // {step, velocity} of the kick
    };
    const Case cases[] = {
        { 0.5, 6, juce::ModifierKeys::leftButtonModifier, { { 0, 110 }, { 6, 110 } } },
        { 1.0,
          6,
          juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier),
          { { 0, 110 }, { 6, 127 } } },
        { 2.0, 15, juce::ModifierKeys::leftButtonModifier, { { 0, 110 }, { 15, 110 } } },
        { 1.0, 0, juce::ModifierKeys::rightButtonModifier, {} },
    };

    loadSong ({ DravoTest::sectionWith ("Verse", { DravoTest::patternWith ("Beat", { { 0, "x..............." } }) }) });
    openWindow();
    const int kick = model().getInstrumentNote (0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scale);
        loadSong ({ DravoTest::sectionWith ("Verse", { DravoTest::patternWith ("Beat", { { 0, "x..............." } }) }) });
        processor().playheadSlot.store (-1);
        setScale (c.scale);

        clickAt (gridCell (0, c.column), c.button);

        const auto stored = model().getActiveSectionPatterns();
        ASSERT_EQ (stored.patterns.size(), 1u);
        EXPECT_EQ (stored.patterns[0].instruments, model().getLivePattern().instruments) << "the edit is in the chain";
        // The song row hands its whole chain back after its own edits: it must hold this one.
        const auto& row = child<SongRowComponent> ("song-row");
        ASSERT_EQ (row.chain.patterns.size(), 1u);
        EXPECT_EQ (row.chain.patterns[0].instruments, stored.patterns[0].instruments) << "the song row's chain";

        const auto bar = playBar();
        EXPECT_EQ (stepsOf (bar, kick, harness.samplesPlayed - samplesPerBar), c.heard);
    }
}

//==================================================================================================
// The row header of the window lists the kit's sounds in a real menu, opened inside the canvas; a
// choice changes the note the row plays from the next block.
TEST_F (EditorWiringTest, ARowHeaderChoiceChangesTheNotePlayedAtTheNextBlock)
{
    loadSong ({ DravoTest::sectionWith ("Verse",
                                        { DravoTest::patternWith ("Beat", { { 0, "x..............." }, { 1, "....x..........." } }) }) });
    openWindow();

    for (int row : { 0, 1 })
    {
        SCOPED_TRACE (row);
        auto& header = child<InstrumentRowComponent> ("instrument-row-" + juce::String (row));
        const auto notes = header.getItemNotes();
        ASSERT_GE (notes.size(), 2u) << "the default kit offers a choice";
        const int before = model().getInstrumentNote (row);
        const int current = (int) (std::find (notes.begin(), notes.end(), before) - notes.begin());
        const int target = current == 0 ? 1 : 0;

        // The combo box opens its list from the message queue: the keys go to it as soon as it shows.
        clickAt (inWindow (header));
        const bool opened = DravoTest::actOnChildWhenShown (child<juce::Component> ("popup-host"), [&] (juce::Component& menu) {
            // From the ticked item to the target, as a user walks with the arrow keys.
            const int steps = current < (int) notes.size() ? target - current : target + 1;
            for (int i = 0; i < std::abs (steps); ++i)
                DravoTest::pressKey (menu, juce::KeyPress (steps > 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
            DravoTest::pressKey (menu, juce::KeyPress (juce::KeyPress::returnKey));
        });
        ASSERT_TRUE (opened) << "the menu opens inside the window's canvas";
        DravoTest::pumpUntil ([&] { return model().getInstrumentNote (row) != before; });

        const int after = model().getInstrumentNote (row);
        EXPECT_EQ (after, notes[(size_t) target]);
        EXPECT_NE (after, before);

        std::set<int> heard;
        for (const auto& m : playBar())
            if (std::get<1> (m))
                heard.insert (std::get<3> (m));
        EXPECT_TRUE (heard.count (after) == 1) << "the new note plays";
        EXPECT_TRUE (heard.count (before) == 0 || before == model().getInstrumentNote (1 - row)) << "the old note is gone";
    }
}

//==================================================================================================
// The real views sit at their canvas bounds times the scale, the song row inside its viewport, and
// an overlay that shows covers the whole canvas.
class EditorWiringLayoutTest : public EditorWiringTest, public ::testing::WithParamInterface<double>
{};

TEST_P (EditorWiringLayoutTest, TheRealViewsSitAtTheirBoundsTimesTheScale)
{
    const double scale = GetParam();
    openWindow();
    setScale (scale);
    const int B = bottomEdgeAt (scale);

    struct Place
    {
        juce::String id;
        juce::Rectangle<int> canvas;
        std::function<bool (juce::Component*)> isRealView;
    };
    const auto is = [] (auto* typed) { return [] (juce::Component* c) { return dynamic_cast<decltype (typed)> (c) != nullptr; }; };
    std::vector<Place> places {
        { "drum-grid", { 181, 138, 733, B - 246 }, is ((DrumGridComponent*) nullptr) },
        { "section-strip", { 64, 51, 684, 30 }, is ((SectionStripComponent*) nullptr) },
        { "song-row", { 64, 85, 802, 30 }, is ((SongRowComponent*) nullptr) },
        { "row-export-all", { 910, B - 68, 28, 26 }, is ((RowExportButton*) nullptr) },
    };
    const double rowHeight = (B - 246) / 6.0;
    for (int row = 0; row < 6; ++row)
    {
        const int y0 = (int) std::round (row * rowHeight), d = (int) std::round ((row + 1) * rowHeight) - y0;
        places.push_back ({ "instrument-row-" + juce::String (row), { 16, 138 + y0, 160, d }, is ((InstrumentRowComponent*) nullptr) });
        places.push_back (
            { "row-export-" + juce::String (row), { 918, 147 + y0, 22, std::max (d - 18, 0) }, is ((RowExportButton*) nullptr) });
    }

    for (const auto& place : places)
    {
        auto* component = DravoTest::findById (*editor, place.id);
        ASSERT_NE (component, nullptr) << place.id;
        EXPECT_TRUE (place.isRealView (component)) << place.id;
        const auto area = editor->getLocalArea (component, component->getLocalBounds().toFloat());
        const auto wanted = place.canvas.toFloat() * (float) scale;
        EXPECT_NEAR (area.getX(), wanted.getX(), 0.01) << place.id;
        EXPECT_NEAR (area.getY(), wanted.getY(), 0.01) << place.id;
        EXPECT_NEAR (area.getWidth(), wanted.getWidth(), 0.01) << place.id;
        EXPECT_NEAR (area.getHeight(), wanted.getHeight(), 0.01) << place.id;
    }

    // Each overlay, once shown, covers the canvas and sits in front of the views.
    const std::pair<const char*, std::function<void()>> overlays[] = {
        { "dravo-chain-name", [this] { child<ChainNameOverlay> ("dravo-chain-name").showRename ("Rename", "Rename", "NAME", "Beat"); } },
        { "dravo-confirmation", [this] { child<ConfirmationOverlay> ("dravo-confirmation").show ("Delete", "Sure?", "Delete", [] {}); } },
        { "dravo-unsaved-project",
          [this] {
              child<ProjectDirtyOverlay> ("dravo-unsaved-project")
                  .show (
                      "Song", true, "Song copy", {}, [] { return juce::String(); },
                      [] (const juce::String&, const juce::String&) { return juce::String(); }, [] {});
          } },
        { "dravo-help", [this] { clickAt (inWindow (child<juce::TextButton> ("help-button"))); } },
    };
    for (const auto& [id, show] : overlays)
    {
        SCOPED_TRACE (id);
        auto& overlay = child<juce::Component> (id);
        EXPECT_FALSE (overlay.isVisible());
        show();
        editor->layoutEditor();
        ASSERT_TRUE (DravoTest::pumpUntil ([&overlay] { return overlay.isVisible(); }));
        const auto area = editor->getLocalArea (&overlay, overlay.getLocalBounds().toFloat());
        EXPECT_NEAR (area.getWidth(), canvasWidth * scale, 0.01);
        EXPECT_NEAR (area.getHeight(), canvasHeight * scale, 0.01);
        EXPECT_EQ (editor->getComponentAt (area.getCentre().roundToInt()) != nullptr
                       && (editor->getComponentAt (area.getCentre().roundToInt()) == &overlay
                           || overlay.isParentOf (editor->getComponentAt (area.getCentre().roundToInt()))),
                   true)
            << "the overlay takes the pointer over the grid";
        overlay.setVisible (false);
    }
}

INSTANTIATE_TEST_SUITE_P (Scales, EditorWiringLayoutTest, ::testing::Values (0.5, 1.0, 2.0));

//==================================================================================================
// With the host playing, the song row marks the played entry of the active chain and the section
// strip the played section; with the host stopped both marks go.
TEST_F (EditorWiringTest, TheSongViewsFollowAPlayingHost)
{
    const auto beat = DravoTest::patternWith ("One", { { 0, "x..............." } });
    const auto fill = DravoTest::patternWith ("Two", { { 1, "x..............." } });
    loadSong ({ DravoTest::sectionWith ("Verse", { beat, fill }), DravoTest::sectionWith ("Chorus", { fill }) });
    openWindow();
    auto& row = child<SongRowComponent> ("song-row");
    auto& strip = child<SectionStripComponent> ("section-strip");
    ASSERT_EQ (row.getNumEntries(), 2);
    ASSERT_EQ (strip.getNumSections(), 2);

    // The host plays on from the song's start; each case plays further.
    struct Case
    {
        const char* name;
        bool playing;
        juce::int64 samples;
        int slot, section;
    };
    const Case cases[] = {
        { "half the first bar: the first entry", true, samplesPerBar / 2, 0, 0 },
        { "half the second bar: the second entry", true, samplesPerBar, 1, 0 },
        { "half the third bar: the first again", true, samplesPerBar, 0, 0 },
        { "stopped", false, blockSize, -1, -1 },
    };

    harness.moveTo (0.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        harness.playHead.playing = c.playing;
        harness.play (c.samples, blockSize);
        DravoTest::pumpUntil ([&] { return row.playingSlot == c.slot && strip.playingSection == c.section; });

        EXPECT_EQ (row.playingSlot, c.slot);
        EXPECT_EQ (strip.playingSection, c.section);
        if (c.slot >= 0)
        {
            EXPECT_NEAR (row.playbackProgress, 0.5f, 0.05f);
        }
    }
}

//==================================================================================================
// A click on a chain entry or a section tab selects it: the grid then edits that entry, and an
// edit lands in it, not in the entry shown before.
TEST_F (EditorWiringTest, ClickingAChainEntryOrASectionTabPutsItInTheGrid)
{
    const auto one = DravoTest::patternWith ("One", { { 0, "x..............." } });
    const auto two = DravoTest::patternWith ("Two", { { 0, "....x..........." } });
    const auto three = DravoTest::patternWith ("Three", { { 0, "........x......." } });
    loadSong ({ DravoTest::sectionWith ("Verse", { one, two }), DravoTest::sectionWith ("Chorus", { three }) });
    openWindow();
    auto& row = child<SongRowComponent> ("song-row");
    auto& strip = child<SectionStripComponent> ("section-strip");

    clickAt (inWindow (row, juce::Rectangle<float> (128.0f, 0.0f, 90.0f, 30.0f)));
    DravoTest::pumpUntil ([&row] { return row.selectedSlot == 1; });
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        EXPECT_EQ (processor().selectedChainSlot, 1);
    }
    EXPECT_EQ (model().getLivePattern().instruments, two.instruments);
    EXPECT_EQ (row.selectedSlot, 1);

    clickAt (gridCell (0, 12));
    auto chain = model().getActiveSectionPatterns();
    ASSERT_EQ (chain.patterns.size(), 2u);
    EXPECT_EQ (chain.patterns[0].instruments, one.instruments) << "the first entry is untouched";
    EXPECT_EQ (chain.patterns[1].instruments.at (0), "....x.......x...");

    clickAt (inWindow (strip, strip.getTabArea (1).toFloat()));
    DravoTest::pumpUntil ([this, &strip] { return model().getActiveSectionIndex() == 1 && strip.activeSection == 1; });
    EXPECT_EQ (model().getActiveSectionIndex(), 1);
    EXPECT_EQ (model().getLivePattern().instruments, three.instruments);
    EXPECT_EQ (row.getNumEntries(), 1);
    EXPECT_EQ (strip.project.activeSectionIndex, 1);
}

// A repeat count chosen in a section tab's menu reaches the song, and the tab shows it.
TEST_F (EditorWiringTest, ASectionRepeatChosenInTheTabMenuReachesTheSong)
{
    const auto one = DravoTest::patternWith ("One", { { 0, "x..............." } });
    loadSong ({ DravoTest::sectionWith ("Verse", { one }), DravoTest::sectionWith ("Chorus", { one }) });
    openWindow();
    auto& strip = child<SectionStripComponent> ("section-strip");

    const struct
    {
        int section, passes;
    } cases[] = { { 1, 3 }, { 0, 2 }, { 1, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.section);
        const int current = model().getSectionedProject().sections[(size_t) c.section].repeatCount;
        clickAt (inWindow (strip, strip.getTabArea (c.section).toFloat()), juce::ModifierKeys::rightButtonModifier);
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        // Rename, Duplicate, Repeat; its sub-menu opens on the first count.
        for (int i = 0; i < 3; ++i)
            DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::downKey));
        DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::rightKey));
        DravoTest::pumpUntil ([this] {
            const auto menus = child<juce::Component> ("popup-host").getChildren();
            return std::count_if (menus.begin(), menus.end(), [] (auto* m) { return m->isVisible(); }) > 1;
        });
        auto* counts = menu;
        for (auto* m : child<juce::Component> ("popup-host").getChildren())
            if (m->isVisible())
                counts = m;
        ASSERT_NE (counts, menu) << "the repeat counts opened";
        for (int i = 1; i < c.passes; ++i)
            DravoTest::pressKey (*counts, juce::KeyPress (juce::KeyPress::downKey));
        DravoTest::pressKey (*counts, juce::KeyPress (juce::KeyPress::returnKey));
        DravoTest::pumpUntil ([&] { return strip.project.sections[(size_t) c.section].repeatCount == c.passes; });

        EXPECT_NE (current, c.passes);
        EXPECT_EQ (model().getSectionedProject().sections[(size_t) c.section].repeatCount, c.passes);
        EXPECT_EQ (strip.project.sections[(size_t) c.section].repeatCount, c.passes);
    }
}

// A chain entry's repeat count chosen on its button reaches the chain that plays, and the entry
// keeps the grid's latest edit.
TEST_F (EditorWiringTest, AChainEntryRepeatChosenOnItsButtonReachesTheChain)
{
    const auto one = DravoTest::patternWith ("One", { { 0, "x..............." } });
    const auto two = DravoTest::patternWith ("Two", { { 0, "....x..........." } });
    loadSong ({ DravoTest::sectionWith ("Verse", { one, two }) });
    openWindow();
    clickAt (gridCell (0, 10));
    auto& row = child<SongRowComponent> ("song-row");
    ASSERT_EQ (row.repeatButtons.size(), 2);

    clickAt (inWindow (*row.repeatButtons[0]));
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    for (int i = 0; i < 4; ++i) // down the counts 1..8 to 4
        DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::downKey));
    DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
    DravoTest::pumpUntil ([this] {
        const auto patterns = model().getActiveSectionPatterns().patterns;
        return ! patterns.empty() && patterns.front().repeatCount == 4;
    });

    const auto chain = model().getActiveSectionPatterns();
    ASSERT_EQ (chain.patterns.size(), 2u);
    EXPECT_EQ (chain.patterns[0].repeatCount, 4);
    EXPECT_EQ (chain.patterns[1].repeatCount, 1);
    EXPECT_EQ (chain.patterns[0].instruments.at (0), "x.........x.....") << "the grid's edit stays";
}

// Every count of an entry's repeat menu, from its real menu, reaches that entry and its button.
TEST_F (EditorWiringTest, EveryRepeatCountOfAnEntrysMenuReachesThatEntry)
{
    const auto one = DravoTest::patternWith ("One", { { 0, "x..............." } });
    const auto two = DravoTest::patternWith ("Two", { { 0, "....x..........." } });
    const auto three = DravoTest::patternWith ("Three", { { 0, "........x......." } });
    loadSong ({ DravoTest::sectionWith ("Verse", { one, two, three }) });
    openWindow();
    auto& row = child<SongRowComponent> ("song-row");
    ASSERT_EQ (row.repeatButtons.size(), 3);

    // Each count differs from the one before, so each choice is a change; 1 comes back after 8.
    for (const int count : { 2, 3, 4, 5, 6, 7, 8, 1 })
    {
        SCOPED_TRACE ("count " + std::to_string (count));
        clickAt (inWindow (*row.repeatButtons[1]));
        auto* menu = waitForMenu();
        ASSERT_NE (menu, nullptr);
        for (int i = 0; i < count; ++i) // down from the "Repeat" header to the count
            DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::downKey));
        DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
        EXPECT_TRUE (DravoTest::pumpUntil ([&] {
            const auto patterns = model().getActiveSectionPatterns().patterns;
            return patterns.size() == 3 && patterns[1].repeatCount == count && noMenuOpen();
        }));

        const auto chain = model().getActiveSectionPatterns();
        ASSERT_EQ (chain.patterns.size(), 3u);
        EXPECT_EQ (chain.patterns[0].repeatCount, 1);
        EXPECT_EQ (chain.patterns[1].repeatCount, count);
        EXPECT_EQ (chain.patterns[2].repeatCount, 1);
        ASSERT_EQ (row.repeatButtons.size(), 3);
        EXPECT_EQ (row.repeatButtons[1]->count, count);
        EXPECT_EQ (row.repeatButtons[1]->getButtonText(), repeatCountText (count));
    }
}

//==================================================================================================
// A new home shows the welcome card over the window until the user continues it; then the window
// opens without it. Until then the card takes the pointer.
TEST_F (EditorWiringTest, TheWelcomeCardShowsOnTheFirstOpenUntilContinued)
{
    openWindow (false);
    auto& welcome = child<zavrok::WelcomeDialog> ("dravo-welcome");
    ASSERT_TRUE (welcome.isVisible());
    EXPECT_EQ (editor->getLocalArea (&welcome, welcome.getLocalBounds()), editor->getLocalBounds());

    const auto pattern = model().getLivePattern();
    clickAt (gridCell (0, 6));
    EXPECT_EQ (model().getLivePattern().instruments, pattern.instruments) << "the grid under the card takes no click";

    welcome.getConsentToggle().setToggleState (false, juce::dontSendNotification);
    clickAt (inWindow (welcome.getContinueButton()));
    DravoTest::pumpUntil ([&welcome] { return ! welcome.isVisible(); });
    EXPECT_FALSE (welcome.isVisible());
    EXPECT_FALSE (processor().telemetryClient.isEnabled());

    closeWindow();
    openWindow (false);
    EXPECT_FALSE (child<zavrok::WelcomeDialog> ("dravo-welcome").isVisible());
}

// The help button opens the help card over the canvas; contact support leads to the form and its
// close back to the help card.
TEST_F (EditorWiringTest, HelpLeadsToTheSupportFormAndBack)
{
    openWindow();
    auto& help = child<HelpComponent> ("dravo-help");
    auto& support = child<zavrok::SupportDialog> ("dravo-support");

    clickAt (inWindow (child<juce::TextButton> ("help-button")));
    ASSERT_TRUE (help.isVisible());
    EXPECT_FALSE (support.isVisible());

    clickAt (inWindow (help.getEmailButton()));
    EXPECT_FALSE (help.isVisible());
    EXPECT_TRUE (support.isVisible());
    EXPECT_EQ (support.getBounds(), juce::Rectangle<int> (0, 0, canvasWidth, canvasHeight));

    clickAt (inWindow (support.getCancelButton()));
    EXPECT_FALSE (support.isVisible());
    EXPECT_TRUE (help.isVisible());
    refreshed();
    EXPECT_EQ (editor->getStatusText(), "") << "no hint while a dialog covers the window";
}

// The export buttons report through the window's status line: their hint while the pointer rests
// on them, and what a copy did as a teal message that outlasts the next ticks.
TEST_F (EditorWiringTest, ExportButtonsReportOnTheStatusLine)
{
    DravoTest::DisplayClipboardLock clipboard { juce::File (DRAVO_UI_PICTURES_FOLDER).getParentDirectory() };
    DravoTest::ScopedEnvironment noRuntimeFolder { "XDG_RUNTIME_DIR", nullptr };
    loadSong ({ DravoTest::sectionWith ("Verse", { DravoTest::patternWith ("Beat", { { 0, "x..............." } }) }) });
    openWindow();
    clickAt (inWindow (child<juce::Button> ("voice-export-toggle")));
    DravoTest::pumpUntil ([this] { return child<RowExportButton> ("row-export-all").isShowing(); });

    for (const auto* id : { "row-export-all", "row-export-0", "row-export-5" })
    {
        SCOPED_TRACE (id);
        auto& button = child<RowExportButton> (id);
        ASSERT_TRUE (button.isShowing());
        pointer (inWindow (button), {});
        DravoTest::pumpUntil ([this] { return editor->getStatusText() == RowExportButton::tooltipText; });
        EXPECT_EQ (editor->getStatusText(), RowExportButton::tooltipText);
        pointer ({ 4.0f, 4.0f }, {});
        DravoTest::pumpUntil ([this] { return editor->getStatusText().isEmpty(); });
        EXPECT_EQ (editor->getStatusText(), "");
    }

    auto& allRows = child<RowExportButton> ("row-export-all");
    const auto at = inWindow (allRows);
    pointer (at, {});
    pointer (at, juce::ModifierKeys::rightButtonModifier);
    pointer (at, {});
    auto* menu = waitForMenu();
    ASSERT_NE (menu, nullptr);
    DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::downKey)); // "Copy"
    DravoTest::pressKey (*menu, juce::KeyPress (juce::KeyPress::returnKey));
    pointer ({ 4.0f, 4.0f }, {});
    DravoTest::pumpUntil ([this] { return editor->getStatusText() == "Status: Pattern MIDI file copied to clipboard."; });

    EXPECT_EQ (editor->getStatusText(), "Status: Pattern MIDI file copied to clipboard.");
    EXPECT_EQ (editor->getStatusColour(), juce::Colour (0xff8bd5ca));
    EXPECT_TRUE (juce::SystemClipboard::getTextFromClipboard().startsWith ("file://"));
}

// A clip that cannot be read never reaches a save dialog: the status line says so in red.
TEST_F (EditorWiringTest, AnUnreadableClipIsReportedWithoutADialog)
{
    openWindow();
    const juce::File missing = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-clip.mid");
    editor->saveMidiClip (missing, "Kick row");
    DravoTest::pumpUntil ([this] { return editor->getStatusText() == "Status: Could not prepare MIDI clip for saving."; });
    EXPECT_EQ (editor->getStatusText(), "Status: Could not prepare MIDI clip for saving.");
    EXPECT_EQ (editor->getStatusColour(), juce::Colour (0xffed8796));
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}

//==================================================================================================
// Opening and closing the window many times leaves no memory, no window and no listener behind:
// the update checker's change message and the delayed heartbeat calls then reach no closed window.
// The windows open as a host's do, without a desktop peer of their own: X's own allocations for
// each new top-level window would hide the window's.
TEST_F (EditorWiringTest, OpeningAndClosingTheWindowAHundredTimesLeaksNothing)
{
    loadSong ({ DravoTest::sectionWith ("Verse", { DravoTest::patternWith ("Beat", { { 0, "x..............." } }) }) });
    processor().telemetryClient.markWelcomeShown();
    const int desktopComponents = juce::Desktop::getInstance().getNumComponents();

    const auto cycle = [this] {
        std::unique_ptr<juce::AudioProcessorEditor> window (processor().createEditor());
        EXPECT_TRUE (DravoTest::pumpTimerRounds (refreshMs)); // one refresh tick at least
        processor().editorBeingDeleted (window.get());
    };

    for (int i = 0; i < 20; ++i) // caches, fonts and the settings file settle
        cycle();
    EXPECT_TRUE (DravoTest::pumpTimerRounds (heartbeatDelayMs));
    const auto heldBefore = mallinfo2().uordblks;

    for (int i = 0; i < 100; ++i)
        cycle();
    EXPECT_TRUE (DravoTest::pumpTimerRounds (heartbeatDelayMs)); // every window's delayed heartbeat call runs, into nothing

    processor().updateChecker.sendSynchronousChangeMessage();
    DravoTest::handlePostedMessages (2);

    const auto heldAfter = mallinfo2().uordblks;
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopComponents);
    // One window with its views holds far more than this; a leak of any of them per opening
    // would show a hundred times over.
    EXPECT_LT ((double) heldAfter - (double) heldBefore, 32.0 * 1024.0);
}
