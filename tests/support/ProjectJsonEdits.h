#pragma once
// Section edits an assistant makes to a project it read with get_json.

#include <juce_core/juce_core.h>

namespace DravoTest
{
// A copy of the second section (Verse in the tests' songs), named Count-in, at the front.
inline void insertCountIn (juce::var& project)
{
    auto added = juce::JSON::parse (juce::JSON::toString (project["sections"][1]));
    added.getDynamicObject()->setProperty ("name", "Count-in");
    project["sections"].getArray()->insert (0, added);
}

inline void moveSection (juce::var& project, int from, int to)
{
    auto* sections = project["sections"].getArray();
    const auto section = (*sections)[from];
    sections->remove (from);
    sections->insert (to, section);
}
} // namespace DravoTest
