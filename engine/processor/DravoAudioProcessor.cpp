#include "engine/processor/DravoAudioProcessor.h"
#include "engine/pattern/SpeedTable.h"
#include "engine/song/SectionKnobs.h"

#include "engine/processor/EditorWindowFactory.h"
#include "engine/processor/OnOffParameter.h"
#include "engine/processor/ParameterIds.h"
#include "engine/processor/ServiceWiring.h"
#include "engine/processor/SteppedParameter.h"
#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/StaleTemporaryFiles.h"

#include <cmath>

namespace
{
constexpr int parameterVersionHint = 1;
constexpr size_t maxRecentPatterns = 10;

juce::ParameterID idOf (const char* id) { return { id, parameterVersionHint }; }

// JUCE 7 passes a NaN from a host (a normalised value, or a text such as "nan") or from a state
// ("value" of a PARAM) through every conversion unchanged: the parameter would show "nan", save
// and reload it, and the audio thread would round it to an int (undefined). Every conversion of
// the float parameters ends in their snap function, so a NaN there becomes the default.
// Infinities are clamped to the range like any other value.

// A continuous parameter holds the value a host writes as it is. Snapped to its steps, it would
// read back after a reload as something else than the host wrote and still shows (0.4567 as
// 0.46, and even 0.3 as 0.29999998 from the float steps). The step stays in the range for the
// window's knob, which moves in it, and for the value texts.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, float maximum, float step, float defaultValue)
{
    juce::NormalisableRange<float> range (0.0f, maximum, nullptr, nullptr, [defaultValue] (float start, float end, float value) {
        return std::isnan (value) ? defaultValue : juce::jlimit (start, end, value);
    });
    range.interval = step;
    return std::make_unique<juce::AudioParameterFloat> (idOf (id), name, range, defaultValue);
}

// Whole positions from 0 to the last name, published to hosts as that many steps. Hosts show and
// take the names; the value stays the position, so automation and saved states keep their meaning.
// A number typed into a host is still read as a position.
std::unique_ptr<SteppedParameter> makeNamedSteps (const char* id, const char* name, const juce::StringArray& names, float defaultValue)
{
    const auto maximum = (float) (names.size() - 1);
    juce::NormalisableRange<float> range (0.0f, maximum, nullptr, nullptr, [defaultValue] (float start, float end, float value) {
        return std::isnan (value) ? defaultValue : juce::jlimit (start, end, std::round (value));
    });
    range.interval = 1.0f;
    const auto attributes = juce::AudioParameterFloatAttributes()
                                .withStringFromValueFunction ([names, defaultValue] (float value, int) {
                                    const auto position = std::isfinite (value) ? std::round (value) : defaultValue;
                                    return names[(int) juce::jlimit (0.0f, (float) (names.size() - 1), position)];
                                })
                                .withValueFromStringFunction ([names] (const juce::String& text) {
                                    const auto trimmed = text.trim();
                                    for (int i = 0; i < names.size(); ++i)
                                        if (trimmed.equalsIgnoreCase (names[i]))
                                            return (float) i;
                                    return trimmed.getFloatValue();
                                });
    return std::make_unique<SteppedParameter> (idOf (id), name, range, defaultValue, attributes);
}

static_assert (Dravo::speedTable.size() == SongMode::maxSpeedIndex + 1, "Speed's positions are the speed table's");

juce::StringArray speedNames()
{
    juce::StringArray names;
    for (const auto& speed : Dravo::speedTable)
        names.add (speed.text);
    return names;
}

std::unique_ptr<OnOffParameter> makeBool (const char* id, const char* name)
{
    return std::make_unique<OnOffParameter> (idOf (id), name, false);
}
} // namespace

DravoAudioProcessor::DravoAudioProcessor() : DravoAudioProcessor (Dravo::ServiceWiring::compiledServiceBaseUrl()) {}

DravoAudioProcessor::DravoAudioProcessor (const juce::String& serviceBaseUrl)
    : juce::AudioProcessor (busesForCurrentWrapper()), parameters (*this, nullptr, "DravoAPVTS", createParameterLayout()),
      updateChecker (Dravo::ServiceWiring::updateCheckerConfig (serviceBaseUrl)),
      telemetryClient (Dravo::ServiceWiring::telemetryConfig (serviceBaseUrl, wrapperType, [this] { return hostNameForTelemetry(); }))
{
    auto section = std::make_unique<SectionParameter> (liveModel);
    sectionParameter = section.get();
    addParameter (section.release());

    liveModel.onSectionListChanged
        = [this] { hostNotices.tell (juce::AudioProcessorListener::ChangeDetails().withParameterInfoChanged (true)); };
    liveModel.onPlaybackSourceChanged = [this] {
        if (! songPublishHeld.load())
            preparePlayback();
    };

    if (const auto startupKit = liveModel.profileStore.readStartupProfileId(); startupKit.isNotEmpty())
        activateDeviceProfile (startupKit, false, false);

    SongMode::SongChain chain;
    chain.patterns.push_back (liveModel.getLivePattern());
    liveModel.setActiveSectionPatterns (chain);
    selectedPatternIndex = -1;
    selectedSectionName = liveModel.getSectionName (0);
    selectedChainSlot = 0;

    sectionParameter->setValue (0.0f);
    lookUpRawParameterValues();
    // An open window follows at its own refresh, where it also keeps the move out of its undo
    // history; followed here as well, the window would find the change already taken.
    if (auto* fill = parameters.getParameter (Dravo::ParameterIds::fillMode))
        fillFollower = std::make_unique<FillParameterFollower> (*fill, [this] {
            if (openWindows == 0)
                followFillParameter();
        });
    sectionModeFollower = std::make_unique<FillParameterFollower> (*sectionParameter, [this] {
        if (openWindows == 0)
            followSectionMode();
    });
    std::array<juce::AudioProcessorParameter*, HostSectionFollower::numKnobs> knobs {};
    for (size_t i = 0; i < SongMode::numSectionKnobs; ++i)
    {
        knobs[i] = knobParameters[i] = parameters.getParameter (SongMode::sectionKnobs[i].id);
        knobFloats[i] = dynamic_cast<juce::AudioParameterFloat*> (knobParameters[i]);
        blockParameters.knobs[i] = storedKnobValue (i);
    }
    // What a first block plays should a hand-over be under way just then.
    blockParameters.section = sectionParameter->getValue();
    hostSectionFollower = std::make_unique<HostSectionFollower> (*sectionParameter, knobs, [this] { followHostSection (true); });
    preparePlayback();
    // No file holds this song; it is what a new window counts as saved.
    startSongFingerprint = songFingerprint();
    openProject.savedSongHash = startSongFingerprint;
    keepSavedSong();
    hostStateWatch = std::make_unique<Dravo::HostStateWatch> (
        *this, [this] { hostNotices.tell (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true)); });
    zavrok::platform::removeOurStaleTemporaryFilesOnce(); // left by writers killed in earlier runs
    startMcpBridge();
    updateChecker.start();
}

DravoAudioProcessor::~DravoAudioProcessor()
{
    selfForMessages.reset();
    hostStateWatch.reset();
    fillFollower.reset();
    sectionModeFollower.reset();
    hostSectionFollower.reset();
    liveModel.onPlaybackSourceChanged = nullptr;
    liveModel.onSectionListChanged = nullptr;
}

juce::AudioProcessorValueTreeState::ParameterLayout DravoAudioProcessor::createParameterLayout()
{
    using namespace Dravo::ParameterIds;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Hosts number the parameters in this order: the knobs first, in their places. Their ranges
    // are the section's; a stepped knob's steps are the speed table's, shown by name.
    for (int place = 0; place < (int) SongMode::numSectionKnobs; ++place)
    {
        const auto& knob = SongMode::sectionKnobs[SongMode::knobAtHostPlace (place)];
        if (knob.wholeSteps)
            layout.add (makeNamedSteps (knob.id, knob.label, speedNames(), knob.defaultValue));
        else
            layout.add (makeFloat (knob.id, knob.label, knob.maximum, knob.interval, knob.defaultValue));
    }
    layout.add (makeBool (fillMode, "Chaotic Fill"), makeBool (muteBD, "Mute Kick"), makeBool (muteSN, "Mute Snare"),
                makeBool (muteD1, "Mute Drum 1"), makeBool (muteD2, "Mute Drum 2"), makeBool (muteCH, "Mute Cl. Hat"),
                makeBool (muteOH, "Mute Op. Hat"));
    return layout;
}

void DravoAudioProcessor::lookUpRawParameterValues()
{
    using namespace Dravo::ParameterIds;
    static_assert (firstMuteRawValue + std::size (mutes) == std::tuple_size_v<decltype (rawParameterValues)>);
    rawParameterValues[fillRawValue] = parameters.getRawParameterValue (fillMode);
    for (size_t row = 0; row < std::size (mutes); ++row)
        rawParameterValues[firstMuteRawValue + row] = parameters.getRawParameterValue (mutes[row]);
}

float DravoAudioProcessor::rawValue (size_t index) const
{
    const auto* value = rawParameterValues[index];
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

int DravoAudioProcessor::muteMask() const
{
    int mask = 0;
    for (size_t row = 0; row < (size_t) Dravo::numInstrumentRows; ++row)
        if (rawValue (firstMuteRawValue + row) > 0.5f)
            mask |= 1 << row;
    return mask;
}

bool DravoAudioProcessor::isMidiEffectWrapper (juce::AudioProcessor::WrapperType type)
{
    // The wrappers that give the plug-in an audio bus; every other one plays it as a MIDI effect.
    return type != wrapperType_Undefined && type != wrapperType_VST3 && type != wrapperType_AudioUnit && type != wrapperType_AudioUnitv3
        && type != wrapperType_Standalone;
}

juce::AudioProcessor::BusesProperties DravoAudioProcessor::busesForCurrentWrapper()
{
    if (isMidiEffectWrapper (juce::PluginHostType::jucePlugInClientCurrentWrapperType))
        return BusesProperties();

    return BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true);
}

const juce::String DravoAudioProcessor::getName() const { return "Dravo"; }

void DravoAudioProcessor::prepareToPlay (double sampleRate, int)
{
    telemetryClient.setUsageThreshold (sampleRate);
    auditionQueue.cancelAll();
    hostMidiActivity.reset();
    clock.reset();
    playheadSection.store (-1, std::memory_order_relaxed);
    playheadSlot.store (-1, std::memory_order_relaxed);
    slotProgress.store (0.0f, std::memory_order_relaxed);
    renderer.prepare();
    // A block writes at most the renderer's events as note-ons, the notes sounding before it and
    // those it starts as note-offs, and the audition's notes; JUCE keeps a short message in 9
    // bytes. Twice that leaves room for the host's incoming events.
    constexpr size_t messagesPerBlock = 2 * Dravo::StepRenderer::eventCapacity + 2 * Dravo::StepRenderer::soundingCapacity;
    blockMidi.prepare (2 * 9 * messagesPerBlock);
    passThrough.prepare (Dravo::StepRenderer::hostEventLimit, 64 * 1024);
    endSoundingNotesFirst = true;
}

void DravoAudioProcessor::releaseResources()
{
    endSoundingNotesFirst = true;
    auditionQueue.cancelAll();
    hostMidiActivity.reset();
}

bool DravoAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (isMidiEffect())
        return layouts.getMainInputChannels() == 0 && layouts.getMainOutputChannels() == 0;

    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

// Double precision is not supported; the host falls back to float processing.
void DravoAudioProcessor::processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) {}

bool DravoAudioProcessor::acceptsMidi() const { return true; }
bool DravoAudioProcessor::producesMidi() const { return true; }
bool DravoAudioProcessor::isMidiEffect() const { return isMidiEffectWrapper (wrapperType); }
double DravoAudioProcessor::getTailLengthSeconds() const { return 0.0; }

bool DravoAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* DravoAudioProcessor::createEditor()
{
    // Opening the window reads the settings several times: all its lock waits share one bound.
    const zavrok::platform::LockWaitBudget opening;
    return createEditorWindow (*this);
}

// One program. Validators refuse an empty program name, so it is called "Default".
int DravoAudioProcessor::getNumPrograms() { return 1; }
int DravoAudioProcessor::getCurrentProgram() { return 0; }
void DravoAudioProcessor::setCurrentProgram (int) {}
const juce::String DravoAudioProcessor::getProgramName (int) { return "Default"; }
void DravoAudioProcessor::changeProgramName (int, const juce::String&) {}

void DravoAudioProcessor::pushRecentPattern (int libraryIndex)
{
    const juce::ScopedLock scoped (editorStateLock);
    recentPatterns.erase (std::remove (recentPatterns.begin(), recentPatterns.end(), libraryIndex), recentPatterns.end());
    recentPatterns.push_front (libraryIndex);
    while (recentPatterns.size() > maxRecentPatterns)
        recentPatterns.pop_back();
}

std::deque<int> DravoAudioProcessor::getRecentPatterns() const
{
    const juce::ScopedLock scoped (editorStateLock);
    return recentPatterns;
}

void DravoAudioProcessor::clearRecentPatterns()
{
    const juce::ScopedLock scoped (editorStateLock);
    recentPatterns.clear();
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new DravoAudioProcessor(); }
