// The "Section" parameter as a host sees it: the host reads the step count once, when it creates
// the plug-in, so the count never follows the song, and every section can be chosen and automated
// by value.
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <set>

namespace
{
const char* const sectionParameterId = "activeChainSlot";
constexpr int sectionSteps = 33; // 32 sections a host can choose, then Auto-Advance

// One section per drum, so the notes played name the section: Intro kicks (36), Verse snares
// (38), Chorus open hats (46), Outro closed hats (42), each on every beat.
juce::String songOf (int numSections)
{
    const char* const sections[] = { R"({"name":"Intro","sequence":[{"name":"i","instruments":{"BD":"x...x...x...x..."}}]})",
                                     R"({"name":"Verse","sequence":[{"name":"v","instruments":{"SN":"x...x...x...x..."}}]})",
                                     R"({"name":"Chorus","sequence":[{"name":"c","instruments":{"OH":"x...x...x...x..."}}]})",
                                     R"({"name":"Outro","sequence":[{"name":"o","instruments":{"CH":"x...x...x...x..."}}]})" };
    juce::StringArray parts;
    for (int i = 0; i < numSections; ++i)
        parts.add (sections[i]);
    return R"({"sectionPlaybackMode":"loopSection","activeSectionIndex":0,"sections":[)" + parts.joinIntoString (",") + "]}";
}

std::set<int> notesPlayed (const HostedPluginTest::Notes& notes)
{
    std::set<int> played;
    for (const auto& note : notes)
        played.insert (note.first);
    return played;
}

using PluginSectionChoiceTest = HostedPluginTest;

// After a state of three sections the host still reads 33 steps (the plug-in was created with one
// section), the texts name the sections and then "Auto-Advance", and the value of each step plays
// its section. A fourth section added by a later state leaves each value on its section, as an
// automation lane needs; values past the last section and 1.0 are Auto-Advance.
TEST_F (PluginSectionChoiceTest, EverySectionIsChosenByItsValueWhateverTheSongHolds)
{
    const auto host = loadDravo();
    ASSERT_NE (host, nullptr);

    const struct
    {
        int numSections;
        std::vector<int> drums; // by section
    } songs[] = { { 3, { 36, 38, 46 } }, { 4, { 36, 38, 46, 42 } } };

    for (const auto& song : songs)
    {
        SCOPED_TRACE (juce::String (song.numSections) + " sections");
        const auto state = hostStateWithSong (songOf (song.numSections));
        host->setState (state);

        const auto parameter = host->getParameter (sectionParameterId);
        ASSERT_TRUE (parameter.has_value());
        EXPECT_TRUE (parameter->isDiscrete);
        EXPECT_EQ (parameter->maximum, sectionSteps - 1) << "the steps count from 0";
        EXPECT_EQ (parameter->step, 1.0);
        ASSERT_EQ (parameter->stepTexts.size(), sectionSteps);
        const juce::StringArray names { "Intro", "Verse", "Chorus", "Outro" };
        for (int step = 0; step < sectionSteps; ++step)
            EXPECT_EQ (parameter->stepTexts[step], step < song.numSections ? names[step] : juce::String ("Auto-Advance")) << step;

        for (int section = 0; section < song.numSections; ++section)
        {
            SCOPED_TRACE (names[section]);
            host->setState (state); // starts playing afresh on the section the parameter chooses
            ASSERT_TRUE (host->setParameterNormalised (sectionParameterId, (float) section / (sectionSteps - 1)));
            EXPECT_EQ (notesPlayed (notesOfTwoBars (*host)), (std::set<int> { song.drums[(size_t) section] }));
            EXPECT_EQ (host->getParameter (sectionParameterId)->currentText, names[section]);
        }

        for (const float autoAdvance : { (float) song.numSections / (sectionSteps - 1), 1.0f })
        {
            host->setState (state);
            ASSERT_TRUE (host->setParameterNormalised (sectionParameterId, autoAdvance));
            host->processBlock (host->getBlockSize());
            EXPECT_EQ (host->getParameter (sectionParameterId)->currentText, "Auto-Advance") << autoAdvance;
        }
    }
}
} // namespace
