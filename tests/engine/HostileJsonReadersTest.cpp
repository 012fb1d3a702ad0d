// Hostile JSON through every reader of outside text, at its real entry point: the kit files a
// session model loads while it is built, "user_patterns.json", the host state's payloads, the song
// readers and the two strict validators. None may crash or hang; each refuses as it refuses any
// text that does not parse, and numbers beyond every range read as out of range.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/pattern/PatternLibrary.h"
#include "engine/exchange/PortableProject.h"
#include "engine/kits/ProfileStore.h"
#include "engine/kits/ProfileValidator.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/support/HostileJsonTexts.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using DravoTest::hostileJsonTexts;

// Creates the owner-only folders above the file before writing. The JUCE arguments write plain
// UTF-8 with no header bytes, and a null line ending leaves line breaks as given. The file
// therefore holds exactly the bytes of the text, which the byte comparisons further down depend
// on. EXPECT rather than ASSERT is used because gtest's ASSERT macros only work in functions
// returning void.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    EXPECT_TRUE (
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), file.getParentDirectory()).wasOk());
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

// The temporary home is declared before the processor, so it is built first and torn down last.
// The processor therefore reads and writes its files only inside the temporary home.
struct Instance
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;

    // Frames the XML the way the host hands a saved state back, then restores it through the
    // instance's normal entry point.
    void load (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // Returns a copy of the live song, so later changes to the instance do not alter what a test
    // already holds.
    SongMode::SectionedProject song() { return processor.liveModel.getSectionedProject(); }
};

// A two-section baseline ("Intro", "Verse"). A state that is refused leaves it in place, while a
// state that loads replaces it, so the section count shows which happened. Instrument key 0 is the
// one JSON calls "BD".
SongMode::SectionedProject songOfTwoSections()
{
    SongMode::SectionedProject song;
    SongMode::Section intro, verse;
    intro.name = "Intro";
    verse.name = "Verse";
    Dravo::PatternData kicks;
    kicks.name = "kicks";
    kicks.instruments = { { 0, "x...x...x...x..." } };
    intro.sequence.patterns = verse.sequence.patterns = { kicks };
    song.sections = { intro, verse };
    return song;
}

// The payload goes into the jsonPayload attribute of a child named by the tag. The selectedSection
// "Hostile" is what a loaded state falls back to as its one section name when its song payload is
// taken as absent.
std::unique_ptr<juce::XmlElement> stateWithPayload (const char* tag, const juce::String& json)
{
    auto root = std::make_unique<juce::XmlElement> ("DravoState");
    root->setAttribute ("selectedSection", "Hostile");
    root->setAttribute ("patternBufferDirty", "1");
    root->createNewChildElement (tag)->setAttribute ("jsonPayload", json);
    return root;
}

// Each knob and the active index are given a number past the double range, 2^63, below the int64
// minimum, or a huge number inside a string. The expected clamps are checked in
// HostStateNumbersBeyondEveryRangeAreClampedOrRefused.
const char* const numbersProject = R"({"activeSectionIndex":1E4001111111,"sections":[
    {"name":"A","speed":9223372036854775808,"humanize":1E4001111111,"drift":-1e400,"chaos":-9223372036854775809,
     "sequence":[{"name":"p","instruments":{"BD":"x"}}]},
    {"name":"B","speed":-1E4001111111,"humanize":99999999999999999999999,"drift":"1E4001111111","chaos":" -5e99999999999999",
     "sequence":[{"name":"q","instruments":{"BD":"x"}}]}]})";
} // namespace

// Every hostile text goes into the profiles folder beside one kit that parses but has out-of-range
// numbers. Building a SessionModel must skip the hostile ones and keep that kit.
TEST (HostileJsonReaders, KitFilesInTheProfilesFolderAreSkippedWhileAModelIsBuilt)
{
    DravoTest::TemporaryHome home;
    const auto folder = DeviceProfiles::getProfilesFolder();
    // Gives each hostile text its own file name: hostile0.json, hostile1.json and so on.
    int index = 0;
    for (const auto& hostile : hostileJsonTexts())
        writeText (folder.getChildFile ("hostile" + juce::String (index++) + ".json"), hostile.text);
    writeText (folder.getChildFile ("user_numbers.json"),
               R"({"id":"user_numbers","name":"Numbers","global_channel":1E4001111111,"instruments":{
                   "BD":{"notes":[1E4001111111,9223372036854775808,-1e400,36],"labels":["a","b","c","d"],"default_index":1E4001111111},
                   "SN":{"notes":[38],"channel":-9223372036854775809},
                   "CH":{"notes":[42],"channel":99999999999999999999999}}})");
    // The startup kit file holds the id of the kit to activate, which the processor built at the
    // end must pick up.
    writeText (folder.getChildFile (DeviceProfiles::startupKitFileName), "user_numbers");

    SessionModel model;

    // Factory kits are not counted, so the only user kit should be "user_numbers".
    const auto userKits = std::count_if (model.profileStore.profiles.begin(), model.profileStore.profiles.end(),
                                         [] (const DeviceProfiles::DeviceProfile& p) { return ! p.isFactory; });
    EXPECT_EQ (userKits, 1) << "only the kit that parses";
    const auto numbers = model.findProfile ("user_numbers");
    ASSERT_TRUE (numbers.has_value());
    const auto& kick = numbers->instruments.at (0);
    ASSERT_EQ (kick.variants.size(), 4u);
    // The first three notes (1E4001111111, 2^63, -1e400) must land outside 0 to 127, while the
    // fourth, 36, is kept. All four variants survive because there are four labels.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE (kick.variants[i].note >= 0 && kick.variants[i].note <= 127) << "note " << i << " reads as out of range";
    EXPECT_EQ (kick.variants[3].note, 36);
    for (const auto& variant : kick.variants)
        EXPECT_FALSE (variant.isDefault) << "a default index beyond every range points at no note";
    // Index 0 is BD, 1 is SN and 4 is CH. SN's channel below 1 falls back to the global channel,
    // which has itself saturated at 16.
    EXPECT_EQ (numbers->instruments.at (0).channel, 16) << "the global channel saturates high";
    EXPECT_EQ (numbers->instruments.at (1).channel, 16) << "below 1: the global channel";
    EXPECT_EQ (numbers->instruments.at (4).channel, 16);
    EXPECT_TRUE (model.activateProfile ("user_numbers"));

    // A fresh processor builds its own model, so this checks the startup kit is read while the
    // instance is constructed.
    DravoAudioProcessor processor;
    EXPECT_EQ (processor.liveModel.getActiveProfileId(), "user_numbers") << "the startup kit, read while the instance is built";
}

TEST (HostileJsonReaders, AUserPatternsFileThatDoesNotParseIsUnreadableAndKeepsTheLibraryWhole)
{
    DravoTest::TemporaryHome home;
    // Taken before any user file is written, so the count covers factory patterns only.
    const auto factoryCount = Dravo::loadFactoryPatterns().size();

    for (const auto& hostile : hostileJsonTexts())
    {
        writeText (Dravo::getUserPatternsFile(), hostile.text);
        std::vector<Dravo::PatternData> patterns;
        EXPECT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::unreadable) << hostile.what;

        SessionModel model;
        EXPECT_EQ (model.patternLibrary.size(), factoryCount) << hostile.what;
        // Deleting must not write, because a write would replace the unreadable file and lose the
        // user's data.
        EXPECT_FALSE (model.deleteUserPattern ({ 0, "anything", "User" }).written) << "an unreadable file is never rewritten";
        juce::MemoryBlock kept;
        Dravo::getUserPatternsFile().loadFileAsData (kept);
        // The comparison is against the raw UTF-8 bytes, which holds only because writeText writes
        // them unchanged.
        EXPECT_TRUE (kept == juce::MemoryBlock (hostile.text.toRawUTF8(), hostile.text.getNumBytesAsUTF8())) << hostile.what;
    }
}

// The first two entries each carry a chance out of range, 2^63 or an underflow to zero, and are
// skipped. The third survives with its bad numbers dropped or defaulted.
TEST (HostileJsonReaders, UserPatternNumbersBeyondEveryRangeAreOutOfRange)
{
    DravoTest::TemporaryHome home;
    writeText (Dravo::getUserPatternsFile(), R"([
        {"name":"Chances","instruments":{"BD":"x"},"probabilities":{"BD":[9223372036854775808]}},
        {"name":"Tiny chance","instruments":{"BD":"x"},"probabilities":{"BD":[1E-4001111111]}},
        {"name":"Notes","instruments":{"BD":"x","SN":"x","CH":"x"},
         "note_mappings":{"BD":1E4001111111,"SN":9223372036854775808},
         "note_layers":{"CH":[1e400,-1E4001111111,-9223372036854775809,42]},"repeatCount":1E4001111111}])");

    std::vector<Dravo::PatternData> patterns;
    ASSERT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);
    ASSERT_EQ (patterns.size(), 1u) << "both entries with chances out of range are skipped";
    const auto& notes = patterns[0];
    EXPECT_EQ (notes.name, "Notes");
    // Both the BD (0) and SN (1) mappings are out of range, so neither is kept.
    EXPECT_EQ (notes.noteMappings.count (0), 0u);
    EXPECT_EQ (notes.noteMappings.count (1), 0u);
    // From CH's (4) layers, only 42 is a valid note among the four given.
    EXPECT_EQ (notes.noteLayers.at (4), std::vector<int> { 42 });
    // A repeat count beyond every range falls back to 1.
    EXPECT_EQ (notes.repeatCount, 1);
}

// Each of the five payload tags is tried against each hostile text, starting from the two-section
// song.
TEST (HostileJsonReaders, HostStatePayloadsRefuseOrFallBack)
{
    for (const char* tag : { "LivePattern", "FillBasePattern", "SectionedProject", "SongChain", "DirtyProjectBaseline" })
    {
        for (const auto& hostile : hostileJsonTexts())
        {
            SCOPED_TRACE (juce::String (tag) + ": " + hostile.what);
            Instance instance;
            instance.processor.liveModel.setSectionedProject (songOfTwoSections());
            // The counter must rise by exactly one whether the state is refused or taken, so a
            // listener sees one change per load either way.
            const auto countBefore = instance.processor.stateChangeCounter.load();

            instance.load (*stateWithPayload (tag, hostile.text));

            EXPECT_EQ (instance.processor.stateChangeCounter.load(), countBefore + 1);
            const auto song = instance.song();
            // The two outcomes: nesting too deep refuses the whole state and the old song stays.
            // Any other failure to parse makes the payload absent, the rest of the state loads,
            // and no dirty baseline is kept.
            if (hostile.nestedTooDeeply)
            {
                ASSERT_EQ (song.sections.size(), 2u) << "a payload nested too deeply refuses the whole state";
                EXPECT_EQ (song.sections[0].name, "Intro");
            }
            else
            {
                ASSERT_EQ (song.sections.size(), 1u) << "a payload that does not parse is taken as absent";
                EXPECT_EQ (song.sections[0].name, "Hostile");
                EXPECT_FALSE (instance.processor.dirtyProjectBaseline.has_value());
            }
        }
    }
}

namespace
{
// `count` members "x0", "x1", ... in a scrambled order, ready to go inside an object.
juce::String manyMembers (int count)
{
    // With count 4, i = 0..3 gives x0, x3, x2, x1, so the names are scrambled but each appears
    // once. This works for 9000 and 400000 because neither shares a factor with 7919. The 64-bit
    // product matters: 400000 × 7919 is about 3.2e9, past the int range.
    juce::MemoryOutputStream text;
    for (int i = 0; i < count; ++i)
        text << "\"x" << (int) ((i * 7919LL) % count) << "\": " << i << ", ";
    return text.toString();
}
} // namespace

// Thousands of members more in an object change what the object reads as no more than its own
// keys do (the readers ignore keys they do not know; a repeated name ends with its later value).
// Hundreds of thousands of different names are refused as a text that does not parse is.
TEST (HostileJsonReaders, ObjectsWithManyMoreKeysReadAsTheObjectsWithoutOrAreRefused)
{
    // One size below the shared member-name limit and one above it. `refused` is derived from the
    // same limit the reader applies.
    for (const int extraKeys : { 9000, 400000 })
    {
        SCOPED_TRACE (juce::String (extraKeys) + " keys more");
        const auto extra = manyMembers (extraKeys);
        const bool refused = extraKeys > zavrok::maxJsonMemberNames;

        {
            SCOPED_TRACE ("user_patterns.json as an instance starts");
            DravoTest::TemporaryHome home;
            // "name" appears twice, with "First" before the extra members and "Many" after. The
            // later value wins, so "First" must never appear whether the file is taken or refused.
            const auto text = "[{\"name\": \"First\", " + extra + R"("section": "User", "instruments": {"BD": "x..x"}, "name": "Many"}])";
            writeText (Dravo::getUserPatternsFile(), text);
            DravoAudioProcessor processor;
            const auto& library = processor.liveModel.patternLibrary;
            const auto found = std::find_if (library.begin(), library.end(), [] (const auto& p) { return p.name == "Many"; });
            EXPECT_TRUE (std::none_of (library.begin(), library.end(), [] (const auto& p) { return p.name == "First"; }));
            if (refused)
            {
                EXPECT_EQ (found, library.end());
                // A refused file is kept byte for byte, so starting an instance does not overwrite
                // the user's patterns.
                EXPECT_EQ (Dravo::getUserPatternsFile().loadFileAsString(), text) << "a file that is refused is kept";
            }
            else
            {
                ASSERT_NE (found, library.end()) << "the later of two names is the pattern's";
                EXPECT_EQ (found->instruments.at (0), "x..x");
            }
        }

        {
            SCOPED_TRACE ("a host state's song");
            Instance instance;
            // Same shape as the user file: the section is named "Intro" first and "Verse" last.
            // When refused, the fallback section takes the selectedSection "Hostile".
            instance.load (*stateWithPayload ("SectionedProject",
                                              R"({"sections": [{"name": "Intro", )" + extra
                                                  + R"("sequence": [{"name": "k", "instruments": {"BD": "x..."}}], "name": "Verse"}]})"));
            const auto song = instance.song();
            ASSERT_EQ (song.sections.size(), 1u);
            EXPECT_EQ (song.sections[0].name, refused ? "Hostile" : "Verse") << "a payload that does not parse is taken as absent";
            if (! refused)
            {
                ASSERT_EQ (song.sections[0].sequence.patterns.size(), 1u);
                EXPECT_EQ (song.sections[0].sequence.patterns[0].instruments.at (0), "x...");
            }
        }
    }
}

// The payloads of one state share the limit of different member names. Each under it, many
// payloads kept every name in JUCE's pool at once while the state loaded, where each new name is
// an insertion into one sorted array: 30 payloads of 9,999 names took seconds, a state at the
// size limit about an hour. A payload whose names would take the state beyond the limit is taken
// as absent, as one beyond it on its own is; names counted before count once.
TEST (HostileJsonReaders, PayloadsOfAStateShareTheLimitOfMemberNames)
{
    // Unscrambled names with a prefix, so two payloads can share their names ("x") or not ("f"
    // versus "x").
    const auto membersNamed = [] (const char* prefix, int count) {
        juce::MemoryOutputStream text;
        for (int i = 0; i < count; ++i)
            text << "\"" << prefix << i << "\": " << i << ", ";
        return text.toString();
    };
    const auto songWith = [] (const juce::String& extra) {
        return R"({"sections": [{"name": "Intro", )" + extra
            + R"("sequence": [{"name": "k", "instruments": {"BD": "x..."}}], "name": "Verse"}]})";
    };

    struct StateCase
    {
        const char* description;
        juce::String filler; // an earlier payload nothing reads
        juce::String songExtra;
        const char* sectionName;
    };
    // Two sets of 6000 distinct names together pass the shared limit, so the song is absent. 6000
    // repeated names count once, and a filler that fails to parse adds nothing, so in those cases
    // the song loads as "Verse".
    const StateCase cases[] = {
        { "6000 names before a song of 6000 others", "{" + membersNamed ("f", 6000) + "\"end\": 0}", membersNamed ("x", 6000), "Hostile" },
        { "6000 names before a song of the same names", "{" + membersNamed ("x", 6000) + "\"end\": 0}", membersNamed ("x", 6000), "Verse" },
        { "6000 names before a song of its own few", "{" + membersNamed ("f", 6000) + "\"end\": 0}", "", "Verse" },
        { "a filler that does not parse counts nothing", "{" + membersNamed ("f", 9000) + "\"end\": }", membersNamed ("x", 6000), "Verse" },
    };
    for (const auto& stateCase : cases)
    {
        SCOPED_TRACE (stateCase.description);
        // The filler is added first, so its names are counted before the song payload is read.
        auto state = stateWithPayload ("Filler", stateCase.filler);
        state->createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", songWith (stateCase.songExtra));
        Instance instance;
        instance.load (*state);
        const auto song = instance.song();
        ASSERT_EQ (song.sections.size(), 1u);
        EXPECT_EQ (song.sections[0].name, stateCase.sectionName);
    }
}

TEST (HostileJsonReaders, HostStateNumbersBeyondEveryRangeAreClampedOrRefused)
{
    {
        Instance instance;
        instance.load (*stateWithPayload ("SectionedProject", numbersProject));
        const auto song = instance.song();
        ASSERT_EQ (song.sections.size(), 2u);
        // The index 1E4001111111 clamps to the last section, 1.
        EXPECT_EQ (song.activeSectionIndex, 1);
        EXPECT_EQ (song.sections[0].knobs[SongMode::speedKnob], SongMode::maxSpeedIndex);
        EXPECT_EQ (song.sections[0].knobs[SongMode::humanizeKnob], 1.0f);
        EXPECT_EQ (song.sections[0].knobs[SongMode::driftKnob], 0.0f);
        EXPECT_EQ (song.sections[0].knobs[SongMode::chaosKnob], 0.0f);
        // Section B's negative overflow clamps speed to 0. Humanize 1e22 saturates at 1, and the
        // drift given as a string is still read as a number and clamps to 1.
        EXPECT_EQ (song.sections[1].knobs[SongMode::speedKnob], 0);
        EXPECT_EQ (song.sections[1].knobs[SongMode::humanizeKnob], 1.0f);
        EXPECT_EQ (song.sections[1].knobs[SongMode::driftKnob], 1.0f) << "a number given as text";
        EXPECT_EQ (song.sections[1].knobs[SongMode::chaosKnob], 0.0f);
    }
    {
        // Older states carry the amounts as attributes.
        Instance instance;
        // Attribute values beyond range clamp to the parameter's own range ends, high to end and
        // low to start.
        juce::XmlElement state ("DravoState");
        state.setAttribute ("humanize", "1E4001111111");
        state.setAttribute ("chaos", "-1e99999999999999999999");
        instance.load (state);
        const auto& parameters = instance.processor.parameters;
        EXPECT_EQ (parameters.getRawParameterValue ("humanize")->load(), parameters.getParameterRange ("humanize").end);
        EXPECT_EQ (parameters.getRawParameterValue ("chaos")->load(), parameters.getParameterRange ("chaos").start);
    }
    // Unlike the payloads above that fall back, a LivePattern chance out of range refuses the
    // whole state, so the two-section baseline must remain.
    for (const char* chance : { "9223372036854775808", "-9223372036854775809", "1E4001111111", "1E-4001111111" })
    {
        Instance instance;
        instance.processor.liveModel.setSectionedProject (songOfTwoSections());
        instance.load (*stateWithPayload ("LivePattern",
                                          "{\"instruments\":{\"BD\":\"x\"},\"probabilities\":{\"BD\":[" + juce::String (chance) + "]}}"));
        EXPECT_EQ (instance.song().sections.size(), 2u) << chance << ": a chance out of range refuses the whole state";
    }
}

TEST (HostileJsonReaders, SongReadersRefuseTextsThatDoNotParse)
{
    // Every hostile text must fail both song readers with the same message as any other text that
    // does not parse.
    for (const auto& hostile : hostileJsonTexts())
    {
        SongMode::SectionedProject project;
        SongMode::SongChain chain;
        juce::String error;
        EXPECT_FALSE (SongMode::parseSectionedProject (project, hostile.text, error)) << hostile.what;
        EXPECT_EQ (error, "Invalid JSON syntax.") << hostile.what;
        error.clear();
        EXPECT_FALSE (SongMode::parseSongChain (chain, hostile.text, error)) << hostile.what;
        EXPECT_EQ (error, "Invalid JSON syntax.") << hostile.what;
    }
}

TEST (HostileJsonReaders, StrictValidatorsReadHugeNumbersAsOutOfRange)
{
    // Maps a passing project to an empty string and a failing one to its message, so each check
    // reads as a string comparison.
    const auto portable = [] (const juce::String& text) {
        const auto result = DravoAudioProcessor::validatePortableProject (zavrok::parseJsonSafely (text));
        return result.wasOk() ? juce::String() : result.getErrorMessage();
    };
    const juce::String section
        = R"("name":"A","speed":1,"humanize":0,"drift":0,"chaos":0,"sequence":[{"name":"p","instruments":{"BD":"x...x...x...x..."}}])";
    const auto project = [&] (const juce::String& activeIndex, const juce::String& extra) {
        return "{\"activeSectionIndex\":" + activeIndex + ",\"sectionPlaybackMode\":\"loopSection\",\"sections\":[{" + section + extra
            + "}]}";
    };

    // The unmodified project must pass first, so each later failure comes from the single value
    // changed.
    ASSERT_EQ (portable (project ("0", "")), "");
    // 18446744073709551616 is 2^64, past even the unsigned 64-bit range.
    for (const char* index : { "9223372036854775808", "-9223372036854775809", "1E4001111111", "18446744073709551616" })
        EXPECT_TRUE (portable (project (index, "")).startsWith ("Portable Dravo activeSectionIndex is invalid activeSectionIndex is "))
            << index;
    for (const char* repeat : { "9223372036854775808", "1E4001111111", "1E-4001111111" })
        EXPECT_TRUE (portable (project ("0", ",\"repeatCount\":" + juce::String (repeat)))
                         .startsWith ("Section repeatCount must be an integer from 1 to 8 sections[0].repeatCount is "))
            << repeat;
    for (const char* speed : { "9223372036854775808", "1E4001111111", "-1E4001111111" })
    {
        auto text = project ("0", "");
        // Substitutes only the speed value inside the otherwise valid section text.
        text = text.replace ("\"speed\":1", "\"speed\":" + juce::String (speed));
        EXPECT_TRUE (portable (text).startsWith ("speed must be an integer from 0 to " + juce::String (SongMode::maxSpeedIndex)
                                                 + ". sections[0].speed is "))
            << speed;
    }

    const auto profileFindings = [] (const juce::String& text) {
        juce::StringArray messages;
        for (const auto& finding : DeviceProfiles::validateProfileVar (zavrok::parseJsonSafely (text)))
            messages.add (finding.path + " " + finding.message);
        return messages;
    };
    const auto row = [] (const juce::String& notes, const juce::String& index, const juce::String& channel) {
        return "{\"notes\":" + notes + ",\"labels\":[\"a\",\"b\"],\"default_index\":" + index + ",\"channel\":" + channel + "}";
    };
    // A valid row, used for every instrument except the one under test.
    const auto good = row ("[36,37]", "0", "10");
    // The kit lists the six instruments BD, SN, D1, D2, CH and OH, and only BD varies between
    // calls.
    const auto kit = [&] (const juce::String& kick) {
        return "{\"name\":\"K\",\"vendor\":\"\",\"description\":\"\",\"instruments\":{\"BD\":" + kick + ",\"SN\":" + good
            + ",\"D1\":" + good + ",\"D2\":" + good + ",\"CH\":" + good + ",\"OH\":" + good + "}}";
    };

    // The all-good kit must give no findings, so the four findings below come only from the BD
    // row.
    ASSERT_TRUE (profileFindings (kit (good)).isEmpty());
    // Each out-of-range number gives one finding, in order: two notes, then default_index (which
    // points at no note once both notes are rejected), then the channel.
    EXPECT_EQ (profileFindings (kit (row ("[9223372036854775808,1E4001111111]", "-9223372036854775809", "1E4001111111"))),
               juce::StringArray ({ "$.instruments.BD.notes[0] MIDI note must be an integer from 0 to 127",
                                    "$.instruments.BD.notes[1] MIDI note must be an integer from 0 to 127",
                                    "$.instruments.BD.default_index default_index must select an available MIDI note",
                                    "$.instruments.BD.channel channel must be an integer from 1 to 16" }));
}
