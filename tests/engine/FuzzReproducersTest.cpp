// Every input in fuzz/reproducers goes through the reader whose fuzz target found it, with the
// same checks the target makes: nothing crashes or hangs, and what a reader took reads back. A
// new reproducer dropped into that folder is a regression test from then on.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostStateBlock.h"
#include "engine/pattern/PatternData.h"
#include "engine/pattern/PatternJson.h"
#include "engine/kits/ProfileValidator.h"
#include "engine/song/SongModel.h"
#include "kit/platform/SafeJson.h"

#include "tests/support/StateBlocks.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
juce::Array<juce::File> reproducersOf (const char* target)
{
    auto files = juce::File (DRAVO_FUZZ_REPRODUCERS).getChildFile (target).findChildFiles (juce::File::findFiles, false);
    files.sort();
    return files;
}

juce::String textOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// The state block the host state target makes of text that is not a block already.
juce::MemoryBlock stateBlockOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    if (bytes.getSize() >= 4 && juce::ByteOrder::littleEndianInt (bytes.getData()) == 0x21324356)
        return bytes;
    return DravoTest::stateBlockOfText (bytes.toString().toStdString());
}

// The XML text of a state block written by the instance (after its eight bytes of frame).
std::string xmlTextOf (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return {};
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 8);
}
} // namespace

TEST (FuzzReproducers, PatternsReadBackAsTheyWereTaken)
{
    for (const auto& file : reproducersOf ("pattern_json"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto value = zavrok::parseJsonSafely (textOf (file));
        const auto* elements = value.getArray();
        for (const auto& patternValue : elements != nullptr ? *elements : juce::Array<juce::var> { value })
        {
            if (! patternValue.isObject() || Dravo::validatePatternProbabilities (patternValue).isNotEmpty())
                continue;
            const auto pattern = Dravo::PatternData::fromVar (patternValue);
            const auto written = Dravo::PatternData::toVar (pattern, true);
            EXPECT_EQ (Dravo::validatePatternProbabilities (written), juce::String());
            EXPECT_EQ (Dravo::PatternData::fromVar (written).instruments, pattern.instruments);
        }
    }
}

TEST (FuzzReproducers, SongsReadBackAsTheyWereTaken)
{
    for (const auto& file : reproducersOf ("song_json"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto text = textOf (file);

        SongMode::SongChain chain;
        juce::String error;
        if (SongMode::parseSongChain (chain, text, error))
        {
            SongMode::SongChain again;
            EXPECT_TRUE (SongMode::parseSongChain (again, chain.toJson(), error)) << error;
        }

        SongMode::SectionedProject project;
        if (SongMode::parseSectionedProject (project, text, error))
        {
            SongMode::SectionedProject again;
            EXPECT_TRUE (SongMode::parseSectionedProject (again, project.toJson (true), error)) << error;
            EXPECT_EQ (again.toJson (true), project.toJson (true)) << "names and steps survive a save and a reload";
        }
    }
}

TEST (FuzzReproducers, KitFilesAreCheckedWithoutHarm)
{
    for (const auto& file : reproducersOf ("kit_file"))
    {
        SCOPED_TRACE (file.getFileName());
        const auto value = zavrok::parseJsonSafely (textOf (file));
        if (value.isObject())
            DeviceProfiles::validateProfileVar (value);
        else
            EXPECT_FALSE (DeviceProfiles::validateProfileVar (value).empty());
    }
}

// The state restores, the state the instance saves afterwards passes the instance's own reader,
// so the project opens again, and again after that, and reopening it comes to rest.
TEST (FuzzReproducers, StatesRestoreAndTheSavedStateReadsAgain)
{
    DravoTest::TemporaryHome home;
    for (const auto& file : reproducersOf ("host_state"))
    {
        SCOPED_TRACE (file.getFileName());
        DravoAudioProcessor processor;
        const auto block = stateBlockOf (file);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        juce::String reason;
        ASSERT_NE (Dravo::readHostStateElement (saved.getData(), saved.getSize(), reason), nullptr) << reason;

        // The first reload may still complete the state (a pattern's note layers from its note
        // mappings); from then on a reload changes nothing, names included.
        const auto reopen = [] (const juce::MemoryBlock& state) {
            DravoAudioProcessor reopened;
            reopened.setStateInformation (state.getData(), (int) state.getSize());
            juce::MemoryBlock savedAgain;
            reopened.getStateInformation (savedAgain);
            return savedAgain;
        };
        const auto second = reopen (saved);
        ASSERT_NE (Dravo::readHostStateElement (second.getData(), second.getSize(), reason), nullptr) << reason;
        EXPECT_EQ (xmlTextOf (reopen (second)), xmlTextOf (second));
    }
}
