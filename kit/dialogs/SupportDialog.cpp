/*
 * Implements a contact-support card that collects a reply email, a description and an optional
 * project JSON snapshot, checks them, and hands a request to a SupportRequestClient whose answer
 * arrives through a callback. open() resets the form and shows it. sendRequest() validates the
 * input, disables the form and starts the client. showResult() or the failure paths then re-enable
 * the form or lock it after success. The sent flag, statusText and statusIsError persist between
 * these calls. layoutFor() computes every rectangle once into layout, which resized(), paint() and
 * setStatus() all read.
 */
#include "kit/dialogs/SupportDialog.h"

#include "kit/dialogs/DialogPalette.h"

namespace zavrok
{
namespace
{
// Passed to the client as its request timeout in milliseconds.
constexpr int requestTimeoutMs = 10000;
const char* const privacyNote
    = "Product, version, operating system, and plugin format are included. Project JSON is sent only when selected.";

// Turns a packed ARGB palette value into a juce::Colour.
juce::Colour c (juce::uint32 argb) { return juce::Colour (argb); }

// Gives both text fields one look: a dimmed outline that turns accent-coloured on focus, an accent
// selection, no shadow, and a faded placeholder shown while the field is empty.
void styleInput (juce::TextEditor& editor, juce::LookAndFeel& look, const juce::String& placeholder)
{
    editor.setLookAndFeel (&look);
    editor.setColour (juce::TextEditor::backgroundColourId, c (DialogPalette::header));
    editor.setColour (juce::TextEditor::textColourId, c (DialogPalette::text));
    editor.setColour (juce::TextEditor::outlineColourId, c (DialogPalette::outline).withMultipliedAlpha (0.72f));
    editor.setColour (juce::TextEditor::focusedOutlineColourId, c (DialogPalette::accent).withMultipliedAlpha (0.84f));
    editor.setColour (juce::TextEditor::highlightColourId, c (DialogPalette::accent).withMultipliedAlpha (0.24f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, c (DialogPalette::text));
    editor.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    editor.setFont (juce::Font (13.0f));
    editor.setTextToShowWhenEmpty (placeholder, c (DialogPalette::mutedText).withMultipliedAlpha (0.72f));
}

// The on and off text colours are the same, so the label colour never changes with toggle state.
void styleButton (juce::TextButton& button, juce::LookAndFeel& look, juce::uint32 fill, juce::uint32 text)
{
    button.setLookAndFeel (&look);
    button.setColour (juce::TextButton::buttonColourId, c (fill));
    button.setColour (juce::TextButton::textColourOffId, c (text));
    button.setColour (juce::TextButton::textColourOnId, c (text));
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// Takes rows of nominal height from the top of a budget; each gets what is left when less.
struct RowTaker
{
    // Hands out rows until the budget runs out. With a budget of 20, take (15) gives 15 rows of
    // height, take (25) gives the remaining 5, and every later row gets height 0.
    int x, y, width, budget;
    juce::Rectangle<int> take (int nominal)
    {
        const int h = juce::jlimit (0, nominal, budget);
        juce::Rectangle<int> row (x, y, width, h);
        y += h;
        budget -= h;
        return row;
    }
};
} // namespace

SupportDialog::SupportDialog (Config cfg) : config (std::move (cfg))
{
    // Built first; the destructor, open() and sendRequest() all dereference client without
    // checking it.
    client = std::make_unique<SupportRequestClient> (config.endpointUrl, requestTimeoutMs);

    setName ("Contact ZAVROK support");
    // The dialog and its children both take mouse clicks, so a click anywhere in the dialog's
    // bounds stops here.
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);

    emailEditor.setMultiLine (false);
    // Caps the email at 254 characters, with no restriction on which characters are allowed.
    emailEditor.setInputRestrictions (254);
    styleInput (emailEditor, inputLook, "name@example.com");

    descriptionEditor.setMultiLine (true, true);
    // Return inserts a line break in the description instead of acting as a submit key.
    descriptionEditor.setReturnKeyStartsNewLine (true);
    // Limits the description to 4000 characters.
    descriptionEditor.setInputRestrictions (4000);
    styleInput (descriptionEditor, inputLook, "Describe what happened and what you expected.");

    attachmentToggle.setButtonText (config.attachmentLabel);
    attachmentToggle.setClickingTogglesState (true);
    attachmentToggle.setToggleState (false, juce::dontSendNotification);
    attachmentToggle.setColour (juce::ToggleButton::textColourId, c (DialogPalette::text));
    attachmentToggle.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    attachmentToggle.setTooltip ("Optional. Includes a restorable JSON snapshot of the current plugin project.");
    attachmentToggle.setLookAndFeel (&toggleLook);

    styleButton (cancelButton, buttonLook, DialogPalette::control, DialogPalette::text);
    styleButton (sendButton, buttonLook, DialogPalette::accent, DialogPalette::card);
    sendButton.getProperties().set ("isPrimary", true);

    cancelButton.onClick = [this] { cancelAndHide(); };
    // A text field takes Escape before the card sees it and reports it later from the message
    // queue; by then the card may already be closed (Cancel clicked meanwhile), so only a card
    // still shown is cancelled.
    for (auto* editor : { &emailEditor, &descriptionEditor })
        editor->onEscapeKey = [this] {
            if (isVisible())
                cancelAndHide();
        };
    sendButton.onClick = [this] { sendRequest(); };

    addAndMakeVisible (emailEditor);
    addAndMakeVisible (descriptionEditor);
    addAndMakeVisible (attachmentToggle);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (sendButton);
    // Starts hidden; open() is the only place that shows it.
    setVisible (false);
}

SupportDialog::~SupportDialog()
{
    // Stops any request still in flight. The children then drop their look-and-feel pointers, so
    // none of them refers to a member look and feel while the members are destroyed.
    client->cancel();
    for (juce::Component* child :
         { (juce::Component*) &emailEditor, (juce::Component*) &descriptionEditor, (juce::Component*) &attachmentToggle,
           (juce::Component*) &cancelButton, (juce::Component*) &sendButton })
        child->setLookAndFeel (nullptr);
}

void SupportDialog::open (const juce::String& replyEmail)
{
    // Cancels any earlier request, so a late answer cannot land on the freshly reset form.
    client->cancel();

    emailEditor.setText (replyEmail.trim(), juce::dontSendNotification);
    descriptionEditor.clear();
    attachmentToggle.setToggleState (false, juce::dontSendNotification);
    statusText.clear();
    statusIsError = false;
    // Clearing sent, together with restoring the button labels below, undoes the locked "Sent"
    // state a previous success left behind.
    sent = false;

    cancelButton.setButtonText ("Cancel");
    sendButton.setButtonText ("Send to ZAVROK");
    setFormEnabled (true);

    setVisible (true);
    toFront (false);
    // Focus is taken only when the card is actually on screen, because a component that is not
    // showing cannot take keyboard focus.
    if (isShowing())
        emailEditor.grabKeyboardFocus();
    repaint();
}

void SupportDialog::sendRequest()
{
    // Allows one request at a time, and no further request after a success until open() resets
    // sent.
    if (client->isThreadRunning() || sent)
        return;

    const auto email = emailEditor.getText().trim();
    const auto description = descriptionEditor.getText().trim();

    // The email is checked before the description. Each failure points focus at the field that
    // caused it and leaves the form enabled.
    if (! juce::URL::isProbablyAnEmailAddress (email))
    {
        setStatus ("Enter a valid reply email.", true);
        if (isShowing())
            emailEditor.grabKeyboardFocus();
        return;
    }
    // Length is measured after trimming, so "  too short " counts as 9 characters and is rejected.
    if (description.length() < 10)
    {
        setStatus ("Describe the issue in at least 10 characters.", true);
        if (isShowing())
            descriptionEditor.grabKeyboardFocus();
        return;
    }

    juce::String projectJson;
    if (attachmentToggle.getToggleState())
    {
        // A missing callback and an empty snapshot both count as failure. With a problem text of
        // "Disk full", the status reads "The current project could not be captured. Disk full".
        projectJson = getProjectJson != nullptr ? getProjectJson().trim() : juce::String();
        if (projectJson.isEmpty())
        {
            const auto problem = getProjectJsonProblem != nullptr ? getProjectJsonProblem() : juce::String();
            setStatus ("The current project could not be captured." + (problem.isEmpty() ? juce::String() : " " + problem), true);
            return;
        }
    }

    SupportRequestClient::Request request;
    request.replyEmail = email;
    request.message = description;
    request.productId = config.productId;
    request.productName = config.productName;
    request.version = config.version;
    request.platform = SupportRequestClient::getPlatformName();
    request.pluginFormat = config.pluginFormat;
    request.projectJson = projectJson;

    // The form is disabled before start so a second click cannot send twice. Cancel is left out of
    // setFormEnabled, so it stays usable while the request is sending.
    setFormEnabled (false);
    setStatus ("Sending securely...", false);

    // The answer may come after the dialog is gone; the client also drops it after a cancel.
    juce::Component::SafePointer<SupportDialog> safeThis (this);
    const bool started = client->start (std::move (request), [safeThis] (const SupportResponse& response) {
        if (safeThis != nullptr)
            safeThis->showResult (response);
    });
    // If the client refuses to start, the form is re-enabled so the user can try again.
    if (! started)
    {
        setFormEnabled (true);
        setStatus ("A support request is already being sent.", true);
    }
}

void SupportDialog::showResult (const SupportResponse& response)
{
    // The form is enabled first so a failure leaves it editable. On success it is disabled again
    // and sent stays true, which blocks sendRequest() until open().
    setFormEnabled (true);
    sent = response.ok;

    if (response.ok)
    {
        cancelButton.setButtonText ("Close");
        sendButton.setButtonText ("Sent");
        setFormEnabled (false);
        // Appends the server's reference when one is given, e.g. "Message sent. Reference: "
        // followed by the id.
        setStatus (response.requestId.isEmpty() ? juce::String ("Message sent.") : "Message sent. Reference: " + response.requestId, false);
    }
    else
    {
        // The client's message is shown unchanged, and the form stays enabled for a retry.
        setStatus (response.message, true);
    }
}

void SupportDialog::cancelAndHide()
{
    // Cancelling the request also means its callback no longer reaches the dialog.
    client->cancel();
    setVisible (false);
    if (onClose != nullptr)
        onClose();
}

bool SupportDialog::keyPressed (const juce::KeyPress& key)
{
    if (key.isKeyCode (juce::KeyPress::escapeKey))
    {
        cancelAndHide();
        return true;
    }
    // Other keys pass on to the parent.
    return false;
}

void SupportDialog::setStatus (const juce::String& text, bool isError)
{
    statusText = text;
    statusIsError = isError;
    // Only the status row is repainted, so layout must already hold its rectangle.
    repaint (layout.status);
}

void SupportDialog::setFormEnabled (bool enabled)
{
    for (juce::Component* control : { (juce::Component*) &emailEditor, (juce::Component*) &descriptionEditor,
                                      (juce::Component*) &attachmentToggle, (juce::Component*) &sendButton })
        control->setEnabled (enabled);
}

// For bounds of 600x400 at the origin, the available area is 584x384. The card is 520x314 at (40,
// 43), with a 40-high header and a 42-high footer. The rows then get a budget of 216 against 208
// nominal, so everything fits. On a shorter card the last rows (status, then note) shrink to zero
// first.
SupportDialog::Layout SupportDialog::layoutFor (juce::Rectangle<int> bounds)
{
    Layout l;
    const int availableWidth = juce::jmax (bounds.getWidth() - 16, 0);
    const int availableHeight = juce::jmax (bounds.getHeight() - 16, 0);
    const int cardWidth = juce::jmin (availableWidth, 520);
    const int cardHeight = juce::jmin (availableHeight, 314);
    l.card = { bounds.getX() + 8 + (availableWidth - cardWidth) / 2, bounds.getY() + 8 + (availableHeight - cardHeight) / 2, cardWidth,
               cardHeight };

    // Header and footer are clamped so that together they never exceed the card height.
    const int headerHeight = juce::jmin (cardHeight, 40);
    const int footerHeight = juce::jmin (cardHeight - headerHeight, 42);
    l.header = l.card.withHeight (headerHeight);
    l.footer = { l.card.getX(), l.card.getBottom() - footerHeight, cardWidth, footerHeight };

    const int innerLeft = l.card.getX() + 16;
    const int innerWidth = juce::jmax (cardWidth - 32, 0);

    RowTaker rows { innerLeft, l.card.getY() + headerHeight + 8, innerWidth,
                    juce::jmax (0, cardHeight - headerHeight - footerHeight - 16) };
    l.emailLabel = rows.take (15);
    l.email = rows.take (25);
    rows.take (5);
    l.descriptionLabel = rows.take (15);
    l.description = rows.take (68);
    rows.take (5);
    l.attachment = rows.take (22);
    rows.take (3);
    l.note = rows.take (32);
    l.status = rows.take (18);

    const int buttonTop = l.footer.getY() + 6;
    const int buttonHeight = juce::jmax (footerHeight - 12, 0);
    // With an inner width of 488, Send sits at x 428 with width 116 and Cancel at x 344 with width
    // 76. When there is not enough room for Cancel, its width drops to 0.
    const int sendWidth = juce::jmin (innerWidth, 116);
    l.send = { innerLeft + innerWidth - sendWidth, buttonTop, sendWidth, buttonHeight };
    const int cancelWidth = juce::jmax (0, juce::jmin (innerWidth - sendWidth - 8, 76));
    l.cancel = { l.send.getX() - 8 - cancelWidth, buttonTop, cancelWidth, buttonHeight };
    return l;
}

void SupportDialog::resized()
{
    // Stored so that paint() and setStatus() use the same rectangles as the child controls.
    layout = layoutFor (getLocalBounds());
    emailEditor.setBounds (layout.email);
    descriptionEditor.setBounds (layout.description);
    attachmentToggle.setBounds (layout.attachment);
    cancelButton.setBounds (layout.cancel);
    sendButton.setBounds (layout.send);
}

void SupportDialog::paint (juce::Graphics& g)
{
    dialogs::paintCard (g, getLocalBounds(), layout.card, layout.header);
    // The outline is drawn on the inset card rectangle returned by the shared helper.
    const auto card = dialogs::insetBounds (layout.card);

    g.setColour (c (DialogPalette::text));
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("Contact support", layout.card.getX() + 16, layout.card.getY(), juce::jmax (layout.card.getWidth() - 32, 0),
                layout.header.getHeight(), juce::Justification::centredLeft, true);

    // The footer tint and its 1-pixel top rule are drawn only when the footer has height.
    if (! layout.footer.isEmpty())
    {
        g.setColour (c (DialogPalette::footer).withMultipliedAlpha (0.78f));
        g.fillRect (layout.footer);
        g.setColour (c (DialogPalette::outline).withMultipliedAlpha (0.40f));
        g.fillRect (layout.footer.withHeight (1));
    }

    g.setColour (c (DialogPalette::mutedText));
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText ("Reply email", layout.emailLabel, juce::Justification::centredLeft, true);
    g.drawText ("What happened?", layout.descriptionLabel, juce::Justification::centredLeft, true);

    // The note wraps by word to the row width and is clipped to the row. It is drawn in an area at
    // least as tall as the text, so lines keep their full size and the overflow is simply cut off.
    if (! layout.note.isEmpty())
    {
        juce::AttributedString note;
        note.append (privacyNote, juce::Font (11.5f), c (DialogPalette::mutedText));
        note.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout text;
        text.createLayout (note, (float) juce::jmax (1, layout.note.getWidth()));
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (layout.note);
        text.draw (g, layout.note.toFloat().withHeight (juce::jmax ((float) layout.note.getHeight(), text.getHeight())));
    }

    // The status is drawn only when there is text and the layout left room for its row.
    if (statusText.isNotEmpty() && ! layout.status.isEmpty())
    {
        g.setColour (c (statusIsError ? DialogPalette::error : DialogPalette::accent));
        g.setFont (juce::Font (11.5f, juce::Font::bold));
        g.drawText (statusText, layout.status, juce::Justification::centredLeft, true);
    }

    // The card outline is drawn last so it sits over the header and footer fills.
    g.setColour (c (DialogPalette::outline));
    g.drawRoundedRectangle (card, 6.0f, 2.0f);
}
} // namespace zavrok
