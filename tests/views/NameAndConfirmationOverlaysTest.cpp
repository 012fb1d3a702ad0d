// The window's name and confirmation dialogs on a canvas of the window's size: what each show puts
// in the card, where the card and its parts sit, which keys and clicks submit, refuse or cancel,
// and that an action may open the same dialog again.
#include "views/ChainNameOverlay.h"
#include "views/ConfirmationOverlay.h"
#include "views/OverlayCardLook.h"

#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using DravoTest::escape;
using DravoTest::returnKey;

namespace
{
using NameHost = DravoTest::OverlayTestHost<ChainNameOverlay>;
using ConfirmHost = DravoTest::OverlayTestHost<ConfirmationOverlay>;

// Records each callback as one string, in call order, so a test can compare the calls and their
// arguments in a single equality check.
struct NameCalls
{
    juce::StringArray calls;
    void attach (ChainNameOverlay& overlay)
    {
        // The square brackets make any leading or trailing space in the handed-on text visible in
        // the comparison, so these tests can check that the text is trimmed.
        overlay.onNameEntered = [this] (const juce::String& name) { calls.add ("name [" + name + "]"); };
        overlay.onUserPatternEntered
            = [this] (const juce::String& name, const juce::String& category) { calls.add ("pattern [" + name + "] [" + category + "]"); };
    }
};

juce::StringArray itemsOf (const juce::ComboBox& box)
{
    juce::StringArray items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.add (juce::String (box.getItemId (i)) + ":" + box.getItemText (i));
    return items;
}
} // namespace

// styleOverlayButton sets the label, a pressed colour derived from the given background, the text
// colour for both the off and on states, and a pointing-hand cursor; the expected pressed ARGB is
// the fixed result of that derivation for this background.
TEST (OverlayButtons, PressedColourIsSixPercentBrighterAndTheCursorPointsAHand)
{
    juce::TextButton button;
    styleOverlayButton (button, "Go", juce::Colour (0xff24273a), juce::Colour (0xff8bd5ca));
    EXPECT_EQ (button.getButtonText(), "Go");
    EXPECT_EQ (button.findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xff303345u);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff8bd5cau);
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOnId).getARGB(), 0xff8bd5cau);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST (ChainNameOverlay, RenameHandsOnTheTrimmedNameTypedAndHidesFirst)
{
    NameHost host;
    auto& overlay = host.overlay;
    NameCalls record;
    record.attach (overlay);
    bool visibleDuringCallback = true;
    // Replaces the recorder's name callback, so this lambda has to add the call itself to keep
    // record.calls meaningful.
    overlay.onNameEntered = [&] (const juce::String& name) {
        visibleDuringCallback = overlay.isVisible();
        record.calls.add ("name [" + name + "]");
    };

    overlay.showRename ("Rename Section", "Rename", "SECTION NAME", "Verse");
    EXPECT_TRUE (overlay.isVisible());
    // The dialog fills the whole 960 x 518 canvas, so its scrim covers everything behind the card.
    EXPECT_EQ (overlay.getBounds(), juce::Rectangle<int> (0, 0, 960, 518));
    EXPECT_EQ (overlay.title, "Rename Section");
    EXPECT_EQ (overlay.caption, "");
    EXPECT_FALSE (overlay.categoryBox.isVisible());
    EXPECT_EQ (overlay.nameLabel.getText(), "SECTION NAME");
    EXPECT_EQ (overlay.submitButton.getButtonText(), "Rename");
    EXPECT_TRUE (overlay.nameField.hasKeyboardFocus (false));
    EXPECT_EQ (overlay.nameField.getHighlightedText(), "Verse") << "the whole name is selected";

    const auto card = overlay.getCardBounds();
    // The card is centred on the canvas: x = (960 - 460) / 2 = 250 and y = (518 - 162) / 2 = 178.
    EXPECT_EQ (card, juce::Rectangle<int> (250, 178, 460, 162));
    // Cancel sits 25 px in from the card's right edge and 16 px below its top. With this card that
    // gives x = 710 - 25 - 76 = 609 and y = 194.
    EXPECT_EQ (overlay.cancelButton.getBounds(), juce::Rectangle<int> (card.getRight() - 25 - 76, card.getY() + 16, 76, 23));
    // Submit ends 8 px left of Cancel: x = 609 - 8 - 64 = 537.
    EXPECT_EQ (overlay.submitButton.getBounds(), juce::Rectangle<int> (card.getRight() - 25 - 76 - 8 - 64, card.getY() + 16, 64, 23));
    // The name field spans the card's width minus a 25 px inset on each side (460 - 50 = 410). Its
    // y is 178 + 55 + 25 + 22 = 280, below the header, the inset and the label.
    EXPECT_EQ (overlay.nameField.getBounds(), juce::Rectangle<int> (card.getX() + 25, card.getY() + 55 + 25 + 22, 410, 34));

    host.type ("  Chorus 2 ");
    // press returns true when the key was consumed; Return in the focused name field submits the
    // dialog.
    EXPECT_TRUE (host.press (returnKey));
    EXPECT_EQ (record.calls, juce::StringArray ("name [Chorus 2]"));
    EXPECT_FALSE (visibleDuringCallback);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (ChainNameOverlay, ABlankNameIsRefusedInACardThirtyPixelsTaller)
{
    NameHost host;
    auto& overlay = host.overlay;
    NameCalls record;
    record.attach (overlay);
    // The name is four spaces, so it is empty once trimmed.
    overlay.showRename ("Rename Pattern", "Rename", "PATTERN NAME", "    ");

    host.clickOn (overlay.submitButton);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (record.calls.isEmpty());
    EXPECT_EQ (overlay.errorLabel.getText(), "Name cannot be empty.");
    EXPECT_EQ (overlay.nameField.getText(), "    ") << "the field keeps what was typed";

    const auto card = overlay.getCardBounds();
    // The error row adds 30 px: the normal 162 becomes 192.
    EXPECT_EQ (card.getHeight(), 192);
    EXPECT_EQ (overlay.errorLabel.getBottom(), card.getBottom() - 25);
    EXPECT_EQ (overlay.errorLabel.getHeight(), 22);
    // At least 8 px between the field and the error text, so the two never touch.
    EXPECT_GE (overlay.errorLabel.getY() - overlay.nameField.getBottom(), 8);

    // The next show starts clean.
    overlay.showRename ("Rename Pattern", "Rename", "PATTERN NAME", "Groove");
    // Showing the dialog again clears the error and shrinks the card back to its normal height.
    EXPECT_EQ (overlay.errorLabel.getText(), "");
    EXPECT_EQ (overlay.getCardBounds().getHeight(), 162);
}

TEST (ChainNameOverlay, KeysAndCancelCloseWithoutACallOnlyWhenNoModifierIsHeld)
{
    // Each case pairs a way of leaving the dialog with whether the dialog should still be open
    // afterwards.
    struct Case
    {
        const char* what;
        std::function<void (NameHost&)> act;
        bool staysOpen;
    };
    const Case cases[] = {
        { "Escape in the name field", [] (NameHost& h) { h.press (escape); }, false },
        { "Escape on the dialog", [] (NameHost& h) { EXPECT_TRUE (h.overlay.keyPressed (escape)); }, false },
        { "the Cancel button", [] (NameHost& h) { h.clickOn (h.overlay.cancelButton); }, false },
        { "Shift+Escape",
          [] (NameHost& h) {
              // A held modifier makes the key unconsumed (false), so the dialog stays open.
              EXPECT_FALSE (h.overlay.keyPressed ({ juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0 }));
          },
          true },
        { "Ctrl+Return",
          [] (NameHost& h) {
              EXPECT_FALSE (h.overlay.keyPressed ({ juce::KeyPress::returnKey, juce::ModifierKeys::ctrlModifier, 0 }));
          },
          true },
        { "a letter on the dialog", [] (NameHost& h) { EXPECT_FALSE (h.overlay.keyPressed (juce::KeyPress ('a', {}, 'a'))); }, true },
    };
    // Each case gets a fresh host and dialog, so one case's close or focus cannot affect the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        NameHost host;
        NameCalls record;
        record.attach (host.overlay);
        host.overlay.showRename ("Rename Pattern", "Rename", "PATTERN NAME", "Groove");
        c.act (host);
        EXPECT_EQ (host.overlay.isVisible(), c.staysOpen);
        // No case makes a call. Cancelling by any route reports nothing to the owner.
        EXPECT_TRUE (record.calls.isEmpty());
    }

    NameHost host;
    NameCalls record;
    record.attach (host.overlay);
    host.overlay.showRename ("Rename Pattern", "Rename", "PATTERN NAME", "Groove");
    // With no modifier, Return on the dialog itself submits the unchanged name.
    EXPECT_TRUE (host.overlay.keyPressed (returnKey)) << "Return on the dialog itself submits too";
    EXPECT_EQ (record.calls, juce::StringArray ("name [Groove]"));
}

TEST (ChainNameOverlay, AUserPatternNeedsANameAndACategoryFromTheNonBlankOnesOffered)
{
    NameHost host;
    auto& overlay = host.overlay;
    NameCalls record;
    record.attach (overlay);

    // The offered categories include blank ones ("  " and ""). Only the non-blank ones become
    // items, and "Funk " keeps its trailing space in the box. The initial category is empty, so
    // the box starts with no text.
    overlay.showSaveUserPattern ("Save Pattern", "Save", "My Beat", "", { "Rock", "  ", "", "Funk " });
    EXPECT_EQ (overlay.caption, "USER PATTERN");
    EXPECT_TRUE (overlay.userPatternMode);
    EXPECT_TRUE (overlay.categoryBox.isVisible());
    EXPECT_TRUE (overlay.categoryLabel.isVisible());
    EXPECT_EQ (itemsOf (overlay.categoryBox), juce::StringArray ("1:Rock", "2:Funk "));
    // The card grows for the category row: y = (518 - 265) / 2 = 126, rounded down from 126.5.
    EXPECT_EQ (overlay.getCardBounds(), juce::Rectangle<int> (250, 126, 460, 265));

    const auto card = overlay.getCardBounds();
    // Here bodyTop is 126 + 55 + 16 + 20 = 217.
    const int bodyTop = card.getY() + 55 + 16 + 20; // below the header, the inset and the caption
    EXPECT_EQ (overlay.categoryLabel.getBounds(), juce::Rectangle<int> (card.getX() + 25, bodyTop, 410, 18));
    EXPECT_EQ (overlay.categoryBox.getBounds(), juce::Rectangle<int> (card.getX() + 25, bodyTop + 22, 410, 34));
    // The name field sits below the category row and its own label: 217 + 22 + 34 + 12 + 22 = 307.
    EXPECT_EQ (overlay.nameField.getY(), bodyTop + 22 + 34 + 12 + 22);
    // The error label is reserved at the card's bottom (391 - 16 - 22 = 353) even before there is
    // an error. The card already has its full height of 265.
    EXPECT_EQ (overlay.errorLabel.getBounds(), juce::Rectangle<int> (card.getX() + 25, card.getBottom() - 16 - 22, 410, 22));

    host.press (returnKey);
    // The name "My Beat" passes, so the empty category is the first reason for the refusal.
    EXPECT_EQ (overlay.errorLabel.getText(), "Category cannot be empty.");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (record.calls.isEmpty());

    // dontSendNotification sets the text without firing the box's change callback. The submitted
    // category is trimmed to "Funk".
    overlay.categoryBox.setText ("  Funk  ", juce::dontSendNotification);
    host.clickOn (overlay.submitButton);
    EXPECT_EQ (record.calls, juce::StringArray ("pattern [My Beat] [Funk]"));
    EXPECT_FALSE (overlay.isVisible());

    // A blank name is refused first, whatever the category.
    overlay.showSaveUserPattern ("Rename User Pattern", "Rename", " ", "", {});
    // validate is the submit path that Return and the submit button both reach, so calling it
    // directly is the same as submitting.
    overlay.validate();
    EXPECT_EQ (overlay.errorLabel.getText(), "Name cannot be empty.");
    // An empty category list leaves the box with no items, so items from the previous show do not
    // carry over.
    EXPECT_EQ (itemsOf (overlay.categoryBox), juce::StringArray()) << "the box is cleared for each show";
}

TEST (ChainNameOverlay, ACallbackMayOpenTheDialogAgain)
{
    NameHost host;
    auto& overlay = host.overlay;
    juce::StringArray calls;
    overlay.onNameEntered = [&] (const juce::String& name) {
        calls.add (name);
        overlay.onNameEntered = [&] (const juce::String& second) { calls.add ("second " + second); };
        overlay.showRename ("Rename Section", "Rename", "SECTION NAME", name + " again");
    };
    overlay.showRename ("Rename Section", "Rename", "SECTION NAME", "Intro");
    // The first submit runs the callback, which shows the dialog again with "Intro again". The
    // dialog therefore ends up visible even though submitting hides it before the call.
    overlay.validate();
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.nameField.getText(), "Intro again");
    // The second submit reaches the callback installed during the first call.
    overlay.validate();
    EXPECT_EQ (calls, juce::StringArray ("Intro", "second Intro again"));
}

TEST (ConfirmationOverlay, TheHeaderVariantConfirmsOnReturnAndShowsTheThirdButtonOnlyWithItsAction)
{
    ConfirmHost host;
    auto& overlay = host.overlay;
    juce::StringArray calls;

    // Arguments are title, message, primary text, confirm action, third-button text and third
    // action. The third action is empty here.
    overlay.show ("Delete Section", "Delete \"Verse\" and its patterns?", "Delete", [&] { calls.add ("delete"); }, "Write & Continue", {});
    // Fixed component IDs, so that other code and tests can find these parts by ID.
    EXPECT_EQ (overlay.getComponentID(), "dravo-confirmation");
    EXPECT_EQ (overlay.messageLabel.getComponentID(), "confirmation-message");
    EXPECT_EQ (overlay.primaryButton.getComponentID(), "confirmation-primary");
    EXPECT_EQ (overlay.cancelButton.getComponentID(), "confirmation-cancel");
    EXPECT_EQ (overlay.messageLabel.getText(), "Delete \"Verse\" and its patterns?");
    EXPECT_EQ (overlay.primaryButton.getButtonText(), "Delete");
    EXPECT_FALSE (overlay.thirdButton.isVisible()) << "a third text without an action shows no third button";
    EXPECT_EQ (overlay.getCardBounds(), juce::Rectangle<int> (230, 164, 500, 190));
    // The dialog itself, not a button, holds the focus, so Return goes to its keyPressed and
    // confirms.
    EXPECT_TRUE (overlay.hasKeyboardFocus (false));

    const auto card = overlay.getCardBounds();
    EXPECT_EQ (overlay.cancelButton.getBounds(), juce::Rectangle<int> (card.getRight() - 25 - 82, card.getY() + 16, 82, 23));
    // The primary button is 150 px wide and ends 8 px left of Cancel. Cancel is 82 px wide, 25 px
    // from the right edge.
    EXPECT_EQ (overlay.primaryButton.getBounds(), juce::Rectangle<int> (card.getRight() - 25 - 82 - 8 - 150, card.getY() + 16, 150, 23));
    // The message spans 500 - 50 = 450 px, starting at y = 164 + 55 + 18 + 18 = 255.
    EXPECT_EQ (overlay.messageLabel.getBounds(), juce::Rectangle<int> (card.getX() + 25, card.getY() + 55 + 18 + 18, 450, 54));

    EXPECT_TRUE (host.press (returnKey));
    EXPECT_EQ (calls, juce::StringArray ("delete"));
    EXPECT_FALSE (overlay.isVisible());
    // The confirm action is cleared once it has run.
    EXPECT_FALSE (overlay.onConfirm);

    overlay.show (
        "Unsaved Edits", "Write the edits first?", "Discard", [&] { calls.add ("discard"); }, "Write & Continue",
        [&] { calls.add ("write"); });
    EXPECT_TRUE (overlay.thirdButton.isVisible());
    // With a third button the card widens from 500 to 690. Centred, that puts it at x = (960 -
    // 690) / 2 = 135.
    EXPECT_EQ (overlay.getCardBounds().getWidth(), 690);
    // From the right the buttons run Cancel, third, primary, each 8 px left of the next.
    EXPECT_EQ (overlay.thirdButton.getRight(), overlay.cancelButton.getX() - 8);
    EXPECT_EQ (overlay.primaryButton.getRight(), overlay.thirdButton.getX() - 8);
    host.clickOn (overlay.thirdButton);
    EXPECT_EQ (calls, juce::StringArray ("delete", "write"));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.onConfirm) << "every action is dropped on close";
}

TEST (ConfirmationOverlay, EscapeAndCancelRunNoActionInTheHeaderVariant)
{
    for (const bool byKey : { true, false })
    {
        ConfirmHost host;
        auto& overlay = host.overlay;
        juce::StringArray calls;
        // This cancel action is set before show. Show must clear it, or closing would report
        // "stale cancel".
        overlay.onCancel = [&] { calls.add ("stale cancel"); };
        overlay.show ("Delete User Pattern", "Delete \"Beat\" from saved patterns?", "Delete", [&] { calls.add ("delete"); });
        EXPECT_FALSE (overlay.onCancel) << "show drops an earlier cancel action";
        if (byKey)
            EXPECT_TRUE (host.press (escape));
        else
            host.clickOn (overlay.cancelButton);
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_TRUE (calls.isEmpty());
        // Once closed, the header variant returns false for other keys, leaving them to the
        // components behind it.
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress ('x', {}, 'x'))) << "the header variant leaves other keys alone";
    }
}

TEST (ConfirmationOverlay, AnActionFindsTheDialogClosedAndMayShowItAgain)
{
    ConfirmHost host;
    auto& overlay = host.overlay;
    bool sawClosed = false, sawCleared = false;
    juce::StringArray calls;
    overlay.show ("Delete Section", "First?", "Delete", [&] {
        sawClosed = ! overlay.isVisible();
        sawCleared = ! overlay.onConfirm && ! overlay.onAlternative && ! overlay.onCancel;
        overlay.show ("Delete Section", "Second?", "Delete", [&] { calls.add ("second"); });
    });
    overlay.confirm();
    EXPECT_TRUE (sawClosed);
    EXPECT_TRUE (sawCleared);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.messageLabel.getText(), "Second?");
    overlay.confirm();
    EXPECT_EQ (calls, juce::StringArray ("second"));
}

TEST (ConfirmationOverlay, TheFooterVariantIsModalReturnsTheFocusAndConfirmsOnlyFromThePrimaryButton)
{
    struct Case
    {
        const char* what;
        // A captureless lambda converts to this function pointer, which picks the part of the
        // dialog that gets the focus.
        juce::Component& (*focusTarget) (ConfirmationOverlay&);
        juce::KeyPress key;
        const char* expected;
    };
    const auto onCancel = [] (ConfirmationOverlay& o) -> juce::Component& { return o.cancelButton; };
    const auto onPrimary = [] (ConfirmationOverlay& o) -> juce::Component& { return o.primaryButton; };
    const auto onDialog = [] (ConfirmationOverlay& o) -> juce::Component& { return o; };
    // Return on Cancel or on the dialog cancels, and only Return on the primary button confirms.
    // Escape cancels even from the primary button.
    const Case cases[] = {
        { "Return on the cancel button", onCancel, returnKey, "cancel" },
        { "Return on the primary button", onPrimary, returnKey, "remove" },
        { "Return on the dialog itself", onDialog, returnKey, "cancel" },
        { "Escape on the primary button", onPrimary, escape, "cancel" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ConfirmHost host;
        auto& overlay = host.overlay;
        // An editor that holds the focus before the dialog opens, so the test can check that the
        // focus goes back to it when the dialog closes.
        juce::TextEditor before;
        host.addAndMakeVisible (before);
        before.setBounds (10, 10, 100, 24);
        before.grabKeyboardFocus();
        ASSERT_TRUE (before.hasKeyboardFocus (false));

        juce::StringArray calls;
        // Arguments are title, message, primary text, confirm action, cancel text and cancel
        // action.
        overlay.showInFooterLayout (
            "Delete Kit", "Delete the kit \"Studio\"? This cannot be undone.", "Delete Kit", [&] { calls.add ("remove"); }, "Keep Kit",
            [&] { calls.add ("cancel"); });
        EXPECT_TRUE (overlay.footerLayout);
        EXPECT_TRUE (overlay.isCurrentlyModal (false));
        // The component name is taken from the title.
        EXPECT_EQ (overlay.getName(), "Delete Kit");
        EXPECT_EQ (overlay.cancelButton.getButtonText(), "Keep Kit");
        EXPECT_FALSE (overlay.messageLabel.getFont().isBold());
        // The focus starts on Cancel, so a bare Return keeps the kit.
        EXPECT_TRUE (overlay.cancelButton.hasKeyboardFocus (false));

        const auto card = overlay.getCardBounds();
        // Centred: (960 - 480) / 2 = 240 and (518 - 216) / 2 = 151.
        EXPECT_EQ (card, juce::Rectangle<int> (240, 151, 480, 216));
        // The buttons sit in a footer 18 px above the card's bottom. Primary is 154 px wide and
        // Cancel is 120 px wide, 10 px left of it.
        EXPECT_EQ (overlay.primaryButton.getBounds(),
                   juce::Rectangle<int> (card.getRight() - 25 - 154, card.getBottom() - 18 - 30, 154, 30));
        EXPECT_EQ (overlay.cancelButton.getBounds(),
                   juce::Rectangle<int> (card.getRight() - 25 - 154 - 10 - 120, card.getBottom() - 18 - 30, 120, 30));
        EXPECT_EQ (overlay.messageLabel.getBounds(),
                   juce::Rectangle<int> (card.getX() + 25, card.getY() + 46 + 18, 430, 216 - 46 - 36 - 30 - 16));

        EXPECT_TRUE (overlay.keyPressed (juce::KeyPress ('x', {}, 'x'))) << "a modal dialog takes other keys";
        // Tab is not consumed, so it can still move the focus between the buttons.
        EXPECT_FALSE (overlay.keyPressed (juce::KeyPress (juce::KeyPress::tabKey))) << "Tab moves the focus";

        c.focusTarget (overlay).grabKeyboardFocus();
        ASSERT_TRUE (c.focusTarget (overlay).hasKeyboardFocus (false));
        host.press (c.key);
        EXPECT_EQ (calls, juce::StringArray (c.expected));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_FALSE (overlay.isCurrentlyModal (false));
        // Closing resets the footer layout flag, so the next show starts in the header layout.
        EXPECT_FALSE (overlay.footerLayout);
        EXPECT_TRUE (before.hasKeyboardFocus (false)) << "the focus returns where it was";
    }

    // A short primary text gets the narrow button; the header variant afterwards is back to normal.
    ConfirmHost host;
    host.overlay.showInFooterLayout (
        "Remove", "Remove?", "Remove", [] {}, "Cancel", [] {});
    // A short primary text such as "Remove" gets a 96 px button instead of 154.
    EXPECT_EQ (host.overlay.primaryButton.getWidth(), 96);
    // Ends the modal footer dialog before the header show.
    host.overlay.cancel();
    host.overlay.show ("Delete Section", "Delete?", "Delete", [] {});
    // The header show restores the bold message, the default "Cancel" text and the 500 px width.
    EXPECT_TRUE (host.overlay.messageLabel.getFont().isBold());
    EXPECT_EQ (host.overlay.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (host.overlay.getCardBounds().getWidth(), 500);
}

TEST (OverlayPictures, TheCardsShowTheirColoursAt100And200Percent)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        // "100" or "200", used in the picture file names.
        const auto percent = juce::String (juce::roundToInt (scale * 100));
        {
            NameHost host;
            // Category "Funk" is preset, and the next two lines empty the name and submit, so the
            // card is drawn with the name error showing.
            host.overlay.showSaveUserPattern ("Save Pattern", "Save", "My Beat", "Funk", { "Rock", "Funk" });
            host.overlay.nameField.setText ("", false);
            host.overlay.validate();
            const auto picture = DravoTest::pictureOf (host, scale);
            DravoTest::writePicture (picture, "name-overlay-user-pattern-error-" + percent);
            const auto card = host.overlay.getCardBounds();
            EXPECT_TRUE (
                DravoTest::coloursClose (DravoTest::colourAt (picture, { 5, 5 }, scale), NameHost::over (OverlayCardLook::scrimColour)));
            // Ten pixels in and 8 px above the bottom lies inside the card body, below the error
            // label, so it must be exactly the card colour.
            EXPECT_EQ (DravoTest::colourAt (picture, { card.getX() + 10, card.getBottom() - 8 }, scale).getARGB(),
                       OverlayCardLook::cardColour);
            EXPECT_EQ (DravoTest::colourAt (picture, { card.getX() + 10, card.getY() + 40 }, scale).getARGB(),
                       OverlayCardLook::headerColour);
            // One pixel inside the left edge at mid-height falls on the outline. The comparison
            // allows a small tolerance because edges are antialiased.
            EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, card.getCentre().withX (card.getX() + 1), scale),
                                                  juce::Colour (OverlayCardLook::outlineColour)));

            host.overlay.showRename ("Rename Pattern", "Rename", "PATTERN NAME", "Four on the Floor");
            DravoTest::writePicture (DravoTest::pictureOf (host, scale), "name-overlay-rename-" + percent);
        }
        {
            ConfirmHost host;
            host.overlay.show (
                "Delete Section", "Delete \"Verse\" and its patterns?", "Delete", [] {}, "Write & Continue", [] {});
            const auto picture = DravoTest::pictureOf (host, scale);
            DravoTest::writePicture (picture, "confirmation-overlay-header-" + percent);
            const auto primary = host.overlay.primaryButton.getBounds();
            // Six pixels in from the primary button's left edge at mid-height shows its face. The
            // focus is on the dialog, so the unfocused face from buttonFace is expected.
            EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (picture, primary.getCentre().withX (primary.getX() + 6), scale),
                                                  DravoTest::buttonFace (0xffed8796)));

            host.overlay.showInFooterLayout (
                "Delete Kit", "Delete the kit \"Studio\"? This cannot be undone.", "Delete Kit", [] {}, "Keep Kit", [] {});
            DravoTest::writePicture (DravoTest::pictureOf (host, scale), "confirmation-overlay-footer-" + percent);
            // Ends the modal footer dialog before the host is destroyed.
            host.overlay.cancel();
        }
    }
}

// Every title of the window's header cards ends before the card's buttons, so none is drawn under
// them or cut: a card whose title needs the room grows, the others keep their width. Drawn at 50,
// 100 and 200 %, the header between the title and the primary button holds no ink of the title.
TEST (ConfirmationOverlay, EveryHeaderTitleEndsBeforeTheButtons)
{
    const struct
    {
        const char* title;
        const char* primary;
        bool third;
        int width; // 0: as wide as the title needs
    } cases[] = {
        { "Delete Section", "Delete Section", false, 500 },
        { "Save Pattern", "Overwrite", false, 500 },
        { "Delete User Pattern", "Delete", false, 0 },
        { "Unsaved Edits", "Discard", true, 690 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        ConfirmHost host;
        auto& overlay = host.overlay;
        if (c.third)
            overlay.show (
                c.title, "Question?", c.primary, [] {}, "Write & Continue", [] {});
        else
            overlay.show (c.title, "Question?", c.primary, [] {});

        const auto card = overlay.getCardBounds();
        // A width of 0 skips the width check. That card only has to fit its title.
        if (c.width != 0)
        {
            EXPECT_EQ (card.getWidth(), c.width);
        }
        const auto titleEnd
            = card.getX() + OverlayCardLook::titleInset + juce::Font (23.0f, juce::Font::bold).getStringWidthFloat (c.title);
        // At least 8 px of header must separate the title's end from the primary button.
        EXPECT_LE (titleEnd + 8.0f, (float) overlay.primaryButton.getX()) << "the title ends before the primary button";
        // However wide the card grows, Cancel stays 25 px from its right edge.
        EXPECT_EQ (overlay.cancelButton.getRight(), card.getRight() - 25);
        // An 880 px card leaves 40 px on each side of the 960 px canvas.
        EXPECT_LE (card.getWidth(), 880) << "within the window's margins";

        for (const float scale : { 0.5f, 1.0f, 2.0f })
        {
            const auto picture = DravoTest::pictureOf (host, scale);
            DravoTest::writePicture (picture,
                                     "confirmation-title-" + juce::String (c.title).replaceCharacter (' ', '-').toLowerCase() + "-"
                                         + juce::String (juce::roundToInt (scale * 100)));
            // The strip just left of the primary button, the height of the title.
            int ink = 0;
            // A strip 7 px wide (10 to 4 px left of the button) and 35 px tall from 10 px below
            // the card's top, about 245 pixels in all. Any pixel not within 2 of the header colour
            // counts as ink.
            for (int x = overlay.primaryButton.getX() - 10; x < overlay.primaryButton.getX() - 3; ++x)
                for (int y = card.getY() + 10; y < card.getY() + 45; ++y)
                    if (! DravoTest::coloursClose (DravoTest::colourAt (picture, { x, y }, scale),
                                                   juce::Colour (OverlayCardLook::headerColour)))
                        ++ink;
            EXPECT_EQ (ink, 0) << "title ink beside the primary button at " << scale * 100 << " %";
        }
    }
}
