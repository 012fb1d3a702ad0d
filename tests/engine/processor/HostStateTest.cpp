#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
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

    void load (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        load (block);
    }

    void setParameter (const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    }

    float parameter (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }
};

Dravo::PatternData pattern (const std::string& name, std::map<int, std::string> rows)
{
    Dravo::PatternData p;
    p.name = name;
    p.section = "Tests";
    p.instruments = std::move (rows);
    return p;
}

SongMode::SectionedProject songOfTwoSections()
{
    SongMode::SectionedProject song;
    SongMode::Section intro, verse;
    intro.name = "Intro";
    intro.sequence.patterns = { pattern ("kicks", { { 0, "x...x...x...x..." } }) };
    verse.name = "Verse";
    verse.speed = 3;
    verse.humanize = 0.25f;
    verse.repeatCount = 2;
    verse.sequence.patterns = { pattern ("hats", { { 4, "x.x.x.x.x.x.x.x." } }), pattern ("snare", { { 1, "....x.......x..." } }) };
    song.sections = { intro, verse };
    song.activeSectionIndex = 1;
    song.sectionPlaybackMode = SongMode::advanceSections;
    return song;
}

// A state written by hand: the root with its attributes and the given children.
std::unique_ptr<juce::XmlElement> handWrittenState (std::initializer_list<juce::XmlElement*> children)
{
    auto root = std::make_unique<juce::XmlElement> ("DravoState");
    root->setAttribute ("selectedSection", "Old Song");
    for (auto* child : children)
        root->addChildElement (child);
    return root;
}

juce::XmlElement* withPayload (const char* tag, const juce::String& json)
{
    auto* element = new juce::XmlElement (tag);
    element->setAttribute ("jsonPayload", json);
    return element;
}
} // namespace

TEST (HostState, RoundTripRestoresEverythingAndWritesTheSameBytes)
{
    Instance saved;
    auto& live = saved.processor.liveModel;
    live.setSectionedProject (songOfTwoSections());
    ASSERT_TRUE (saved.processor.activateDeviceProfile ("tr8s", false, false));
    live.loadPattern (pattern ("live", { { 0, "x..x" }, { 2, "3..." } }));
    live.setOctaveOffset (-2);
    live.setInstrumentChannels ({ { 0, 7 }, { 1, 9 } });
    saved.setParameter (Dravo::ParameterIds::humanize, 0.3f);
    saved.setParameter (Dravo::ParameterIds::speed, 4.0f);
    saved.setParameter (Dravo::ParameterIds::muteCH, 1.0f);
    {
        const juce::ScopedLock scoped (saved.processor.editorStateLock);
        saved.processor.selectedPatternIndex = 5;
        saved.processor.selectedChainSlot = 1;
        saved.processor.projectEdited = true;
        saved.processor.dirtyProjectBaseline = songOfTwoSections();
    }
    const auto block = saved.state();

    Instance restored;
    const auto counter = restored.processor.stateChangeCounter.load();
    restored.processor.playheadSection.store (3);
    restored.load (block);

    auto& back = restored.processor.liveModel;
    EXPECT_EQ (back.getSectionedProject(), live.getSectionedProject());
    EXPECT_EQ (back.getLivePattern(), live.getLivePattern());
    EXPECT_EQ (back.getActiveProfileId(), "tr8s");
    EXPECT_EQ (restored.processor.playbackModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (back.octaveOffset.load(), -2);
    EXPECT_EQ (back.getNoteLayers(), live.getNoteLayers());
    EXPECT_EQ (back.getInstrumentChannels(), live.getInstrumentChannels());
    EXPECT_FLOAT_EQ (restored.parameter (Dravo::ParameterIds::humanize), 0.3f);
    EXPECT_FLOAT_EQ (restored.parameter (Dravo::ParameterIds::speed), 4.0f);
    EXPECT_FLOAT_EQ (restored.parameter (Dravo::ParameterIds::muteCH), 1.0f);
    EXPECT_EQ (restored.processor.selectedSectionName, "Verse");
    EXPECT_EQ (restored.processor.selectedPatternIndex, 5);
    EXPECT_EQ (restored.processor.selectedChainSlot, 1);
    EXPECT_TRUE (restored.processor.projectEdited);
    ASSERT_TRUE (restored.processor.dirtyProjectBaseline.has_value());
    EXPECT_EQ (restored.processor.sectionParameter->getIndex(), 1);
    EXPECT_EQ (restored.processor.playheadSection.load(), -1);
    EXPECT_EQ (restored.processor.stateChangeCounter.load(), counter + 1);

    EXPECT_EQ (restored.state(), block) << "setting a state and getting it again gives the same bytes";
}

TEST (HostState, WrittenFormHasTheExpectedAttributesAndChildrenInOrder)
{
    Instance instance;
    const auto block = instance.state();
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes), 0x21324356u);
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "DravoState");

    juce::StringArray attributes;
    for (int i = 0; i < xml->getNumAttributes(); ++i)
        attributes.add (xml->getAttributeName (i));
    EXPECT_EQ (attributes,
               juce::StringArray ({ "selectedSection", "selectedPatternIndex", "selectedSongSlotIndex", "patternBufferDirty",
                                    "octaveOffset", "deviceProfileId", "sectionAutoAdvance" }));

    juce::StringArray children;
    for (const auto* child : xml->getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children,
               juce::StringArray (
                   { "DravoAPVTS", "LivePattern", "NoteLayers", "MidiChannels", "ClockDivisions", "SectionedProject", "SongChain" }));
    EXPECT_EQ (xml->getChildByName ("ClockDivisions")->getNumChildElements(), 0);
    EXPECT_EQ (xml->getChildByName ("NoteLayers")->getNumChildElements(), 6);
}

TEST (HostState, InvalidBlocksChangeNothingButPreviewsAndTheCounter)
{
    Instance instance;
    instance.processor.liveModel.setSectionedProject (songOfTwoSections());
    const auto before = instance.state();

    auto badChance = handWrittenState ({ withPayload (
        "LivePattern",
        R"({"instruments":{"BD":"x"},"probabilities":{"BD":[7,100,100,100,100,100,100,100,100,100,100,100,100,100,100,100]}})") });
    auto otherRoot = std::make_unique<juce::XmlElement> ("OtherPlugin");
    auto deepPayload = handWrittenState ({ withPayload ("SectionedProject", juce::String::repeatedString ("[", 5000)) });

    std::vector<juce::MemoryBlock> blocks;
    blocks.emplace_back();
    blocks.emplace_back (before.getData(), 8);
    blocks.emplace_back (before.getData(), before.getSize() / 2);
    for (const auto* xml : { badChance.get(), otherRoot.get(), deepPayload.get() })
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        blocks.push_back (block);
    }
    {
        juce::MemoryBlock nested;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("DravoState"), nested);
        const auto text = "<DravoState>" + juce::String::repeatedString ("<a>", 300000) + "</DravoState>";
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out << text;
        out.writeByte (0);
        blocks.push_back (out.getMemoryBlock());
    }
    {
        juce::MemoryOutputStream out;
        const char invalid[] = "<DravoState selectedSection=\"\xff\xfe\"/>";
        out.writeInt (0x21324356);
        out.writeInt ((int) sizeof (invalid) - 1);
        out.write (invalid, sizeof (invalid) - 1);
        out.writeByte (0);
        blocks.push_back (out.getMemoryBlock());
    }

    for (size_t i = 0; i < blocks.size(); ++i)
    {
        SCOPED_TRACE (i);
        instance.processor.liveModel.previewNotes[0].store (37 | (10 << 8));
        const auto counter = instance.processor.stateChangeCounter.load();
        instance.load (blocks[i]);
        EXPECT_EQ (instance.processor.stateChangeCounter.load(), counter + 1);
        EXPECT_EQ (instance.processor.liveModel.previewNotes[0].load(), 0);
        EXPECT_EQ (instance.state(), before);
    }
}

TEST (HostState, OlderStatesBuildTheSongFromWhatTheyHave)
{
    {
        Instance instance;
        auto xml = handWrittenState (
            { withPayload ("SongChain", R"({"sequence":[{"name":"a","instruments":{"BD":"x"}},{"name":"b","instruments":{"SN":"x"}}]})") });
        xml->setAttribute ("analogueDrift", 0.4);
        instance.load (*xml);
        const auto song = instance.processor.liveModel.getSectionedProject();
        ASSERT_EQ (song.sections.size(), 1u);
        EXPECT_EQ (song.sections[0].name, "Old Song");
        ASSERT_EQ (song.sections[0].sequence.patterns.size(), 2u);
        EXPECT_FLOAT_EQ (instance.parameter (Dravo::ParameterIds::drift), 0.4f);
    }
    {
        Instance instance;
        auto xml = std::make_unique<juce::XmlElement> ("DravoState");
        xml->setAttribute ("selectedSongSlotIndex", 3);
        instance.load (*xml);
        const auto song = instance.processor.liveModel.getSectionedProject();
        ASSERT_EQ (song.sections.size(), 1u);
        EXPECT_EQ (song.sections[0].name, "Section 1");
        ASSERT_EQ (song.sections[0].sequence.patterns.size(), 1u);
        EXPECT_EQ (song.sections[0].sequence.patterns[0].name, "Init") << "the seed pattern";
        EXPECT_EQ (instance.processor.selectedChainSlot, 0);
    }
    {
        Instance instance;
        auto* chain = new juce::XmlElement ("SongChain");
        for (int index : { 0, 0, 2, 9999 })
            chain->createNewChildElement ("Step")->setAttribute ("patternIndex", index);
        instance.load (*handWrittenState ({ chain }));
        const auto patterns = instance.processor.liveModel.getActiveSectionPatterns().patterns;
        ASSERT_EQ (patterns.size(), 2u) << "a repeat and an unknown index are skipped";
        EXPECT_EQ (patterns[1], instance.processor.liveModel.patternLibrary[2]);
    }
}

TEST (HostState, RestoredSongsAreCompletedAndSelectionsClamped)
{
    Instance instance;
    auto xml = handWrittenState ({ withPayload (
        "SectionedProject",
        R"({"sections":[{"name":"A","sequence":[{"name":"p","instruments":{"BD":"x"}},{"name":"q","instruments":{"BD":"x"}},{"name":"r","instruments":{"BD":"x"}}]},{"name":"  ","sequence":[]}]})") });
    xml->setAttribute ("selectedSongSlotIndex", 5);
    xml->setAttribute ("patternBufferDirty", "0");
    xml->addChildElement (withPayload ("DirtyProjectBaseline", R"({"sections":[{"name":"Z","sequence":[]}]})"));
    instance.load (*xml);

    const auto song = instance.processor.liveModel.getSectionedProject();
    ASSERT_EQ (song.sections.size(), 2u);
    EXPECT_EQ (song.sections[1].name, "Section 2");
    ASSERT_EQ (song.sections[1].sequence.patterns.size(), 1u);
    EXPECT_EQ (instance.processor.selectedChainSlot, 0);
    EXPECT_FALSE (instance.processor.dirtyProjectBaseline.has_value()) << "ignored when the project is not edited";
}

TEST (HostState, NoteLayerAttributesAreReadLeniently)
{
    Instance instance;
    auto* layers = new juce::XmlElement ("NoteLayers");
    auto* instrument = layers->createNewChildElement ("Instrument");
    instrument->setAttribute ("id", 3);
    instrument->setAttribute ("flags", "0,1,0");
    instrument->setAttribute ("candidateNotes", "36,x,200");
    instance.load (*handWrittenState ({ layers }));

    // Only the flagged candidate (-1, no note) was selected: row 3 ends with no note selected.
    const auto flags = instance.processor.liveModel.getNoteLayers().at (3);
    EXPECT_EQ (std::count (flags.begin(), flags.end(), true), 0);
}
