#pragma once
// The whole window over a processor in a temporary home, for the edit state, undo and pattern
// selection tests: pointer events and keys go through the window's peer as a user's do, and the
// processor is driven block by block like a host.

#include "tests/support/PluginWindowFixture.h"

#include <gtest/gtest.h>

#include <set>

namespace DravoTest
{
class EditStateWindow : public PluginWindowFixture
{
public:
    void TearDown() override { closeWindow(); }

    // A returning user's window, unless the welcome card is wanted.
    void openWindow (bool welcomeAlreadySeen = true)
    {
        showWindow (welcomeAlreadySeen);
        handlePostedMessages();
    }

    void closeWindow()
    {
        destroyWindow();
        handlePostedMessages();
    }

    SongRowComponent& songRow() { return child<SongRowComponent> ("song-row"); }

    void clickAt (juce::Point<float> at, juce::ModifierKeys button = juce::ModifierKeys::leftButtonModifier)
    {
        clickThroughPeer (at, button);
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

    // Host automation of a plain parameter value, as a host moves a knob.
    void automate (const char* id, float plain)
    {
        auto* parameter = processor().parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        handlePostedMessages();
    }
    float plainValue (const char* id) { return processor().parameters.getRawParameterValue (id)->load(); }

    // A knob turned by the musician to a plain value, as a screen reader sets it: one gesture of
    // its own, as a drag is. The host's moves of the same parameter are `automate`.
    void turnKnob (const char* id, float plain)
    {
        auto* handler = child<juce::Slider> (juce::String (id) + "-knob").getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        handler->getValueInterface()->setValue (plain);
        handlePostedMessages();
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
};
} // namespace DravoTest
