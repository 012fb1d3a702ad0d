// Export, validation and apply of portable projects: the song that the MCP bridge and the
// editor's project files exchange with the instance. Message thread.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/processor/ParameterIds.h"
#include "engine/exchange/PortableProject.h"

namespace
{
// The first failure's message, or empty. When `out` is given and the candidate passes, it
// receives the project that the sections reader made of it.
juce::String checkPortableProject (const juce::var& candidate, SongMode::SectionedProject* out)
{
    if (candidate.getDynamicObject() == nullptr)
        return "Portable Dravo project must be an object";
    if (SongMode::containsRoutingKeys (candidate))
        return "Portable Dravo projects cannot change output routing";
    if (auto error = SongMode::validatePortableProjectShape (candidate); error.isNotEmpty())
        return error;

    // Read from the tree itself: the shape check has left only integers, names and step texts,
    // which a JSON text would carry unchanged. Writing the song out and parsing it again cost two
    // parses of the whole song, in the check and again in the apply.
    SongMode::SectionedProject project;
    juce::String error;
    if (! SongMode::readSectionedProject (project, candidate, error))
        return error;

    if (out != nullptr)
        *out = std::move (project);
    return {};
}

juce::Result resultOf (const juce::String& error) { return error.isEmpty() ? juce::Result::ok() : juce::Result::fail (error); }

// The output routing that an applied project must not change.
struct InstanceRouting
{
    juce::String profileId;
    int octaveOffset = 0;
    SessionModel::NoteLayerMap noteLayers;
    std::map<int, int> channels;
};

InstanceRouting rememberRouting (SessionModel& model)
{
    return { model.getActiveProfileId(), model.octaveOffset.load (std::memory_order_relaxed), model.getNoteLayers(),
             model.getInstrumentChannels() };
}

void restoreRouting (SessionModel& model, const InstanceRouting& routing)
{
    model.activateProfile (routing.profileId, false, false);
    model.setOctaveOffset (routing.octaveOffset);
    model.setNoteLayers (routing.noteLayers);
    model.setInstrumentChannels (routing.channels);
}

void setPlainValueNotifyingHost (juce::AudioProcessorValueTreeState& parameters, const char* id, float plainValue)
{
    if (auto* parameter = parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

// Through the notifying path: the parameter state only takes values its listeners hear about, so
// a plain setValue would leave the audio thread and the saved state with the fill still on.
void clearFillParameter (juce::AudioProcessorValueTreeState& parameters)
{
    if (auto* parameter = parameters.getParameter (Dravo::ParameterIds::fillMode))
        parameter->setValueNotifyingHost (0.0f);
}

void setSectionParameters (juce::AudioProcessorValueTreeState& parameters, const SongMode::Section& section)
{
    using namespace Dravo::ParameterIds;
    setPlainValueNotifyingHost (parameters, speed, (float) juce::jlimit (0, SongMode::maxSpeedIndex, section.speed));
    setPlainValueNotifyingHost (parameters, humanize, juce::jlimit (0.0f, 1.0f, section.humanize));
    setPlainValueNotifyingHost (parameters, drift, juce::jlimit (0.0f, 1.0f, section.drift));
    setPlainValueNotifyingHost (parameters, chaos, juce::jlimit (0.0f, 1.0f, section.chaos));
}
} // namespace

juce::var DravoAudioProcessor::exportPortableProject() { return SongMode::buildPortableProjectVar (liveModel.getSectionedProject()); }

juce::Result DravoAudioProcessor::validatePortableProject (const juce::var& candidate)
{
    return resultOf (checkPortableProject (candidate, nullptr));
}

juce::Result DravoAudioProcessor::readPortableProject (const juce::var& candidate, SongMode::SectionedProject& song)
{
    return resultOf (checkPortableProject (candidate, &song));
}

juce::Result DravoAudioProcessor::applyPortableProject (const juce::var& candidate)
{
    SongMode::SectionedProject project;
    if (auto error = checkPortableProject (candidate, &project); error.isNotEmpty())
        return juce::Result::fail (error);
    return applyCheckedProject (std::move (project));
}

juce::Result DravoAudioProcessor::applyCheckedProject (SongMode::SectionedProject project)
{
    const auto routing = rememberRouting (liveModel);
    SongMode::stripRouting (project);
    project.normalise();
    liveModel.setFillMode (false);

    const auto activeIndex = project.clampedActiveSectionIndex();
    const auto& activeSection = project.sections[(size_t) activeIndex];
    const auto numSections = (int) project.sections.size();

    clearPreviewNotes();
    clearFillParameter (parameters);
    setSectionParameters (parameters, activeSection);

    liveModel.setSectionedProject (project);

    const bool advance = project.sectionPlaybackMode == SongMode::advanceSections;
    if (sectionParameter != nullptr)
        sectionParameter->setValueNotifyingHost (sectionParameter->valueForIndex (advance ? numSections : activeIndex));

    if (! activeSection.sequence.patterns.empty())
        liveModel.loadPattern (activeSection.sequence.patterns.front());

    restoreRouting (liveModel, routing);
    liveModel.clearClockDivisions();

    {
        const juce::ScopedLock scoped (editorStateLock);
        selectedSectionName = activeSection.name;
        selectedPatternIndex = -1;
        selectedChainSlot = 0;
        projectEdited = false;
        dirtyProjectBaseline.reset();
    }

    playheadSection.store (-1, std::memory_order_relaxed);
    playheadSlot.store (-1, std::memory_order_relaxed);
    slotProgress.store (0.0f, std::memory_order_relaxed);
    stateChangeCounter.fetch_add (1);
    return juce::Result::ok();
}
