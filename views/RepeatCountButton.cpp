/*
 * Draws and drives a small repeat-count button. setCount stores the count and sets its text,
 * accessible title and tooltip. A click builds a menu of counts from SongMode::minRepeatCount to
 * maxRepeatCount with the current one ticked, shows it through presentPopupMenu, and passes a new
 * choice to a copy of onCountChosen taken when the menu opened. The nested look-and-feel colours
 * that menu and sizes its items. paintButton fills and outlines the button by hover, press and
 * focus, and tints the text by enabled state and count.
 */
#include "views/RepeatCountButton.h"

#include "views/EditorPalette.h"

#include "engine/song/SongModel.h"

// Shared by the button text and the menu items, so both show the same label for a count.
juce::String repeatCountText (int n) { return juce::String (juce::CharPointer_UTF8 ("\xc3\x97")) + juce::String (n); }

namespace
{
// The button's own colours beside the song views' palette entries.
constexpr juce::uint32 menuBackground = 0xff181825;
constexpr juce::uint32 raisedBody = 0xff45475a; // hovered or focused button, highlighted menu item
// Drawn 2 px wide while the button has keyboard focus, over the hover outline.
constexpr juce::uint32 focusRing = 0xffb4befe;
constexpr juce::uint32 hoverOutline = 0xff9399b2;
constexpr juce::uint32 singlePassText = 0xffbac2de;
} // namespace

RepeatCountButton::RepeatMenuLookAndFeel::RepeatMenuLookAndFeel()
{
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (menuBackground));
    setColour (juce::PopupMenu::textColourId, EditorPalette::songItemText);
    setColour (juce::PopupMenu::headerTextColourId, EditorPalette::songItemText);
    // The highlighted menu item uses the same body colour as a hovered or focused button.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (raisedBody));
    setColour (juce::PopupMenu::highlightedTextColourId, EditorPalette::songItemText);
}

void RepeatCountButton::RepeatMenuLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator,
                                                                          int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    // Separators keep the default size.
    if (isSeparator)
    {
        LookAndFeel_V4::getIdealPopupMenuItemSize (text, isSeparator, standardMenuItemHeight, idealWidth, idealHeight);
        return;
    }
    // Items are sized for 17 px bold text plus 20 px of padding.
    idealWidth = (int) std::ceil (juce::Font (17.0f, juce::Font::bold).getStringWidthFloat (text)) + 20;
    // With the 24 px standard height set in clicked the result is 30 px; a missing standard height
    // (below 1) also gives 30.
    idealHeight = standardMenuItemHeight < 1 ? 30 : standardMenuItemHeight + 6;
}

RepeatCountButton::RepeatCountButton() : juce::Button ("Repeat") { setMouseCursor (juce::MouseCursor::PointingHandCursor); }

RepeatCountButton::~RepeatCountButton() = default;

void RepeatCountButton::setCount (int n, const juce::String& name)
{
    // The count is stored as given, with no range check; the menu ticks it only if it lies within
    // the menu's range.
    count = n;
    setButtonText (repeatCountText (n));
    setTitle (name + ": " + juce::String (n) + " total passes");
    setTooltip (name + ": play " + juce::String (n) + " times in total. Click to choose 1"
                + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x93")) + juce::String (SongMode::maxRepeatCount) + " passes.");
    // Repaints so the new text and colour show.
    repaint();
}

juce::PopupMenu RepeatCountButton::buildRepeatMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&repeatMenuLookAndFeel);
    menu.addSectionHeader ("Repeat");
    // Each item's id is its own count, so the dismissed result 0 matches no count.
    for (int n = SongMode::minRepeatCount; n <= SongMode::maxRepeatCount; ++n)
        menu.addItem (n, repeatCountText (n), true, n == count);
    return menu;
}

void RepeatCountButton::clicked()
{
    const auto options
        = juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (80).withMaximumNumColumns (1).withStandardItemHeight (24);
    // The answer goes to the callback and compares with the count the menu showed when it opened:
    // the owner may have rebuilt or removed the button for a changed chain meanwhile, and only
    // its callback from then knows which entry the menu was for.
    presentPopupMenu (menuPresenter, buildRepeatMenu(), options, [callback = onCountChosen, shown = count] (int result) {
        // Ignores dismissal, ids outside the range, a repeat of the count shown when the menu
        // opened, and an empty callback.
        if (result >= SongMode::minRepeatCount && result <= SongMode::maxRepeatCount && result != shown && callback != nullptr)
            callback (result);
    });
}

void RepeatCountButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto r = juce::Rectangle<float> (1.0f, 1.0f, (float) getWidth() - 2.0f, (float) getHeight() - 2.0f);
    const bool focused = hasKeyboardFocus (true);

    // The background is filled only on hover, press or focus; a press uses the divider colour.
    if (highlighted || down || focused)
    {
        g.setColour (juce::Colour (down ? EditorPalette::argb::songDivider : raisedBody));
        g.fillRoundedRectangle (r, 3.0f);
    }
    // The focus ring takes precedence over the thinner hover outline.
    if (focused)
    {
        g.setColour (juce::Colour (focusRing));
        g.drawRoundedRectangle (r, 3.0f, 2.0f);
    }
    else if (highlighted)
    {
        g.setColour (juce::Colour (hoverOutline));
        g.drawRoundedRectangle (r, 3.0f, 1.0f);
    }

    // Text colour: the outline colour when disabled, mauve when the entry plays more than once,
    // otherwise the single-pass colour.
    g.setColour (juce::Colour (! isEnabled()   ? EditorPalette::argb::songItemOutline
                                   : count > 1 ? EditorPalette::argb::mauve
                                               : singlePassText));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.drawFittedText (getButtonText(), r.toNearestInt(), juce::Justification::centred, 1);
}
