// Export, validation and apply of portable projects: the song that the MCP bridge and the
// editor's project files exchange with the instance. Message thread.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/processor/HostParameterMove.h"
#include "engine/processor/ParameterIds.h"
#include "engine/exchange/PortableProject.h"
#include "engine/song/AssistantChangeCarry.h"
#include "engine/song/HostMoveCarry.h"

#include <cmath>
#include <optional>

namespace
{
// The first failure's message, or empty. When `out` is given and the candidate passes, it
// receives the project that the sections reader made of it.
juce::String checkPortableProject (const juce::var& candidate, SongMode::SectionedProject* out)
{
    if (candidate.getDynamicObject() == nullptr)
        return "Portable Dravo project must be an object";
    // Each refusal names the place it found, so that an assistant can mend the request; the places
    // are looked for only once a check has failed. A routing key is refused first, but only a tree
    // the shape check refuses can hold one: every object that passes it has only keys of its own.
    if (auto error = SongMode::validatePortableProjectShape (candidate); error.isNotEmpty())
    {
        if (SongMode::containsRoutingKeys (candidate))
            return SongMode::findRoutingKey (candidate);
        return SongMode::describePortableProjectProblem (candidate, error);
    }

    // Read from the tree itself: the shape check has left only integers, names and step texts,
    // which a JSON text would carry unchanged. Writing the song out and parsing it again cost two
    // parses of the whole song, in the check and again in the apply. The shape check has checked
    // every pattern's chances.
    SongMode::SectionedProject project;
    juce::String error;
    if (! SongMode::readCheckedSectionedProject (project, candidate, error))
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

// The live song as an assistant read it: exported and read back as a candidate is, so that a song
// sent back unchanged compares equal (the export leaves out routing, categories and tags, and gives
// the amounts in whole percents).
SongMode::SectionedProject asExchanged (const SongMode::SectionedProject& live)
{
    SongMode::SectionedProject song;
    juce::String error;
    if (! SongMode::readSectionedProject (song, SongMode::buildPortableProjectVar (live), error))
    {
        // A song the exchange cannot carry whole (the reader is the one a candidate passed):
        // compared as it is, it can only seem more changed than it was.
        song = live;
    }
    SongMode::stripRouting (song);
    song.normalise();
    // The same sections, in the same order: they keep who they are.
    if (song.sections.size() == live.sections.size())
        for (size_t i = 0; i < song.sections.size(); ++i)
            song.sections[i].id = live.sections[i].id;
    return song;
}

// Whether two songs play alike: everything but the names of sections and patterns is equal.
// Compared in place: two copies of a song of megabytes cost more than the comparison.
bool differOnlyInNames (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
{
    const auto samePattern = [] (const Dravo::PatternData& x, const Dravo::PatternData& y) {
        return x.section == y.section && x.tags == y.tags && x.instruments == y.instruments && x.probabilities == y.probabilities
            && x.clockDivisions == y.clockDivisions && x.noteLayers == y.noteLayers && x.noteMappings == y.noteMappings
            && x.repeatCount == y.repeatCount;
    };
    const auto sameSection = [&samePattern] (const SongMode::Section& x, const SongMode::Section& y) {
        if (x.knobs != y.knobs || x.repeatCount != y.repeatCount || x.sequence.patterns.size() != y.sequence.patterns.size())
            return false;
        for (size_t i = 0; i < x.sequence.patterns.size(); ++i)
            if (! samePattern (x.sequence.patterns[i], y.sequence.patterns[i]))
                return false;
        return true;
    };
    if (a.activeSectionIndex != b.activeSectionIndex || a.sectionPlaybackMode != b.sectionPlaybackMode
        || a.sections.size() != b.sections.size())
        return false;
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (! sameSection (a.sections[i], b.sections[i]))
            return false;
    return true;
}

// The knobs of the active section, normalised (NaN: a knob that stays). With `before`, the active
// section as it was, a knob moves only when the change gave it another stored value; the host's own
// setting of one stays otherwise.
std::array<float, SongMode::numSectionKnobs> sectionKnobValues (juce::AudioProcessorValueTreeState& parameters,
                                                                const SongMode::Section* before, const SongMode::Section& after)
{
    auto values = DravoAudioProcessor::SongHandOver::noKnobMoves();
    const auto now = after.storedKnobs();
    const auto was = before != nullptr ? before->storedKnobs() : now;
    for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
        if (auto* parameter = parameters.getParameter (SongMode::sectionKnobs[k].id);
            parameter != nullptr && (before == nullptr || was[k] != now[k]))
            values[k] = parameter->convertTo0to1 (parameter->getNormalisableRange().snapToLegalValue (after.knob (k)));
    return values;
}
} // namespace

juce::var DravoAudioProcessor::exportPortableProject()
{
    // Right after an assistant's change, with nothing changed since, the song it left is at hand
    // (the bridge exports to verify every change): written from there instead of from a copy of
    // the megabytes the model holds.
    if (lastAppliedSong.has_value() && lastAppliedSongCount == liveModel.songChangeCount.load())
        return SongMode::buildPortableProjectVar (*lastAppliedSong);
    return SongMode::buildPortableProjectVar (liveModel.getSectionedProject());
}

// The bridge exports after every change it applies, to verify it. Right after an assistant's
// change, with nothing changed since, the song it left is compared with the tree it was read from
// where it stands, instead of written out as a second tree of megabytes for the bridge to compare
// member by member and free; a song that writes out otherwise is exported, and the bridge sees how.
juce::var DravoAudioProcessor::exportForAssistant()
{
    const bool appliedStillLive = lastAppliedSong.has_value() && lastAppliedSongCount == liveModel.songChangeCount.load();
    if (! appliedStillLive)
        lastAppliedTree = juce::var();
    else if (SongMode::writesAs (*lastAppliedSong, lastAppliedTree))
        return lastAppliedTree;
    return exportProjectAsPlayed();
}

juce::Result DravoAudioProcessor::validatePortableProject (const juce::var& candidate)
{
    return resultOf (checkPortableProject (candidate, nullptr));
}

juce::Result DravoAudioProcessor::readPortableProject (const juce::var& candidate, SongMode::SectionedProject& song)
{
    return resultOf (checkPortableProject (candidate, &song));
}

juce::Result DravoAudioProcessor::applyPortableProject (const juce::var& candidate, ProjectApply how)
{
    SongMode::SectionedProject project;
    if (auto error = checkPortableProject (candidate, &project); error.isNotEmpty())
        return juce::Result::fail (error);
    return applyCheckedProject (std::move (project), how);
}

// get_json named the section that plays while a clicked tab waits its turn: a change that leaves
// that section active leaves the queued one the grid shows active, where it now stands, and the
// knobs stay the played section's. One that names another section chooses it, as the host's
// Section would: the queue goes.
DravoAudioProcessor::QueuedSectionSettle DravoAudioProcessor::settleQueuedSection (const SongMode::SectionedProject& before,
                                                                                   SongMode::SectionedProject& project)
{
    QueuedSectionSettle settle;
    if (queuedSectionId.load (std::memory_order_acquire) == 0 || before.sections.empty() || project.sections.empty()
        || project.sectionPlaybackMode == SongMode::advanceSections)
        return settle;
    const int shown = before.clampedActiveSectionIndex();
    const int played = sectionOfKnobs (before);
    const int named = project.clampedActiveSectionIndex();
    if (played == shown)
        return settle;
    if (project.sections[(size_t) named].id != before.sections[(size_t) played].id)
    {
        queuedSectionId.store (0, std::memory_order_release);
        settle.dropped = true;
        return settle;
    }
    for (size_t k = 0; k < project.sections.size(); ++k)
        if (project.sections[k].id == before.sections[(size_t) shown].id)
            project.activeSectionIndex = (int) k;
    settle.playedBefore = played;
    settle.playedAt = named;
    return settle;
}

void DravoAudioProcessor::keepPlayingBehindQueue (const SongMode::SectionedProject& before, const SongMode::SectionedProject& project,
                                                  const QueuedSectionSettle& queue)
{
    SongHandOver handOver;
    handOver.section = [playing = queue.playedAt] { return SectionParameter::valueForChoosableSection (playing); };
    handOver.knobs
        = sectionKnobValues (parameters, &before.sections[(size_t) queue.playedBefore], project.sections[(size_t) queue.playedAt]);
    handOver.queueBasis = queue.playedAt;
    handOverSong (project, handOver);
}

void DravoAudioProcessor::handOverSong (const SongMode::SectionedProject& project, int playing)
{
    SongHandOver handOver;
    handOver.section = [playing] { return SectionParameter::valueForChoosableSection (playing); };
    handOver.queueBasis = playing;
    handOverSong (project, handOver);
}

void DravoAudioProcessor::handOverSong (const SongMode::SectionedProject& project, const SongHandOver& handOver)
{
    songPublishHeld.store (true);
    liveModel.setSectionedProject (project);
    songPublishHeld.store (false);
    const float step = sectionParameter != nullptr && handOver.section != nullptr ? handOver.section() : -1.0f;
    bool sectionMoved = false;
    std::array<bool, SongMode::numSectionKnobs> knobsMoved {};
    {
        const juce::ScopedLock preparing (preparationLock);
        // The song is prepared first; then it is published in one moment with "Section" and the
        // knobs on their new values, and the follower finds its sections where they now stand.
        // Nothing in the moment allocates: a block meanwhile plays on from what it had.
        preparedSongs.publishWith (liveModel.prepareSong (preparedSongs.latest()), [&] (juce::uint64 count) {
            placementHandOverCount.store (count);
            if (step >= 0.0f && ! HostParameterMove::isSameSetting (*sectionParameter, sectionParameter->getValue(), step))
            {
                if (handOver.queueBasis >= 0)
                    queuedSectionBasis.store (handOver.queueBasis, std::memory_order_release);
                sectionParameter->setValue (step);
                sectionMoved = true;
            }
            for (size_t k = 0; k < knobsMoved.size(); ++k)
            {
                auto* knob = knobParameters[k];
                const float value = handOver.knobs[k];
                if (knob == nullptr || std::isnan (value) || HostParameterMove::isSameSetting (*knob, knob->getValue(), value))
                    continue;
                knob->setValue (value);
                knobsMoved[k] = true;
                // The next block plays the value as the section's own, not as a move of the host's.
                knobHandOverCounts[k].store (count);
            }
            if (whileHandingOver != nullptr)
                whileHandingOver();
        });
    }

    // The song holds what moved already: the host hears of it, the follower takes it as no move
    // (but for a choice of "Section" it follows).
    if (sectionMoved)
    {
        const auto tell = [this] { HostParameterMove::tellSet (*sectionParameter); };
        if (hostSectionFollower != nullptr && ! handOver.sectionFollowed)
            hostSectionFollower->tellSectionShown (tell);
        else
            tell();
    }
    for (size_t k = 0; k < knobsMoved.size(); ++k)
    {
        if (! knobsMoved[k])
            continue;
        const auto tell = [knob = knobParameters[k]] { HostParameterMove::tellSet (*knob); };
        if (hostSectionFollower != nullptr)
            hostSectionFollower->tellKnobShown (k, tell);
        else
            tell();
    }
}

juce::Result DravoAudioProcessor::applyCheckedProject (SongMode::SectionedProject project, ProjectApply how)
{
    lastAppliedTree = juce::var();
    const auto routing = rememberRouting (liveModel);
    SongMode::stripRouting (project);
    project.normalise();

    const auto numSections = (int) project.sections.size();
    const bool advance = project.sectionPlaybackMode == SongMode::advanceSections;

    // An assistant's change is measured against the song its get_json gave.
    const bool assistant = how == ProjectApply::assistantChange;
    // The song the last assistant's change left, while nothing has changed it since, is that
    // very song as exchanged (the bridge verified its export against the candidate): not
    // written out and read back again.
    const bool appliedStillLive = assistant && lastAppliedSong.has_value() && lastAppliedSongCount == liveModel.songChangeCount.load();
    const auto before = ! assistant ? SongMode::SectionedProject()
        : appliedStillLive          ? std::move (*lastAppliedSong)
                                    : asExchanged (liveModel.getSectionedProject());
    lastAppliedSong.reset();
    // The change's sections are the ones read that they stand for: undo steps, the Revert baseline
    // and the carries find them by these ids.
    QueuedSectionSettle queue;
    if (assistant)
    {
        SongMode::adoptSectionIds (before, project);
        queue = settleQueuedSection (before, project);
    }
    const auto activeIndex = project.clampedActiveSectionIndex();
    const auto& activeSection = project.sections[(size_t) activeIndex];
    const int activeBefore = assistant ? before.clampedActiveSectionIndex() : -1;
    const bool sameActive = assistant && activeBefore == activeIndex;
    // A song that plays alike keeps its place; when the grid's chain is also untouched, the grid,
    // its selection and the fill stay too.
    const bool playsAlike = assistant && differOnlyInNames (before, project);
    const bool keepsWhatPlays = playsAlike && sameActive && before.sections[(size_t) activeBefore].sequence == activeSection.sequence;
    const bool modeChanged = ! assistant || before.sectionPlaybackMode != project.sectionPlaybackMode;
    const bool onAdvanceBefore = sectionParameter != nullptr && sectionParameter->getIndex() >= liveModel.getNumSections();

    if (! keepsWhatPlays)
    {
        liveModel.setFillMode (false);
        clearPreviewNotes();
        // Through the host: a plain setValue would leave the audio thread and the saved state
        // with the fill still on.
        HostParameterMove::toPlain (parameters, Dravo::ParameterIds::fillMode, 0.0f);
    }
    // Under Auto-Advance, before and after, the knobs follow no section the assistant chose: one
    // moves only where the change altered it in the active section, found by what it is.
    // Where it ends Auto-Advance, the knobs stand where they were set under it, no values of the
    // section that now loops: they all go to its own.
    const bool endsAdvance = assistant && before.sectionPlaybackMode == SongMode::advanceSections && ! advance;
    const SongMode::Section* knobsBefore
        = sameActive && ! queue.dropped && ! endsAdvance ? &before.sections[(size_t) activeBefore] : nullptr;
    if (assistant && advance && ! modeChanged)
    {
        const int was = SongMode::pairSectionsByIdentity (before, project)[(size_t) activeIndex];
        knobsBefore = was >= 0 ? &before.sections[(size_t) was] : &activeSection;
    }
    if (queue.playedAt >= 0)
        keepPlayingBehindQueue (before, project, queue);
    else
    {
        SongHandOver handOver;
        handOver.knobs = sectionKnobValues (parameters, knobsBefore, activeSection);
        handOver.sectionFollowed = true;
        // "Section" moves to what the song asks for when the mode or the active section changed.
        // Otherwise it keeps the host's choice, unless the new section count turned its step into
        // the other meaning (a section into Auto-Advance or back): then it moves to the value that
        // means what it meant. Worked out against the new song.
        handOver.section = [&]() -> float {
            if (sectionParameter == nullptr)
                return -1.0f;
            const bool onAdvanceNow = sectionParameter->getIndex() >= numSections;
            std::optional<int> target;
            if (modeChanged || (! advance && (! sameActive || queue.dropped)))
                target = advance ? numSections : activeIndex;
            else if (onAdvanceNow != onAdvanceBefore)
                target = onAdvanceBefore ? numSections : activeIndex;
            return target.has_value() ? sectionParameter->valueForIndex (*target) : -1.0f;
        };
        handOverSong (project, handOver);
    }

    if (! keepsWhatPlays && ! activeSection.sequence.patterns.empty())
        liveModel.loadPattern (activeSection.sequence.patterns.front());

    restoreRouting (liveModel, routing);
    if (! keepsWhatPlays)
        liveModel.clearClockDivisions();

    {
        const juce::ScopedLock scoped (editorStateLock);
        selectedSectionName = activeSection.name;
        if (! keepsWhatPlays)
        {
            selectedPatternIndex = -1;
            selectedChainSlot = 0;
        }
        // The musician's unwritten edits stay unwritten: the song Revert returns to takes the
        // assistant's change, as the song would have without them.
        if (assistant && projectEdited && dirtyProjectBaseline.has_value())
            SongMode::carryAssistantChange (before, project, *dirtyProjectBaseline);
        else
        {
            projectEdited = false;
            dirtyProjectBaseline.reset();
        }
    }

    // Any other song starts again from the host's position; but while a queued section waits, the
    // playing one plays on to its end, its slot loaded afresh.
    if (! playsAlike && queue.playedAt >= 0)
        playheadSlot.store (-1, std::memory_order_relaxed);
    else if (! playsAlike)
    {
        playheadSection.store (-1, std::memory_order_relaxed);
        playheadSlot.store (-1, std::memory_order_relaxed);
        slotProgress.store (0.0f, std::memory_order_relaxed);
    }
    stateChangeCounter.fetch_add (1);
    if (assistant)
        assistantChangeListeners.call ([&] (AssistantChangeListener& l) { l.assistantChanged (before, project, keepsWhatPlays); });
    if (assistant)
    {
        lastAppliedSongCount = liveModel.songChangeCount.load();
        lastAppliedSong = std::move (project);
    }
    return juce::Result::ok();
}
