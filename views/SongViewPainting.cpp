/*
 * Draws the pieces that section tabs and chain slots share. paintItem layers one item from back to
 * front: body, hover, outline, then selection bar and playback in an order the look picks, then
 * edited mark, divider and name. Every colour passes through scaled, so one item alpha fades the
 * whole item together. The helpers keep no state of their own; each sets the colour or font it
 * needs on the Graphics before it draws.
 */
#include "views/SongViewPainting.h"

namespace SongViewPainting
{
// The colour's own alpha is replaced, not multiplied: factor 0.7 with item alpha 0.26 draws at
// 0.182, and any product above 1 is held at 1.
juce::Colour scaled (juce::uint32 argb, float factor, float itemAlpha)
{
    return juce::Colour (argb).withAlpha (juce::jlimit (0.0f, 1.0f, factor * itemAlpha));
}

juce::Rectangle<float> area (float x, float y, float w, float h) { return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) }; }

void fillRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, juce::Colour colour)
{
    g.setColour (colour);
    g.fillRoundedRectangle (r, corner);
}

void strokeRounded (juce::Graphics& g, juce::Rectangle<float> r, float corner, float thickness, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (r, corner, thickness);
}

namespace
{
// The edited mark's centre lies this far left of the item's right edge; the name gives way to it.
constexpr float editedMarkInset = 34.0f, nameRoomForMark = 12.0f;
} // namespace

void paintEditedMark (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha)
{
    // The 11 px ring ends 28.5 px from the right edge, which keeps it left of the divider at 26
    // px.
    const auto cx = item.getRight() - editedMarkInset, cy = item.getCentreY();
    g.setColour (scaled (EditorPalette::argb::peach, 0.28f, itemAlpha));
    g.fillEllipse (cx - 5.5f, cy - 5.5f, 11.0f, 11.0f);
    g.setColour (scaled (EditorPalette::argb::peach, 0.95f, itemAlpha));
    g.fillEllipse (cx - 3.5f, cy - 3.5f, 7.0f, 7.0f);
}

void paintDivider (juce::Graphics& g, juce::Rectangle<float> item, float itemAlpha)
{
    // The line runs from 8 px below the top to 8 px above the bottom, so at 16 px or less it would
    // have no height. A 24 px item gets an 8 px line, 26 px left of its right edge.
    if (item.getHeight() <= 16.0f)
        return;
    g.setColour (scaled (EditorPalette::argb::songDivider, 1.0f, itemAlpha));
    g.fillRect (area (item.getX() + item.getWidth() - 26.0f, item.getY() + 8.0f, 1.0f, item.getHeight() - 16.0f));
}

void paintItemName (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, float itemAlpha, bool edited)
{
    g.setColour (scaled (EditorPalette::argb::songItemText, 1.0f, itemAlpha));
    g.setFont (juce::Font (11.5f, juce::Font::bold));
    // The name starts 7 px in and loses 37 px in all. On a 120 px item it ends at 90 px, before
    // the divider at 94. With the edited mark it is 12 px shorter and ends at 78, clear of the
    // mark's ring, which starts at 80.5.
    const float width = item.getWidth() - 37.0f - (edited ? nameRoomForMark : 0.0f);
    const juce::Rectangle<int> textArea ((int) (item.getX() + 7.0f), (int) (item.getY() + 2.0f), juce::jmax (0, (int) width),
                                         juce::jmax (0, (int) (item.getHeight() - 4.0f)));
    // One line at full horizontal scale, so a long name is cut to fit rather than squeezed.
    g.drawFittedText (name, textArea, juce::Justification::centredLeft, 1, 1.0f);
}

void paintInsertionBar (juce::Graphics& g, float x, int height, juce::uint32 barColour, juce::uint32 glowColour)
{
    // Height 8 gives 2, which is raised to 4. The 11 px glow from x-4 is centred on the bar at
    // x+1.5.
    const auto h = (float) juce::jmax (height - 6, 4);
    fillRounded (g, area (x, 3.0f, 3.0f, h), 1.5f, juce::Colour (barColour));
    fillRounded (g, area (x - 4.0f, 3.0f, 11.0f, h), 3.0f, juce::Colour (glowColour));
}

namespace
{
juce::Colour tinted (Tint tint, float itemAlpha) { return scaled (tint.argb, tint.factor, itemAlpha); }

void paintSelectionBar (juce::Graphics& g, juce::Rectangle<float> item, const ItemLook& look, float itemAlpha)
{
    const auto x = item.getX(), y = item.getY(), w = item.getWidth(), h = item.getHeight();
    const auto& selection = look.selection;
    // A 2 px bar sits 2 px above the bottom edge. With inset 8 on a 100 px item it runs 84 px from
    // x+8; with inset 0 it is barWidth long and centred.
    const auto bar = selection.barInset > 0.0f ? area (x + selection.barInset, y + h - 4.0f, w - 2.0f * selection.barInset, 2.0f)
                                               : area (x + w / 2.0f - selection.barWidth / 2.0f, y + h - 4.0f, selection.barWidth, 2.0f);
    fillRounded (g, bar, 1.0f, tinted (look.selectionBar, itemAlpha));
}

void paintPlayback (juce::Graphics& g, juce::Rectangle<float> item, float progress, const PlaybackLook& look, float itemAlpha)
{
    const auto x = item.getX(), y = item.getY(), w = item.getWidth(), h = item.getHeight();
    // Progress 0.5 on a 100 px item puts px at x+50 and fills 48 px from x+1, ending where the 2
    // px head begins. At progress 0 or below nothing is filled.
    const float px = x + w * progress;
    const float fillWidth = juce::jmax (juce::jmax (px - x, 0.0f) - 2.0f, 0.0f);
    if (fillWidth > 0.0f)
        fillRounded (g, area (x + 1.0f, y + 1.0f, fillWidth, h - 2.0f), 6.0f, tinted (look.played, itemAlpha));
    // The head is held 2 px inside both ends, so it stays visible at progress 0 and at 1.
    const float headX = px < x + 2.0f ? x + 2.0f : juce::jmin (x + w - 2.0f, px);
    const float headHeight = juce::jmax (h - 6.0f, look.minHeadHeight);
    if (look.glow.factor > 0.0f)
        fillRounded (g, area (headX - 4.0f, y + 3.0f, 8.0f, headHeight), 2.0f, tinted (look.glow, itemAlpha));
    fillRounded (g, area (headX - 1.0f, y + 3.0f, 2.0f, headHeight), 1.0f, tinted (look.head, itemAlpha));
}
} // namespace

void paintItem (juce::Graphics& g, juce::Rectangle<float> item, const juce::String& name, const ItemLook& look, const ItemState& state,
                float itemAlpha)
{
    const auto inner = item.reduced (0.5f);
    const auto& selection = look.selection;
    fillRounded (g, item, 6.0f, tinted (state.selected ? selection.body : look.body, itemAlpha));
    if (state.hovered)
        fillRounded (g, inner, 6.0f, tinted (look.hover, itemAlpha));
    if (state.selected)
        strokeRounded (g, inner, 6.0f, selection.outlineThickness, tinted (selection.outline, itemAlpha));
    else
        strokeRounded (g, inner, 6.0f, 1.0f, tinted (look.outline, itemAlpha));

    // barOverPlayback decides whether the selection bar is drawn before the playback, so the
    // playhead crosses it, or after, so the bar stays on top.
    if (state.selected && ! selection.barOverPlayback)
        paintSelectionBar (g, item, look, itemAlpha);
    if (state.playing)
        paintPlayback (g, item, state.progress, look.playback, itemAlpha);
    if (state.selected && selection.barOverPlayback)
        paintSelectionBar (g, item, look, itemAlpha);

    if (state.edited)
        paintEditedMark (g, item, itemAlpha);
    paintDivider (g, item, itemAlpha);
    paintItemName (g, item, name, itemAlpha, state.edited);
}

void paintButtonFrame (juce::Graphics& g, juce::Rectangle<float> button, const ButtonLook& look, bool highlighted)
{
    const auto inner = button.reduced (0.5f);
    fillRounded (g, button, 6.0f, juce::Colour (look.body));
    if (highlighted)
        fillRounded (g, inner, 6.0f, juce::Colour (look.highlight));
    strokeRounded (g, inner, 6.0f, 1.0f, juce::Colour (highlighted ? look.highlightedOutline : look.outline));
    g.setColour (juce::Colour (highlighted ? look.highlightedText : look.text));
}
} // namespace SongViewPainting
