// The song as the audio thread plays it: every chain slot's rows parsed and its notes chosen
// ahead of time, on the thread that changed the model, so that a slot change on the audio thread
// is a switch to what is already there. Each slot plays what loading its pattern into a copy of
// this model on the same kit would play: the pattern's own note layers (or note mappings), or,
// for a pattern that names no notes, the notes of this model's layers, matched by note.
#include "engine/session/SessionModel.h"

#include <algorithm>
#include <atomic>
#include <tuple>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;
using Dravo::PatternData;
using Dravo::PreparedSong;

int clampedRepeat (int count) { return juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, count); }

// The part of a pattern that decides its notes.
PatternData noteSourceOf (const PatternData& pattern)
{
    PatternData source;
    source.noteLayers = pattern.noteLayers;
    source.noteMappings = pattern.noteMappings;
    return source;
}

struct RowSourceLess
{
    bool operator() (const PatternData* a, const PatternData* b) const
    {
        return std::tie (a->instruments, a->probabilities) < std::tie (b->instruments, b->probabilities);
    }
};

// Equal patterns share one parse.
std::shared_ptr<const PreparedSong::Rows> parseRows (const PatternData& source)
{
    auto parsed = std::make_shared<PreparedSong::Rows>();
    for (const auto& [row, steps] : source.instruments)
    {
        if (! juce::isPositiveAndBelow (row, Dravo::numInstrumentRows))
            continue;
        parsed->rows[(size_t) row] = source.getInstrumentRow (row);
        parsed->present[(size_t) row] = true;
    }
    static std::atomic<std::uint64_t> lastSerial { 0 };
    parsed->serial = ++lastSerial;
    return parsed;
}

void parseChainRows (PreparedSong::Chains& chains, const std::vector<const PatternData*>& rowSources)
{
    std::map<const PatternData*, std::shared_ptr<const PreparedSong::Rows>, RowSourceLess> parsed;
    size_t next = 0;
    for (auto& section : chains.sections)
    {
        for (auto& slot : section.slots)
        {
            const auto* source = rowSources[next++];
            auto& rows = parsed[source];
            if (rows == nullptr)
                rows = parseRows (*source);
            slot.rows = rows;
        }
    }
}

bool playsTheSame (const PreparedSong& a, const PreparedSong& b)
{
    return a.chains == b.chains && a.noteSets == b.noteSets && a.channels == b.channels && a.activeSectionIndex == b.activeSectionIndex;
}
} // namespace

int SessionModel::getChainLength (int section)
{
    const Lock scoped (lock);
    if (section < 0 || section >= (int) project.sections.size())
        return 0;
    return (int) project.sections[(size_t) section].sequence.patterns.size();
}

std::unique_ptr<PreparedSong> SessionModel::prepareSong (const PreparedSong& current)
{
    auto song = std::make_unique<PreparedSong>();
    std::shared_ptr<PreparedSong::Chains> changedChains;

    {
        const Lock scoped (lock);

        if (current.chains != nullptr && current.chains->songRevision == songRevision)
        {
            song->chains = current.chains;
        }
        else
        {
            changedChains = std::make_shared<PreparedSong::Chains>();
            changedChains->songRevision = songRevision;
            changedChains->sectionListRevision = sectionListRevision;
            std::map<std::pair<std::map<int, std::vector<int>>, std::map<int, int>>, size_t> noteSourceIndices;
            std::vector<const PatternData*> rowSources;
            size_t numSlots = 0;
            for (const auto& section : project.sections)
                numSlots += section.sequence.patterns.size();
            rowSources.reserve (numSlots);

            for (const auto& section : project.sections)
            {
                auto& prepared = changedChains->sections.emplace_back();
                prepared.lengthInBeats = SongMode::sectionLengthInBeats (section);
                prepared.id = section.id;
                for (size_t knob = 0; knob < SongMode::numSectionKnobs; ++knob)
                    prepared.knobs[knob] = section.knob (knob);
                for (const auto& pattern : section.sequence.patterns)
                {
                    auto& slot = prepared.slots.emplace_back();
                    slot.repeatCount = clampedRepeat (pattern.repeatCount);

                    const auto [index, added]
                        = noteSourceIndices.try_emplace ({ pattern.noteLayers, pattern.noteMappings }, changedChains->noteSources.size());
                    if (added)
                        changedChains->noteSources.push_back (noteSourceOf (pattern));
                    slot.notes = index->second;

                    rowSources.push_back (&pattern);
                }
            }
            // Parsed here rather than from copies made for it: copying every pattern's rows cost
            // more than parsing them.
            parseChainRows (*changedChains, rowSources);
        }

        const auto& noteSources = changedChains != nullptr ? changedChains->noteSources : song->chains->noteSources;
        for (const auto& source : noteSources)
            song->noteSets.push_back (notesOfNoteSource (source));

        for (int row = 0; row < Dravo::numInstrumentRows; ++row)
            song->channels[(size_t) row] = profileStore.getInstrumentChannel (row);
        song->activeSectionIndex = project.sections.empty() ? 0 : project.clampedActiveSectionIndex();
    }

    if (changedChains != nullptr)
    {
        song->chains = std::move (changedChains);
        return song;
    }

    if (playsTheSame (*song, current))
        return nullptr;
    return song;
}

PreparedSong::Notes SessionModel::notesOfNoteSource (const PatternData& source) const
{
    PreparedSong::Notes notes;
    const bool followsLiveLayers = source.noteLayers.empty() && source.noteMappings.empty();
    const auto layers = followsLiveLayers ? makeDefaultNoteLayers() : layersOfPattern (source);

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const auto& choices = getNoteChoices (row);
        auto& rowNotes = notes[(size_t) row];

        if (const auto live = noteLayers.find (row); followsLiveLayers && live != noteLayers.end())
        {
            const auto chosen = notesOfFlaggedChoices (live->second, choices);
            for (const auto& choice : choices)
                if (std::find (chosen.begin(), chosen.end(), choice.note) != chosen.end())
                    rowNotes.push_back (choice.note);
            continue;
        }

        if (const auto flags = layers.find (row); flags != layers.end())
            rowNotes = notesOfFlaggedChoices (flags->second, choices);
    }
    return notes;
}
