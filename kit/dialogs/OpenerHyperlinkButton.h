#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace zavrok
{
// A hyperlink that opens its address through the desktop opener (an argument list, no shell)
// instead of juce::URL::launchInDefaultBrowser, which hands the text to /bin/sh on Linux. An
// address the kit may not offer (see platform::openAddress) opens nothing.
// Only clicked() is replaced; the modifier form stays JUCE's, which calls it.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Woverloaded-virtual")
class OpenerHyperlinkButton : public juce::HyperlinkButton
{
public:
    OpenerHyperlinkButton (const juce::String& linkText, const juce::String& address);

    void setAddress (const juce::String& address);
    const juce::String& getAddress() const { return address; }

protected:
    void clicked() override;

private:
    juce::String address;
};
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
} // namespace zavrok
