// What the processor hands the MCP bridge: its song through the portable project, a description
// of the instance, the change notice and the output-profile tools. The bridge calls all of them
// on the message thread, one at a time, and is destroyed before the session models.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/song/HostMoveCarry.h"

#include <memory>
#include <optional>

namespace
{
const char* const productName = "Dravo";
const char* const productVersion = DRAVO_VERSION;

// The bridge checks a candidate and applies that very value right after (a set_json) or at the
// commit of its transaction, and never changes a value it has handed over; the check reads no
// processor state. So the song read from a candidate that passed is kept with it, and the apply
// of the same value takes that song instead of checking and reading a megabyte of song again.
struct CheckedCandidate
{
    juce::var candidate; // held, so that no other value can take its place at the same address
    SongMode::SectionedProject song;
};

// The section names of the live song as a normalised copy would hold them, copied alone (the
// bridge asks for the description at every change and presence refresh; the song's patterns can
// be megabytes).
SongMode::SectionedProject sectionNamesOf (SessionModel& model)
{
    SongMode::SectionedProject names;
    {
        const juce::SpinLock::ScopedLockType lock (model.lock);
        names.activeSectionIndex = model.project.activeSectionIndex;
        names.sections.resize (model.project.sections.size());
        for (size_t i = 0; i < names.sections.size(); ++i)
            names.sections[i].name = model.project.sections[i].name;
    }
    names.normalise();
    return names;
}

// Whether the section active in `read` stands in `sent` where it stood, as the matching of
// sections by identity would find it, told from the names alone (a candidate that passed the check
// has canonical names): each name once in either song, and the active section's name the same at
// its index, or every other section's name the same at its own. Songs are read only when this
// cannot tell.
bool activeSectionStaysByName (const juce::var& read, const juce::var& sent)
{
    const auto namesOf = [] (const juce::var& song, juce::StringArray& names) {
        const auto* sections = song["sections"].getArray();
        if (sections == nullptr)
            return false;
        for (const auto& section : *sections)
        {
            if (! section["name"].isString())
                return false;
            names.add (section["name"].toString());
        }
        auto once = names;
        once.removeDuplicates (false);
        return once.size() == names.size();
    };
    juce::StringArray was, now;
    const auto active = read["activeSectionIndex"];
    if (! namesOf (read, was) || ! namesOf (sent, now) || ! active.isInt() || ! juce::isPositiveAndBelow ((int) active, was.size()))
        return false;
    const int at = (int) active;
    if (at < now.size() && was[at] == now[at])
        return true;
    if (was.size() != now.size())
        return false;
    for (int i = 0; i < was.size(); ++i)
        if (i != at && was[i] != now[i])
            return false;
    return true;
}
} // namespace

zavrok::McpPluginBridge::Description DravoAudioProcessor::describeForMcp()
{
    reloadDeviceProfilesIfChanged();
    const auto song = sectionNamesOf (liveModel);

    zavrok::McpPluginBridge::Description description;
    description.product = productName;
    description.pluginVersion = productVersion;
    description.sectionCount = (int) song.sections.size();
    if (! song.sections.empty())
        description.activeSectionName = song.sections[(size_t) song.clampedActiveSectionIndex()].name;
    description.writable = true;
    return description;
}

void DravoAudioProcessor::startMcpBridge()
{
    auto checked = std::make_shared<std::optional<CheckedCandidate>>();

    zavrok::McpPluginBridge::Config config;
    config.exportJson = [this] { return exportPortableProject(); };
    config.validateJson = [checked] (const juce::var& project) {
        checked->reset();
        SongMode::SectionedProject song;
        auto result = readPortableProject (project, song);
        if (result.wasOk())
            checked->emplace (CheckedCandidate { project, std::move (song) });
        return result;
    };
    config.applyJson = [this, checked] (const juce::var& project) {
        std::optional<CheckedCandidate> taken;
        taken.swap (*checked);
        if (taken.has_value() && project.getDynamicObject() != nullptr && taken->candidate.getDynamicObject() == project.getDynamicObject())
            return applyCheckedProject (std::move (taken->song), ProjectApply::assistantChange);
        return applyPortableProject (project, ProjectApply::assistantChange);
    };
    // An assistant that inserts, removes or moves sections around the section that plays, leaving
    // activeSectionIndex as it read it, keeps that section playing: the index follows it in the
    // candidate, before the bridge fingerprints, applies and verifies it, so "Section" moves once
    // to its new step and the answer shows the index the song then has.
    config.settleCandidate = [checked] (const juce::var& current, const juce::var& candidate) {
        auto* object = candidate.getDynamicObject();
        if (object == nullptr || (juce::int64) current["activeSectionIndex"] != (juce::int64) candidate["activeSectionIndex"]
            || activeSectionStaysByName (current, candidate))
            return false;
        SongMode::SectionedProject read, sent;
        if (readPortableProject (current, read).failed())
            return false;
        const bool readAlready = checked->has_value() && (*checked)->candidate.getDynamicObject() == object;
        if (! readAlready && readPortableProject (candidate, sent).failed())
            return false;
        const auto playing = SongMode::playingSectionAfterChange (read, readAlready ? (*checked)->song : sent);
        if (! playing.has_value())
            return false;
        object->setProperty ("activeSectionIndex", *playing);
        return true;
    };
    config.describe = [this] { return describeForMcp(); };
    config.onProjectChanged = [this] (const juce::String&) { changeStampMs.store (juce::Time::getMillisecondCounter()); };
    config.productResource
        = [this] (const juce::String& operation, const juce::var& payload, zavrok::McpPluginBridge::ProductResourceResponse& response) {
              return handleProductResource (operation, payload, response);
          };
    // Every change of the exported song goes through the live model's song operations, which
    // move this count; the bridge exports the song again only after it moved.
    config.projectStamp = [this] { return liveModel.songChangeCount.load(); };
    mcpBridge = std::make_unique<zavrok::McpPluginBridge> (std::move (config));
}

juce::String DravoAudioProcessor::getMcpInstanceId() const { return mcpBridge != nullptr ? mcpBridge->getInstanceId() : juce::String(); }
