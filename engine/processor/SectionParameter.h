#pragma once

#include "engine/session/SessionModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

// The host parameter "Section" (id "activeChainSlot"): which section of the live song plays, or
// "Auto-Advance". Hosts read a parameter's step count once, when they create the plug-in (JUCE 7's
// VST3 wrapper does), so the count never follows the song: it is one step for each of the first
// maxChoosableSections sections and a last step for Auto-Advance. Step k is the value k / 32
// whatever the song holds, so an automation lane keeps choosing the same section when sections are
// added; a step past the song's last section reads "Auto-Advance", and 1.0 always does. The texts
// follow the song. The host, the editor and the audio thread all use it; the text and step queries
// take the live model's lock for a short read (the audio thread asks indexForSectionCount, which
// takes none).
class SectionParameter : public juce::RangedAudioParameter
{
public:
    // The most sections a portable project holds, and so the most a host can choose by value.
    // Sections past them play under Auto-Advance and are chosen in the window.
    static constexpr int maxChoosableSections = 32;
    static constexpr int numSteps = maxChoosableSections + 1;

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

    // The section the stored value chooses, or the section count for Auto-Advance; editor and host
    // threads.
    int getIndex() const;
    // The same for a song of numSections sections (at least 1), without reading the live model:
    // the audio thread passes the count of the song it plays.
    int indexForSectionCount (int numSections) const;
    // The same for a normalised value read before (the audio thread's block reads it once).
    static int indexForValue (float value, int numSections);

    // The normalised value that chooses section index of the live song, 1.0 (Auto-Advance) for an
    // index at or past the section count, 0 for a negative one. A section past the choosable ones
    // has no value of its own: the stored value is given back unchanged. For callers that then set
    // it through the host.
    float valueForIndex (int index) const;

    // The value that chooses a section below maxChoosableSections without reading the live model
    // (the audio thread), else a negative number.
    static float valueForChoosableSection (int index);

    static constexpr const char* autoAdvanceText = "Auto-Advance";

private:
    static juce::String displayName (const juce::String& name, int index);
    static int stepForValue (float value);
    static float valueForStep (int step);
    static int indexForStep (int step, int numSections);

    SessionModel& model;
    std::atomic<float> value { 0.0f };
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
};
