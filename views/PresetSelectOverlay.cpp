/*
 * Implements the pattern browser overlay: open() takes new lists, picks a mode, rebuilds every
 * category and pattern button, and shows the overlay with the search box focused.
 * rebuildPatternButtons fills visibleEntries from the recent list, the search matches or the
 * selected category, in that order of priority, then fixes the focus and creates one button per
 * entry. focusedIndex (a library index) and focusedRow (a position in visibleEntries) are kept in
 * step by syncFocusedRow and moveFocus, and the colour helpers read them. Because visibleEntries
 * points into categories and recentEntries, it and the buttons are cleared before those lists are
 * replaced. Keys reach moveFocus and choose both from the overlay and, through the key listener,
 * from the search box.
 */
#include "views/PresetSelectOverlay.h"

#include "views/EditorPalette.h"

#include "kit/ui/PopupMenuPlacement.h"
#include "kit_editor/KitEditorStyle.h"

namespace
{
// Rows are 34 px apart and buttons 28 px high, so each row ends in a 6 px gap, which
// layOutPatternButtons drops from the grid's last row.
constexpr int buttonPitch = 34;
constexpr int buttonHeight = 28;
// Each list's content is this much narrower than its viewport, which leaves room for the vertical
// scroll bar.
constexpr int scrollBarRoom = 18;
constexpr int columnGap = 8;

// Item ids start at 1 because a popup menu reports 0 when it is dismissed, and
// handleUserPatternMenuResult ignores 0.
enum MenuItem
{
    renameItem = 1,
    deleteItem = 2
};

// Used only for the category or pattern that is current but not selected.
constexpr juce::uint32 currentBackground = 0xff2b3042; // the pattern that is playing
// Fully transparent: the accent colour for rows that draw no accent bar.
constexpr juce::uint32 noAccent = 0x00000000;
constexpr juce::uint32 searchPlaceholder = 0xff8087a2;

// One row of the colour table: the buttons' background, text, outline and accent bar.
struct ButtonColours
{
    juce::uint32 background, text, outline, accent;
};

// The selection shows by its fill, text and accent bar; a teal outline would look like the focus mark.
constexpr ButtonColours selectedColours { EditorPalette::argb::selectedSurface, EditorPalette::argb::highlightedText,
                                          EditorPalette::argb::mutedOutline, EditorPalette::argb::teal };
// The current pattern or category, when it is not also selected: teal text and no accent bar.
constexpr ButtonColours currentColours { currentBackground, EditorPalette::argb::teal, EditorPalette::argb::mutedOutline, noAccent };
constexpr ButtonColours otherColours { EditorPalette::argb::surface, EditorPalette::argb::text, EditorPalette::argb::raisedSurface,
                                       noAccent };

// Sets both text colours to one value, so a button's text looks the same whether or not it is
// toggled on.
void applyTextButtonColours (juce::TextButton& button, juce::Colour background, juce::Colour backgroundOn, juce::Colour text)
{
    button.setColour (juce::TextButton::buttonColourId, background);
    button.setColour (juce::TextButton::buttonOnColourId, backgroundOn);
    button.setColour (juce::TextButton::textColourOffId, text);
    button.setColour (juce::TextButton::textColourOnId, text);
}

// Off and on backgrounds get the same colour. The outline and accent go under the overlay's own
// colour ids instead of standard TextButton ids.
void applyBrowserColours (juce::TextButton& button, const ButtonColours& colours)
{
    applyTextButtonColours (button, juce::Colour (colours.background), juce::Colour (colours.background), juce::Colour (colours.text));
    button.setColour (PresetSelectOverlay::browserOutlineColourId, juce::Colour (colours.outline));
    button.setColour (PresetSelectOverlay::browserAccentColourId, juce::Colour (colours.accent));
}

// True only for that key code with Shift, Ctrl and Alt all up. For example, Shift+Down is not
// plain, so it does not move the focus.
bool isPlain (const juce::KeyPress& key, int keyCode)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == keyCode && ! mods.isShiftDown() && ! mods.isCtrlDown() && ! mods.isAltDown();
}

// The item in the middle of the viewport where the content allows.
void scrollToItem (juce::Viewport& viewport, const juce::Component& item)
{
    const int viewHeight = viewport.getHeight();
    // With no viewed component the content height is 0, so the only scroll position left is 0.
    const int contentHeight = viewport.getViewedComponent() != nullptr ? viewport.getViewedComponent()->getHeight() : 0;
    // Example: view 200 high, a 28-high item at y 340, content 600 high. y = 340 - 86 = 254,
    // inside 0..400, so the view starts at 254. An item near the top gives a negative y, which is
    // clamped to 0.
    const int y = item.getY() - juce::jmax (0, (viewHeight - item.getHeight()) / 2);
    viewport.setViewPosition (0, juce::jlimit (0, juce::jmax (0, contentHeight - viewHeight), y));
}
} // namespace

// --- PatternButton ---------------------------------------------------------------------------

void PresetSelectOverlay::PatternButton::mouseDown (const juce::MouseEvent& e)
{
    // A right press on a button that is not a user pattern still sets swallowRelease, so its
    // release is dropped too.
    if (e.mods.isRightButtonDown())
    {
        // A right press never presses the button: its release would click it.
        swallowRelease = true;
        if (isUserPattern && onContextMenu != nullptr)
        {
            auto showMenu = onContextMenu; // the menu's answer may rebuild this button
            showMenu();
        }
        return;
    }
    // Cleared here so that a left release after an earlier right press clicks as usual.
    swallowRelease = false;
    juce::TextButton::mouseDown (e);
}

void PresetSelectOverlay::PatternButton::mouseUp (const juce::MouseEvent& e)
{
    // Drops the release that belongs to a right press, so the base class never sees it and never
    // clicks.
    if (swallowRelease)
    {
        swallowRelease = false;
        return;
    }
    juce::TextButton::mouseUp (e);
}

void PresetSelectOverlay::PatternButton::clicked (const juce::ModifierKeys&)
{
    // The window's answer to a choice may reopen the browser, which deletes this button.
    auto choose = onChosen;
    if (choose != nullptr)
        choose();
}

// --- The overlay -------------------------------------------------------------------------------

PresetSelectOverlay::PresetSelectOverlay()
{
    // Keyboard focus lets Escape, Return and the arrows reach keyPressed. Intercepting clicks on
    // the overlay and its children keeps clicks from passing through to whatever lies beneath.
    setWantsKeyboardFocus (true);
    setInterceptsMouseClicks (true, true);

    menuLookAndFeel.setColour (juce::PopupMenu::backgroundColourId, EditorPalette::card);
    menuLookAndFeel.setColour (juce::PopupMenu::textColourId, EditorPalette::text);
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedBackgroundColourId, EditorPalette::raisedSurface);
    menuLookAndFeel.setColour (juce::PopupMenu::highlightedTextColourId, EditorPalette::highlightedText);

    applyTextButtonColours (closeButton, EditorPalette::surface, EditorPalette::selectedSurface, EditorPalette::subtext);
    closeButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    // Closing only hides the overlay; no callback is called.
    closeButton.onClick = [this] { setVisible (false); };
    addAndMakeVisible (closeButton);

    recentButton.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    recentButton.onClick = [this] { showRecent(); };
    // Stays disabled until open() supplies at least one recent entry.
    recentButton.setEnabled (false);
    colourRecentButton();
    addAndMakeVisible (recentButton);

    searchBox.setMultiLine (false);
    searchBox.setReturnKeyStartsNewLine (false);
    KitEditorStyle::applyTextEditorStyle (searchBox); // the window's text-field look
    searchBox.setTextToShowWhenEmpty ("Search patterns...", juce::Colour (searchPlaceholder));
    searchBox.setIndents (10, 5);
    // The overlay listens to the search box so the arrows can move the pattern focus while the box
    // keeps the caret.
    searchBox.addKeyListener (this);
    searchBox.onTextChange = [this] { searchChanged(); };
    // Return picks the focused pattern, and Escape hides the overlay, without leaving the search
    // box.
    searchBox.onReturnKey = [this] { activateFocusedPattern(); };
    searchBox.onEscapeKey = [this] { setVisible (false); };
    addAndMakeVisible (searchBox);

    for (auto* viewport : { &categoriesViewport, &patternsViewport })
    {
        viewport->setScrollBarsShown (true, false);
        addAndMakeVisible (*viewport);
    }
    // false: the viewports do not own their content, because both content components are members
    // of the overlay.
    categoriesViewport.setViewedComponent (&categoriesContent, false);
    patternsViewport.setViewedComponent (&patternsContent, false);
    // No Tab stops without a mark: the search box and the overlay take the list's keys.
    categoriesViewport.setWantsKeyboardFocus (false);
    patternsViewport.setWantsKeyboardFocus (false);

    emptyLabel.setColour (juce::Label::textColourId, EditorPalette::subtext);
    emptyLabel.setJustificationType (juce::Justification::centred);
    emptyLabel.setInterceptsMouseClicks (false, false);
    // Added hidden; rebuildPatternButtons shows it only when no pattern button exists.
    addChildComponent (emptyLabel);

    // Created hidden; only open() makes it visible.
    setVisible (false);
}

PresetSelectOverlay::~PresetSelectOverlay()
{
    // The content components are declared after the viewports, so they are destroyed first.
    // Detaching them here keeps the viewports from holding pointers to destroyed components.
    searchBox.removeKeyListener (this);
    categoriesViewport.setViewedComponent (nullptr, false);
    patternsViewport.setViewedComponent (nullptr, false);
}

// Trimmed, so text made only of spaces counts as no search.
juce::String PresetSelectOverlay::searchText() const { return searchBox.getText().trim(); }

void PresetSelectOverlay::open (std::vector<PresetCategory> newCategories, int newCurrentIndex, juce::String newTitle,
                                std::vector<PresetBrowserEntry> newRecentEntries)
{
    // Both are read before anything changes: open() never clears the search box, so a search
    // survives a reopen.
    const bool searching = searchText().isNotEmpty();
    const bool wasShowingRecent = showingRecent;

    // The old buttons point into the lists about to be replaced.
    visibleEntries.clear();
    patternButtons.clear();
    categories = std::move (newCategories);
    recentEntries = std::move (newRecentEntries);
    currentIndex = newCurrentIndex;
    title = std::move (newTitle);

    // A pattern can be listed under several categories through its tags; the first category that
    // lists it wins. It stays -1 when no category lists the current index.
    currentCategory = -1;
    for (int c = 0; c < (int) categories.size() && currentCategory < 0; ++c)
        for (const auto& entry : categories[(size_t) c].patterns)
            if (entry.libraryIndex == currentIndex)
            {
                currentCategory = c;
                break;
            }

    // Searching keeps the old focusedIndex and selectedCategory. A non-empty recent list keeps the
    // recent mode with its focus. In every other case the view goes back to the current pattern's
    // category, or to the first category when no category lists it.
    if (searching)
    {
        showingRecent = false;
    }
    else if (! (wasShowingRecent && ! recentEntries.empty()))
    {
        showingRecent = false;
        focusedIndex = currentIndex;
        selectedCategory = currentCategory;
        if (selectedCategory < 0 && ! categories.empty())
            selectedCategory = 0;
    }

    // Categories are rebuilt first, so the pattern buttons are coloured against an up-to-date
    // category selection.
    rebuildCategoryButtons();
    rebuildPatternButtons();

    recentButton.setEnabled (! recentEntries.empty());
    colourRecentButton();

    setVisible (true);
    toFront (false);
    // Called directly because the overlay's size may not have changed, and the scroll helpers
    // below need current bounds.
    resized();
    scrollCategoriesToSelection();
    scrollPatternsToFocus();
    // The search box takes the focus so that typing starts a search at once and the arrows arrive
    // through the key listener.
    searchBox.grabKeyboardFocus();
    repaint();
}

// The name must match exactly, case included; the first category with that name is used.
void PresetSelectOverlay::selectCategory (const juce::String& name)
{
    for (int c = 0; c < (int) categories.size(); ++c)
        if (categories[(size_t) c].name == name)
        {
            clickCategory (c);
            scrollCategoriesToSelection();
            scrollPatternsToFocus();
            return;
        }
}

void PresetSelectOverlay::clickCategory (int index)
{
    // false: no change message is sent, so searchChanged does not run during the switch.
    searchBox.setText ({}, false);
    showingRecent = false;
    selectedCategory = index;
    // -1 lets syncFocusedRow focus the current pattern if this category lists it, else the first
    // row.
    focusedIndex = -1;
    colourCategoryButtons();
    colourRecentButton();
    rebuildPatternButtons();
    scrollPatternsToFocus();
    repaint();
}

void PresetSelectOverlay::showRecent()
{
    // The button is disabled in this case anyway; the only effect is to hand the keys back to the
    // search box.
    if (recentEntries.empty())
    {
        searchBox.grabKeyboardFocus();
        return;
    }
    searchBox.setText ({}, false);
    // No category is marked as selected in the recent view.
    selectedCategory = -1;
    showingRecent = true;
    focusedIndex = -1;
    colourCategoryButtons();
    colourRecentButton();
    rebuildPatternButtons();
    scrollPatternsToFocus();
    repaint();
}

// selectedCategory is kept, so clearing the search returns the user to the category they were in.
void PresetSelectOverlay::searchChanged()
{
    showingRecent = false;
    focusedIndex = -1;
    colourCategoryButtons();
    colourRecentButton();
    rebuildPatternButtons();
    scrollPatternsToFocus();
    repaint();
}

void PresetSelectOverlay::rebuildCategoryButtons()
{
    // Each onClick captures its index c, which is valid only until the categories are replaced by
    // the next open().
    categoryButtons.clear();
    for (int c = 0; c < (int) categories.size(); ++c)
    {
        auto button = std::make_unique<juce::TextButton> (categories[(size_t) c].name);
        button->setLookAndFeel (&buttonLook);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        // The search box keeps the keys while the user clicks through the lists.
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->onClick = [this, c] { clickCategory (c); };
        categoriesContent.addAndMakeVisible (*button);
        categoryButtons.push_back (std::move (button));
    }
    colourCategoryButtons();
    layOutCategoryButtons();
}

void PresetSelectOverlay::rebuildPatternButtons()
{
    // The buttons go first: their callbacks capture library indices, not entry pointers, but the
    // rows themselves come from visibleEntries.
    patternButtons.clear();
    visibleEntries.clear();
    const auto query = searchText();

    if (showingRecent)
    {
        for (const auto& entry : recentEntries)
            visibleEntries.push_back (&entry);
    }
    else if (query.isNotEmpty())
    {
        // An entry matches when "<category> <name>" contains the query, case ignored. For example,
        // "bass k" matches "Kick" under "Bass". An entry listed under two categories gives two
        // rows.
        for (const auto& category : categories)
            for (const auto& entry : category.patterns)
                if ((category.name + " " + entry.name).containsIgnoreCase (query))
                    visibleEntries.push_back (&entry);
    }
    else if (selectedCategory >= 0 && selectedCategory < (int) categories.size())
    {
        for (const auto& entry : categories[(size_t) selectedCategory].patterns)
            visibleEntries.push_back (&entry);
    }

    // Runs before any button is coloured, because colourPatternButtons reads focusedRow.
    syncFocusedRow();

    // Recent and search rows can come from any category, so their text becomes "Category - Name".
    const bool labelled = showingRecent || query.isNotEmpty();
    for (const auto* entry : visibleEntries)
    {
        auto button = std::make_unique<PatternButton>();
        button->setButtonText (labelled && entry->category.isNotEmpty() ? entry->category + " - " + entry->name : entry->name);
        button->setLookAndFeel (&buttonLook);
        button->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        button->setWantsKeyboardFocus (false);
        button->setMouseClickGrabsKeyboardFocus (false);
        button->isUserPattern = entry->isUserPattern;
        button->getProperties().set ("hasUserBadge", entry->isUserPattern);

        // The index is copied into the callbacks because entry pointers die at the next open().
        const int libraryIndex = entry->libraryIndex;
        if (entry->isUserPattern)
            button->onContextMenu = [this, libraryIndex] { showUserPatternMenu (libraryIndex); };
        button->onChosen = [this, libraryIndex] {
            // Recorded before choose, so the same pattern stays focused if the window reopens the
            // browser in this mode.
            focusedIndex = libraryIndex;
            choose (libraryIndex);
        };
        patternsContent.addAndMakeVisible (*button);
        patternButtons.push_back (std::move (button));
    }

    colourPatternButtons();
    // Example: a search that matches nothing leaves the grid empty and shows "No matching
    // patterns" over it.
    emptyLabel.setVisible (patternButtons.empty());
    layOutPatternButtons();
}

// Fallbacks in order: the focused pattern if shown, then the current pattern, then the first row.
// With nothing shown both values become -1.
void PresetSelectOverlay::syncFocusedRow()
{
    const auto rowOf = [this] (int libraryIndex) {
        for (int row = 0; row < (int) visibleEntries.size(); ++row)
            if (visibleEntries[(size_t) row]->libraryIndex == libraryIndex)
                return row;
        return -1;
    };

    focusedRow = rowOf (focusedIndex);
    if (focusedRow < 0)
        focusedRow = rowOf (currentIndex);
    if (focusedRow < 0 && ! visibleEntries.empty())
        focusedRow = 0;
    // focusedIndex is rewritten, so after a fallback it names the pattern actually in focus.
    focusedIndex = focusedRow >= 0 ? visibleEntries[(size_t) focusedRow]->libraryIndex : -1;
}

void PresetSelectOverlay::moveFocus (int delta)
{
    if (visibleEntries.empty())
        return;
    const int last = (int) visibleEntries.size() - 1;
    const bool valid = focusedRow >= 0 && focusedRow <= last;
    // Example with 5 rows: row 4 +1 gives min(5, 4) = 4; row 0 -1 gives 0; an out-of-range row
    // always restarts at 0.
    focusedRow = valid && focusedRow + delta >= 0 ? juce::jmin (focusedRow + delta, last) : 0;
    focusedIndex = visibleEntries[(size_t) focusedRow]->libraryIndex;
    colourPatternButtons();
    scrollPatternsToFocus();
    repaint();
}

void PresetSelectOverlay::activateFocusedPattern()
{
    if (visibleEntries.empty())
        return;
    // A stale row is first resynchronised. If it is still out of range, nothing is chosen.
    if (focusedRow < 0 || focusedRow >= (int) visibleEntries.size())
        syncFocusedRow();
    if (focusedRow < 0 || focusedRow >= (int) visibleEntries.size())
        return;
    choose (visibleEntries[(size_t) focusedRow]->libraryIndex);
}

void PresetSelectOverlay::choose (int libraryIndex)
{
    // Hidden before the report, so a reopen from inside the callback leaves the overlay visible.
    setVisible (false);
    auto report = onPatternChosen; // the window may reopen the browser from inside the call
    if (report != nullptr)
        report (libraryIndex);
}

juce::PopupMenu PresetSelectOverlay::buildUserPatternMenu()
{
    juce::PopupMenu menu;
    // The menu uses the overlay's menu colours, not the button look.
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (renameItem, "Rename");
    menu.addItem (deleteItem, "Delete");
    return menu;
}

void PresetSelectOverlay::handleUserPatternMenuResult (int libraryIndex, int result)
{
    // The callback is copied before it runs. Result 0, a dismissed menu, or any unknown id does
    // nothing.
    std::function<void (int)> action;
    if (result == renameItem)
        action = onRenameUserPattern;
    else if (result == deleteItem)
        action = onDeleteUserPattern;
    if (action != nullptr)
        action (libraryIndex);
}

void PresetSelectOverlay::showUserPatternMenu (int libraryIndex)
{
    int row = -1;
    for (int r = 0; r < (int) visibleEntries.size() && row < 0; ++r)
        if (visibleEntries[(size_t) r]->libraryIndex == libraryIndex)
            row = r;
    // The row must also index patternButtons, whose positions match visibleEntries after every
    // rebuild.
    if (row < 0 || row >= (int) patternButtons.size())
        return;

    // The right-clicked pattern takes the focus and shows as selected while its menu is open.
    focusedIndex = libraryIndex;
    focusedRow = row;
    colourPatternButtons();

    auto options = juce::PopupMenu::Options().withTargetComponent (patternButtons[(size_t) row].get());
    // The menu answers asynchronously, so the overlay may be gone by then; the SafePointer is null
    // in that case.
    juce::Component::SafePointer<PresetSelectOverlay> safeThis (this);
    buildUserPatternMenu().showMenuAsync (zavrok::PopupMenuPlacement::placePopupMenu (options), [safeThis, libraryIndex] (int result) {
        if (safeThis != nullptr)
            safeThis->handleUserPatternMenuResult (libraryIndex, result);
    });
}

// --- Colours -----------------------------------------------------------------------------------

void PresetSelectOverlay::colourCategoryButtons()
{
    for (int c = 0; c < (int) categoryButtons.size(); ++c)
    {
        // Selected wins over current, except in the recent view. There the current pattern's
        // category still shows as current.
        const auto& colours = (c == selectedCategory && ! showingRecent) ? selectedColours
            : c == currentCategory                                       ? currentColours
                                                                         : otherColours;
        applyBrowserColours (*categoryButtons[(size_t) c], colours);
        categoryButtons[(size_t) c]->repaint();
    }
}

void PresetSelectOverlay::colourPatternButtons()
{
    for (int row = 0; row < (int) patternButtons.size(); ++row)
    {
        // The focused row wins, then the playing pattern, then the default colours.
        const auto& colours = row == focusedRow                          ? selectedColours
            : visibleEntries[(size_t) row]->libraryIndex == currentIndex ? currentColours
                                                                         : otherColours;
        applyBrowserColours (*patternButtons[(size_t) row], colours);
        patternButtons[(size_t) row]->repaint();
    }
}

void PresetSelectOverlay::colourRecentButton()
{
    // While the recent view is shown, the button takes the selected look.
    const auto background = juce::Colour (showingRecent ? EditorPalette::argb::selectedSurface : EditorPalette::argb::surface);
    applyTextButtonColours (recentButton, background, background,
                            juce::Colour (showingRecent ? EditorPalette::argb::highlightedText : EditorPalette::argb::subtext));
    recentButton.repaint();
}

// --- Layout ------------------------------------------------------------------------------------

void PresetSelectOverlay::resized()
{
    // Fixed margins: 65 px on the left, and 80 px of the height outside header and body. Example,
    // 1000x700: innerWidth 870, header 55, body 565, button rows 23, search 27 high.
    const int w = getWidth(), h = getHeight();
    // A width of 130 or less leaves no inner width at all.
    const int innerWidth = w > 80 ? juce::jmax (0, w - 130) : 0;
    const int headerHeight = juce::jmin (55, juce::jmax (0, h - 80));
    const int bodyHeight = juce::jmax (0, h - 80) - headerHeight;
    const int buttonRowHeight = headerHeight > 28 ? juce::jmax (0, headerHeight - 32) : 0;
    const int searchHeight = headerHeight > 28 ? headerHeight - 28 : 0;

    const int closeWidth = juce::jmin (64, innerWidth);
    // Example, 1000 wide: closeX = 65 + 870 - 64 = 871. The search box then ends 12 px to its
    // left, at 859.
    const int closeX = 65 + innerWidth - closeWidth;
    closeButton.setBounds (closeX, 56, closeWidth, buttonRowHeight);

    const int searchRight = closeX - 12;
    const int searchWidth = juce::jmin (360, juce::jmax (0, searchRight - 65));
    searchBox.setBounds (searchRight - searchWidth, 54, searchWidth, searchHeight);

    const int recentRight = searchRight - searchWidth - 8;
    // Example: recentRight = 859 - 360 - 8 = 491, so the 82-wide Recent button starts at 409.
    const int recentWidth = juce::jmin (82, juce::jmax (0, recentRight - 65));
    recentButton.setBounds (recentRight - recentWidth, 56, recentWidth, buttonRowHeight);

    const int categoriesWidth = juce::jmin (240, innerWidth);
    const int gap = juce::jmin (18, innerWidth - categoriesWidth);
    // Example, 1000x700: categories at (65, 135, 240, 509), patterns at (323, 135, 612, 509).
    categoriesViewport.setBounds (65, headerHeight + 80, categoriesWidth, juce::jmax (0, juce::jmax (0, bodyHeight - 32) - 24));
    patternsViewport.setBounds (65 + categoriesWidth + gap, headerHeight + 80, innerWidth - categoriesWidth - gap,
                                juce::jmax (0, bodyHeight - 56));
    emptyLabel.setBounds (patternsViewport.getBounds());

    layOutCategoryButtons();
    layOutPatternButtons();
}

void PresetSelectOverlay::layOutCategoryButtons()
{
    // At least 1 wide, so the buttons keep a positive width even when the viewport has none.
    const int width = juce::jmax (1, categoriesViewport.getWidth() - scrollBarRoom);
    for (int i = 0; i < (int) categoryButtons.size(); ++i)
        categoryButtons[(size_t) i]->setBounds (0, buttonPitch * i, width, buttonHeight);
    // The content is never shorter than its viewport.
    categoriesContent.setSize (width, juce::jmax (categoriesViewport.getHeight(), buttonPitch * (int) categoryButtons.size()));
}

void PresetSelectOverlay::layOutPatternButtons()
{
    const int viewWidth = patternsViewport.getWidth();
    // 26 is scrollBarRoom plus columnGap. Example: a 612-wide view gives 293-wide columns, the
    // second at x 301, ending at 594 = 612 - 18.
    const int column = juce::jmax (1, (viewWidth - 26) / 2);
    for (int i = 0; i < (int) patternButtons.size(); ++i)
        patternButtons[(size_t) i]->setBounds ((i % 2) * (column + columnGap), buttonPitch * (i / 2), column, buttonHeight);

    const int lines = ((int) patternButtons.size() + 1) / 2;
    // Example: 5 buttons make 3 lines, giving 34 * 3 - 6 = 96.
    const int gridHeight = lines > 0 ? buttonPitch * lines - 6 : 0;
    patternsContent.setSize (juce::jmax (1, viewWidth - scrollBarRoom), juce::jmax (patternsViewport.getHeight(), gridHeight));
}

void PresetSelectOverlay::scrollCategoriesToSelection()
{
    if (selectedCategory >= 0 && selectedCategory < (int) categoryButtons.size())
        scrollToItem (categoriesViewport, *categoryButtons[(size_t) selectedCategory]);
}

void PresetSelectOverlay::scrollPatternsToFocus()
{
    if (focusedRow >= 0 && focusedRow < (int) patternButtons.size())
        scrollToItem (patternsViewport, *patternButtons[(size_t) focusedRow]);
}

// --- Keys --------------------------------------------------------------------------------------

// Up and Down move the focused pattern, from the search box as from the list.
bool PresetSelectOverlay::moveFocusForArrow (const juce::KeyPress& key)
{
    // Only plain Down (+1) and plain Up (-1) count; any other key leaves the delta at 0 and is not
    // consumed.
    const int delta = isPlain (key, juce::KeyPress::downKey) ? 1 : isPlain (key, juce::KeyPress::upKey) ? -1 : 0;
    if (delta != 0)
        moveFocus (delta);
    return delta != 0;
}

bool PresetSelectOverlay::keyPressed (const juce::KeyPress& key)
{
    // The overlay's own keys; modified Escape or Return are left unhandled.
    if (isPlain (key, juce::KeyPress::escapeKey))
    {
        setVisible (false);
        return true;
    }
    if (isPlain (key, juce::KeyPress::returnKey))
    {
        activateFocusedPattern();
        return true;
    }
    // Unhandled keys return false, so they pass on to parent components.
    return moveFocusForArrow (key);
}

bool PresetSelectOverlay::keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent)
{
    // Return and Escape in the search box reach its own callbacks.
    if (originatingComponent != &searchBox)
        return false;
    // Only arrows from the search box are consumed here, so the text editor does not also act on
    // them; every other key stays with the editor.
    return moveFocusForArrow (key);
}
