#include "editor/DravoAudioProcessorEditor.h"

#include "engine/processor/DravoAudioProcessor.h"

namespace
{
constexpr int refreshMs = 33;
constexpr juce::uint32 mcpMessageMs = 2500;
constexpr int statusHeight = 28;
} // namespace

DravoAudioProcessorEditor::DravoAudioProcessorEditor (DravoAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner), dravo (owner), controls (owner)
{
    addAndMakeVisible (controls);
    addAndMakeVisible (status);
    status.setColour (juce::Label::textColourId, juce::Colour (0xffcad3f5));
    seenStateChanges = dravo.stateChangeCounter.load();
    seenKitChanges = dravo.kitChangeCounter.load();
    setSize (juce::jmax (480, controls.getWidth()), controls.getHeight() + statusHeight);
    timerCallback();
    startTimer (refreshMs);
}

DravoAudioProcessorEditor::~DravoAudioProcessorEditor() { stopTimer(); }

void DravoAudioProcessorEditor::resized()
{
    auto area = getLocalBounds();
    status.setBounds (area.removeFromBottom (statusHeight).reduced (6, 2));
    controls.setBounds (area);
}

void DravoAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff181926)); }

juce::String DravoAudioProcessorEditor::describePlayback() const
{
    if (! dravo.hostPlaying.load())
        return "Stopped";

    const int section = dravo.playheadSection.load();
    if (section < 0)
        return "Playing the live pattern";

    return "Playing " + dravo.liveModel.getSectionName (section) + ", slot " + juce::String (dravo.playheadSlot.load() + 1) + " ("
         + juce::String (juce::roundToInt (dravo.sectionProgress.load() * 100.0f)) + "%)";
}

void DravoAudioProcessorEditor::timerCallback()
{
    seenStateChanges = dravo.stateChangeCounter.load();
    seenKitChanges = dravo.kitChangeCounter.load();

    const auto stamp = dravo.changeStampMs.load();
    const bool recentMcpChange = stamp != 0 && juce::Time::getMillisecondCounter() - stamp < mcpMessageMs;
    status.setText (recentMcpChange ? juce::String ("Status: Updated by Zavrok MCP") : "Status: " + describePlayback(),
                    juce::dontSendNotification);
}
