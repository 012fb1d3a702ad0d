/*
 * Loads a VST3 module from a Linux bundle with dlopen and builds the plug-in from its factory: the
 * first audio-effect component, its edit controller, and a connection between the two. It then
 * registers Plugin as the component handler, processes output-only blocks, and feeds the host's
 * parameter moves in as input parameter changes. It reads back the note events and parameter
 * changes the plug-in reports. Plugin owns every SDK pointer and every record, and handler calls
 * may come from any thread, so the call log, the notices and the value map are touched only under
 * callsLock. load must succeed before any method that uses the controller, processor or component,
 * since each of them dereferences those pointers unchecked.
 */
#include "DirectVst3Host.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <public.sdk/source/common/memorystream.h>
#include <public.sdk/source/vst/hosting/hostclasses.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <utility>

using namespace Steinberg;

namespace
{
// Compares the raw bytes of a requested interface id with a known one; every queryInterface here
// is built on it.
bool sameIid (const TUID a, const FUID& b) { return std::memcmp (a, b.toTUID(), sizeof (TUID)) == 0; }

// The objects below live as long as the host; the plug-in's references do not own them.
#define DIRECT_HOST_UNOWNED_REFERENCES                                                                                                     \
    uint32 PLUGIN_API addRef() override { return 1; }                                                                                      \
    uint32 PLUGIN_API release() override { return 1; }

// One parameter's points for a block. addPoint appends in call order without sorting or merging,
// so two moves of the same parameter before a block give the plug-in two points at offset 0.
class ValueQueue : public Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Vst::ParamID parameterId) : id (parameterId) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, Vst::IParamValueQueue::iid) || sameIid (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    DIRECT_HOST_UNOWNED_REFERENCES

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        if (index < 0 || index >= (int32) points.size())
            return kResultFalse;
        sampleOffset = points[(size_t) index].first;
        value = points[(size_t) index].second;
        return kResultOk;
    }
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        // The index handed back is the position before the append, so the first point gets 0.
        index = (int32) points.size();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    Vst::ParamID id;
    std::vector<std::pair<int32, Vst::ParamValue>> points;
};

// Holds one queue per parameter id. It is used both as Plugin's incoming list, which is cleared
// after each block, and as the per-block outgoing list the plug-in writes into during process().
class Changes : public Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, Vst::IParameterChanges::iid) || sameIid (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    DIRECT_HOST_UNOWNED_REFERENCES

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }
    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        return index >= 0 && index < (int32) queues.size() ? queues[(size_t) index].get() : nullptr;
    }
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID& id, int32& index) override
    {
        // A linear search keeps ids unique: a second request for the same id returns the existing
        // queue and its index instead of adding another.
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->id == id)
            {
                index = (int32) i;
                return queues[i].get();
            }
        index = (int32) queues.size();
        queues.push_back (std::make_unique<ValueQueue> (id));
        return queues.back().get();
    }

    std::vector<std::unique_ptr<ValueQueue>> queues;
};

// A plain event list: processBlock hands an empty one in as input and collects the plug-in's
// output events in another.
class Events : public Vst::IEventList
{
public:
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, Vst::IEventList::iid) || sameIid (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    DIRECT_HOST_UNOWNED_REFERENCES

    int32 PLUGIN_API getEventCount() override { return (int32) events.size(); }
    tresult PLUGIN_API getEvent (int32 index, Vst::Event& e) override
    {
        if (index < 0 || index >= (int32) events.size())
            return kResultFalse;
        e = events[(size_t) index];
        return kResultOk;
    }
    tresult PLUGIN_API addEvent (Vst::Event& e) override
    {
        events.push_back (e);
        return kResultOk;
    }

    std::vector<Vst::Event> events;
};

// Copies a UTF-16 title unit by unit, stopping at the first zero or after 128 units.
juce::String titleOf (const Vst::String128 text)
{
    juce::String title;
    for (int i = 0; i < 128 && text[i] != 0; ++i)
        title += juce::String::charToString ((juce::juce_wchar) text[i]);
    return title;
}
} // namespace

// The host side of the plug-in: every SDK pointer, the component handler, and the records the
// public methods read. With the unowned-reference macro, the plug-in's addRef and release never
// free it, so its lifetime is that of DirectVst3Host.
struct DirectVst3Host::Plugin : public Vst::IComponentHandler, public Vst::IComponentHandler2
{
    // Teardown runs in reverse of load. Processing is stopped and the component deactivated before
    // the connection is cut. The handler is cleared before the controller terminates. ModuleExit
    // and dlclose come only after all plug-in objects are released. The null checks let a
    // half-finished load be torn down too.
    ~Plugin()
    {
        if (processor != nullptr)
            processor->setProcessing (false);
        if (component != nullptr)
            component->setActive (false);
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }
        if (controllerPoint != nullptr)
            controllerPoint->release();
        if (componentPoint != nullptr)
            componentPoint->release();
        if (processor != nullptr)
            processor->release();
        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
        if (factory != nullptr)
            factory->release();
        if (library != nullptr)
        {
            // ModuleExit is called only if the module exports it; its result is ignored.
            if (auto* exit = (bool (*)()) dlsym (library, "ModuleExit"))
                exit();
            dlclose (library);
        }
        application->release();
    }

    // Plugin has two FUnknown bases, so the casts pick which subobject pointer is returned;
    // FUnknown maps to the IComponentHandler one.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (sameIid (iid, Vst::IComponentHandler::iid) || sameIid (iid, FUnknown::iid))
        {
            *object = static_cast<Vst::IComponentHandler*> (this);
            return kResultOk;
        }
        if (sameIid (iid, Vst::IComponentHandler2::iid))
        {
            *object = static_cast<Vst::IComponentHandler2*> (this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    DIRECT_HOST_UNOWNED_REFERENCES

    void record (const juce::String& what)
    {
        const std::scoped_lock lock (callsLock);
        recorded.push_back ({ what, std::this_thread::get_id() });
    }

    void hear (Vst::ParamID id, const char* kind)
    {
        const auto title = titleFor (id);
        const std::scoped_lock lock (callsLock);
        notices.push_back ({ title, kind });
    }

    // Linear search of the title map; an id with no known title falls back to its number as text,
    // e.g. id 7 gives "7".
    juce::String titleFor (Vst::ParamID id) const
    {
        for (const auto& [title, known] : ids)
            if (known == id)
                return title;
        return juce::String (id);
    }

    // A host takes the plug-in's edit as the control's new value.
    tresult PLUGIN_API beginEdit (Vst::ParamID id) override
    {
        // For an untitled id this records text such as "beginEdit (7)".
        record ("beginEdit (" + titleFor (id) + ")");
        hear (id, "begin");
        return kResultOk;
    }
    tresult PLUGIN_API performEdit (Vst::ParamID id, Vst::ParamValue value) override
    {
        record ("performEdit (" + titleFor (id) + ")");
        hear (id, "change");
        // The lock is taken only after record and hear return, since both take the same
        // non-recursive mutex themselves.
        const std::scoped_lock lock (callsLock);
        values[id] = value;
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (Vst::ParamID id) override
    {
        record ("endEdit (" + titleFor (id) + ")");
        hear (id, "end");
        return kResultOk;
    }
    // Values changed: the host reads them all again from the controller.
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        record ("restartComponent (" + juce::String (flags) + ")");
        // Only the values-changed flag refreshes the host's view; any other flag is just recorded.
        // Each value is read from the controller outside the lock.
        if ((flags & Vst::kParamValuesChanged) != 0)
            for (const auto& [title, id] : ids)
            {
                const auto value = controller->getParamNormalized (id);
                const std::scoped_lock lock (callsLock);
                values[id] = value;
            }
        return kResultOk;
    }
    tresult PLUGIN_API setDirty (TBool) override
    {
        record ("setDirty");
        return kResultOk;
    }
    tresult PLUGIN_API requestOpenEditor (FIDString) override { return kNotImplemented; }
    tresult PLUGIN_API startGroupEdit() override { return kNotImplemented; }
    tresult PLUGIN_API finishGroupEdit() override { return kNotImplemented; }

    // Created with Plugin and released last in its destructor, after the module is closed.
    Vst::HostApplication* application = new Vst::HostApplication();
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    // Title to id, filled once in load; if two parameters share a title, the last one read wins.
    std::map<juce::String, Vst::ParamID> ids;
    mutable std::mutex callsLock;
    std::vector<Call> recorded;
    std::vector<std::pair<juce::String, juce::String>> notices;
    // The host's view of each parameter, in normalised terms, written from load, handler calls,
    // moveParameter and processBlock.
    std::map<Vst::ParamID, double> values;

    // Defaults until load overwrites blockSize.
    int blockSize = 512;
    double sampleRate = 48000.0;
    bool playing = false;
    juce::int64 position = 0;
    // One buffer of blockSize floats per output channel. channelPointers points into them and each
    // bus's AudioBusBuffers points into channelPointers, so none of these vectors may be resized
    // after load.
    std::vector<std::vector<float>> channels;
    std::vector<float*> channelPointers;
    std::vector<Vst::AudioBusBuffers> outputs;
    Changes incoming;
    // Pitches of note-on events with positive velocity, emptied by takeNotesPlayed.
    std::set<int> notes;
};

// The constructing thread is taken as the host's thread; handler calls from any other thread count
// as foreign.
DirectVst3Host::DirectVst3Host() : plugin (std::make_unique<Plugin>()), ownThread (std::this_thread::get_id()) {}

// Defined here, where Plugin is complete, so the unique_ptr can run Plugin's teardown.
DirectVst3Host::~DirectVst3Host() = default;

// Each early return leaves whatever was already created in Plugin; the destructor releases it.
juce::Result DirectVst3Host::load (const juce::File& bundle, int blockSize)
{
    auto& p = *plugin;
    p.blockSize = blockSize;
    // A bundle named X.vst3 resolves to X.vst3/Contents/x86_64-linux/X.so; only this layout is
    // tried.
    const auto module = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
    // RTLD_NOW resolves every symbol at open time, so a missing one fails here rather than
    // mid-test.
    p.library = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (p.library == nullptr)
        return juce::Result::fail ("cannot open " + module.getFullPathName() + ": " + juce::String (dlerror()));
    // ModuleEntry gets the library handle and must return true before the factory is used.
    if (auto* entry = (bool (*) (void*)) dlsym (p.library, "ModuleEntry"); entry == nullptr || ! entry (p.library))
        return juce::Result::fail ("ModuleEntry failed");
    auto* getFactory = (IPluginFactory * (*) ()) dlsym (p.library, "GetPluginFactory");
    p.factory = getFactory != nullptr ? getFactory() : nullptr;
    if (p.factory == nullptr)
        return juce::Result::fail ("no plug-in factory");

    // Takes the first class in the audio-effect category. A failed createInstance leaves component
    // null, so the search goes on.
    for (int32 i = 0; i < p.factory->countClasses() && p.component == nullptr; ++i)
    {
        PClassInfo info;
        if (p.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            p.factory->createInstance (info.cid, Vst::IComponent::iid, (void**) &p.component);
    }
    if (p.component == nullptr || p.component->initialize (p.application) != kResultOk)
        return juce::Result::fail ("no component");

    TUID controllerId;
    // Short-circuit order: the class id comes from the component, then the controller is created
    // and initialized with the same host application.
    if (p.component->getControllerClassId (controllerId) != kResultOk
        || p.factory->createInstance (controllerId, Vst::IEditController::iid, (void**) &p.controller) != kResultOk
        || p.controller == nullptr || p.controller->initialize (p.application) != kResultOk)
        return juce::Result::fail ("no edit controller");

    // The connection is optional: if either side lacks IConnectionPoint, the pair stays
    // unconnected.
    p.component->queryInterface (Vst::IConnectionPoint::iid, (void**) &p.componentPoint);
    p.controller->queryInterface (Vst::IConnectionPoint::iid, (void**) &p.controllerPoint);
    if (p.componentPoint != nullptr && p.controllerPoint != nullptr)
    {
        p.componentPoint->connect (p.controllerPoint);
        p.controllerPoint->connect (p.componentPoint);
    }
    // Set before the parameters are read and processing starts, so every later handler call is
    // recorded.
    p.controller->setComponentHandler (&p);

    // Reads each parameter's title and starting normalised value into the host's view.
    for (int32 i = 0; i < p.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info;
        if (p.controller->getParameterInfo (i, info) == kResultOk)
        {
            p.ids[titleOf (info.title)] = info.id;
            p.values[info.id] = p.controller->getParamNormalized (info.id);
        }
    }

    if (p.component->queryInterface (Vst::IAudioProcessor::iid, (void**) &p.processor) != kResultOk || p.processor == nullptr)
        return juce::Result::fail ("no audio processor");

    // Activates every output audio bus and sums its channels. For example, buses of 2 and 1
    // channels give channelCount 3 and perBus {2, 1}, so the buses point at channelPointers
    // entries 0 and 2.
    const auto outputBuses = p.component->getBusCount (Vst::kAudio, Vst::kOutput);
    size_t channelCount = 0;
    std::vector<int32> perBus;
    for (int32 bus = 0; bus < outputBuses; ++bus)
    {
        Vst::BusInfo info;
        p.component->getBusInfo (Vst::kAudio, Vst::kOutput, bus, info);
        p.component->activateBus (Vst::kAudio, Vst::kOutput, bus, true);
        perBus.push_back (info.channelCount);
        channelCount += (size_t) info.channelCount;
    }
    // Event buses on both sides are activated so note events can flow out and in.
    for (int32 bus = 0; bus < p.component->getBusCount (Vst::kEvent, Vst::kOutput); ++bus)
        p.component->activateBus (Vst::kEvent, Vst::kOutput, bus, true);
    for (int32 bus = 0; bus < p.component->getBusCount (Vst::kEvent, Vst::kInput); ++bus)
        p.component->activateBus (Vst::kEvent, Vst::kInput, bus, true);

    p.channels.assign (channelCount, std::vector<float> ((size_t) blockSize));
    for (auto& channel : p.channels)
        p.channelPointers.push_back (channel.data());
    size_t first = 0;
    for (const auto count : perBus)
    {
        Vst::AudioBusBuffers buffers;
        buffers.numChannels = count;
        buffers.silenceFlags = 0;
        buffers.channelBuffers32 = p.channelPointers.data() + first;
        p.outputs.push_back (buffers);
        first += (size_t) count;
    }

    // Realtime, 32-bit float, at most blockSize samples per call, at p.sampleRate.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, p.sampleRate };
    if (p.processor->setupProcessing (setup) != kResultOk)
        return juce::Result::fail ("setupProcessing failed");
    // Activation comes before setProcessing, the order the VST3 interfaces require.
    p.component->setActive (true);
    p.processor->setProcessing (true);
    return juce::Result::ok();
}

std::optional<juce::uint32> DirectVst3Host::idOf (const juce::String& title) const
{
    const auto found = plugin->ids.find (title);
    if (found == plugin->ids.end())
        return std::nullopt;
    return found->second;
}

// Empty for an unknown title.
std::optional<double> DirectVst3Host::hostValue (const juce::String& title) const
{
    const auto id = idOf (title);
    if (! id.has_value())
        return std::nullopt;
    const std::scoped_lock lock (plugin->callsLock);
    return plugin->values[*id];
}

// An unknown title is ignored. The controller gets the value at once; the processor gets a point
// at offset 0 in the incoming changes, delivered and cleared by the next processBlock.
void DirectVst3Host::moveParameter (const juce::String& title, double normalised)
{
    const auto id = idOf (title);
    if (! id.has_value())
        return;
    plugin->controller->setParamNormalized (*id, normalised);
    int32 index = 0;
    plugin->incoming.addParameterData (*id, index)->addPoint (0, normalised, index);
    const std::scoped_lock lock (plugin->callsLock);
    plugin->values[*id] = normalised;
}

// Only the component's state; the controller's own state is not saved.
juce::MemoryBlock DirectVst3Host::getState()
{
    MemoryStream stream;
    plugin->component->getState (&stream);
    return { stream.getData(), (size_t) stream.getSize() };
}

// Two streams over the same bytes, because each reader advances its own position; the controller
// learns the state through setComponentState.
void DirectVst3Host::setState (const juce::MemoryBlock& state)
{
    MemoryStream forComponent (const_cast<void*> (state.getData()), (TSize) state.getSize());
    plugin->component->setState (&forComponent);
    MemoryStream forController (const_cast<void*> (state.getData()), (TSize) state.getSize());
    plugin->controller->setComponentState (&forController);
}

void DirectVst3Host::setPlaying (bool shouldPlay) { plugin->playing = shouldPlay; }

// Runs one block with no audio inputs and an empty input event list; the output buffers are the
// ones laid out in load.
void DirectVst3Host::processBlock()
{
    auto& p = *plugin;
    Changes outgoing;
    Events outEvents, inEvents;

    Vst::ProcessContext context {};
    context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kProjectTimeMusicValid
        | Vst::ProcessContext::kBarPositionValid | (p.playing ? Vst::ProcessContext::kPlaying : 0);
    context.sampleRate = p.sampleRate;
    context.projectTimeSamples = p.position;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    // Quarter notes elapsed: at 48000 Hz and 120 bpm a quarter is 24000 samples. So position 60000
    // gives 2.5, and the bar start is floor(2.5 / 4) * 4 = 0; position 96000 gives 4.0 and bar 4.
    context.projectTimeMusic = (double) p.position / (p.sampleRate * 60.0 / context.tempo);
    context.barPositionMusic = std::floor (context.projectTimeMusic / 4.0) * 4.0;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = p.blockSize;
    data.numInputs = 0;
    data.numOutputs = (int32) p.outputs.size();
    data.outputs = p.outputs.data();
    data.inputParameterChanges = &p.incoming;
    data.outputParameterChanges = &outgoing;
    data.inputEvents = &inEvents;
    data.outputEvents = &outEvents;
    data.processContext = &context;
    p.processor->process (data);
    // Cleared after process so each host move reaches the processor exactly once.
    p.incoming.queues.clear();
    // The transport advances only while playing, so stopped blocks repeat the same position.
    if (p.playing)
        p.position += p.blockSize;

    // A note-on with velocity zero is not counted.
    for (const auto& event : outEvents.events)
        if (event.type == Vst::Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
            p.notes.insert (event.noteOn.pitch);

    // What the plug-in reported of its own parameters: the host's value, and the controller's.
    for (const auto& queue : outgoing.queues)
        if (! queue->points.empty())
        {
            // Each queue's last point is taken as the parameter's value for the block; it goes to
            // the controller and into the host's view, and is noted as "reported".
            const auto value = queue->points.back().second;
            p.hear (queue->id, "reported");
            p.controller->setParamNormalized (queue->id, value);
            const std::scoped_lock lock (p.callsLock);
            p.values[queue->id] = value;
        }
}

// Returns the collected pitches and leaves the set empty.
std::set<int> DirectVst3Host::takeNotesPlayed() { return std::exchange (plugin->notes, {}); }

std::vector<DirectVst3Host::Call> DirectVst3Host::calls() const
{
    const std::scoped_lock lock (plugin->callsLock);
    return plugin->recorded;
}

size_t DirectVst3Host::noticeCount() const
{
    const std::scoped_lock lock (plugin->callsLock);
    return plugin->notices.size();
}

// Groups notices from index from onward by title, in title order, each with its kinds in arrival
// order. For example, begin, change and end for one title give "Title: begin change end". A from
// at or past the end gives "nothing".
juce::String DirectVst3Host::noticesSince (size_t from) const
{
    std::map<juce::String, juce::StringArray> byTitle;
    {
        const std::scoped_lock lock (plugin->callsLock);
        // Only the copy is made under the lock; formatting happens after it is released.
        for (size_t i = from; i < plugin->notices.size(); ++i)
            byTitle[plugin->notices[i].first].add (plugin->notices[i].second);
    }
    juce::StringArray lines;
    for (const auto& [title, kinds] : byTitle)
        lines.add (title + ": " + kinds.joinIntoString (" "));
    return lines.isEmpty() ? juce::String ("nothing") : lines.joinIntoString ("; ");
}

juce::String DirectVst3Host::callsFromOtherThreads() const
{
    juce::StringArray lines;
    for (const auto& call : calls())
        if (call.thread != ownThread)
            lines.add (call.what);
    return lines.joinIntoString ("\n");
}

// Only the exact texts "setDirty" and "restartComponent (0)" are dropped; a restartComponent with
// any flag set is kept.
juce::String DirectVst3Host::editsFromOtherThreads() const
{
    juce::StringArray lines;
    for (const auto& call : calls())
        if (call.thread != ownThread && call.what != "setDirty" && call.what != "restartComponent (0)")
            lines.add (call.what);
    return lines.joinIntoString ("\n");
}

// Counts setDirty calls from every thread, the host's own included.
int DirectVst3Host::dirtyCount() const
{
    int count = 0;
    for (const auto& call : calls())
        if (call.what == "setDirty")
            ++count;
    return count;
}

// Parses the state with JUCE's binary XML reader and returns an empty map when the bytes are not
// in that form. Only four ids are kept; speed is divided by 4, so a stored 2.0 gives 0.5. Any
// other PARAM is skipped.
std::map<juce::String, double> DirectVst3Host::knobsInState (const juce::MemoryBlock& state)
{
    std::map<juce::String, double> knobs;
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    if (xml == nullptr)
        return knobs;
    if (const auto* tree = xml->getChildByName ("DravoAPVTS"))
        for (const auto* parameter : tree->getChildWithTagNameIterator ("PARAM"))
        {
            const auto id = parameter->getStringAttribute ("id");
            const auto value = parameter->getDoubleAttribute ("value");
            if (id == "speed")
                knobs[id] = value / 4.0;
            else if (id == "humanize" || id == "drift" || id == "chaos")
                knobs[id] = value;
        }
    return knobs;
}
