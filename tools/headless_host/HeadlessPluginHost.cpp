/*
 * Hosts one VST3 plug-in through JUCE without a window. load() creates the bundle's first plug-in
 * class and indexes its parameters, prepare() sizes the audio and MIDI buffers, and processBlock()
 * runs the plug-in one block at a time against the host's transport. Parameters are found through
 * an index that matches a known string id, its hashed VST3 id or the decimal VST3 id, and real
 * values are derived from the plug-in's own texts. Incoming MIDI waits in a position-sorted
 * schedule with a delivery cursor, and outgoing MIDI is stamped with absolute sample positions for
 * writeMidiFile(). load() must come before prepare(), and prepare() before any processing.
 */
#include "HeadlessPluginHost.h"
#include "OutputPeak.h"

#include "StandardMidiFileWriter.h"
#include "Vst3ProgramList.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>

namespace
{
// Hosted VST3 parameters cut their texts to the length asked for; 0 would give empty texts.
constexpr int maximumTextLength = 1024;

// Gives a value only when strtod consumes the whole trimmed text and the result is finite. For
// example, " -12.5 " gives -12.5, while "12.5 dB", "" and "inf" give nothing.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();
    if (trimmed.empty())
        return {};

    char* end = nullptr;
    const auto value = std::strtod (trimmed.c_str(), &end);
    // The end-pointer test refuses trailing text such as a unit. isfinite refuses "inf", "nan" and
    // overflowing exponents such as "1e999".
    if (end != trimmed.c_str() + trimmed.size() || ! std::isfinite (value))
        return {};

    return value;
}

// The real range of a parameter as the host sees it: from the plug-in's texts at both ends when
// they are numbers; for a stepped parameter with other texts (a switch, a list of choices) its
// step numbers, 0 to the VST3 step count the host read when it loaded the plug-in; else 0..1.
struct RealRange
{
    double minimum = 0.0;
    double maximum = 1.0;
    double step = 0.0;
    bool hasNumericTexts = false;
};

// Reads the plug-in's texts at normalised 0 and 1, and the step only for stepped parameters with
// more than one step. Example: a 5-step parameter showing "-24" and "24" gets -24..24 with step 48
// / 4 = 12. A 3-step choice with word texts gets 0..2 with step 1.
RealRange readRange (const juce::AudioProcessorParameter& parameter)
{
    RealRange range;
    const auto low = parseNumber (parameter.getText (0.0f, maximumTextLength));
    const auto high = parseNumber (parameter.getText (1.0f, maximumTextLength));
    range.hasNumericTexts = low.has_value() && high.has_value();

    const auto numSteps = parameter.getNumSteps();
    if (range.hasNumericTexts)
    {
        range.minimum = *low;
        range.maximum = *high;
    }
    else if (parameter.isDiscrete() && numSteps > 1)
        range.maximum = numSteps - 1;

    // Runs in both cases above, so numeric end texts also get a step when the parameter is
    // stepped.
    if (parameter.isDiscrete() && numSteps > 1)
        range.step = (range.maximum - range.minimum) / (numSteps - 1);

    return range;
}

// Prefers the plug-in's own text at this normalised point, so a parameter whose texts do not
// follow a straight line still reports what it shows. Otherwise it maps linearly and snaps to the
// nearest step. Example: range 0..2 with step 1 at 0.6 gives 1.2, which rounds to 1.
double realValueOf (const juce::AudioProcessorParameter& parameter, const RealRange& range, float normalised)
{
    // Even when both end texts parse, a text here that does not parse falls through to the linear
    // mapping below.
    if (range.hasNumericTexts)
        if (const auto value = parseNumber (parameter.getText (normalised, maximumTextLength)))
            return *value;

    const auto value = range.minimum + (double) normalised * (range.maximum - range.minimum);
    if (range.step <= 0.0)
        return value;

    return range.minimum + std::round ((value - range.minimum) / range.step) * range.step;
}

HostedBus describeBus (const juce::AudioProcessor::Bus& bus)
{
    return { bus.getName(), bus.getNumberOfChannels(), bus.getCurrentLayout().getDescription(), bus.isEnabled() };
}
} // namespace

HeadlessPluginHost::HeadlessPluginHost() = default;

// Releasing and destroying the instance here happens while every member is still alive. This
// includes the transport it holds as its play head, which is declared after the instance and so
// would otherwise be destroyed first.
HeadlessPluginHost::~HeadlessPluginHost() { unload(); }

//==================================================================================================
juce::File HeadlessPluginHost::normaliseBundlePath (const juce::String& path)
{
    namespace fs = std::filesystem;
    // The error_code overloads are used so that a path std::filesystem cannot handle gives an
    // empty File instead of throwing.
    std::error_code error;

    // juce::File expands "~/"; std::filesystem would take "~" for a folder name.
    const auto expanded = path.startsWithChar ('~') ? juce::File (path).getFullPathName() : path;
    auto absolute = fs::absolute (fs::path (expanded.toStdString()), error);
    if (error)
        return {};

    // weakly_canonical resolves ".", ".." and links for the part of the path that exists. On
    // error, a purely lexical normalisation is kept instead.
    auto normal = fs::weakly_canonical (absolute, error);
    if (error)
        normal = absolute.lexically_normal();

    auto text = juce::String (normal.string());
    // Keeps a lone "/" because the loop needs length > 1. Example: "/x/Plugin.vst3//" becomes
    // "/x/Plugin.vst3".
    while (text.length() > 1 && text.endsWithChar ('/'))
        text = text.dropLastCharacters (1);

    return juce::File (text);
}

// Unloading first means every failure below leaves the host with no plug-in. description and
// instance are assigned only after creation succeeds.
juce::Result HeadlessPluginHost::load (const juce::String& bundlePath)
{
    JUCE_ASSERT_MESSAGE_THREAD
    unload();

    const auto bundle = normaliseBundlePath (bundlePath);
    // An empty File is what normaliseBundlePath returns when the path cannot be made absolute.
    if (bundle == juce::File() || ! bundle.exists())
        return juce::Result::fail ("no VST3 bundle at " + bundlePath);

    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bundle.getFullPathName());
    if (types.isEmpty())
        return juce::Result::fail ("no VST3 plug-in could be loaded from " + bundle.getFullPathName());

    juce::String error;
    // The 48000 Hz rate and 512-sample block serve only to create the instance; prepare() sets the
    // values used for processing.
    auto created = format.createInstanceFromDescription (*types.getFirst(), 48000.0, 512, error);
    if (created == nullptr)
        return juce::Result::fail ("cannot create " + types.getFirst()->name + " from " + bundle.getFullPathName() + ": " + error);

    description = *types.getFirst();
    instance = std::move (created);
    // The plug-in reads tempo and position through this pointer, so the transport must outlive the
    // instance.
    instance->setPlayHead (&transport);
    // knownParameterIds survive unload(), so ids given before load() name the new plug-in's
    // parameters here.
    indexParameters();
    return juce::Result::ok();
}

juce::Result HeadlessPluginHost::prepare (double newSampleRate, int newBlockSize)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (instance == nullptr)
        return juce::Result::fail ("no plug-in loaded");

    if (newSampleRate <= 0.0 || newBlockSize <= 0)
        return juce::Result::fail ("sample rate and block size must be positive");

    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    transport.setSampleRate (sampleRate);

    // Calling prepare() again re-prepares the same instance with the new rate and block size.
    instance->prepareToPlay (sampleRate, blockSize);

    // One buffer is processed in place, so it needs the larger channel count, and at least one
    // channel. Example: stereo in and four outputs gives 4 channels.
    const auto numChannels = std::max ({ 1, instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels() });
    audioBuffer.setSize (numChannels, blockSize);
    // Reserves event storage up front. Each block clears the buffer without shrinking it.
    midiBuffer.ensureSize (4096);
    // processBlock() does nothing until this is set. unload() clears it.
    prepared = true;
    return juce::Result::ok();
}

// Does nothing when no plug-in is loaded. Counters, scheduled MIDI, collected output and the peak
// are kept across unload().
void HeadlessPluginHost::unload()
{
    if (instance == nullptr)
        return;

    JUCE_ASSERT_MESSAGE_THREAD
    instance->releaseResources();
    instance.reset();
    parameterEntries.clear();
    description = {};
    prepared = false;
}

// Returns an empty layout without a plug-in. Buses are listed in the plug-in's order, inputs in
// one list and outputs in the other.
HostedBusLayout HeadlessPluginHost::getBusLayout() const
{
    HostedBusLayout layout;
    if (instance == nullptr)
        return layout;

    for (int i = 0; i < instance->getBusCount (true); ++i)
        layout.inputs.push_back (describeBus (*instance->getBus (true, i)));

    for (int i = 0; i < instance->getBusCount (false); ++i)
        layout.outputs.push_back (describeBus (*instance->getBus (false, i)));

    layout.acceptsMidi = instance->acceptsMidi();
    layout.producesMidi = instance->producesMidi();
    return layout;
}

//==================================================================================================
juce::uint32 HeadlessPluginHost::vst3IdForParameterId (const juce::String& parameterId)
{
    // JUCE's VST3 wrapper hashes the string id and clears the top bit, which some hosts read as a
    // sign (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by default).
    return static_cast<juce::uint32> (parameterId.hashCode()) & 0x7fffffffu;
}

// Re-indexes at once, so an already loaded plug-in's entries pick up the new names.
void HeadlessPluginHost::setKnownParameterIds (const juce::StringArray& parameterIds)
{
    knownParameterIds = parameterIds;
    indexParameters();
}

// Rebuilds the index in the plug-in's parameter order and leaves out the bypass parameter. If
// several known ids hash to one VST3 id, the inner loop keeps the last of them.
void HeadlessPluginHost::indexParameters()
{
    parameterEntries.clear();
    if (instance == nullptr)
        return;

    const auto* bypass = instance->getBypassParameter();

    for (int i = 0; i < instance->getParameters().size(); ++i)
    {
        auto* parameter = instance->getHostedParameter (i);
        if (parameter == nullptr || parameter == bypass)
            continue;

        ParameterEntry entry;
        entry.parameter = parameter;
        // The parameter's id text is read as a decimal number and narrowed to 32 bits.
        entry.vst3Id = static_cast<juce::uint32> (parameter->getParameterID().getLargeIntValue());

        for (const auto& id : knownParameterIds)
            if (vst3IdForParameterId (id) == entry.vst3Id)
                entry.knownId = id;

        parameterEntries.push_back (entry);
    }
}

// Tries each entry in order and returns the first that matches by known id, by decimal VST3 id or
// by hashed string id. The empty-id guard keeps "" from matching every entry that has no known id.
// The returned pointer lives only until the next re-index.
const HeadlessPluginHost::ParameterEntry* HeadlessPluginHost::findEntry (const juce::String& id) const
{
    if (id.isEmpty())
        return nullptr;

    const auto hashedId = vst3IdForParameterId (id);

    for (const auto& entry : parameterEntries)
        if (entry.knownId == id || juce::String (entry.vst3Id) == id || entry.vst3Id == hashedId)
            return &entry;

    return nullptr;
}

HostedParameterInfo HeadlessPluginHost::describe (const ParameterEntry& entry) const
{
    const auto& parameter = *entry.parameter;
    const auto range = readRange (parameter);

    HostedParameterInfo info;
    // The reported id is the one findEntry accepts back: the known string id, or else the decimal
    // VST3 id.
    info.id = entry.knownId.isNotEmpty() ? entry.knownId : juce::String (entry.vst3Id);
    info.vst3Id = entry.vst3Id;
    info.name = parameter.getName (maximumTextLength);
    info.label = parameter.getLabel();
    info.minimum = range.minimum;
    info.maximum = range.maximum;
    info.step = range.step;
    info.isDiscrete = parameter.isDiscrete();
    info.isAutomatable = parameter.isAutomatable();

    info.defaultNormalised = parameter.getDefaultValue();
    info.defaultValue = realValueOf (parameter, range, info.defaultNormalised);
    info.defaultText = parameter.getText (info.defaultNormalised, maximumTextLength);

    info.currentNormalised = parameter.getValue();
    info.currentValue = realValueOf (parameter, range, info.currentNormalised);
    info.currentText = parameter.getText (info.currentNormalised, maximumTextLength);

    // Step texts are read at step / (steps - 1). Example: 3 steps are read at 0, 0.5 and 1.
    if (info.isDiscrete && parameter.getNumSteps() > 1)
        for (int step = 0; step < parameter.getNumSteps(); ++step)
            info.stepTexts.add (parameter.getText ((float) step / (float) (parameter.getNumSteps() - 1), maximumTextLength));
    return info;
}

std::vector<HostedParameterInfo> HeadlessPluginHost::getParameters() const
{
    std::vector<HostedParameterInfo> infos;
    for (const auto& entry : parameterEntries)
        infos.push_back (describe (entry));

    return infos;
}

std::optional<HostedParameterInfo> HeadlessPluginHost::getParameter (const juce::String& id) const
{
    if (const auto* entry = findEntry (id))
        return describe (*entry);

    return {};
}

bool HeadlessPluginHost::hasBypassParameter() const { return instance != nullptr && instance->getBypassParameter() != nullptr; }

// Clamps into 0..1, so 1.3 is sent as 1.0. NaN is refused first because it would pass jlimit
// unchanged.
bool HeadlessPluginHost::setParameterNormalised (const juce::String& id, float normalisedValue)
{
    // A NaN passes the clamp, and JUCE 7's hosting would keep it as the value it shows.
    const auto* entry = findEntry (id);
    if (entry == nullptr || std::isnan (normalisedValue))
        return false;

    entry->parameter->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalisedValue));
    return true;
}

bool HeadlessPluginHost::sendParameterNormalisedUnchecked (const juce::String& id, float value)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr)
        return false;

    entry->parameter->setValueNotifyingHost (value);
    return true;
}

std::optional<float> HeadlessPluginHost::getParameterNormalised (const juce::String& id) const
{
    if (const auto* entry = findEntry (id))
        return entry->parameter->getValue();

    return {};
}

// With numeric texts, the number goes as decimal text to the plug-in's parser through
// setParameterText. Otherwise it is mapped linearly, and a zero span maps to 0. Example: range
// 0..2 with value 1 gives 0.5, and value 5 gives 2.5, which is clamped to 1.
bool HeadlessPluginHost::setParameterValue (const juce::String& id, double value)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr || std::isnan (value))
        return false;

    const auto range = readRange (*entry->parameter);
    if (range.hasNumericTexts)
        return setParameterText (id, juce::String (value));

    const auto span = range.maximum - range.minimum;
    const auto normalised = span != 0.0 ? (value - range.minimum) / span : 0.0;
    return setParameterNormalised (id, (float) normalised);
}

bool HeadlessPluginHost::setParameterText (const juce::String& id, const juce::String& text)
{
    const auto* entry = findEntry (id);
    if (entry == nullptr)
        return false;

    // The parser's result still passes the NaN check and clamp of setParameterNormalised.
    return setParameterNormalised (id, entry->parameter->getValueForText (text));
}

//==================================================================================================
juce::MemoryBlock HeadlessPluginHost::getState()
{
    juce::MemoryBlock state;
    if (instance != nullptr)
        instance->getStateInformation (state);

    return state;
}

void HeadlessPluginHost::setState (const juce::MemoryBlock& state)
{
    if (instance != nullptr)
        instance->setStateInformation (state.getData(), (int) state.getSize());
}

// A plug-in that reports no programs through JUCE gets its names from Vst3ProgramList instead.
// getNumPrograms() counts whichever list is used.
juce::StringArray HeadlessPluginHost::getProgramNames()
{
    if (instance == nullptr)
        return {};

    if (instance->getNumPrograms() == 0)
        return Vst3ProgramList::readProgramNames (*instance);

    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));

    return names;
}

//==================================================================================================
void HeadlessPluginHost::scheduleIncomingMidi (const juce::MidiMessage& message, juce::int64 samplePosition)
{
    // Positions before the current block start were already played and are dropped.
    if (samplePosition < processedSamples)
        return;

    // Using upper_bound puts a new event after every event at the same position, so equal
    // positions keep the order they were scheduled in. The search starts at the cursor because
    // earlier entries are already delivered.
    const auto comesLater = [] (juce::int64 position, const HostedMidiEvent& event) { return position < event.samplePosition; };
    const auto first = scheduledMidi.begin() + (std::ptrdiff_t) nextScheduledMidi;
    scheduledMidi.insert (std::upper_bound (first, scheduledMidi.end(), samplePosition, comesLater), { samplePosition, message });
}

// Moves each scheduled event before the block's end into the block, as an offset from the block
// start, and advances the cursor so nothing is sent twice. Example: a block at 1024 of 512 samples
// takes an event at 1300 at offset 276, while one at 1536 waits for the next block.
void HeadlessPluginHost::queueScheduledMidi (int numSamples)
{
    const auto blockEnd = processedSamples + numSamples;

    for (; nextScheduledMidi < scheduledMidi.size(); ++nextScheduledMidi)
    {
        const auto& event = scheduledMidi[nextScheduledMidi];
        if (event.samplePosition >= blockEnd)
            return;

        midiBuffer.addEvent (event.message, (int) (event.samplePosition - processedSamples));
    }
}

void HeadlessPluginHost::processBlock (int numSamples) { processBlock (numSamples, {}); }

void HeadlessPluginHost::processBlock (int numSamples, const juce::MidiBuffer& incomingMidi)
{
    if (! prepared)
        return;

    // Samples beyond the prepared block size are dropped, not carried over.
    numSamples = std::min (numSamples, blockSize);
    if (numSamples <= 0)
        return;

    midiBuffer.clear();
    // Copies only incoming events with offsets below numSamples, without shifting them.
    midiBuffer.addEvents (incomingMidi, 0, numSamples, 0);
    queueScheduledMidi (numSamples);

    // Wraps the first numSamples of the prepared buffer without allocating. It is cleared so
    // inputs are silent and the last block's output is not played back in.
    juce::AudioBuffer<float> block (audioBuffer.getArrayOfWritePointers(), audioBuffer.getNumChannels(), numSamples);
    block.clear();

    // The plug-in replaces midiBuffer's contents with its own output, which collectOutput reads
    // next.
    instance->processBlock (block, midiBuffer);

    // Output is collected before the counters move, so event positions use this block's start. The
    // transport then advances so the next block sees its new position.
    collectOutput (block, midiBuffer);
    transport.advance (numSamples);
    processedSamples += numSamples;
    ++processedBlocks;
}

// Stops early if nothing is prepared. Example: 1200 samples at a block size of 512 run blocks of
// 512, 512 and 176.
void HeadlessPluginHost::processSamples (juce::int64 numSamples)
{
    while (prepared && numSamples > 0)
    {
        const auto length = (int) std::min<juce::int64> (numSamples, blockSize);
        processBlock (length);
        numSamples -= length;
    }
}

// The running peak is passed into loudestOutput, and its result is kept. Each event's absolute
// position is the block start plus its offset. Example: offset 10 in a block starting at 2048
// gives 2058, which is also stored as the timestamp.
void HeadlessPluginHost::collectOutput (const juce::AudioBuffer<float>& block, const juce::MidiBuffer& midi)
{
    outputPeak = loudestOutput (block, outputPeak);

    for (const auto metadata : midi)
    {
        const auto position = processedSamples + metadata.samplePosition;
        auto message = metadata.getMessage();
        message.setTimeStamp ((double) position);
        outputEvents.push_back ({ position, message });
    }
}

juce::Result HeadlessPluginHost::writeMidiFile (const juce::File& file) const
{
    // The file uses the rate from the last prepare() and the transport's tempo at the time of the
    // call, and it ends at the samples processed so far.
    return StandardMidiFileWriter (sampleRate, transport.getTempo()).write (outputEvents, processedSamples, file);
}
