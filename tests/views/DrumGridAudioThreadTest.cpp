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
    // Each move writes the step: many of them, so that some meet a block being rendered.
    const auto swing = [this] (int row, int column, juce::ModifierKeys mods, float dy) {
        press (cellCentre (row, column), mods);
        for (int move = 0; move < 150; ++move)
        {
            dragTo (cellCentre (row, column) + juce::Point<float> (0.0f, dy));
            dragTo (cellCentre (row, column));
        }
        dragTo (cellCentre (row, column) + juce::Point<float> (0.0f, dy));
        release();
    };

    swing (0, 4, leftButton (Mods::altModifier), 50.0f); // the chance between 100 % and 50 %
    ASSERT_TRUE (audio.playsOn());
    EXPECT_EQ (row (0).chance[4], 50);

    swing (1, 12, leftButton(), -30.0f); // up in the pressed column: a plain hit and a three-hit ratchet
    ASSERT_TRUE (audio.playsOn());
    EXPECT_EQ (row (1).subHits[12].size(), 3u);

    // The wheel and a painted and silenced step.
    for (int turn = 0; turn < 50; ++turn)
    {
        DravoTest::wheel (grid, cellCentre (1, 12), turn % 2 == 0 ? -1.0f : 1.0f);
        click (0, 6, turn % 2 == 0 ? leftButton() : rightButton());
    }
    ASSERT_TRUE (audio.playsOn());
    EXPECT_EQ (row (1).subHits[12].size(), 3u);
    EXPECT_EQ (row (0).velocity[6], 0);
    EXPECT_GT (changes, 0);
}
