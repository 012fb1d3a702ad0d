#pragma once
// The whole window over a processor driven block by block, for the section and chain actions:
// pointer events go through the window's peer as a user's do, the strip's and the row's menus are
// caught and answered by item text, and a chain entry is dragged with the button held.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/SongViewsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace DravoTest
{
class SongActionsWindow : public ::testing::Test
{
protected:
    static constexpr juce::int64 samplesPerStep = 6000; // a sixteenth at 120 bpm and 48 kHz
    static constexpr juce::int64 samplesPerBar = 16 * samplesPerStep;
    static constexpr int blockSize = 512;
    static constexpr juce::uint32 teal = 0xff8bd5ca, peach = 0xfff5a97f;

    void TearDown() override { closeWindow(); }

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return harness.processor->liveModel; }

    void openWindow()
    {
        processor().telemetryClient.markWelcomeShown();
        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor().createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        editor->grabKeyboardFocus();
        pumpMessages (50);
        strip().menuPresenter = stripMenus.presenter();
        row().menuPresenter = rowMenus.presenter();
    }

    void closeWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
            processor().editorBeingDeleted (editor.get());
        editor.reset();
        pumpMessages (20);
    }

    template <typename Type>
    Type& child (const juce::String& id)
    {
        auto* found = dynamic_cast<Type*> (findById (*editor, id));
        if (found == nullptr)
        {
            ADD_FAILURE() << "no " << id;
            std::abort();
        }
        return *found;
    }

    SectionStripComponent& strip() { return child<SectionStripComponent> ("section-strip"); }
    SongRowComponent& row() { return child<SongRowComponent> ("song-row"); }
    juce::Component& ghost() { return child<juce::Component> ("pattern-drag-ghost"); }

    // A song of the given sections, its first section active and its first pattern in the grid,
    // with no unwritten edits (the processor outlives the windows of a table's cases).
    void loadSong (std::vector<SongMode::Section> sections)
    {
        {
            const juce::ScopedLock stateLock (processor().editorStateLock);
            processor().projectEdited = false;
            processor().dirtyProjectBaseline.reset();
        }
        SongMode::SectionedProject song;
        song.sections = std::move (sections);
        model().setSectionedProject (song);
        model().setActiveSectionIndex (0);
        Dravo::PatternData first;
        ASSERT_TRUE (model().getActiveSectionPattern (0, first));
        model().loadPattern (first);
        const juce::ScopedLock stateLock (processor().editorStateLock);
        processor().selectedChainSlot = 0;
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

    int selectedSlot()
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        return processor().selectedChainSlot;
    }

    juce::String selectedSectionName()
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        return processor().selectedSectionName;
    }

    // Each section as "name: pattern pattern ...": what a song's outline looks like to a user.
    std::vector<std::string> songOutline()
    {
        std::vector<std::string> outline;
        for (const auto& section : model().getSectionedProject().sections)
        {
            auto line = section.name.toStdString() + ":";
            for (const auto& pattern : section.sequence.patterns)
                line += " " + pattern.name;
            outline.push_back (line + " x" + std::to_string (section.repeatCount));
        }
        return outline;
    }

    juce::Button& writeButton() { return child<juce::Button> ("write-button"); }
    juce::Button& revertButton() { return child<juce::Button> ("revert-button"); }
    PresetSelectOverlay& browser() { return child<PresetSelectOverlay> ("dravo-pattern-browser"); }

    // Ctrl and a letter as the display delivers it, to the window's keyboard focus.
    bool ctrlKey (juce::juce_wchar character)
    {
        const bool taken = editor->getPeer()->handleKeyPress (juce::KeyPress ((int) character, juce::ModifierKeys::ctrlModifier, 0));
        handlePostedMessages();
        return taken;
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

    bool projectEdited()
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        return processor().projectEdited;
    }

    // Pointer events in window pixels, delivered through the peer.
    void pointer (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             eventTime += 20);
    }

    void clickAt (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        pointer (at, {});
        pointer (at, button.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
        pointer (at, {});
        pumpMessages (5);
    }

    juce::Point<float> inWindow (juce::Component& component, juce::Rectangle<int> local)
    {
        return editor->getLocalArea (&component, local.toFloat()).getCentre();
    }
    juce::Point<float> inWindow (juce::Component& component) { return inWindow (component, component.getLocalBounds()); }

    juce::Point<float> tabPoint (int visiblePosition) { return inWindow (strip(), strip().getTabArea (visiblePosition)); }
    juce::Point<float> addAreaPoint() { return inWindow (strip(), strip().getAddButtonArea()); }
    juce::Point<float> slotPoint (int slot)
    {
        return inWindow (row(), { slot * SongRowComponent::slotPitch, 0, SongRowComponent::slotWidth, SongRowComponent::rowHeight });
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
        pumpMessages (5);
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
        pumpMessages (5);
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

    static juce::Component* findById (juce::Component& root, const juce::String& id)
    {
        for (auto* c : root.getChildren())
        {
            if (c->getComponentID() == id)
                return c;
            if (auto* found = findById (*c, id))
                return found;
        }
        return nullptr;
    }

    Harness harness;
    std::unique_ptr<DravoAudioProcessorEditor> editor;
    CaughtMenus stripMenus, rowMenus;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace DravoTest
