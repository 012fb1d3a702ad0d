// Names, descriptions and labels of a million characters through every reader of outside files:
// the host state, "user_patterns.json", the kit files of the profiles folder and the song text.
// Each is cut at a whole character where it is read, so no view is handed a text it cannot lay
// out; the files stay as they are.
#include "engine/kits/ProfileStore.h"
#include "engine/pattern/PatternJson.h"
#include "engine/pattern/PatternLibrary.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// A million characters of three UTF-8 bytes: no limit in bytes falls on a character boundary.
const juce::String& hugeName()
{
    static const auto text = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 1000000);
    return text;
}

// The text is the huge name cut to at most `maxBytes` at a whole character, neither more nor less.
void expectCut (const juce::String& text, size_t maxBytes, const char* what)
{
    SCOPED_TRACE (what);
    EXPECT_LE (text.getNumBytesAsUTF8(), maxBytes);
    EXPECT_GT (text.getNumBytesAsUTF8() + 3, maxBytes) << "no more is cut than the limit asks";
    EXPECT_TRUE (hugeName().startsWith (text));
}

void expectCut (const std::string& text, size_t maxBytes, const char* what)
{
    expectCut (juce::String::fromUTF8 (text.data(), (int) text.size()), maxBytes, what);
}

juce::File writeText (const juce::File& file, const juce::String& text)
{
    EXPECT_TRUE (
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), file.getParentDirectory()).wasOk());
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return file;
}

// As a JSON string with its characters unescaped (the text holds neither quotes nor backslashes).
juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

juce::String patternText (const juce::String& name)
{
    return "{\"name\":" + quoted (name) + ",\"section\":" + quoted (name) + ",\"instruments\":{\"BD\":\"x...x...x...x...\"}}";
}

juce::String songText()
{
    return "{\"sections\":[{\"name\":" + quoted (hugeName()) + ",\"sequence\":[" + patternText (hugeName()) + "]}]}";
}
} // namespace

TEST (OversizedNames, SongsFromTheHostStateAndFromTextKeepTheirFirstKilobyteOfEachName)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    auto state = std::make_unique<juce::XmlElement> ("DravoState");
    state->createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", songText());
    state->createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", patternText (hugeName()));
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (*state, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    const auto song = processor.liveModel.getSectionedProject();
    ASSERT_EQ (song.sections.size(), 1u);
    expectCut (song.sections[0].name, Dravo::maxReadNameBytes, "host state: section name");
    ASSERT_EQ (song.sections[0].sequence.patterns.size(), 1u);
    expectCut (song.sections[0].sequence.patterns[0].name, Dravo::maxReadNameBytes, "host state: pattern name");
    expectCut (processor.liveModel.getLivePattern().name, Dravo::maxReadNameBytes, "host state: live pattern name");

    // A state without a song names its one section after the selected section.
    juce::XmlElement songless ("DravoState");
    songless.setAttribute ("selectedSection", hugeName());
    juce::AudioProcessor::copyXmlToBinary (songless, block);
    processor.setStateInformation (block.getData(), (int) block.getSize());
    expectCut (processor.liveModel.getSectionName (0), Dravo::maxReadNameBytes, "host state: selected section");

    SongMode::SectionedProject read;
    juce::String error;
    ASSERT_TRUE (SongMode::parseSectionedProject (read, songText(), error)) << error;
    expectCut (read.sections[0].name, Dravo::maxReadNameBytes, "song text: section name");
    expectCut (read.sections[0].sequence.patterns[0].name, Dravo::maxReadNameBytes, "song text: pattern name");
}

TEST (OversizedNames, UserPatternsKeepTheirFirstKilobyteOfNameCategoryAndTagsAndAtMostSixtyFourTags)
{
    DravoTest::TemporaryHome home;
    juce::StringArray tags;
    tags.add (quoted (hugeName()));
    for (int i = 0; i < 100000; ++i)
        tags.add (quoted ("tag " + juce::String (i)));
    const auto text = "[" + patternText (hugeName()).dropLastCharacters (1) + ",\"tags\":[" + tags.joinIntoString (",") + "]}]";
    const auto file = writeText (Dravo::getUserPatternsFile(), text);

    std::vector<Dravo::PatternData> patterns;
    ASSERT_EQ (Dravo::readUserPatterns (patterns), Dravo::UserPatternsRead::cut) << "read, but never to be written back";
    ASSERT_EQ (patterns.size(), 1u);
    expectCut (patterns[0].name, Dravo::maxReadNameBytes, "name");
    expectCut (patterns[0].section, Dravo::maxReadNameBytes, "category");
    ASSERT_EQ (patterns[0].tags.size(), Dravo::maxPatternTags);
    expectCut (patterns[0].tags[0], Dravo::maxReadNameBytes, "first tag");
    EXPECT_EQ (patterns[0].tags[1], "tag 0");

    SessionModel model; // reads the file as an instance does
    EXPECT_EQ (file.loadFileAsString(), text) << "the file stays as it is";
}

TEST (OversizedNames, KitFilesKeepTheirFirstKilobyteOfNameVendorAndLabelsAndEightOfTheDescription)
{
    DravoTest::TemporaryHome home;
    // Four texts of 600 KB keep the file below the 4 MiB a kit file may have.
    const auto huge = quoted (hugeName().substring (0, 200000));
    const auto row = "{\"notes\":[36],\"labels\":[" + huge + "]}";
    const auto text = "{\"id\":\"user_huge\",\"name\":" + huge + ",\"vendor\":" + huge + ",\"description\":" + huge
        + ",\"instruments\":{\"BD\":" + row + "}}";
    const auto file = writeText (DeviceProfiles::getProfilesFolder().getChildFile ("user_huge.json"), text);

    SessionModel model;
    const auto kit = model.findProfile ("user_huge");
    ASSERT_TRUE (kit.has_value());
    expectCut (kit->name, 1024, "name");
    expectCut (kit->vendor, 1024, "vendor");
    expectCut (kit->description, 8192, "description");
    expectCut (kit->instruments.at (0).variants.at (0).label, 1024, "label");
    EXPECT_EQ (file.loadFileAsString(), text) << "the file stays as it is";
}
