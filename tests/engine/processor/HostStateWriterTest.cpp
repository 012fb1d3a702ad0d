// The state block is written byte for byte as juce::AudioProcessor::copyXmlToBinary writes it,
// so every state saved before still reads, and hosts that compare blocks see no change: escaping
// of every kind of character in attributes and text, nesting, empty elements, and a real
// instance's state holding a song.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostStateWriter.h"
#include "engine/song/SongModel.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

namespace
{
juce::MemoryBlock juceBlock (const juce::XmlElement& root)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

juce::MemoryBlock ourBlock (const juce::XmlElement& root)
{
    juce::MemoryBlock block;
    block.append ("left over", 9); // whatever the host's block held before is replaced
    Dravo::writeHostStateBlock (root, block);
    return block;
}

juce::String everyCharacterUpTo (juce::juce_wchar last)
{
    juce::String text;
    for (juce::juce_wchar c = 1; c <= last; ++c)
        text += juce::String::charToString (c);
    return text;
}

// Longer than the pieces the writer escapes at a time, so that pieces end inside runs of kept
// characters, at escaped ones and inside characters of several bytes.
juce::String longText (const juce::String& unit, int times)
{
    juce::String text;
    text.preallocateBytes ((size_t) (unit.getNumBytesAsUTF8() * (size_t) times));
    for (int i = 0; i < times; ++i)
        text += unit;
    return text;
}
} // namespace

TEST (HostStateWriter, WritesWhatJuceWritesForEveryKindOfElement)
{
    const juce::String texts[] = {
        "",
        "plain text, (brackets) [x] {y} 100% ~ | * + = ? ! $ # @ / \\ '",
        "{\"name\": \"Verse\", \"a\": 1 < 2 > 0 & \"q\"}",
        "line one\nline two\r\nthree\ttab",
        everyCharacterUpTo (0x17f),
        juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81 \xef\xbf\xbd")),
        longText (juce::String (juce::CharPointer_UTF8 ("{\"BD\": \"x..a\",\n  \"n\xc3\xa9\": [40, 95]} \xf0\x9f\xa5\x81 <&>\r\n")), 9000),
        longText (juce::String (juce::CharPointer_UTF8 ("\x01\xf0\x9f\xa5\x81\"\xe2\x82\xac")), 12000), // nothing kept
    };

    for (const auto& text : texts)
    {
        juce::XmlElement root ("DravoState");
        root.setAttribute ("value", text);
        root.setAttribute ("number", 42);
        root.createNewChildElement ("Empty");
        auto* withText = root.createNewChildElement ("WithText");
        withText->addTextElement (text);
        withText->createNewChildElement ("After")->setAttribute ("jsonPayload", text);
        withText->addTextElement ("tail");
        auto* deep = root.createNewChildElement ("A");
        for (int level = 0; level < 20; ++level)
            deep = deep->createNewChildElement ("B");
        deep->setAttribute ("x", text);

        EXPECT_EQ (ourBlock (root), juceBlock (root)) << text;
    }

    juce::XmlElement bare ("Bare");
    EXPECT_EQ (ourBlock (bare), juceBlock (bare));
}

TEST (HostStateWriter, AnInstanceSavesTheBlockJuceWouldHaveWritten)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    auto song = processor.liveModel.getSectionedProject();
    song.sections[0].name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"Verse\" <1> & more"));
    processor.liveModel.setSectionedProject (song);

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (saved, juceBlock (*xml));
}

// A string that holds a character beyond U+FFFF as its two UTF-16 halves (CESU-8 bytes) is
// written with one reference to the character, as JUCE writes the character itself; a half alone
// as a reference to U+FFFD. A reference to a half is one no XML reader takes back.
TEST (HostStateWriter, NamesEveryCharacterWhole)
{
    const struct
    {
        const char* bytes;
        const char* written;
    } cases[] = {
        { "Intro \xed\xa0\xbe\xed\xb5\x81", "Intro &#129345;" },
        { "\xed\xa0\xbe!", "&#65533;!" },
        { "\xed\xb5\x81\xed\xa0\xbe", "&#65533;&#65533;" },
        { "\xf0\x9f\xa5\x81", "&#129345;" },
    };
    for (const auto& c : cases)
    {
        juce::XmlElement root ("DravoState");
        root.setAttribute ("selectedSection", juce::String (juce::CharPointer_UTF8 (c.bytes)));
        const auto block = ourBlock (root);
        const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
        EXPECT_NE (text.find (std::string ("selectedSection=\"") + c.written + "\""), std::string::npos) << text;
    }
}

namespace
{
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* made = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        made->setProperty (name, value);
    return made;
}

// An object JUCE writes its own way.
struct OwnJsonObject : juce::DynamicObject
{
    void writeAsJSON (juce::OutputStream& out, int, bool, int) override { out << "\"own\""; }
};
} // namespace

// The songs are written straight from their trees: the block holds the text juce::JSON writes
// for each, escaped as JUCE escapes it, for every kind of value and character a tree can hold.
TEST (HostStateWriter, WritesJsonAttributesAsJuceWritesTheirText)
{
    juce::var method (juce::var::NativeFunction ([] (const juce::var::NativeFunctionArgs&) { return juce::var(); }));
    juce::MemoryBlock bytes ("\x01\x02\x03", 3);
    const juce::var values[] = {
        juce::var(),
        juce::var::undefined(),
        true,
        0,
        std::numeric_limits<int>::min(),
        std::numeric_limits<juce::int64>::max(),
        std::numeric_limits<juce::int64>::min(),
        0.1,
        -2.5e-300,
        1.0e21,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
        everyCharacterUpTo (0x17f),
        juce::String (
            juce::CharPointer_UTF8 ("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\xa5\x81 \xef\xbf\xbd \xed\xa0\xbe\xed\xb5\x81 \xed\xa0\xbe")),
        longText ("\"<&>\\\n", 9000),
        juce::Array<juce::var>(),
        juce::Array<juce::var> { 1, "two", juce::Array<juce::var>(), object ({}), juce::Array<juce::var> { juce::var() } },
        object ({}),
        object (
            { { "a", 1 }, { "q\"<&>\xc3\xa9", object ({ { "empty", object ({}) }, { "list", juce::Array<juce::var> { 0.5, false } } }) } }),
        juce::var (new OwnJsonObject()),
        juce::Array<juce::var> { 1, juce::var (new OwnJsonObject()) },
        method,
        bytes,
    };

    for (const auto& value : values)
        for (const int places : { 15, 2 })
        {
            juce::XmlElement written ("DravoState");
            written.setAttribute ("before", "x");
            auto* holder = written.createNewChildElement ("SectionedProject");
            holder->setAttribute ("jsonPayload", "placeholder");
            holder->setAttribute ("after", "<y>");
            juce::MemoryBlock block;
            Dravo::writeHostStateBlock (written, block, { { holder, "jsonPayload", value, places, {} } });

            juce::XmlElement expected (written);
            expected.getChildByName ("SectionedProject")->setAttribute ("jsonPayload", juce::JSON::toString (value, false, places));
            EXPECT_EQ (block, juceBlock (expected)) << juce::JSON::toString (value, false, places);
        }
}

// A real instance with an unwritten edit: both songs are in the block as their own text.
TEST (HostStateWriter, AnInstanceSavesItsSongsAsTheirText)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    auto song = processor.liveModel.getSectionedProject();
    song.sections[0].name = juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9 \"Verse\" <1> & \\ \xf0\x9f\xa5\x81"));
    song.sections.push_back (song.sections[0]);
    song.sections[1].name = "Chorus\r\n\t";
    processor.liveModel.setSectionedProject (song);
    {
        const juce::ScopedLock stateLock (processor.editorStateLock);
        processor.projectEdited = true;
        auto baseline = song;
        baseline.sections[0].name = "Before";
        processor.dirtyProjectBaseline = baseline;
    }

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (saved, juceBlock (*xml));
    EXPECT_EQ (xml->getChildByName ("SectionedProject")->getStringAttribute ("jsonPayload"),
               processor.liveModel.getSectionedProject().toJson (true));
    EXPECT_EQ (xml->getChildByName ("DirtyProjectBaseline")->getStringAttribute ("jsonPayload"),
               processor.dirtyProjectBaseline->toJson (true));
}

namespace
{
Dravo::PatternData everyPatternPart()
{
    Dravo::PatternData pattern;
    pattern.name = "Caf\xc3\xa9 \"Fill\" <1> & \\ \xf0\x9f\xa5\x81\r\n\t";
    pattern.section = "Grooves & <Breaks>";
    pattern.tags = { "fast", "t\xc3\xa4g \"q\"" };
    pattern.instruments = { { 0, "x...x...x...x..." }, { 1, "....a.......[gx]" }, { 5, "g.g.g.g.g.g.g.g.x.x.x.x.x.x.x.x." }, { 99, "x" } };
    pattern.probabilities = { { 0, { 100, 50, 5, 0 } }, { 99, { 10 } } };
    pattern.noteLayers = { { 0, { 36, 35 } }, { 2, {} } };
    pattern.noteMappings = { { 0, 36 }, { 3, 127 } };
    pattern.clockDivisions = { { 0, 0 }, { 1, 3 }, { 2, 999 } };
    pattern.repeatCount = 12;
    return pattern;
}
} // namespace

// The songs are written from their models with no tree built: the text is the one JUCE writes
// for the tree of the same song, for every part a pattern and a section can hold, names whose
// bytes are no UTF-8 or stop at a zero byte, and songs without sections or patterns.
TEST (HostStateWriter, WritesSongsFromTheirModelsAsJuceWritesTheirTrees)
{
    SongMode::SectionedProject full;
    full.activeSectionIndex = 7;
    full.sectionPlaybackMode = SongMode::advanceSections;
    full.sections.resize (3);
    full.sections[0].name = juce::String (juce::CharPointer_UTF8 ("Verse \"1\" <&> \xf0\x9f\xa5\x81"));
    full.sections[0].repeatCount = 3;
    full.sections[0].setKnob (SongMode::speedKnob, 4.0f);
    full.sections[0].sequence.patterns = { everyPatternPart(), Dravo::PatternData() };
    full.sections[1].name = "Chorus\r\n";
    full.sections[1].sequence.patterns.resize (2);
    full.sections[1].sequence.patterns[0].name = "bad \xff\xfe \xed\xa0\xbe bytes";
    full.sections[1].sequence.patterns[1].name = std::string ("ab\0cd", 5);
    full.sections[1].sequence.patterns[1].tags = { std::string ("\0", 1) };
    full.sections[2].name = "";

    SongMode::SectionedProject noSections;
    noSections.sections.clear();

    for (const auto* song : { &full, &noSections })
        for (const bool noteLayers : { true, false })
        {
            juce::XmlElement written ("DravoState");
            auto* holder = written.createNewChildElement ("SectionedProject");
            holder->setAttribute ("jsonPayload", juce::String());
            juce::MemoryBlock block;
            Dravo::writeHostStateBlock (written, block, { { holder, "jsonPayload", {}, 15, [&] (zavrok::JsonEvents& out) {
                                                               song->writeJson (out, noteLayers);
                                                           } } });

            const auto text = juce::JSON::toString (song->toVar (noteLayers), false, 15);
            juce::XmlElement expected (written);
            expected.getChildByName ("SectionedProject")->setAttribute ("jsonPayload", text);
            EXPECT_EQ (block, juceBlock (expected)) << text;
        }
}

// A large block is written into memory made ready beforehand and handed over whole: the host's
// block holds JUCE's bytes, whatever it held before and whether the memory was ready or not; a
// small block after it too.
TEST (HostStateWriter, LargeBlocksInReadyMemoryHoldWhatJuceWrites)
{
    juce::XmlElement large ("DravoState");
    large.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", longText ("{\"BD\": \"x...\"} <&>\r\n", 40000));
    const auto expected = juceBlock (large);
    juce::XmlElement small ("DravoState");
    small.setAttribute ("selectedSection", "Verse");

    Dravo::prepareHostStateMemory (expected.getSize());
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (Dravo::readyHostStateMemory() < expected.getSize() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_GE (Dravo::readyHostStateMemory(), expected.getSize());

    for (const size_t heldBefore : { (size_t) 0, (size_t) 9, expected.getSize() * 2 })
    {
        juce::MemoryBlock block;
        block.setSize (heldBefore);
        block.fillWith ('x');
        Dravo::writeHostStateBlock (large, block);
        EXPECT_EQ (block, expected) << heldBefore;
        Dravo::writeHostStateBlock (small, block);
        EXPECT_EQ (block, juceBlock (small)) << heldBefore;
    }
}
