#pragma once
// Songs written as short texts for tests of how sections pair up across a change.

#include "engine/song/SongModel.h"

#include <string>

namespace DravoTest
{
// "Verse:a,b|*Chorus:c": sections by name with their entries (an entry's name and steps are its
// text), the active one marked by "*"; "~" before the list makes the song advance.
inline SongMode::SectionedProject songFromText (const std::string& text)
{
    SongMode::SectionedProject project;
    auto rest = juce::String (text);
    if (rest.startsWith ("~"))
    {
        project.sectionPlaybackMode = SongMode::advanceSections;
        rest = rest.substring (1);
    }
    for (auto part : juce::StringArray::fromTokens (rest, "|", {}))
    {
        if (part.startsWith ("*"))
        {
            project.activeSectionIndex = (int) project.sections.size();
            part = part.substring (1);
        }
        SongMode::Section section;
        section.name = part.upToFirstOccurrenceOf (":", false, false);
        for (const auto& entry : juce::StringArray::fromTokens (part.fromFirstOccurrenceOf (":", false, false), ",", {}))
        {
            Dravo::PatternData pattern;
            pattern.name = entry.toStdString();
            pattern.instruments[0] = entry.toStdString();
            section.sequence.patterns.push_back (pattern);
        }
        project.sections.push_back (section);
    }
    return project;
}
} // namespace DravoTest
