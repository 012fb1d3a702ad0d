// How the host state's "candidateNotes" tokens read: an all-digit token below 128 is that note,
// leading zeros and all; anything else is no note.
#include "engine/processor/DravoAudioProcessor.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

// Each case loads a fresh processor from a hand-written state whose only NoteLayers instrument, id
// 3, flags its single candidate with "1", so row 3's selected notes hold exactly the note the
// token reads as, or nothing.
TEST (HostStateCandidateNotes, AllDigitTokensBelow128AreNotes)
{
    // A case's expected note of -1 only chooses the empty-selection check below; it is never
    // compared as a note.
    constexpr int noNote = -1;
    const struct
    {
        const char* token;
        int note;
    } cases[] = {
        { "36", 36 },       { "0036", 36 },      { " 036 ", 36 },    { "00000000000000000000000042", 42 },
        { "0", 0 },         { "000", 0 },        { "127", 127 },     { "0127", 127 },
        { "128", noNote },  { "00128", noNote }, { "1000", noNote }, { "99999999999999999999", noNote },
        { "", noNote },     { "-36", noNote },   { "+36", noNote },  { "3 6", noNote },
        { "36.0", noNote }, { "x", noNote },
    };

    for (const auto& c : cases)
    {
        // A new home and processor for each case, so a note selected from one token cannot remain
        // for the next.
        DravoTest::TemporaryHome home;
        DravoAudioProcessor processor;

        juce::XmlElement state ("DravoState");
        auto* instrument = state.createNewChildElement ("NoteLayers")->createNewChildElement ("Instrument");
        instrument->setAttribute ("id", 3);
        instrument->setAttribute ("flags", "1");
        instrument->setAttribute ("candidateNotes", c.token);
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (state, block);
        processor.setStateInformation (block.getData(), (int) block.getSize());

        // Row 3 is the instrument id written above: "0036" gives {36}, while "128" and "-36" give
        // an empty selection.
        const auto selected = processor.liveModel.getSelectedNotes (3);
        if (c.note == noNote)
            EXPECT_TRUE (selected.empty()) << "[" << c.token << "]";
        else
            EXPECT_EQ (selected, std::vector<int> { c.note }) << "[" << c.token << "]";
    }
}
