#pragma once

#include "engine/song/SongModel.h"
#include "views/PopupMenuPresenter.h"
#include "views/SectionDropTarget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The tabs the strip shows: at most five, the active section always among them when more than one fits.
struct SectionTabLayout
{
    std::vector<int> visibleSections;
    bool showsMoreButton = false;
    float tabWidth = 124.0f;
    float firstTabX = 0.0f;
};

// The song's sections as tabs above the song row (124 px wide, 4 px apart), a "More sections"
// button listing the sections without a tab, and an add button. A click on a tab chooses the
// section, a right click opens its menu, a drag reorders sections; the playing tab shows its
// progress. The owner shows where a chain entry dragged from the song row would land through
// dropTarget (getDropTargetAt tells it what lies under a screen point).
//
// Like the song row it never changes the model: it shows its own copy of the song (setProject) and
// reports every change through the callbacks, which the owner installs; each is called through a
// copy, since the owner answers most of them by handing the strip a fresh song. Message thread only.
class SectionStripComponent : public juce::Component, public juce::TooltipClient
{
public:
    SectionStripComponent();
    ~SectionStripComponent() override;

    // The owner's operations.
    // A fresh copy of the song: the playing mark stays while it names a section, the hover, the
    // drag state and the drop highlight are cleared; repaints.
    void setProject (const SongMode::SectionedProject& song);
    void setActiveSection (int index);
    // The played section and its progress, from the owner's timer: -1 for none; repaints only when
    // the section changes or the progress moves by 0.002 or more.
    void setPlaybackPosition (int section, float progress);
    SectionDropTarget getDropTargetAt (juce::Point<int> screenPos) const;
    // Shows a drop highlight, repainting when it changed.
    void setDropTarget (const SectionDropTarget& target);
    void clearDropTarget();
    juce::String getHoverText() const;
    void clearHover();
    juce::String getTooltip() override;
    SectionTabLayout computeTabLayout() const;

    // Section under a point: 0..n-1 a tab, -2 the add button, -3 the more button, -1 nothing.
    int getTabAt (juce::Point<int> position) const;
    int getInsertIndexAt (float x) const;
    std::vector<int> getHiddenSections() const;
    juce::Rectangle<int> getTabArea (int visibleIndex) const;
    juce::Rectangle<int> getMoreButtonArea() const;
    juce::Rectangle<int> getAddButtonArea() const;
    int getNumSections() const { return (int) project.sections.size(); }

    // The menus and what their ids do.
    juce::PopupMenu buildMoreMenu();
    void handleMoreMenuResult (const std::vector<int>& hiddenSections, int result);
    juce::PopupMenu buildSectionMenu (int section);
    void handleSectionMenuResult (int section, int currentRepeat, int result);

    std::function<void (int section)> onSectionClicked;
    std::function<void (int from, int insertIndex)> onSectionMoved;
    std::function<void()> onAddSection;
    std::function<void (int section)> onRenameSection;
    std::function<void (int section)> onDuplicateSection;
    std::function<void (int section)> onClearSection;
    std::function<void (int section)> onDeleteSection;
    std::function<void (int section, int passes)> onRepeatChosen;
    // A section menu answered: where the section it was opened for (`section`, then `shown`) is
    // in the song now, or -1 when it is gone, the owner having said so with the refusal
    // ("nothing renamed"). Without it the old index is taken while it exists.
    std::function<int (int section, const SongMode::Section& shown, const juce::String& refusal)> onFindSection;

    // Shows the strip's menus; empty means JUCE's own popup menus.
    PopupMenuPresenter menuPresenter;

    SongMode::SectionedProject project;
    int hoveredTab = -1;
    int activeSection = -1;
    int playingSection = -1;
    float playingProgress = 0.0f;
    int dragSourceSection = -1;
    int dragInsertIndex = -1;
    bool dragging = false;
    juce::Point<float> dragPosition;
    SectionDropTarget dropTarget;
    juce::LookAndFeel_V4 menuLookAndFeel;

    static constexpr int tabWidth = 124;
    static constexpr int tabGap = 4;
    static constexpr int moreButtonWidth = 44;
    static constexpr int addButtonWidth = 26;
    static constexpr int maxTabs = 5;
    static constexpr int addButton = -2;
    static constexpr int moreButton = -3;
    static constexpr int dragThreshold = 5;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

private:
    int clampedActiveIndex() const;
    bool isSection (int index) const { return index >= 0 && index < getNumSections(); }
    void resetDragState();
    void openMoreMenu();
    void openSectionMenu (int section, juce::Rectangle<int> tabArea);
    // A tab shows the name trimmed; the menu and the hint show it as stored. A blank name shows
    // as "Section " and the section's number in all three.
    juce::String tabName (int section) const;
    juce::String storedName (int section) const;
    void paintTab (juce::Graphics& g, juce::Rectangle<float> area, int section, bool selected, bool playing, bool marked, bool hovered,
                   float itemAlpha) const;
    void paintInsertionMarker (juce::Graphics& g, const SectionTabLayout& layout, int insertIndex) const;
    void paintStripButton (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& text, bool highlighted) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionStripComponent)
};

// The bars a section plays: the whole part of its length in beats over four.
int sectionBarCount (const SongMode::Section& section);
