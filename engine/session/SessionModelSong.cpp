// The session model's song operations. Readers copy and normalise the song under the lock, so
// they always see at least one section and a valid active index, whatever is stored.
#include "engine/session/SessionModel.h"

#include <cmath>
#include <utility>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

// Clamps a repeat count into SongMode's min..max range, so a pattern read in place from the stored
// song reports the same repeats as a normalised copy would.
int clampedRepeat (int count) { return juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, count); }

// Compares only the section count and the names in order, so an edit to knobs or chains returns
// false. Such an edit advances songRevision but leaves sectionListRevision where it was. Renaming
// a section returns true.
bool sectionListDiffers (const SongMode::SectionedProject& a, const SongMode::SectionedProject& b)
{
    if (a.sections.size() != b.sections.size())
        return true;
    for (size_t i = 0; i < a.sections.size(); ++i)
        if (a.sections[i].name != b.sections[i].name)
            return true;
    return false;
}
} // namespace

// Normalises a full copy and leaves `project` as stored. Callers hold the lock.
SongMode::SectionedProject SessionModel::normalisedProjectCopy() const
{
    auto copy = project;
    copy.normalise();
    return copy;
}

// Clamped to -4..4, so 7 is stored as 4. It is a relaxed atomic store and takes no lock, because
// the offset is not part of the song.
void SessionModel::setOctaveOffset (int offset) { octaveOffset.store (juce::jlimit (-4, 4, offset), std::memory_order_relaxed); }

// The caller holds the lock. An empty song costs little to copy whole, and normalising it yields
// the section readers are promised.
SongMode::Section SessionModel::normalisedActiveSectionCopy() const
{
    if (project.sections.empty())
    {
        const auto copy = normalisedProjectCopy();
        return copy.sections[(size_t) copy.activeSectionIndex];
    }
    // The song can be megabytes: only the section is copied and normalised as the song would be.
    const auto index = (size_t) project.clampedActiveSectionIndex();
    SongMode::SectionedProject alone;
    alone.sections.push_back (project.sections[index]);
    alone.normalise();
    auto section = std::move (alone.sections.front());
    // Normalising the single-section song saw the section at index 0, so its name is derived again
    // from its real index.
    section.name = SongMode::SectionedProject::normalisedName (index, project.sections[index].name);
    return section;
}

SongMode::SectionedProject SessionModel::getSectionedProject()
{
    const Lock scoped (lock);
    return normalisedProjectCopy();
}

void SessionModel::setSectionedProject (const SongMode::SectionedProject& newProject)
{
    setSectionedProject (SongMode::SectionedProject (newProject));
}

// Normalising runs before the spin lock is taken, so the lock covers only the compare, the swap
// and the counters.
void SessionModel::setSectionedProject (SongMode::SectionedProject&& newProject)
{
    auto copy = std::move (newProject);
    copy.normalise();

    bool listChanged = false;
    {
        const Lock scoped (lock);
        listChanged = sectionListDiffers (project, copy);
        // The old song is freed after the lock, so the audio thread never waits for that.
        std::swap (project, copy);
        songChangeCount.fetch_add (1);
        ++songRevision;
        // Setting sectionListRevision equal to songRevision records the song revision at which the
        // names or count last changed.
        if (listChanged)
            sectionListRevision = songRevision;
    }

    // Notifications run after the lock is released. JUCE's SpinLock is not re-entrant, so a
    // callback that calls a getter here would otherwise spin forever.
    notifyPlaybackSourceChanged();
    if (listChanged && onSectionListChanged)
        onSectionListChanged();
}

juce::uint64 SessionModel::getSongRevision()
{
    const Lock scoped (lock);
    return songRevision;
}

juce::uint64 SessionModel::getSectionListRevision()
{
    const Lock scoped (lock);
    return sectionListRevision;
}

void SessionModel::startNewSectionList()
{
    const Lock scoped (lock);
    // Starts a new list without touching the song: both revisions take the same new value, for
    // example 5 becomes 6 for both.
    sectionListRevision = ++songRevision;
}

int SessionModel::getNumSections()
{
    const Lock scoped (lock);
    // Never less than 1, matching the normalised song readers see.
    return std::max (1, (int) project.sections.size());
}

int SessionModel::getSectionPlaybackMode()
{
    const Lock scoped (lock);
    return project.sectionPlaybackMode;
}

int SessionModel::getActiveSectionIndex()
{
    const Lock scoped (lock);
    // For an empty song, reports 0, the index its normalised form would have.
    return project.sections.empty() ? 0 : project.clampedActiveSectionIndex();
}

bool SessionModel::setActiveSectionIndex (int index)
{
    // The notice is declared before the lock, so it is destroyed after the lock is released.
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    if (project.sections.empty())
        sectionListRevision = ++songRevision; // normalising adds a section
    // The stored song is normalised in place, so a call with an out-of-range index returns false
    // but still leaves the song normalised.
    project.normalise();
    if (index < 0 || index >= (int) project.sections.size())
        return false;
    project.activeSectionIndex = index;
    songChangeCount.fetch_add (1);
    return true;
}

juce::String SessionModel::getSectionName (int index)
{
    const Lock scoped (lock);
    // Read in place: a copy of the whole song for one name costs megabytes.
    if (project.sections.empty())
        return index == 0 ? normalisedProjectCopy().sections.front().name : juce::String();
    if (index < 0 || index >= (int) project.sections.size())
        return {};
    return SongMode::SectionedProject::normalisedName ((size_t) index, project.sections[(size_t) index].name);
}

juce::StringArray SessionModel::getSectionNames()
{
    const Lock scoped (lock);
    if (project.sections.empty())
        return { normalisedProjectCopy().sections.front().name };
    juce::StringArray names;
    names.ensureStorageAllocated ((int) project.sections.size());
    for (size_t i = 0; i < project.sections.size(); ++i)
        names.add (SongMode::SectionedProject::normalisedName (i, project.sections[i].name));
    return names;
}

SongMode::Section SessionModel::getActiveSection()
{
    const Lock scoped (lock);
    return normalisedActiveSectionCopy();
}

SongMode::SongChain SessionModel::getActiveSectionPatterns()
{
    const Lock scoped (lock);
    return normalisedActiveSectionCopy().sequence;
}

void SessionModel::setActiveSectionPatterns (const SongMode::SongChain& chain)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    ++songRevision;
    // Normalising first guarantees that activeSectionIndex is a valid index before it is used.
    project.normalise();
    project.sections[(size_t) project.activeSectionIndex].sequence = chain;
    songChangeCount.fetch_add (1);
}

bool SessionModel::getActiveSectionPattern (int slot, Dravo::PatternData& out)
{
    const Lock scoped (lock);
    const auto copy = normalisedProjectCopy();
    const auto& patterns = copy.sections[(size_t) copy.activeSectionIndex].sequence.patterns;
    // An out-of-range slot returns false and leaves `out` untouched.
    if (slot < 0 || slot >= (int) patterns.size())
        return false;
    out = patterns[(size_t) slot];
    return true;
}

bool SessionModel::copyPatternAt (int section, int slot, Dravo::PatternData& out)
{
    // Copies only the one pattern (the audio thread calls this at every slot change); the result
    // is what a normalised copy of the song would hold there.
    const Lock scoped (lock);
    // Bounds are checked against the stored sections, so an empty song returns false here rather
    // than reporting a default section.
    if (section < 0 || section >= (int) project.sections.size())
        return false;
    const auto& patterns = project.sections[(size_t) section].sequence.patterns;
    if (slot < 0 || slot >= (int) patterns.size())
        return false;
    out = patterns[(size_t) slot];
    // A stored count of 20, for example, is read as maxRepeatCount.
    out.repeatCount = clampedRepeat (out.repeatCount);
    return true;
}

SessionModel::ChainPosition SessionModel::getPatternAtBeat (int section, double beat)
{
    const Lock scoped (lock);
    if (section < 0 || section >= (int) project.sections.size())
        return {};

    const auto& chosen = project.sections[(size_t) section];
    const auto& patterns = chosen.sequence.patterns;
    // An invalid section returns a default ChainPosition with slot -1. The lambda borrows
    // `patterns`, which is valid because findChainPosition runs within this call while the lock is
    // held. It clamps each slot's repeats the same way copyPatternAt does, so positions agree with
    // the patterns that call hands out.
    return SongMode::findChainPosition ((int) patterns.size(), SongMode::sectionLengthInBeats (chosen), beat,
                                        [&patterns] (int slot) { return clampedRepeat (patterns[(size_t) slot].repeatCount); });
}
