// The editor page's sounds in the real window: removing sounds and what becomes the default, the
// star with its preview and one-shot audition, renaming, the audition keyboard during a capture,
// the notes arriving at the plug-in's MIDI input, and which controls show tooltips.

#include "tests/kit_editor/KitOverlayWindow.h"

using namespace KitOverlayTest;

namespace
{
class KitOverlaySounds : public KitOverlayWindowTest
{
protected:
    // Kick on channel 4: 40 "A", 41 "B" (default), 42 "C". Drum 1 on 9: 37 (default), 39. Drum 2 on 11: 39
    // (default), 51.
    void openSoundsKit()
    {
        // Drum 1 and Drum 2 are rows 2 and 3. With a drum selected, the cards list both drums'
        // notes together as 37, 39, 51, which the removal and play cases rely on.
        auto kit = KitTest::userKit ("user_sounds", "Sounds");
        kit.instruments[0].variants = { { 40, "A", false }, { 41, "B", true }, { 42, "C", false } };
        kit.instruments[0].defaultIndex = 1;
        kit.instruments[0].channel = 4;
        kit.instruments[2].variants = { { 37, "Low", true }, { 39, "Mid", false } };
        kit.instruments[3].variants = { { 39, "Mid", true }, { 51, "High", false } };
        kit.instruments[2].channel = 9;
        kit.instruments[3].channel = 11;
        KitTest::writeKitFile (kit);
        openWindow();
        openKitEditor();
        editKit ("user_sounds");
    }

    KitSoundCard& cardOf (int index) { return *overlay->soundCards.at ((size_t) index); }

    // The row's default note as its note field shows it; text that is not a number reads as 0.
    int defaultNoteOf (int row) { return overlay->rows[(size_t) row].noteEditor.getText().getIntValue(); }
};
} // namespace

TEST_F (KitOverlaySounds, RemovingASoundSaysWhichSoundIsTheDefaultNow)
{
    struct Case
    {
        int row, index;
        std::vector<int> soundsAfter;
        int defaultAfter, otherDrumDefaultAfter;
        const char* status;
    };
    // Removing the Kick's default 41 moves the default to 42; removing any other Kick sound keeps
    // it. For the drums, one removal takes the note from both: removing 39 leaves Drum 2, whose
    // default it was, with 37.
    for (const auto& [row, index, soundsAfter, defaultAfter, otherDrumDefaultAfter, status] :
         { Case { 0, 0, { 41, 42 }, 41, -1, "Removed MIDI 40. Default is unchanged." },
           Case { 0, 1, { 40, 42 }, 42, -1, "Removed MIDI 41. Default is now MIDI 42." },
           Case { 0, 2, { 40, 41 }, 41, -1, "Removed MIDI 42. Default is unchanged." },
           Case { 2, 0, { 39, 51 }, 39, 39, "Removed MIDI 37 from both drums. Defaults: Drum 1 MIDI 39; Drum 2 MIDI 39." },
           Case { 2, 1, { 37, 51 }, 37, 37, "Removed MIDI 39 from both drums. Defaults: Drum 1 MIDI 37; Drum 2 MIDI 37." },
           Case { 2, 2, { 37, 39 }, 37, 39, "Removed MIDI 51 from both drums. Defaults are unchanged." } })
    {
        SCOPED_TRACE (juce::String (row) + "/" + juce::String (index));
        openSoundsKit();
        click (overlay->rows[(size_t) row].selectButton);
        click (cardOf (index).removeButton);

        EXPECT_EQ (soundNotesOf (row), soundsAfter);
        EXPECT_EQ (defaultNoteOf (row), defaultAfter);
        EXPECT_EQ (overlay->statusLabel.getText(), status);
        // -1 marks a Kick case, where no other drum is checked.
        if (otherDrumDefaultAfter >= 0)
        {
            // 5 - row is the other drum: row 2 gives 3, and row 3 gives 2.
            EXPECT_EQ (soundNotesOf (5 - row), soundsAfter) << "both drums list the same sounds";
            EXPECT_EQ (defaultNoteOf (5 - row), otherDrumDefaultAfter);
        }
        // Every case leaves two sounds, so the third card is the spare.
        EXPECT_FALSE (cardOf (2).isVisible()) << "the surplus card is hidden, not destroyed";
        TearDown();
    }
}

TEST_F (KitOverlaySounds, ARowKeepsItsLastSound)
{
    openSoundsKit();
    click (overlay->rows[1].selectButton);
    auto& only = cardOf (0);
    EXPECT_FALSE (only.removeButton.isEnabled());
    EXPECT_EQ (only.removeButton.getTooltip(), "Keep at least one sound");
    // Calling removeSound directly, past the disabled button, still leaves the Snare its single
    // 61.
    overlay->removeSound (0);
    EXPECT_EQ (soundNotesOf (1), std::vector<int> { 61 });
}

TEST_F (KitOverlaySounds, TheStarPreviewsTheNewDefaultAndPlaysItOnceOnlyWhileTheHostIsStopped)
{
    for (const bool hostPlaying : { false, true })
    {
        SCOPED_TRACE (hostPlaying ? "playing" : "stopped");
        openSoundsKit();
        processor().hostPlaying.store (hostPlaying);
        click (cardOf (2).defaultButton);
        EXPECT_EQ (defaultNoteOf (0), 42);
        EXPECT_TRUE (cardOf (2).defaultButton.getToggleState());
        EXPECT_FALSE (cardOf (1).defaultButton.getToggleState());

        const auto audition = std::make_pair (4, 42);
        const auto heard = nextBlockNoteOns();
        // Clicking the star sends (4, 42) once in the next block while the host is stopped, and
        // not at all while it plays.
        EXPECT_EQ (std::count (heard.begin(), heard.end(), audition), hostPlaying ? 0 : 1);

        // The running plug-in already plays the new default in the pattern, before any save.
        for (const auto& played : rowNotesOfNextBar (0))
            EXPECT_EQ (played, audition);
        TearDown();
    }
}

// Every typed key is committed at once; Return keeps the typing as one edit, Escape takes the
// rename back: the old name, nothing to save and no step left to undo.
TEST_F (KitOverlaySounds, RenamingASoundCommitsEveryKeyReturnKeepsItAndEscapeTakesItBack)
{
    struct Case
    {
        int keyCode;
        const char* nameAfter;
        bool edited;
    };
    for (const auto& c : { Case { juce::KeyPress::returnKey, "Deep", true }, Case { juce::KeyPress::escapeKey, "A", false } })
    {
        SCOPED_TRACE (c.nameAfter);
        openSoundsKit();
        auto& card = cardOf (0);
        click (card.nameLabel);
        ASSERT_TRUE (card.nameEditor.isVisible());
        EXPECT_FALSE (card.nameLabel.isVisible());
        // The click opens the rename on card 0, and the session records which sound the rename is
        // for.
        EXPECT_EQ (overlay->session.pendingRenameIndex, 0);

        // Keys go straight to the field with key code 0 and the character, so the field needs no
        // keyboard focus.
        for (const auto character : juce::String ("Deep"))
            card.nameEditor.keyPressed (juce::KeyPress (0, {}, character));
        DravoTest::handlePostedMessages(); // a text field reports its changes in a posted message
        EXPECT_EQ (overlay->session.draft.draftKit.instruments.at (0).variants[0].label, "Deep") << "committed as typed";

        card.nameEditor.keyPressed (juce::KeyPress (c.keyCode));
        DravoTest::handlePostedMessages();
        EXPECT_FALSE (card.nameEditor.isVisible());
        EXPECT_TRUE (card.nameLabel.isVisible());
        EXPECT_EQ (card.nameLabel.getText(), c.nameAfter);
        EXPECT_EQ (overlay->session.draft.draftKit.instruments.at (0).variants[0].label, c.nameAfter);
        EXPECT_EQ (overlay->saveButton.isEnabled(), c.edited);
        EXPECT_EQ (overlay->undoButton.isEnabled(), c.edited) << "the typing was one edit, or none once taken back";

        // Ctrl+Z is taken in both cases. After Return it undoes the whole typing back to A; after
        // Escape the name was already A.
        EXPECT_TRUE (press (juce::KeyPress ('z', juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_EQ (card.nameLabel.getText(), "A");
        TearDown();
    }
}

TEST_F (KitOverlaySounds, SwitchingInstrumentsEndsACaptureWithoutAMessage)
{
    openSoundsKit();
    click (overlay->addSoundRow);
    ASSERT_TRUE (overlay->isCapturing());
    EXPECT_EQ (overlay->addSoundRow.getButtonText(), "Cancel");
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE (cardOf (i).removeButton.isEnabled() || cardOf (i).defaultButton.isEnabled() || cardOf (i).recordButton.isEnabled()
                      || cardOf (i).nameLabel.isEnabled())
            << "every card waits while a sound is added";

    // Choosing another row ends the capture silently: unlike Escape on the kit page, it leaves no
    // status message showing.
    click (overlay->rows[4].selectButton);
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_EQ (overlay->session.selectedInstrument, 4);
    EXPECT_FALSE (overlay->statusLabel.isVisible());
    // A note arriving after the capture ended must not be taken by the Kick, nor by row 4, which
    // keeps its 64.
    noteAtMidiInput (90);
    tick();
    EXPECT_EQ (soundNotesOf (0), (std::vector<int> { 40, 41, 42 }));
    EXPECT_EQ (soundNotesOf (4), std::vector<int> { 64 });
}

TEST_F (KitOverlaySounds, AKeyPlayedOnTheAuditionKeyboardDuringACaptureIsHeardAndTaken)
{
    openSoundsKit();
    // The record button starts a capture that replaces this card's note rather than adding a
    // sound.
    click (cardOf (0).recordButton);
    ASSERT_TRUE (overlay->isCapturing());
    EXPECT_TRUE (cardOf (0).recordButton.getToggleState());
    EXPECT_TRUE (cardOf (0).recordButton.isEnabled()) << "the running capture's own button cancels it";

    // Middle of the lower half of the white key 48, below the black keys.
    const auto key = overlay->keyboard.getRectangleForKey (48);
    const auto at = editor->getLocalPoint (&overlay->keyboard, juce::Point<float> (key.getCentreX(), key.getBottom() - 8.0f));
    pointer (at, {});
    pointer (at, juce::ModifierKeys::leftButtonModifier);
    EXPECT_FALSE (overlay->isCapturing());
    // 48 takes card 0's place, so 40 is gone and the order is kept: 48, 41, 42.
    EXPECT_EQ (soundNotesOf (0), (std::vector<int> { 48, 41, 42 }));
    EXPECT_EQ (nextBlockNoteOns(), (std::vector<std::pair<int, int>> { { 4, 48 } })) << "held on the kick's channel";
    pointer (at, {});
    EXPECT_EQ (overlay->keyboard.mouseNote, -1);
}

TEST_F (KitOverlaySounds, NotesAtTheMidiInputLightTheirKeysAndBringThemIntoView)
{
    struct Case
    {
        int note;
        bool hostPlaying;
        int baseAfter;
    };
    // The keyboard shows 36 keys from its base, as range end base + 35 says, capped at 127. A note
    // out of view moves the base: 30 gives 12, and 127 gives 96. 40 gives 36. While the host
    // plays, 30 gives 36, so the view does not follow it.
    for (const auto& [note, hostPlaying, baseAfter] :
         { Case { 40, false, 36 }, Case { 30, false, 12 }, Case { 127, false, 96 }, Case { 30, true, 36 } })
    {
        SCOPED_TRACE (note);
        openSoundsKit();
        harness.playHead.playing = hostPlaying;
        KitTest::playBlockWithInput (harness, blockSize, { juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) });
        tick();
        EXPECT_TRUE (overlay->keyboard.hostNotes[(size_t) note]) << "held at the input";
        EXPECT_TRUE (overlay->keyboard.getDescription().contains ("Incoming MIDI notes: " + juce::String (note) + "."))
            << overlay->keyboard.getDescription();
        EXPECT_EQ (overlay->keyboardBaseNote, baseAfter);
        EXPECT_EQ (overlay->keyboard.getRangeStart(), baseAfter);
        EXPECT_EQ (overlay->keyboard.getRangeEnd(), std::min (baseAfter + 35, 127));
        // With the base at 96 the view already reaches 127, so octave up is disabled.
        EXPECT_EQ (overlay->octaveUpButton.isEnabled(), baseAfter < 96);
        // The case ends with no note held at the input and the transport stopped.
        KitTest::playBlockWithInput (harness, blockSize, { juce::MidiMessage::noteOff (1, note) });
        harness.playHead.playing = false;
        TearDown();
    }
}

TEST_F (KitOverlaySounds, OnlyUndoRedoAndSaveShowTooltipsAndOnlyOnTheEditorPage)
{
    openSoundsKit();
    ASSERT_NE (overlay->tooltipWindow, nullptr);
    auto& tips = *overlay->tooltipWindow;
    for (auto* silent : std::initializer_list<juce::Component*> { &overlay->closeButton, &overlay->addSoundRow, &cardOf (0).removeButton,
                                                                  &overlay->rows[0].selectButton })
        EXPECT_EQ (tips.getTipFor (*silent), juce::String()) << silent->getComponentID();
    for (auto* shown : std::initializer_list<juce::Component*> { &overlay->undoButton, &overlay->redoButton, &overlay->saveButton })
        EXPECT_EQ (tips.getTipFor (*shown), tips.juce::TooltipWindow::getTipFor (*shown)) << shown->getComponentID();

    click (overlay->closeButton);
    ASSERT_TRUE (overlay->isLibraryPage());
    EXPECT_EQ (tips.getTipFor (overlay->saveButton), juce::String());
}

TEST_F (KitOverlaySounds, PointingAtACardOrATabChipHighlightsThatNoteEverywhere)
{
    openSoundsKit();
    // Converts a rectangle in c's coordinates into the editor's coordinates and takes its centre,
    // which is where the pointer moves.
    const auto centreOf
        = [this] (juce::Component& c, juce::Rectangle<int> local) { return editor->getLocalArea (&c, local).toFloat().getCentre(); };

    // Pointing at the left 20 units of card 1 lights 41 on the card, on its chip and on the Kick
    // tab's chip for 41.
    pointer (centreOf (cardOf (1), cardOf (1).getLocalBounds().withWidth (20)), {});
    EXPECT_EQ (overlay->hoveredNote, 41);
    EXPECT_EQ (overlay->hoveredCardIndex, 1);
    EXPECT_TRUE (cardOf (1).highlighted);
    EXPECT_TRUE (cardOf (1).noteChip.highlighted);
    EXPECT_FALSE (cardOf (0).highlighted);
    EXPECT_TRUE (overlay->rows[0].noteChips[41]->highlighted) << "the kick's tab lights the same note";

    auto& drumTab = overlay->rows[2].selectButton;
    auto& chip39 = *overlay->rows[2].noteChips[39];
    // chip39's bounds are read in the tab's own coordinates. Moving onto the chip takes the
    // highlight off card 1 and records row 2 as the hovered chip row.
    pointer (centreOf (drumTab, chip39.getBounds()), {});
    EXPECT_EQ (overlay->hoveredNote, 39);
    EXPECT_EQ (overlay->hoveredChipRow, 2);
    EXPECT_TRUE (chip39.highlighted);
    EXPECT_FALSE (cardOf (1).highlighted);
    EXPECT_TRUE (overlay->keyboard.getDescription().endsWith (" Hovered MIDI note: 39."));

    pointer ({ 2.0f, 2.0f }, {});
    EXPECT_EQ (overlay->hoveredNote, -1);
    EXPECT_FALSE (chip39.highlighted);
}

TEST_F (KitOverlaySounds, APictureOfACaptureWithTheCardsWaiting)
{
    openSoundsKit();
    click (cardOf (1).recordButton);
    const auto picture = DravoTest::pictureOf (*editor);
    DravoTest::writePicture (picture, "kit-overlay-capture-100");

    // The prompt takes the bottom of the sounds panel, in teal.
    EXPECT_TRUE (overlay->capturePrompt.isVisible());
    EXPECT_EQ (overlay->capturePrompt.getText(), "Play a key or MIDI pad to change this sound's note.");
    // The prompt is 26 units tall at the bottom of the area that ends at 6 + 400. The sound list
    // gives up exactly that height, so 199 becomes 173.
    EXPECT_EQ (overlay->capturePrompt.getBounds(), juce::Rectangle<int> (80 + 348, 6 + 400 - 26, 418, 26));
    EXPECT_EQ (overlay->soundList.getHeight(), 199 - 26);
}

TEST_F (KitOverlaySounds, EachCardsPlayButtonSoundsItsOwnNoteOnTheRowsChannelAndKeepsTheDefault)
{
    // The drums share 37, 39, 51; Drum 1's default is 37, Drum 2's is 39.
    struct Case
    {
        int row, card;
        std::pair<int, int> heard;
    };
    // Drum 2 (row 3) lists the shared notes in the same order, so its cards 0 and 1 play 37 and 39
    // on channel 11, even though its own default is 39.
    for (const auto& [row, card, heard] :
         { Case { 0, 0, { 4, 40 } }, Case { 0, 1, { 4, 41 } }, Case { 0, 2, { 4, 42 } }, Case { 2, 0, { 9, 37 } }, Case { 2, 1, { 9, 39 } },
           Case { 3, 0, { 11, 37 } }, Case { 3, 1, { 11, 39 } } })
    {
        SCOPED_TRACE (juce::String (row) + "/" + juce::String (card));
        openSoundsKit();
        click (overlay->rows[(size_t) row].selectButton);
        const auto defaultBefore = defaultNoteOf (row);
        // Drains the block so that only the play button's note is compared next.
        nextBlockNoteOns(); // whatever choosing the row sent

        click (cardOf (card).auditionButton);
        EXPECT_EQ (nextBlockNoteOns(), (std::vector<std::pair<int, int>> { heard }));
        EXPECT_EQ (defaultNoteOf (row), defaultBefore) << "playing a sound does not make it the default";
        EXPECT_FALSE (overlay->statusLabel.isVisible());
        TearDown();
    }
}

TEST_F (KitOverlaySounds, RemovingASoundWhileAnotherIsRenamedKeepsTheRenameOnThatSound)
{
    struct Case
    {
        int renamed, removed, openAfter;
        const char* renamedLabel;
    };
    // Sounds: 40 "A", 41 "B", 42 "C". Typing "x" after the removal must land on the renamed sound.
    for (const auto& [renamed, removed, openAfter, renamedLabel] :
         { Case { 2, 0, 1, "C" }, Case { 2, 1, 1, "C" }, Case { 0, 2, 0, "A" }, Case { 1, 1, -1, "B" } })
    {
        SCOPED_TRACE (juce::String (renamed) + " renamed, " + juce::String (removed) + " removed");
        openSoundsKit();
        click (cardOf (renamed).nameLabel);
        ASSERT_EQ (overlay->session.pendingRenameIndex, renamed);
        // The renamed sound's note is taken before the removal, so its label can still be found
        // after the cards shift.
        const auto renamedNote = soundNotesOf (0)[(size_t) renamed];

        click (cardOf (removed).removeButton);
        ASSERT_EQ (overlay->session.pendingRenameIndex, openAfter);
        // Only two sounds remain, so only cards 0 and 1 are checked.
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (cardOf (i).nameEditor.isVisible(), i == openAfter) << i;
            EXPECT_EQ (cardOf (i).nameLabel.isVisible(), i != openAfter) << i;
        }
        if (openAfter < 0)
        {
            TearDown();
            continue;
        }

        auto& editorOfRename = cardOf (openAfter).nameEditor;
        EXPECT_EQ (editorOfRename.getText(), renamedLabel);
        // The field opens with the whole name selected, as the empty-name test relies on. The
        // caret is moved to the end so that x is appended.
        editorOfRename.setCaretPosition (editorOfRename.getTotalNumChars());
        editorOfRename.keyPressed (juce::KeyPress (0, {}, 'x'));
        DravoTest::handlePostedMessages();
        // Only the renamed sound gains the x; every other label stays one letter.
        for (const auto& sound : overlay->session.draft.draftKit.instruments.at (0).variants)
            if (sound.note == renamedNote)
                EXPECT_EQ (sound.label, juce::String (renamedLabel) + "x");
            else
                EXPECT_EQ (sound.label.length(), 1) << "another sound took the typing: " << sound.label;
        TearDown();
    }
}

TEST_F (KitOverlaySounds, ASoundRenamedToNothingIsShownByItsNote)
{
    // Both the last card and the default card fall back to MIDI and their note once their label is
    // emptied.
    for (const auto& [index, shown] : { std::pair { 2, "MIDI 42" }, std::pair { 1, "MIDI 41" } })
    {
        SCOPED_TRACE (index);
        openSoundsKit();
        auto& card = cardOf (index);
        click (card.nameLabel);
        ASSERT_TRUE (card.nameEditor.isVisible());
        card.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)); // the whole name is selected
        DravoTest::handlePostedMessages();
        card.nameEditor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        DravoTest::handlePostedMessages();

        ASSERT_TRUE (card.nameLabel.isVisible());
        EXPECT_EQ (card.nameLabel.getText(), shown);
        TearDown();
    }
}

TEST_F (KitOverlaySounds, AChannelChangeReachesThePlayingPatternOnlyOnceTheRowIsPreviewed)
{
    openSoundsKit();
    // Each id is treated as the channel it then expects: id 6 is not heard yet, while id 9 below
    // is heard as channel 9.
    overlay->rows[0].channelBox.setSelectedId (6, juce::sendNotificationSync);
    for (const auto& played : rowNotesOfNextBar (0))
        EXPECT_NE (played.first, 6) << "not previewed: the channel change waits for the preview or a save";

    // Choosing a default with the star previews the row. After that, each channel change reaches
    // the playing pattern at once.
    click (cardOf (2).defaultButton);
    nextBlockNoteOns(); // the star's one-shot audition
    overlay->rows[0].channelBox.setSelectedId (9, juce::sendNotificationSync);
    const auto heard = rowNotesOfNextBar (0);
    ASSERT_FALSE (heard.empty());
    for (const auto& played : heard)
        EXPECT_EQ (played, std::make_pair (9, 42)) << "previewed: each channel change is heard at once";
}
