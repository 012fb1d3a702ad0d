// The readers' forms that also say where they refused: they accept exactly what the plain forms
// accept, give the same message, and name the place and the value.
#include "engine/processor/HostStateBlock.h"
#include "engine/song/SongModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

namespace
{
// Sixteen chances of 100, one per step of SN's one-step row; the cases edit the first 100 to make
// the read refused.
const char* const sixteenChances = "100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100";

struct SongCase
{
    const char* description;
    juce::String text;
    const char* path; // empty: the read succeeds
    const char* value; // as the problem shows it
};

// Wraps the chances in a song with one section holding one pattern, so each problem path begins
// sections[0].sequence[0].
juce::String withSnareChances (const juce::String& chances)
{
    return R"({"sections": [{"name": "A", "sequence": [{"name": "P", "instruments": {"SN": "x"}, "probabilities": {"SN": [)" + chances
        + "]}}]}]}";
}

TEST (ReaderProblem, SectionsReaderNamesTheRefusedValueAndAcceptsWhatThePlainReaderAccepts)
{
    // Each case gives the path and value that JsonProblem must hold. Values are shown as JSON
    // text, with strings quoted and arrays as [...]. A key holding a blank is written in
    // bracketed, quoted form. A 17th pattern that is not an object is still expected to read
    // without error.
    const SongCase cases[] = {
        { "a good song", withSnareChances (sixteenChances), "", "" },
        { "a chance of 33", withSnareChances (juce::String (sixteenChances).replaceFirstOccurrenceOf ("100", "33")),
          "sections[0].sequence[0].probabilities.SN[0]", "33" },
        { "a chance written as a fraction", withSnareChances (juce::String (sixteenChances).replace ("100", "100.0")),
          "sections[0].sequence[0].probabilities.SN[0]", "100.0" },
        { "too few chances", withSnareChances ("100"), "sections[0].sequence[0].probabilities.SN", "[...]" },
        { "a mode word in another case", R"({"sectionPlaybackMode": "LoopSection", "sections": []})", "sectionPlaybackMode",
          "\"LoopSection\"" },
        { "the second section repeated 0 times", R"({"sections": [{"sequence": []}, {"repeatCount": 0, "sequence": []}]})",
          "sections[1].repeatCount", "0" },
        { "a pattern that is a string", R"({"sections": [{"sequence": [{}, "Beat"]}]})", "sections[0].sequence[1]", "\"Beat\"" },
        { "a 17th pattern that is no object",
          R"({"sections": [{"sequence": [{}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, 7]}]})", "", "" },
        { "a key with a blank", R"({"sections": [{"sequence": [{"instruments": {"BD": "x"}, "probabilities": {"B D": [1]}}]}]})",
          R"(sections[0].sequence[0].probabilities["B D"])", "\"B D\"" },
    };

    for (const auto& songCase : cases)
    {
        SCOPED_TRACE (songCase.description);
        SongMode::SectionedProject plain, located;
        juce::String plainError, locatedError;
        Dravo::JsonProblem where;

        // The two overloads must agree on success, message and parsed result, so the located form
        // only adds where.
        const bool plainRead = SongMode::parseSectionedProject (plain, songCase.text, plainError);
        const bool locatedRead = SongMode::parseSectionedProject (located, songCase.text, locatedError, where);

        EXPECT_EQ (locatedRead, plainRead);
        EXPECT_EQ (locatedError, plainError);
        EXPECT_EQ (located, plain);
        // A read succeeds exactly when the case gives no path.
        EXPECT_EQ (plainRead, juce::String (songCase.path).isEmpty());
        EXPECT_EQ (where.path, juce::String (songCase.path));
        EXPECT_EQ (where.value, juce::String (songCase.value));
    }
}

TEST (ReaderProblem, ChainReaderNamesTheRefusedValue)
{
    SongMode::SongChain chain;
    juce::String error;
    Dravo::JsonProblem where;
    EXPECT_FALSE (SongMode::parseSongChain (chain, R"({"sequence": [{"name": "A"}, {"name": "B", "repeatCount": "2"}]})", error, where));
    EXPECT_EQ (error, "Pattern repeatCount must be an integer from 1 to 8.");
    // describe appends the path and the quoted value to the message.
    EXPECT_EQ (where.describe (error), "Pattern repeatCount must be an integer from 1 to 8. sequence[1].repeatCount is \"2\".");
}

TEST (ReaderProblem, BrokenJsonNamesLineAndColumn)
{
    SongMode::SectionedProject song;
    juce::String error;
    Dravo::JsonProblem where;
    EXPECT_FALSE (SongMode::parseSectionedProject (song, "{\n  \"sections\": [\n}", error, where));
    EXPECT_EQ (error, "Invalid JSON syntax.");
    EXPECT_TRUE (where.detail.startsWith ("line 3, column ")) << where.detail;
}

// Packs root with JUCE's copyXmlToBinary, giving the block form that readHostStateElement reads.
juce::MemoryBlock blockOf (const juce::XmlElement& root)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (root, block);
    return block;
}

TEST (ReaderProblem, HostStateGateSaysWhyItRefusesABlock)
{
    juce::XmlElement good ("DravoState");
    good.createNewChildElement ("LivePattern")->setAttribute ("jsonPayload", R"({"instruments": {"BD": "x"}})");

    juce::XmlElement badChance ("DravoState");
    badChance.createNewChildElement ("SectionedProject")
        ->setAttribute ("jsonPayload",
                        R"({"sections": [{"sequence": [{"instruments": {"BD": "x"}, "probabilities": {"BD": [)"
                            + juce::String (sixteenChances).replaceFirstOccurrenceOf ("100", "7") + "]}}]}]}");

    // Eight bytes with nothing after them; the case's message reports this size.
    const juce::uint8 shortBlock[] = { 0x56, 0x43, 0x32, 0x21, 1, 0, 0, 0 };
    // Plain XML text with no binary block header.
    const char notABlock[] = "<DravoState/>";

    struct StateCase
    {
        const char* description;
        juce::MemoryBlock block;
        const char* reason; // empty: accepted
    };
    // Each reason is the exact text readHostStateElement leaves behind. The last case shows that a
    // refused payload's message carries the song reader's message together with its path and
    // value.
    const StateCase cases[] = {
        { "the plug-in's own block", blockOf (good), "" },
        { "no bytes", {}, "the state is empty" },
        { "a header without text", juce::MemoryBlock (shortBlock, sizeof (shortBlock)),
          "the state is 8 bytes, too short for JUCE's binary XML block (an 8-byte header, then the text)" },
        { "XML text without the block header", juce::MemoryBlock (notABlock, sizeof (notABlock)),
          "the state is no binary XML block: it begins with 0x6172443c, not the magic number 0x21324356" },
        { "another root", blockOf (juce::XmlElement ("VST3PluginState")), "the root element is <VST3PluginState>, not <DravoState>" },
        { "a chance of 7 deep in the song", blockOf (badChance),
          "the \"jsonPayload\" of <SectionedProject> is refused: Chance must be an integer from 0 to 100 in steps of 5. "
          "sections[0].sequence[0].probabilities.BD[0] is 7." },
    };

    for (const auto& stateCase : cases)
    {
        SCOPED_TRACE (stateCase.description);
        juce::String reason;
        const auto element = Dravo::readHostStateElement (stateCase.block.getData(), stateCase.block.getSize(), reason);
        // In every case, a non-null element goes together with an empty reason.
        EXPECT_EQ (element != nullptr, juce::String (stateCase.reason).isEmpty());
        EXPECT_EQ (reason, juce::String (stateCase.reason));
    }
}
} // namespace
