#pragma once
// The real window over a processor in a temporary home, with its "MIDI Kits" overlay: pointer
// events go through the window's peer, keys to the overlay as the window forwards them, questions
// are answered on the window's confirmation dialog, and notes arrive at the plug-in's MIDI input.

#include "editor/DravoAudioProcessorEditor.h"
#include "kit_editor/DeviceProfileOverlay.h"
#include "tests/kit_editor/KitTestSupport.h"
#include "tests/support/PluginWindowFixture.h"
#include "tests/support/WindowTestSupport.h"
#include "views/ConfirmationOverlay.h"

#include <gtest/gtest.h>

namespace KitOverlayTest
{
using DravoTest::findById;

class KitOverlayWindowTest : public DravoTest::PluginWindowFixture
{
protected:
    void SetUp() override
    {
        DravoTest::parkPointer();
        harness.playHead.playing = false;
    }

    void TearDown() override
    {
        destroyWindow();
        DravoTest::handlePostedMessages (2);
    }

    void openWindow (double scale = 1.0)
    {
        showWindow (true, false);
        ASSERT_NE (editor, nullptr);
        editor->setSize (juce::roundToInt (canvasWidth * scale), juce::roundToInt (canvasHeight * scale));
        EXPECT_TRUE (DravoTest::pumpTimerRounds (33)) << "the window's refresh ran";
        overlay = dynamic_cast<DeviceProfileOverlay*> (findById (*editor, "dravo-kit-editor"));
        ASSERT_NE (overlay, nullptr);
    }

    void click (juce::Component& component)
    {
        ASSERT_TRUE (component.isShowing()) << component.getComponentID() << " is not on screen";
        const auto at = editor->getLocalArea (&component, component.getLocalBounds()).toFloat().getCentre();
        eventTime += 1000; // a separate click, never the second half of a double click
        pointer (at, {});
        pointer (at, juce::ModifierKeys::leftButtonModifier);
        pointer (at, {});
        DravoTest::handlePostedMessages();
    }

    // Keys reach the overlay as the window forwards them to it.
    bool press (const juce::KeyPress& key) { return overlay->keyPressed (key); }

    void openKitEditor()
    {
        click (child<juce::TextButton> ("deviceProfileButton"));
        ASSERT_TRUE (overlay->isVisible());
        ASSERT_TRUE (overlay->isLibraryPage());
    }

    void editKit (const juce::String& id)
    {
        selectInBrowser (id);
        click (overlay->editButton);
        ASSERT_FALSE (overlay->isLibraryPage());
        ASSERT_EQ (overlay->session.draft.loadedKit.id, id);
    }

    void selectInBrowser (const juce::String& id)
    {
        for (auto& entry : overlay->browser.kitButtons)
            if (entry->kitId == id)
            {
                overlay->browser.listViewport.setViewPosition (0, entry->getY());
                click (*entry);
                ASSERT_EQ (overlay->browser.selectedKitId, id);
                return;
            }
        FAIL() << "no entry for " << id;
    }

    ConfirmationOverlay& question()
    {
        auto* dialog = dynamic_cast<ConfirmationOverlay*> (findById (*editor, "dravo-confirmation"));
        EXPECT_NE (dialog, nullptr);
        EXPECT_TRUE (dialog != nullptr && dialog->isVisible()) << "no question open";
        return *dialog;
    }

    void answer (bool confirm)
    {
        auto& dialog = question();
        click (confirm ? dialog.primaryButton : dialog.cancelButton);
    }

    // Runs the window's timer (and with it the overlay's poll) a few times.
    void tick() { DravoTest::pumpTimerRounds (33, 2); }

    void noteAtMidiInput (int note)
    {
        KitTest::playBlockWithInput (harness, blockSize, { juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        KitTest::playBlockWithInput (harness, blockSize, { juce::MidiMessage::noteOff (1, note) });
    }

    // The notes a row plays in the next bar, as (channel, note).
    std::vector<std::pair<int, int>> kickNotesOfNextBar() { return rowNotesOfNextBar (0); }
    std::vector<std::pair<int, int>> rowNotesOfNextBar (int row)
    {
        auto song = processor().liveModel.getSectionedProject();
        song.sections = { DravoTest::sectionWith ("A", { DravoTest::patternWith ("p", { { row, std::string (16, 'x') } }) }) };
        processor().liveModel.setSectionedProject (song);
        harness.playHead.playing = true;
        harness.moveTo (0.0);
        auto heard = KitTest::noteOnsOf (harness.play (24000, blockSize));
        harness.playHead.playing = false;
        return heard;
    }

    // The note-ons of the next block with the transport as it is, as (channel, note).
    std::vector<std::pair<int, int>> nextBlockNoteOns()
    {
        return KitTest::noteOnsOf (KitTest::playBlockWithInput (harness, blockSize, {}));
    }

    std::vector<int> soundNotesOf (int row)
    {
        std::vector<int> notes;
        for (const auto& sound : overlay->session.draft.draftKit.instruments.at (row).variants)
            notes.push_back (sound.note);
        return notes;
    }

    DeviceProfileOverlay* overlay = nullptr;
};
} // namespace KitOverlayTest
