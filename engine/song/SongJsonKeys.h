#pragma once

#include <juce_core/juce_core.h>

// The keys of the song's JSON forms: the sections JSON, the chain JSON and the portable project.
namespace SongMode::Keys
{
inline const juce::Identifier activeSectionIndex { "activeSectionIndex" };
inline const juce::Identifier sectionPlaybackMode { "sectionPlaybackMode" };
inline const juce::Identifier sections { "sections" };
inline const juce::Identifier sequence { "sequence" };
inline const juce::Identifier name { "name" };
inline const juce::Identifier repeatCount { "repeatCount" };
inline const juce::Identifier speed { "speed" };
inline const juce::Identifier humanize { "humanize" };
inline const juce::Identifier drift { "drift" };
inline const juce::Identifier chaos { "chaos" };
inline const juce::Identifier instruments { "instruments" };
inline const juce::Identifier probabilities { "probabilities" };
} // namespace SongMode::Keys
