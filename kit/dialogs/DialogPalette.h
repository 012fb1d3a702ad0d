#pragma once

#include <juce_graphics/juce_graphics.h>

namespace zavrok
{
// The colours of the kit's dialogs (support form, welcome card). The welcome card has no error
// text; it uses linkHover for its link under the pointer instead.
struct DialogPalette
{
    static constexpr juce::uint32 accent = 0xff8bd5ca; // primary button, status, focus rings
    static constexpr juce::uint32 outline = 0xff5b6078; // card, inputs, buttons, separators
    static constexpr juce::uint32 error = 0xffed8796; // status text of a failure
    static constexpr juce::uint32 linkHover = 0xff39c5cf; // the welcome card's link under the pointer
    static constexpr juce::uint32 card = 0xff181926; // card background, primary button text
    static constexpr juce::uint32 footer = 0xff24273a; // footer band
    static constexpr juce::uint32 header = 0xff1e2030; // header band, input background
    static constexpr juce::uint32 hover = 0xff30364a; // hover and press mix, hovered toggle box
    static constexpr juce::uint32 mutedText = 0xffa5adcb; // labels, notes, placeholders
    static constexpr juce::uint32 control = 0xff2b3042; // secondary button, toggle box
    static constexpr juce::uint32 backdrop = 0xd8070911; // over the whole editor
    static constexpr juce::uint32 text = 0xffcad3f5; // titles, input text, toggle text

    static juce::Colour colour (juce::uint32 argb) { return juce::Colour (argb); }
};
} // namespace zavrok
