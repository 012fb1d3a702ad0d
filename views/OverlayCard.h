#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The frame every small in-window dialog shares: it covers its whole parent, paints the scrim, the
// card with its header band and title and, last, the outline, and turns a plain Escape or Return
// into dismiss() and confirmKeyPressed(). A dialog says where its card lies and adds its own
// children and texts. Created hidden; message thread.
class OverlayCard : public juce::Component
{
public:
    explicit OverlayCard (const juce::String& initialTitle);

    juce::String title;
    // Every card's Cancel: dismisses it, as Escape does.
    juce::TextButton cancelButton { "Cancel" };

    virtual juce::Rectangle<int> getCardBounds() const = 0;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    // The button that Return presses while the card itself holds the keys wears the focus mark
    // then; these repaint it when the card takes or gives up the keys.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

protected:
    // Covers the parent, shows the card in front, lays it out and gives `firstFocus` the keyboard.
    void showOverParent (juce::Component& firstFocus);

    virtual int getHeaderHeight() const { return 55; }
    virtual float getTitleHeight() const { return 23.0f; }
    // Adds a button of the card, shown or hidden, that runs `onClick`.
    void addCardButton (juce::TextButton& button, std::function<void()> onClick, bool visible = true);
    // A caption 18 px high, a 4-px gap and its field `fieldHeight` high, taken from the top of `body`.
    static void layOutField (juce::Rectangle<int>& body, juce::Component& caption, juce::Component& field, int fieldHeight);

    // What the dialog draws on the card under the outline, beyond its children.
    virtual void paintCardContent (juce::Graphics&, juce::Rectangle<int> /*card*/) {}

    // Escape closes the dialog the way its Cancel does.
    virtual void dismiss() = 0;
    // Return; false leaves the key to the focused child or the parent.
    virtual bool confirmKeyPressed() = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OverlayCard)
};
