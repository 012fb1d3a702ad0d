// The portable project's writer and the helpers on the routing data of patterns.
#include "engine/exchange/PortableProject.h"

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternJson.h"
#include "engine/song/SongJsonKeys.h"
#include "kit/platform/Utf8Text.h"

namespace SongMode
{
namespace
{
const char* const emptyRow = "................";

juce::var instrumentsObject (const Dravo::PatternData& pattern)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    for (const auto& [row, steps] : pattern.instruments)
    {
        const auto& code = Dravo::instrumentCodeIdentifier (row);
        if (code.isValid())
            object->setProperty (code, zavrok::utf8ToString (steps));
    }

    if (object->getProperties().isEmpty())
        object->setProperty ("BD", emptyRow);

    return result;
}

juce::var patternObject (const Dravo::PatternData& pattern)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty (Keys::name, zavrok::utf8ToString (pattern.name));
    if (pattern.repeatCount != 1)
        object->setProperty (Keys::repeatCount, pattern.repeatCount);
    object->setProperty (Keys::instruments, instrumentsObject (pattern));
    if (! pattern.probabilities.empty())
        object->setProperty (Keys::probabilities, Dravo::probabilitiesToVar (pattern));

    return result;
}

juce::var sectionObject (const Section& section)
{
    auto result = sectionSettingsObject (section);
    auto* object = result.getDynamicObject();

    juce::Array<juce::var> patterns;
    for (const auto& pattern : section.sequence.patterns)
        patterns.add (patternObject (pattern));
    object->setProperty (Keys::sequence, patterns);

    return result;
}
} // namespace

juce::var buildPortableProjectVar (const SectionedProject& project)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty (Keys::activeSectionIndex, project.clampedActiveSectionIndex());
    object->setProperty (Keys::sectionPlaybackMode, project.sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection");

    juce::Array<juce::var> sections;
    for (const auto& section : project.sections)
        sections.add (sectionObject (section));
    object->setProperty (Keys::sections, sections);

    return result;
}

void stripRouting (Dravo::PatternData& pattern)
{
    pattern.clockDivisions.clear();
    pattern.noteLayers.clear();
    pattern.noteMappings.clear();
}

void stripRouting (SongChain& chain)
{
    for (auto& pattern : chain.patterns)
        stripRouting (pattern);
}

void stripRouting (SectionedProject& project)
{
    for (auto& section : project.sections)
        stripRouting (section.sequence);
}

void collectRoutingNotes (const Dravo::PatternData& pattern, RoutingNotes& target)
{
    for (const auto& [row, notes] : pattern.noteLayers)
    {
        auto& collected = target[row];
        collected.insert (collected.end(), notes.begin(), notes.end());
    }

    for (const auto& [row, note] : pattern.noteMappings)
        target[row].push_back (note);
}

void collectRoutingNotes (const SectionedProject& project, RoutingNotes& target)
{
    for (const auto& section : project.sections)
        for (const auto& pattern : section.sequence.patterns)
            collectRoutingNotes (pattern, target);
}
} // namespace SongMode
