// Escape and Cancel in "MIDI Kits" as a user meets them, with clicks and keys delivered by the
// display through the window: Escape closes the library page wherever the focus is (the search
// field included), on the kit page it first ends a running capture and then cancels, and the
// discard question names the kit as the page shows it.

#include "tests/kit_editor/KitOverlayWindow.h"

using namespace KitOverlayTest;

namespace
{
class KitOverlayEscape : public KitOverlayWindowTest
{
protected:
    bool escape() { return key (juce::KeyPress (juce::KeyPress::escapeKey)); }

    void type (const juce::String& text)
    {
        for (const auto character : text)
            key (juce::KeyPress ((int) character, {}, character));
    }

    // Ctrl+A in the focused field, then the text typed over it (nothing: the field is emptied).
    void retype (const juce::String& text)
    {
        key (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
        if (text.isEmpty())
            key (juce::KeyPress (juce::KeyPress::backspaceKey));
        type (text);
    }

    bool questionShows()
    {
        auto* dialog = findById (*editor, "dravo-confirmation");
        return dialog != nullptr && dialog->isVisible();
    }

    int userKitFiles() { return KitTest::profilesFolder().findChildFiles (juce::File::findFiles, false, "user_*.json").size(); }
};
} // namespace

// Escape closes the library page as it closes the window's other cards, whatever took the focus:
// the search field the page opens with, the field after a click and some typing (the search
// filters as typed, so nothing is pending that Escape should end first), a kit entry, the card's
// title or the backdrop beside the card. The keys then belong to the window again.
TEST_F (KitOverlayEscape, EscapeClosesTheKitLibraryWhereverTheFocusIs)
{
    struct Case
    {
        const char* what;
        std::function<void()> before;
    };
    const Case cases[] = {
        { "as opened", [] {} },
        { "after a click into the search field and typing",
          [this] {
              click (overlay->browser.searchBox);
              type ("gm");
              ASSERT_EQ (overlay->browser.searchBox.getText(), "gm");
          } },
        { "after a click on a kit", [this] { click (*overlay->browser.kitButtons.at (0)); } },
        { "after a click on the card's title", [this] { click (overlay->titleLabel); } },
        { "after a click on the backdrop",
          [this] {
              eventTime += 1000;
              pointer ({ 4.0f, 4.0f }, {});
              pointer ({ 4.0f, 4.0f }, juce::ModifierKeys::leftButtonModifier);
              pointer ({ 4.0f, 4.0f }, {});
              DravoTest::handlePostedMessages();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        openWindow();
        openKitEditor();
        c.before();
        ASSERT_TRUE (overlay->isVisible());

        EXPECT_TRUE (escape());
        EXPECT_FALSE (overlay->isVisible());
        EXPECT_TRUE (editor->hasKeyboardFocus (true)) << "the window has the keys back";
        EXPECT_FALSE (questionShows());
        TearDown();
    }
}

// On the kit page Escape first ends what runs: a note capture (with its message), then it is the
// page's Cancel: back to the library without a question when nothing changed, and one more Escape
// closes "MIDI Kits".
TEST_F (KitOverlayEscape, EscapeOnTheKitPageEndsACaptureFirstThenCancelsThenCloses)
{
    KitTest::writeKitFile (KitTest::userKit ("user_escape", "Escape"));
    openWindow();
    openKitEditor();
    editKit ("user_escape");
    click (overlay->addSoundRow);
    ASSERT_TRUE (overlay->isCapturing());

    EXPECT_TRUE (escape());
    EXPECT_FALSE (overlay->isCapturing());
    EXPECT_EQ (overlay->statusLabel.getText(), "Adding a sound cancelled. Your sounds are unchanged.");
    EXPECT_FALSE (overlay->isLibraryPage()) << "the first Escape only ended the capture";

    EXPECT_TRUE (escape());
    EXPECT_FALSE (questionShows()) << "nothing changed: nothing to ask";
    ASSERT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->isLibraryPage());
    EXPECT_EQ (overlay->browser.selectedKitId, "user_escape");

    EXPECT_TRUE (escape());
    EXPECT_FALSE (overlay->isVisible());
}

// With edits on the kit page, Escape asks before discarding them; Escape on the question keeps
// editing (the typed name stays), and "Discard Changes" returns to the library with no kit written.
// The Escape reaches the overlay from the kit name field too, where the typing left the focus.
TEST_F (KitOverlayEscape, EscapeWithEditsAsksAndEscapeOnTheQuestionKeepsEditing)
{
    openWindow();
    openKitEditor();
    click (overlay->newKitButton);
    ASSERT_TRUE (overlay->kitNameEditor.hasKeyboardFocus (false));
    type ("Evening Kit");

    EXPECT_TRUE (escape());
    ASSERT_TRUE (questionShows());
    EXPECT_EQ (question().messageLabel.getText(), "Discard your changes to \"Evening Kit\"?");

    EXPECT_TRUE (escape());
    EXPECT_FALSE (questionShows());
    ASSERT_TRUE (overlay->isVisible());
    EXPECT_FALSE (overlay->isLibraryPage());
    EXPECT_EQ (overlay->kitNameEditor.getText(), "Evening Kit");

    EXPECT_TRUE (escape());
    ASSERT_TRUE (questionShows());
    answer (true);
    EXPECT_TRUE (overlay->isVisible());
    EXPECT_TRUE (overlay->isLibraryPage());
    EXPECT_EQ (userKitFiles(), 0);
}

// The discard question names the kit as the kit page shows it: the name typed for a new kit or a
// rename, the stored name while the field is blank. The overwrite question still names the stored
// kit that Save replaces.
TEST_F (KitOverlayEscape, TheDiscardQuestionNamesTheKitAsThePageShowsIt)
{
    struct Case
    {
        const char* what;
        bool newKit; // else the user kit "Studio"
        juce::String typedName; // typed over the name field's text (empty: the field is emptied)
        bool changeChannel;
        juce::String named;
    };
    const Case cases[] = {
        { "a new kit named as typed", true, "Evening Kit", false, "Evening Kit" },
        { "a user kit renamed", false, "Evening Kit", false, "Evening Kit" },
        { "a user kit renamed, blanks around the name", false, "  Evening Kit ", false, "Evening Kit" },
        { "a user kit with its name field emptied", false, {}, true, "Studio" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KitTest::writeKitFile (KitTest::userKit ("user_studio", "Studio"));
        openWindow();
        openKitEditor();
        if (c.newKit)
        {
            click (overlay->newKitButton);
        }
        else
        {
            editKit ("user_studio");
            click (overlay->kitNameEditor);
        }
        retype (c.typedName);
        if (c.changeChannel)
            overlay->rows[0].channelBox.setSelectedId (7, juce::sendNotificationSync);

        click (overlay->closeButton);
        ASSERT_TRUE (questionShows());
        EXPECT_EQ (question().messageLabel.getText(), "Discard your changes to \"" + c.named + "\"?");
        answer (false);
        EXPECT_FALSE (overlay->isLibraryPage()) << "Keep Editing";

        if (! c.newKit && c.typedName.isNotEmpty())
        {
            click (overlay->saveButton);
            ASSERT_TRUE (questionShows());
            EXPECT_EQ (question().messageLabel.getText(), "Save changes to \"Studio\"? This will overwrite the existing kit.");
            answer (false);
        }
        TearDown();
        KitTest::kitFile ("user_studio").deleteFile();
    }
}
