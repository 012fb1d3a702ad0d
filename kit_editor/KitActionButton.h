#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A kit page action button ("+ New kit", "Save", "Cancel" ...) whose press follows the pointer as
// the display reports it. JUCE's button asks for the pointer's live position whenever its state
// is refreshed between press and release (at every drag event, a focus change, an enablement or
// visibility refresh) and forgets the press when the pointer is elsewhere by then. On a busy
// machine the message thread handles a click late, after the user's pointer has moved on (or the
// window's focus arrives between the press and the release), and the click was lost without a
// trace: the button had taken the focus and nothing happened. Here a press that the events report
// beginning and ending on the enabled button is a click; a drag that reports the pointer outside
// goes to JUCE's own handling, which lets go when the pointer really left (and takes the press
// back when it returns). Message thread.
class KitActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    bool pressedHere = false; // the last press the events reported began on this button
};
