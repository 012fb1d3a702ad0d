#pragma once

#include "HostTransport.h"
#include "HostedBusLayout.h"
#include "HostedMidiEvent.h"
#include "HostedParameterInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <vector>

// A VST3 host without a window: loads one plug-in from its bundle through JUCE's VST3 hosting,
// plays it block by block against a transport it controls, feeds it MIDI and collects the MIDI it
// sends back with absolute sample positions.
//
// Threads: JUCE's VST3 hosting wants loading, preparing, state, programs and every call that
// converts a value to or from text on the message thread; called from another thread, the text
// conversions take a MessageManagerLock and wait for a message loop that a console program never
// runs. The first host created in a process initialises JUCE, which makes the creating thread the
// message thread, so a program that creates its host on the main thread and stays there needs
// nothing else. No message loop has to run: parameter changes reach the plug-in's processor with
// the next block, and its edit controller when the state is read or written (JUCE's host flushes
// them there; its 60 Hz flush timer never fires here). processBlock() and the transport belong to
// one processing thread at a time (the message thread will do). setParameterNormalised() and
// getParameterNormalised() may be called from any thread.
class HeadlessPluginHost
{
public:
    HeadlessPluginHost();
    ~HeadlessPluginHost();

    HeadlessPluginHost (const HeadlessPluginHost&) = delete;
    HeadlessPluginHost& operator= (const HeadlessPluginHost&) = delete;

    //==============================================================================================
    // Loading. Message thread.

    // JUCE's VST3 loader wants the bundle folder as an absolute, normal path (juce::File asserts on
    // relative ones). This makes one from a relative path or one with "..", "." or trailing slashes.
    static juce::File normaliseBundlePath (const juce::String& path);

    // Replaces any loaded plug-in with the first plug-in class the bundle publishes. Fails with a
    // readable message when nothing loadable is there.
    juce::Result load (const juce::String& bundlePath);

    // Activates the plug-in for blocks of at most blockSize samples and sets the transport's rate.
    juce::Result prepare (double sampleRate, int blockSize);

    void unload();
    // The loaded plug-in, for opening its window (HostedPluginWindow); null before load().
    juce::AudioPluginInstance* getPlugin() const { return instance.get(); }

    const juce::PluginDescription& getDescription() const { return description; }
    juce::String getName() const { return description.name; }
    juce::String getVendor() const { return description.manufacturerName; }
    juce::String getVersion() const { return description.version; }
    HostedBusLayout getBusLayout() const;

    double getSampleRate() const { return sampleRate; }
    int getBlockSize() const { return blockSize; }

    //==============================================================================================
    // Parameters.

    // The VST3 parameter id that JUCE's VST3 wrapper publishes for a parameter's string id.
    static juce::uint32 vst3IdForParameterId (const juce::String& parameterId);

    // The plug-in's string ids, so that the host can name its parameters by them instead of by
    // their numeric VST3 ids. Message thread, before processing.
    void setKnownParameterIds (const juce::StringArray& parameterIds);

    // The plug-in's parameters in the plug-in's order, without the bypass parameter that a VST3
    // plug-in must publish (JUCE's wrapper adds one when the plug-in has none). Message thread.
    std::vector<HostedParameterInfo> getParameters() const;
    std::optional<HostedParameterInfo> getParameter (const juce::String& id) const;
    bool hasBypassParameter() const;

    // An id is a known string id, or a VST3 id in decimal. False when no parameter has that id,
    // or for a NaN, which is no value (nothing is set). The plug-in's processor sees the change
    // with the next processed block. Any thread.
    bool setParameterNormalised (const juce::String& id, float normalisedValue);
    // The same as a host that keeps to no range sends it: a value outside 0..1, an infinity or a
    // NaN reaches the plug-in as it is (Qtractor hands a stepped parameter its step number).
    bool sendParameterNormalisedUnchecked (const juce::String& id, float value);
    std::optional<float> getParameterNormalised (const juce::String& id) const;

    // A value in the plug-in's units, converted by the plug-in itself through its text parsing
    // (so it snaps to the parameter's own steps), or through the 0..1 range when the parameter's
    // texts are no numbers (switches show "On"/"Off": 0 and 1). False for a NaN. Message thread.
    bool setParameterValue (const juce::String& id, double value);
    bool setParameterText (const juce::String& id, const juce::String& text);

    //==============================================================================================
    // State and programs. Message thread.

    // Pending parameter changes reach the plug-in's processor only with a processed block: process
    // one after setting parameters and before reading the state.
    juce::MemoryBlock getState();
    void setState (const juce::MemoryBlock& state);

    juce::StringArray getProgramNames();
    int getNumPrograms() { return getProgramNames().size(); }

    //==============================================================================================
    // Transport, MIDI and processing. The processing thread.

    HostTransport& getTransport() { return transport; }

    // Delivers a message to the plug-in in the block that contains the position (samples counted
    // from the first processed sample). Positions already processed are never delivered.
    void scheduleIncomingMidi (const juce::MidiMessage& message, juce::int64 samplePosition);

    // Processes numSamples (at most the prepared block size; the rest is ignored) with the
    // scheduled MIDI of that stretch plus incomingMidi, whose positions are offsets in the block.
    void processBlock (int numSamples);
    void processBlock (int numSamples, const juce::MidiBuffer& incomingMidi);

    // Processes numSamples in blocks of the prepared size; the last block may be shorter.
    void processSamples (juce::int64 numSamples);

    juce::int64 getProcessedSamples() const { return processedSamples; }
    int getProcessedBlocks() const { return processedBlocks; }

    // Every message the plug-in sent since the last clear, in order, with absolute positions.
    const std::vector<HostedMidiEvent>& getOutputEvents() const { return outputEvents; }
    void clearOutputEvents() { outputEvents.clear(); }

    // The largest absolute sample value the plug-in wrote to any output channel so far.
    float getOutputPeak() const { return outputPeak; }

    // Writes the collected output to a Standard MIDI File at the transport's current tempo, ending
    // at the last processed sample with every note still sounding there closed.
    juce::Result writeMidiFile (const juce::File& file) const;

private:
    struct ParameterEntry
    {
        juce::AudioProcessorParameter* parameter = nullptr;
        juce::uint32 vst3Id = 0;
        juce::String knownId;
    };

    void indexParameters();
    const ParameterEntry* findEntry (const juce::String& id) const;
    HostedParameterInfo describe (const ParameterEntry& entry) const;
    void queueScheduledMidi (int numSamples);
    void collectOutput (const juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi);

    // First member: JUCE stays initialised until everything below is gone.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    bool prepared = false;
    double sampleRate = 0.0;
    int blockSize = 0;

    juce::StringArray knownParameterIds;
    std::vector<ParameterEntry> parameterEntries;

    HostTransport transport;
    juce::AudioBuffer<float> audioBuffer;
    juce::MidiBuffer midiBuffer;
    std::vector<HostedMidiEvent> scheduledMidi; // sorted by position
    size_t nextScheduledMidi = 0;
    std::vector<HostedMidiEvent> outputEvents;
    juce::int64 processedSamples = 0;
    int processedBlocks = 0;
    float outputPeak = 0.0f;
};
