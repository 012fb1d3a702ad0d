#pragma once

#include "engine/AuditionQueue.h"
#include "engine/HostMidiNoteActivity.h"
#include "engine/SectionParameter.h"
#include "engine/SessionModel.h"
#include "engine/StepRenderer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <deque>
#include <optional>

// The plug-in instance the host's wrapper creates. Constructed and destroyed on the message
// thread; prepareToPlay, releaseResources and the state calls come from the host's calling
// thread; processBlock runs on the audio thread.
class DravoAudioProcessor : public juce::AudioProcessor
{
public:
    DravoAudioProcessor();
    ~DravoAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // --- Kit activation and change notices (message thread) ----------------------------------
    // Activates the profile in both models; when the playback model refuses it, the live model
    // goes back to its previous profile.
    bool activateDeviceProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered);
    void clearPreviewNotes();
    void reloadDeviceProfilesIfChanged();
    void notifyDeviceProfilesChanged (bool hostState);

    // Message thread: the editor's "Recent" list, most recent first, at most 10, no duplicates.
    void pushRecentPattern (int libraryIndex);
    std::deque<int> getRecentPatterns() const;

    // --- Section following -----------------------------------------------------------------
    struct SectionFollower
    {
        int playingSection = -1;
        int queuedSection = -1;
        bool advance = false;

        void reset (int index, int numSections, bool advanceThroughSections);
        void queue (int index, int numSections);
        void select (int index, int numSections);
    };

    // --- Members ---------------------------------------------------------------------------
    SectionParameter* sectionParameter = nullptr; // owned by the processor's parameter tree
    juce::AudioProcessorValueTreeState parameters;
    SessionModel liveModel;
    SessionModel playbackModel;
    std::atomic<uint64_t> noteCapture { 0 };
    Dravo::AuditionQueue auditionQueue;
    Dravo::HostMidiNoteActivity hostMidiActivity;

    std::atomic<juce::int64> stateChangeCounter { 0 };
    std::atomic<juce::int64> kitChangeCounter { 0 };
    std::atomic<juce::uint32> changeStampMs { 0 };

    // Published for the editor by the audio thread.
    std::atomic<double> scaledTempo { 120.0 };
    std::atomic<double> scaledPosition { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<int> playheadSection { -1 };
    std::atomic<int> playheadSlot { -1 }; // the editor writes -1 to make the audio thread reload
    std::atomic<float> slotProgress { 0.0f };
    std::atomic<float> sectionProgress { 0.0f };

    // Written by the editor, taken by the audio thread with an exchange against -1.
    std::atomic<int> requestedSection { -1 };
    std::atomic<int> requestedPlaybackMode { -1 };

    // Editor-facing state that outlives the editor window; guarded by editorStateLock, which the
    // audio thread never takes.
    juce::CriticalSection editorStateLock;
    juce::String selectedSectionName;
    int selectedPatternIndex = -1;
    int selectedChainSlot = 0;
    bool projectEdited = false;
    std::optional<SongMode::SectionedProject> dirtyProjectBaseline;

private:
    static bool isMidiEffectWrapper (juce::AudioProcessor::WrapperType);
    static BusesProperties busesForCurrentWrapper();

    void lookUpRawParameterValues();
    float rawValue (size_t index) const;
    float speedFactor() const;
    int muteMask() const;

    // Audio thread.
    bool followTransport (int numSamples, juce::MidiBuffer& midi);
    void publishStopped (juce::MidiBuffer& midi);
    // True when Auto-Advance located the section on the song's time line.
    bool followSectionsAtBlockStart (double ppq, double blockBeats);
    SessionModel& chooseSlotAt (double beat, bool located, bool exactStart, double blockEnd, double& pieceEnd);
    void advanceSectionsUntil (double beat);
    void loadPatternIntoPlaybackModel (const Dravo::PatternData& pattern);
    void renderPiece (SessionModel& model, const Dravo::RenderWindow& window, Dravo::RenderControls controls);
    Dravo::RenderRows collectRenderRows (SessionModel& model); // caller holds the model's lock

    std::array<std::atomic<float>*, 11> rawParameterValues {};

    // Transport and follower state; audio thread only.
    double lastBlockPosition = -1.0;
    double expectedNextPosition = -1.0;
    double lastWindowEnd = 0.0; // where the previous block's window ended on the scaled line
    float lastFactor = 0.0f;
    SectionFollower sectionFollower;
    double sectionStartBeat = 0.0;
    double locatedOffset = 0.0; // position within the section Auto-Advance located at block start
    int lastSectionParameterIndex = -1;

    Dravo::StepRenderer renderer;
    static constexpr int maxNotesPerRow = 128;
    std::array<std::array<int, maxNotesPerRow>, Dravo::numInstrumentRows> rowNotes {};

    std::deque<int> recentPatterns; // guarded by editorStateLock

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoAudioProcessor)
};
