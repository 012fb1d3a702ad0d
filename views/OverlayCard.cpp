/*
 * The shared dialog frame: the constructor wires Cancel to dismiss() and leaves the card hidden
 * until showOverParent() sizes it to the parent, brings it forward, lays it out and focuses the
 * given child. paint() draws the scrim, card and title, then the dialog's own content, then the
 * outline last so it lies on top; keyPressed() sends a plain Escape to dismiss() and a plain
 * Return to confirmKeyPressed().
 */
#include "views/OverlayCard.h"

#include "views/OverlayCardLook.h"

OverlayCard::OverlayCard (const juce::String& initialTitle) : title (initialTitle)
{
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    styleOverlayPlainButton (cancelButton, "Cancel");
    addCardButton (cancelButton, [this] { dismiss(); });
    setVisible (false);
}

void OverlayCard::addCardButton (juce::TextButton& button, std::function<void()> onClick, bool visible)
{
    button.onClick = std::move (onClick);
    addChildComponent (button);
    button.setVisible (visible);
}

void OverlayCard::layOutField (juce::Rectangle<int>& body, juce::Component& caption, juce::Component& field, int fieldHeight)
{
    caption.setBounds (body.removeFromTop (18));
    body.removeFromTop (4);
    field.setBounds (body.removeFromTop (fieldHeight));
}

void OverlayCard::showOverParent (juce::Component& firstFocus)
{
    if (auto* parent = getParentComponent())
        setBounds (0, 0, parent->getWidth(), parent->getHeight());
    setVisible (true);
    toFront (true);
    // Called directly because setBounds sends no resize when the size is unchanged, and the
    // children must still be placed.
    resized();
    firstFocus.grabKeyboardFocus();
    repaint();
}

void OverlayCard::paint (juce::Graphics& g)
{
    const auto card = getCardBounds();
    OverlayCardLook::paintCard (g, getLocalBounds(), card, getHeaderHeight(), title, getTitleHeight());
    paintCardContent (g, card);
    OverlayCardLook::paintOutline (g, card);
}

bool OverlayCard::keyPressed (const juce::KeyPress& key)
{
    if (isPlainOverlayKey (key, juce::KeyPress::escapeKey))
    {
        dismiss();
        return true;
    }
    return isPlainOverlayKey (key, juce::KeyPress::returnKey) && confirmKeyPressed();
}
