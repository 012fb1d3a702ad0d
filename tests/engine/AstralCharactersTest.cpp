// Characters beyond U+FFFF (emoji) in the names a user types, through every store that keeps them:
// the host state, "user_patterns.json" and the MCP bridge. JSON writers put such a character as
// two \u escapes, one for each UTF-16 half, and older states hold it as two numeric character
// references: each reader joins the halves into the character, so a name comes back exactly as
// typed however often it is saved and loaded, and a half on its own reads as U+FFFD.
#include "engine/pattern/PatternLibrary.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostStateBlock.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/support/InstanceWithBridge.h"
#include "tests/support/StateBlocks.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81")); // U+1F941, four bytes
const juce::String drumAsEscapes ("\\ud83e\\udd41");
const juce::String replacement (juce::CharPointer_UTF8 ("\xef\xbf\xbd"));

struct NameCase
{
    const char* description;
    juce::String section, pattern;
};

// The longest is exactly the 256 bytes a name in a portable project may take; written as two
// halves of three bytes each it would take 384.
const NameCase nameCases[] = {
    { "one drum", "Intro " + drum, "Groove " + drum },
    { "fifty drums", juce::String::repeatedString (drum, 50), "Groove " + juce::String::repeatedString (drum, 50) },
    { "sixty-four drums, 256 bytes", juce::String::repeatedString (drum, 64), juce::String::repeatedString (drum, 64) },
};

// JSON text of the name, with every character beyond U+FFFF raw or as its two \u escapes.
juce::String quotedName (const juce::String& name, bool asEscapes)
{
    return "\"" + (asEscapes ? name.replace (drum, drumAsEscapes) : name) + "\"";
}

juce::String songJson (const NameCase& names, bool asEscapes)
{
    return "{\"sections\": [{\"name\": " + quotedName (names.section, asEscapes)
        + ", \"sequence\": [{\"name\": " + quotedName (names.pattern, asEscapes) + ", \"instruments\": {\"BD\": \"x...x...x...x...\"}}]}]}";
}

juce::MemoryBlock stateWithSong (const NameCase& names, bool asEscapes)
{
    juce::XmlElement state ("DravoState");
    state.setAttribute ("selectedSection", names.section);
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", songJson (names, asEscapes));
    return DravoTest::stateBlockOf (state);
}

juce::MemoryBlock saveState (DravoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

void expectNames (DravoAudioProcessor& processor, const juce::String& section, const juce::String& pattern)
{
    const auto song = processor.liveModel.getSectionedProject();
    ASSERT_EQ (song.sections.size(), 1u);
    EXPECT_EQ (song.sections[0].name, section);
    EXPECT_EQ (processor.selectedSectionName, section);
    ASSERT_EQ (song.sections[0].sequence.patterns.size(), 1u);
    EXPECT_EQ (juce::String (song.sections[0].sequence.patterns[0].name), pattern);
}

juce::String stringOf (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }
} // namespace

TEST (AstralCharacters, NamesSurviveEverySaveAndLoadOfTheHostState)
{
    DravoTest::TemporaryHome home;
    for (const auto& names : nameCases)
    {
        for (const bool asEscapes : { false, true })
        {
            SCOPED_TRACE (juce::String (names.description) + (asEscapes ? ", as \\u escapes" : ", raw"));
            auto block = stateWithSong (names, asEscapes);
            juce::MemoryBlock previous;
            for (int load = 1; load <= 3; ++load)
            {
                SCOPED_TRACE ("load " + juce::String (load));
                juce::String reason;
                ASSERT_NE (Dravo::readHostStateElement (block.getData(), block.getSize(), reason), nullptr) << reason;

                DravoAudioProcessor processor;
                processor.setStateInformation (block.getData(), (int) block.getSize());
                expectNames (processor, names.section, names.pattern);
                EXPECT_TRUE (DravoAudioProcessor::validatePortableProject (processor.exportPortableProject()).wasOk())
                    << "every name still fits a portable project";

                previous = block;
                block = saveState (processor);
            }
            EXPECT_EQ (block, previous) << "a save of a loaded save writes the same state";
        }
    }
}

// A state saved before the halves were joined holds the section's name as a reference to each
// half; it reads as the name, and a half without its partner as U+FFFD.
TEST (AstralCharacters, StatesThatHoldReferencesToHalvesReadAsTheCharacters)
{
    DravoTest::TemporaryHome home;
    const struct
    {
        const char* description;
        const char* selectedSection;
        juce::String expected;
    } cases[] = {
        { "a pair of decimal references", "Intro &#55358;&#56641;", "Intro " + drum },
        { "a pair of hexadecimal references", "Intro &#xD83E;&#xdd41;!", "Intro " + drum + "!" },
        { "a high half alone", "Intro &#55358;", "Intro " + replacement },
        { "a high half before a character", "Intro &#55358;&#65;", "Intro " + replacement + "A" },
        { "a low half alone", "Intro &#56641;x", "Intro " + replacement + "x" },
        { "the halves the wrong way round", "&#56641;&#55358;", replacement + replacement },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.description);
        const auto text = juce::String ("<DravoState selectedSection=\"") + c.selectedSection + "\"/>";
        const auto block = DravoTest::stateBlockOfText (text.toStdString());
        juce::String reason;
        ASSERT_NE (Dravo::readHostStateElement (block.getData(), block.getSize(), reason), nullptr) << reason;

        DravoAudioProcessor processor;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (processor.selectedSectionName, c.expected);
        EXPECT_EQ (processor.liveModel.getSectionName (0), c.expected);
    }
}

TEST (AstralCharacters, UserPatternsKeepTheirNamesThroughTheFile)
{
    DravoTest::TemporaryHome home;
    const auto file = Dravo::getUserPatternsFile();
    ASSERT_TRUE (
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), file.getParentDirectory()).wasOk());

    for (const auto& names : nameCases)
    {
        for (const bool asEscapes : { false, true })
        {
            SCOPED_TRACE (juce::String (names.description) + (asEscapes ? ", as \\u escapes" : ", raw"));
            ASSERT_TRUE (file.replaceWithText ("[{\"name\": " + quotedName (names.pattern, asEscapes)
                                               + ", \"section\": " + quotedName (names.section, asEscapes) + ", \"tags\": ["
                                               + quotedName (names.section, asEscapes) + "], \"instruments\": {\"BD\": \"x...\"}}]"));
            juce::String written;
            for (int load = 1; load <= 3; ++load)
            {
                SCOPED_TRACE ("load " + juce::String (load));
                std::vector<Dravo::PatternData> patterns;
                ASSERT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);
                ASSERT_EQ (patterns.size(), 1u);
                EXPECT_EQ (stringOf (patterns[0].name), names.pattern);
                EXPECT_EQ (stringOf (patterns[0].section), names.section);
                ASSERT_EQ (patterns[0].tags.size(), 1u);
                EXPECT_EQ (stringOf (patterns[0].tags[0]), names.section);

                ASSERT_TRUE (Dravo::saveUserPatterns (patterns));
                if (load > 1)
                {
                    EXPECT_EQ (file.loadFileAsString(), written) << "a save of a loaded save writes the same file";
                }
                written = file.loadFileAsString();
            }
        }
    }

    // Halves without their partners, from some other program's writer.
    ASSERT_TRUE (file.replaceWithText (R"([{"name": "A \ud83e", "section": "\udd41 B \udd41\ud83e", "instruments": {"BD": "x..."}}])"));
    std::vector<Dravo::PatternData> patterns;
    ASSERT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::ok);
    ASSERT_EQ (patterns.size(), 1u);
    EXPECT_EQ (stringOf (patterns[0].name), "A " + replacement);
    EXPECT_EQ (stringOf (patterns[0].section), replacement + " B " + replacement + replacement);
}

// An assistant sends the name as Python's json.dumps does (two \u escapes) or as raw UTF-8: both
// are the same project, which the instance takes and gives back unchanged.
TEST (AstralCharacters, AnAssistantSetsANameWrittenEitherWay)
{
    for (const bool asEscapes : { false, true })
    {
        SCOPED_TRACE (asEscapes ? "as \\u escapes" : "raw");
        DravoTest::InstanceWithBridge i;
        const auto read = i.send ("get_json");
        ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);

        const auto& names = nameCases[0];
        auto project = zavrok::parseJsonSafely (juce::JSON::toString (read["project"]));
        auto* section = project["sections"][0].getDynamicObject();
        section->setProperty ("name", names.section);
        project["sections"][0]["sequence"][0].getDynamicObject()->setProperty ("name", names.pattern);

        // JUCE's writer puts each character beyond U+FFFF as its two escapes.
        auto text = juce::JSON::toString (project, true);
        ASSERT_TRUE (text.contains (drumAsEscapes));
        if (! asEscapes)
            text = text.replace (drumAsEscapes, drum);

        const auto written = i.sendText (
            "set_json", "\"project\": " + text + ", \"expectedRevision\": " + read["revision"].toString() + ", \"changeId\": \"c-1\"");
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
        EXPECT_EQ ((int) written["revision"], (int) read["revision"] + 1);
        EXPECT_EQ (written["project"]["sections"][0]["name"].toString(), names.section);
        EXPECT_EQ (i.processor.liveModel.getSectionName (0), names.section);
        EXPECT_EQ (juce::String (i.processor.liveModel.getSectionedProject().sections[0].sequence.patterns[0].name), names.pattern);

        const auto again = i.send ("get_json");
        EXPECT_EQ ((int) again["revision"], (int) written["revision"]) << "the instance gave back what it was given";
        EXPECT_EQ (again["project"]["sections"][0]["sequence"][0]["name"].toString(), names.pattern);
    }
}
