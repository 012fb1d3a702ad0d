// What the grid edits is what the audio thread plays at its next block, and the playhead column the
// grid shows is the step the blocks play.
#include "tests/views/DrumGridFixture.h"

#include <functional>

using DravoTest::DrumGridFixture;
using Mods = juce::ModifierKeys;

namespace
{
// 120 bpm is two beats a second, so a beat is 24000 samples at 48 kHz and a quarter of it is 6000.
constexpr juce::int64 samplesPerStep = 6000; // a quarter beat at 120 bpm and 48 kHz
// Sixteen steps make a bar of 96000 samples.
constexpr juce::int64 samplesPerBar = 16 * samplesPerStep;
// 6000 is not a multiple of 512, so most steps start inside a block rather than on a block
// boundary.
constexpr int blockSize = 512;

// {sample, velocity} of the note-ons of one note.
std::vector<std::pair<juce::int64, int>> noteOnsOf (const std::vector<DravoTest::Message>& messages, int note)
{
    // Note-ons stay in the order the messages list them, so the comparison with each case's
    // expected list also checks their order.
    std::vector<std::pair<juce::int64, int>> ons;
    for (const auto& m : messages)
        if (std::get<1> (m) && std::get<3> (m) == note)
            ons.emplace_back (std::get<0> (m), std::get<4> (m));
    return ons;
}
} // namespace

// One gesture on row 0 and what row 0 must sound like in the bar played right after it.
struct HeardEdit
{
    const char* name;
    const char* row; // row 0 as loaded
    std::function<void (DrumGridFixture&)> gesture;
    // Sample offsets count from the start of that bar, so s (6) is 36000.
    std::vector<std::pair<juce::int64, int>> heard; // row 0's note-ons in the bar after the edit
};

TEST_F (DrumGridFixture, AnEditPlaysFromTheNextBlock)
{
    using P = std::pair<juce::int64, int>;
    const auto s = [] (int step) { return step * samplesPerStep; };
    // Each case starts from its own `row`, loaded fresh, so no edit carries over to the next case.
    const HeardEdit cases[] = {
        { "a click adds a 110 hit",
          "x...............",
          [] (DrumGridFixture& f) { f.click (0, 6); },
          { P { s (0), 110 }, P { s (6), 110 } } },
        { "Shift accents",
          "x...............",
          [] (DrumGridFixture& f) { f.click (0, 6, leftButton (Mods::shiftModifier)); },
          { P { s (0), 110 }, P { s (6), 127 } } },
        { "Ctrl plays calm",
          "x...............",
          [] (DrumGridFixture& f) { f.click (0, 0, leftButton (Mods::ctrlModifier)); },
          { P { s (0), 70 } } },
        { "right click silences", "x...x...........", [] (DrumGridFixture& f) { f.click (0, 4, rightButton()); }, { P { s (0), 110 } } },
        { "a wheel notch makes a two-hit ratchet",
          "x...x...........",
          [] (DrumGridFixture& f) { DravoTest::wheel (f.grid, f.cellCentre (0, 4), 1.0f); },
          { P { s (0), 110 }, P { s (4), 110 }, P { s (4) + samplesPerStep / 2, 110 } } },
        { "chance 0 never plays",
          "x...x...........",
          [] (DrumGridFixture& f) {
              // A press with Alt held, dragged 200 px down, is expected to take step 4's chance to
              // 0, leaving only the step 0 hit.
              f.press (f.cellCentre (0, 4), leftButton (Mods::altModifier));
              f.dragTo (f.cellCentre (0, 4) + juce::Point<float> (0.0f, 200.0f));
              f.release();
          },
          { P { s (0), 110 } } },
        { "a painted run plays every step",
          "................",
          [] (DrumGridFixture& f) {
              // Pressing at column 8 and dragging across 9, 10 and 11 paints each column passed,
              // giving four hits from step 8 to 11.
              f.press (f.cellCentre (0, 8), leftButton());
              for (int column = 9; column < 12; ++column)
                  f.dragTo (f.cellCentre (0, column));
              f.release();
          },
          { P { s (8), 110 }, P { s (9), 110 }, P { s (10), 110 }, P { s (11), 110 } } },
    };

    // The note is read once; row 0 keeps it in every case, so noteOnsOf filters the whole bar by
    // it.
    const int note = model().getInstrumentNote (0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        loadPattern ({ { 0, c.row } });
        // Playing one block of the pattern as loaded, before the gesture, makes the audio side
        // take up the old pattern first, so the edit must reach it at a later block.
        harness.moveTo (-1.0); // a beat of lead-in, played with the pattern as loaded
        std::vector<DravoTest::Message> before;
        harness.playBlock (blockSize, before);

        c.gesture (*this);
        // Each gesture must report exactly one change, even the painted run that touches four
        // cells.
        EXPECT_EQ (changes, 1);

        harness.moveTo (0.0);
        const auto bar = harness.play (samplesPerBar, blockSize);
        auto heard = noteOnsOf (bar, note);
        // harness.play has just played exactly one bar, so subtracting its length from the running
        // total gives the sample where the bar began, and the note-ons become offsets within the
        // bar.
        const auto barStart = harness.samplesPlayed - samplesPerBar;
        for (auto& on : heard)
            on.first -= barStart;
        EXPECT_EQ (heard, c.heard);
    }
}

TEST_F (DrumGridFixture, ThePlayheadColumnIsTheStepTheBlocksPlay)
{
    // Row 0 loops over 16 steps and row 1 over 32, so the two rows disagree once the playhead
    // passes step 15.
    loadPattern ({ { 0, "x..............." }, { 1, "x..............................." } });
    EXPECT_EQ (grid.getPlayheadColumns(), (std::array<int, 6> { -1, -1, -1, -1, -1, -1 })) << "nothing before the host plays";

    harness.moveTo (0.0);
    // 5 × 4 × 6000 + 3000 = 123000 samples, half way into step 20; row 1 shows 20, and each
    // 16-step row shows 20 mod 16 = 4.
    harness.play (5 * 4 * samplesPerStep + samplesPerStep / 2, blockSize); // into beat 5, step 20
    EXPECT_EQ (grid.getPlayheadColumns(), (std::array<int, 6> { 4, 20, 4, 4, 4, 4 })) << "each row loops on its own length";

    // One more block after stopping lets the processor publish the stopped state before the grid
    // is asked again.
    harness.playHead.playing = false;
    harness.play (blockSize, blockSize);
    EXPECT_EQ (grid.getPlayheadColumns(), (std::array<int, 6> { -1, -1, -1, -1, -1, -1 })) << "a stopped transport shows none";
}

struct FollowCase
{
    const char* name;
    bool playing;
    // A played slot of -1 pairs with selected slot 1 in the "about to be reloaded" case, which
    // must still show the playhead.
    int playedSection, playedSlot, selectedSlot;
    bool shows;
};

// The grid shows the playhead only while the host plays the section and chain slot it edits.
TEST_F (DrumGridFixture, ThePlayheadFollowsOnlyTheShownSectionAndSlot)
{
    const FollowCase cases[] = {
        { "stopped", false, 0, 0, 0, false },
        { "the shown slot plays", true, 0, 0, 0, true },
        { "a slot about to be reloaded", true, 0, -1, 1, true },
        { "another slot plays", true, 0, 1, 0, false },
        { "the selected second slot plays", true, 0, 1, 1, true },
        { "another section plays", true, 1, 0, 0, false },
        { "no section plays", true, -1, 0, 0, false },
    };

    // Adding a second section gives section index 1 to the "another section plays" case, while
    // section 0 stays the active one.
    auto song = model().getSectionedProject();
    song.sections.push_back (DravoTest::sectionWith ("B", { DravoTest::patternWith ("b", { { 0, "x..............." } }) }));
    model().setSectionedProject (song);
    ASSERT_EQ (model().getActiveSectionIndex(), 0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        processor().hostPlaying = c.playing;
        // At four steps to each unit, 1.25 × 4 = 5, the column expected whenever the playhead
        // shows.
        processor().scaledPosition = 1.25;
        processor().playheadSection = c.playedSection;
        processor().playheadSlot = c.playedSlot;
        {
            // selectedChainSlot is written only while holding editorStateLock.
            const juce::ScopedLock scoped (processor().editorStateLock);
            processor().selectedChainSlot = c.selectedSlot;
        }
        // Only row 0 is checked; -1 means no playhead column is drawn.
        EXPECT_EQ (grid.getPlayheadColumns()[0], c.shows ? 5 : -1);
    }
}
