/*
 * Implements the song's plain values: chain appending, equality that ignores section ids,
 * normalisation that clamps every stored value and hands out ids, and the percent, length and
 * display-name helpers. Ids come from one process-wide atomic counter, so sections of different
 * songs never share one.
 */
#include "engine/song/SongModel.h"

#include <atomic>
#include <cmath>

namespace SongMode
{
namespace
{
int clampRepeatCount (int count) { return juce::jlimit (minRepeatCount, maxRepeatCount, count); }
// NaN becomes 0 because jlimit would pass NaN through, as both of its comparisons fail.
float clampAmount (float amount) { return std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount); }
std::atomic<std::uint64_t> lastSectionId { 0 };
} // namespace

// fetch_add returns the previous value, so ids start at 1 and never reach 0, the value for "none
// yet".
std::uint64_t newSectionId() { return lastSectionId.fetch_add (1, std::memory_order_relaxed) + 1; }

void SongChain::append (const Dravo::PatternData& pattern)
{
    if ((int) patterns.size() >= maxChainPatterns)
        return;
    // Only an immediate repeat is dropped: with A then B, appending A again still adds it.
    if (! patterns.empty() && patterns.back() == pattern)
        return;
    patterns.push_back (pattern);
}

bool Section::operator== (const Section& other) const
{
    // The id is left out, so a copy with a fresh id still equals its source.
    return name == other.name && knobs == other.knobs && sequence == other.sequence && repeatCount == other.repeatCount;
}

std::array<int, numSectionKnobs> Section::storedKnobs() const
{
    std::array<int, numSectionKnobs> stored {};
    for (size_t k = 0; k < numSectionKnobs; ++k)
        stored[k] = storedKnobValue (k, knobs[k]);
    return stored;
}

bool SectionedProject::operator== (const SectionedProject& other) const
{
    return sections == other.sections && activeSectionIndex == other.activeSectionIndex && sectionPlaybackMode == other.sectionPlaybackMode;
}

void SectionedProject::normalise()
{
    if (sections.empty())
        sections.emplace_back();

    // Safe after the step above: there is at least one section, so the upper bound is never below
    // 0.
    activeSectionIndex = juce::jlimit (0, (int) sections.size() - 1, activeSectionIndex);

    for (size_t i = 0; i < sections.size(); ++i)
    {
        auto& section = sections[i];
        section.name = normalisedName (i, section.name);

        section.repeatCount = clampRepeatCount (section.repeatCount);
        for (auto& pattern : section.sequence.patterns)
            pattern.repeatCount = clampRepeatCount (pattern.repeatCount);

        // Writing each knob back through setKnob rounds a stored value into its range.
        for (size_t k = 0; k < numSectionKnobs; ++k)
            section.setKnob (k, section.knobs[k]);

        // A copy of a section (a duplicate) is another section: the first keeps the id.
        bool taken = section.id == 0;
        // The first holder of an id keeps it: ids 5, 5, 0 become 5 and two new ids.
        for (size_t j = 0; j < i && ! taken; ++j)
            taken = sections[j].id == section.id;
        if (taken)
            section.id = newSectionId();
    }
}

juce::String SectionedProject::normalisedName (size_t index, const juce::String& name)
{
    return index == 0 && name.trim() == Dravo::initPatternName ? juce::String ("Section 1") : name;
}

int SectionedProject::clampedActiveSectionIndex() const
{
    if (sections.empty())
        return -1;
    return juce::jlimit (0, (int) sections.size() - 1, activeSectionIndex);
}

int toPercent (float amount) { return juce::jlimit (0, 100, (int) std::round (clampAmount (amount) * 100.0f)); }

double sectionLengthInBeats (const Section& section)
{
    int bars = 0;
    for (const auto& pattern : section.sequence.patterns)
        bars += clampRepeatCount (pattern.repeatCount);
    // An empty chain counts as one bar. A section repeated 2 times over patterns repeated 3 and 1
    // times lasts 2 × 4 × 4 = 32 beats.
    bars = std::max (bars, 1);
    return clampRepeatCount (section.repeatCount) * bars * 4.0;
}

juce::String sectionDisplayName (const juce::String& name, int index)
{
    const auto legal = juce::File::createLegalFileName (name.trim());
    if (legal.isNotEmpty())
        return legal;
    // The max keeps a negative index at "Section 1".
    return "Section " + juce::String (std::max (1, index + 1));
}
} // namespace SongMode
