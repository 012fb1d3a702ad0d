// Two edges of the "MIDI Kits" editor page in the real window: undo or redo with no entry to move to
// still lets go of a key held with the mouse and of the hover, and the Record button of the sound
// being recorded names that sound for a screen reader. Pointer events and keys go through the
// window's peer.

#include "tests/kit_editor/KitOverlayWindow.h"

using namespace KitOverlayTest;

namespace
{
constexpr int kickChannel = 4;

class KitOverlayUndoEdgeAndRecordTitle : public KitOverlayWindowTest
{
protected:
    // Kick: 40 "A", 41 "B" (default), 42 "C" on channel 4; a fresh load has nothing to undo or redo.
    void openKickKit()
    {
        auto kit = KitTest::userKit ("user_edges", "Edges");
        kit.instruments[0].variants = { { 40, "A", false }, { 41, "B", true }, { 42, "C", false } };
        kit.instruments[0].defaultIndex = 1;
        kit.instruments[0].channel = kickChannel;
        KitTest::writeKitFile (kit);
        openWindow();
        openKitEditor();
        editKit ("user_edges");
    }

    // The lower half of a white key, below the black keys, in window pixels.
    juce::Point<float> whiteKeyPoint (int note)
    {
        const auto area = overlay->keyboard.getRectangleForKey (note);
        return editor->getLocalPoint (&overlay->keyboard, juce::Point<float> (area.getCentreX(), area.getBottom() - 12.0f));
    }

    KitSoundCard& cardOf (int index) { return *overlay->soundCards.at ((size_t) index); }

    std::vector<juce::String> recordTitles()
    {
        std::vector<juce::String> titles;
        for (int i = 0; i < 3; ++i)
            titles.push_back (cardOf (i).recordButton.getTitle());
        return titles;
    }
};
} // namespace

// Undo at the first entry and redo at the last move nothing, yet end what the pointer was doing:
// the held key is let go (its note ends at the next block) and no key stays hovered.
TEST_F (KitOverlayUndoEdgeAndRecordTitle, UndoOrRedoWithNothingToMoveToLetsGoOfTheHeldKeyAndTheHover)
{
    const struct
    {
        const char* what;
        juce::KeyPress keyPress;
    } cases[] = {
        { "undo", juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0) },
        { "redo", juce::KeyPress ('z', juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier), 0) },
    };

    openKickKit();
    ASSERT_FALSE (overlay->session.history.canUndo());
    ASSERT_FALSE (overlay->session.history.canRedo());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto at = whiteKeyPoint (50);
        pointer (at, {});
        pointer (at, juce::ModifierKeys::leftButtonModifier);
        ASSERT_EQ (overlay->keyboard.mouseNote, 50);
        ASSERT_EQ (overlay->hoveredNote, 50);
        KitTest::playBlockWithInput (harness, blockSize, {});

        key (c.keyPress);

        EXPECT_EQ (overlay->keyboard.mouseNote, -1) << "the held key is let go";
        EXPECT_FALSE (overlay->keyboardState.isNoteOn (kickChannel, 50));
        EXPECT_EQ (overlay->hoveredNote, -1);
        const auto after = KitTest::playBlockWithInput (harness, blockSize, {});
        EXPECT_TRUE (std::any_of (after.begin(), after.end(), [] (const DravoTest::Message& m) {
            const auto& [sample, on, channel, note, velocity] = m;
            return ! on && channel == kickChannel && note == 50;
        })) << "its note ends";
        EXPECT_NE (overlay->statusLabel.getText(), "Kit edit undone.");
        EXPECT_NE (overlay->statusLabel.getText(), "Kit edit redone.");
        EXPECT_EQ (soundNotesOf (0), (std::vector<int> { 40, 41, 42 })) << "nothing moved";

        pointer (at, {});
        pointer ({ 2.0f, 2.0f }, {});
    }
}

// While a sound is recorded its Record button is titled "Cancel recording" and the sound's name;
// the others, and the same button once the capture ends, "Record" and their names.
TEST_F (KitOverlayUndoEdgeAndRecordTitle, TheRecordButtonOfTheSoundBeingRecordedNamesItsSound)
{
    openKickKit();
    EXPECT_EQ (recordTitles(), (std::vector<juce::String> { "Record A", "Record B", "Record C" }));

    click (cardOf (2).recordButton);
    ASSERT_TRUE (overlay->isCapturing());
    EXPECT_EQ (recordTitles(), (std::vector<juce::String> { "Record A", "Record B", "Cancel recording C" }));

    click (cardOf (2).recordButton);
    ASSERT_FALSE (overlay->isCapturing());
    EXPECT_EQ (recordTitles(), (std::vector<juce::String> { "Record A", "Record B", "Record C" }));
}
