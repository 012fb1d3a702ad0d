#pragma once
// The whole window over a processor driven block by block, for the section and chain actions:
// pointer events go through the window's peer as a user's do, the strip's and the row's menus are
// caught and answered by item text, and a chain entry is dragged with the button held.

#include "tests/support/PluginWindowFixture.h"
#include "tests/views/SongViewsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace DravoTest
{
class SongActionsWindow : public PluginWindowFixture
{
protected:
    static constexpr juce::uint32 teal = 0xff8bd5ca, peach = 0xfff5a97f;

    void TearDown() override { closeWindow(); }

    void openWindow()
    {
        showWindow();
        EXPECT_TRUE (pumpTimerRounds (33, 2)) << "the window's refresh ran";
        strip().menuPresenter = stripMenus.presenter();
        row().menuPresenter = rowMenus.presenter();
    }

    void closeWindow()
    {
        destroyWindow();
        handlePostedMessages (2);
    }

    SectionStripComponent& strip() { return child<SectionStripComponent> ("section-strip"); }
    SongRowComponent& row() { return child<SongRowComponent> ("song-row"); }
    juce::Component& ghost() { return child<juce::Component> ("pattern-drag-ghost"); }

    // A song of the given sections, its first section active and its first pattern in the grid,
    // with no unwritten edits and "Section" on the first section, as every path that replaces the
    // song leaves it (the processor outlives the windows of a table's cases).
    void loadSong (std::vector<SongMode::Section> sections)
    {
        // The parameter moves of the last case are followed first, into the song they were made
        // in: the song below is swapped in behind the processor's back.
        processor().followHostSection();
        processor().sectionParameter->setValueNotifyingHost (0.0f);
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().projectEdited = false;
            processor().dirtyProjectBaseline.reset();
        }
        PluginWindowFixture::loadSong (std::move (sections));
    }

    // Opens the window on a song with the given section active, chosen on its tab as a user does.
    void openWindowOn (std::vector<SongMode::Section> sections, int activeSection)
    {
        loadSong (std::move (sections));
        openWindow();
        if (activeSection != 0)
            clickAt (tabPoint (activeSection));
    }

    // A section whose knobs all differ from a new section's, so that a section made from it shows
    // whether it took them.
    static SongMode::Section withOwnKnobs (SongMode::Section section)
    {
        section.knobs[SongMode::speedKnob] = 3;
        section.knobs[SongMode::humanizeKnob] = 0.25f;
        section.knobs[SongMode::driftKnob] = 0.5f;
        section.knobs[SongMode::chaosKnob] = 0.75f;
        return section;
    }

    static void expectKnobsOf (const SongMode::Section& source, const SongMode::Section& made)
    {
        EXPECT_EQ (made.knobs[SongMode::speedKnob], source.knobs[SongMode::speedKnob]);
        EXPECT_FLOAT_EQ (made.knobs[SongMode::humanizeKnob], source.knobs[SongMode::humanizeKnob]);
        EXPECT_FLOAT_EQ (made.knobs[SongMode::driftKnob], source.knobs[SongMode::driftKnob]);
        EXPECT_FLOAT_EQ (made.knobs[SongMode::chaosKnob], source.knobs[SongMode::chaosKnob]);
    }

    std::vector<juce::String> sectionNames()
    {
        std::vector<juce::String> names;
        for (const auto& section : model().getSectionedProject().sections)
            names.push_back (section.name);
        return names;
    }

    std::vector<std::string> chainNames (int section)
    {
        std::vector<std::string> names;
        const auto song = model().getSectionedProject();
        if (section >= 0 && section < (int) song.sections.size())
            for (const auto& pattern : song.sections[(size_t) section].sequence.patterns)
                names.push_back (pattern.name);
        return names;
    }

    // Each section as "name: pattern pattern*3 ... xN" (an entry's repeat count after "*" unless 1):
    // what a song's outline looks like to a user.
    std::vector<std::string> songOutline()
    {
        std::vector<std::string> outline;
        for (const auto& section : model().getSectionedProject().sections)
        {
            auto line = section.name.toStdString() + ":";
            for (const auto& pattern : section.sequence.patterns)
                line += " " + pattern.name + (pattern.repeatCount != 1 ? "*" + std::to_string (pattern.repeatCount) : "");
            outline.push_back (line + " x" + std::to_string (section.repeatCount));
        }
        return outline;
    }

    // Clicks the browser's first entry of a library pattern whose name is given, in the category
    // that lists it; gives its library index.
    int chooseInBrowser (const juce::String& name)
    {
        auto& overlay = browser();
        juce::StringArray categories;
        for (const auto& category : overlay.categories)
            categories.add (category.name);
        for (const auto& category : categories)
        {
            overlay.selectCategory (category);
            for (size_t i = 0; i < overlay.visibleEntries.size(); ++i)
                if (overlay.visibleEntries[i]->libraryIndex >= 0 && overlay.visibleEntries[i]->name == name)
                {
                    const int index = overlay.visibleEntries[i]->libraryIndex;
                    auto& button = *overlay.patternButtons[i];
                    overlay.patternsViewport.setViewPosition (0, button.getY());
                    clickAt (inWindow (button));
                    return index;
                }
        }
        ADD_FAILURE() << "the browser lists no " << name;
        return -1;
    }

    void clickAt (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        clickThroughPeer (at, button);
        handlePostedMessages();
    }

    juce::Point<float> tabPoint (int visiblePosition) { return inWindow (strip(), strip().getTabArea (visiblePosition)); }
    juce::Point<float> addAreaPoint() { return inWindow (strip(), strip().getAddButtonArea()); }
    juce::Point<float> slotPoint (int slot)
    {
        return inWindow (
            row(), juce::Rectangle<int> (slot * SongRowComponent::slotPitch, 0, SongRowComponent::slotWidth, SongRowComponent::rowHeight));
    }

    // A right click on a tab or a slot opens its menu; the item with that text is chosen.
    void chooseInMenu (CaughtMenus& menus, juce::Point<float> at, const juce::String& itemText)
    {
        const auto before = menus.shown.size();
        clickAt (at, juce::ModifierKeys::rightButtonModifier);
        ASSERT_EQ (menus.shown.size(), before + 1) << "a menu opened";
        const int id = findItem (menus.shown.back().menu, itemText);
        ASSERT_NE (id, 0) << "no item " << itemText;
        menus.choose (id);
        handlePostedMessages();
    }

    static int findItem (const juce::PopupMenu& menu, const juce::String& text)
    {
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
            if (it.getItem().text == text && it.getItem().isEnabled)
                return it.getItem().itemID;
        return 0;
    }

    // Presses a chain entry, drags it in small steps to a window point with the button held, runs
    // `whileHeld` there and releases. Nothing pumps the message loop while the button is held: the
    // display's own motion events for the moved pointer carry no button and would end the drag.
    void dragSlotTo (int slot, juce::Point<float> to, const std::function<void()>& whileHeld = {})
    {
        const auto from = slotPoint (slot);
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        pointer (from, {});
        pointer (from, left);
        for (int step = 1; step <= 10; ++step)
            pointer (from + (to - from) * ((float) step / 10.0f), left);
        if (whileHeld)
            whileHeld();
        pointer (to, {});
        handlePostedMessages();
    }

    // Presses a tab, drags it to an x of the strip in small steps with the button held and lets go.
    void dragTab (int tab, float toX)
    {
        const auto from = tabPoint (tab), to = editor->getLocalPoint (&strip(), juce::Point<float> (toX, 15.0f));
        const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
        pointer (from, {});
        for (int step = 0; step <= 8; ++step)
            pointer (from + (to - from) * ((float) step / 8.0f), left);
        pointer (to, {});
        handlePostedMessages();
    }

    // The samples at which one note starts, counted from the first block played.
    static std::vector<juce::int64> onsetsOf (const std::vector<Message>& messages, int note)
    {
        std::vector<juce::int64> onsets;
        for (const auto& m : messages)
            if (std::get<1> (m) && std::get<3> (m) == note)
                onsets.push_back (std::get<0> (m));
        return onsets;
    }

    CaughtMenus stripMenus, rowMenus;
};
} // namespace DravoTest
