/*
 * Draws and drives a filterable two-column list of kit entries, with three collection tabs and a
 * search box, and reports the user's choices through callbacks. The owner supplies the kits, the
 * selection and the startup favourite. Every rebuild destroys and recreates all KitButtons from
 * the kits vector: keeps() filters them, layoutKitButtons() places them, and the previous
 * selection is then reapplied by id. selectedKitId and selectedIndex hold the selection and are
 * kept in step by setSelectedKitId. Arrow keys and Return reach the browser as a KeyListener on
 * the search box and on each entry. Callbacks are always called through a copy, since one may
 * rebuild the list and destroy the entry that fired it.
 */
#include "kit_editor/DeviceProfileBrowser.h"

#include "kit/ui/FocusMark.h"
#include "views/EditorPalette.h"

#include "kit_editor/KitEditorStyle.h"

#include <algorithm>

namespace
{
// Vertical step between list rows: an entry's 28-pixel height plus a 6-pixel gap. This is why list
// and content heights subtract 6 from a multiple of this pitch.
constexpr int linePitch = 34;
constexpr int entryHeight = 28;
constexpr int columnGap = 8;
// Also subtracted from the viewport width in layoutKitButtons, so entries never sit under the
// vertical scroll bar.
constexpr int scrollBarThickness = 8;
// Alpha multiplier used when an entry or its parent is disabled.
constexpr float disabledAlpha = 0.48f;

// Scales the colour's alpha by factor, rounding and capping at 255. For example, alpha 200 with
// factor 0.48 gives 96, and any factor of 1 leaves the colour unchanged.
juce::Colour withAlphaTimes (juce::uint32 argb, float factor)
{
    const auto colour = juce::Colour (argb);
    return colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) colour.getAlpha() * factor)));
}

// Darkens each RGB channel by a fixed factor, truncating toward zero, and keeps alpha as it is.
// For example, a red of 100 becomes 89.
juce::Colour pressed (juce::Colour colour)
{
    constexpr float darker = 0.89285713f;
    return juce::Colour ((juce::uint8) ((float) colour.getRed() * darker), (juce::uint8) ((float) colour.getGreen() * darker),
                         (juce::uint8) ((float) colour.getBlue() * darker), colour.getAlpha());
}

// The same id is set when an entry is made and matched when moveSelection looks the entry up again
// after a callback, so both uses must stay in step.
juce::String entryComponentId (const juce::String& id) { return "kit-choice-" + id; }

// Copied first: the callback may rebuild the list or replace itself.
template <typename Callback, typename... Args>
void callCopy (const Callback& callback, Args&&... args)
{
    // An empty std::function tests false, so an unset callback is simply not called.
    if (auto copy = callback)
        copy (std::forward<Args> (args)...);
}
} // namespace

// --- Tabs and stars ------------------------------------------------------------------------------

void DeviceProfileBrowser::FocusButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    // Paints the normal text button first, then overlays the focus mark when FocusMark decides it
    // should be shown.
    juce::TextButton::paintButton (g, highlighted, down);
    if (zavrok::FocusMark::isShownOn (*this))
        zavrok::FocusMark::draw (g, getLocalBounds().toFloat(), 6.0f);
}

// Nothing is drawn unless the star is on, hovered or focused, or its entry is hovered or holds
// focus, so off-stars of idle entries stay invisible while the button still occupies its area.
void DeviceProfileBrowser::FavoriteButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto* entry = getParentComponent();
    const bool on = getToggleState();
    const bool overStar = isMouseOver();
    const bool entryActive = entry != nullptr && (entry->isMouseOver (true) || entry->hasKeyboardFocus (true));
    if (! (on || overStar || hasKeyboardFocus (false) || entryActive))
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();
    // The hover/press plate is inset 3 px on each side, and jmax keeps its size non-negative on
    // tiny buttons.
    if (overStar || down)
    {
        g.setColour (EditorPalette::raisedSurface);
        g.fillRoundedRectangle (3.0f, 3.0f, juce::jmax (0.0f, w - 6.0f), juce::jmax (0.0f, h - 6.0f), 4.0f);
    }

    juce::Path star;
    // The star has a fixed size (inner radius 3.4, outer 7) centred in the button, whatever the
    // button's size.
    star.addStar ({ w / 2.0f, h / 2.0f }, 5, 3.4f, 7.0f, 0.0f);
    // Dimmed if either the star or its entry is disabled.
    const bool enabled = isEnabled() && (entry == nullptr || entry->isEnabled());
    g.setColour (withAlphaTimes (on ? KitEditorStyle::teal : KitEditorStyle::subtext, enabled ? 1.0f : disabledAlpha));
    // A favourite is shown filled in teal; any other star is outlined in the subtext colour.
    if (on)
        g.fillPath (star);
    else
        g.strokePath (star, juce::PathStrokeType (1.3f));

    if (hasKeyboardFocus (false))
        zavrok::FocusMark::draw (g, getLocalBounds().toFloat(), 4.0f);
}

// Plain Return or Space calls onClick directly through a copy. A Return with modifiers instead
// goes through triggerClick, and only while both star and entry are enabled. Any other key returns
// false and is left for other handlers.
bool DeviceProfileBrowser::FavoriteButton::keyPressed (const juce::KeyPress& key)
{
    const bool isReturn = key.getKeyCode() == juce::KeyPress::returnKey;
    const bool isSpace = key.getKeyCode() == juce::KeyPress::spaceKey;
    if ((isReturn || isSpace) && key.getModifiers().withoutMouseButtons() == juce::ModifierKeys())
    {
        callCopy (onClick);
        return true;
    }
    const auto* entry = getParentComponent();
    if (isReturn && isEnabled() && (entry == nullptr || entry->isEnabled()))
    {
        triggerClick();
        return true;
    }
    return false;
}

// --- Entries ------------------------------------------------------------------------------------

DeviceProfileBrowser::KitButton::KitButton()
{
    // The toggle state mirrors the owner's favourite and is set only by setStartupFavorite, so a
    // click must not flip it locally.
    favoriteButton.setClickingTogglesState (false);
    favoriteButton.onClick = [this] { callCopy (onFavoriteClicked); };
    addAndMakeVisible (favoriteButton);
}

void DeviceProfileBrowser::KitButton::setSelected (bool selected)
{
    setToggleState (selected, juce::dontSendNotification);
    // Builds the accessible title from the name, the collection and the selection. For example, an
    // unselected user kit named "Rock" reads "Rock, My kits, select kit".
    setTitle (getButtonText() + (isIncluded ? ", Included" : ", My kits") + (selected ? ", selected kit" : ", select kit"));
}

void DeviceProfileBrowser::KitButton::setStartupFavorite (bool favourite)
{
    // Set without notification so showing the favourite never fires onClick.
    favoriteButton.setToggleState (favourite, juce::dontSendNotification);
    favoriteButton.setTitle ((favourite ? "Clear startup favorite: " : "Use at startup: ") + getButtonText());
    favoriteButton.setTooltip (favourite ? "Startup kit. Click to return to General MIDI for new instances."
                                         : "Use this kit when opening a new Dravo instance.");
    favoriteButton.repaint();
}

void DeviceProfileBrowser::KitButton::paintButton (juce::Graphics& g, bool, bool down)
{
    const auto w = getWidth(), h = getHeight();
    const bool enabled = isEnabled() && (getParentComponent() == nullptr || getParentComponent()->isEnabled());
    const float e = enabled ? 1.0f : disabledAlpha;
    const bool selected = getToggleState();

    // Background priority is hover, then selected, then the window background, each faded when
    // disabled.
    auto background = withAlphaTimes (isMouseOver (true) ? EditorPalette::argb::raisedSurface
                                          : selected     ? EditorPalette::argb::selectedSurface
                                                         : EditorPalette::argb::windowBackground,
                                      e);
    if (down)
        background = pressed (background);
    // The half-pixel inset puts the 1-pixel outline on whole pixels; jmax guards zero-sized
    // entries.
    const juce::Rectangle<float> area (0.5f, 0.5f, (float) juce::jmax (0, w - 1), (float) juce::jmax (0, h - 1));
    g.setColour (background);
    g.fillRoundedRectangle (area, 6.0f);

    // hasKeyboardFocus(true) also counts the star, so the entry's ring shows while its star is
    // focused. The ring replaces the outline rather than adding to it.
    if (hasKeyboardFocus (true))
    {
        zavrok::FocusMark::draw (g, getLocalBounds().toFloat(), 6.0f, zavrok::FocusMark::colourOver (background).withMultipliedAlpha (e));
    }
    else
    {
        g.setColour (withAlphaTimes (selected ? KitEditorStyle::teal : EditorPalette::argb::overlay, e));
        g.drawRoundedRectangle (area, 6.0f, 1.0f);
    }

    g.setColour (withAlphaTimes (KitEditorStyle::text, e));
    g.setFont (selected ? juce::Font (13.0f, juce::Font::bold) : juce::Font (12.5f));
    // Reserves room on the right for the star, plus the dot on user kits. For example, at w = 200
    // an included kit gets 188 - 34 = 154 px and a user kit gets 138 px.
    const int nameWidth = juce::jmax (0, juce::jmax (0, w - 12) - (isIncluded ? 34 : 50));
    g.drawText (getButtonText(), juce::Rectangle<int> (12, 0, nameWidth, h), juce::Justification::centredLeft, true);

    if (! isIncluded)
    {
        g.setColour (withAlphaTimes (KitEditorStyle::teal, e));
        // A 7-px dot marks user kits, placed 44 px from the right edge, just left of the star's
        // 30-px column.
        g.fillEllipse ((float) (w - 44), (float) (h / 2 - 3), 7.0f, 7.0f);
    }
}

void DeviceProfileBrowser::KitButton::resized()
{
    const int w = getWidth(), h = getHeight();
    // The star takes the rightmost 30 px, or the whole width if the entry is narrower, inset 1 px
    // on each side.
    const int starWidth = juce::jmin (w, 30);
    favoriteButton.setBounds (w - starWidth + 1, 0, juce::jmax (0, starWidth - 2), juce::jmax (0, h));
}

void DeviceProfileBrowser::KitButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::TextButton::mouseEnter (e);
    // The star's visibility depends on the entry's hover state, so it has to be repainted whenever
    // the pointer enters or leaves.
    favoriteButton.repaint();
}

void DeviceProfileBrowser::KitButton::mouseExit (const juce::MouseEvent& e)
{
    juce::TextButton::mouseExit (e);
    favoriteButton.repaint();
}

void DeviceProfileBrowser::KitButton::mouseDown (const juce::MouseEvent& e)
{
    // A right-click asks for a menu at a 1x1 screen rectangle under the pointer. It never reaches
    // TextButton, so it neither presses nor clicks the entry.
    if (e.mods.isRightButtonDown())
    {
        callCopy (onMenuRequested, juce::Rectangle<int> (e.getScreenPosition(), e.getScreenPosition() + juce::Point<int> (1, 1)));
        return;
    }
    juce::TextButton::mouseDown (e);
}

void DeviceProfileBrowser::KitButton::mouseUp (const juce::MouseEvent& e)
{
    // The matching right-button release is swallowed too, so the base class never sees a half
    // press.
    if (e.mods.isRightButtonDown())
        return;
    juce::TextButton::mouseUp (e);
}

void DeviceProfileBrowser::KitButton::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only left double-clicks activate. The two single clicks before it have already selected the
    // entry through onClick.
    if (e.mods.isLeftButtonDown())
        callCopy (onDoubleClicked);
}

// The list's view scrolls the entry into sight (FocusFollowingViewport).
void DeviceProfileBrowser::KitButton::focusGained (FocusChangeType)
{
    // Both the entry's ring and the star's visibility depend on focus, so both are redrawn.
    repaint();
    favoriteButton.repaint();
}

void DeviceProfileBrowser::KitButton::focusLost (FocusChangeType)
{
    repaint();
    favoriteButton.repaint();
}

void DeviceProfileBrowser::KitButton::focusOfChildComponentChanged (FocusChangeType) { repaint(); }

// --- The browser --------------------------------------------------------------------------------

DeviceProfileBrowser::DeviceProfileBrowser()
{
    // Each tab is bound to its category index (0, 1, 2). The connected edges join the three into
    // one segmented strip.
    setupCategoryButton (allButton, "kit-category-all", "Browse all saved and included kits", juce::Button::ConnectedOnRight, 0);
    setupCategoryButton (userButton, "kit-category-user", "Kits you have saved",
                         juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, 1);
    setupCategoryButton (includedButton, "kit-category-included", "Kits included with Dravo", juce::Button::ConnectedOnLeft, 2);
    // Sets the tab toggles from the default category before the first rebuild.
    updateCategoryToggles();

    KitEditorStyle::applyTextEditorStyle (searchBox);
    searchBox.setComponentID ("kit-search");
    searchBox.setTitle ("Search kits");
    searchBox.setMultiLine (false);
    searchBox.setReturnKeyStartsNewLine (false);
    searchBox.setTextToShowWhenEmpty ("Search kits", juce::Colour (KitEditorStyle::subtext));
    searchBox.setTooltip ("Search kit names or makers in the selected collection");
    searchBox.setFont (juce::Font (14.0f));
    searchBox.setIndents (10, 7);
    // Listening to the search box lets arrow keys move the list selection while the box has focus.
    searchBox.addKeyListener (this);
    // Typing notifies the owner and selects the first match when nothing is selected.
    searchBox.onTextChange = [this] { rebuildKitList (true, true); };
    searchBox.onReturnKey = [this] { activateFocusedKit(); };
    addAndMakeVisible (searchBox);

    listViewport.setComponentID ("kit-viewport");
    // false: listContent is a member, so the viewport must not delete it.
    listViewport.setViewedComponent (&listContent, false);
    listViewport.setScrollBarsShown (true, false);
    listViewport.setScrollBarThickness (scrollBarThickness);
    listViewport.setWantsKeyboardFocus (false); // the entries take the keys, each with its mark
    addAndMakeVisible (listViewport);

    emptyLabel.setComponentID ("kit-empty");
    emptyLabel.setColour (juce::Label::textColourId, juce::Colour (KitEditorStyle::subtext));
    emptyLabel.setFont (juce::Font (14.0f));
    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setMinimumHorizontalScale (1.0f);
    // Lets clicks through the empty message to the viewport below it.
    emptyLabel.setInterceptsMouseClicks (false, false);
    // Added hidden; rebuildKitList shows it only when no entry is listed.
    addChildComponent (emptyLabel);

    // With no kits yet, this shows the "No kits available." message.
    rebuildKitList (false, false);
}

DeviceProfileBrowser::~DeviceProfileBrowser()
{
    // Detaches the search-box listener and the viewed component before the members are destroyed.
    searchBox.removeKeyListener (this);
    listViewport.setViewedComponent (nullptr, false);
}

void DeviceProfileBrowser::setupCategoryButton (FocusButton& button, const juce::String& componentId, const juce::String& tooltip,
                                                int connectedEdges, int buttonCategory)
{
    button.setComponentID (componentId);
    button.setTitle (button.getButtonText());
    button.setTooltip (tooltip);
    button.setWantsKeyboardFocus (true);
    button.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    KitEditorStyle::applyTextButtonColours (button, EditorPalette::argb::surface, EditorPalette::argb::selectedSurface,
                                            KitEditorStyle::text);
    button.setConnectedEdges (connectedEdges);
    // The category index is captured by value, so each tab always shows its own collection.
    button.onClick = [this, buttonCategory] { showCategory (buttonCategory); };
    addAndMakeVisible (button);
}

void DeviceProfileBrowser::updateCategoryToggles()
{
    allButton.setToggleState (category == 0, juce::dontSendNotification);
    userButton.setToggleState (category == 1, juce::dontSendNotification);
    includedButton.setToggleState (category == 2, juce::dontSendNotification);
}

void DeviceProfileBrowser::showCategory (int newCategory)
{
    // Clicking the active tab does nothing: no rebuild, so the search text and scroll position are
    // kept.
    if (newCategory == category)
        return;
    category = newCategory;
    updateCategoryToggles();
    // notify is true, so if the new filter drops the selected kit the owner is told the selection
    // is now empty. No first entry is picked automatically.
    rebuildKitList (true, false);
}

void DeviceProfileBrowser::setKits (std::vector<DeviceProfiles::DeviceProfile> newKits, const juce::String& selectedId)
{
    kits = std::move (newKits);
    selectedKitId = selectedId;
    // activeKitId is only filled while it is empty, so the first id given sticks here; open()
    // assigns it directly instead.
    if (activeKitId.isEmpty())
        activeKitId = selectedId;
    rebuildKitList (false, false);
}

bool DeviceProfileBrowser::keeps (const DeviceProfiles::DeviceProfile& kit, const juce::StringArray& words) const
{
    // The category filter: 1 keeps only user kits, 2 only included kits, 0 keeps both.
    if ((category == 1 && kit.isFactory) || (category == 2 && ! kit.isFactory))
        return false;
    // Legacy included kits stay hidden unless one of them is the active kit.
    if (kit.isFactory && kit.legacyFactory && kit.id != activeKitId)
        return false;

    // Every search word must appear in the name or the maker, ignoring case and order. "rock kit"
    // matches a kit named "Kit Rock". With no words, all_of over an empty range is true, so every
    // kit passes.
    const auto haystack = kit.name + " " + kit.vendor;
    return std::all_of (words.begin(), words.end(), [&haystack] (const juce::String& word) { return haystack.containsIgnoreCase (word); });
}

std::unique_ptr<DeviceProfileBrowser::KitButton> DeviceProfileBrowser::makeKitButton (const DeviceProfiles::DeviceProfile& kit)
{
    auto entry = std::make_unique<KitButton>();
    const auto id = kit.id;
    entry->setButtonText (kit.name);
    entry->kitId = id;
    // setSelected and setStartupFavorite below read the button text and isIncluded for their
    // titles, so both must be set before those calls.
    entry->isIncluded = kit.isFactory;
    entry->setComponentID (entryComponentId (id));

    auto tooltip = juce::String (kit.isFactory ? "Included kit" : "My kit") + "\n" + kit.name;
    if (kit.vendor.isNotEmpty())
        tooltip << "\n" << kit.vendor;
    if (kit.description.isNotEmpty())
        tooltip << "\n" << kit.description;
    entry->setTooltip (tooltip);

    entry->setMouseCursor (juce::MouseCursor::PointingHandCursor);
    entry->setWantsKeyboardFocus (true);
    // The browser hears this entry's keys. rebuildKitList removes the listener before destroying
    // the entry.
    entry->addKeyListener (this);
    entry->setSelected (id == selectedKitId);

    entry->favoriteButton.setComponentID ("kit-startup-favorite-" + id);
    entry->favoriteButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    entry->setStartupFavorite (id == startupFavoriteId);

    // Entry callbacks capture the browser and the id, never the entry. A callback may rebuild the
    // list, deleting the entry and this very lambda, so the id is copied out of it first.
    entry->onClick = [this, id] {
        const auto chosen = id;
        setSelectedKitId (chosen);
        callCopy (onKitSelected, chosen);
    };
    entry->onDoubleClicked = [this, id] {
        const auto chosen = id;
        setSelectedKitId (chosen);
        callCopy (onKitActivated, chosen);
    };
    entry->onMenuRequested = [this, id] (juce::Rectangle<int> area) {
        const auto chosen = id;
        callCopy (onKitMenuRequested, chosen, area);
    };
    entry->onFavoriteClicked = [this, id] {
        // Clicking the current favourite's star sends an empty id, meaning clear it. The browser
        // does not change its own star here: the owner must answer through setStartupFavoriteId,
        // which turns empty into "gm_standard".
        const auto chosen = id == startupFavoriteId ? juce::String() : id;
        callCopy (onStartupFavoriteChanged, chosen);
    };
    return entry;
}

void DeviceProfileBrowser::rebuildKitList (bool notify, bool selectFirstIfNone)
{
    // Saved first, because setSelectedKitId below resets the member before reapplying it.
    const auto previous = selectedKitId;
    // Listeners are removed while the entries are still alive; clear() then destroys them all.
    for (auto& entry : kitButtons)
        entry->removeKeyListener (this);
    kitButtons.clear();

    // Splits on whitespace and drops empty tokens, so a box of spaces only filters nothing.
    auto words = juce::StringArray::fromTokens (searchBox.getText().trim(), " \t\r\n", "");
    words.removeEmptyStrings();

    std::vector<const DeviceProfiles::DeviceProfile*> kept;
    for (const auto& kit : kits)
        if (keeps (kit, words))
            kept.push_back (&kit);
    // In "All", user kits come before included ones. The partition is stable, so each group keeps
    // the order of kits.
    if (category == 0)
        std::stable_partition (kept.begin(), kept.end(), [] (const DeviceProfiles::DeviceProfile* kit) { return ! kit->isFactory; });

    for (const auto* kit : kept)
    {
        kitButtons.push_back (makeKitButton (*kit));
        listContent.addAndMakeVisible (*kitButtons.back());
    }

    // Any non-empty search text, even spaces alone, picks the "No matching kits" message before
    // the category-specific ones.
    if (searchBox.getText().isNotEmpty())
        emptyLabel.setText ("No matching kits.\nTry another name or maker.", juce::dontSendNotification);
    else if (category == 1)
        emptyLabel.setText ("No saved kits yet.\nCreate a kit to learn your own MIDI notes.", juce::dontSendNotification);
    else if (category == 2)
        emptyLabel.setText ("No included kits available.", juce::dontSendNotification);
    else
        emptyLabel.setText ("No kits available.", juce::dontSendNotification);
    emptyLabel.setVisible (kitButtons.empty());

    // Reapplies the old selection by id. If the filter removed that kit, the selection becomes
    // empty.
    setSelectedKitId (previous);
    if (selectFirstIfNone && selectedKitId.isEmpty() && ! kitButtons.empty())
        setSelectedKitId (kitButtons.front()->kitId);

    layoutKitButtons();
    // Every rebuild scrolls back to the top of the list.
    listViewport.setViewPosition (0, 0);

    // Reports only a real change. For example, when the selected kit is filtered out, the owner
    // receives an empty id.
    if (notify && selectedKitId != previous)
    {
        const auto reported = selectedKitId; // the owner's answer may change the member
        callCopy (onKitSelected, reported);
    }
}

void DeviceProfileBrowser::setSelectedKitId (const juce::String& id)
{
    // Cleared first and then found by scan, so an empty id or an id no entry has leaves nothing
    // selected. If two entries shared an id, both would show selected and selectedIndex would keep
    // the later one.
    selectedKitId = {};
    selectedIndex = -1;
    for (size_t i = 0; i < kitButtons.size(); ++i)
    {
        const bool selected = id.isNotEmpty() && id == kitButtons[i]->kitId;
        kitButtons[i]->setSelected (selected);
        if (selected)
        {
            selectedKitId = id;
            selectedIndex = (int) i;
        }
    }
}

void DeviceProfileBrowser::setStartupFavoriteId (const juce::String& id)
{
    // Empty maps to "gm_standard". Each entry's star is then set by comparing its id with the
    // result.
    startupFavoriteId = id.isEmpty() ? juce::String ("gm_standard") : id;
    for (auto& entry : kitButtons)
        entry->setStartupFavorite (entry->kitId == startupFavoriteId);
}

void DeviceProfileBrowser::scrollEntryIntoView (const juce::Component& entry)
{
    // Scrolls as little as possible. For a view spanning 0..200 and an entry spanning 204..232,
    // the new position is 232 - 200 = 32.
    const auto view = listViewport.getViewArea();
    if (entry.getY() < view.getY())
        listViewport.setViewPosition (0, entry.getY());
    else if (entry.getBottom() > view.getBottom())
        listViewport.setViewPosition (0, entry.getBottom() - view.getHeight());
}

void DeviceProfileBrowser::scrollSelectedIntoView()
{
    // With nothing selected there is nothing to reveal.
    if (selectedKitId.isEmpty())
        return;
    for (const auto& entry : kitButtons)
        if (entry->kitId == selectedKitId)
        {
            scrollEntryIntoView (*entry);
            return;
        }
}

int DeviceProfileBrowser::focusedEntryIndex() const
{
    // true also matches focus on an entry's star.
    for (size_t i = 0; i < kitButtons.size(); ++i)
        if (kitButtons[i]->hasKeyboardFocus (true))
            return (int) i;
    return -1;
}

// Picks the entry with focus, then the selected one, then the first. An empty list does nothing.
void DeviceProfileBrowser::activateFocusedKit()
{
    if (kitButtons.empty())
        return;

    auto index = focusedEntryIndex();
    if (index < 0)
        index = selectedIndex;
    if (index < 0 || index >= (int) kitButtons.size())
        index = 0;

    // The id is copied before the callback, which may rebuild the list and destroy the entry.
    const auto id = kitButtons[(size_t) index]->kitId;
    setSelectedKitId (id);
    callCopy (onKitActivated, id);
}

bool DeviceProfileBrowser::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    const auto mods = key.getModifiers();
    // Modified keys are left to other handlers.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;

    const bool fromSearchBox = originatingComponent == &searchBox;
    const auto code = key.getKeyCode();
    if (code == juce::KeyPress::returnKey)
    {
        // Declined here. The search box's own onReturnKey, set in the constructor, calls
        // activateFocusedKit.
        if (fromSearchBox)
            return false;
        activateFocusedKit();
        return true;
    }

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey
        || code == juce::KeyPress::downKey)
    {
        // Arrow keys are reported as handled even when the selection cannot move.
        moveSelection (key, fromSearchBox);
        return true;
    }
    return false;
}

// Moves over a two-column grid: even indices sit in the left column and odd ones in the right.
// With 5 entries and c = 3: Left gives 2, Right stays 3, Up gives 1, and Down gives 4, because 5
// is past the end and an odd index falls back to c + 1. Without a focused or selected entry, c is
// -1 and the move goes to entry 0.
void DeviceProfileBrowser::moveSelection (const juce::KeyPress& key, bool fromSearchBox)
{
    const int n = (int) kitButtons.size();
    if (n == 0)
        return;

    int c = focusedEntryIndex();
    if (c < 0)
        c = selectedIndex;

    int next = 0;
    if (c >= 0)
    {
        const auto code = key.getKeyCode();
        const bool odd = c % 2 == 1;
        if (code == juce::KeyPress::leftKey)
            next = odd ? c - 1 : c;
        else if (code == juce::KeyPress::rightKey)
            next = ! odd && c + 1 < n ? c + 1 : c;
        else if (code == juce::KeyPress::upKey)
            next = c >= 2 ? c - 2 : c;
        else
            next = c + 2 < n ? c + 2 : (odd && c + 1 < n ? c + 1 : c);
    }
    // No move means no callback and no focus change.
    if (next == c)
        return;

    const auto id = kitButtons[(size_t) next]->kitId;
    setSelectedKitId (id);

    // The selection callback may delete the browser itself, so its survival is checked before any
    // member is touched.
    juce::Component::SafePointer<DeviceProfileBrowser> alive (this);
    callCopy (onKitSelected, id);
    if (alive == nullptr)
        return;

    // The callback may have rebuilt the list: find the entry again.
    for (size_t i = 0; i < kitButtons.size(); ++i)
    {
        auto& entry = *kitButtons[i];
        // Matched by component id, which the rebuilt entry shares with the old one.
        if (entry.getComponentID() != entryComponentId (id))
            continue;
        selectedIndex = (int) i;
        selectedKitId = id;
        entry.setSelected (true);
        // Focus follows only moves made from an entry. Arrows typed in the search box leave the
        // focus in the box.
        if (! fromSearchBox && entry.isShowing())
            entry.grabKeyboardFocus();
        scrollEntryIntoView (entry);
        return;
    }
}

// The tab strip takes half the width, capped at 270 px. Each tab gets a third, and the remainder
// goes to Included. At w = 800 the tabs are 90/90/90; at w = 400, a = 200 gives 66/66/68.
void DeviceProfileBrowser::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin (32, h);
    const int a = juce::jmin (w, juce::jmin (w / 2, 270));
    const int allWidth = juce::jmin (a, a / 3);
    const int userWidth = juce::jmin (a - allWidth, a / 3);
    allButton.setBounds (0, 0, allWidth, t);
    userButton.setBounds (allWidth, 0, userWidth, t);
    includedButton.setBounds (allWidth + userWidth, 0, a - allWidth - userWidth, t);

    // A 14-px gap follows, then the search box fills the rest of the top row.
    const int s = juce::jmin (14, w - a);
    searchBox.setBounds (a + s, 0, w - a - s, t);

    // Below a 13-px gap, the viewport is sized to whole rows. At h = 300: k = (300 - 32 - 13 + 6)
    // / 34 = 7, so the height is 34 * 7 - 6 = 232.
    const int d = juce::jmin (13, h - t);
    const int k = juce::jmax (0, (h - t - d + 6) / linePitch);
    listViewport.setBounds (0, t + d, w, juce::jmax (0, linePitch * k - 6));
    // The message is inset 16 px inside the list area.
    emptyLabel.setBounds (16, t + d + 16, juce::jmax (0, w - 32), juce::jmax (0, linePitch * k - 38));
    layoutKitButtons();
}

void DeviceProfileBrowser::layoutKitButtons()
{
    const int u = listViewport.getWidth() - scrollBarThickness;
    const int n = (int) kitButtons.size();
    const int lines = (n + 1) / 2;
    // Content height covers the rows exactly. For example, 5 entries make 3 lines, giving 34 * 3 -
    // 6 = 96.
    listContent.setSize (juce::jmax (0, u - 2), juce::jmax (0, linePitch * lines - 6));

    // Two columns share the width minus 10. At u = 400 each column is 195 px, and the right column
    // starts at 195 + 8 = 203 and ends at 398.
    const int column = u <= 2 ? 1 : juce::jmax (1, (u - 10) / 2);
    for (int i = 0; i < n; ++i)
        kitButtons[(size_t) i]->setBounds ((i % 2) * (column + columnGap), linePitch * (i / 2), column, entryHeight);
}
