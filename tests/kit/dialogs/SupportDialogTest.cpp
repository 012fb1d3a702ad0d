// The support form under a virtual display, against a real HTTP server on the loopback address:
// its checks, its statuses and buttons through a request's life, abandoning a request, and its
// texts, layout and colours from its components and its pictures.
#include "kit/dialogs/DialogPalette.h"
#include "kit/dialogs/SupportDialog.h"

#include "tests/kit/dialogs/DialogTestSupport.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

using zavrok::DialogPalette;
using zavrok::SupportDialog;

namespace
{
// The path joined to the loopback server's address to form the endpoint that every dialog built by
// make posts to.
const juce::String supportPath = "/api/plugin-support";
// The status the dialog shows while a request is in flight; waitForResult and the abandon test
// compare against it to tell a pending send from a finished one.
const juce::String sending = "Sending securely...";

// Each test gets its own loopback server, dialog and host. closed counts onClose calls, and
// project is what getProjectJson hands the dialog, so a test sets project before clicking Send to
// control the attachment.
struct SupportDialogFixture : ::testing::Test
{
    DravoTest::LoopbackHttpServer server;
    std::unique_ptr<SupportDialog> dialog;
    // Held apart from the dialog and always reset before it, because the host wraps that dialog.
    std::unique_ptr<DravoTest::DialogHost> host;
    int closed = 0;
    // Empty unless a test sets it. An empty or whitespace-only value is refused as "could not be
    // captured" when the project toggle is ticked.
    juce::String project;

    void SetUp() override
    {
        // GTEST_SKIP in SetUp leaves the test body unrun, so a machine with no free loopback port
        // skips every test here instead of failing them.
        if (! server.isListening())
            GTEST_SKIP() << "no loopback port can be bound";
        // The default answer is a 200 with ok true and a requestId, which the success test expects
        // to see as "Message sent. Reference: R-7". Tests that need another answer replace it.
        server.answerWith (200, R"({"ok": true, "requestId": "R-7"})");
        // At 640 x 400 the layout table expects a card of 520 x 314 centred at 60, 43.
        make (640, 400);
    }

    void TearDown() override
    {
        // Held requests are released first, so the server is not left waiting on a request when
        // the dialog and its host are torn down. The host goes before the dialog it wraps.
        server.releaseHeldRequests();
        host.reset();
        dialog.reset();
    }

    void make (int width, int height)
    {
        // The old host refers to the old dialog, so it is dropped before make_unique replaces that
        // dialog.
        host.reset();
        SupportDialog::Config config;
        config.productId = "dravo";
        config.productName = "Dravo";
        config.version = "1.3.5";
        config.pluginFormat = "VST3";
        // The endpoint points at the loopback server, so every send in these tests reaches server
        // and is counted by getNumRequests.
        config.endpointUrl = server.url (supportPath);
        dialog = std::make_unique<SupportDialog> (config);
        dialog->onClose = [this] { ++closed; };
        dialog->getProjectJson = [this] { return project; };
        host = std::make_unique<DravoTest::DialogHost> (*dialog, width, height);
    }

    // Passing true to setText sends change notifications as typing would. The toggle is clicked
    // only when its state differs, because a click flips it.
    void fill (const juce::String& email, const juce::String& description, bool attach)
    {
        dialog->getEmailEditor().setText (email, true);
        dialog->getDescriptionEditor().setText (description, true);
        if (dialog->getAttachmentToggle().getToggleState() != attach)
            DravoTest::clickOn (*dialog, dialog->getAttachmentToggle());
    }

    // The button is clicked through the dialog, as a pointer would do it, rather than by calling
    // the send action directly.
    void clickSend() { DravoTest::clickOn (*dialog, dialog->getSendButton()); }

    // Runs the message loop until the status leaves "Sending securely...", at most 30 s.
    void waitForResult()
    {
        // The outcome is not checked here. If the wait times out, the status assertion that
        // follows fails with "Sending securely..." still shown.
        DravoTest::pumpUntil ([this] { return dialog->getStatusText() != sending; }, 30000);
    }

    // Runs the message loop until the request's thread has ended and what it posted has run.
    void waitForTheRequestToEnd()
    {
        EXPECT_TRUE (DravoTest::pumpUntil ([this] { return ! dialog->isSending(); }, 30000));
        DravoTest::handlePostedMessages (2);
    }

    // formEnabled needs all four inputs enabled and formDisabled needs all four disabled, so a
    // half-enabled form fails both. Cancel is left out because it stays usable while a request
    // runs and after a successful send.
    bool formEnabled()
    {
        return dialog->getEmailEditor().isEnabled() && dialog->getDescriptionEditor().isEnabled()
            && dialog->getAttachmentToggle().isEnabled() && dialog->getSendButton().isEnabled();
    }
    bool formDisabled()
    {
        return ! dialog->getEmailEditor().isEnabled() && ! dialog->getDescriptionEditor().isEnabled()
            && ! dialog->getAttachmentToggle().isEnabled() && ! dialog->getSendButton().isEnabled();
    }
};
} // namespace

// Each refused send leaves an error status and an editable form, sends nothing, and leaves the
// focus on the field to mend.
TEST_F (SupportDialogFixture, RefusesAFormThatFailsItsChecksAndFocusesTheFieldToMend)
{
    // The field expected to hold the keyboard focus after a refusal. none marks the project cases,
    // where neither text field is to blame.
    enum Focus
    {
        none,
        email,
        description
    };
    // Each case breaks one check and passes the others, so the status shows which check refused
    // it. The description case has a valid e-mail, and both project cases have a valid e-mail and
    // description. "   123456789 \n" trims to 9 characters, one short of the 10 required.
    const struct
    {
        const char* what;
        juce::String email, description;
        bool attach;
        juce::String project, status;
        Focus focus;
    } cases[] = {
        { "an e-mail starting with the at sign", "@example.com", "The pattern grid froze.", false, "", "Enter a valid reply email.",
          email },
        { "an e-mail ending in a dot", "me@example.", "The pattern grid froze.", false, "", "Enter a valid reply email.", email },
        { "no dot after the character after the at sign", "me@.com", "The pattern grid froze.", false, "", "Enter a valid reply email.",
          email },
        { "no at sign", "me.example.com", "The pattern grid froze.", false, "", "Enter a valid reply email.", email },
        { "an empty e-mail", "   ", "The pattern grid froze.", false, "", "Enter a valid reply email.", email },
        { "nine characters after trimming", " me@example.com ", "   123456789 \n", false, "",
          "Describe the issue in at least 10 characters.", description },
        { "the project ticked but none given", "me@example.com", "The pattern grid froze.", true, "",
          "The current project could not be captured.", none },
        { "the project ticked but blank", "me@example.com", "The pattern grid froze.", true, " \n\t",
          "The current project could not be captured.", none },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Reopening resets the form each round, so text and the toggle from the previous case do
        // not carry over.
        dialog->open ("");
        // Opening puts the focus in the e-mail field, so it is moved away first. It goes to Send
        // when the e-mail is to blame, which means an e-mail focus after the refusal shows the
        // dialog moved it back.
        if (c.focus != email)
            dialog->getDescriptionEditor().grabKeyboardFocus();
        else
            dialog->getSendButton().grabKeyboardFocus();
        // Set before Send, because the dialog reads the project through getProjectJson when the
        // attachment is ticked.
        project = c.project;
        fill (c.email, c.description, c.attach);
        clickSend();

        EXPECT_EQ (dialog->getStatusText(), c.status);
        EXPECT_TRUE (dialog->isStatusError());
        EXPECT_TRUE (formEnabled());
        EXPECT_FALSE (dialog->isSending());
        if (c.focus == email)
        {
            EXPECT_TRUE (dialog->getEmailEditor().hasKeyboardFocus (true));
        }
        if (c.focus == description)
        {
            EXPECT_TRUE (dialog->getDescriptionEditor().hasKeyboardFocus (true));
        }
    }
    // Posted messages are handled before the final checks, so anything a refused click queued has
    // already run.
    DravoTest::handlePostedMessages (2);
    EXPECT_FALSE (dialog->isSending());
    EXPECT_EQ (server.getNumRequests(), 0) << "nothing refused is sent";
}

TEST_F (SupportDialogFixture, ASuccessfulSendShowsTheReferenceAndLeavesOnlyClose)
{
    // Surrounding whitespace in the e-mail handed to open is trimmed, and opening puts the focus
    // in the e-mail field.
    dialog->open ("  me@example.com\t");
    EXPECT_EQ (dialog->getEmailEditor().getText(), "me@example.com");
    EXPECT_TRUE (dialog->getEmailEditor().hasKeyboardFocus (true));

    // The surrounding whitespace is trimmed before sending, like the e-mail and the message: the
    // body below holds project_json without it.
    project = "  {\"sections\": []}\n";
    fill ("  me@example.com ", " 1234567890 ", true);
    clickSend();
    // Checked before any message loop runs, so the click itself switches the dialog to sending and
    // disables the form.
    EXPECT_EQ (dialog->getStatusText(), sending);
    EXPECT_FALSE (dialog->isStatusError());
    EXPECT_TRUE (formDisabled());
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (dialog->getSendButton().getButtonText(), "Send to ZAVROK");

    waitForResult();
    EXPECT_EQ (dialog->getStatusText(), "Message sent. Reference: R-7");
    EXPECT_FALSE (dialog->isStatusError());
    EXPECT_TRUE (dialog->wasSent());
    // After success Cancel becomes Close and Send becomes Sent. Only Close stays enabled.
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Close");
    EXPECT_EQ (dialog->getSendButton().getButtonText(), "Sent");
    EXPECT_TRUE (formDisabled());
    EXPECT_TRUE (dialog->getCancelButton().isEnabled());

    ASSERT_EQ (server.getNumRequests(), 1);
    const auto body = juce::JSON::parse (server.getRequests().front().bodyText());
    EXPECT_EQ (body["reply_email"].toString(), "me@example.com");
    EXPECT_EQ (body["message"].toString(), "1234567890");
    EXPECT_EQ (body["product"].toString(), "dravo");
    EXPECT_EQ (body["product_name"].toString(), "Dravo");
    EXPECT_EQ (body["version"].toString(), "1.3.5");
    // platform is expected to be linux, so this expectation holds only where the tests run on
    // Linux. format is the configured "VST3" in lower case.
    EXPECT_EQ (body["platform"].toString(), "linux");
    EXPECT_EQ (body["format"].toString(), "vst3");
    EXPECT_EQ (body["project_json"].toString(), "{\"sections\": []}");

    const auto picture = DravoTest::pictureOf (*dialog, 2.0f);
    DravoTest::writePicture (picture, "support-dialog-sent-200");
    const auto layout = SupportDialog::layoutFor (dialog->getLocalBounds());
    // A success status is drawn in the accent colour, and none of its pixels take the error
    // colour.
    EXPECT_TRUE (DravoTest::areaHolds (picture, layout.status, juce::Colour (DialogPalette::accent), 2.0f));
    EXPECT_FALSE (DravoTest::areaHolds (picture, layout.status, juce::Colour (DialogPalette::error), 2.0f));

    // Sending again does nothing; Close hides the form.
    clickSend();
    DravoTest::clickOn (*dialog, dialog->getCancelButton());
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (closed, 1);
    // This waits for the finished request to wind down before confirming that the second click
    // sent nothing, so the count is still 1.
    waitForTheRequestToEnd();
    EXPECT_EQ (server.getNumRequests(), 1);

    // Reopening gives an empty form again.
    dialog->open ("other@example.com");
    EXPECT_TRUE (dialog->isVisible());
    EXPECT_EQ (dialog->getDescriptionEditor().getText(), "");
    EXPECT_FALSE (dialog->getAttachmentToggle().getToggleState());
    EXPECT_EQ (dialog->getStatusText(), "");
    EXPECT_FALSE (dialog->wasSent());
    EXPECT_TRUE (formEnabled());
    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (dialog->getSendButton().getButtonText(), "Send to ZAVROK");
}

TEST_F (SupportDialogFixture, ARefusalShowsItsMessageAsAnErrorAndKeepsTheFormEditable)
{
    // The answer's body decides the outcome, not its status alone. A JSON message is shown as
    // given, a non-JSON 503 gets the generic unavailable text, and a 200 with ok false gets the
    // generic failure text.
    const struct
    {
        int status;
        juce::String body, message;
    } cases[] = {
        { 429, R"({"message": "Please wait 60 seconds."})", "Please wait 60 seconds." },
        { 503, "<html>down</html>", "ZAVROK support is temporarily unavailable. Please try again." },
        { 200, R"({"ok": false})", "The support request could not be sent." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.status);
        // The answer is replaced before each round, and reopening starts each round from an empty
        // form.
        server.answerWith (c.status, c.body);
        dialog->open ("me@example.com");
        fill ("me@example.com", "The grid stops drawing.", false);
        clickSend();
        waitForResult();
        EXPECT_EQ (dialog->getStatusText(), c.message);
        EXPECT_TRUE (dialog->isStatusError());
        EXPECT_FALSE (dialog->wasSent());
        EXPECT_TRUE (formEnabled());
        EXPECT_EQ (dialog->getSendButton().getButtonText(), "Send to ZAVROK");
        EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");

        const auto picture = DravoTest::pictureOf (*dialog, 2.0f);
        const auto layout = SupportDialog::layoutFor (dialog->getLocalBounds());
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.status, juce::Colour (DialogPalette::error), 2.0f));
        // Only the 429 picture is written, as the example of a refusal.
        if (c.status == 429)
            DravoTest::writePicture (picture, "support-dialog-refused-200");
    }

    // The same form can be sent again once the service takes it.
    server.answerWith (200, R"({"ok": true})");
    clickSend();
    waitForResult();
    EXPECT_EQ (dialog->getStatusText(), "Message sent.");
}

TEST_F (SupportDialogFixture, EscapeOrReopeningWhileSendingAbandonsTheRequestAndItsAnswerIsNeverShown)
{
    // A held answer keeps the request open on the server until releaseHeldRequests, so the dialog
    // stays in its sending state.
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    server.setAnswer (held);

    dialog->open ("me@example.com");
    fill ("me@example.com", "The grid stops drawing.", false);
    clickSend();
    // Waiting until the server has the request makes sure Escape lands while the request is really
    // in flight.
    ASSERT_TRUE (server.waitForRequests (1));
    // pressKey returning true shows that the dialog itself consumed Escape.
    EXPECT_TRUE (DravoTest::pressKey (*dialog, juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (closed, 1);
    // The request is released only after the form is hidden. The status stays at "Sending
    // securely...", which shows the late answer was dropped.
    server.releaseHeldRequests();
    waitForTheRequestToEnd();
    EXPECT_EQ (dialog->getStatusText(), sending) << "no result reaches the hidden form";

    // Reopened while a second request is held: the form is fresh, and the old answer stays away.
    server.setAnswer (held);
    dialog->open ("me@example.com");
    fill ("me@example.com", "The grid stops drawing.", false);
    waitForTheRequestToEnd(); // the abandoned request ends first
    clickSend();
    ASSERT_TRUE (server.waitForRequests (2));
    // The answer changes after the second request is already held. Had it reached the reopened
    // form, the status would name R-old and wasSent would be true.
    server.answerWith (200, R"({"ok": true, "requestId": "R-old"})");
    // Reopening while the request is still held abandons that request.
    dialog->open ("again@example.com");
    server.releaseHeldRequests();
    waitForTheRequestToEnd();
    EXPECT_EQ (dialog->getStatusText(), "");
    EXPECT_FALSE (dialog->wasSent());
    EXPECT_EQ (dialog->getEmailEditor().getText(), "again@example.com");
    EXPECT_FALSE (DravoTest::pressKey (*dialog, juce::KeyPress ('a'))) << "only Escape is taken by the dialog itself";
}

// Keys as the display delivers them (to the focused component, then up through its parents): a
// text field takes Escape first, and Escape there still cancels and closes the card.
TEST_F (SupportDialogFixture, EscapeInEitherTextFieldCancelsAndClosesTheCard)
{
    // A window that keeps the keyboard focus: another test program on the display may take the
    // X focus, and JUCE then drops the focused field, so the keys would miss it.
    struct FocusedWindow : juce::Component
    {
        // The dialog is added hidden, as the host would add it, and stays hidden until open is
        // called. addToDesktop creates the window's peer through createNewPeer.
        explicit FocusedWindow (juce::Component& d) : dialog (d)
        {
            setSize (640, 400);
            addChildComponent (dialog);
            dialog.setBounds (getLocalBounds());
            addToDesktop (0);
            setVisible (true);
        }
        ~FocusedWindow() override
        {
            removeChildComponent (&dialog);
            removeFromDesktop();
        }
        juce::ComponentPeer* createNewPeer (int style, void*) override { return new DravoTest::FocusedHeadlessPeer (*this, style); }
        // Keys go in through the peer, so they reach the focused component and then its parents,
        // as real input would. The return value says whether any component handled the key.
        bool key (const juce::KeyPress& k) { return getPeer()->handleKeyPress (k); }
        void type (const juce::String& text)
        {
            // Each character is sent as a key press whose key code and text character are both
            // that character.
            for (auto character : text)
                key (juce::KeyPress (character, {}, character));
        }
        juce::Component& dialog;
    };
    // The host is dropped first so the dialog is not a child of two parents when the window adds
    // it.
    host.reset();
    FocusedWindow window (*dialog);

    const juce::KeyPress escape (juce::KeyPress::escapeKey), tab (juce::KeyPress::tabKey);
    const struct
    {
        const char* what;
        bool inDescription;
        bool afterARefusedSend;
    } cases[] = {
        { "in the reply e-mail, where opening puts the focus", false, false },
        { "in the description, reached with Tab", true, false },
        { "in the description after a refused send moved the focus there", true, true },
    };
    // Each round adds one close. The last step in the test checks that Escape followed by Cancel
    // adds only one more.
    int expectedCloses = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dialog->open ("me@example.com");
        // Every round starts from open, which puts the focus in the e-mail field.
        ASSERT_TRUE (dialog->getEmailEditor().hasKeyboardFocus (false));
        auto& field = c.inDescription ? dialog->getDescriptionEditor() : dialog->getEmailEditor();
        // After open the description is empty and the e-mail valid, so Send is refused on the
        // description length and the focus moves there.
        if (c.afterARefusedSend)
        {
            clickSend();
            EXPECT_EQ (dialog->getStatusText(), "Describe the issue in at least 10 characters.");
        }
        else if (c.inDescription)
        {
            // Tab moves the focus from the e-mail field to the description.
            window.key (tab);
        }
        ASSERT_TRUE (field.hasKeyboardFocus (false));
        // Typing first proves that keys reach the field, so a passing Escape check cannot come
        // from keys that never got there.
        window.type ("x");
        EXPECT_TRUE (field.getText().endsWith ("x")) << "the keys reach the field";

        window.key (escape);
        // Hiding can happen after a posted message, so the loop is pumped until the dialog is
        // hidden. The posted messages left over are handled afterwards, before the close count is
        // checked.
        EXPECT_TRUE (DravoTest::pumpUntil ([this] { return ! dialog->isVisible(); }));
        DravoTest::handlePostedMessages();
        EXPECT_FALSE (dialog->isVisible());
        EXPECT_EQ (closed, ++expectedCloses) << "the cancel action ran once";
    }
    EXPECT_EQ (server.getNumRequests(), 0);

    // Escape in a field, then Cancel clicked before the field's report of it is handled: one close.
    dialog->open ("me@example.com");
    // Escape and the Cancel click both arrive before any posted message runs. After both are
    // handled, onClose has run once.
    window.key (escape);
    DravoTest::clickOn (*dialog, dialog->getCancelButton());
    DravoTest::handlePostedMessages (2);
    EXPECT_FALSE (dialog->isVisible());
    EXPECT_EQ (closed, ++expectedCloses);
}

TEST_F (SupportDialogFixture, ClosingTheWindowWhileSendingNeitherCrashesNorAnswers)
{
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    server.setAnswer (held);
    dialog->open ("me@example.com");
    fill ("me@example.com", "The grid stops drawing.", false);
    clickSend();
    ASSERT_TRUE (server.waitForRequests (1));
    // The host and then the dialog are destroyed while the request is held. Destruction returns
    // without an answer from the service.
    host.reset();
    dialog.reset(); // returns although the service never answers
    // Released only after the dialog is gone. Handling the posted messages then runs anything the
    // request sends back, and the test passes if nothing crashes.
    server.releaseHeldRequests();
    DravoTest::handlePostedMessages (2);
    SUCCEED();
}

TEST_F (SupportDialogFixture, TextsControlsAndTheirOrderAreTheForm)
{
    EXPECT_FALSE (dialog->isVisible()) << "hidden until opened";
    EXPECT_EQ (dialog->getName(), "Contact ZAVROK support");
    EXPECT_TRUE (dialog->getWantsKeyboardFocus());

    // The dialog has exactly these five children, in this order, and all of them are visible even
    // before the dialog is opened.
    const juce::Component* expectedOrder[] = { &dialog->getEmailEditor(), &dialog->getDescriptionEditor(), &dialog->getAttachmentToggle(),
                                               &dialog->getCancelButton(), &dialog->getSendButton() };
    ASSERT_EQ (dialog->getNumChildComponents(), 5);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (dialog->getChildComponent (i), expectedOrder[i]);
        EXPECT_TRUE (expectedOrder[i]->isVisible());
    }

    auto& email = dialog->getEmailEditor();
    auto& description = dialog->getDescriptionEditor();
    EXPECT_EQ (email.getName(), "Reply email");
    EXPECT_EQ (description.getName(), "Problem description");
    EXPECT_FALSE (email.isMultiLine());
    EXPECT_TRUE (description.isMultiLine());
    EXPECT_TRUE (description.getReturnKeyStartsNewLine());
    EXPECT_EQ (description.getTextToShowWhenEmpty(), "Describe what happened and what you expected.");
    EXPECT_TRUE (email.getTextToShowWhenEmpty().contains ("@"));
    // Both editors share the same background, text and focus-outline colours, and a 13-point font.
    for (auto* editor : { &email, &description })
    {
        EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff1e2030));
        EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffcad3f5));
        EXPECT_EQ (editor->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff8bd5ca).withMultipliedAlpha (0.84f));
        EXPECT_EQ (editor->getFont().getHeight(), 13.0f);
    }

    // The caps, typed as a user would.
    dialog->open ("");
    // setText is followed by clear and insertTextAtCaret. The lengths are checked only after
    // insertion, the path that typing takes, and they must come out at 254 and 4000.
    email.setText (juce::String::repeatedString ("a", 300));
    description.setText (juce::String::repeatedString ("b", 5000));
    email.clear();
    email.insertTextAtCaret (juce::String::repeatedString ("a", 300));
    description.clear();
    description.insertTextAtCaret (juce::String::repeatedString ("b", 5000));
    EXPECT_EQ (email.getText().length(), 254);
    EXPECT_EQ (description.getText().length(), 4000);

    auto& toggle = dialog->getAttachmentToggle();
    EXPECT_EQ (toggle.getButtonText(), "Include current project JSON");
    EXPECT_EQ (toggle.getTooltip(), "Optional. Includes a restorable JSON snapshot of the current plugin project.");
    EXPECT_FALSE (toggle.getToggleState());
    DravoTest::clickOn (*dialog, toggle);
    EXPECT_TRUE (toggle.getToggleState()) << "a click ticks it";

    EXPECT_EQ (dialog->getCancelButton().getButtonText(), "Cancel");
    EXPECT_EQ (dialog->getSendButton().getButtonText(), "Send to ZAVROK");
    // Only Send carries the isPrimary property.
    EXPECT_TRUE ((bool) dialog->getSendButton().getProperties()["isPrimary"]);
    EXPECT_FALSE ((bool) dialog->getCancelButton().getProperties()["isPrimary"]);
    EXPECT_EQ (dialog->getSendButton().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (dialog->getCancelButton().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

TEST_F (SupportDialogFixture, TheCardIsCentredAndShrinksFromTheBottomUpInASmallEditor)
{
    // The card is 520 x 314 when it fits and otherwise keeps an 8-pixel margin. At 640 x 400 it is
    // centred: (640-520)/2 = 60 and (400-314)/2 = 43. At 400 x 280 it is 400-16 by 280-16. At 10 x
    // 10 it is empty at 8, 8.
    const struct
    {
        int width, height;
        juce::Rectangle<int> card;
        int statusHeight, noteHeight;
        // Cancel is 76 wide and Send 116, with an 8-pixel gap. At 640 x 400: 364+76+8 = 448, Send
        // ends 16 in from the card's right edge (580), and the bottoms sit at 351, 6 above the
        // card's bottom.
        juce::Rectangle<int> cancel, send;
    } cases[] = {
        { 640, 400, { 60, 43, 520, 314 }, 18, 32, { 364, 321, 76, 30 }, { 448, 321, 116, 30 } },
        { 536, 330, { 8, 8, 520, 314 }, 18, 32, { 312, 286, 76, 30 }, { 396, 286, 116, 30 } },
        { 536, 320, { 8, 8, 520, 304 }, 16, 32, { 312, 276, 76, 30 }, { 396, 276, 116, 30 } },
        { 400, 280, { 8, 8, 384, 264 }, 0, 8, { 176, 236, 76, 30 }, { 260, 236, 116, 30 } },
        { 10, 10, { 8, 8, 0, 0 }, 0, 0, { 0, 8, 0, 0 }, { -8, 8, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        make (c.width, c.height);
        dialog->open ("me@example.com");
        const auto layout = SupportDialog::layoutFor (dialog->getLocalBounds());
        EXPECT_EQ (layout.card, c.card);
        EXPECT_EQ (layout.status.getHeight(), c.statusHeight);
        // Once space is short, the status and note heights shrink before the buttons move off the
        // card's bottom: status 18, then 16, then 0; note 32, then 8, then 0.
        EXPECT_EQ (layout.note.getHeight(), c.noteHeight);
        // Control bounds are checked only for a non-empty card. In the 10 x 10 case only the
        // layout rectangles are compared.
        if (! c.card.isEmpty())
        {
            EXPECT_EQ (dialog->getCancelButton().getBounds(), c.cancel);
            EXPECT_EQ (dialog->getSendButton().getBounds(), c.send);
            // At 640 x 400 the e-mail field is (76, 106, 488, 25), since 43+40+8+15 = 106 and
            // 520-32 = 488.
            EXPECT_EQ (dialog->getEmailEditor().getBounds(),
                       juce::Rectangle<int> (c.card.getX() + 16, c.card.getY() + 40 + 8 + 15, c.card.getWidth() - 32, 25));
        }
    }
}

TEST_F (SupportDialogFixture, PicturesShowTheBackdropCardBandsAndButtonsInThePalette)
{
    make (640, 400);
    dialog->open ("me@example.com");
    dialog->getDescriptionEditor().setText ("The grid stops drawing after a resize.");
    const auto layout = SupportDialog::layoutFor (dialog->getLocalBounds());
    // Both scales sample the same logical points, and colourAt converts them to picture pixels by
    // the scale.
    for (const auto scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = DravoTest::pictureOf (*dialog, scale);
        DravoTest::writePicture (picture, "support-dialog-" + juce::String (juce::roundToInt (scale * 100)));
        auto at = [&] (int x, int y) { return DravoTest::colourAt (picture, { x, y }, scale); };

        // The point (4, 4) lies outside the card, which starts at 60, 43, so it shows the
        // backdrop.
        EXPECT_TRUE (DravoTest::closeTo (at (4, 4), juce::Colour (DialogPalette::backdrop))) << at (4, 4).toDisplayString (true);
        EXPECT_TRUE (DravoTest::closeTo (at (layout.card.getX() + 300, layout.card.getY() + 6), juce::Colour (DialogPalette::header)));
        EXPECT_TRUE (
            DravoTest::closeTo (at (layout.card.getX() + 8, layout.emailLabel.getBottom() + 30), juce::Colour (DialogPalette::card)));
        // The footer band is the footer colour at 0.78 alpha laid over the card colour.
        EXPECT_TRUE (DravoTest::closeTo (
            at (layout.card.getX() + 8, layout.footer.getY() + 20),
            juce::Colour (DialogPalette::card).overlaidWith (juce::Colour (DialogPalette::footer).withMultipliedAlpha (0.78f))));
        EXPECT_TRUE (DravoTest::closeTo (at (layout.send.getX() + 4, layout.send.getCentreY()), juce::Colour (DialogPalette::accent)));
        EXPECT_TRUE (DravoTest::closeTo (at (layout.cancel.getX() + 4, layout.cancel.getCentreY()), juce::Colour (DialogPalette::control)));
        EXPECT_TRUE (
            DravoTest::closeTo (at (layout.email.getX() + 3, layout.email.getCentreY() + 8), juce::Colour (DialogPalette::header)));
        // The header and the e-mail label each hold pixels of their text colour, which shows the
        // title and the label were drawn.
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.header, juce::Colour (DialogPalette::text), scale)) << "the title";
        EXPECT_TRUE (DravoTest::areaHolds (picture, layout.emailLabel, juce::Colour (DialogPalette::mutedText), scale, 24)) << "the label";
    }
}
