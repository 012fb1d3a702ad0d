// The host's "Chaotic Fill" switch reaches the song with or without a window: the fill goes into
// the selected slot and plays, as the host's move, no edit of the musician's; and the switch a
// state restores over nothing to fill stays as the state has it.

#include "tests/editor/EditStateWindow.h"

#include "engine/processor/FillParameterFollower.h"
#include "engine/processor/ParameterIds.h"
#include "tests/support/WindowTestSupport.h"

namespace
{
using DravoTest::patternWith;
using DravoTest::sectionWith;

class FillFollowingTest : public DravoTest::EditStateWindow
{
public:
    void loadTwoSlots()
    {
        loadSong ({ sectionWith ("Verse",
                                 { patternWith ("A", { { 0, "x...x...x...x..." }, { 4, "xxxxxxxxxxxxxxxx" } }),
                                   patternWith ("B", { { 1, "....x.......x..." } }) }) },
                  1);
    }
};
} // namespace

TEST_F (FillFollowingTest, AFillTheHostSetsWithoutAWindowPlaysInTheSongButIsNoEdit)
{
    loadTwoSlots();
    const auto before = songSteps();
    processor().playheadSlot.store (1);

    automate (Dravo::ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return model().isFillMode(); }));

    const auto filled = songSteps();
    EXPECT_NE (filled[0][1], before[0][1]) << "the selected slot plays the fill";
    EXPECT_EQ (filled[0][1], model().getLivePattern().instruments);
    EXPECT_EQ (filled[0][0], before[0][0]) << "the other slot stays";
    EXPECT_EQ (processor().playheadSlot.load(), -1) << "the audio thread reloads the slot";
    EXPECT_FALSE (projectEdited()) << "the host's switch is no edit";
    EXPECT_FALSE (processorHasBaseline());

    openWindow();
    for (auto* button : { &writeButton(), &revertButton() })
        EXPECT_FALSE (button->isEnabled()) << button->getButtonText();
    EXPECT_TRUE (songRow().editedSlots.empty());
    EXPECT_TRUE (child<juce::TextButton> ("fill-button").getToggleState());

    automate (Dravo::ParameterIds::fillMode, 0.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this] { return ! model().isFillMode(); }));
    EXPECT_EQ (songSteps(), before) << "switched off, the slot plays its pattern again";
    EXPECT_FALSE (projectEdited());
}

// With the window open the same switch reaches the song, as no edit and no undo step.
TEST_F (FillFollowingTest, WithTheWindowOpenTheFillIsNoEditAndNoUndoStep)
{
    loadTwoSlots();
    openWindow();
    const auto before = songSteps();

    automate (Dravo::ParameterIds::fillMode, 1.0f);
    ASSERT_TRUE (DravoTest::pumpUntil ([this, &before] { return songSteps() != before; }));
    const auto filled = songSteps();
    EXPECT_EQ (filled[0][1], model().getLivePattern().instruments);
    EXPECT_FALSE (projectEdited());

    EXPECT_TRUE (ctrlKey ('z'));
    EXPECT_EQ (songSteps(), filled);
    EXPECT_TRUE (model().isFillMode());
    EXPECT_FALSE (projectEdited());
}

TEST_F (FillFollowingTest, TheSwitchAStateRestoresOverNothingToFillStaysAsSaved)
{
    ASSERT_FALSE (model().hasActiveRows());
    juce::MemoryBlock block;
    processor().getStateInformation (block);
    auto state = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (state, nullptr);
    auto* fill = state->getChildByName ("DravoAPVTS")->getChildByAttribute ("id", Dravo::ParameterIds::fillMode);
    ASSERT_NE (fill, nullptr);
    fill->setAttribute ("value", "1.0");
    juce::AudioProcessor::copyXmlToBinary (*state, block);

    processor().setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_TRUE (DravoTest::pumpTimerRounds (FillParameterFollower::tickIntervalMs, 3));
    EXPECT_EQ (plainValue (Dravo::ParameterIds::fillMode), 1.0f);
    EXPECT_FALSE (model().isFillMode());

    // The host moving it is a change again: over nothing to fill, the switch goes back off.
    automate (Dravo::ParameterIds::fillMode, 0.0f);
    automate (Dravo::ParameterIds::fillMode, 1.0f);
    EXPECT_TRUE (DravoTest::pumpUntil ([this] { return plainValue (Dravo::ParameterIds::fillMode) == 0.0f; }));
    EXPECT_FALSE (model().isFillMode());
}
