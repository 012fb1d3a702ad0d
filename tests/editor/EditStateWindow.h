#pragma once
// The whole window over a processor in a temporary home, for the edit state, undo and pattern
// selection tests: pointer events and keys go through the window's peer as a user's do, and the
// processor is driven block by block like a host.

#include "editor/DravoAudioProcessorEditor.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace DravoTest
{
class EditStateWindow : public ::testing::Test
{
public:
    static constexpr int canvasWidth = 960, canvasHeight = 518;
    static constexpr juce::int64 samplesPerStep = 6000; // a sixteenth at 120 bpm and 48 kHz
    static constexpr juce::int64 samplesPerBar = 16 * samplesPerStep;
    static constexpr int blockSize = 512;

    void TearDown() override { closeWindow(); }

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return harness.processor->liveModel; }

    // A returning user's window, unless the welcome card is wanted.
    void openWindow (bool welcomeAlreadySeen = true)
    {
        if (welcomeAlreadySeen)
            processor().telemetryClient.markWelcomeShown();
        editor.reset (dynamic_cast<DravoAudioProcessorEditor*> (processor().createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        editor->setTopLeftPosition (0, 0);
        editor->setVisible (true);
        editor->grabKeyboardFocus();
        handlePostedMessages();
    }

    void closeWindow()
    {
        juce::PopupMenu::dismissAllActiveMenus();
        if (editor != nullptr)
            processor().editorBeingDeleted (editor.get());
        editor.reset();
        handlePostedMessages();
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
    SongRowComponent& songRow() { return child<SongRowComponent> ("song-row"); }
    PresetSelectOverlay& browser() { return child<PresetSelectOverlay> ("dravo-pattern-browser"); }

    void pointer (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        juce::Desktop::setMousePosition (editor->localPointToGlobal (at).roundToInt());
        editor->getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                             eventTime += 20);
    }

    void clickAt (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        juce::ModifierKeys::currentModifiers = button.withoutMouseButtons();
        pointer (at, {});
        pointer (at, button.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
        pointer (at, {});
        juce::ModifierKeys::currentModifiers = {};
        handlePostedMessages();
    }

    // Press, a path of drags and the release, in window pixels.
    void dragThrough (std::vector<juce::Point<float>> path)
    {
        pointer (path.front(), {});
        for (auto& at : path)
            pointer (at, juce::ModifierKeys::leftButtonModifier);
        pointer (path.back(), {});
        handlePostedMessages();
    }

    juce::Point<float> inWindow (juce::Component& component)
    {
        return editor->getLocalArea (&component, component.getLocalBounds().toFloat()).getCentre();
    }

    // The centre of a grid cell of a 16-step pattern.
    juce::Point<float> gridCell (int row, int column)
    {
        auto& grid = child<DrumGridComponent> ("drum-grid");
        const float w = (float) grid.getWidth() / 16.0f, h = (float) grid.getHeight() / 6.0f;
        return editor->getLocalPoint (&grid, juce::Point<float> (std::floor (((float) column + 0.5f) * w), std::floor (((float) row + 0.5f) * h)));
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

    // Host automation of a plain parameter value, as a host moves a knob.
    void automate (const char* id, float plain)
    {
        auto* parameter = processor().parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        handlePostedMessages();
    }
    float plainValue (const char* id) { return processor().parameters.getRawParameterValue (id)->load(); }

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

    // The row's step strings of every chain entry of every section: what the song plays.
    std::vector<std::vector<std::map<int, std::string>>> songSteps()
    {
        std::vector<std::vector<std::map<int, std::string>>> steps;
        for (const auto& section : model().getSectionedProject().sections)
        {
            steps.emplace_back();
            for (const auto& pattern : section.sequence.patterns)
                steps.back().push_back (pattern.instruments);
        }
        return steps;
    }

    // The steps of the given bar, played from the song's start, that have a note-on of `note`
    // (any note when -1). A jump of the transport starts the chain again, so the bars before it
    // are played too.
    std::set<int> stepsHeardInBar (int bar, int note = -1)
    {
        harness.moveTo (0.0);
        harness.play (bar * samplesPerBar, blockSize);
        const auto start = harness.samplesPlayed;
        std::set<int> steps;
        for (const auto& m : harness.play (samplesPerBar, blockSize))
            if (std::get<1> (m) && (note < 0 || std::get<3> (m) == note))
                steps.insert ((int) ((std::get<0> (m) - start) / samplesPerStep));
        return steps;
    }

    Harness harness;
    std::unique_ptr<DravoAudioProcessorEditor> editor;
    juce::int64 eventTime = juce::Time::currentTimeMillis();
};
} // namespace DravoTest
