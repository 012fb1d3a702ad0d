#pragma once
// The plug-in's whole window over a processor in a temporary home, driven block by block like a
// host: pointer events and keys go through the window's peer as a user's do, and what the window
// shares with the host's state call is read under the processor's editor state lock. How long a
// test lets the window settle after opening, closing or a click is its own choice. Message thread only.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace DravoTest
{
class PluginWindowFixture : public ::testing::Test
{
public:
    static constexpr int canvasWidth = 960, canvasHeight = 518;
    static constexpr juce::int64 samplesPerStep = 6000; // a sixteenth at 120 bpm and 48 kHz
    static constexpr juce::int64 samplesPerBar = 16 * samplesPerStep;
    static constexpr int blockSize = 512;

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return harness.processor->liveModel; }

    // The processor's own window on the display at its top left corner; a returning user's (the
    // welcome card was continued once in this home) unless the card is wanted.
    void showWindow (bool welcomeAlreadySeen = true, bool takeKeyboardFocus = true)
    {
        if (welcomeAlreadySeen)
            processor().telemetryClient.markWelcomeShown();
        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor().createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        if (takeKeyboardFocus)
        {
            editor->grabKeyboardFocus();
            EXPECT_TRUE (waitForTheDisplaysFocus (*editor)) << "the display gave the window the keys";
        }
    }

    // Closes the window as a host does: menus first, then the processor learns of it.
    void destroyWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
            processor().editorBeingDeleted (editor.get());
        editor.reset();
    }

    // The child of that id and type; a missing one fails the test and ends the program, since the
    // checks after it would only crash.
    template <typename Type>
    Type& child (const juce::String& id)
    {
        auto* found = dynamic_cast<Type*> (findById (*editor, id));
        if (found == nullptr)
        {
            ADD_FAILURE() << "no " << id << " of the wanted type";
            std::abort();
        }
        return *found;
    }

    juce::TextButton& writeButton() { return child<juce::TextButton> ("write-button"); }
    juce::TextButton& revertButton() { return child<juce::TextButton> ("revert-button"); }
    PresetSelectOverlay& browser() { return child<PresetSelectOverlay> ("dravo-pattern-browser"); }

    // Pointer events in window pixels, delivered through the peer.
    void pointer (juce::Point<float> at, juce::ModifierKeys buttons) { pointerThroughPeer (*editor, at, buttons, eventTime); }
    void clickThroughPeer (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        DravoTest::clickThroughPeer (*editor, at, button, eventTime);
    }

    // The centre of a component's area, or of a part of it, in window pixels.
    juce::Point<float> inWindow (juce::Component& component, juce::Rectangle<float> local)
    {
        return editor->getLocalArea (&component, local).getCentre();
    }
    juce::Point<float> inWindow (juce::Component& component, juce::Rectangle<int> local) { return inWindow (component, local.toFloat()); }
    juce::Point<float> inWindow (juce::Component& component) { return inWindow (component, component.getLocalBounds()); }

    // The centre pixel of a grid cell of a 16-step pattern.
    juce::Point<float> gridCell (int row, int column)
    {
        auto& grid = child<DrumGridComponent> ("drum-grid");
        const float w = (float) grid.getWidth() / 16.0f, h = (float) grid.getHeight() / 6.0f;
        return editor->getLocalPoint (&grid,
                                      juce::Point<float> (std::floor (((float) column + 0.5f) * w), std::floor (((float) row + 0.5f) * h)));
    }

    // A key as the display delivers it: to the component with the focus, then up to the window.
    bool key (const juce::KeyPress& keyPress)
    {
        const bool taken = editor->getPeer()->handleKeyPress (keyPress);
        handlePostedMessages();
        return taken;
    }
    bool ctrlKey (juce::juce_wchar character, bool shift = false)
    {
        const auto mods = shift ? juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)
                                : juce::ModifierKeys (juce::ModifierKeys::ctrlModifier);
        return key (juce::KeyPress ((int) character, mods, 0));
    }

    // A song of the given sections; the given slot of the first section is selected and in the grid.
    void loadSong (std::vector<SongMode::Section> sections, int selectedSlot = 0)
    {
        SongMode::SectionedProject song;
        song.sections = std::move (sections);
        model().setSectionedProject (song);
        model().setActiveSectionIndex (0);
        Dravo::PatternData selected;
        ASSERT_TRUE (model().getActiveSectionPattern (selectedSlot, selected));
        model().loadPattern (selected);
        const juce::ScopedLock stateLock (processor().editorStateLock);
        processor().selectedChainSlot = selectedSlot;
    }

    // What the window shares with the host's state call, read as that call reads it.
    bool projectEdited()
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        return processor().projectEdited;
    }
    bool processorHasBaseline()
    {
        const juce::ScopedLock stateLock (processor().editorStateLock);
        return processor().dirtyProjectBaseline.has_value();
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

    Harness harness;
    std::unique_ptr<DravoAudioProcessorEditor> editor;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace DravoTest
