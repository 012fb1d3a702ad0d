// The performance controls: the section knobs and their readouts, the row mutes, the voice-export
// toggle, the kit and help buttons, and the fill changes the processor followed from "fillMode".

#include "editor/DravoAudioProcessorEditor.h"

#include "engine/pattern/SpeedTable.h"
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "views/EditorPalette.h"

//==================================================================================================
juce::Colour DravoAudioProcessorEditor::knobColourFor (float value)
{
    const auto m = juce::jlimit (0.0f, 1.0f, value);
    if (m < 0.65f)
        return EditorPalette::lavender.interpolatedWith (EditorPalette::peach, m / 0.65f);

    return EditorPalette::peach.interpolatedWith (EditorPalette::red, (m - 0.65f) / 0.35f);
}

juce::Colour DravoAudioProcessorEditor::driftColourFor (float value)
{
    return EditorPalette::teal.interpolatedWith (EditorPalette::peach, juce::jlimit (0.0f, 1.0f, value));
}

void DravoAudioProcessorEditor::applyKnobColour (juce::Slider& slider, juce::Label& label, juce::Colour colour)
{
    slider.setColour (juce::Slider::rotarySliderFillColourId, colour);
    slider.setColour (juce::Slider::thumbColourId, colour);
    slider.setColour (juce::Slider::rotarySliderOutlineColourId, EditorPalette::knobOutline);
    label.setColour (juce::Label::textColourId, colour);
}

// The knobs move in steps of 0.01, which single precision and a host's own conversions put a hair
// off the decimal: 0.15 is stored as 0.14999999, and a VST3 host's 0.40 arrives further below.
// The readouts count a value this close below a step as that step.
static constexpr float stepSlack = 5.0e-4f;

juce::String DravoAudioProcessorEditor::humanizeWordFor (float raw)
{
    const auto value = raw + stepSlack;
    if (value < 0.15f)
        return "Robot";
    if (value < 0.4f)
        return "Tight";
    if (value < 0.6f)
        return "Human";
    if (value < 0.85f)
        return "Loose";
    return "Drunk";
}

juce::String DravoAudioProcessorEditor::percentTextFor (float value)
{
    return juce::String ((int) (value * 100.0f + stepSlack * 100.0f)) + "%";
}

// The names hosts show for the Speed parameter too.
juce::String DravoAudioProcessorEditor::speedTextFor (float value)
{
    return Dravo::speedTable[(size_t) juce::jlimit (0, (int) Dravo::speedTable.size() - 1, (int) std::round (value))].text;
}

//==================================================================================================
float DravoAudioProcessorEditor::parameterValue (const char* id, float fallback) const
{
    if (const auto* value = dravo.parameters.getRawParameterValue (id))
        return value->load();

    return fallback;
}

// The parameters never change over the processor's life: the timer looks each one up by name once.
float DravoAudioProcessorEditor::parameterValue (const std::atomic<float>*& kept, const char* id, float fallback) const
{
    if (kept == nullptr)
        kept = dravo.parameters.getRawParameterValue (id);

    return kept != nullptr ? kept->load() : fallback;
}

// Readouts follow the knob's own value: also when the host moved the parameter.
void DravoAudioProcessorEditor::knobValueChanged (size_t which)
{
    auto& knob = knobs[which];
    showKnobValue (which, (float) knob.slider.getValue());
    recordKnobEdit (knobInHand == &knob.slider);
}

// A stepped knob shows its step's name, Humanize a word, the others a percent; a knob without a
// colour of its own takes the knobs' scale of its value.
void DravoAudioProcessorEditor::showKnobValue (size_t which, float value)
{
    auto& knob = knobs[which];
    const bool steps = SongMode::sectionKnobs[which].wholeSteps;
    knob.valueLabel.setText (steps                                 ? speedTextFor (value)
                                 : which == SongMode::humanizeKnob ? humanizeWordFor (value)
                                                                   : percentTextFor (value),
                             juce::dontSendNotification);
    const auto colour = steps             ? EditorPalette::lavender
        : which == SongMode::humanizeKnob ? EditorPalette::teal
        : which == SongMode::driftKnob    ? driftColourFor (value)
                                          : knobColourFor (value);
    applyKnobColour (knob.slider, knob.valueLabel, colour);
}

void DravoAudioProcessorEditor::updateKnobReadouts()
{
    for (size_t k = 0; k < knobs.size(); ++k)
    {
        const auto& row = SongMode::sectionKnobs[k];
        const auto value = parameterValue (row.id, row.defaultValue);
        knobs[k].slider.setValue (value, juce::dontSendNotification);
        showKnobValue (k, value);
    }
}

//==================================================================================================
// The processor follows "fillMode" into the live model (window or not); the window asks it to
// follow now, so that a refresh shows the fill the host set, and records each fill change it made
// as an edit that joins the song. No change costs two reads.
void DravoAudioProcessorEditor::syncFillModeButton()
{
    if (fillButton == nullptr)
        return;

    dravo.followFillParameter();
    if (const auto followed = dravo.followedFillChanges.load(); followed != shownFillChanges)
    {
        shownFillChanges = followed;
        // The fill follows the host's switch into the selected slot: played and saved, but no
        // edit of the musician's and no undo step.
        if (! loadingGuard && writeButton != nullptr)
            storeHostMove ([this] { storeLivePatternInChain(); });
        drumGrid.repaint();
    }

    const bool on = dravo.liveModel.isFillMode();
    if (fillButton->getToggleState() != on)
        fillButton->setToggleState (on, juce::dontSendNotification);
}

void DravoAudioProcessorEditor::updateMuteButtonIcons()
{
    for (int row = 0; row < muteButtons.size() && row < (int) muteIconState.size(); ++row)
    {
        const bool muted = parameterValue (muteValues[(size_t) row], Dravo::ParameterIds::mutes[row], 0.0f) > 0.5f;
        const juce::uint8 wanted = muted ? 2 : 1;
        if (muteIconState[(size_t) row] == wanted)
            continue;

        muteIconState[(size_t) row] = wanted;
        icons.setOn (*muteButtons[row], muted ? EditorIcons::Icon::mutedSpeaker : EditorIcons::Icon::speaker);
    }
}

void DravoAudioProcessorEditor::updateKitButtonText()
{
    const auto profile = dravo.liveModel.findProfile (dravo.liveModel.getActiveProfileId());
    kitButton.setButtonText (profile.has_value() ? profile->name : juce::String ("Choose a MIDI kit"));
}

void DravoAudioProcessorEditor::updateVoiceExportToggle()
{
    if (voiceExportToggle == nullptr)
        return;

    icons.setOn (*voiceExportToggle, showVoiceExports ? EditorIcons::Icon::minus : EditorIcons::Icon::upChevron);
    voiceExportToggle->setTooltip (showVoiceExports ? "Hide individual voice exports" : "Show individual voice exports");
}

void DravoAudioProcessorEditor::toggleVoiceExports()
{
    showVoiceExports = ! showVoiceExports;
    updateVoiceExportToggle();
    hoverHint = showVoiceExports ? "Hide individual voice exports" : "Show individual voice exports";
    layoutEditor();
}
