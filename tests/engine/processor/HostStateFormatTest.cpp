// The written host state, pinned byte for byte, and the parts of it that only show when the fill
// is on and the project is edited.
//
// The golden file holds the XML text of the block (the bytes between the length and the final
// zero byte). After an intended change of the written form, regenerate it with
//     DRAVO_REGENERATE_GOLDEN_FILES=1 build/tests/engine/dravo_engine_tests --gtest_filter='HostStateFormat.*'
// and review the difference before committing it.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// The regeneration branch below writes this file, and both golden tests read it.
const juce::File goldenStateFile { juce::String (DRAVO_ENGINE_TEST_DATA) + "/host-state.xml" };

// The home is declared before the processor, so it is built first and destroyed last.
struct Instance
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;

    juce::MemoryBlock state()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void load (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    // Copies the baseline under editorStateLock, the same lock prepareFullState takes to write it,
    // so tests compare a snapshot outside the lock.
    std::optional<SongMode::SectionedProject> baseline()
    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        return processor.dirtyProjectBaseline;
    }
};

Dravo::PatternData pattern (const std::string& name, std::map<int, std::string> rows)
{
    Dravo::PatternData p;
    p.name = name;
    p.section = "Tests";
    p.instruments = std::move (rows);
    return p;
}

SongMode::Section section (const char* name, Dravo::PatternData content)
{
    SongMode::Section s;
    s.name = name;
    s.sequence.patterns = { std::move (content) };
    return s;
}

// A small state with every optional part: a song of two sections, the fill on over a base
// pattern, an edited project whose baseline differs from the song, and Auto-Advance.
void prepareFullState (Instance& instance)
{
    auto& processor = instance.processor;
    auto& live = processor.liveModel;

    SongMode::SectionedProject song;
    song.sections = { section ("Intro", pattern ("kicks", { { 0, "x..." } })), section ("Verse", pattern ("hats", { { 4, "x.x." } })) };
    song.activeSectionIndex = 1;
    live.setSectionedProject (song);

    live.loadPattern (pattern ("live", { { 0, "x..x" }, { 1, "..x." } }));
    live.setOctaveOffset (1);
    live.setInstrumentChannels ({ { 1, 11 } });

    auto* fill = processor.parameters.getParameter (Dravo::ParameterIds::fillMode);
    // Both the fillMode parameter and the model are switched on, so the written state carries the
    // parameter at 1 and a fill base pattern; the round-trip test checks both come back.
    fill->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (live.setFillMode (true));

    SongMode::SectionedProject draft;
    draft.sections = { section ("Draft", pattern ("snare", { { 1, "..x." } })) };
    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        processor.projectEdited = true;
        // projectEdited with a baseline unlike the live song is what makes the edited-baseline
        // part show in the written state.
        processor.dirtyProjectBaseline = draft;
    }

    // The index equal to the section count is one past the last section; with two sections that is
    // index 2, which the round-trip test reads back as Auto-Advance.
    processor.sectionParameter->setValue (processor.sectionParameter->valueForIndex (live.getNumSections()));
}

juce::MemoryBlock xmlTextOf (const juce::MemoryBlock& block)
{
    // A block under 9 bytes has no room for the two 4-byte header words and the final zero byte,
    // so it yields no text.
    if (block.getSize() < 9)
        return {};
    // Skips the 8 header bytes and drops the final zero: a 109-byte block gives bytes 8 to 107,
    // 100 bytes of XML text.
    return { static_cast<const char*> (block.getData()) + 8, block.getSize() - 9 };
}
} // namespace

TEST (HostStateFormat, WrittenBlockMatchesTheGoldenFile)
{
    Instance instance;
    prepareFullState (instance);
    const auto block = instance.state();

    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    // The second header word must equal the size minus the 9 framing bytes, the same span
    // xmlTextOf returns.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = xmlTextOf (block);
    // With the variable set, the file is rewritten from this run and the test skipped, so a
    // regenerated file never counts as a pass.
    if (juce::SystemStats::getEnvironmentVariable ("DRAVO_REGENERATE_GOLDEN_FILES", {}).isNotEmpty())
    {
        ASSERT_TRUE (goldenStateFile.replaceWithData (text.getData(), text.getSize()));
        GTEST_SKIP() << "wrote " << goldenStateFile.getFullPathName();
    }

    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenStateFile.loadFileAsData (golden)) << goldenStateFile.getFullPathName();
    EXPECT_TRUE (text == golden) << "the written state differs from " << goldenStateFile.getFullPathName() << "; it is now:\n"
                                 << text.toString();
}

TEST (HostStateFormat, GoldenFileRestoresTheSameInstance)
{
    juce::MemoryBlock golden;
    ASSERT_TRUE (goldenStateFile.loadFileAsData (golden));
    juce::MemoryBlock block;
    {
        // The stream writes into block and ends at the closing brace, before block is loaded.
        juce::MemoryOutputStream out (block, false);
        // Rebuilds the block in the layout xmlTextOf strips: header constant, text length, the
        // golden text, then one zero byte.
        out.writeInt (0x21324356);
        out.writeInt ((int) golden.getSize());
        out.write (golden.getData(), golden.getSize());
        out.writeByte (0);
    }

    // A freshly prepared instance is the reference, since the golden file should hold what
    // prepareFullState produces.
    Instance written;
    prepareFullState (written);
    Instance restored;
    restored.load (block);
    EXPECT_EQ (restored.processor.liveModel.getSectionedProject(), written.processor.liveModel.getSectionedProject());
    EXPECT_EQ (restored.processor.liveModel.getFillBasePattern(), written.processor.liveModel.getFillBasePattern());
    EXPECT_EQ (restored.baseline(), written.baseline());
    // Equal bytes mean reading the golden state and writing it again loses and reorders nothing.
    EXPECT_TRUE (restored.state() == block) << "the golden state reads back into the same bytes";
}

TEST (HostStateFormat, RoundTripKeepsTheFillWithItsBasePatternAndTheEditedBaseline)
{
    Instance saved;
    prepareFullState (saved);
    auto& savedModel = saved.processor.liveModel;
    const auto savedBase = savedModel.getFillBasePattern();
    const auto savedBaseline = saved.baseline();
    // These preconditions keep the checks below from passing trivially: the base must differ from
    // the live pattern, and the baseline from the song.
    ASSERT_TRUE (savedBase.has_value());
    ASSERT_NE (*savedBase, savedModel.getLivePattern()) << "the fill varies the live pattern";
    ASSERT_TRUE (savedBaseline.has_value());
    ASSERT_NE (*savedBaseline, savedModel.getSectionedProject()) << "the baseline differs from the live song";

    Instance restored;
    restored.load (saved.state());
    auto& model = restored.processor.liveModel;

    EXPECT_TRUE (model.isFillMode());
    EXPECT_EQ (restored.processor.parameters.getRawParameterValue (Dravo::ParameterIds::fillMode)->load(), 1.0f);
    EXPECT_EQ (model.getFillBasePattern(), savedBase);
    EXPECT_EQ (model.getLivePattern(), savedModel.getLivePattern());
    EXPECT_EQ (model.getSectionedProject(), savedModel.getSectionedProject());
    EXPECT_EQ (restored.baseline(), savedBaseline);
    EXPECT_TRUE (restored.processor.projectEdited);
    // Auto-Advance is the index one past the last section, so it equals the section count.
    EXPECT_EQ (restored.processor.sectionParameter->getIndex(), model.getNumSections()) << "Auto-Advance";

    // The fill turned off gives back its base pattern, not the variation.
    ASSERT_TRUE (model.setFillMode (false));
    EXPECT_EQ (model.getLivePattern(), *savedBase);
}
