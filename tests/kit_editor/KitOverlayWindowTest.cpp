// The "MIDI Kits" overlay's pages and kit actions in the real window: opening, layout, saving,
// overwriting, deleting, loading, capture, undo, leaving with changes, and pictures; what a saved
// or loaded kit changes is what the next blocks play.

#include "tests/kit_editor/KitOverlayWindow.h"

using DeviceProfiles::DeviceProfile;

using namespace KitOverlayTest;

TEST_F (KitOverlayWindowTest, TheKitButtonOpensMidiKitsOnTheLibraryPageAndCloseHidesIt)
{
    openWindow();
    EXPECT_FALSE (overlay->isVisible()) << "built hidden";
    openKitEditor();

    EXPECT_EQ (overlay->getBounds(), juce::Rectangle<int> (0, 0, canvasWidth, canvasHeight));
    EXPECT_EQ (overlay->titleLabel.getText(), "MIDI Kits");
    EXPECT_EQ (overlay->closeButton.getButtonText(), "Close");
    EXPECT_EQ (overlay->session.draft.loadedKit.id, processor().liveModel.getActiveProfileId()) << "the active kit is loaded";
    EXPECT_EQ (overlay->browser.selectedKitId, overlay->session.draft.loadedKit.id);

    // The library page's header row, with the panel 800 x 420 centred on the canvas.
    const int L = 80, T = 49;
    // L and T are the panel's top-left corner on the canvas: 80 = (960 − 800) / 2 and 49 = (518 −
    // 420) / 2, which puts the canvas at 960 × 518. The editor page's T = 6 = (518 − 506) / 2
    // agrees. The overlay sits at 0, 0, so its children's bounds are canvas pixels at scale 1.
    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // The header buttons run right to left from Close, each 27 high at T + 14. Gaps are 8 pixels,
    // except 16 between Load (ending at 524 + 88 = 612) and Delete (at 628). The browser spans the
    // panel's width less 20 on each side, 760 = 800 − 40, and ends at T + 410, 10 above the
    // panel's bottom.
    for (const auto& [component, bounds] :
         { Placed { &overlay->closeButton, { L + 712, T + 14, 68, 27 } }, Placed { &overlay->deleteButton, { L + 628, T + 14, 76, 27 } },
           Placed { &overlay->loadButton, { L + 524, T + 14, 88, 27 } }, Placed { &overlay->editButton, { L + 432, T + 14, 84, 27 } },
           Placed { &overlay->newKitButton, { L + 328, T + 14, 96, 27 } }, Placed { &overlay->browser, { L + 20, T + 65, 760, 345 } } })
    {
        // Every pass of the loop makes the same two checks, so the component's ID is what tells a
        // failure apart.
        SCOPED_TRACE (component->getComponentID());
        EXPECT_TRUE (component->isVisible());
        EXPECT_EQ (component->getBounds(), bounds);
    }
    // Controls of the editor page, the first row's select button among them, must be hidden here,
    // so they neither draw over the library nor take its clicks.
    for (auto* hidden :
         std::initializer_list<juce::Component*> { &overlay->kitNameEditor, &overlay->keyboard, &overlay->soundList, &overlay->undoButton,
                                                   &overlay->saveButton, &overlay->rows[0].selectButton })
        EXPECT_FALSE (hidden->isVisible()) << hidden->getComponentID();

    // On the library page Close hides the overlay at once. On the editor page the same button
    // reads "Cancel" and goes back to the library instead.
    click (overlay->closeButton);
    EXPECT_FALSE (overlay->isVisible());
}

TEST_F (KitOverlayWindowTest, TheEditorPageLaysOutPanelsRowsCardsAndKeyboard)
{
    // A user kit is written to disk first, so Edit has a kit it is allowed to change.
    KitTest::writeKitFile (KitTest::userKit ("user_layout", "Layout"));
    openWindow();
    openKitEditor();
    editKit ("user_layout");

    // The editor panel is 506 high: T = 6.
    const int L = 80, T = 6;
    // Overlay entries use canvas pixels. The card entries use their parent's frame, so the first
    // card starts at 0, 0, and + Add sound sits at 40, below the 36-high card with a 4-pixel gap.
    struct Placed
    {
        juce::Component* component;
        juce::Rectangle<int> bounds;
    };
    // at (0) throws if the selected row has no sound; row 0 of this kit has one, as the "1 note"
    // check below shows.
    auto& card0 = *overlay->soundCards.at (0);
    // Card buttons are 28 wide with 4-pixel gaps, right to left: 374, 342, 310, 278. The name
    // label ends at 42 + 228 = 270, 8 before the default button. Row select buttons are 42 apart:
    // row 5 at 152 + 5 × 42 = 362. The octave buttons sit 4 right of the keyboard's end at 752,
    // and end at 780, 20 inside the panel.
    for (const auto& [component, bounds] : { Placed { &overlay->closeButton, { L + 712, T + 14, 68, 27 } },
                                             Placed { &overlay->saveButton, { L + 628, T + 14, 76, 27 } },
                                             Placed { &overlay->redoButton, { L + 588, T + 14, 28, 27 } },
                                             Placed { &overlay->undoButton, { L + 556, T + 14, 28, 27 } },
                                             Placed { &overlay->kitNameEditor, { L + 32, T + 71, 728, 28 } },
                                             Placed { &overlay->keyboard, { L + 20, T + 418, 732, 78 } },
                                             Placed { &overlay->octaveUpButton, { L + 756, T + 427, 24, 28 } },
                                             Placed { &overlay->octaveDownButton, { L + 756, T + 459, 24, 28 } },
                                             Placed { &overlay->soundList, { L + 348, T + 201, 418, 199 } },
                                             Placed { &overlay->rows[0].channelBox, { L + 712, T + 141, 54, 24 } },
                                             Placed { &overlay->rows[0].selectButton, { L + 35, T + 152, 241, 32 } },
                                             Placed { &overlay->rows[5].selectButton, { L + 35, T + 362, 241, 32 } },
                                             Placed { &overlay->rows[5].auditionButton, { L + 276, T + 362, 29, 32 } },
                                             Placed { &card0, { 0, 0, 408, 36 } },
                                             Placed { &card0.removeButton, { 374, 6, 28, 24 } },
                                             Placed { &card0.recordButton, { 342, 6, 28, 24 } },
                                             Placed { &card0.auditionButton, { 310, 6, 28, 24 } },
                                             Placed { &card0.defaultButton, { 278, 6, 28, 24 } },
                                             Placed { &card0.noteChip, { 6, 11, 30, 14 } },
                                             Placed { &card0.nameLabel, { 42, 6, 228, 24 } },
                                             Placed { &overlay->addSoundRow, { 0, 40, 408, 48 } } })
    {
        SCOPED_TRACE (component->getComponentID());
        EXPECT_EQ (component->getBounds(), bounds);
    }
    EXPECT_EQ (overlay->closeButton.getButtonText(), "Cancel");
    EXPECT_EQ (overlay->soundsHeader.getText(), "Sound 1 sounds");
    EXPECT_EQ (overlay->soundSectionLabel.getText(), "SOUNDS");
    // Row 0 is selected when a kit is opened, so it alone shows its channel box.
    EXPECT_FALSE (overlay->rows[1].channelBox.isVisible()) << "only the selected row's channel box shows";
    EXPECT_EQ (overlay->rows[0].noteCountLabel.getText(), "1 note");
    // Keys 36 to 71 are 36 notes, three octaves.
    EXPECT_EQ (overlay->keyboard.getRangeStart(), 36);
    EXPECT_EQ (overlay->keyboard.getRangeEnd(), 71);

    // Selecting another row moves the selection and relabels the sound section and channel label
    // for that row. The channel box follows the selection to row 2.
    click (overlay->rows[2].selectButton);
    EXPECT_EQ (overlay->session.selectedInstrument, 2);
    EXPECT_EQ (overlay->soundSectionLabel.getText(), "SHARED SOUNDS");
    EXPECT_EQ (overlay->channelLabel.getText(), "Channel (all Drum 1 sounds)");
    EXPECT_TRUE (overlay->rows[2].channelBox.isVisible());
}

TEST_F (KitOverlayWindowTest, ATabShowsFiveChipsOrFourAndTheOverflowWithTheDefaultAlwaysAmongThem)
{
    struct Case
    {
        int sounds;
        int defaultIndex;
        std::vector<int> shownNotes;
        juce::String overflow;
    };
    // With 5 sounds every chip fits. With 6, four show and "+2" covers the rest. With 9 and the
    // default at index 8 (note 48), the default takes the fourth slot after 40, 41 and 42, and 9 −
    // 4 = 5 go to "+5".
    for (const auto& [sounds, defaultIndex, shownNotes, overflow] :
         { Case { 5, 0, { 40, 41, 42, 43, 44 }, {} }, Case { 6, 0, { 40, 41, 42, 43 }, "+2" }, Case { 9, 8, { 40, 41, 42, 48 }, "+5" } })
    {
        SCOPED_TRACE (sounds);
        auto kit = KitTest::userKit ("user_chips", "Chips");
        auto& kick = kit.instruments[0];
        kick.variants.clear();
        // Sound i plays note 40 + i. Only the sound at defaultIndex is flagged as default,
        // matching the defaultIndex set below.
        for (int i = 0; i < sounds; ++i)
            kick.variants.push_back ({ 40 + i, "S" + std::to_string (i), i == defaultIndex });
        kick.defaultIndex = defaultIndex;
        KitTest::writeKitFile (kit);

        openWindow();
        openKitEditor();
        editKit ("user_chips");

        // noteChips is indexed by MIDI note and chipNotes gives the row's notes in order, so the
        // visible chips come out in display order.
        std::vector<int> shown;
        for (const int note : overlay->rows[0].chipNotes)
            if (overlay->rows[0].noteChips[(size_t) note]->isVisible())
                shown.push_back (note);
        EXPECT_EQ (shown, shownNotes);
        EXPECT_EQ (overlay->rows[0].overflowChip.isVisible(), overflow.isNotEmpty());
        if (overflow.isNotEmpty())
        {
            EXPECT_EQ (overlay->rows[0].overflowChip.getText(), overflow);
            // The tooltip's count is the chip text without its leading '+': substring (1) of "+5"
            // is "5".
            EXPECT_EQ (overlay->rows[0].overflowChip.getTooltip(),
                       "Select this instrument to explore " + overflow.substring (1) + " more notes");
        }
        // Each case closes its window and rewrites the same kit file, so the next case opens a
        // fresh window onto its own kit.
        TearDown();
    }
}

TEST_F (KitOverlayWindowTest, ANewKitEditedAndSavedBecomesAUserFileAndPlaysAtTheNextBlock)
{
    openWindow();
    openKitEditor();
    click (overlay->newKitButton);
    ASSERT_FALSE (overlay->isLibraryPage());
    EXPECT_EQ (overlay->kitNameEditor.getText(), "New kit");
    // A new kit counts as saveable before any edit, unlike a loaded kit, whose Save is checked
    // only after edits in these tests.
    EXPECT_TRUE (overlay->saveButton.isEnabled()) << "a new kit can be saved as it is";
    EXPECT_EQ (overlay->saveButton.getTooltip(), "Save new kit");

    // The name comes selected: typing replaces it.
    for (const auto character : juce::String ("Studio"))
        overlay->kitNameEditor.keyPressed (juce::KeyPress (0, {}, character));
    // The name starts fully selected, so the six typed characters replace "New kit" rather than
    // add to it.
    EXPECT_EQ (overlay->kitNameEditor.getText(), "Studio");

    // The kick's new sound comes from a pad at the plug-in's MIDI input, on channel 10.
    overlay->rows[0].channelBox.setSelectedId (10, juce::sendNotificationSync);
    // The channel is set before the capture starts. The note is then played on MIDI channel 1, yet
    // the bar below is heard on channel 10 note 45, so a capture takes only the note number.
    click (overlay->addSoundRow);
    EXPECT_EQ (overlay->capturePrompt.getText(), "Play a key or MIDI pad to add a sound.");
    // Note-on and note-off arrive in two separate blocks at the plug-in's MIDI input.
    noteAtMidiInput (45);
    // The overlay takes the captured note on its poll rather than at once, so messages are pumped
    // until the capture ends.
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return ! overlay->isCapturing(); }));
    // The row's note field shows its default sound's note, here the one just captured.
    EXPECT_EQ (overlay->rows[0].noteEditor.getText(), "45") << "the new sound is the kick's default";

    // Saving a new kit asks nothing, activates the kit and goes back to the library.
    click (overlay->saveButton);
    EXPECT_EQ (overlay->statusLabel.getText(), "Created and activated: Studio");
    EXPECT_TRUE (overlay->isLibraryPage()) << "a save ends on the library page";

    // The created kit gets an ID starting with "user_", and its file is named after that ID.
    const auto activeId = processor().liveModel.getActiveProfileId();
    EXPECT_TRUE (activeId.startsWith ("user_"));
    const auto file = KitTest::kitFile (activeId);
    ASSERT_TRUE (file.existsAsFile());
    const auto stored = processor().findStoredDeviceProfile (activeId);
    ASSERT_TRUE (stored.has_value());
    // The file holds exactly the stored profile's JSON, and that profile's revision is the SHA-256
    // of the file's bytes.
    EXPECT_EQ (file.loadFileAsString(), DeviceProfiles::profileJsonText (*stored));
    EXPECT_EQ (KitTest::sha256OfFile (file), stored->computeRevision());
    EXPECT_EQ (child<juce::TextButton> ("deviceProfileButton").getButtonText(), "Studio") << "the window's kit text follows";

    // Every note-on from row 0 in the next bar must be the new kit's channel 10, note 45.
    const auto heard = kickNotesOfNextBar();
    ASSERT_FALSE (heard.empty());
    for (const auto& [channel, note] : heard)
        EXPECT_EQ (std::make_pair (channel, note), std::make_pair (10, 45));
}

TEST_F (KitOverlayWindowTest, OverwritingAsksFirstAndAKitChangedOnDiskMeanwhileKeepsTheDraft)
{
    KitTest::writeKitFile (KitTest::userKit ("user_drums", "Drums", 60, 1));
    openWindow();
    openKitEditor();
    editKit ("user_drums");

    // One channel edit makes the draft differ from the file, so the save asks before it
    // overwrites.
    overlay->rows[0].channelBox.setSelectedId (5, juce::sendNotificationSync);
    click (overlay->saveButton);
    EXPECT_EQ (question().messageLabel.getText(), "Save changes to \"Drums\"? This will overwrite the existing kit.");
    answer (true);
    EXPECT_EQ (overlay->statusLabel.getText(), "Saved: Drums");
    // After the overwrite, the stored profile carries the new channel and a revision matching the
    // file's hash again.
    auto stored = processor().findStoredDeviceProfile ("user_drums");
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->instruments.at (0).channel, 5);
    EXPECT_EQ (KitTest::sha256OfFile (KitTest::kitFile ("user_drums")), stored->computeRevision());

    // Another process rewrites the kit while its draft is open.
    editKit ("user_drums");
    overlay->rows[1].channelBox.setSelectedId (7, juce::sendNotificationSync);
    // The copy only changes its name and is written straight to the file. The disk now differs
    // from what the open draft was loaded from, while the draft has its own unsaved channel edit
    // on row 1.
    auto elsewhere = *stored;
    elsewhere.name = "Drums from elsewhere";
    KitTest::writeKitFile (elsewhere);
    const auto onDisk = KitTest::kitFile ("user_drums").loadFileAsString();

    // Even after the user confirms, the save refuses to overwrite a file changed meanwhile. It
    // leaves the file as written elsewhere, stays on the editor page, and keeps both the edit and
    // its unsaved flag, so nothing typed is lost.
    click (overlay->saveButton);
    answer (true);
    EXPECT_EQ (overlay->statusLabel.getText(), "The kit changed elsewhere. Your edits are still here.");
    EXPECT_EQ (overlay->statusLabel.findColour (juce::Label::textColourId), juce::Colour (0xffed8796));
    EXPECT_EQ (KitTest::kitFile ("user_drums").loadFileAsString(), onDisk) << "not overwritten";
    EXPECT_FALSE (overlay->isLibraryPage());
    EXPECT_EQ (overlay->rows[1].channelBox.getSelectedId(), 7) << "the draft is kept";
    EXPECT_TRUE (overlay->session.draft.hasUnsavedEdits());
}

TEST_F (KitOverlayWindowTest, DeletingAndLoadingKitsFromTheLibraryPage)
{
    KitTest::writeKitFile (KitTest::userKit ("user_gone", "Gone"));
    KitTest::writeKitFile (KitTest::userKit ("user_load", "Loaded", 50, 3));
    openWindow();
    openKitEditor();

    selectInBrowser ("user_gone");
    click (overlay->deleteButton);
    // Only the start of the message is compared.
    EXPECT_TRUE (question().messageLabel.getText().startsWith ("Delete \"Gone\"? This cannot be undone."));
    answer (true);
    EXPECT_FALSE (KitTest::kitFile ("user_gone").exists());
    EXPECT_EQ (overlay->statusLabel.getText(), "Kit deleted.");
    // The browser's list is rebuilt without the deleted kit.
    for (const auto& entry : overlay->browser.kitButtons)
        EXPECT_NE (entry->kitId, "user_gone");

    selectInBrowser ("user_load");
    // Loading activates the kit, hides the overlay and renames the window's kit button. userKit
    // ("user_load", "Loaded", 50, 3) is then heard as channel 3, note 50.
    click (overlay->loadButton);
    EXPECT_FALSE (overlay->isVisible()) << "loading a kit returns to the pattern grid";
    EXPECT_EQ (processor().liveModel.getActiveProfileId(), "user_load");
    EXPECT_EQ (child<juce::TextButton> ("deviceProfileButton").getButtonText(), "Loaded");
    const auto heard = kickNotesOfNextBar();
    ASSERT_FALSE (heard.empty());
    for (const auto& [channel, note] : heard)
        EXPECT_EQ (std::make_pair (channel, note), std::make_pair (3, 50));
}

TEST_F (KitOverlayWindowTest, NoteCaptureTakesTheNextNoteAtTheInputAndEscapeCancelsIt)
{
    struct Case
    {
        const char* name;
        bool recordExistingSound; // else "+ Add sound"
        bool escapeFirst;
        std::vector<int> soundsAfter;
        juce::String status;
    };
    // Row 1 starts with one sound on note 61. Add appends 70, and Record replaces 61 with 70. If
    // Escape comes first, the row keeps 61 and the later 70 is ignored.
    for (const auto& [name, recordExistingSound, escapeFirst, soundsAfter, status] :
         { Case { "add", false, false, { 61, 70 }, {} },
           Case { "add then Escape", false, true, { 61 }, "Adding a sound cancelled. Your sounds are unchanged." },
           Case { "record", true, false, { 70 }, {} },
           Case { "record then Escape", true, true, { 61 }, "Note change cancelled. This sound is unchanged." } })
    {
        SCOPED_TRACE (name);
        KitTest::writeKitFile (KitTest::userKit ("user_capture", "Capture"));
        openWindow();
        openKitEditor();
        editKit ("user_capture");
        // With row 1 selected, the cards and + Add sound belong to row 1, so soundCards.at (0) is
        // row 1's first sound.
        click (overlay->rows[1].selectButton);

        click (recordExistingSound ? static_cast<juce::Component&> (overlay->soundCards.at (0)->recordButton)
                                   : static_cast<juce::Component&> (overlay->addSoundRow));
        ASSERT_TRUE (overlay->isCapturing());
        // During a capture, Save is disabled and its tooltip says why.
        EXPECT_FALSE (overlay->saveButton.isEnabled());
        EXPECT_EQ (overlay->saveButton.getTooltip(), "Finish recording first");
        if (escapeFirst)
        {
            // press calls the overlay's keyPressed directly. While a capture runs, Escape ends it
            // first, and the status names which kind of capture was dropped.
            EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
            EXPECT_FALSE (overlay->isCapturing());
            EXPECT_EQ (overlay->statusLabel.getText(), status);
        }

        // The note comes after any cancel, and tick lets the overlay's poll run, so a cancelled
        // capture would otherwise have had its chance to take it.
        noteAtMidiInput (70);
        tick();
        EXPECT_FALSE (overlay->isCapturing());
        EXPECT_EQ (soundNotesOf (1), soundsAfter);
        if (! escapeFirst)
        {
            EXPECT_EQ (overlay->rows[1].noteEditor.getText(), "70") << "the new note is the default";
        }
        // With no capture left, Escape is the kit page's Cancel: a taken note is an edit to ask about.
        EXPECT_TRUE (press (juce::KeyPress (juce::KeyPress::escapeKey)));
        // A cancelled capture left the draft unchanged, so Cancel leaves at once. A taken note is
        // an edit, so Cancel asks, and answer (false) keeps the editor page.
        if (escapeFirst)
        {
            EXPECT_TRUE (overlay->isLibraryPage());
        }
        else
        {
            EXPECT_EQ (question().messageLabel.getText(), "Discard your changes to \"Capture\"?");
            answer (false);
            EXPECT_FALSE (overlay->isLibraryPage());
        }
        // The window is closed and the kit file removed, so each case starts from a fresh file and
        // window.
        TearDown();
        KitTest::kitFile ("user_capture").deleteFile();
    }
}

TEST_F (KitOverlayWindowTest, ClosingTheWindowDuringACaptureEndsItSoALateNoteIsNotTaken)
{
    openWindow();
    openKitEditor();
    click (overlay->newKitButton);
    click (overlay->addSoundRow);
    // A running capture has a nonzero token.
    const auto token = overlay->session.captureToken;
    ASSERT_NE (token, 0u);

    // The window is destroyed mid-capture, before any note reaches the input.
    TearDown();
    noteAtMidiInput (77);
    // Only the low byte of the processor's capture word is checked. It must be zero after a note
    // that arrives once the window is gone.
    EXPECT_EQ (processor().noteCapture.load() & 0xff, 0u) << "the capture word went idle with the window";
}

TEST_F (KitOverlayWindowTest, UndoAndRedoWalkTheDraftsHistory)
{
    KitTest::writeKitFile (KitTest::userKit ("user_undo", "Undo"));
    openWindow();
    openKitEditor();
    editKit ("user_undo");
    // A freshly opened draft has no history: Undo is disabled and its tooltip says so.
    EXPECT_FALSE (overlay->undoButton.isEnabled());
    EXPECT_EQ (overlay->undoButton.getTooltip(), "Nothing to undo");

    // Two channel edits give two history steps, 1 → 4 → 9; the 1 is the channel the second undo
    // returns to.
    overlay->rows[0].channelBox.setSelectedId (4, juce::sendNotificationSync);
    overlay->rows[0].channelBox.setSelectedId (9, juce::sendNotificationSync);
    EXPECT_TRUE (overlay->undoButton.isEnabled());

    struct Step
    {
        juce::KeyPress key;
        int channel;
        const char* status;
    };
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    // Traced: undo 9 → 4, undo 4 → 1, then redo 1 → 4. Each step sets its own status text.
    for (const auto& [key, channel, status] :
         { Step { juce::KeyPress ('z', ctrl, 0), 4, "Kit edit undone." }, Step { juce::KeyPress ('z', ctrl, 0), 1, "Kit edit undone." },
           Step { juce::KeyPress ('z', ctrl | juce::ModifierKeys::shiftModifier, 0), 4, "Kit edit redone." } })
    {
        EXPECT_TRUE (press (key));
        EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), channel);
        EXPECT_EQ (overlay->statusLabel.getText(), status);
    }

    // The kit name field hands Ctrl+Z to the kit's history, not to its own text.
    EXPECT_TRUE (overlay->kitNameEditor.keyPressed (juce::KeyPress ('z', ctrl, 0)));
    // From 4 back to 1, so the field passed Ctrl+Z to the kit's history instead of undoing its own
    // text.
    EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), 1);

    // The Redo button takes the same step as Ctrl+Shift+Z, from 1 to 4.
    click (overlay->redoButton);
    EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), 4);
}

TEST_F (KitOverlayWindowTest, LeavingTheEditorPageWithUnsavedChangesAsksFirst)
{
    KitTest::writeKitFile (KitTest::userKit ("user_leave", "Leave"));
    // The file's text is kept to prove that discarding writes nothing.
    const auto written = KitTest::kitFile ("user_leave").loadFileAsString();
    openWindow();
    openKitEditor();
    editKit ("user_leave");

    // With no edits, Cancel goes back without asking.
    click (overlay->closeButton);
    EXPECT_TRUE (overlay->isLibraryPage()) << "nothing to discard: back at once";

    editKit ("user_leave");
    overlay->rows[0].channelBox.setSelectedId (6, juce::sendNotificationSync);
    click (overlay->closeButton);
    EXPECT_EQ (question().messageLabel.getText(), "Discard your changes to \"Leave\"?");
    // answer (false) clicks the dialog's cancel button: the page stays, with the draft's channel
    // 6.
    answer (false);
    EXPECT_FALSE (overlay->isLibraryPage()) << "Keep Editing";
    EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), 6);

    click (overlay->closeButton);
    // Confirming discards the draft and returns to the library with the kit just left still
    // selected.
    answer (true);
    EXPECT_TRUE (overlay->isLibraryPage());
    EXPECT_EQ (overlay->browser.selectedKitId, "user_leave");
    EXPECT_EQ (KitTest::kitFile ("user_leave").loadFileAsString(), written) << "nothing saved";
}

TEST_F (KitOverlayWindowTest, PicturesOfBothPagesAtEveryScale)
{
    KitTest::writeKitFile (KitTest::userKit ("user_picture", "Picture"));
    for (const double scale : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE (scale);
        // Each pass builds the window at its own scale; TearDown at the end of the pass makes that
        // possible.
        openWindow (scale);
        openKitEditor();
        selectInBrowser ("user_picture");
        // Picture names end in 50, 100 or 200.
        const auto percent = juce::String (juce::roundToInt (scale * 100));
        const auto library = DravoTest::pictureOf (*editor);
        DravoTest::writePicture (library, "kit-overlay-library-" + percent);

        editKit ("user_picture");
        click (overlay->rows[4].selectButton);
        pointer ({ 2.0f, 2.0f }, {}); // off the tabs: no hover tint in the picture
        const auto page = DravoTest::pictureOf (*editor);
        DravoTest::writePicture (page, "kit-overlay-editor-" + percent);

        // Canvas points, scaled to the window: the panel's body, its header band, the selected
        // row's tinted area and an unselected row's plain one.
        const auto at = [scale] (int x, int y) { return juce::Point<int> (juce::roundToInt (x * scale), juce::roundToInt (y * scale)); };
        // at () scales canvas points with rounding. At 0.5, (L + 10, T + 300) = (90, 306) becomes
        // (45, 153).
        const int L = 80, T = 6;
        EXPECT_EQ (DravoTest::colourAt (page, at (L + 10, T + 300)), juce::Colour (0xff11111b));
        EXPECT_EQ (DravoTest::colourAt (page, at (L + 10, T + 40)), juce::Colour (0xff181926));
        // (4, 4) lies outside the panel, which starts at x = 80, so it samples the darkened window
        // behind.
        EXPECT_LT (DravoTest::colourAt (page, at (4, 4)).getBrightness(), 0.12f) << "the backdrop darkens the window";
        // Inside a tab, right of its chips: the row's area shows through.
        const auto tinted = juce::Colour (0xff181926).overlaidWith (kitRowColour (4).withAlpha ((juce::uint8) 0x21));
        // Row select buttons are 42 apart from T + 152, so row 4 spans T + 320 to T + 352. T + 115
        // + 202 + 20 = T + 337 falls inside it, and 202 − 34 = 168 = 4 × 42 apart from the row 0
        // point. x = L + 250 is inside the 35 to 276 span.
        const auto selectedRow = DravoTest::colourAt (page, at (L + 250, T + 115 + 202 + 20));
        // The sum of the three channel differences may reach 6, which allows for rounding in the
        // blend.
        EXPECT_LE (std::abs (selectedRow.getRed() - tinted.getRed()) + std::abs (selectedRow.getGreen() - tinted.getGreen())
                       + std::abs (selectedRow.getBlue() - tinted.getBlue()),
                   6);
        // Row 0 is not selected, so at T + 169, inside its 152 to 184 span, the panel colour shows
        // untinted.
        EXPECT_EQ (DravoTest::colourAt (page, at (L + 250, T + 115 + 34 + 20)), juce::Colour (0xff181926));
        TearDown();
    }
}

// A new kit saved once becomes an existing kit: its next save asks to overwrite and rewrites the
// same file.
TEST_F (KitOverlayWindowTest, ANewKitOnceSavedIsOverwrittenByItsNextSaveNotCopied)
{
    openWindow();
    openKitEditor();
    click (overlay->newKitButton);
    click (overlay->saveButton);
    ASSERT_EQ (overlay->statusLabel.getText(), "Created and activated: New kit");
    const auto id = processor().liveModel.getActiveProfileId();

    editKit (id);
    overlay->rows[0].channelBox.setSelectedId (6, juce::sendNotificationSync);
    click (overlay->saveButton);
    EXPECT_EQ (question().messageLabel.getText(), "Save changes to \"New kit\"? This will overwrite the existing kit.");
    answer (true);
    EXPECT_EQ (overlay->statusLabel.getText(), "Saved: New kit");
    // Exactly one user_ kit file exists, so the second save rewrote the first save's file rather
    // than adding one.
    EXPECT_EQ (KitTest::profilesFolder().findChildFiles (juce::File::findFiles, false, "user_*.json").size(), 1);
    const auto stored = processor().findStoredDeviceProfile (id);
    ASSERT_TRUE (stored.has_value());
    EXPECT_EQ (stored->instruments.at (0).channel, 6);
}

// Typing in the kit name after an undo is an edit of its own: the next undo takes back the typing
// alone and leaves the state the first undo gave.
TEST_F (KitOverlayWindowTest, TypingAfterAnUndoStartsANewUndoStep)
{
    KitTest::writeKitFile (KitTest::userKit ("user_typing", "Typing"));
    openWindow();
    openKitEditor();
    editKit ("user_typing");
    // Characters go straight to the name field's keyPressed, as typing would deliver them.
    const auto type = [this] (const juce::String& text) {
        for (const auto character : text)
            overlay->kitNameEditor.keyPressed (juce::KeyPress (0, {}, character));
        DravoTest::handlePostedMessages(); // the field reports its changes in a posted message
    };
    const juce::KeyPress undo ('z', juce::ModifierKeys::ctrlModifier, 0);

    // The channel edit comes first, so the history is channel 3, then " A". One undo removes only
    // the typing.
    overlay->rows[0].channelBox.setSelectedId (3, juce::sendNotificationSync);
    overlay->kitNameEditor.moveCaretToEnd();
    type (" A");
    ASSERT_EQ (overlay->kitNameEditor.getText(), "Typing A");
    EXPECT_TRUE (press (undo));
    ASSERT_EQ (overlay->kitNameEditor.getText(), "Typing");
    ASSERT_EQ (overlay->rows[0].channelBox.getSelectedId(), 3);

    // Typing after the undo must be a step of its own: the next undo removes " B" alone and leaves
    // channel 3.
    type (" B");
    ASSERT_EQ (overlay->kitNameEditor.getText(), "Typing B");
    EXPECT_TRUE (press (undo));
    EXPECT_EQ (overlay->kitNameEditor.getText(), "Typing");
    EXPECT_EQ (overlay->rows[0].channelBox.getSelectedId(), 3) << "the channel edit before the typing stays";
}

// Recording a note that another sound of the row already has is refused for every sound, the
// first included, and the row keeps its sounds.
TEST_F (KitOverlayWindowTest, RecordingANoteAnotherSoundOfTheRowHasIsRefused)
{
    struct Case
    {
        int sound, note;
    };
    // Row 1 holds 61, 62 and 63. Each case records onto one sound a note that another sound of the
    // row already has, sound 0 included, and each must be refused.
    for (const auto& [sound, note] : { Case { 0, 63 }, Case { 1, 61 }, Case { 2, 61 }, Case { 2, 62 } })
    {
        SCOPED_TRACE (juce::String (sound) + " gets " + juce::String (note));
        auto kit = KitTest::userKit ("user_record", "Record");
        kit.instruments[1].variants = { { 61, "One", true }, { 62, "Two", false }, { 63, "Three", false } };
        KitTest::writeKitFile (kit);
        openWindow();
        openKitEditor();
        editKit ("user_record");
        click (overlay->rows[1].selectButton);

        // Cards follow the row's sound order, so index 2 is the card for note 63.
        click (overlay->soundCards.at ((size_t) sound)->recordButton);
        ASSERT_TRUE (overlay->isCapturing());
        noteAtMidiInput (note);
        ASSERT_TRUE (DravoTest::pumpUntil ([this] { return ! overlay->isCapturing(); }));
        // The refusal ends the capture and names the note in the status.
        EXPECT_EQ (overlay->statusLabel.getText(), "MIDI " + juce::String (note) + " already exists. Click Record to try again.");
        EXPECT_EQ (soundNotesOf (1), (std::vector<int> { 61, 62, 63 }));
        TearDown();
        KitTest::kitFile ("user_record").deleteFile();
    }
}

// "+ Add sound" with a note the row already has adds nothing: that sound becomes the default.
TEST_F (KitOverlayWindowTest, AddingASoundTheRowHasMakesThatSoundTheDefault)
{
    auto kit = KitTest::userKit ("user_add", "Add");
    kit.instruments[1].variants = { { 61, "One", true }, { 62, "Two", false } };
    KitTest::writeKitFile (kit);
    openWindow();
    openKitEditor();
    editKit ("user_add");
    click (overlay->rows[1].selectButton);

    // Row 1 has 61 as its default and 62.
    click (overlay->addSoundRow);
    ASSERT_TRUE (overlay->isCapturing());
    noteAtMidiInput (62);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return ! overlay->isCapturing(); }));
    EXPECT_EQ (soundNotesOf (1), (std::vector<int> { 61, 62 }));
    // Playing 62 adds no sound; the sound already on 62, index 1, becomes the default, and the
    // note field shows it.
    EXPECT_EQ (overlay->session.draft.draftKit.instruments.at (1).defaultIndex, 1);
    EXPECT_EQ (overlay->rows[1].noteEditor.getText(), "62");
}
