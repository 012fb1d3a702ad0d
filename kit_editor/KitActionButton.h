#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A kit page action button ("+ New kit", "Save", "Cancel" ...) whose press follows the pointer as
// the display reports it. JUCE's button asks for the pointer's live position at every drag event
// (a small jitter, or the move JUCE itself sends after each event) and forgets the press when the
// pointer is elsewhere by then. On a busy machine the message thread handles a click late, after
// the user's pointer has moved on, and the click was lost without a trace: a drag that reports
// the pointer inside keeps the press. A drag that reports it outside goes to JUCE's own handling,
// which lets go when the pointer really left (and takes the press back when it returns).
// Message thread.
class KitActionButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    void mouseDrag (const juce::MouseEvent&) override;
};
