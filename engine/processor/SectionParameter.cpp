#include "engine/processor/SectionParameter.h"

#include "engine/processor/ParameterIds.h"

#include <cmath>
#include <cstdlib>

SectionParameter::SectionParameter (SessionModel& liveModel)
    : juce::RangedAudioParameter (juce::ParameterID { Dravo::ParameterIds::activeChainSlot, 1 }, "Section"), model (liveModel)
{}

float SectionParameter::getValue() const { return value.load (std::memory_order_relaxed); }

// Hosts may send values outside 0..1 (Qtractor hands a stepped parameter its step number): one
// is read as the nearest bound, as the other parameters read it, so that the value kept, shown
// and compared with its step is one the parameter can hold. A NaN would be saved and shown as it
// is and rounded to an index by the audio thread; it means nothing, so the parameter takes its
// default (the first section).
void SectionParameter::setValue (float newValue)
{
    value.store (std::isnan (newValue) ? getDefaultValue() : juce::jlimit (0.0f, 1.0f, newValue), std::memory_order_relaxed);
}

float SectionParameter::getDefaultValue() const { return 0.0f; }

int SectionParameter::getNumSteps() const { return numSteps; }

bool SectionParameter::isDiscrete() const { return true; }

bool SectionParameter::isBoolean() const { return false; }

const juce::NormalisableRange<float>& SectionParameter::getNormalisableRange() const { return range; }

juce::String SectionParameter::displayName (const juce::String& name, int index)
{
    return name.isNotEmpty() ? name : "Section " + juce::String (index + 1);
}

int SectionParameter::stepForValue (float v)
{
    if (std::isnan (v)) // a host may still ask for the text of a NaN it holds
        return 0;
    return juce::jlimit (0, numSteps - 1, juce::roundToInt ((float) (numSteps - 1) * v));
}

float SectionParameter::valueForStep (int step) { return (float) juce::jlimit (0, numSteps - 1, step) / (float) (numSteps - 1); }

// A step past the song's sections (and the last step, always) is Auto-Advance: the section count.
int SectionParameter::indexForStep (int step, int numSections)
{
    numSections = std::max (1, numSections);
    return step < std::min (numSections, maxChoosableSections) ? step : numSections;
}

int SectionParameter::getIndex() const { return indexForSectionCount (model.getNumSections()); }

int SectionParameter::indexForSectionCount (int numSections) const { return indexForValue (getValue(), numSections); }

int SectionParameter::indexForValue (float value, int numSections) { return indexForStep (stepForValue (value), numSections); }

float SectionParameter::valueForIndex (int index) const
{
    if (index < 0)
        return 0.0f;
    const int numSections = model.getNumSections();
    if (index >= numSections)
        return 1.0f;
    return index < maxChoosableSections ? valueForStep (index) : getValue();
}

float SectionParameter::valueForChoosableSection (int index)
{
    return index >= 0 && index < maxChoosableSections ? valueForStep (index) : -1.0f;
}

// Hosts ask for texts often (each value they show, every parameter list they draw): only the
// section names are read, never the song with its patterns.
juce::String SectionParameter::getText (float v, int) const
{
    const auto names = model.getSectionNames();
    const int index = indexForStep (stepForValue (v), names.size());
    if (index >= names.size())
        return autoAdvanceText;
    return displayName (names[index], index);
}

juce::StringArray SectionParameter::getAllValueStrings() const
{
    const auto names = model.getSectionNames();
    juce::StringArray texts;
    for (int step = 0; step < numSteps; ++step)
    {
        const int index = indexForStep (step, names.size());
        texts.add (index < names.size() ? displayName (names[index], index) : autoAdvanceText);
    }
    return texts;
}

float SectionParameter::getValueForText (const juce::String& text) const
{
    const auto names = model.getSectionNames();
    const int choosable = std::min (names.size(), maxChoosableSections);

    const auto trimmed = text.trim();
    if (trimmed.equalsIgnoreCase (autoAdvanceText))
        return 1.0f;

    for (int i = 0; i < choosable; ++i)
        if (names[i].equalsIgnoreCase (trimmed))
            return valueForStep (i);

    // A section number counted from 1; beyond the last choosable section it means Auto-Advance.
    const long number = std::strtol (trimmed.toRawUTF8(), nullptr, 10);
    if (number > 0)
        return number <= choosable ? valueForStep ((int) number - 1) : 1.0f;

    return 0.0f;
}
