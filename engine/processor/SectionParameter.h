#pragma once

#include "engine/session/SessionModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The host parameter "Section" (id "activeChainSlot"): one step per section of the live song,
// then "Auto-Advance". Its step count and texts follow the song; the stored value is never
// rescaled when sections come or go. The host, the editor and the audio thread all use it; the
// text and step queries take the live model's lock for a short read (the audio thread asks
// indexForSectionCount, which takes none).
class SectionParameter : public juce::RangedAudioParameter
{
public:
    explicit SectionParameter (SessionModel& liveModel);

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    int getNumSteps() const override;
    bool isDiscrete() const override;
    bool isBoolean() const override;
    juce::String getText (float value, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    juce::StringArray getAllValueStrings() const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override;

    // The step of the stored value; editor and host threads.
    int getIndex() const;
    // The same for a song of numSections sections (at least 1), without reading the live model:
    // the audio thread passes the count of the song it plays.
    int indexForSectionCount (int numSections) const;

    // The normalised value of a step, for callers that then set it through the host.
    float valueForIndex (int index) const;

    static constexpr const char* autoAdvanceText = "Auto-Advance";

private:
    static juce::String displayName (const juce::String& name, int index);
    int indexForValue (float value, int numSteps) const;

    SessionModel& model;
    std::atomic<float> value { 0.0f };
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
};
