// A failing check names a file by its path and shows texts in quotes, not the objects' bytes.
#include "tests/support/JucePrinters.h"

#include <gtest/gtest.h>

TEST (JucePrinters, FilesPrintAsTheirPathAndTextsInQuotes)
{
    EXPECT_EQ (::testing::PrintToString (juce::File ("/tmp/projects/Verse.json")), "/tmp/projects/Verse.json");
    EXPECT_EQ (::testing::PrintToString (juce::String ("Kick and Snare")), "\"Kick and Snare\"");
    EXPECT_EQ (::testing::PrintToString (std::vector<juce::File> { juce::File ("/a"), juce::File ("/b") }), "{ /a, /b }");
    EXPECT_EQ (::testing::PrintToString (juce::StringArray ({ "Verse", "Chorus" })), "{ \"Verse\", \"Chorus\" }");
    EXPECT_EQ (::testing::PrintToString (juce::StringArray()), "{}");
}
