#pragma once

#include "engine/song/SongModel.h"
#include "views/PopupMenuPresenter.h"
#include "views/RepeatCountButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The pattern chain of the section being edited, as a row of slots (128 px apart, 124 wide) with a
// repeat button each, then an add slot while the chain has room. The row selects entries, reorders
// them by dragging, lets the owner take a dragged entry onto the section strip, and copies and
// deletes entries from its context menu; it marks the playing entry with its progress and the
// entries that differ from the saved project.
//
// It never touches the model: it works on its own copy of the chain (setChain), and everything that
// must reach the song leaves through the callbacks, which the owner installs before the first
// setChain. Its own chain edits (Copy, Delete, a reorder, a repeat count) are bracketed by
// onBeforeChainEdit and onChainEdited; the owner then reads `chain`. Inside a juce::Viewport it
// sizes itself to whole slots, snaps the scroll position to them and keeps the selected entry in
// view whenever it or the viewport is resized. Message thread only.
class SongRowComponent : public juce::Component, public juce::TooltipClient, public juce::Timer
{
public:
    SongRowComponent();
    ~SongRowComponent() override;

    // The owner's operations.
    void setChain (const SongMode::SongChain& newChain);
    void setPlaybackPosition (int slot, float progress);
    void setSelectedSlot (int slot);
    juce::String getHoverText() const;
    void clearHover();
    juce::String getTooltip() override;

    // Slot under a point of the row: an entry 0..n-1, n for the add slot, -1 for nothing.
    int getSlotAt (juce::Point<int> position) const;
    int getNumEntries() const { return (int) chain.patterns.size(); }

    // The menus and what their ids do, with the slot pressed (-1 for the empty area).
    juce::PopupMenu buildSlotMenu();
    juce::PopupMenu buildEmptyAreaMenu();
    void handleSlotMenuResult (int slot, int result);
    void handleEmptyAreaMenuResult (int result);

    // Callbacks; each is called only when set, always through a copy.
    std::function<void (int slot)> onSlotClicked;
    std::function<void()> onBeforeChainEdit;
    std::function<void()> onChainEdited;
    std::function<void()> onAddPattern;
    std::function<void (int slot, juce::Point<int> screenPos)> onSlotDragMoved;
    std::function<bool (int slot, juce::Point<int> screenPos)> onSlotDropped;
    std::function<void()> onSlotDragEnded;
    std::function<void (int slot)> onRenameSlot;
    std::function<void (int slot)> onSaveSlotPattern;
    std::function<void (int slot)> onReplaceSlot;
    std::function<void()> onDeleteAll;
    // A slot menu or repeat menu answered: where the entry it was opened for (`slot`, holding
    // `shown` then) is in the chain now, or -1 when it is gone, the owner having said so with the
    // refusal ("nothing deleted"). Without it the old slot is taken while it exists.
    std::function<int (int slot, const Dravo::PatternData& shown, const juce::String& refusal)> onFindEntry;

    // Shows the row's and its repeat buttons' menus; empty means JUCE's own popup menus.
    PopupMenuPresenter menuPresenter;

    // State the owner reads, and some of it writes (editedSlots, externalDragTarget, playingSlot).
    SongMode::SongChain chain;
    int selectedSlot = -1;
    int playingSlot = -1;
    float playbackProgress = 0.0f;
    int hoveredSlot = noHover;
    std::vector<int> editedSlots;
    int dragSourceSlot = -1;
    int dragInsertIndex = -1;
    bool dragging = false;
    bool externalDragTarget = false;
    juce::Point<float> dragMousePosition;
    int lastSnappedViewX = 0;
    juce::LookAndFeel_V4 menuLookAndFeel;
    juce::OwnedArray<RepeatCountButton> repeatButtons;

    static constexpr int noHover = -99;
    static constexpr int slotPitch = 128;
    static constexpr int slotWidth = 124;
    static constexpr int addSlotWidth = 26;
    static constexpr int rowHeight = 30;
    static constexpr int dragThreshold = 5;
    static constexpr int snapDelayMs = 150;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void moved() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void parentSizeChanged() override;
    // Snaps the scroll position to whole slots once scrolling has paused.
    void timerCallback() override;

private:
    juce::Viewport* findViewport() const;
    void clearDragState();
    void rebuildRepeatButtons();
    void fitToViewport();
    void placeRepeatButtons();
    void scrollSelectedIntoView();
    void copyEntry (int slot);
    void deleteEntry (int slot);
    void moveEntry (int source, int target);
    void openSlotMenu (int slot);
    int findEntryNow (int slot, const Dravo::PatternData& shown, const juce::String& refusal);
    void openEmptyAreaMenu (juce::Point<int> position);
    juce::String displayName (int slot) const;
    void paintSlot (juce::Graphics& g, juce::Rectangle<float> area, int index, bool playing, bool selected, bool edited, bool hovered,
                    float itemAlpha) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongRowComponent)
};
