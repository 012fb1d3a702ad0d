#pragma once

#include "views/SongRowComponent.h"

#include "tests/support/PlaybackHarness.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/SongViewsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DravoTest
{
// A processor in a fresh home and a song row in a viewport where the window puts it on its canvas,
// showing the live model's active chain. Every callback is logged; the chain edits are answered as
// the window answers them: the row's chain goes into the active section and the audio thread
// reloads its slot.
struct SongRowFixture : public ::testing::Test
{
    static constexpr int viewportX = 64, viewportY = 85, viewportWidth = 802, viewportHeight = 36;

    SongRowFixture()
    {
        canvas.setSize (960, 518);
        viewport.setScrollBarsShown (false, true);
        viewport.setScrollBarThickness (6);
        viewport.setBounds (viewportX, viewportY, viewportWidth, viewportHeight);
        viewport.setViewedComponent (&row, false);
        canvas.addAndMakeVisible (viewport);

        row.menuPresenter = menus.presenter();
        row.onSlotClicked = [this] (int slot) { log ("clicked " + std::to_string (slot)); };
        row.onBeforeChainEdit = [this] { log ("before edit"); };
        row.onChainEdited = [this] {
            log ("edited");
            model().setActiveSectionPatterns (row.chain);
            processor().playheadSlot.store (-1);
        };
        row.onAddPattern = [this] { log ("add pattern"); };
        row.onSlotDragMoved = [this] (int slot, juce::Point<int>) { log ("drag moved " + std::to_string (slot)); };
        row.onSlotDropped = [this] (int slot, juce::Point<int> screen) {
            log ("dropped " + std::to_string (slot));
            lastDropScreenPosition = screen;
            return dropsHandled;
        };
        row.onSlotDragEnded = [this] { log ("drag ended"); };
        row.onRenameSlot = [this] (int slot) { log ("rename " + std::to_string (slot)); };
        row.onSaveSlotPattern = [this] (int slot) { log ("save " + std::to_string (slot)); };
        row.onReplaceSlot = [this] (int slot) { log ("replace " + std::to_string (slot)); };
        row.onDeleteAll = [this] { log ("delete all"); };
    }

    // A chain of patterns named by the letters, each playing the kick on the given step strings.
    void loadChain (const std::string& names, std::vector<int> repeats = {})
    {
        std::vector<Dravo::PatternData> patterns;
        for (size_t i = 0; i < names.size(); ++i)
            patterns.push_back (
                patternWith (std::string (1, names[i]), { { 0, "x..............." } }, i < repeats.size() ? repeats[i] : 1));
        SongMode::SectionedProject song;
        song.sections.push_back (sectionWith ("Verse", patterns));
        model().setSectionedProject (song);
        row.setChain (model().getActiveSectionPatterns());
        calls.clear();
    }

    std::string chainNames() const
    {
        std::string names;
        for (const auto& p : row.chain.patterns)
            names += p.name;
        return names;
    }

    std::string modelChainNames()
    {
        std::string names;
        for (const auto& p : model().getActiveSectionPatterns().patterns)
            names += p.name;
        return names;
    }

    // A point of the canvas over a point of the row, as the viewport shows it now.
    juce::Point<float> onCanvas (float rowX, float rowY = 15.0f) const
    {
        return canvas.getLocalPoint (&row, juce::Point<float> (rowX, rowY));
    }
    juce::Point<float> slotCentre (int slot) const { return onCanvas ((float) (128 * slot + 50)); }

    void log (const std::string& call) { calls.push_back (call); }

    DravoAudioProcessor& processor() { return *harness.processor; }
    SessionModel& model() { return harness.processor->liveModel; }

    Harness harness;
    juce::Component canvas;
    juce::Viewport viewport;
    SongRowComponent row;
    CaughtMenus menus;
    std::vector<std::string> calls;
    bool dropsHandled = false;
    juce::Point<int> lastDropScreenPosition;
};
} // namespace DravoTest
