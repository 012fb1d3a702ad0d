/*
 * Keeps the link's address apart from the base hyperlink, which is given an empty URL, and passes
 * a non-empty address to platform::openAddress when clicked.
 */
#include "kit/dialogs/OpenerHyperlinkButton.h"

#include "kit/platform/DesktopOpener.h"

namespace zavrok
{
OpenerHyperlinkButton::OpenerHyperlinkButton (const juce::String& linkText, const juce::String& a)
    : MarkedHyperlinkButton (linkText, juce::URL()), address (a)
{}

void OpenerHyperlinkButton::setAddress (const juce::String& a) { address = a; }

void OpenerHyperlinkButton::clicked()
{
    if (address.isNotEmpty())
        platform::openAddress (address);
}
} // namespace zavrok
