/*
 * Collects a name, or a name and a category, in a card drawn over the window and hands the trimmed
 * text to the callback of the current mode. showRename and showSaveUserPattern set the title,
 * caption, texts and userPatternMode, and both end in showCommon. validate is reached from Return
 * in the field, the submit button and the confirm key: it either writes an error into the card or
 * hides the card and calls the callback. userPatternMode and whether errorLabel holds text decide
 * the card height and which rows resized lays out.
 */
#include "views/ChainNameOverlay.h"

#include "views/EditorPalette.h"

#include "views/OverlayCardLook.h"

// The title "Add Pattern" lasts only until the first show, since both show methods replace it.
ChainNameOverlay::ChainNameOverlay() : OverlayCard ("Add Pattern")
{
    styleOverlayFieldLabel (categoryLabel);
    addAndMakeVisible (categoryLabel);

    categoryBox.setEditableText (true);
    styleOverlayComboBox (categoryBox, EditorPalette::teal);
    addAndMakeVisible (categoryBox);

    styleOverlayFieldLabel (nameLabel);
    addAndMakeVisible (nameLabel);

    styleProjectFormEditor (nameField, false);
    nameField.setFont (juce::Font (16.0f));
    // Return in the field submits just like the button does, while Escape hides the card without
    // calling any callback.
    nameField.onReturnKey = [this] { validate(); };
    nameField.onEscapeKey = [this] { setVisible (false); };
    nameField.setInputFilter (&nameLimit, false);
    addAndMakeVisible (nameField);

    errorLabel.setColour (juce::Label::textColourId, EditorPalette::peach);
    errorLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (errorLabel);

    styleOverlayActionButton (submitButton, "Add");
    addCardButton (submitButton, [this] { validate(); });
}

void ChainNameOverlay::showRename (const juce::String& newTitle, const juce::String& buttonText, const juce::String& fieldLabel,
                                   const juce::String& currentName)
{
    title = newTitle;
    // An empty caption means paintCardContent draws nothing and resized reserves no 20 px caption
    // row.
    caption = {};
    // With the mode off, the category row is neither laid out nor checked, and onNameEntered is
    // the callback used.
    userPatternMode = false;
    categoryLabel.setVisible (false);
    categoryBox.setVisible (false);
    nameLabel.setText (fieldLabel, juce::dontSendNotification);
    submitButton.setButtonText (buttonText);
    // The false keeps the field from sending a text-change message for this programmatic text.
    nameField.setText (currentName, false);
    errorLabel.setText ({}, juce::dontSendNotification);
    showCommon();
}

void ChainNameOverlay::showSaveUserPattern (const juce::String& newTitle, const juce::String& buttonText, const juce::String& currentName,
                                            const juce::String& currentCategory, const juce::StringArray& categories)
{
    title = newTitle;
    caption = "USER PATTERN";
    userPatternMode = true;
    nameLabel.setText ("Name", juce::dontSendNotification);
    submitButton.setButtonText (buttonText);
    nameField.setText (currentName, false);
    errorLabel.setText ({}, juce::dontSendNotification);

    // Item ids start at 1 and advance only for kept entries, so blank categories leave no gaps:
    // {"Rock", " ", "Funk"} gives Rock=1, Funk=2.
    categoryBox.clear (juce::dontSendNotification);
    int itemId = 1;
    for (const auto& category : categories)
        if (category.trim().isNotEmpty())
            categoryBox.addItem (category, itemId++);
    // The box is editable, so the current category shows as text even when it is not one of the
    // listed items.
    categoryBox.setText (currentCategory, juce::dontSendNotification);
    categoryLabel.setVisible (true);
    categoryBox.setVisible (true);
    showCommon();
}

void ChainNameOverlay::showCommon()
{
    showOverParent (nameField);
    // With everything selected, typing replaces the old name instead of appending to it.
    nameField.selectAll();
}

void ChainNameOverlay::validate()
{
    // A name of only spaces trims to empty and is refused the same as no name.
    const auto name = nameField.getText().trim();
    if (name.isEmpty())
    {
        errorLabel.setText ("Name cannot be empty.", juce::dontSendNotification);
        // In rename mode getCardBounds grows from 162 to 192 once the error has text, so the
        // layout must be redone here.
        resized();
        repaint();
        return;
    }

    // The category is read in both modes but checked and passed on only in user-pattern mode.
    const auto category = categoryBox.getText().trim();
    if (userPatternMode && category.isEmpty())
    {
        errorLabel.setText ("Category cannot be empty.", juce::dontSendNotification);
        resized();
        repaint();
        return;
    }

    // The card is hidden before the callback runs, so the callback sees it closed.
    setVisible (false);
    // Copies: the callback may show this overlay again and install a new one.
    if (userPatternMode)
    {
        if (auto callback = onUserPatternEntered)
            callback (name, category);
    }
    else if (auto callback = onNameEntered)
    {
        callback (name);
    }
}

juce::Rectangle<int> ChainNameOverlay::getCardBounds() const
{
    // User-pattern mode always reserves the error row, so its height stays at 265. In rename mode,
    // a window 500 high gives min(max(420,180),162) = 162 without an error.
    const int maxHeight = userPatternMode ? 265 : (errorLabel.getText().isNotEmpty() ? 192 : 162);
    // The width is held between 320 and 460: a window 600 wide gives min(520,460) = 460, and one
    // 350 wide gives max(270,320) = 320.
    const int width = juce::jmin (juce::jmax (getWidth() - 80, 320), 460);
    const int height = juce::jmin (juce::jmax (getHeight() - 80, 180), maxHeight);
    return OverlayCardLook::centredCard (getLocalBounds(), width, height);
}

void ChainNameOverlay::resized()
{
    auto card = getCardBounds();
    auto header = card.removeFromTop (juce::jmin (getHeaderHeight(), card.getHeight()));

    // From the right edge: cancel at 76 px, an 8 px gap, then submit at 64 px.
    auto buttonRow = header.reduced (25, 16);
    cancelButton.setBounds (buttonRow.removeFromRight (76));
    buttonRow.removeFromRight (8);
    submitButton.setBounds (buttonRow.removeFromRight (64));

    auto body = card.reduced (25, userPatternMode ? 16 : 25);
    if (caption.isNotEmpty())
        body.removeFromTop (20);

    // In user-pattern mode the error row is kept even when empty, which matches the fixed 265
    // height.
    if (userPatternMode || errorLabel.getText().isNotEmpty())
    {
        errorLabel.setBounds (body.removeFromBottom (22));
        body.removeFromBottom (8);
    }
    else
    {
        errorLabel.setBounds ({});
    }

    if (userPatternMode)
    {
        layOutField (body, categoryLabel, categoryBox, 34);
        body.removeFromTop (12);
    }
    layOutField (body, nameLabel, nameField, 34);
}

void ChainNameOverlay::paintCardContent (juce::Graphics& g, juce::Rectangle<int> card)
{
    if (caption.isEmpty())
        return;
    g.setColour (EditorPalette::subtext);
    g.setFont (g.getCurrentFont().withHeight (10.5f));
    // The caption is at most 16 px tall and shrinks to 0 when the body below the header is under
    // 32 px. For example, a 265 card with a 60 px header gives 205 − 32, which is capped to 16.
    const int captionHeight = juce::jmin (juce::jmax (juce::jmax (card.getHeight() - getHeaderHeight(), 0) - 32, 0), 16);
    g.drawText (caption, juce::Rectangle<int> (card.getX() + 25, card.getY() + 71, juce::jmax (card.getWidth() - 50, 0), captionHeight),
                juce::Justification::centredLeft, true);
}

bool ChainNameOverlay::confirmKeyPressed()
{
    validate();
    // Returns true so the key counts as handled even when validation refused the input.
    return true;
}
