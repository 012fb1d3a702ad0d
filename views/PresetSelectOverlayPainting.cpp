// How the pattern browser draws: the dimmed backdrop and its panel, and the look of its buttons.
#include "views/PresetSelectOverlay.h"

#include "kit/ui/FocusMark.h"
#include "views/EditorPalette.h"
#include "views/OverlayCardLook.h"

namespace
{
// The "USER" badge of a user pattern: a blue tint, outline and text.
constexpr juce::uint32 userBadgeBlue = 0xff8aadf4;
constexpr juce::uint32 userBadgeText = 0xff96b5f5;

// A button counts as accented only through the alpha of its browserAccentColourId colour. A
// transparent accent turns off the stripe, the thicker outline, the wider text inset and the bold
// font all at once.
bool hasAccent (const juce::Component& button) { return button.findColour (PresetSelectOverlay::browserAccentColourId).getAlpha() != 0; }

// Hover keeps 25/27 of each channel's distance from 255, then pressing scales the channel by
// 10/11, and alpha is kept. For a channel of 100 with both set: 255 - 155 * 0.926 = 111.5, cut to
// 111, then 111 * 0.909 = 100.9, cut to 100.
juce::Colour hoverShade (juce::Colour colour, bool highlighted, bool down)
{
    int channel[3] = { colour.getRed(), colour.getGreen(), colour.getBlue() };
    for (auto& c : channel)
    {
        if (highlighted)
            c = (int) (255.0 - (255.0 - c) * 0.9259259);
        if (down)
            c = (int) (c * 0.9090909);
    }
    return juce::Colour ((juce::uint8) channel[0], (juce::uint8) channel[1], (juce::uint8) channel[2], colour.getAlpha());
}
} // namespace

void PresetSelectOverlay::BrowserButtonLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                                                          bool highlighted, bool down)
{
    const float w = (float) button.getWidth(), h = (float) button.getHeight();
    // The face is inset by half a pixel on each side so the centred outline stroke stays inside
    // the button. jmax keeps a zero-sized button from giving a negative rectangle.
    const auto face = juce::Rectangle<float> (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f));
    const auto fill = hoverShade (button.findColour (juce::TextButton::buttonColourId), highlighted, down);
    g.setColour (fill);
    g.fillRoundedRectangle (face, 6.0f);

    const bool accent = hasAccent (button);
    if (accent)
    {
        g.setColour (button.findColour (browserAccentColourId));
        // The accent stripe is 3 pixels wide on the left edge and sits 4 pixels inside the face at
        // top and bottom. A 30-pixel button gets a stripe from y 4.5 to 25.5.
        g.fillRoundedRectangle ({ 0.5f, 4.5f, 3.0f, juce::jmax (0.0f, h - 1.0f - 8.0f) }, 1.5f);
    }

    g.setColour (button.findColour (browserOutlineColourId));
    g.drawRoundedRectangle (face, 6.0f, accent ? 1.4f : 1.0f);

    if (zavrok::FocusMark::isShownOn (button))
        zavrok::FocusMark::drawOver (g, button, button.getLocalBounds().toFloat(), 6.0f, fill);
}

void PresetSelectOverlay::BrowserButtonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool accent = hasAccent (button);
    const int w = button.getWidth(), h = button.getHeight();
    auto area = accent ? juce::Rectangle<int> (10, 1, juce::jmax (0, w - 20), juce::jmax (0, h - 2))
                       : juce::Rectangle<int> (8, 1, juce::jmax (0, w - 16), juce::jmax (0, h - 2));
    // jmin stops the width from going negative. A 100-wide plain button's text area of 84 becomes
    // 36.
    if ((bool) button.getProperties()["hasUserBadge"])
        area.setWidth (area.getWidth() - juce::jmin (area.getWidth(), 48));

    g.setColour (button.findColour (juce::TextButton::textColourOffId));
    g.setFont (accent ? juce::Font (13.0f, juce::Font::bold) : juce::Font (12.5f));
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centredLeft, 1);
}

void PresetSelectOverlay::PatternButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    juce::TextButton::paintButton (g, highlighted, down);
    if (! isUserPattern)
        return;

    const int w = getWidth(), h = getHeight();
    const int badge = juce::jmin (w, 44);
    // The badge is at most 44 wide at the right edge, inset 4 sideways and 6 vertically. At 200 by
    // 32 the pill spans x 160 to 196 and y 6 to 26.
    const auto area = juce::Rectangle<int> (w - badge + 4, 6, juce::jmax (0, badge - 8), juce::jmax (0, h - 12)).toFloat();
    g.setColour (juce::Colour (EditorPalette::withAlpha (userBadgeBlue, highlighted || down ? 0x3d : 0x29)));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (juce::Colour (EditorPalette::withAlpha (userBadgeBlue, 0xc7)));
    g.drawRoundedRectangle (area, 6.0f, 1.1f);
    g.setColour (juce::Colour (userBadgeText));
    g.setFont (juce::Font (8.5f, juce::Font::bold));
    g.drawText ("USER", juce::Rectangle<int> (w - badge + 7, 6, juce::jmax (0, badge - 14), juce::jmax (0, h - 12)),
                juce::Justification::centred, false);
}

void PresetSelectOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    const int panelWidth = juce::jmax (0, w - 80), panelHeight = juce::jmax (0, h - 80);

    OverlayCardLook::paintCard (g, getLocalBounds(), { 40, 40, panelWidth, panelHeight }, 55, title, 24.0f);

    // Content starts 25 pixels inside the panel, so its width is w - 130. At w 600 it is 470:
    // categories 240, gap 18, and the list heading at x 323, 212 wide.
    const int innerWidth = w > 80 ? juce::jmax (0, w - 130) : 0;
    const int categoriesWidth = juce::jmin (240, innerWidth);
    const int gap = juce::jmin (18, innerWidth - categoriesWidth);
    const int belowHeader = h > 80 ? h - 135 : -55;
    // The heading is 16 high unless fewer than 48 pixels lie below the header. At h 400 it is 16,
    // at h 170 it is 3, and at h 80 or below it is 0.
    const int headingHeight = juce::jmin (16, juce::jmax (0, juce::jmax (0, belowHeader) - 32));
    g.setColour (EditorPalette::subtext);
    g.setFont (juce::Font (10.5f, juce::Font::bold));
    g.drawText ("CATEGORIES", 65, 111, categoriesWidth, headingHeight, juce::Justification::centredLeft, true);
    g.drawText (showingRecent ? "RECENT" : "PATTERNS", 65 + categoriesWidth + gap, 111, innerWidth - categoriesWidth - gap, headingHeight,
                juce::Justification::centredLeft, true);

    g.setColour (EditorPalette::mutedOutline);
    g.drawRoundedRectangle (juce::Rectangle<int> (41, 41, juce::jmax (0, panelWidth - 2), juce::jmax (0, panelHeight - 2)).toFloat(), 6.0f,
                            2.0f);
}
