// A kit switch and the sounds chosen in the row headers: after another kit is activated, every
// pattern of the chain plays, and the section's MIDI clip holds, the notes the row headers show,
// whether the kit came through the kit editor or the MCP kit tools. Clicks and keys go through
// the window's peer; the processor is driven block by block like a host.

#include "engine/exchange/MidiClipExport.h"
#include "kit_editor/DeviceProfileOverlay.h"
#include "tests/editor/SongActionsWindow.h"
#include "views/InstrumentRowComponent.h"

#include <array>
#include <functional>

namespace
{
using RowNotes = std::array<std::set<int>, 6>; // per row, the notes it plays

constexpr int slots = 3;
constexpr int stepsPerRow = 2; // row r hits on step 2r only, so a note-on's step tells its row

Dravo::PatternData everyRowOnItsOwnStep (const std::string& name)
{
    std::map<int, std::string> rows;
    for (int row = 0; row < 6; ++row)
    {
        std::string steps (16, '.');
        steps[(size_t) (row * stepsPerRow)] = 'x';
        rows[row] = steps;
    }
    return DravoTest::patternWith (name, rows);
}

std::string describe (const RowNotes& notes)
{
    std::string text;
    for (int row = 0; row < 6; ++row)
    {
        text += "row " + std::to_string (row) + ":";
        for (int note : notes[(size_t) row])
            text += " " + std::to_string (note);
        text += row < 5 ? ", " : "";
    }
    return text;
}

class KitSwitchRoutingTest : public DravoTest::SongActionsWindow
{
protected:
    void SetUp() override { DravoTest::parkPointer(); }

    InstrumentRowComponent& header (int row) { return child<InstrumentRowComponent> ("instrument-row-" + juce::String (row)); }

    // The note each header names: its ticked sound.
    RowNotes shownByTheHeaders()
    {
        RowNotes shown;
        for (int row = 0; row < 6; ++row)
        {
            auto& h = header (row);
            const int index = h.getSelector().getSelectedItemIndex();
            if (index >= 0 && index < (int) h.getItemNotes().size())
                shown[(size_t) row].insert (h.getItemNotes()[(size_t) index]);
        }
        return shown;
    }

    // What the chain slot plays: its bar, played from the song's start (a slot per bar).
    RowNotes heardInSlot (int slot)
    {
        harness.moveTo (0.0);
        harness.play (slot * samplesPerBar, blockSize);
        const auto start = harness.samplesPlayed;
        RowNotes heard;
        for (const auto& m : harness.play (samplesPerBar, blockSize))
            if (std::get<1> (m))
                heard[(size_t) ((std::get<0> (m) - start) / samplesPerStep / stepsPerRow) % 6].insert (std::get<3> (m));
        return heard;
    }

    // The section's MIDI clip, one bar per chain slot.
    std::array<RowNotes, slots> exportedSlots()
    {
        std::array<RowNotes, slots> exported;
        const auto folder = harness.home.folder().getChildFile ("clips");
        EXPECT_TRUE (folder.createDirectory().wasOk());
        const auto file = processor().exportMidiFile (folder, Dravo::allClipRows, true);
        EXPECT_TRUE (file.existsAsFile());

        juce::FileInputStream in (file);
        juce::MidiFile clip;
        EXPECT_TRUE (clip.readFrom (in));
        if (clip.getNumTracks() < 1)
            return exported;
        for (const auto* event : *clip.getTrack (0))
        {
            const auto& message = event->message;
            if (! message.isNoteOn())
                continue;
            const int tick = juce::roundToInt (message.getTimeStamp());
            const int slot = tick / Dravo::clipTicksPerPatternRepeat;
            const int row = (tick % Dravo::clipTicksPerPatternRepeat) / Dravo::clipTicksPerStep / stepsPerRow;
            if (slot < slots && row < 6)
                exported[(size_t) slot][(size_t) row].insert (message.getNoteNumber());
        }
        return exported;
    }

    // Walks the header's menu from its ticked sound to the sound with that note and takes it.
    void chooseSound (int row, int note)
    {
        const auto notes = header (row).getItemNotes();
        const int target = (int) (std::find (notes.begin(), notes.end(), note) - notes.begin());
        ASSERT_LT (target, (int) notes.size()) << "the kit offers " << note;
        const int current = header (row).getSelector().getSelectedItemIndex();

        // The combo box opens its list from the message queue: the keys go to it as soon as it shows.
        clickThroughPeer (inWindow (header (row)));
        const bool opened = DravoTest::actOnChildWhenShown (child<juce::Component> ("popup-host"), [&] (juce::Component& menu) {
            const int steps = current < 0 ? target + 1 : target - current;
            for (int i = 0; i < std::abs (steps); ++i)
                DravoTest::pressKey (menu, juce::KeyPress (steps > 0 ? juce::KeyPress::downKey : juce::KeyPress::upKey));
            DravoTest::pressKey (menu, juce::KeyPress (juce::KeyPress::returnKey));
        });
        ASSERT_TRUE (opened) << "the menu opens inside the window's canvas";
        ASSERT_TRUE (DravoTest::pumpUntil ([&] { return model().getInstrumentNote (row) == note; }));
        handlePostedMessages (2);
    }

    // "MIDI Kits", the kit's name typed into the search and Return: the kit editor's Load.
    void activateInTheKitEditor (const juce::String& kitName)
    {
        clickAt (inWindow (child<juce::TextButton> ("deviceProfileButton")));
        auto& kits = child<DeviceProfileOverlay> ("dravo-kit-editor");
        ASSERT_TRUE (kits.isVisible());
        for (const auto character : kitName)
            key (juce::KeyPress ((int) character, {}, character));
        ASSERT_EQ (kits.browser.searchBox.getText(), kitName) << "the search took the keys";
        key (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (DravoTest::pumpUntil ([&] { return ! kits.isVisible(); })) << "Load closes the kit editor";
    }

    // The MCP bridge's request, answered as the bridge's timer answers it, on the message thread.
    void activateThroughTheKitTools (const juce::String& id)
    {
        auto* payload = new juce::DynamicObject();
        payload->setProperty ("profileId", id);
        zavrok::McpPluginBridge::ProductResourceResponse response;
        const auto result = processor().handleProductResource ("dravo_set_active_output_profile", juce::var (payload), response);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33, 2)) << "the window's refresh ran";
    }

    struct Activation
    {
        const char* name;
        std::function<void (KitSwitchRoutingTest&)> activate;
    };

    static std::vector<Activation> activations()
    {
        return { { "the kit editor", [] (KitSwitchRoutingTest& t) { t.activateInTheKitEditor ("TR-8S"); } },
                 { "the MCP kit tools", [] (KitSwitchRoutingTest& t) { t.activateThroughTheKitTools ("tr8s"); } } };
    }

    // Every slot plays what the headers show now, and the clip holds it too.
    void expectEverySlotPlaysWhatTheHeadersShow()
    {
        const auto shown = shownByTheHeaders();
        const auto exported = exportedSlots();
        for (int slot = 0; slot < slots; ++slot)
        {
            SCOPED_TRACE ("slot " + std::to_string (slot));
            EXPECT_EQ (describe (heardInSlot (slot)), describe (shown)) << "played";
            EXPECT_EQ (describe (exported[(size_t) slot]), describe (shown)) << "exported";
        }
    }

    void loadThreePatterns (Dravo::PatternData first)
    {
        loadSong ({ DravoTest::sectionWith ("Verse", { first, everyRowOnItsOwnStep ("B"), everyRowOnItsOwnStep ("C") }) });
    }

    static void handlePostedMessages (int rounds = 1) { DravoTest::handlePostedMessages (rounds); }
};
} // namespace

//==================================================================================================
// "Electric Snare" chosen in the header for the middle pattern of a chain, then another kit: the
// choice was the old kit's, and every pattern plays the new kit's sounds the headers show, also
// the one it was stored in, and also when each pattern is shown in the grid again.
TEST_F (KitSwitchRoutingTest, AfterAKitSwitchEveryPatternPlaysWhatTheRowHeadersShow)
{
    for (const auto& activation : activations())
    {
        SCOPED_TRACE (activation.name);
        processor().activateDeviceProfile ("gm_standard", false, false);
        loadThreePatterns (everyRowOnItsOwnStep ("A"));
        openWindow();

        clickAt (slotPoint (1));
        ASSERT_EQ (selectedSlot(), 1);
        chooseSound (1, 40);
        ASSERT_EQ (model().getActiveSectionPatterns().patterns[1].noteLayers.size(), 6u) << "the headers store every row's sound";
        EXPECT_EQ (heardInSlot (1)[1], std::set<int> { 40 }) << "Electric Snare plays before the switch";

        activation.activate (*this);
        ASSERT_EQ (model().getActiveProfileId(), "tr8s");
        EXPECT_EQ (shownByTheHeaders()[1], std::set<int> { 38 }) << "the new kit's default snare";
        expectEverySlotPlaysWhatTheHeadersShow();

        // Each pattern shown in the grid again: the old kit's choice does not come back.
        for (int slot : { 0, 1, 2, 1 })
        {
            SCOPED_TRACE ("shown slot " + std::to_string (slot));
            clickAt (slotPoint (slot));
            ASSERT_EQ (selectedSlot(), slot);
            const auto shown = shownByTheHeaders();
            EXPECT_EQ (shown[1], std::set<int> { 38 });
            EXPECT_EQ (describe (heardInSlot (slot)), describe (shown));
        }

        // A header choice after the switch is stored and heard as before, in the new kit.
        chooseSound (1, 40);
        EXPECT_EQ (heardInSlot (1)[1], std::set<int> { 40 });
        EXPECT_EQ (shownByTheHeaders()[1], std::set<int> { 40 });
        closeWindow();
    }
}

// A pattern whose notes a song's JSON states for only some rows keeps them across the switch,
// and the headers show them while it is selected; the patterns that name none follow the headers.
TEST_F (KitSwitchRoutingTest, NotesASongStatesForSomeRowsStayAndTheHeadersShowThem)
{
    for (const auto& activation : activations())
    {
        SCOPED_TRACE (activation.name);
        processor().activateDeviceProfile ("gm_standard", false, false);
        auto stated = everyRowOnItsOwnStep ("A");
        stated.noteLayers[1] = { 40 };
        stated.noteMappings[1] = 40;
        loadThreePatterns (stated);
        openWindow();
        ASSERT_EQ (selectedSlot(), 0);
        ASSERT_EQ (shownByTheHeaders()[1], std::set<int> { 40 });

        activation.activate (*this);
        ASSERT_EQ (model().getActiveProfileId(), "tr8s");
        EXPECT_EQ (model().getActiveSectionPatterns().patterns[0].noteLayers, stated.noteLayers) << "the song's own notes stay";
        EXPECT_EQ (shownByTheHeaders()[1], std::set<int> { 40 }) << "the TR-8S's second snare";
        expectEverySlotPlaysWhatTheHeadersShow();
        closeWindow();
    }
}

// A kit switch drops the undo steps (they hold the previous kit's sounds): the status line says so
// when there were steps to drop, and Ctrl+Z then changes nothing.
TEST_F (KitSwitchRoutingTest, AKitSwitchSaysWhenItDroppedTheUndoSteps)
{
    for (const auto& activation : activations())
    {
        for (const bool edited : { true, false })
        {
            SCOPED_TRACE (std::string (activation.name) + (edited ? ", after an edit" : ", nothing to undo"));
            processor().activateDeviceProfile ("gm_standard", false, false);
            loadThreePatterns (everyRowOnItsOwnStep ("A"));
            openWindow();
            if (edited)
                clickAt (gridCell (2, 9));
            const auto steps = model().getLivePattern().instruments;

            activation.activate (*this);
            ASSERT_EQ (model().getActiveProfileId(), "tr8s");
            EXPECT_EQ (editor->getStatusText() == "Status: Kit changed - undo history cleared", edited) << editor->getStatusText();

            editor->grabKeyboardFocus();
            EXPECT_TRUE (ctrlKey ('z'));
            EXPECT_EQ (model().getLivePattern().instruments, steps) << "nothing left to undo";
            closeWindow();
        }
    }
}

// "Status: Updated by Zavrok MCP" tells of a change an assistant made: a kit switch made in the
// window never shows it (before or after the window's own message), one through the MCP kit tools
// does.
TEST_F (KitSwitchRoutingTest, OnlyAKitSwitchThroughTheMcpToolsShowsTheMcpNotice)
{
    for (const auto& activation : activations())
    {
        const bool fromMcp = std::string (activation.name) == "the MCP kit tools";
        for (const bool edited : { false, true })
        {
            SCOPED_TRACE (std::string (activation.name) + (edited ? ", after an edit" : ", nothing to undo"));
            processor().activateDeviceProfile ("gm_standard", false, false);
            loadThreePatterns (everyRowOnItsOwnStep ("A"));
            openWindow();
            if (edited)
                clickAt (gridCell (2, 9));

            const auto stampBefore = processor().changeStampMs.load();
            const auto switched = juce::Time::getMillisecondCounter();
            activation.activate (*this);
            ASSERT_EQ (model().getActiveProfileId(), "tr8s");
            EXPECT_EQ (processor().changeStampMs.load() != stampBefore, fromMcp) << "the change stamp is the assistant's";

            // Every refresh until the notice would have ended (or the notice itself).
            bool noticeShown = false;
            DravoTest::pumpUntil ([&] {
                noticeShown = noticeShown || editor->getStatusText() == "Status: Updated by Zavrok MCP";
                return noticeShown || juce::Time::getMillisecondCounter() - switched > 2600;
            });
            EXPECT_EQ (noticeShown, fromMcp);
            closeWindow();
        }
    }
}
