#pragma once

#include "kit/ui/FocusMark.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok
{
// A hyperlink that opens its address through the desktop opener (an argument list, no shell)
// instead of juce::URL::launchInDefaultBrowser, which hands the text to /bin/sh on Linux. An
// address the kit may not offer (see platform::openAddress) opens nothing.
// Both click forms open the address, whatever modifiers are held. It wears the focus mark.
class OpenerHyperlinkButton : public MarkedHyperlinkButton
{
public:
    OpenerHyperlinkButton (const juce::String& linkText, const juce::String& address);

    void setAddress (const juce::String& address);
    const juce::String& getAddress() const { return address; }

protected:
    void clicked() override;
    void clicked (const juce::ModifierKeys&) override { clicked(); }

private:
    juce::String address;
};
} // namespace zavrok
