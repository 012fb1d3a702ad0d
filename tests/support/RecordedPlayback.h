#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>

namespace DravoTest
{
// A playback against the one recorded from a build whose MIDI is known to be right: the first
// line that differs is named, so a moved note shows where it moved.
inline void expectPlayedAsRecorded (const juce::String& played, const juce::File& file, int fewestLines)
{
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();
    const auto playedLines = juce::StringArray::fromLines (played);
    const auto recorded = juce::StringArray::fromLines (file.loadFileAsString());
    ASSERT_GT (recorded.size(), fewestLines);
    int line = 0;
    while (line < std::min (playedLines.size(), recorded.size()) && playedLines[line] == recorded[line])
        ++line;
    EXPECT_EQ (playedLines.size(), recorded.size());
    EXPECT_EQ (line, recorded.size()) << "first difference in line " << line + 1 << ": played \"" << playedLines[line] << "\", recorded \""
                                      << recorded[line] << "\"";
}
} // namespace DravoTest
