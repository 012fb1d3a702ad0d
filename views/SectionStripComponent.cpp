/*
 * Draws the song's sections as a strip of tabs and turns pointer gestures and menu choices into
 * the owner's callbacks. computeTabLayout decides which sections get a tab, and every hit test,
 * area and paint pass rebuilds the layout from the current width and project, so no layout is
 * cached. A left press on a tab arms a drag: moving past dragThreshold makes it a reorder reported
 * on release, otherwise the release reports a click. Right clicks open asynchronous menus whose
 * answers are checked against the song as it is when they arrive.
 */
#include "views/SectionStripComponent.h"

#include "views/EditorPalette.h"

#include "views/RepeatCountButton.h"
#include "views/SharedPopupMenuLook.h"
#include "views/SongViewPainting.h"

#include <cmath>

namespace
{
// Ids of the section menu. Repeat n uses firstRepeatId + n - 1, so 1 pass is 101 and 3 passes are
// 103, clear of the four command ids.
enum SectionMenuId
{
    renameId = 1,
    duplicateId,
    clearId,
    deleteId,
    firstRepeatId = 101
};

// Skips an empty callback and otherwise calls a copy, which stays alive even if the owner
// reassigns or clears the member during the call.
template <typename Callback, typename... Args>
void callCopy (const Callback& callback, Args... args)
{
    if (! callback)
        return;
    auto copy = callback;
    copy (args...);
}

// Distance from one tab's left edge to the next: 124 + 4 = 128 px, so the visible tab at position
// k starts at k * 128.
constexpr int tabPitch = SectionStripComponent::tabWidth + SectionStripComponent::tabGap;

using EditorPalette::withAlpha;
using EditorPalette::argb::mauve;
using EditorPalette::argb::teal;

// A selected tab is tinted mauve and keeps its bar over the playhead; the playing one fills with teal.
constexpr SongViewPainting::ItemLook tabLook { { mauve, 0.08f },
                                               { { mauve, 0.12f }, { mauve, 0.9f }, 1.2f, 10.0f, 0.0f, true },
                                               { { teal, 0.14f }, {}, { teal, 0.8f }, 4.0f } };

// Body, highlight, outline, highlighted outline, text, highlighted text.
constexpr SongViewPainting::ButtonLook stripButtonLook { EditorPalette::argb::songButton, withAlpha (mauve, 0x1a), withAlpha (mauve, 0x40),
                                                         withAlpha (mauve, 0xa6),         withAlpha (mauve, 0xad), mauve };

constexpr juce::uint32 barCountText = 0xffa6adc8;
constexpr juce::uint32 insertionBar = withAlpha (EditorPalette::argb::lavender, 0xf2);
constexpr juce::uint32 insertionGlow = withAlpha (EditorPalette::argb::lavender, 0x38);
} // namespace

// A 30-beat section gives floor(7.5) = 7 bars, and anything under 4 beats gives 0.
int sectionBarCount (const SongMode::Section& section) { return (int) std::floor (SongMode::sectionLengthInBeats (section) * 0.25); }

// Every menu built here uses menuLookAndFeel, so it is styled once at construction.
SectionStripComponent::SectionStripComponent() { SharedPopupMenuLook::apply (menuLookAndFeel); }

SectionStripComponent::~SectionStripComponent() = default;

// The project's own active index, clamped into 0..n-1 for the layout, painting and the more menu.
// It is 0 when there are no sections, and it is separate from activeSection, the owner's marked
// section.
int SectionStripComponent::clampedActiveIndex() const
{
    const int n = getNumSections();
    return n == 0 ? 0 : juce::jlimit (0, n - 1, project.activeSectionIndex);
}

void SectionStripComponent::resetDragState()
{
    dragSourceSection = -1;
    dragInsertIndex = -1;
    dragging = false;
}

void SectionStripComponent::setProject (const SongMode::SectionedProject& song)
{
    project = song;
    // Indices from the old song may not exist in the new one, so the playing and marked sections
    // survive only while they are still in range.
    if (! isSection (playingSection))
        playingSection = -1;
    if (! isSection (activeSection))
        activeSection = -1;
    hoveredTab = -1;
    // A drag in progress is abandoned, since its source index may now name another section.
    resetDragState();
    dropTarget = {};
    repaint();
}

void SectionStripComponent::setActiveSection (int index)
{
    // Out-of-range indices become -1, and an unchanged value skips the repaint.
    const int value = isSection (index) ? index : -1;
    if (value == activeSection)
        return;
    activeSection = value;
    repaint();
}

void SectionStripComponent::setPlaybackPosition (int section, float progress)
{
    if (! isSection (section))
        section = -1;
    // NaN or infinite progress counts as 0, and the result is clamped to 0..1, so 1.4 becomes 1.
    progress = juce::jlimit (0.0f, 1.0f, std::isfinite (progress) ? progress : 0.0f);
    if (section == playingSection && std::abs (progress - playingProgress) < 0.002f)
        return;
    playingSection = section;
    playingProgress = progress;
    repaint();
}

SectionTabLayout SectionStripComponent::computeTabLayout() const
{
    SectionTabLayout layout;
    const int n = getNumSections();
    const int width = juce::jmax (getWidth(), 1);
    if (n == 0)
        return layout;

    // Every section gets a tab when there are at most five and their tabs, each with a gap, plus
    // the add button fit: three sections need 3*124 + 3*4 + 26 = 410 px.
    if (n <= maxTabs && width >= tabWidth * n + tabGap * n + addButtonWidth)
    {
        for (int s = 0; s < n; ++s)
            layout.visibleSections.push_back (s);
        return layout;
    }

    layout.showsMoreButton = true;
    int count = juce::jmin (n, maxTabs);
    // Otherwise the more button takes room and tabs are dropped until count tabs with count+1 gaps
    // fit. For 7 sections in 600 px, 5 tabs need 714 px and 4 tabs need 586 px, so 4 stay. At
    // least one tab stays even if it overflows.
    while (count > 1 && tabWidth * count + tabGap * (count + 1) + moreButtonWidth + addButtonWidth > width)
        --count;

    const int active = clampedActiveIndex();
    // An active section past the leading tabs takes the last slot: with 4 slots and active 6 the
    // tabs are 0, 1, 2, 6. With a single slot, section 0 is shown whatever is active.
    if (active >= count && count > 1)
    {
        for (int s = 0; s < count - 1; ++s)
            layout.visibleSections.push_back (s);
        layout.visibleSections.push_back (active);
    }
    else
    {
        for (int s = 0; s < count; ++s)
            layout.visibleSections.push_back (s);
    }
    return layout;
}

// Takes a position among the visible tabs, not a section index.
juce::Rectangle<int> SectionStripComponent::getTabArea (int visibleIndex) const
{
    return { visibleIndex * tabPitch, 0, tabWidth, getHeight() };
}

juce::Rectangle<int> SectionStripComponent::getMoreButtonArea() const
{
    const auto layout = computeTabLayout();
    if (! layout.showsMoreButton)
        return {};
    // Starts right after the last visible tab's gap.
    return { (int) layout.visibleSections.size() * tabPitch, 0, moreButtonWidth, getHeight() };
}

juce::Rectangle<int> SectionStripComponent::getAddButtonArea() const
{
    const auto layout = computeTabLayout();
    const int shown = (int) layout.visibleSections.size();
    // With no sections the add button starts at 0; after the more button it leaves one gap;
    // otherwise it follows the last tab's gap.
    const int x = shown == 0 ? 0 : layout.showsMoreButton ? shown * tabPitch + moreButtonWidth + tabGap : shown * tabPitch;
    return { x, 0, addButtonWidth, getHeight() };
}

int SectionStripComponent::getTabAt (juce::Point<int> position) const
{
    if (position.y < 0 || position.y >= getHeight())
        return -1;
    const auto layout = computeTabLayout();
    // Tabs are checked first; the 4 px gaps between them match nothing here.
    for (size_t k = 0; k < layout.visibleSections.size(); ++k)
    {
        const int x = (int) k * tabPitch;
        if (position.x >= x && position.x < x + tabWidth)
            return layout.visibleSections[k];
    }
    // The button areas are tested on x alone, since y was checked at the top.
    if (layout.showsMoreButton && getMoreButtonArea().getHorizontalRange().contains (position.x))
        return moreButton;
    if (getAddButtonArea().getHorizontalRange().contains (position.x))
        return addButton;
    return -1;
}

int SectionStripComponent::getInsertIndexAt (float x) const
{
    const int n = getNumSections();
    if (n == 0)
        return 0;
    const auto layout = computeTabLayout();
    // The insertion point is the section of the first visible tab whose middle lies right of x.
    // With tabs 0, 1, 2, 6, x = 300 is before the third middle at 318 and gives 2.
    for (size_t k = 0; k < layout.visibleSections.size(); ++k)
        if (x < (float) k * (float) tabPitch + (float) tabWidth / 2.0f)
            return layout.visibleSections[k];
    // Past every middle, the point is one after the last visible section: in the same case x = 500
    // gives 7, clamped to n.
    const int after = layout.visibleSections.empty() ? 0 : layout.visibleSections.back() + 1;
    return juce::jlimit (0, n, after);
}

std::vector<int> SectionStripComponent::getHiddenSections() const
{
    const auto layout = computeTabLayout();
    // Hidden sections come out in ascending order, and that order sets the more menu's item ids.
    std::vector<int> hidden;
    for (int s = 0; s < getNumSections(); ++s)
        if (std::find (layout.visibleSections.begin(), layout.visibleSections.end(), s) == layout.visibleSections.end())
            hidden.push_back (s);
    return hidden;
}

SectionDropTarget SectionStripComponent::getDropTargetAt (juce::Point<int> screenPos) const
{
    const auto local = getLocalPoint (nullptr, screenPos);
    // Points outside the strip give no target.
    if (local.x < 0 || local.y < 0 || local.x >= getWidth() || local.y >= getHeight())
        return {};
    const int hit = getTabAt (local);
    if (hit >= 0)
        return { SectionDropTarget::sectionTab, hit, -1 };
    // The add button means appending, at index n.
    if (hit == addButton)
        return { SectionDropTarget::insertPosition, -1, getNumSections() };
    // The more button accepts no drop.
    if (hit == moreButton)
        return {};
    // Gaps and the free space right of the tabs become insert positions.
    return { SectionDropTarget::insertPosition, -1, getInsertIndexAt ((float) local.x) };
}

void SectionStripComponent::setDropTarget (const SectionDropTarget& target)
{
    if (target == dropTarget)
        return;
    dropTarget = target;
    repaint();
}

void SectionStripComponent::clearDropTarget() { setDropTarget ({}); }

juce::String SectionStripComponent::tabName (int section) const
{
    // The index is not checked here; it must name an existing section.
    const auto name = project.sections[(size_t) section].name.trim();
    return name.isEmpty() ? "Section " + juce::String (section + 1) : name;
}

juce::String SectionStripComponent::storedName (int section) const
{
    const auto& name = project.sections[(size_t) section].name;
    // A name made only of spaces shows the numbered fallback; any other name is kept with its
    // surrounding spaces.
    return name.trim().isEmpty() ? tabName (section) : name;
}

juce::String SectionStripComponent::getHoverText() const
{
    if (hoveredTab == addButton)
        return "Add section";
    if (hoveredTab == moreButton)
        return "More sections";
    if (! isSection (hoveredTab))
        return {};

    const auto& section = project.sections[(size_t) hoveredTab];
    const int bars = sectionBarCount (section);
    const int patterns = (int) section.sequence.patterns.size();
    // Picks singular or plural for each count, for example "Section: Intro | 1 bar | 2 patterns".
    return "Section: " + storedName (hoveredTab) + " | " + juce::String (bars) + (bars == 1 ? " bar" : " bars") + " | "
        + juce::String (patterns) + (patterns == 1 ? " pattern" : " patterns");
}

void SectionStripComponent::clearHover()
{
    if (hoveredTab == -1)
        return;
    hoveredTab = -1;
    repaint();
}

juce::String SectionStripComponent::getTooltip() { return getHoverText(); }

// ---- Mouse ----

void SectionStripComponent::mouseMove (const juce::MouseEvent& e)
{
    // While dragging, hover stays on the source tab set in mouseDown.
    if (dragging)
        return;
    const int hit = getTabAt (e.getPosition());
    // Only tabs get the hand cursor; the two buttons have negative ids and show the normal cursor.
    setMouseCursor (hit >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    if (hit != hoveredTab)
    {
        hoveredTab = hit;
        repaint();
    }
}

void SectionStripComponent::mouseExit (const juce::MouseEvent&)
{
    // A drag keeps its hover even when the pointer leaves the strip.
    if (dragging || hoveredTab == -1)
        return;
    hoveredTab = -1;
    repaint();
}

void SectionStripComponent::mouseDown (const juce::MouseEvent& e)
{
    const int hit = getTabAt (e.getPosition());
    if (hit == -1)
        return;
    if (hit == addButton)
    {
        if (e.mods.isLeftButtonDown())
            callCopy (onAddSection);
        return;
    }
    if (hit == moreButton)
    {
        // The more menu opens on either button.
        if (e.mods.isLeftButtonDown() || e.mods.isRightButtonDown())
            openMoreMenu();
        return;
    }

    // Any leftover drag state is dropped before the press is handled.
    resetDragState();
    if (e.mods.isRightButtonDown())
    {
        const auto layout = computeTabLayout();
        // The tab's position among the visible tabs places the menu under that tab.
        const auto position
            = std::find (layout.visibleSections.begin(), layout.visibleSections.end(), hit) - layout.visibleSections.begin();
        openSectionMenu (hit, getTabArea ((int) position));
        return;
    }
    if (e.mods.isLeftButtonDown())
    {
        // A left press only arms a drag; whether it was a click or a move is decided on release.
        dragSourceSection = hit;
        dragInsertIndex = hit;
        dragPosition = e.position;
        hoveredTab = hit;
        repaint();
    }
}

void SectionStripComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! isSection (dragSourceSection))
        return;
    // Until the pointer is 5 px from the press nothing moves, so small jitters stay clicks; once
    // past, dragging stays on even if the pointer comes back.
    if (! dragging && e.getDistanceFromDragStart() < dragThreshold)
        return;
    dragging = true;
    dragPosition = e.position;
    dragInsertIndex = getInsertIndexAt (e.position.x);
    repaint();
}

void SectionStripComponent::mouseUp (const juce::MouseEvent&)
{
    const int source = dragSourceSection;
    if (dragging && isSection (source))
    {
        const int insertIndex = dragInsertIndex;
        // The drag state is cleared before the callback, so whatever the owner does during the
        // call finds no drag in progress.
        resetDragState();
        callCopy (onSectionMoved, source, insertIndex);
        return;
    }

    resetDragState();
    // A release without a drag reports a click on the pressed tab. With no click handler, or after
    // a press elsewhere, the strip only repaints.
    if (isSection (source) && onSectionClicked)
    {
        callCopy (onSectionClicked, source);
        return;
    }
    repaint();
}

// ---- Menus ----

juce::PopupMenu SectionStripComponent::buildMoreMenu()
{
    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    const int active = clampedActiveIndex();
    // Item ids start at 1 in the order of getHiddenSections, which handleMoreMenuResult uses to
    // map id k back to hidden section k - 1; the active section is ticked.
    int id = 1;
    for (const int s : getHiddenSections())
        menu.addItem (id++, storedName (s), true, s == active);
    return menu;
}

void SectionStripComponent::handleMoreMenuResult (const std::vector<int>& hiddenSections, int result)
{
    // 0 (dismissed) and any id beyond the list do nothing.
    if (result < 1 || result > (int) hiddenSections.size())
        return;
    callCopy (onSectionClicked, hiddenSections[(size_t) result - 1]);
}

juce::PopupMenu SectionStripComponent::buildSectionMenu (int section)
{
    // The current repeat count is ticked, or 1 for an invalid section.
    const int current = isSection (section) ? project.sections[(size_t) section].repeatCount : 1;
    juce::PopupMenu repeats;
    repeats.setLookAndFeel (&menuLookAndFeel);
    for (int n = SongMode::minRepeatCount; n <= SongMode::maxRepeatCount; ++n)
        repeats.addItem (firstRepeatId + n - 1, repeatCountText (n), true, n == current);

    juce::PopupMenu menu;
    menu.setLookAndFeel (&menuLookAndFeel);
    menu.addItem (renameId, "Rename");
    menu.addItem (duplicateId, "Duplicate");
    menu.addSubMenu ("Repeat", repeats);
    menu.addSeparator();
    menu.addItem (clearId, "Clear / Choose One Pattern");
    // Delete is greyed out while only one section is left.
    menu.addItem (deleteId, "Delete Section", getNumSections() >= 2);
    return menu;
}

void SectionStripComponent::handleSectionMenuResult (int section, int currentRepeat, int result)
{
    switch (result)
    {
    case renameId:
        callCopy (onRenameSection, section);
        return;
    case duplicateId:
        callCopy (onDuplicateSection, section);
        return;
    case clearId:
        callCopy (onClearSection, section);
        return;
    case deleteId:
        callCopy (onDeleteSection, section);
        return;
    default:
        break;
    }
    // Any other id is read as a repeat choice: 103 gives 3 passes. Ids out of range and the count
    // already set do nothing.
    const int passes = result - firstRepeatId + 1;
    if (passes >= SongMode::minRepeatCount && passes <= SongMode::maxRepeatCount && passes != currentRepeat)
        callCopy (onRepeatChosen, section, passes);
}

void SectionStripComponent::openMoreMenu()
{
    // The hidden list is captured with the menu, so an answer maps to the sections that were
    // hidden when it opened, even if the strip has changed since.
    const auto hidden = getHiddenSections();
    if (hidden.empty())
        return;
    const auto options
        = juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (getMoreButtonArea()));
    presentPopupMenu (menuPresenter, buildMoreMenu(), options,
                      [strip = juce::Component::SafePointer<SectionStripComponent> (this), hidden] (int result) {
                          if (strip != nullptr)
                              strip->handleMoreMenuResult (hidden, result);
                      });
}

// The song may change while the menu is open (a host's state, an assistant's JSON): the choice acts
// on the section where it is now, or not at all.
void SectionStripComponent::openSectionMenu (int section, juce::Rectangle<int> tabArea)
{
    // A copy of the section as shown, so the owner can find it again later and the repeat count
    // can be compared.
    const auto shown = project.sections[(size_t) section];
    const auto options = juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (localAreaToGlobal (tabArea));
    presentPopupMenu (menuPresenter, buildSectionMenu (section), options,
                      [strip = juce::Component::SafePointer<SectionStripComponent> (this), section, shown] (int result) {
                          if (strip == nullptr)
                              return;
                          const bool repeat = result >= firstRepeatId && result < firstRepeatId + SongMode::maxRepeatCount;
                          // Each known choice gets its refusal text; any other result, including 0
                          // from a dismissed menu, stays null and ends here.
                          const char* refusal = result == renameId ? "nothing renamed"
                              : result == duplicateId              ? "nothing duplicated"
                              : result == clearId                  ? "nothing replaced"
                              : result == deleteId                 ? "nothing deleted"
                              : repeat                             ? "repeats unchanged"
                                                                   : nullptr;
                          // Choosing the repeat count the section had when shown is ignored
                          // without asking the owner.
                          if (refusal == nullptr || (repeat && result - firstRepeatId + 1 == shown.repeatCount))
                              return;
                          int now = section;
                          if (auto find = strip->onFindSection)
                              now = find (section, shown, juce::String (refusal));
                          else if (! strip->isSection (section))
                              now = -1;
                          // A -1 from either path drops the choice.
                          if (now >= 0)
                              strip->handleSectionMenuResult (now, shown.repeatCount, result);
                      });
}

// ---- Painting ----

void SectionStripComponent::paint (juce::Graphics& g)
{
    using namespace SongViewPainting;
    const auto layout = computeTabLayout();
    const int n = getNumSections();
    const auto height = (float) getHeight();
    // The project's clamped active index is drawn as selected, while activeSection from the owner
    // is drawn as marked.
    const int active = n == 0 ? -1 : clampedActiveIndex();

    fillRounded (g, area (0.0f, 0.0f, (float) getWidth(), height), 6.0f, juce::Colour (backdrop));

    for (size_t k = 0; k < layout.visibleSections.size(); ++k)
    {
        const int s = layout.visibleSections[k];
        // While dragging no tab looks hovered; otherwise hovering or a drop onto the tab
        // highlights it.
        const bool hovered
            = ! dragging && (s == hoveredTab || (dropTarget.kind == SectionDropTarget::sectionTab && dropTarget.sectionIndex == s));
        paintTab (g, area ((float) k * (float) tabPitch, 0.0f, (float) tabWidth, height), s, s == active, s == playingSection,
                  s == activeSection, hovered, dragging && s == dragSourceSection ? dragSourceAlpha : 1.0f);
    }

    // The insertion bar follows the drag first; only without a drag does an insert drop target
    // show it.
    if (dragging)
        paintInsertionMarker (g, layout, dragInsertIndex);
    else if (dropTarget.kind == SectionDropTarget::insertPosition)
        paintInsertionMarker (g, layout, dropTarget.insertIndex);

    if (layout.showsMoreButton)
        paintStripButton (g, getMoreButtonArea().toFloat(), "+" + juce::String ((int) getHiddenSections().size()),
                          hoveredTab == moreButton);

    // The add button lights up for an insert at or past the end, where it would place a drop.
    const bool addHighlighted
        = hoveredTab == addButton || (! dragging && dropTarget.kind == SectionDropTarget::insertPosition && dropTarget.insertIndex >= n);
    paintStripButton (g, getAddButtonArea().toFloat(), "+", addHighlighted);

    if (dragging && isSection (dragSourceSection))
    {
        // The floating copy is centred on the pointer and kept inside the strip: at width 600 its
        // left edge stays between 0 and 476.
        const float x = juce::jlimit (0.0f, juce::jmax ((float) (getWidth() - tabWidth), 0.0f), dragPosition.x - (float) tabWidth / 2.0f);
        paintTab (g, area (x, 0.0f, (float) tabWidth, height), dragSourceSection, true, false, dragSourceSection == activeSection, false,
                  floatingCopyAlpha);
    }
}

void SectionStripComponent::paintTab (juce::Graphics& g, juce::Rectangle<float> tab, int section, bool selected, bool playing, bool marked,
                                      bool hovered, float a) const
{
    using namespace SongViewPainting;
    paintItem (g, tab, tabName (section), tabLook, { selected, hovered, playing, marked, playingProgress }, a);

    const auto x = tab.getX(), y = tab.getY(), w = tab.getWidth(), h = tab.getHeight();
    g.setColour (scaled (barCountText, 1.0f, a));
    g.setFont (juce::Font (11.0f, juce::Font::bold));
    // The bar count sits in a 24 px box at the tab's right edge and fades with the same alpha as
    // the tab.
    g.drawFittedText (juce::String (sectionBarCount (project.sections[(size_t) section])),
                      juce::Rectangle<int> ((int) (x + w - 25.0f), (int) (y + 2.0f), 24, juce::jmax (0, (int) (h - 4.0f))),
                      juce::Justification::centred, 1);
}

void SectionStripComponent::paintInsertionMarker (juce::Graphics& g, const SectionTabLayout& layout, int insertIndex) const
{
    if (layout.visibleSections.empty() || insertIndex < 0)
        return;
    // The default position is just after the last visible tab, where an index beyond every visible
    // section lands.
    float x = (float) ((int) layout.visibleSections.size() * tabPitch - tabGap) + 2.0f;
    // Otherwise the bar goes just left of the first visible tab whose section is at or after
    // insertIndex: index 3 with tabs 0, 1, 2, 6 lands before tab 6, at 3*128 - 2 = 382.
    for (size_t k = 0; k < layout.visibleSections.size(); ++k)
        if (layout.visibleSections[k] >= insertIndex)
        {
            x = (float) ((int) k * tabPitch) - 2.0f;
            break;
        }
    // Kept 2 px from either edge so the bar stays visible at the ends.
    x = x < 2.0f ? 2.0f : juce::jmin (x, (float) getWidth() - 2.0f);
    SongViewPainting::paintInsertionBar (g, x - 1.5f, getHeight(), insertionBar, insertionGlow);
}

void SectionStripComponent::paintStripButton (juce::Graphics& g, juce::Rectangle<float> button, const juce::String& text,
                                              bool highlighted) const
{
    SongViewPainting::paintButtonFrame (g, button, stripButtonLook, highlighted);
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    // The text is inset 3 px at the sides and 1 px at the top and bottom, and the box never has a
    // negative size.
    g.drawFittedText (text,
                      juce::Rectangle<int> ((int) button.getX() + 3, (int) button.getY() + 1, juce::jmax (0, (int) button.getWidth() - 6),
                                            juce::jmax (0, (int) button.getHeight() - 2)),
                      juce::Justification::centred, 1);
}
