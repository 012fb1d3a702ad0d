/*
 * Draws one section's chain as fixed-pitch slots and turns mouse gestures and menu choices into
 * edits of its own copy of that chain. Presses select entries and start drags; mouseDrag tracks an
 * insertion index; mouseUp offers the drop to the owner first and reorders only if the owner
 * declines. Each of the row's own edits calls onBeforeChainEdit, then checks again that the slot
 * is in range, then changes `chain` and calls onChainEdited. Menus and repeat buttons capture the
 * entry they were opened for, so an answer finds where that entry sits now. Inside a viewport,
 * moves restart a timer that snaps scrolling to whole slots.
 */
#include "views/SongRowComponent.h"

#include "views/EditorPalette.h"

#include "views/SharedPopupMenuLook.h"
#include "views/SongViewPainting.h"

#include <algorithm>
#include <cmath>

namespace
{
// Ids start at 1 because a JUCE popup menu reports 0 when it is dismissed without a choice.
enum SlotMenuId
{
    replaceId = 1,
    renameId,
    savePatternId,
    copyId,
    deleteId,
    deleteAllId
};

// Calls a copy of the callback, so the callable stays alive even if the call resets or replaces
// the member it came from.
template <typename Callback, typename... Args>
auto callCopy (const Callback& callback, Args... args)
{
    auto copy = callback;
    return copy (args...);
}

using EditorPalette::withAlpha;
using EditorPalette::argb::mauve;
using EditorPalette::argb::teal;

// Slots keep their body when selected and have a short centred bar; the playing one fills with
// mauve under a pale playhead with a glow.
constexpr SongViewPainting::ItemLook slotLook {
    { mauve, 0.05f },
    { { EditorPalette::argb::songItem, 1.0f }, { mauve, 0.6f }, 1.0f, 0.0f, 24.0f, false },
    { { mauve, 0.16f }, { mauve, 0.32f }, { EditorPalette::argb::highlightedText, 0.9f }, 0.0f }
};

// Body, highlight, outline, highlighted outline, text, highlighted text.
constexpr SongViewPainting::ButtonLook addSlotLook { EditorPalette::argb::songItem, withAlpha (teal, 0x1a), withAlpha (teal, 0x33),
                                                     withAlpha (teal, 0x99),        withAlpha (teal, 0x99), teal };

// The insertion marker drawn between slots while an entry is dragged within the row.
constexpr juce::uint32 insertionBar = withAlpha (teal, 0xf2);
constexpr juce::uint32 insertionGlow = withAlpha (teal, 0x38);
} // namespace

// Both menus are built with menuLookAndFeel, so it takes the shared popup look once, here.
SongRowComponent::SongRowComponent() { SharedPopupMenuLook::apply (menuLookAndFeel); }

// Stops a pending snap before the row's members are destroyed.
SongRowComponent::~SongRowComponent() { stopTimer(); }

// Null when the row is not inside a viewport; sizing, snapping and scrolling into view are then
// skipped.
juce::Viewport* SongRowComponent::findViewport() const { return findParentComponentOfClass<juce::Viewport>(); }

// Puts every drag field back to "no drag", so the next mouseDrag or paint finds no stale source or
// insertion index.
void SongRowComponent::clearDragState()
{
    dragSourceSlot = -1;
    dragInsertIndex = -1;
    dragging = false;
    externalDragTarget = false;
}

void SongRowComponent::setChain (const SongMode::SongChain& newChain)
{
    chain = newChain;
    // The new chain can differ in length and order, so a drag in progress no longer points at the
    // right entry. Selection and playing slot survive only while they are still in range.
    clearDragState();
    const int n = getNumEntries();
    if (selectedSlot < 0 || selectedSlot >= n)
        selectedSlot = -1;
    if (playingSlot < 0 || playingSlot >= n)
        playingSlot = -1;
    rebuildRepeatButtons();
    repaint();
}

void SongRowComponent::setPlaybackPosition (int slot, float progress)
{
    // Out-of-range slots become -1, and non-finite progress becomes 0 before it is clamped to
    // 0..1.
    if (slot < 0 || slot >= getNumEntries())
        slot = -1;
    progress = juce::jlimit (0.0f, 1.0f, std::isfinite (progress) ? progress : 0.0f);
    // The timer sends a reading on every tick, so the row repaints only when the slot changes or
    // progress moves by more than 0.0001.
    if (slot == playingSlot && std::abs (progress - playbackProgress) <= 0.0001f)
        return;
    playingSlot = slot;
    playbackProgress = progress;
    repaint();
}

void SongRowComponent::setSelectedSlot (int slot)
{
    if (slot < 0 || slot >= getNumEntries())
        slot = -1;
    if (slot == selectedSlot)
        return;
    selectedSlot = slot;
    scrollSelectedIntoView();
    repaint();
}

// A viewport not laid out yet has no width to scroll into: the row scrolls once it is resized.
void SongRowComponent::scrollSelectedIntoView()
{
    auto* viewport = findViewport();
    // A row with no viewport, no selection or a view not yet laid out returns here. resized and
    // parentSizeChanged call this again later.
    if (viewport == nullptr || selectedSlot < 0 || viewport->getViewWidth() <= 0)
        return;

    const int viewX = viewport->getViewPositionX(), viewWidth = viewport->getViewWidth();
    const int slotX = slotPitch * selectedSlot;
    // Off the left edge, the slot becomes the first one in view. Off the right edge, the view
    // moves right by whole slots. For example, with view width 500 and slot 5 at x 640: (640 - 500
    // + 251) / 128 = 3, so the view starts at 384 and shows 384..884, which holds 640..764.
    if (slotX < viewX)
        viewport->setViewPosition (slotX, 0);
    else if (slotX + slotWidth > viewX + viewWidth)
        viewport->setViewPosition (((slotX - viewWidth + 251) / slotPitch) * slotPitch, 0);
    // Recording this position lets the snap timer treat it as already snapped.
    lastSnappedViewX = viewport->getViewPositionX();
}

juce::String SongRowComponent::displayName (int slot) const
{
    const auto name = juce::String::fromUTF8 (chain.patterns[(size_t) slot].name.c_str()).trim();
    // A name that is empty or only whitespace shows as the 1-based "Slot N".
    return name.isEmpty() ? "Slot " + juce::String (slot + 1) : name;
}

juce::String SongRowComponent::getHoverText() const
{
    const int n = getNumEntries();
    if (hoveredSlot >= 0 && hoveredSlot < n)
    {
        const auto& entry = chain.patterns[(size_t) hoveredSlot];
        const auto name = juce::String::fromUTF8 (entry.name.c_str());
        const auto category = juce::String::fromUTF8 (entry.section.c_str());
        // The hover text puts the entry's section string in front of its name when there is one.
        // The add slot gets its own text only while the chain has room.
        return category.isEmpty() ? name : category + " - " + name;
    }
    if (hoveredSlot == n && n < SongMode::maxChainPatterns)
        return "Add a pattern to this section's chain";
    return {};
}

void SongRowComponent::clearHover()
{
    // Skips the repaint when nothing is hovered.
    if (hoveredSlot == noHover)
        return;
    hoveredSlot = noHover;
    repaint();
}

juce::String SongRowComponent::getTooltip() { return getHoverText(); }

int SongRowComponent::getSlotAt (juce::Point<int> position) const
{
    // Slots are 124 wide at a pitch of 128, so the 4 px gaps, and points past the add slot, hit
    // nothing. For example, x 126 gives -1 and x 130 gives slot 1. With 3 entries the add slot
    // covers x 384..409.
    if (position.y < 0 || position.y >= getHeight())
        return -1;
    const int n = getNumEntries();
    for (int i = 0; i < n; ++i)
        if (position.x >= slotPitch * i && position.x < slotPitch * i + slotWidth)
            return i;
    if (n < SongMode::maxChainPatterns && position.x >= slotPitch * n && position.x < slotPitch * n + addSlotWidth)
        return n;
    return -1;
}

// ---- Mouse ----

void SongRowComponent::mouseMove (const juce::MouseEvent& e)
{
    // During a drag the hover and cursor stay as they were, so a slot under the pointer is not
    // highlighted.
    if (dragging)
        return;
    const int slot = getSlotAt (e.getPosition());
    const int n = getNumEntries();
    // The pointing hand appears only over entries, not over the add slot or empty space.
    setMouseCursor (slot >= 0 && slot < n ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (slot != hoveredSlot)
    {
        hoveredSlot = slot;
        repaint();
    }
}

void SongRowComponent::mouseExit (const juce::MouseEvent&)
{
    // Once a drag has started, leaving the row keeps its hover, so the drag can continue outside
    // it (for example onto the section strip).
    if (dragging)
        return;
    hoveredSlot = noHover;
    repaint();
}

void SongRowComponent::mouseDown (const juce::MouseEvent& e)
{
    const int n = getNumEntries();
    const int slot = getSlotAt (e.getPosition());

    // A left press on the add slot asks the owner for a pattern. Any other press there does
    // nothing, and the drag state stays untouched.
    if (slot == n)
    {
        if (e.mods.isLeftButtonDown() && onAddPattern)
            callCopy (onAddPattern);
        return;
    }

    clearDragState();

    if (e.mods.isRightButtonDown())
    {
        // A right press opens the slot's menu, or opens the empty-area menu when the chain has
        // entries to delete.
        if (slot >= 0)
            openSlotMenu (slot);
        else if (n > 0)
            openEmptyAreaMenu (e.getPosition());
        return;
    }

    // A left press only records a possible drag source and selects the entry. The drag itself
    // starts in mouseDrag once the pointer passes dragThreshold.
    if (slot >= 0)
    {
        dragSourceSlot = slot;
        dragMousePosition = e.position;
        dragInsertIndex = slot;
        setSelectedSlot (slot);
    }
}

void SongRowComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (dragSourceSlot < 0)
        return;
    // Movements shorter than dragThreshold count as part of a click. After the first real drag,
    // every movement is tracked.
    if (! dragging && e.getDistanceFromDragStart() < dragThreshold)
        return;
    dragging = true;

    dragMousePosition = e.position;
    const int n = getNumEntries();
    // The insertion index is the first slot whose midpoint lies right of the pointer, or n past
    // the last one. For example, x 200 passes slot 1's midpoint at 190 but not slot 2's at 318, so
    // the index is 2.
    dragInsertIndex = n;
    for (int i = 0; i < n; ++i)
        if (e.position.x < (float) (slotPitch * i + slotWidth / 2))
        {
            dragInsertIndex = i;
            break;
        }

    if (onSlotDragMoved)
        callCopy (onSlotDragMoved, dragSourceSlot, e.getScreenPosition());
    repaint();
}

void SongRowComponent::mouseUp (const juce::MouseEvent& e)
{
    const int source = dragSourceSlot;

    // With no drag, releasing an entry counts as a click and goes to onSlotClicked; otherwise the
    // row only repaints.
    if (! dragging || source < 0)
    {
        clearDragState();
        if (source >= 0 && source < getNumEntries() && onSlotClicked)
        {
            callCopy (onSlotClicked, source);
            return;
        }
        repaint();
        return;
    }

    const int insertIndex = dragInsertIndex;
    clearDragState();
    // The owner gets the drop first (for example onto another view). If it takes the drop, the row
    // does not reorder. onSlotDragEnded is called either way.
    const bool handled = onSlotDropped ? callCopy (onSlotDropped, source, e.getScreenPosition()) : false;
    if (onSlotDragEnded)
        callCopy (onSlotDragEnded);

    const int n = getNumEntries();
    // The callbacks can change the chain, so the row checks the count again. With fewer than two
    // entries there is nothing to reorder.
    if (handled || n < 2 || source >= n)
    {
        repaint();
        return;
    }

    // The insertion index is a position before removal. Removing the source shifts later positions
    // left by one. For example, with n = 4 and source 1, index 3 gives target 2 (in front of the
    // old slot 3) and index 4 gives target 3 (the end).
    const int t = insertIndex < 0 ? 0 : juce::jmin (insertIndex, n);
    const int target = juce::jlimit (0, n - 1, t > source ? t - 1 : t);
    if (target == source)
    {
        repaint();
        return;
    }
    moveEntry (source, target);
}

// ---- The row's own chain edits ----

void SongRowComponent::moveEntry (int source, int target)
{
    // The bounds are checked after onBeforeChainEdit because the owner may change the chain during
    // that call.
    if (onBeforeChainEdit)
        callCopy (onBeforeChainEdit);
    if (source >= getNumEntries() || target >= getNumEntries())
        return;

    auto entry = chain.patterns[(size_t) source];
    chain.patterns.erase (chain.patterns.begin() + source);
    chain.patterns.insert (chain.patterns.begin() + target, std::move (entry));

    // Index fields follow the moved entry. For example, moving 1 to 3 turns 1 into 3 and shifts 2
    // and 3 down to 1 and 2; noHover and -1 are left as they are.
    const auto follow = [source, target] (int& value) {
        if (value < 0)
            return;
        if (value == source)
            value = target;
        else if (target > source && value > source && value <= target)
            --value;
        else if (target < source && value >= target && value < source)
            ++value;
    };
    follow (selectedSlot);
    follow (playingSlot);
    follow (hoveredSlot);

    repaint();
    rebuildRepeatButtons();
    if (onChainEdited)
        callCopy (onChainEdited);
}

void SongRowComponent::copyEntry (int slot)
{
    // The bounds are checked both before and after onBeforeChainEdit, so a full or shortened chain
    // stops the edit before the owner is told and after it may have changed things.
    if (slot < 0 || slot >= getNumEntries() || getNumEntries() >= SongMode::maxChainPatterns)
        return;
    if (onBeforeChainEdit)
        callCopy (onBeforeChainEdit);
    const int n = getNumEntries();
    if (slot >= n || n >= SongMode::maxChainPatterns)
        return;

    // The copy goes right after its source and becomes the selection. Playing and hovered indices
    // at or after it move right; noHover stays as it is, being negative.
    const int at = juce::jmin (n, slot + 1);
    auto copy = chain.patterns[(size_t) slot];
    chain.patterns.insert (chain.patterns.begin() + at, std::move (copy));
    if (playingSlot >= at)
        ++playingSlot;
    if (hoveredSlot >= at)
        ++hoveredSlot;
    selectedSlot = at;
    clearDragState();
    repaint();
    rebuildRepeatButtons();
    if (onChainEdited)
        callCopy (onChainEdited);
}

void SongRowComponent::deleteEntry (int slot)
{
    if (slot < 0 || slot >= getNumEntries())
        return;
    if (onBeforeChainEdit)
        callCopy (onBeforeChainEdit);
    if (slot >= getNumEntries())
        return;

    chain.patterns.erase (chain.patterns.begin() + slot);
    // The deleted slot's selection and playing marks become -1 and its hover becomes noHover.
    // Later indices move left by one, and noHover stays below any slot.
    const auto shrink = [slot] (int& value, int whenGone) {
        if (value == slot)
            value = whenGone;
        else if (value > slot)
            --value;
    };
    shrink (selectedSlot, -1);
    shrink (playingSlot, -1);
    shrink (hoveredSlot, noHover);
    clearDragState();
    repaint();
    rebuildRepeatButtons();
    if (onChainEdited)
        callCopy (onChainEdited);
}

// ---- Menus ----

juce::PopupMenu SongRowComponent::buildSlotMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (replaceId, "Replace");
    menu.addSeparator();
    menu.addItem (renameId, "Rename");
    menu.addItem (savePatternId, "Save Pattern");
    // Copy is greyed out once the chain holds SongMode::maxChainPatterns entries.
    menu.addItem (copyId, "Copy", getNumEntries() < SongMode::maxChainPatterns);
    menu.addItem (deleteId, "Delete");
    menu.addSeparator();
    menu.addItem (deleteAllId, "Delete All");
    return menu;
}

juce::PopupMenu SongRowComponent::buildEmptyAreaMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    // This id is the one handleEmptyAreaMenuResult checks for.
    menu.addItem (1, "Delete All");
    return menu;
}

// Copy and Delete edit the row's own chain. Every other choice goes to the owner, and unknown ids,
// including the 0 of a dismissed menu, do nothing.
void SongRowComponent::handleSlotMenuResult (int slot, int result)
{
    switch (result)
    {
    case replaceId:
        if (onReplaceSlot)
            callCopy (onReplaceSlot, slot);
        break;
    case renameId:
        if (onRenameSlot)
            callCopy (onRenameSlot, slot);
        break;
    case savePatternId:
        if (onSaveSlotPattern)
            callCopy (onSaveSlotPattern, slot);
        break;
    case copyId:
        copyEntry (slot);
        break;
    case deleteId:
        deleteEntry (slot);
        break;
    case deleteAllId:
        if (onDeleteAll)
            callCopy (onDeleteAll);
        break;
    default:
        break;
    }
}

void SongRowComponent::handleEmptyAreaMenuResult (int result)
{
    if (result == 1 && onDeleteAll)
        callCopy (onDeleteAll);
}

// With no onFindEntry, the old slot is used while it still exists, whatever it now holds.
int SongRowComponent::findEntryNow (int slot, const Dravo::PatternData& shown, const juce::String& refusal)
{
    if (onFindEntry)
        return callCopy (onFindEntry, slot, shown, refusal);
    return slot < getNumEntries() ? slot : -1;
}

// The chain may change while the menu is open (a host's state, an assistant's JSON): an item for
// the entry acts where that entry is now, or not at all.
void SongRowComponent::openSlotMenu (int slot)
{
    const juce::Rectangle<int> slotArea (slotPitch * slot, 0, slotWidth, getHeight());
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (slotArea));
    presentPopupMenu (
        menuPresenter, buildSlotMenu(), options,
        [row = juce::Component::SafePointer<SongRowComponent> (this), slot, shown = chain.patterns[(size_t) slot]] (int result) {
            if (row == nullptr)
                return;
            const char* refusal = result == replaceId ? "nothing replaced"
                : result == renameId                  ? "nothing renamed"
                : result == savePatternId             ? "nothing saved"
                : result == copyId                    ? "nothing copied"
                : result == deleteId                  ? "nothing deleted"
                                                      : nullptr;
            // Delete All and a dismissed menu do not act on one entry, so they skip the lookup.
            // Every entry item acts on the entry's current slot, or not at all.
            if (refusal == nullptr)
            {
                row->handleSlotMenuResult (slot, result);
                return;
            }
            const int now = row->findEntryNow (slot, shown, refusal);
            if (now >= 0)
                row->handleSlotMenuResult (now, result);
        });
}

void SongRowComponent::openEmptyAreaMenu (juce::Point<int> position)
{
    const juce::Rectangle<int> pressArea (position.x, position.y, 1, 1);
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (pressArea));
    presentPopupMenu (menuPresenter, buildEmptyAreaMenu(), options,
                      [row = juce::Component::SafePointer<SongRowComponent> (this)] (int result) {
                          if (row != nullptr)
                              row->handleEmptyAreaMenuResult (result);
                      });
}

// ---- Repeat buttons, size and scrolling ----

void SongRowComponent::rebuildRepeatButtons()
{
    const int n = getNumEntries();
    // There is one button per entry. Existing buttons are reused, and surplus ones are removed
    // from the end.
    while (repeatButtons.size() > n)
        repeatButtons.removeLast();
    while (repeatButtons.size() < n)
        addAndMakeVisible (repeatButtons.add (new RepeatCountButton()));

    for (int i = 0; i < n; ++i)
    {
        auto* button = repeatButtons[i];
        button->setCount (chain.patterns[(size_t) i].repeatCount, displayName (i));
        button->menuPresenter = menuPresenter;
        // Bound to the entry as it is now: a menu opened with this callback answers for it.
        button->onCountChosen = [row = juce::Component::SafePointer<SongRowComponent> (this), i,
                                 shown = chain.patterns[(size_t) i]] (int chosen) {
            if (row == nullptr)
                return;
            // Each call re-binds the callbacks with fresh captures, so a button answers for the
            // entry it showed when its menu opened.
            const int slot = row->findEntryNow (i, shown, "repeats unchanged");
            if (slot < 0)
                return;
            if (row->onBeforeChainEdit)
                callCopy (row->onBeforeChainEdit);
            if (slot >= row->getNumEntries())
                return;
            // The chosen count is clamped to the model's repeat range. Buttons are then rebuilt so
            // their labels and captures match the edited chain.
            row->chain.patterns[(size_t) slot].repeatCount = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, chosen);
            row->rebuildRepeatButtons();
            if (row->onChainEdited)
                callCopy (row->onChainEdited);
            row->repaint();
        };
    }

    // A change in entry count changes the content width, so the row is resized first and the
    // buttons are placed after that.
    fitToViewport();
    placeRepeatButtons();
}

void SongRowComponent::fitToViewport()
{
    auto* viewport = findViewport();
    if (viewport == nullptr)
        return;
    const int n = getNumEntries();
    const int content = slotPitch * n + (n < SongMode::maxChainPatterns ? addSlotWidth : 0);
    const int visible = viewport->getMaximumVisibleWidth();
    // The width is the visible width plus whole slots for whatever does not fit, so the furthest
    // scroll position is a multiple of slotPitch. For example, visible 500 and 5 entries give
    // content 640 + 26 = 666; 166 does not fit, so 2 extra slots give width 756.
    const int extraSlots = (juce::jmax (0, content - visible) + slotPitch - 1) / slotPitch;
    setSize (visible + extraSlots * slotPitch, rowHeight);
}

void SongRowComponent::placeRepeatButtons()
{
    // Buttons are 24 px squares, vertically centred in the row and at a fixed offset inside each
    // slot.
    const int y = 2 + (getHeight() - 28) / 2;
    for (int i = 0; i < repeatButtons.size(); ++i)
        repeatButtons[i]->setBounds (slotPitch * i + 99, y, 24, 24);
}

void SongRowComponent::resized()
{
    placeRepeatButtons();
    scrollSelectedIntoView();
}

void SongRowComponent::parentSizeChanged() { scrollSelectedIntoView(); }

void SongRowComponent::moved()
{
    // A viewport scroll moves the row, and each move restarts the timer, so snapping waits until
    // scrolling has paused for snapDelayMs.
    if (findViewport() != nullptr)
        startTimer (snapDelayMs);
    else
        stopTimer();
}

void SongRowComponent::timerCallback()
{
    auto* viewport = findViewport();
    if (viewport == nullptr)
    {
        stopTimer();
        return;
    }

    auto& scrollBar = viewport->getHorizontalScrollBar();
    // While a mouse drags the scrollbar or the row, snapping would fight the user. The timer keeps
    // running and tries again on the next tick.
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
    {
        if (! source.isDragging())
            continue;
        auto* under = source.getComponentUnderMouse();
        if (under != nullptr && (under == &scrollBar || scrollBar.isParentOf (under) || under == this || isParentOf (under)))
            return;
    }

    const int viewX = viewport->getViewPositionX();
    // The view snaps to the nearest slot. If that would fall back onto the last snap while the
    // view sits off it, the view moves one slot in the scroll direction instead, so a small scroll
    // is not undone. For example, last 256 and view 300 round to 256, so the view goes to 384.
    int snapped = ((viewX + slotPitch / 2) / slotPitch) * slotPitch;
    if (snapped == lastSnappedViewX && viewX != snapped)
        snapped += viewX > snapped ? slotPitch : -slotPitch;
    viewport->setViewPosition (snapped, 0);
    lastSnappedViewX = viewport->getViewPositionX();
    // Stopping last also cancels any restart that setViewPosition's move caused through moved().
    stopTimer();
}

// ---- Painting ----

void SongRowComponent::paint (juce::Graphics& g)
{
    using namespace SongViewPainting;
    const int n = getNumEntries();
    const auto height = (float) getHeight();

    fillRounded (g, area (0.0f, 0.0f, (float) getWidth(), height), 6.0f, juce::Colour (backdrop));

    for (int i = 0; i < n; ++i)
    {
        // editedSlots is set by the owner and marks entries that differ from the saved project.
        const bool edited = std::find (editedSlots.begin(), editedSlots.end(), i) != editedSlots.end();
        paintSlot (g, area ((float) (slotPitch * i), 0.0f, (float) slotWidth, height), i, i == playingSlot, i == selectedSlot, edited,
                   i == hoveredSlot && ! dragging, dragging && i == dragSourceSlot ? dragSourceAlpha : 1.0f);
    }

    if (dragging && n > 0 && dragInsertIndex >= 0)
    {
        // The bar sits just left of the target slot, or right of the last slot when the drop goes
        // to the end. It is clamped so it stays at least 2 px inside the row.
        float x = dragInsertIndex < n ? (float) (slotPitch * dragInsertIndex - 2) : (float) (slotPitch * (n - 1) + 126);
        x = x < 2.0f ? 2.0f : juce::jmin (x, (float) getWidth() - 2.0f);
        paintInsertionBar (g, x - 1.5f, getHeight(), insertionBar, insertionGlow);
    }

    if (n < SongMode::maxChainPatterns)
    {
        const auto addX = (float) (slotPitch * n);
        paintButtonFrame (g, area (addX, 0.0f, (float) addSlotWidth, height), addSlotLook, hoveredSlot == n);
        g.setFont (juce::Font (16.0f, juce::Font::bold));
        g.drawText ("+", juce::Rectangle<int> (slotPitch * n, 0, addSlotWidth, getHeight()), juce::Justification::centred, false);
    }

    // The floating copy follows the pointer while the drag stays in the row. The owner hides it by
    // setting externalDragTarget, and it is clamped so it never runs past either edge.
    if (dragging && ! externalDragTarget && dragSourceSlot >= 0 && dragSourceSlot < n)
    {
        const float x = juce::jlimit (0.0f, juce::jmax ((float) (getWidth() - slotWidth), 0.0f), dragMousePosition.x - 62.0f);
        paintSlot (g, area (x, 0.0f, (float) slotWidth, height), dragSourceSlot, false, true, false, false, floatingCopyAlpha);
    }
}

void SongRowComponent::paintSlot (juce::Graphics& g, juce::Rectangle<float> slot, int index, bool playing, bool selected, bool edited,
                                  bool hovered, float a) const
{
    // Every slot receives the one playbackProgress value; the look draws it according to the
    // playing flag.
    SongViewPainting::paintItem (g, slot, displayName (index), slotLook, { selected, hovered, playing, edited, playbackProgress }, a);
}
