// The unsaved-project dialog on a canvas of the window's size: the question it asks, the buttons
// each mode offers and where they sit, what each choice calls, errors kept in the card, and the
// copy form's keys.
#include "views/ProjectDirtyOverlay.h"
#include "views/OverlayCardLook.h"

#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using DravoTest::escape;
using DravoTest::returnKey;

namespace
{
using DirtyHost = DravoTest::OverlayTestHost<ProjectDirtyOverlay>;

// The three actions, recording their calls; the saving ones answer with the queued errors.
struct Actions
{
    // Every action call in order, as "save", "discard" or "copy [name] [description]", so one
    // comparison checks both which actions ran and what they were given.
    juce::StringArray calls;
    // Errors for the save and copy actions to return, front first, one per call; an empty entry or
    // an empty queue answers with an empty string, which the overlay takes as success.
    juce::StringArray saveErrors;

    // Pops the front error. With {"x", ""} queued, the first save fails with "x" and the second
    // succeeds; with nothing queued it returns an empty string and the removal leaves the array as
    // it was.
    juce::String nextError()
    {
        const auto error = saveErrors.isEmpty() ? juce::String() : saveErrors[0];
        saveErrors.remove (0);
        return error;
    }

    // Opens the overlay with recording actions. The name picks the question, canSave decides
    // whether Save & Load is offered, and the copy name and description prefill the Save As form.
    void show (ProjectDirtyOverlay& overlay, const juce::String& name, bool canSave, const juce::String& copyName = "Song Copy",
               const juce::String& copyDescription = "Drums for the verse")
    {
        overlay.show (
            name, canSave, copyName, copyDescription,
            [this] {
                calls.add ("save");
                return nextError();
            },
            [this] (const juce::String& n, const juce::String& d) {
                calls.add ("copy [" + n + "] [" + d + "]");
                return nextError();
            },
            [this] { calls.add ("discard"); });
    }
};

// Sorts all five buttons by x and keeps only the visible ones, each as its text and bounds, so one
// comparison catches a wrong label, a wrong position or a wrong visibility.
juce::StringArray visibleButtonsLeftToRight (ProjectDirtyOverlay& overlay)
{
    juce::Array<juce::TextButton*> buttons { &overlay.saveAndLoadButton, &overlay.saveAsButton, &overlay.saveCopyButton,
                                             &overlay.discardButton, &overlay.cancelButton };
    std::sort (buttons.begin(), buttons.end(), [] (auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray texts;
    for (auto* button : buttons)
        if (button->isVisible())
            texts.add (button->getButtonText() + " " + button->getBounds().toString());
    return texts;
}
} // namespace

TEST (ProjectDirtyOverlay, TheQuestionNamesTheCurrentProjectOrAsksGenerally)
{
    // A name of only spaces is treated like an empty one and gets the general question.
    const std::pair<const char*, const char*> cases[] = {
        { "My Song", "Save changes to \"My Song\" before loading another project?" },
        { "   ", "Save this unsaved project before loading another project?" },
        { "", "Save this unsaved project before loading another project?" },
    };
    DirtyHost host;
    Actions actions;
    // One host serves every case, so each show must also replace the previous message and take
    // keyboard focus again.
    for (const auto& [name, question] : cases)
    {
        actions.show (host.overlay, name, true);
        EXPECT_EQ (host.overlay.messageLabel.getText(), question);
        EXPECT_EQ (host.overlay.title, "Unsaved Project");
        EXPECT_TRUE (host.overlay.hasKeyboardFocus (false));
    }
}

TEST (ProjectDirtyOverlay, TheChoiceRowKeepsItsPositionsWithOrWithoutSaveInPlace)
{
    DirtyHost host;
    Actions actions;
    actions.show (host.overlay, "My Song", true);
    const auto card = host.overlay.getCardBounds();
    EXPECT_EQ (card, juce::Rectangle<int> (135, 149, 690, 220));
    // The card is 220 high at y 149, so the row's top is 149 + 55 + 18 + 61 + 1 = 284, where 61 is
    // what the height leaves after the other vertical parts.
    const int y = card.getY() + 55 + 18 + (220 - 55 - 36 - 22 - 12 - 34) + 1;
    // Buttons are laid right to left from 25 pixels inside the card's right edge (825) with
    // 10-pixel gaps: Cancel at 718, Discard & Load at 572, Save As... at 458 and Save & Load at
    // 330.
    const int right = card.getRight() - 25;
    EXPECT_EQ (
        visibleButtonsLeftToRight (host.overlay),
        juce::StringArray ("Save & Load " + juce::Rectangle<int> (right - 82 - 10 - 136 - 10 - 104 - 10 - 118, y, 118, 32).toString(),
                           "Save As... " + juce::Rectangle<int> (right - 82 - 10 - 136 - 10 - 104, y, 104, 32).toString(),
                           "Discard & Load " + juce::Rectangle<int> (right - 82 - 10 - 136, y, 136, 32).toString(),
                           "Cancel " + juce::Rectangle<int> (right - 82, y, 82, 32).toString()));
    EXPECT_EQ (host.overlay.messageLabel.getHeight(), 43);

    // Without save-in-place the row must equal the same list minus its leftmost entry: the other
    // buttons keep their places rather than closing the gap.
    const auto withSave = visibleButtonsLeftToRight (host.overlay);
    actions.show (host.overlay, "", false);
    auto withoutSave = withSave;
    withoutSave.remove (0);
    EXPECT_EQ (visibleButtonsLeftToRight (host.overlay), withoutSave);
    EXPECT_FALSE (host.overlay.saveAndLoadButton.isVisible());
}

TEST (ProjectDirtyOverlay, EachChoiceCallsItsActionAndAFailedSaveStaysOpenWithItsError)
{
    DirtyHost host;
    auto& overlay = host.overlay;
    Actions actions;

    // The first Save & Load fails with this message and the second succeeds with the empty string.
    actions.saveErrors = { "Project changed outside Dravo. Reload it before saving.", "" };
    actions.show (overlay, "My Song", true);
    // A failed save leaves the dialog open with the error shown inside the card.
    host.clickOn (overlay.saveAndLoadButton);
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_EQ (overlay.errorLabel.getText(), "Project changed outside Dravo. Reload it before saving.");
    host.clickOn (overlay.saveAndLoadButton);
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.onDiscardAndLoad) << "a successful save drops the actions";

    bool closedBeforeDiscard = false;
    actions.show (overlay, "My Song", true);
    // The discard action is replaced after show so it can inspect the overlay from inside its own
    // call: by then the overlay must be hidden with all three actions cleared, so it clears its
    // members before invoking this one.
    overlay.onDiscardAndLoad = [&] {
        closedBeforeDiscard = ! overlay.isVisible() && ! overlay.onSaveAndLoad && ! overlay.onSaveCopyAndLoad && ! overlay.onDiscardAndLoad;
        actions.calls.add ("discard");
    };
    host.clickOn (overlay.discardButton);
    EXPECT_TRUE (closedBeforeDiscard);

    actions.show (overlay, "My Song", true);
    // Return picks none of the choices; Escape closes and drops the actions without calling any.
    EXPECT_FALSE (host.press (returnKey)) << "Return does nothing among the choices";
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (host.press (escape));
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_FALSE (overlay.onSaveAndLoad);

    actions.show (overlay, "My Song", true);
    // Cancel closes like Escape and calls no action either.
    host.clickOn (overlay.cancelButton);
    EXPECT_FALSE (overlay.isVisible());

    // Only the two saves and the one discard appear; Return, Escape and Cancel added nothing.
    EXPECT_EQ (actions.calls, juce::StringArray ("save", "save", "discard"));
}

TEST (ProjectDirtyOverlay, TheCopyFormProposesANameSubmitsTrimmedTextsAndKeepsErrorsUntilTyping)
{
    DirtyHost host;
    auto& overlay = host.overlay;
    Actions actions;
    actions.show (overlay, "My Song", true, "My Song Copy", "Drums for the verse");
    // Save As... switches the same card to the copy form instead of calling an action.
    host.clickOn (overlay.saveAsButton);

    EXPECT_TRUE (overlay.saveAsForm);
    EXPECT_EQ (overlay.title, "Save Project As");
    EXPECT_FALSE (overlay.messageLabel.isVisible());
    // In the form only Save Copy and Cancel remain visible.
    EXPECT_EQ (visibleButtonsLeftToRight (overlay).size(), 2);
    EXPECT_TRUE (overlay.saveCopyButton.isVisible());
    EXPECT_EQ (overlay.nameField.getText(), "My Song Copy");
    // The proposed name is fully selected, so typing replaces it.
    EXPECT_EQ (overlay.nameField.getHighlightedText(), "My Song Copy");
    EXPECT_TRUE (overlay.nameField.hasKeyboardFocus (false));
    EXPECT_EQ (overlay.descriptionField.getText(), "Drums for the verse");

    const auto card = overlay.getCardBounds();
    // The form's card is 560 by 380 at (200, 69): the description's top is 69 + 163 = 232, and
    // Save Copy sits at x 760 - 25 - 82 - 10 - 158 = 485, y 69 + 329 = 398, left of an 82-wide
    // Cancel.
    EXPECT_EQ (card, juce::Rectangle<int> (200, 69, 560, 380));
    EXPECT_EQ (overlay.descriptionField.getY(), card.getY() + 163);
    EXPECT_EQ (overlay.descriptionField.getHeight(), 116);
    EXPECT_EQ (overlay.saveCopyButton.getBounds(), juce::Rectangle<int> (card.getRight() - 25 - 82 - 10 - 158, card.getY() + 329, 158, 32));

    // A blank name is refused without a call; typing clears the message.
    host.type (" ");
    // The typed space replaced the selected proposal, so the name is blank once trimmed and no
    // copy action runs.
    host.press (returnKey);
    EXPECT_EQ (overlay.errorLabel.getText(), "Project name required.");
    EXPECT_TRUE (actions.calls.isEmpty());
    // Typing into the name clears the error at once, before any new submit.
    host.type ("B");
    EXPECT_EQ (overlay.errorLabel.getText(), "");

    // Return in the description starts a new line; in the name it submits.
    overlay.descriptionField.grabKeyboardFocus();
    // With the caret at the end, Return appends a new line after the prefilled text; the trailing
    // space typed next is trimmed away on submit.
    overlay.descriptionField.moveCaretToEnd();
    host.press (returnKey);
    host.type ("and chorus ");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (actions.calls.isEmpty());

    // The first copy attempt fails with this message and the second succeeds.
    actions.saveErrors = { "Project already exists.", "" };
    overlay.nameField.grabKeyboardFocus();
    // The surrounding spaces are trimmed before the copy action sees the name, giving "Second
    // Take".
    overlay.nameField.setText ("  Second Take ", false);
    host.press (returnKey);
    EXPECT_EQ (overlay.errorLabel.getText(), "Project already exists.");
    EXPECT_TRUE (overlay.isVisible());
    EXPECT_TRUE (overlay.saveAsForm) << "a failed save keeps the form";

    // Clicking Save Copy submits the same texts as Return in the name; the queued empty error
    // closes the overlay.
    host.clickOn (overlay.saveCopyButton);
    EXPECT_FALSE (overlay.isVisible());
    // Both calls carry identical texts, so the failed attempt left both fields untouched.
    const juce::String expected = "copy [Second Take] [Drums for the verse\nand chorus]";
    EXPECT_EQ (actions.calls, juce::StringArray (expected, expected));

    // A new show returns to the choices.
    actions.show (overlay, "My Song", true);
    EXPECT_FALSE (overlay.saveAsForm);
    EXPECT_EQ (overlay.title, "Unsaved Project");
    EXPECT_TRUE (overlay.discardButton.isVisible());
    EXPECT_FALSE (overlay.nameField.isVisible());
}

TEST (ProjectDirtyOverlay, EscapeInEitherFormFieldClosesAndAMissingCopyActionDoesNothing)
{
    // Escape must close from either field, though the multi-line description keeps Return for
    // itself.
    for (const bool inDescription : { false, true })
    {
        DirtyHost host;
        Actions actions;
        actions.show (host.overlay, "My Song", true);
        host.overlay.showSaveAsForm();
        if (inDescription)
            host.overlay.descriptionField.grabKeyboardFocus();
        host.press (escape);
        EXPECT_FALSE (host.overlay.isVisible());
        EXPECT_TRUE (actions.calls.isEmpty());
    }

    DirtyHost host;
    // All three actions are empty and save-in-place is off.
    host.overlay.show ("My Song", false, "Copy", "", {}, {}, {});
    host.overlay.showSaveAsForm();
    // Submitting a valid name without a copy action neither closes the form as a success nor shows
    // an error.
    host.overlay.submitCopy();
    EXPECT_TRUE (host.overlay.isVisible());
    EXPECT_EQ (host.overlay.errorLabel.getText(), "");
}

TEST (OverlayPictures, TheUnsavedProjectCardAt100And200Percent)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        // "100" or "200", used to name the picture files.
        const auto percent = juce::String (juce::roundToInt (scale * 100));
        DirtyHost host;
        Actions actions;
        // One queued error, so the choices picture shows an error inside the card.
        actions.saveErrors = { "Project changed outside Dravo. Reload it before saving." };
        actions.show (host.overlay, "My Song", true);
        host.clickOn (host.overlay.saveAndLoadButton);
        const auto choices = DravoTest::pictureOf (host, scale);
        DravoTest::writePicture (choices, "unsaved-project-choices-" + percent);

        const auto discard = host.overlay.discardButton.getBounds();
        // Sampled 5 pixels inside the discard button's left edge at its vertical centre, clear of
        // its text.
        EXPECT_TRUE (DravoTest::coloursClose (DravoTest::colourAt (choices, { discard.getX() + 5, discard.getCentreY() }, scale),
                                              DravoTest::buttonFace (0xffed8796)));
        const auto card = host.overlay.getCardBounds();
        // The header colour must match exactly, 10 and 30 pixels inside the card's top-left
        // corner.
        EXPECT_EQ (DravoTest::colourAt (choices, { card.getX() + 10, card.getY() + 30 }, scale).getARGB(), OverlayCardLook::headerColour);
        // The point (20, 500) lies outside the card, which spans y 149 to 369, so it shows the
        // scrim over the host's background.
        EXPECT_TRUE (
            DravoTest::coloursClose (DravoTest::colourAt (choices, { 20, 500 }, scale), DirtyHost::over (OverlayCardLook::scrimColour)));

        host.overlay.showSaveAsForm();
        // Emptying the name and submitting puts the blank-name error into the form's picture.
        host.overlay.nameField.setText ("", false);
        host.overlay.submitCopy();
        DravoTest::writePicture (DravoTest::pictureOf (host, scale), "unsaved-project-form-" + percent);
    }
}
