/*
 * Drives the unsaved-changes card in two modes chosen by saveAsForm: the row of choices, and the
 * Save As form for a copy's name and description. show stores the window's three actions and the
 * proposed copy text and picks the message. resized sets every child's visibility and position
 * from saveAsForm and canSaveInPlace, while getCardBounds sizes the card from saveAsForm alone. A
 * saving action's returned text closes the card when empty and otherwise stays in errorLabel.
 * Discard closes the card before its action runs, and close drops all three actions.
 */
#include "views/ProjectDirtyOverlay.h"

#include "views/EditorPalette.h"

#include "views/OverlayCardLook.h"

// The form parts start hidden via addChildComponent, and resized decides which set is shown.
ProjectDirtyOverlay::ProjectDirtyOverlay() : OverlayCard ("Unsaved Project")
{
    messageLabel.setColour (juce::Label::textColourId, EditorPalette::text);
    messageLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (messageLabel);

    styleOverlayFieldLabel (nameLabel);
    addChildComponent (nameLabel);
    styleProjectFormEditor (nameField, false);
    // Only the name field submits on Return. Both fields close on Escape and clear a shown form
    // error as the user edits.
    nameField.onReturnKey = [this] { submitCopy(); };
    nameField.onEscapeKey = [this] { close(); };
    nameField.onTextChange = [this] { clearFormError(); };
    nameField.setInputFilter (&nameLimit, false);
    addChildComponent (nameField);

    styleOverlayFieldLabel (descriptionLabel);
    addChildComponent (descriptionLabel);
    styleProjectFormEditor (descriptionField, true);
    descriptionField.onEscapeKey = [this] { close(); };
    descriptionField.onTextChange = [this] { clearFormError(); };
    descriptionField.setInputFilter (&descriptionLimit, false);
    addChildComponent (descriptionField);

    errorLabel.setColour (juce::Label::textColourId, EditorPalette::red);
    errorLabel.setFont (juce::Font (12.0f, juce::Font::bold));
    errorLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (errorLabel);

    styleOverlayActionButton (saveAndLoadButton, "Save & Load");
    addCardButton (
        saveAndLoadButton, [this] { saveAndLoad(); }, false);

    styleOverlayPlainButton (saveAsButton, "Save As...");
    addCardButton (saveAsButton, [this] { showSaveAsForm(); });

    styleOverlayActionButton (saveCopyButton, "Save Copy & Load");
    addCardButton (
        saveCopyButton, [this] { submitCopy(); }, false);

    styleOverlayDangerButton (discardButton, "Discard & Load");
    addCardButton (discardButton, [this] { discardAndLoad(); });
}

void ProjectDirtyOverlay::show (const juce::String& currentName, bool canSaveCurrentInPlace, const juce::String& proposedCopyName,
                                const juce::String& proposedCopyDescription, std::function<juce::String()> saveAndLoadAction,
                                std::function<juce::String (const juce::String&, const juce::String&)> saveCopyAndLoadAction,
                                std::function<void()> discardAndLoadAction, bool reloadsCurrent)
{
    title = "Unsaved Project";
    canSaveInPlace = canSaveCurrentInPlace;
    copyName = proposedCopyName;
    copyDescription = proposedCopyDescription;
    onSaveAndLoad = std::move (saveAndLoadAction);
    onSaveCopyAndLoad = std::move (saveCopyAndLoadAction);
    onDiscardAndLoad = std::move (discardAndLoadAction);
    saveAsForm = false;
    errorLabel.setText ({}, juce::dontSendNotification);
    // Loading the open project's own file again is no other project: it goes back to what was saved.
    const bool named = currentName.trim().isNotEmpty();
    // A blank or whitespace-only name gives the generic text whatever reloadsCurrent says. A
    // project named "Demo" with reloadsCurrent set asks about loading its saved version again.
    messageLabel.setText (named && reloadsCurrent ? "Save changes to \"" + currentName + "\" before loading its saved version again?"
                              : named             ? "Save changes to \"" + currentName + "\" before loading another project?"
                                                  : juce::String ("Save this unsaved project before loading another project?"),
                          juce::dontSendNotification);
    showOverParent (*this);
}

void ProjectDirtyOverlay::close()
{
    setVisible (false);
    // With the actions dropped, a later key or button finds none and does nothing.
    onSaveAndLoad = nullptr;
    onSaveCopyAndLoad = nullptr;
    onDiscardAndLoad = nullptr;
}

void ProjectDirtyOverlay::showSaveAsForm()
{
    saveAsForm = true;
    title = "Save Project As";
    messageLabel.setText ({}, juce::dontSendNotification);
    nameField.setText (copyName, false);
    descriptionField.setText (copyDescription, false);
    errorLabel.setText ({}, juce::dontSendNotification);
    // resized is called directly because the card's size and the visible children depend on
    // saveAsForm, not on a change of bounds.
    resized();
    nameField.grabKeyboardFocus();
    nameField.selectAll();
    repaint();
}

void ProjectDirtyOverlay::submitCopy()
{
    const auto name = nameField.getText().trim();
    if (name.isEmpty())
    {
        errorLabel.setText ("Project name required.", juce::dontSendNotification);
        return;
    }
    // A copy: the action may show this overlay again and replace its actions.
    auto action = onSaveCopyAndLoad;
    if (! action)
        return;
    // The action may delete this overlay. If it does, the SafePointer turns null and the result is
    // not shown.
    juce::Component::SafePointer<ProjectDirtyOverlay> alive (this);
    const auto error = action (name, descriptionField.getText().trim());
    if (alive != nullptr)
        showResult (error);
}

void ProjectDirtyOverlay::saveAndLoad()
{
    // The action is copied as in submitCopy, so the function being run survives the action
    // replacing or clearing onSaveAndLoad.
    auto action = onSaveAndLoad;
    if (! action)
        return;
    juce::Component::SafePointer<ProjectDirtyOverlay> alive (this);
    const auto error = action();
    if (alive != nullptr)
        showResult (error);
}

void ProjectDirtyOverlay::showResult (const juce::String& error)
{
    if (error.isEmpty())
        close();
    else
        errorLabel.setText (error, juce::dontSendNotification);
}

void ProjectDirtyOverlay::discardAndLoad()
{
    // Closing before the action runs lets the action show this overlay again without it being
    // hidden afterwards. Discarding returns no error to show.
    auto action = std::move (onDiscardAndLoad);
    onDiscardAndLoad = nullptr;
    close();
    if (action)
        action();
}

void ProjectDirtyOverlay::clearFormError()
{
    if (saveAsForm)
        errorLabel.setText ({}, juce::dontSendNotification);
}

juce::Rectangle<int> ProjectDirtyOverlay::getCardBounds() const
{
    // The choice mode always gets a height of 220, because both clamp bounds meet there; the form
    // grows from 220 to 380. Width follows the overlay less 80, kept between 360 and 560 or 690,
    // so a 300-wide overlay still gets a 360-wide card.
    const int width = juce::jmin (juce::jmax (getWidth() - 80, 360), saveAsForm ? 560 : 690);
    const int height = juce::jmin (juce::jmax (getHeight() - 80, 220), saveAsForm ? 380 : 220);
    return OverlayCardLook::centredCard (getLocalBounds(), width, height);
}

void ProjectDirtyOverlay::resized()
{
    // Visibility is set on every layout, so any change of saveAsForm or canSaveInPlace must be
    // followed by resized.
    const bool choice = ! saveAsForm;
    messageLabel.setVisible (choice);
    for (auto* formPart : std::initializer_list<juce::Component*> { &nameLabel, &nameField, &descriptionLabel, &descriptionField })
        formPart->setVisible (saveAsForm);
    saveAndLoadButton.setVisible (choice && canSaveInPlace);
    saveAsButton.setVisible (choice);
    discardButton.setVisible (choice);
    saveCopyButton.setVisible (saveAsForm);
    cancelButton.setVisible (true);
    errorLabel.setVisible (true);

    auto card = getCardBounds();
    card.removeFromTop (juce::jmin (getHeaderHeight(), card.getHeight()));
    auto body = card.reduced (25, 18);
    juce::Rectangle<int> footer;

    if (choice)
    {
        // The choice layout is cut from the bottom: error 22, gap 12, button row 34, gap 18. The
        // message then takes the top, at most 54 high.
        errorLabel.setBounds (body.removeFromBottom (22));
        body.removeFromBottom (12);
        footer = body.removeFromBottom (34);
        body.removeFromBottom (18);
        messageLabel.setBounds (body.removeFromTop (juce::jmin (body.getHeight(), 54)));
    }
    else
    {
        footer = body.removeFromBottom (34);
        body.removeFromBottom (18);
        // The form keeps the button row at the bottom and stacks name, description and error from
        // the top.
        layOutField (body, nameLabel, nameField, 34);
        body.removeFromTop (12);
        layOutField (body, descriptionLabel, descriptionField, 116);
        body.removeFromTop (8);
        errorLabel.setBounds (body.removeFromTop (22));
    }

    auto buttons = footer.reduced (0, 1);
    // Buttons are cut from the right: Cancel 82, then Discard 136, Save As 104 and Save & Load
    // 118, with 10 between. All four take 470 of the 640 a 690-wide card leaves; on a narrower
    // card removeFromRight gives the leftmost button whatever remains.
    cancelButton.setBounds (buttons.removeFromRight (82));
    buttons.removeFromRight (10);
    if (choice)
    {
        discardButton.setBounds (buttons.removeFromRight (136));
        buttons.removeFromRight (10);
        saveAsButton.setBounds (buttons.removeFromRight (104));
        if (canSaveInPlace)
        {
            buttons.removeFromRight (10);
            saveAndLoadButton.setBounds (buttons.removeFromRight (118));
        }
        else
        {
            saveAndLoadButton.setBounds ({});
        }
    }
    else
    {
        saveCopyButton.setBounds (buttons.removeFromRight (158));
    }
}

bool ProjectDirtyOverlay::confirmKeyPressed()
{
    // In the choice mode the confirm key is left unhandled here. In the form it submits the copy.
    if (! saveAsForm)
        return false;
    submitCopy();
    return true;
}
