#pragma once

#include "views/DrumGridComponent.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DravoTest
{
// A processor in a fresh home, driven block by block, with a drum grid of the window's size on its
// live model. The grid's onChange is answered as the window answers it: the live pattern goes
// into the selected slot of the active section's chain and the audio thread is asked to reload.
struct DrumGridFixture : public ::testing::Test
{
    static constexpr int gridWidth = 733;
    static constexpr int gridHeight = 254;

    DrumGridFixture()
    {
        grid.setSize (gridWidth, gridHeight);
        grid.onChange = [this] {
            ++changes;
            storeLivePatternAsTheWindowDoes();
        };
        grid.onHoverText = [this] (const juce::String& text) { hints.add (text); };
    }

    // Loads the rows as the live pattern and its baseline, and as the song's only pattern.
    void loadPattern (std::map<int, std::string> rows)
    {
        model().loadPattern (patternWith ("Grid test", std::move (rows)));
        storeLivePatternAsTheWindowDoes();
        changes = 0;
    }

    void storeLivePatternAsTheWindowDoes()
    {
        auto chain = model().getActiveSectionPatterns();
        int slot = 0;
        {
            const juce::ScopedLock scoped (processor().editorStateLock);
            slot = processor().selectedChainSlot;
        }
        if ((size_t) slot >= chain.patterns.size())
            chain.patterns.resize ((size_t) slot + 1);
        chain.patterns[(size_t) slot] = model().getLivePattern();
        model().setActiveSectionPatterns (chain);
        processor().playheadSlot.store (-1);
    }

    static juce::ModifierKeys leftButton (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }
    static juce::ModifierKeys rightButton (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier | extra); }

    // The whole pixel at the centre of a cell, so that drags by whole pixels move by exactly that.
    juce::Point<float> cellCentre (int row, int column) const
    {
        const float w = (float) grid.getWidth() / (float) columnCount, h = (float) grid.getHeight() / 6.0f;
        return { std::floor (((float) column + 0.5f) * w), std::floor (((float) row + 0.5f) * h) };
    }

    juce::Rectangle<float> cellArea (int row, int column) const
    {
        const float w = (float) grid.getWidth() / (float) columnCount, h = (float) grid.getHeight() / 6.0f;
        return { (float) column * w, (float) row * h, w, h };
    }

    void click (int row, int column, juce::ModifierKeys mods = leftButton()) { DravoTest::click (grid, cellCentre (row, column), mods); }

    // One gesture at a time: press, drags, release.
    void press (juce::Point<float> at, juce::ModifierKeys mods) { gesture.emplace (grid, at, mods); }
    void dragTo (juce::Point<float> at) { gesture->dragTo (at); }
    void release()
    {
        gesture->release();
        gesture.reset();
    }

    // The pointer leaves the grid.
    void leave()
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> outside (-5.0f, -5.0f);
        grid.mouseExit (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), outside, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                          &grid, &grid, now, outside, now, 0, false));
    }

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return harness.processor->liveModel; }
    Dravo::InstrumentRow row (int r) { return model().getInstrumentRow (r); }

    Harness harness;
    DrumGridComponent grid { *harness.processor };
    int columnCount = 16;
    int changes = 0;
    juce::StringArray hints;
    std::optional<MouseGesture> gesture;
};
} // namespace DravoTest
