// Keys typed while the "MIDI Kits" overlay is open, delivered by the display to whatever holds
// the focus (after a click that is the window itself): the overlay's keys act on the kit, never on
// the pattern under it, and the window's own keys come back once the overlay is closed.

#include "tests/kit_editor/KitOverlayWindow.h"

using namespace KitOverlayTest;

namespace
{
class KitOverlayWindowKeys : public KitOverlayWindowTest
{
protected:
    // A key as the display delivers it: to the component with the focus, then up to the window.
    bool key (const juce::KeyPress& keyPress)
    {
        const bool taken = editor->getPeer()->handleKeyPress (keyPress);
        DravoTest::handlePostedMessages();
        return taken;
    }

    // The centre of a cell of the drum grid's 16 steps, in window pixels.
    juce::Point<float> gridCell (int row, int column)
    {
        auto* found = findById (*editor, "drum-grid");
        EXPECT_NE (found, nullptr);
        if (found == nullptr)
            return {};
        auto& grid = *found;
        const float w = (float) grid.getWidth() / 16.0f, h = (float) grid.getHeight() / 6.0f;
        return editor->getLocalPoint (&grid,
                                      juce::Point<float> (std::floor (((float) column + 0.5f) * w), std::floor (((float) row + 0.5f) * h)));
    }

    void clickAt (juce::Point<float> at)
    {
        eventTime += 1000;
        pointer (at, {});
        pointer (at, juce::ModifierKeys::leftButtonModifier);
        pointer (at, {});
        DravoTest::handlePostedMessages();
    }

    std::map<int, std::string> liveSteps() { return processor().liveModel.getLivePattern().instruments; }

    const juce::KeyPress escape { juce::KeyPress::escapeKey };
    const juce::KeyPress ctrlZ { 'z', juce::ModifierKeys::ctrlModifier, 0 };
    const juce::KeyPress ctrlShiftZ { 'z', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0 };
};
} // namespace

TEST_F (KitOverlayWindowKeys, EscapeEndsARunningCaptureWhateverHoldsTheFocus)
{
    struct Case
    {
        const char* what;
        bool recordExistingSound; // else "+ Add sound"
        juce::String status;
    };
    const Case cases[] = {
        { "adding a sound", false, "Adding a sound cancelled. Your sounds are unchanged." },
        { "recording a sound's note", true, "Note change cancelled. This sound is unchanged." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitTest::writeKitFile (KitTest::userKit ("user_escape", "Escape"));
        openWindow();
        openKitEditor();
        editKit ("user_escape");
        click (c.recordExistingSound ? static_cast<juce::Component&> (overlay->soundCards.at (0)->recordButton)
                                     : static_cast<juce::Component&> (overlay->addSoundRow));
        ASSERT_TRUE (overlay->isCapturing());
        ASSERT_TRUE (editor->hasKeyboardFocus (true));

        EXPECT_TRUE (key (escape));
        EXPECT_FALSE (overlay->isCapturing());
        EXPECT_EQ (overlay->statusLabel.getText(), c.status);

        noteAtMidiInput (70);
        tick();
        EXPECT_EQ (soundNotesOf (0), std::vector<int> { 60 }) << "a later note changes nothing";

        EXPECT_TRUE (key (escape)) << "with nothing left for it, Escape is the kit page's Cancel";
        EXPECT_TRUE (overlay->isVisible());
        EXPECT_TRUE (overlay->isLibraryPage());
        TearDown();
        KitTest::kitFile ("user_escape").deleteFile();
    }
}

TEST_F (KitOverlayWindowKeys, CtrlZInTheOverlayWalksTheKitDraftAndLeavesThePatternAlone)
{
    KitTest::writeKitFile (KitTest::userKit ("user_draft", "Draft"));
    openWindow();
    const auto before = liveSteps();
    clickAt (gridCell (2, 3));
    const auto edited = liveSteps();
    ASSERT_NE (edited, before) << "the window has a pattern edit to undo";

    openKitEditor();
    editKit ("user_draft");
    overlay->rows[0].channelBox.setSelectedId (9, juce::sendNotificationSync);

    struct Step
    {
        const char* what;
        juce::KeyPress keyPress;
        int channel;
        juce::String status;
    };
    for (const auto& step : { Step { "undo", ctrlZ, 1, "Kit edit undone." }, Step { "redo", ctrlShiftZ, 9, "Kit edit redone." },
                              Step { "undo again", ctrlZ, 1, "Kit edit undone." } })
    {
        SCOPED_TRACE (step.what);
        EXPECT_TRUE (key (step.keyPress));
        EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), step.channel);
        EXPECT_EQ (overlay->statusLabel.getText(), step.status);
        EXPECT_EQ (liveSteps(), edited) << "the pattern under the overlay is untouched";
        EXPECT_NE (editor->getStatusText(), "Status: Pattern undone");
    }

    // Closed, the window's keys are its own again.
    click (overlay->closeButton);
    ASSERT_TRUE (overlay->isLibraryPage());
    click (overlay->closeButton);
    ASSERT_FALSE (overlay->isVisible());
    EXPECT_TRUE (key (ctrlZ));
    EXPECT_EQ (liveSteps(), before);
    EXPECT_EQ (editor->getStatusText(), "Status: Pattern undone");
}
