// The song panel's two views as the window shows them: colours sampled where the marks must be, and
// pictures at half, normal and double size written to look at.
#include "views/SectionStripComponent.h"

#include "tests/views/SongRowFixture.h"

using DravoTest::SongRowFixture;

namespace
{
// The canvas's background behind the panel, so the translucent strip and row blend as in the window.
struct DarkCanvas : public juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff181926)); }
};

juce::Colour over (juce::uint32 below, juce::uint32 rgb, float alpha)
{
    return juce::Colour (below).interpolatedWith (juce::Colour (0xff000000 | rgb), alpha);
}

// Within a few steps per channel: edges and rounding differ between scales.
::testing::AssertionResult near (juce::Colour seen, juce::Colour expected, int tolerance = 6)
{
    const bool close = std::abs (seen.getRed() - expected.getRed()) <= tolerance
        && std::abs (seen.getGreen() - expected.getGreen()) <= tolerance && std::abs (seen.getBlue() - expected.getBlue()) <= tolerance;
    if (close)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "saw " << seen.toDisplayString (false) << ", expected " << expected.toDisplayString (false);
}
} // namespace

struct SongViewsPicture : public SongRowFixture
{
    SongViewsPicture()
    {
        canvas.removeChildComponent (&viewport);
        panel.setSize (960, 140);
        panel.addAndMakeVisible (viewport);
        strip.setBounds (64, 51, 684, 30);
        panel.addAndMakeVisible (strip);
    }

    // Seven sections (four tabs and "+3"), the third edited, the first playing, the second marked;
    // a chain of five with the second selected, the first playing, the third edited, the fourth
    // repeated three times.
    void buildScene()
    {
        SongMode::SectionedProject song;
        for (const auto* name : { "Intro", "Verse", "Chorus", "Bridge", "Break", "Drop", "Outro" })
            song.sections.push_back (DravoTest::sectionWith (name, { DravoTest::patternWith ("P", {}) }));
        song.sections[2].sequence.patterns.clear();
        for (const auto* name : { "Four on the Floor", "Backbeat", "Shuffle", "Half-Time Groove", "" })
            song.sections[2].sequence.patterns.push_back (DravoTest::patternWith (name, { { 0, "x...x...x...x..." } }));
        song.sections[2].sequence.patterns[3].repeatCount = 3;
        song.activeSectionIndex = 2;
        model().setSectionedProject (song);

        strip.setProject (model().getSectionedProject());
        strip.setActiveSection (1);
        strip.setPlaybackPosition (0, 0.4f);
        row.setChain (model().getActiveSectionPatterns());
        row.setSelectedSlot (1);
        row.setPlaybackPosition (0, 0.6f);
        row.editedSlots = { 2 };
    }

    juce::Point<int> inStrip (int x, int y) const { return { 64 + x, 51 + y }; }
    juce::Point<int> inRow (int x, int y) const { return { 64 + x, 85 + y }; }

    DarkCanvas panel;
    SectionStripComponent strip;
};

TEST_F (SongViewsPicture, MarksSitWhereTheyBelongAtEveryScale)
{
    buildScene();
    const juce::uint32 canvasColour = 0xff181926;
    const auto rowBackground = over (canvasColour, 0x0e0e1a, 0x33 / 255.0f).getARGB();
    const auto body = over (rowBackground, 0x313244, 1.0f).getARGB();

    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto picture = DravoTest::pictureOf (panel, scale);
        DravoTest::writePicture (picture, "song-panel-" + juce::String (juce::roundToInt (scale * 100)));
        const auto at = [&] (juce::Point<int> p) { return DravoTest::colourAt (picture, p, scale); };

        // Song row: a plain slot, the playing slot's fill, the selection bar, the edited dot, the add slot.
        EXPECT_TRUE (near (at (inRow (128 * 3 + 40, 6)), juce::Colour (body)));
        EXPECT_TRUE (near (at (inRow (30, 6)), over (body, 0xcba6f7, 0.16f)));
        EXPECT_TRUE (near (at (inRow (128 * 4 + 40, 6)), juce::Colour (body))) << "the fill stops at the progress";
        if (scale >= 1.0f) // the 2-px bars blend into their neighbours at half size
        {
            EXPECT_TRUE (near (at (inRow (128 + 62, 27)), juce::Colour (0xffcba6f7), 12));
            EXPECT_TRUE (near (at (inStrip (256 + 62, 27)), juce::Colour (0xffcba6f7), 12));
        }
        EXPECT_TRUE (near (at (inRow (128 * 2 + 124 - 34, 15)), over (body, 0xf5a97f, 0.95f), 20));
        EXPECT_TRUE (near (at (inRow (128 * 5 + 4, 4)), juce::Colour (body))) << "the add slot";
        EXPECT_TRUE (near (at (inRow (128 * 5 + 40, 15)), juce::Colour (rowBackground))) << "nothing right of the add slot";

        // Section strip: the playing tab's fill, the edited tab's dot, the selected tab's bar, the
        // more button's body.
        EXPECT_TRUE (near (at (inStrip (20, 6)), over (body, 0x8bd5ca, 0.14f)));
        EXPECT_TRUE (near (at (inStrip (80, 6)), juce::Colour (body))) << "the tab fill stops at the progress";
        EXPECT_TRUE (near (at (inStrip (128 + 124 - 34, 15)), over (body, 0xf5a97f, 0.95f), 20));
        EXPECT_TRUE (near (at (inStrip (512 + 4, 4)), over (rowBackground, 0x1a1c20, 1.0f)));
    }
}

// The edited mark keeps clear of the count right of the divider (a tab's bar count, an entry's
// repeat button): at every scale, marking a tab and an entry changes nothing right of their
// dividers, and shows left of them.
TEST_F (SongViewsPicture, TheEditedMarkLeavesTheCountsAlone)
{
    buildScene();
    row.setPlaybackPosition (-1, 0.0f);
    strip.setPlaybackPosition (-1, 0.0f);
    const juce::Rectangle<int> entry { 64 + 128 * 2, 85, 124, 30 }, tab { 64 + 128, 51, 124, 30 };
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        row.editedSlots = { 2 };
        strip.setActiveSection (1);
        const auto marked = DravoTest::pictureOf (panel, scale);
        DravoTest::writePicture (marked, "song-panel-marks-" + juce::String (juce::roundToInt (scale * 100)));
        row.editedSlots.clear();
        row.repaint();
        strip.setActiveSection (-1);
        const auto plain = DravoTest::pictureOf (panel, scale);

        for (const auto& item : { entry, tab })
        {
            int changedLeft = 0, changedRight = 0;
            for (int y = item.getY(); y < item.getBottom(); ++y)
                for (int x = item.getX(); x < item.getRight(); ++x)
                {
                    const juce::Point<int> p { x, y };
                    if (DravoTest::colourAt (marked, p, scale) != DravoTest::colourAt (plain, p, scale))
                        ++(x >= item.getRight() - 26 ? changedRight : changedLeft);
                }
            EXPECT_EQ (changedRight, 0) << "the mark reached the count at x " << item.getX();
            EXPECT_GT (changedLeft, 10) << "the mark shows at x " << item.getX();
        }
    }
}

TEST_F (SongViewsPicture, DragsShowTheFadedSourceTheMarkerAndTheFloatingCopy)
{
    buildScene();
    const auto rowOnPanel = [this] (float x) { return panel.getLocalPoint (&row, juce::Point<float> (x, 15.0f)); };
    DravoTest::MouseGesture press (panel, rowOnPanel (50.0f));
    press.dragTo (rowOnPanel (300.0f));
    strip.setDropTarget ({ SectionDropTarget::insertPosition, -1, 7 });

    // Under the row's own floating copy the marker hardly shows: look at it as when the window
    // shows the entry over the strip instead.
    DravoTest::writePicture (DravoTest::pictureOf (panel, 1.0f), "song-panel-drag-floating-100");
    row.externalDragTarget = true;

    for (const float scale : { 1.0f, 2.0f })
    {
        const auto picture = DravoTest::pictureOf (panel, scale);
        DravoTest::writePicture (picture, "song-panel-drag-" + juce::String (juce::roundToInt (scale * 100)));
        const auto at = [&] (juce::Point<int> p) { return DravoTest::colourAt (picture, p, scale); };
        const auto rowBackground = over (0xff181926, 0x0e0e1a, 0x33 / 255.0f).getARGB();

        EXPECT_TRUE (near (at (inRow (90, 5)), over (rowBackground, 0x313244, 0.26f))) << "the source fades";
        EXPECT_TRUE (near (at (inRow (256 - 2, 15)), juce::Colour (0xff8bd5ca), 40)) << "the insertion marker before slot 2";
        EXPECT_TRUE (near (at (inRow (300, 6)), juce::Colour (over (rowBackground, 0x313244, 1.0f)))) << "no floating copy";
        EXPECT_TRUE (near (at (inStrip (560 + 13, 4)), over (over (rowBackground, 0x1a1c20, 1.0f).getARGB(), 0xcba6f7, 0x1a / 255.0f)))
            << "the add button lights up";
    }
    press.release();
}
