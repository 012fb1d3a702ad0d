// The kit editor's questions on the window's confirmation dialog, answered by clicks and keys.
#include "kit_editor/KitQuestionOnOverlay.h"

#include "tests/views/OverlayTestHost.h"
#include "views/ConfirmationOverlay.h"

#include <gtest/gtest.h>

namespace
{
using Host = DravoTest::OverlayTestHost<ConfirmationOverlay>;

// The question the tests ask: a warning with the title, message and two button texts checked
// below. "Delete" is the first button and comes back as 1, and "Cancel" comes back as 0.
juce::MessageBoxOptions deleteQuestion()
{
    return juce::MessageBoxOptions()
        .withIconType (juce::MessageBoxIconType::WarningIcon)
        .withTitle ("Delete kit?")
        .withMessage ("Delete \"Studio\"? This cannot be undone.")
        .withButton ("Delete")
        .withButton ("Cancel");
}
} // namespace

// Each case opens a fresh host and question, so one case's answer can't leave the overlay hidden
// or a callback pending for the next.
TEST (KitQuestionOnOverlay, EachWayOutOfTheDialogGivesItsAnswerOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (Host&)> answer;
        std::vector<int> results;
    };
    // Each expected vector holds exactly one entry, so comparing the whole vector also proves the
    // callback ran once and not twice.
    const Case cases[] = {
        { "the confirming button", [] (Host& h) { h.clickOn (h.overlay.primaryButton); }, { 1 } },
        { "the cancel button", [] (Host& h) { h.clickOn (h.overlay.cancelButton); }, { 0 } },
        { "Escape", [] (Host& h) { h.press (DravoTest::escape); }, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host host;
        std::vector<int> results;
        // The callback captures the local vector by reference; it lives until the end of the loop
        // body, after the answer.
        askOnConfirmationOverlay (&host.overlay, deleteQuestion(), [&results] (int result) { results.push_back (result); });

        EXPECT_TRUE (host.overlay.isVisible());
        EXPECT_TRUE (host.overlay.footerLayout);
        EXPECT_EQ (host.overlay.getName(), "Delete kit?");
        EXPECT_EQ (host.overlay.messageLabel.getText(), "Delete \"Studio\"? This cannot be undone.");
        EXPECT_EQ (host.overlay.primaryButton.getButtonText(), "Delete");
        EXPECT_EQ (host.overlay.cancelButton.getButtonText(), "Cancel");
        EXPECT_TRUE (host.overlay.cancelButton.hasKeyboardFocus (false)) << "a slip of Return keeps the kit";

        // The answer is given only after the dialog's contents are checked, so every way out
        // starts from the same shown state.
        c.answer (host);
        EXPECT_EQ (results, c.results);
        EXPECT_FALSE (host.overlay.isVisible());
    }
}

// A question with only an "OK" button still gets a visible cancel button, with empty text, and
// clicking it answers 0.
TEST (KitQuestionOnOverlay, AOneButtonQuestionStillOffersAnEmptyCancelThatSaysNo)
{
    Host host;
    std::vector<int> results;
    askOnConfirmationOverlay (&host.overlay, juce::MessageBoxOptions().withTitle ("Note").withMessage ("Done.").withButton ("OK"),
                              [&results] (int result) { results.push_back (result); });
    EXPECT_TRUE (host.overlay.cancelButton.isVisible());
    EXPECT_EQ (host.overlay.cancelButton.getButtonText(), "");
    host.clickOn (host.overlay.cancelButton);
    EXPECT_EQ (results, std::vector<int> { 0 });
}

TEST (KitQuestionOnOverlay, AnAnswerMayAskAgainAndWithoutADialogTheAnswerIsNo)
{
    Host host;
    std::vector<int> results;
    // The first answer asks a new question from inside its own callback, so the overlay must
    // accept a question while it is closing from the previous one.
    askOnConfirmationOverlay (&host.overlay, deleteQuestion(), [&] (int result) {
        results.push_back (result);
        askOnConfirmationOverlay (&host.overlay, deleteQuestion().withTitle ("Again?"),
                                  [&results] (int again) { results.push_back (again); });
    });
    host.clickOn (host.overlay.primaryButton);
    EXPECT_TRUE (host.overlay.isVisible());
    EXPECT_EQ (host.overlay.getName(), "Again?");
    host.clickOn (host.overlay.cancelButton);
    // 1 from the first question's Delete, then 0 from the second question's Cancel, each once.
    EXPECT_EQ (results, (std::vector<int> { 1, 0 }));

    // With no overlay the callback runs at once with 0; the +10 marks this callback's entry as the
    // third one, 10.
    askOnConfirmationOverlay (nullptr, deleteQuestion(), [&results] (int result) { results.push_back (result + 10); });
    EXPECT_EQ (results, (std::vector<int> { 1, 0, 10 }));
}
