// The grid's edits of the live pattern while a real audio thread renders it: a section with an empty
// chain plays the live pattern, read under the model's lock, so every edit of a step must take that
// lock too. tools/run-tsan.sh runs these tests under ThreadSanitizer, which reports an edit that
// does not.
#include "tests/views/DrumGridFixture.h"

#include <atomic>
#include <thread>

using DravoTest::DrumGridFixture;
using Mods = juce::ModifierKeys;

namespace
{
// Plays blocks on its own thread, as a host's audio thread does, until it is destroyed.
class AudioThread
{
public:
    explicit AudioThread (DravoTest::Harness& h) : harness (h)
    {
        thread = std::thread ([this] {
            std::vector<DravoTest::Message> messages;
            messages.reserve (1024);
            while (! stopping.load())
            {
                messages.clear();
                harness.playBlock (256, messages);
                blocks.fetch_add (1);
            }
        });
    }

    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }

    // Waits until the thread has played `count` more blocks.
    bool playsOn (int count = 4)
    {
        const int target = blocks.load() + count;
        return DravoTest::pumpUntil ([&] { return blocks.load() >= target; });
    }

private:
    DravoTest::Harness& harness;
    std::atomic<bool> stopping { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST_F (DrumGridFixture, ChanceRatchetAndVelocityEditsWhileTheAudioThreadRendersTheLivePattern)
{
    grid.onChange = [this] { ++changes; }; // the live pattern stays what plays
    SongMode::SectionedProject song;
    song.sections = { DravoTest::sectionWith ("Live", {}) };
    model().setSectionedProject (song);
    model().loadPattern (DravoTest::patternWith ("Live", { { 0, "x...x...x...x..." }, { 1, "....x.......x..." } }));
    ASSERT_TRUE (model().getActiveSectionPatterns().patterns.empty()) << "the live pattern plays";
    harness.moveTo (0.0);

    AudioThread audio (harness);
    ASSERT_TRUE (audio.playsOn());
    for (int round = 0; round < 3; ++round)
    {
        // Alt-drag: the chance of step 4 down to 50 % and back up.
        press (cellCentre (0, 4), leftButton (Mods::altModifier));
        for (int y = 5; y <= 50; y += 5)
            dragTo (cellCentre (0, 4) + juce::Point<float> (0.0f, (float) y));
        release();
        ASSERT_TRUE (audio.playsOn());
        EXPECT_EQ (row (0).chance[4], 50);

        // Up in the pressed column: a three-hit ratchet on the snare's step 12.
        press (cellCentre (1, 12), leftButton());
        for (int y = 5; y <= 30; y += 5)
            dragTo (cellCentre (1, 12) - juce::Point<float> (0.0f, (float) y));
        release();
        ASSERT_TRUE (audio.playsOn());
        EXPECT_EQ (row (1).subHits[12].size(), 3u);

        // The wheel, a painted hit and the chance back at 100 %.
        DravoTest::wheel (grid, cellCentre (1, 12), -1.0f);
        click (0, 6);
        press (cellCentre (0, 4), leftButton (Mods::altModifier));
        dragTo (cellCentre (0, 4) - juce::Point<float> (0.0f, 50.0f));
        release();
        click (0, 6, rightButton());
        ASSERT_TRUE (audio.playsOn());
        EXPECT_EQ (row (0).chance[4], 100);
        EXPECT_EQ (row (1).subHits[12].size(), 2u);
        model().revertStep (1, 12);
    }
    EXPECT_GT (changes, 0);
}
