#pragma once

#include "engine/song/SectionKnobs.h"

#include <juce_core/juce_core.h>

#include <array>

// The keys of the song's JSON forms: the sections JSON, the chain JSON and the portable project.
namespace SongMode::Keys
{
inline const juce::Identifier activeSectionIndex { "activeSectionIndex" };
inline const juce::Identifier sectionPlaybackMode { "sectionPlaybackMode" };
inline const juce::Identifier sections { "sections" };
inline const juce::Identifier sequence { "sequence" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier repeatCount { "repeatCount" };
// A section's knobs, in the table's order: the keys are the rows' ids.
inline const std::array<juce::Identifier, numSectionKnobs> knobs = [] {
    std::array<juce::Identifier, numSectionKnobs> keys;
    for (size_t k = 0; k < numSectionKnobs; ++k)
        keys[k] = sectionKnobs[k].id;
    return keys;
}();
inline const juce::Identifier instruments { "instruments" };
inline const juce::Identifier probabilities { "probabilities" };
} // namespace SongMode::Keys
