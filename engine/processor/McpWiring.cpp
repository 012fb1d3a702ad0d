// What the processor hands the MCP bridge: its song through the portable project, a description
// of the instance, the change notice and the output-profile tools. The bridge calls all of them
// on the message thread, one at a time, and is destroyed before the session models.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/exchange/PortableProject.h"
#include "engine/song/HostMoveCarry.h"
#include "engine/song/SongJsonKeys.h"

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

// Puts into a project's tree what a settle changed in the song read from it: the mode, the active
// index and the section knobs, each only where it differs, so that the tree keeps its own form
// everywhere else. The song was read from this very tree: as many sections, in its order.
void writeSettled (const SongMode::SectionedProject& song, juce::DynamicObject& object)
{
    namespace Keys = SongMode::Keys;
    const auto setIfOther = [] (juce::DynamicObject& target, const juce::Identifier& key, const juce::var& value) {
        const auto* held = target.getProperties().getVarPointer (key);
        if (held == nullptr || ! (held->isInt() || held->isInt64()) || ! value.isInt() || (juce::int64) *held != (juce::int64) (int) value)
            target.setProperty (key, value);
    };
    setIfOther (object, Keys::activeSectionIndex, song.activeSectionIndex);
    const juce::String mode = song.sectionPlaybackMode == SongMode::advanceSections ? "advanceSections" : "loopSection";
    if (object.getProperty (Keys::sectionPlaybackMode).toString() != mode)
        object.setProperty (Keys::sectionPlaybackMode, mode);
    const auto* sections = object.getProperty (Keys::sections).getArray();
    if (sections == nullptr)
        return;
    for (int i = 0; i < sections->size() && i < (int) song.sections.size(); ++i)
    {
        auto* section = sections->getReference (i).getDynamicObject();
        if (section == nullptr)
            continue;
        const auto settings = SongMode::sectionSettingsObject (song.sections[(size_t) i]);
        for (const auto& key : Keys::knobs)
            setIfOther (*section, key, settings[key]);
    }
}

// The tree with another activeSectionIndex, sharing everything else: a candidate that left an
// index as read that its own sections no longer reach is read as if it named its first section.
juce::var withFirstSectionActive (const juce::var& project)
{
    auto* copy = new juce::DynamicObject (*project.getDynamicObject());
    copy->setProperty (SongMode::Keys::activeSectionIndex, 0);
    return juce::var (copy);
}
} // namespace

zavrok::McpPluginBridge::Description DravoAudioProcessor::describeForMcp()
{
    reloadDeviceProfilesIfChanged();
    auto song = sectionNamesOf (liveModel);
    song.activeSectionIndex = sectionOfKnobs (song); // what plays, as get_json says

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
    config.exportJson = [this] { return exportForAssistant(); };
    // A candidate the settle read (the bridge settles before it validates) passed already.
    config.validateJson = [checked] (const juce::var& project) {
        if (checked->has_value() && project.getDynamicObject() != nullptr
            && (*checked)->candidate.getDynamicObject() == project.getDynamicObject())
            return juce::Result::ok();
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
        const bool read = taken.has_value() && project.getDynamicObject() != nullptr
            && taken->candidate.getDynamicObject() == project.getDynamicObject();
        auto result = read ? applyCheckedProject (std::move (taken->song), ProjectApply::assistantChange)
                           : applyPortableProject (project, ProjectApply::assistantChange);
        // The bridge never changes a project it handed over: the export that verifies the change
        // may be this very tree.
        if (result.wasOk())
            lastAppliedTree = project;
        return result;
    };
    // An assistant's candidate keeps what plays where it left it as read: the section that plays
    // at its new place, and what the host's moves stored since the assistant read the song.
    config.settleCandidate = [this, checked] (const juce::var& current, const juce::var& candidate) {
        checked->reset();
        // A move the host made before is in the song first, so that the carry below keeps it.
        followHostMoves();
        SongMode::SectionedProject song;
        const auto settled = settleForAssistant (current, candidate, song);
        if (! settled.has_value())
            return false;
        checked->emplace (CheckedCandidate { candidate, std::move (song) });
        return *settled;
    };
    // What the revision counts: the song's edits, never a host's move.
    config.editStamp = [this] { return songEditCount(); };
    config.carryMoves = [this] (const juce::var& project, bool candidate) { return carryHostMovesInto (project, candidate); };
    // What an assistant read tells which values of its next candidate it left as read.
    config.onProjectRead = [this] {
        const auto edits = songEditCount();
        if (queuedSectionId.load() != 0)
            hostMoveTrail.noteRead (comparableLiveSong(), edits);
        else
            liveModel.readSong ([&] (const SongMode::SectionedProject& song) { hostMoveTrail.noteRead (song, edits); });
    };
    config.describe = [this] { return describeForMcp(); };
    config.onProjectChanged = [this] (const juce::String&) { changeStampMs.store (juce::Time::getMillisecondCounter()); };
    config.productResource
        = [this] (const juce::String& operation, const juce::var& payload, zavrok::McpPluginBridge::ProductResourceResponse& response) {
              return handleProductResource (operation, payload, response);
          };
    // Every change of the exported song goes through the live model's song operations, which
    // move this count; the bridge exports the song again only after it moved.
    // A queue that waits names the playing section in the export: its start changes the export too.
    config.projectStamp = [this] { return liveModel.songChangeCount.load() * 2 + (queuedSectionId.load() != 0 ? 1 : 0); };
    mcpBridge = std::make_unique<zavrok::McpPluginBridge> (std::move (config));
}

// The live song as a project read from the exchange compares with it: without routing, and
// naming the section that plays while a tab clicked in the window waits its turn, as get_json does.
SongMode::SectionedProject DravoAudioProcessor::comparableLiveSong()
{
    auto live = liveModel.getSectionedProject();
    SongMode::stripRouting (live);
    live.activeSectionIndex = sectionOfKnobs (live);
    return live;
}

std::optional<bool> DravoAudioProcessor::settleForAssistant (const juce::var& current, const juce::var& candidate,
                                                             SongMode::SectionedProject& song)
{
    auto* object = candidate.getDynamicObject();
    if (object == nullptr)
        return std::nullopt;
    const auto sent = candidate["activeSectionIndex"];
    const auto* sections = candidate["sections"].getArray();
    // Left as read beyond the sections it now has: the section that played has a new place, or
    // is gone and the one now at the end of the song plays; never a refusal.
    const bool beyond = sections != nullptr && ! sections->isEmpty() && (sent.isInt() || sent.isInt64())
        && (juce::int64) sent == (juce::int64) current["activeSectionIndex"] && (juce::int64) sent >= sections->size();
    if (readPortableProject (beyond ? withFirstSectionActive (candidate) : candidate, song).failed())
        return std::nullopt;
    if (beyond)
        song.activeSectionIndex = (int) (juce::int64) sent;
    // Defaults written out or left out are the same song: the candidate takes the form the export
    // will give it, so that the apply's verification compares like with like.
    const bool formed = SongMode::matchPortableForm (song, candidate);

    const auto edits = songEditCount();
    const bool moved = hostMoveTrail.holdsMovesSince (edits);
    const bool asRead = (sent.isInt() || sent.isInt64()) && (juce::int64) sent == (juce::int64) current["activeSectionIndex"];
    // Without a host's move since the last edit, only an index left as read around sections that
    // moved needs the live song; told from the names alone where it can be.
    if (! moved && (! asRead || (! beyond && activeSectionStaysByName (current, candidate))))
        return formed;

    const auto live = comparableLiveSong();
    hostMoveTrail.noteSettled (live, edits);
    if (! hostMoveTrail.carryInto (live, song, true, edits) && ! beyond)
        return formed;
    writeSettled (song, *object);
    return true;
}

bool DravoAudioProcessor::carryHostMovesInto (const juce::var& project, bool candidate)
{
    auto* object = project.getDynamicObject();
    const auto edits = songEditCount();
    if (object == nullptr || ! hostMoveTrail.holdsMovesSince (edits))
        return false;
    SongMode::SectionedProject song;
    if (readPortableProject (project, song).failed())
        return false;
    if (! hostMoveTrail.carryInto (comparableLiveSong(), song, false, edits, candidate))
        return false;
    writeSettled (song, *object);
    return true;
}

juce::String DravoAudioProcessor::getMcpInstanceId() const { return mcpBridge != nullptr ? mcpBridge->getInstanceId() : juce::String(); }
