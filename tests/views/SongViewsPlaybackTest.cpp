// The song views against the audio thread: the slot and section the blocks play are the ones the
// views mark, and a chain edit made in the row is what the next block plays.
#include "views/SectionStripComponent.h"
#include "views/SongPlayheadDisplay.h"

#include "tests/views/SongRowFixture.h"

using DravoTest::SongRowFixture;

namespace
{
constexpr juce::int64 samplesPerBar = 96000; // 4 beats at 120 bpm and 48 kHz
constexpr int blockSize = 512;

// Which of the two rows sounds first in the played messages: 0 kick, 1 snare, -1 nothing.
int firstRowHeard (const std::vector<DravoTest::Message>& messages, int kickNote, int snareNote)
{
    for (const auto& m : messages)
        if (std::get<1> (m))
        {
            if (std::get<3> (m) == kickNote)
                return 0;
            if (std::get<3> (m) == snareNote)
                return 1;
        }
    return -1;
}
} // namespace

struct SongViewsPlayback : public SongRowFixture
{
    // Section "Verse": A (kick) then B (snare); section "Chorus": C (kick).
    void loadTwoSections (int activeSection)
    {
        SongMode::SectionedProject song;
        song.sections.push_back (DravoTest::sectionWith (
            "Verse",
            { DravoTest::patternWith ("A", { { 0, "x..............." } }), DravoTest::patternWith ("B", { { 1, "x..............." } }) }));
        song.sections.push_back (DravoTest::sectionWith ("Chorus", { DravoTest::patternWith ("C", { { 0, "x..............." } }) }));
        song.activeSectionIndex = activeSection;
        model().setSectionedProject (song);
        harness.selectSection (activeSection);
        row.setChain (model().getActiveSectionPatterns());
        strip.setSize (684, 30);
        strip.setProject (model().getSectionedProject());
        calls.clear();
    }

    // The bar starting at the quarter note, as the host plays it.
    std::vector<DravoTest::Message> playBarAt (double ppq)
    {
        harness.moveTo (ppq);
        return harness.play (samplesPerBar, blockSize);
    }

    int heardIn (const std::vector<DravoTest::Message>& bar)
    {
        return firstRowHeard (bar, model().getInstrumentNote (0), model().getInstrumentNote (1));
    }

    SectionStripComponent strip;
};

TEST_F (SongViewsPlayback, TheViewsMarkTheSlotAndSectionTheBlocksPlay)
{
    loadTwoSections (0);
    harness.moveTo (0.0); // half way through bar 2: slot 1 of the verse
    harness.play (samplesPerBar * 3 / 2, blockSize);

    const auto reading = readSongPlayhead (processor());
    ASSERT_TRUE (reading.playing);
    showChainPlayhead (row, reading, model().getActiveSectionIndex());
    showSectionPlayhead (strip, reading);
    EXPECT_EQ (row.playingSlot, 1);
    EXPECT_NEAR (row.playbackProgress, 0.5f, 0.02f);
    EXPECT_EQ (strip.playingSection, 0);
    EXPECT_NEAR (strip.playingProgress, 0.75f, 0.02f);

    // The verse plays while the window edits the chorus: the row shows no slot, the strip still
    // shows the verse.
    showChainPlayhead (row, reading, 1);
    EXPECT_EQ (row.playingSlot, -1);
    EXPECT_EQ (row.playbackProgress, 0.0f);

    // Stopped: nothing plays.
    harness.playHead.playing = false;
    harness.play (blockSize, blockSize);
    const auto stopped = readSongPlayhead (processor());
    showChainPlayhead (row, stopped, 0);
    showSectionPlayhead (strip, stopped);
    EXPECT_EQ (row.playingSlot, -1);
    EXPECT_EQ (strip.playingSection, -1);
    EXPECT_EQ (strip.playingProgress, 0.0f);
}

TEST_F (SongViewsPlayback, TheStripRepaintsOnlyForASectionChangeOrAVisibleStep)
{
    loadTwoSections (0);
    struct StepCase
    {
        int section;
        float progress;
        int expectedSection;
        float expectedProgress;
    };
    const StepCase cases[] = {
        { 0, 0.5f, 0, 0.5f },  { 0, 0.5015f, 0, 0.5f }, { 0, 0.503f, 0, 0.503f }, { 1, 0.503f, 1, 0.503f },
        { 7, 0.3f, -1, 0.3f }, { -1, 1.5f, -1, 1.0f },  { 1, -0.2f, 1, 0.0f },
    };
    for (const auto& c : cases)
    {
        strip.setPlaybackPosition (c.section, c.progress);
        EXPECT_EQ (strip.playingSection, c.expectedSection) << c.section << " " << c.progress;
        EXPECT_FLOAT_EQ (strip.playingProgress, c.expectedProgress) << c.section << " " << c.progress;
    }
}

struct HeardChainEdit
{
    const char* name;
    std::function<void (SongViewsPlayback&)> gesture;
    int barOne, barTwo; // the row heard first in bars 1 and 2: 0 kick, 1 snare
};

TEST_F (SongViewsPlayback, AChainEditInTheRowIsWhatTheNextBlockPlays)
{
    const HeardChainEdit cases[] = {
        { "unchanged", [] (SongViewsPlayback&) {}, 0, 1 },
        { "A plays twice",
          [] (SongViewsPlayback& f) {
              DravoTest::click (f.canvas, f.canvas.getLocalPoint (f.row.repeatButtons[0], juce::Point<float> (12.0f, 12.0f)));
              f.menus.choose (2);
          },
          0, 0 },
        { "B dragged before A",
          [] (SongViewsPlayback& f) {
              DravoTest::MouseGesture press (f.canvas, f.slotCentre (1));
              press.dragTo (f.onCanvas (20.0f));
          },
          1, 0 },
        { "A deleted",
          [] (SongViewsPlayback& f) {
              DravoTest::click (f.canvas, f.slotCentre (0), DravoTest::rightButton());
              f.menus.choose (5);
          },
          1, 1 },
        { "A copied",
          [] (SongViewsPlayback& f) {
              DravoTest::click (f.canvas, f.slotCentre (0), DravoTest::rightButton());
              f.menus.choose (4);
          },
          0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadTwoSections (0);
        playBarAt (0.0); // the audio thread holds its copy of slot 0
        c.gesture (*this);
        EXPECT_EQ (heardIn (playBarAt (0.0)), c.barOne);
        EXPECT_EQ (heardIn (playBarAt (4.0)), c.barTwo);
    }
}
