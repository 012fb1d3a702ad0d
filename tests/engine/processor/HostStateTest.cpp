#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"

#include "tests/support/HostDirtyCounter.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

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
    verse.knobs[SongMode::speedKnob] = 3;
    verse.knobs[SongMode::humanizeKnob] = 0.25f;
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
    saved.processor.sectionParameter->setValue (saved.processor.sectionParameter->valueForIndex (1));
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

// A host that gives back what the instance would write now (Qtractor does after every change
// notice) loads nothing: the window is not refreshed (the counter stays), what plays stays (the
// playhead is not reset), the edited song keeps its baseline and the host hears nothing. Compared
// is what would be written now: a state written before a change, and one that holds the same in
// an older form, are loaded.
TEST (HostState, AStateEqualToWhatWouldBeWrittenNowLoadsNothing)
{
    Instance instance;
    auto& processor = instance.processor;
    processor.liveModel.setSectionedProject (songOfTwoSections());
    processor.sectionParameter->setValue (processor.sectionParameter->valueForIndex (1));
    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        processor.projectEdited = true;
        processor.dirtyProjectBaseline = songOfTwoSections();
    }
    processor.tellHostOfStateChanges();
    const auto block = instance.state();

    HostDirtyCounter told (processor);
    const auto counter = processor.stateChangeCounter.load();
    processor.playheadSection.store (1);
    processor.playheadSlot.store (0);
    instance.load (block);
    EXPECT_EQ (processor.stateChangeCounter.load(), counter);
    EXPECT_EQ (processor.playheadSection.load(), 1);
    EXPECT_EQ (processor.playheadSlot.load(), 0);
    EXPECT_TRUE (processor.projectEdited);
    EXPECT_TRUE (processor.dirtyProjectBaseline.has_value());
    processor.tellHostOfStateChanges();
    EXPECT_EQ (told.count(), 0);
    EXPECT_EQ (instance.state(), block);

    // Written before a change: the change is taken back, as from any other state.
    processor.liveModel.setOctaveOffset (2);
    instance.load (block);
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 1);
    EXPECT_EQ (processor.liveModel.octaveOffset.load(), 0);
    EXPECT_EQ (processor.playheadSection.load(), -1);

    // The same content without what newer versions add (the section the parameter chose is the
    // active one): another form, so it is loaded.
    auto older = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (older, nullptr);
    ASSERT_EQ (older->getIntAttribute ("sectionChoice", -1), 1);
    older->removeAttribute ("sectionChoice");
    processor.playheadSection.store (1);
    instance.load (*older);
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 2);
    EXPECT_EQ (processor.playheadSection.load(), -1);
    EXPECT_EQ (instance.state(), block) << "the older form held the same";

    // "Section" off its step (0.9 reads Auto-Advance with two sections) writes the same state as
    // on it: given back, the state loads nothing but sets it back onto its step, as a host that
    // saved it expects.
    processor.sectionParameter->setValue (1.0f);
    const auto onAutoAdvance = instance.state();
    processor.sectionParameter->setValue (0.9f);
    ASSERT_EQ (instance.state(), onAutoAdvance);
    instance.load (onAutoAdvance);
    EXPECT_EQ (processor.stateChangeCounter.load(), counter + 2);
    EXPECT_FLOAT_EQ (processor.sectionParameter->getValue(), 1.0f);
}

// What a full load leaves is what the host has, whether the unsaved-changes look comes before or
// after anything else moved the song: a store that leaves the song as loaded is no news, a real
// change after the load is news once, and so is a change to the baseline of an unwritten edit.
TEST (HostState, AFullLoadIsWhatTheHostHasUntilTheSongChanges)
{
    Instance instance;
    auto& processor = instance.processor;
    processor.liveModel.setSectionedProject (songOfTwoSections());
    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        processor.projectEdited = true;
        processor.dirtyProjectBaseline = songOfTwoSections();
    }
    const auto edited = instance.state();
    // Before each load the host hears of another song, so that what it heard last is not the
    // song the load brings.
    const auto hearOfAnotherSong = [&] {
        auto other = songOfTwoSections();
        other.sections[0].name = "Another intro";
        processor.liveModel.setSectionedProject (other);
        processor.tellHostOfStateChanges();
    };

    const std::vector<std::pair<const char*, std::function<void()>>> afterLoads {
        { "nothing", [] {} },
        { "the song stored again as it is", [&] { processor.liveModel.setSectionedProject (processor.liveModel.getSectionedProject()); } },
        { "the active section moved", [&] { processor.liveModel.setActiveSectionIndex (0); } },
    };
    for (const auto& [what, change] : afterLoads)
    {
        SCOPED_TRACE (what);
        hearOfAnotherSong();
        instance.load (edited);
        ASSERT_EQ (processor.liveModel.getSectionName (0), "Intro") << "the host heard of another song, so the block loads in full";
        HostDirtyCounter told (processor);
        change();
        processor.tellHostOfStateChanges();
        EXPECT_EQ (told.count(), 0);
    }

    hearOfAnotherSong();
    instance.load (edited);
    HostDirtyCounter told (processor);
    auto song = processor.liveModel.getSectionedProject();
    song.sections[0].knobs[SongMode::humanizeKnob] = 0.75f;
    processor.liveModel.setSectionedProject (song);
    processor.tellHostOfStateChanges();
    processor.tellHostOfStateChanges();
    EXPECT_EQ (told.count(), 1) << "a change to the song";

    hearOfAnotherSong();
    instance.load (edited);
    {
        const juce::ScopedLock scoped (processor.editorStateLock);
        processor.dirtyProjectBaseline->sections[1].name = "Verse B";
    }
    processor.liveModel.setSectionedProject (processor.liveModel.getSectionedProject());
    processor.tellHostOfStateChanges();
    EXPECT_EQ (told.count(), 3) << "a change to the baseline";
}

// The block given to the host last comes back after the host moved its parameters: only the
// parameters load, as the block holds them ("Section" on its step), and nothing else: what plays
// stays. Any other block loads in full, and so does the given one once anything but the host's
// parameters changed, or after another block was loaded: a host's undo gives back an older state.
TEST (HostState, TheBlockLastGivenWithOnlyHostMovesSinceLoadsOnlyItsParameters)
{
    struct Case
    {
        const char* what;
        std::function<void (Instance&, juce::MemoryBlock& given)> between;
        bool loads;
    };
    const auto hostMoves = [] (Instance& instance, juce::MemoryBlock&) {
        instance.setParameter (Dravo::ParameterIds::humanize, 0.7f);
        instance.setParameter (Dravo::ParameterIds::muteSN, 1.0f);
        instance.processor.sectionParameter->setValueNotifyingHost (0.4f); // off its step
    };
    const Case cases[] = {
        { "nothing", [] (Instance&, juce::MemoryBlock&) {}, false },
        { "the host's moves", hostMoves, false },
        { "the host's moves, then the same state read again",
          [&] (Instance& instance, juce::MemoryBlock& given) {
              hostMoves (instance, given);
              given = instance.state();
          },
          false },
        { "the octave changed", [] (Instance& instance, juce::MemoryBlock&) { instance.processor.liveModel.setOctaveOffset (3); }, true },
        { "the song changed, not yet compared",
          [] (Instance& instance, juce::MemoryBlock&) {
              auto song = songOfTwoSections();
              song.sections[0].name = "Outro";
              instance.processor.liveModel.setSectionedProject (song);
          },
          true },
        { "the song changed and the host told",
          [] (Instance& instance, juce::MemoryBlock&) {
              auto song = songOfTwoSections();
              song.sections[0].name = "Outro";
              instance.processor.liveModel.setSectionedProject (song);
              instance.processor.tellHostOfStateChanges();
          },
          true },
        { "another state loaded in between", [] (Instance& instance, juce::MemoryBlock&) { instance.load (*handWrittenState ({})); },
          true },
        { "the block's last byte cut off", [] (Instance&, juce::MemoryBlock& given) { given.setSize (given.getSize() - 1); }, true },
        { "one byte of the block changed",
          [] (Instance&, juce::MemoryBlock& given) { given[given.getSize() / 2] = (char) (given[given.getSize() / 2] ^ 1); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Instance instance;
        auto& processor = instance.processor;
        processor.liveModel.setSectionedProject (songOfTwoSections());
        processor.tellHostOfStateChanges();
        auto given = instance.state();

        const auto parameterValues = [&] {
            std::vector<float> values;
            for (auto* parameter : processor.getParameters())
                values.push_back (parameter->getValue());
            return values;
        };
        auto asGiven = parameterValues();
        c.between (instance, given);
        if (juce::String (c.what).contains ("read again"))
            asGiven = parameterValues();
        const auto counter = processor.stateChangeCounter.load();
        processor.playheadSection.store (1);
        HostDirtyCounter told (processor);
        instance.load (given);

        EXPECT_EQ (processor.stateChangeCounter.load(), counter + (c.loads ? 1 : 0)) << "an open window refreshes";
        EXPECT_EQ (processor.playheadSection.load(), c.loads ? -1 : 1) << "what plays is reloaded";
        if (! c.loads)
        {
            auto& section = *processor.sectionParameter;
            EXPECT_EQ (section.getValue(), section.valueForIndex (section.getIndex())) << "Section on its step";
            asGiven[(size_t) section.getParameterIndex()] = section.valueForIndex (section.getIndex());
            EXPECT_EQ (parameterValues(), asGiven) << "the parameters as the block holds them";
        }
        processor.tellHostOfStateChanges();
        EXPECT_EQ (told.count(), 0) << "the host gave the state";
        if (! c.loads)
        {
            EXPECT_EQ (told.parameterInfoChanges(), 0);
        }
    }
}

// A host's value outside 0..1 (Qtractor hands a stepped parameter its step number) is read as the
// nearest bound by every parameter, and a NaN as its default: what the parameter holds, plays and
// saves.
TEST (HostState, ValuesOutsideTheRangeFromAHostReadAsTheNearestBound)
{
    Instance instance;
    const float infinity = std::numeric_limits<float>::infinity();
    const struct
    {
        float sent, read; // read: -1 for the parameter's default
    } cases[] = { { 2.0f, 1.0f },    { 3.0f, 1.0f },     { 1.5e9f, 1.0f },    { -1.0f, 0.0f },
                  { -0.001f, 0.0f }, { infinity, 1.0f }, { -infinity, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), -1.0f } };

    for (auto* parameter : instance.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (ranged->paramID + " sent " + juce::String (c.sent));
            parameter->setValueNotifyingHost (0.5f);
            parameter->setValueNotifyingHost (c.sent);
            const auto expected = c.read < 0.0f ? parameter->getDefaultValue() : c.read;
            EXPECT_EQ (parameter->getValue(), expected);
            if (auto* raw = instance.processor.parameters.getRawParameterValue (ranged->paramID))
            {
                EXPECT_EQ (raw->load(), ranged->convertFrom0to1 (expected));
            }
        }
    }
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
                                    "octaveOffset", "deviceProfileId", "sectionAutoAdvance", "sectionChoice" }));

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

// A state without the grid's pattern gives the grid the selected entry of the song it restores,
// never what the instance held before: the window's next commit stores the grid into that entry.
TEST (HostState, AStateWithoutItsGridGivesTheGridTheSelectedEntry)
{
    Instance instance;
    instance.processor.liveModel.loadPattern (pattern ("left over", { { 5, "x.x.x.x.x.x.x.x." } }));

    auto xml = handWrittenState ({ withPayload ("SectionedProject", R"({"sections": [{"name": "Verse", "sequence": [
        {"name": "A", "instruments": {"BD": "x...x...x...x..."}}, {"name": "B", "instruments": {"SN": "....x.......x..."}}]}]})") });
    xml->setAttribute ("selectedSongSlotIndex", 1);
    instance.load (*xml);

    const auto live = instance.processor.liveModel.getLivePattern();
    EXPECT_EQ (live.name, "B");
    EXPECT_EQ (live.instruments, instance.processor.liveModel.getActiveSectionPatterns().patterns[1].instruments);
}

// The open project travels with the state: a reopened host project knows the project file and
// the song as it was saved, so that its window still asks before unsaved work is replaced.
TEST (HostState, TheOpenProjectComesBackAndOlderStatesNameNone)
{
    const juce::String fileHash = juce::String::repeatedString ("0123456789abcdef", 4);
    Instance saved;
    auto song = songOfTwoSections();
    song.sections[1].knobs[SongMode::driftKnob] = 0.37f; // a value whose text must read back to the same float
    saved.processor.liveModel.setSectionedProject (song);
    const auto savedSong = saved.processor.songFingerprint();
    saved.processor.setOpenProject ({ "Mix 2.0 final.json", fileHash, "Mix 2.0 final", "Verse drums", savedSong });
    song.sections[0].name = "Renamed";
    saved.processor.liveModel.setSectionedProject (song);
    const auto block = saved.state();

    Instance restored;
    const auto started = restored.processor.getOpenProject();
    EXPECT_TRUE (started.fileName.isEmpty()) << "a new instance has no open project";
    EXPECT_EQ (started.savedSongHash, restored.processor.songFingerprint()) << "its song counts as saved";
    restored.load (block);
    const auto back = restored.processor.getOpenProject();
    EXPECT_EQ (back.fileName, "Mix 2.0 final.json");
    EXPECT_EQ (back.fileHash, fileHash);
    EXPECT_EQ (back.name, "Mix 2.0 final");
    EXPECT_EQ (back.description, "Verse drums");
    EXPECT_EQ (back.savedSongHash, savedSong);
    EXPECT_NE (restored.processor.songFingerprint(), savedSong) << "the renamed section is still unsaved";
    EXPECT_EQ (restored.processor.songFingerprint(), saved.processor.songFingerprint())
        << "the restored song has the fingerprint it was saved with, so a clean song stays clean";
    EXPECT_EQ (restored.state(), block);

    // A state of an older version names no project: whatever was open is closed, and the song
    // counts as saved only where it is the one the instance started with.
    auto older = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    ASSERT_NE (older, nullptr);
    for (const auto* attribute :
         { "openProjectFile", "openProjectFileHash", "openProjectName", "openProjectDescription", "openProjectSongHash" })
    {
        EXPECT_TRUE (older->hasAttribute (attribute)) << attribute;
        older->removeAttribute (attribute);
    }
    restored.load (*older);
    const auto closed = restored.processor.getOpenProject();
    EXPECT_TRUE (closed.fileName.isEmpty());
    EXPECT_TRUE (closed.fileHash.isEmpty());
    EXPECT_TRUE (closed.name.isEmpty());
    EXPECT_EQ (closed.savedSongHash, started.savedSongHash);
    EXPECT_EQ (restored.processor.liveModel.getSectionedProject(), saved.processor.liveModel.getSectionedProject());
}

// Attributes a host's state may carry from anywhere: a file outside the projects folder, a
// fingerprint that is none, texts of any size. None names a file the window could write; texts
// are cut.
TEST (HostState, HostileOpenProjectAttributesNameNoFileAndAreCut)
{
    const juce::String hash = juce::String::repeatedString ("89abcdef", 8);
    const juce::String huge = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81 drums ")), 100000);
    struct Case
    {
        const char* attribute;
        juce::String value;
        bool fileKept, songHashKept;
    };
    const Case cases[] = {
        { "openProjectFile", "../outside.json", false, true },
        { "openProjectFile", "/etc/passwd.json", false, true },
        { "openProjectFile", "sub/inner.json", false, true },
        { "openProjectFile", "..\\up.json", false, true },
        { "openProjectFile", ".hidden.json", false, true },
        { "openProjectFile", "~user.json", false, true },
        { "openProjectFile", "notes.txt", false, true },
        { "openProjectFile", ".json", false, true },
        { "openProjectFile", "tab\tname.json", false, true },
        { "openProjectFile", juce::String::repeatedString ("a", 300) + ".json", false, true },
        { "openProjectFile", juce::String(), false, true },
        { "openProjectFile", juce::String (juce::CharPointer_UTF8 ("Kick \xc3\xa9t\xc3\xa9.JSON")), true, true },
        { "openProjectFileHash", hash.toUpperCase(), false, true },
        { "openProjectFileHash", hash.dropLastCharacters (1), false, true },
        { "openProjectFileHash", hash.dropLastCharacters (1) + "g", false, true },
        { "openProjectSongHash", hash + "0", false, false },
        { "openProjectSongHash", "NaN", false, false },
        { "openProjectSongHash", juce::String(), false, false },
        { "openProjectName", huge, true, true },
        { "openProjectDescription", huge, true, true },
    };

    Instance saved;
    saved.processor.setOpenProject ({ "Song.json", hash, "Song", "Drums", hash });
    const auto block = saved.state();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + " = " + c.value.substring (0, 40));
        Instance instance;
        const auto started = instance.processor.getOpenProject().savedSongHash;
        auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        ASSERT_NE (xml, nullptr);
        xml->setAttribute (c.attribute, c.value);
        instance.load (*xml);
        const auto open = instance.processor.getOpenProject();
        EXPECT_EQ (open.fileName.isNotEmpty(), c.fileKept);
        if (! c.fileKept)
        {
            EXPECT_TRUE (open.fileHash.isEmpty() && open.name.isEmpty() && open.description.isEmpty());
        }
        EXPECT_EQ (open.savedSongHash, c.songHashKept ? hash : started);
        EXPECT_LE (open.name.getNumBytesAsUTF8(), 1024u);
        EXPECT_LE (open.description.getNumBytesAsUTF8(), 4096u);
        EXPECT_TRUE (open.name.isEmpty() || huge.startsWith (open.name) || open.name == "Song");
        EXPECT_TRUE (open.description.isEmpty() || huge.startsWith (open.description) || open.description == "Drums");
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

namespace
{
std::unique_ptr<juce::XmlElement> xmlOf (const juce::MemoryBlock& block)
{
    return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
}
} // namespace

// The section the "Section" parameter chose comes back, also when it is not the song's active
// section. A choice beyond the restored sections is the last of them; a state without one (as
// older versions wrote it) or with one that is no index chooses the active section.
TEST (HostState, SectionTheParameterChoseComesBack)
{
    Instance saved;
    auto song = songOfTwoSections();
    song.activeSectionIndex = 0;
    saved.processor.liveModel.setSectionedProject (song);
    auto& section = *saved.processor.sectionParameter;
    section.setValue (section.valueForIndex (1));
    const auto written = xmlOf (saved.state());
    ASSERT_NE (written, nullptr);
    EXPECT_EQ (written->getStringAttribute ("sectionAutoAdvance"), "0");
    EXPECT_EQ (written->getStringAttribute ("sectionChoice"), "1");

    struct ChoiceCase
    {
        const char* description;
        const char* choice; // null: no attribute
        const char* autoAdvance;
        int index;
    };
    const ChoiceCase cases[] = {
        { "as written", "1", "0", 1 },
        { "beyond the sections", "7", "0", 1 },
        { "huge", "99999999999999999999", "0", 1 },
        { "written by an older version", nullptr, "0", 0 },
        { "no index", "Verse", "0", 0 },
        { "negative", "-1", "0", 0 },
        { "on Auto-Advance", "1", "1", 2 },
    };
    for (const auto& choiceCase : cases)
    {
        SCOPED_TRACE (choiceCase.description);
        auto xml = std::make_unique<juce::XmlElement> (*written);
        xml->removeAttribute ("sectionChoice");
        if (choiceCase.choice != nullptr)
            xml->setAttribute ("sectionChoice", choiceCase.choice);
        xml->setAttribute ("sectionAutoAdvance", choiceCase.autoAdvance);

        Instance restored;
        restored.load (*xml);
        EXPECT_EQ (restored.processor.liveModel.getActiveSectionIndex(), 0);
        EXPECT_EQ (restored.processor.sectionParameter->getIndex(), choiceCase.index);
    }
}

// A host that moves "Chaotic Fill" while a state loads, after the load read the switch, has the
// last word: the move is followed and the fill plays as the switch reads. The move is made from
// within the load, at the model's first notice after the restored pattern went live.
TEST (HostState, FillSwitchMovedWhileAStateLoadsIsFollowed)
{
    for (const bool savedOn : { false, true })
    {
        SCOPED_TRACE (savedOn ? "saved on, switched off during the load" : "saved off, switched on during the load");
        Instance source;
        source.processor.liveModel.loadPattern (pattern ("beat", { { 0, "x...x...x...x..." }, { 4, "x.x.x.x.x.x.x.x." } }));
        source.setParameter (Dravo::ParameterIds::fillMode, savedOn ? 1.0f : 0.0f);
        source.processor.followFillParameter();
        ASSERT_EQ (source.processor.liveModel.isFillMode(), savedOn);
        const auto block = source.state();

        Instance target;
        auto& model = target.processor.liveModel;
        model.loadPattern (pattern ("other", { { 1, "....x......." } }));
        const auto notice = model.onPlaybackSourceChanged;
        bool moved = false;
        model.onPlaybackSourceChanged = [&] {
            if (notice)
                notice();
            if (! moved && juce::String (model.getLivePattern().name).startsWith ("beat"))
            {
                moved = true;
                target.setParameter (Dravo::ParameterIds::fillMode, savedOn ? 0.0f : 1.0f);
            }
        };
        target.load (block);
        model.onPlaybackSourceChanged = notice;
        ASSERT_TRUE (moved);

        target.processor.followFillParameter();
        EXPECT_EQ (target.parameter (Dravo::ParameterIds::fillMode), savedOn ? 0.0f : 1.0f);
        EXPECT_EQ (model.isFillMode(), ! savedOn);
    }
}

// A block that is refused moves no parameter: a move of the switch made before it still waits to
// be followed.
TEST (HostState, FillSwitchMoveBeforeARefusedBlockIsStillFollowed)
{
    Instance instance;
    instance.processor.liveModel.loadPattern (pattern ("beat", { { 0, "x...x...x...x..." } }));
    instance.setParameter (Dravo::ParameterIds::fillMode, 1.0f);
    instance.load (juce::MemoryBlock());
    instance.processor.followFillParameter();
    EXPECT_TRUE (instance.processor.liveModel.isFillMode());
}

// A host may set a normalised NaN, or a text that reads as one ("nan"): every parameter takes its
// default instead, shows it, plays it and saves it.
TEST (HostState, NanFromAHostTakesEachParameterItsDefault)
{
    Instance instance;
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    for (auto* parameter : instance.processor.getParameters())
    {
        const auto id = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter)->paramID;
        SCOPED_TRACE (id);
        parameter->setValueNotifyingHost (1.0f); // away from the default first
        parameter->setValueNotifyingHost (nan);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());
        EXPECT_FALSE (parameter->getText (parameter->getValue(), 64).containsIgnoreCase ("nan"));
        EXPECT_FALSE (parameter->getText (nan, 64).containsIgnoreCase ("nan"));
        EXPECT_EQ (parameter->getValueForText ("nan"), parameter->getDefaultValue());
        if (auto* raw = instance.processor.parameters.getRawParameterValue (id))
        {
            EXPECT_FALSE (std::isnan (raw->load()));
        }
    }
    const auto xml = xmlOf (instance.state());
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->toString().containsIgnoreCase ("\"nan\"")) << xml->toString();
}
