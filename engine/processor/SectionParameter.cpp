#include "engine/processor/SectionParameter.h"

#include "engine/processor/ParameterIds.h"

#include <cmath>
#include <cstdlib>

SectionParameter::SectionParameter (SessionModel& liveModel)
    : juce::RangedAudioParameter (juce::ParameterID { Dravo::ParameterIds::activeChainSlot, 1 }, "Section"), model (liveModel)
{}

float SectionParameter::getValue() const { return value.load (std::memory_order_relaxed); }

// A NaN from a host would be saved and shown as it is and rounded to an index by the audio
// thread; it means nothing, so the parameter takes its default (the first section).
void SectionParameter::setValue (float newValue)
{
    value.store (std::isnan (newValue) ? getDefaultValue() : newValue, std::memory_order_relaxed);
}

float SectionParameter::getDefaultValue() const { return 0.0f; }

int SectionParameter::getNumSteps() const { return std::max (1, model.getNumSections() + 1); }

bool SectionParameter::isDiscrete() const { return true; }

bool SectionParameter::isBoolean() const { return false; }

const juce::NormalisableRange<float>& SectionParameter::getNormalisableRange() const { return range; }

juce::String SectionParameter::displayName (const juce::String& name, int index)
{
    return name.isNotEmpty() ? name : "Section " + juce::String (index + 1);
}

int SectionParameter::indexForValue (float v, int numSteps) const
{
    if (numSteps <= 1 || std::isnan (v)) // a host may still ask for the text of a NaN it holds
        return 0;
    return juce::jlimit (0, numSteps - 1, juce::roundToInt ((float) (numSteps - 1) * v));
}

int SectionParameter::getIndex() const { return indexForSectionCount (model.getNumSections()); }

int SectionParameter::indexForSectionCount (int numSections) const { return indexForValue (getValue(), std::max (1, numSections + 1)); }

float SectionParameter::valueForIndex (int index) const
{
    const int numSteps = getNumSteps();
    if (numSteps <= 1)
        return 0.0f;
    return (float) juce::jlimit (0, numSteps - 1, index) / (float) (numSteps - 1);
}

juce::String SectionParameter::getText (float v, int) const
{
    const auto song = model.getSectionedProject();
    const int count = (int) song.sections.size();
    const int index = indexForValue (v, std::max (1, count + 1));
    if (index >= count)
        return autoAdvanceText;
    return displayName (song.sections[(size_t) index].name, index);
}

juce::StringArray SectionParameter::getAllValueStrings() const
{
    const auto song = model.getSectionedProject();
    juce::StringArray texts;
    for (size_t i = 0; i < song.sections.size(); ++i)
        texts.add (displayName (song.sections[i].name, (int) i));
    texts.add (autoAdvanceText);
    return texts;
}

float SectionParameter::getValueForText (const juce::String& text) const
{
    const auto song = model.getSectionedProject();
    const int count = (int) song.sections.size();
    const int numSteps = std::max (1, count + 1);
    const auto valueOf
        = [numSteps] (int index) { return numSteps <= 1 ? 0.0f : (float) juce::jlimit (0, numSteps - 1, index) / (float) (numSteps - 1); };

    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase (autoAdvanceText))
        return valueOf (std::min (count, numSteps - 1));

    for (int i = 0; i < count; ++i)
        if (song.sections[(size_t) i].name.equalsIgnoreCase (trimmed))
            return valueOf (i);

    // A section number counted from 1; beyond the last section it means Auto-Advance.
    const long number = std::strtol (trimmed.toRawUTF8(), nullptr, 10);
    if (number > 0 && numSteps > 1)
        return (float) (std::min<long> (number, numSteps) - 1) / (float) (numSteps - 1);

    return 0.0f;
}
