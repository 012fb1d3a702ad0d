/*
 * Holds the pattern being edited as parsed rows, per-row note-layer flags and clock divisions,
 * together with a baseline copy of the same three. buildPattern turns either set back into
 * PatternData. Loading goes through loadPatternState while the spin lock is held, and it also
 * recomputes addedSteps, the steps that sound live but not in the baseline. Each mutator declares
 * a PlaybackSourceChange before taking the lock. Destructors run in reverse order, so the lock is
 * released before the notice's destructor calls onPlaybackSourceChanged. Note choices come from
 * the active device profile, else from the built-in table.
 */
#include "engine/session/SessionModel.h"

#include "engine/pattern/DrumTables.h"

#include <algorithm>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

// This name replaces an empty name, and also a name equal to "Unknown" in buildPattern.
const char* const customPatternName = "Custom Pattern";

// A pattern with only a name and a category. The constructor uses it both for the live pattern and
// for the first section of the project.
Dravo::PatternData initPattern()
{
    Dravo::PatternData pattern;
    pattern.name = Dravo::initPatternName;
    pattern.section = Dravo::basicPatternsCategory;
    return pattern;
}

bool contains (const std::vector<int>& notes, int note) { return std::find (notes.begin(), notes.end(), note) != notes.end(); }
} // namespace

// The profile store is loaded in the initialiser list, before the body runs loadPattern, which
// reads note choices through getNoteChoices.
SessionModel::SessionModel() : profileStore (DeviceProfiles::loadProfileStore())
{
    reloadPatternLibrary();
    loadPattern (initPattern());

    SongMode::Section section;
    section.sequence.patterns.push_back (initPattern());
    project.sections.push_back (std::move (section));
    project.normalise(); // the section's id: readers' copies must all name the same section
}

// The lookup order is the active profile's mapping for the row, then the built-in table, then an
// empty vector. That vector is static so that the returned reference stays valid after the call.
const std::vector<Dravo::NoteChoice>& SessionModel::getNoteChoices (int row) const
{
    static const std::vector<Dravo::NoteChoice> none;

    if (const auto* active = profileStore.getActiveProfile())
        if (const auto mapping = active->instruments.find (row); mapping != active->instruments.end())
            return mapping->second.variants;

    if (const auto fallback = Dravo::instrumentNoteChoices.find (row); fallback != Dravo::instrumentNoteChoices.end())
        return fallback->second;

    return none;
}

// One flag per note choice, true where the choice is marked as default. Each row from 0 to
// numInstrumentRows - 1 gets an entry, and a row with no choices gets an empty vector.
SessionModel::NoteLayerMap SessionModel::makeDefaultNoteLayers() const
{
    NoteLayerMap layers;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        auto& flags = layers[row];
        for (const auto& choice : getNoteChoices (row))
            flags.push_back (choice.isDefault);
    }
    return layers;
}

// Each choice is flagged if its note appears in notes. For example, choices {36, 35} and notes
// {35} give {false, true}. When no note matches, or the row has no entry or no choices, the row
// keeps the flags it had.
void SessionModel::selectNoteLayerByNotes (NoteLayerMap& layers, int row, const std::vector<int>& notes) const
{
    const auto& choices = getNoteChoices (row);
    const auto entry = layers.find (row);
    if (choices.empty() || entry == layers.end())
        return;

    std::vector<bool> flags;
    for (const auto& choice : choices)
        flags.push_back (contains (notes, choice.note));

    if (std::find (flags.begin(), flags.end(), true) != flags.end())
        entry->second = std::move (flags);
}

// Defaults come first and are then overridden. A row's noteLayers take priority, and its single
// noteMappings note is used only for a row that has no layers.
SessionModel::NoteLayerMap SessionModel::layersOfPattern (const Dravo::PatternData& pattern) const
{
    auto layers = makeDefaultNoteLayers();

    for (const auto& [row, notes] : pattern.noteLayers)
        selectNoteLayerByNotes (layers, row, notes);

    for (const auto& [row, note] : pattern.noteMappings)
        if (pattern.noteLayers.find (row) == pattern.noteLayers.end())
            selectNoteLayerByNotes (layers, row, { note });

    return layers;
}

// Rows are rebuilt from the pattern's instrument strings, and the note layers are recomputed. The
// division map is left empty.
void SessionModel::applyPatternToState (const Dravo::PatternData& pattern, RowMap& rowMap, NoteLayerMap& layers,
                                        ClockDivisionMap& divisions) const
{
    rowMap.clear();
    for (const auto& entry : pattern.instruments)
        rowMap[entry.first] = pattern.getInstrumentRow (entry.first);

    divisions.clear();
    layers = layersOfPattern (pattern);
}

// Callers hold the lock. Without a baseline, the live state is copied into the baseline, so no
// step counts as added.
void SessionModel::loadPatternState (const Dravo::PatternData& pattern, const std::optional<Dravo::PatternData>& baseline, int index,
                                     bool refreshFill)
{
    applyPatternToState (pattern, rows, noteLayers, clockDivisions);

    if (baseline.has_value())
        applyPatternToState (*baseline, baselineRows, baselineNoteLayers, baselineClockDivisions);
    else
    {
        baselineRows = rows;
        baselineNoteLayers = noteLayers;
        baselineClockDivisions = clockDivisions;
    }

    libraryIndex = index;
    // The repeat count is clamped into the song's allowed range, whatever the pattern stored.
    repeatCount = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, pattern.repeatCount);

    // The name is chosen in order: the pattern's own name, then the library entry at index, then
    // the custom name. The category also falls back to the library entry, but never to the custom
    // name.
    const bool inLibrary = index >= 0 && index < (int) patternLibrary.size();
    patternName = pattern.name;
    if (patternName.empty())
        patternName = inLibrary ? patternLibrary[(size_t) index].name : customPatternName;

    patternCategory = pattern.section;
    if (patternCategory.empty() && inLibrary)
        patternCategory = patternLibrary[(size_t) index].section;

    // This must run after both rows and baselineRows are set, because it compares the two.
    rebuildAddedSteps();

    // The fill is left untouched when the caller asks for no refresh or fill mode is off. When
    // activateFill declines, all fill state is cleared together.
    if (! refreshFill || ! fillMode)
        return;

    // The fill applies afresh to what was loaded; a pattern without rows turns it off.
    const auto live = buildPattern (patternName, patternCategory, rows, noteLayers, clockDivisions);
    const auto base = buildPattern (patternName, patternCategory, baselineRows, baselineNoteLayers, baselineClockDivisions);
    if (activateFill (live, base))
        return;

    fillMode = false;
    fillBasePattern.reset();
    fillBaselinePattern.reset();
    fillAddedSteps.clear();
}

void SessionModel::loadPattern (const Dravo::PatternData& pattern)
{
    // The notice is declared before the lock, so the listener is called only after the lock has
    // been released.
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    loadPatternState (pattern, std::nullopt, -1, true);
}

void SessionModel::loadPatternWithBaseline (const Dravo::PatternData& pattern, const std::optional<Dravo::PatternData>& baseline, int index)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    loadPatternState (pattern, baseline, index, true);
}

// The loop walks the shorter of the two vectors. For example, flags {true, false, true} against
// two choices yield only the note of choice 0.
std::vector<int> SessionModel::notesOfFlaggedChoices (const std::vector<bool>& flags, const std::vector<Dravo::NoteChoice>& choices)
{
    std::vector<int> notes;
    for (size_t i = 0; i < std::min (flags.size(), choices.size()); ++i)
        if (flags[i])
            notes.push_back (choices[i].note);
    return notes;
}

// Only what differs from a default is written. Probabilities are written for a row only if some
// step's chance is below 100; for example, chances {100, 50} are written. A clock division of 2 is
// never written. A row with no flagged note gets neither a note mapping nor note layers.
Dravo::PatternData SessionModel::buildPattern (const std::string& name, const std::string& category, const RowMap& rowMap,
                                               const NoteLayerMap& layers, const ClockDivisionMap& divisions) const
{
    Dravo::PatternData pattern;
    pattern.repeatCount = repeatCount;
    pattern.name = (name.empty() || name == "Unknown") ? customPatternName : name;
    pattern.section = category;

    for (const auto& [row, parsed] : rowMap)
    {
        pattern.instruments[row] = Dravo::formatInstrumentRow (parsed);

        // The step count is clamped to 0..maxRowSteps before the chance array is read.
        const int count = juce::jlimit (0, Dravo::maxRowSteps, parsed.stepCount);
        const bool allCertain = std::all_of (parsed.chance, parsed.chance + count, [] (int c) { return c == 100; });
        if (! allCertain)
            pattern.probabilities[row] = std::vector<int> (parsed.chance, parsed.chance + count);
    }

    for (const auto& [row, division] : divisions)
        if (division != 2)
            pattern.clockDivisions[row] = division;

    for (const auto& [row, flags] : layers)
    {
        auto notes = notesOfFlaggedChoices (flags, getNoteChoices (row));
        if (notes.empty())
            continue;
        pattern.noteMappings[row] = notes.front();
        pattern.noteLayers[row] = std::move (notes);
    }

    return pattern;
}

// A step counts as added when it has velocity above 0 live and the baseline lacks the row, is
// shorter, or has velocity below 1 there. For example, live step 3 at velocity 100 against a
// baseline of 2 steps is added.
void SessionModel::rebuildAddedSteps()
{
    addedSteps.clear();
    for (const auto& [row, live] : rows)
    {
        const auto baseline = baselineRows.find (row);
        for (int step = 0; step < juce::jlimit (0, Dravo::maxRowSteps, live.stepCount); ++step)
        {
            if (live.velocity[step] <= 0)
                continue;
            const bool added = baseline == baselineRows.end() || step >= baseline->second.stepCount || baseline->second.velocity[step] < 1;
            if (added)
                addedSteps[row].insert (step);
        }
    }
}

Dravo::PatternData SessionModel::getLivePattern()
{
    const Lock scoped (lock);
    return buildPattern (patternName, patternCategory, rows, noteLayers, clockDivisions);
}

// The pattern's rows are combined with the current live note layers, not with the pattern's own
// layers, which are computed and dropped. The model's state is not changed.
Dravo::PatternData SessionModel::getPatternAsLoaded (const Dravo::PatternData& pattern)
{
    const Lock scoped (lock);
    RowMap loadedRows;
    NoteLayerMap ownLayers;
    ClockDivisionMap divisions;
    applyPatternToState (pattern, loadedRows, ownLayers, divisions);
    auto loaded = buildPattern (pattern.name, pattern.section, loadedRows, noteLayers, divisions);
    loaded.repeatCount = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, pattern.repeatCount);
    return loaded;
}

Dravo::InstrumentRow SessionModel::getInstrumentRow (int row)
{
    const Lock scoped (lock);
    const auto found = rows.find (row);
    return found != rows.end() ? found->second : Dravo::InstrumentRow();
}

// A row that does not exist reports the minimum step count rather than 0.
int SessionModel::getRowStepCount (int row)
{
    const Lock scoped (lock);
    const auto found = rows.find (row);
    return found != rows.end() ? found->second.stepCount : Dravo::minRowSteps;
}

bool SessionModel::hasInstrumentRow (int row)
{
    const Lock scoped (lock);
    return rows.find (row) != rows.end();
}

SessionModel::NoteLayerMap SessionModel::getNoteLayers()
{
    const Lock scoped (lock);
    return noteLayers;
}

// Rows with no note choices are left out of the result.
SessionModel::RowNotes SessionModel::getNoteChoiceNotes()
{
    const Lock scoped (lock);
    RowNotes result;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const auto& choices = getNoteChoices (row);
        if (choices.empty())
            continue;
        auto& notes = result[row];
        for (const auto& choice : choices)
            notes.push_back (choice.note);
    }
    return result;
}

// Saving variants may add note choices. Both layer sets are resized to the new count, so existing
// flags stay and new choices start off.
void SessionModel::ensureNoteChoices (const RowNotes& rowNotes)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    for (const auto& [row, notes] : rowNotes)
    {
        profileStore.addSavedNoteVariants (row, notes);
        const auto count = getNoteChoices (row).size();
        noteLayers[row].resize (count, false);
        baselineNoteLayers[row].resize (count, false);
    }
}

// The live and baseline layers are set together, so a layer change alone marks no difference
// between them.
void SessionModel::setNoteLayers (const NoteLayerMap& layers)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    noteLayers = layers;
    baselineNoteLayers = layers;
}

// Flags indexed by the source's notes are translated into flags over this model's choices. For
// example, source notes {38, 40} with flags {false, true}, against choices {38, 40, 37}, give
// {false, true, false}. Rows without source notes are copied as they are, and rows not in layers
// keep their current flags.
void SessionModel::setNoteLayersFromNotes (const NoteLayerMap& layers, const RowNotes& sourceNotes)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    auto result = noteLayers;

    for (const auto& [row, sourceFlags] : layers)
    {
        const auto notes = sourceNotes.find (row);
        if (notes == sourceNotes.end())
        {
            result[row] = sourceFlags;
            continue;
        }

        profileStore.addSavedNoteVariants (row, notes->second);
        const auto& choices = getNoteChoices (row);
        std::vector<bool> flags (choices.size(), false);

        for (size_t i = 0; i < std::min (sourceFlags.size(), notes->second.size()); ++i)
        {
            if (! sourceFlags[i])
                continue;
            for (size_t c = 0; c < choices.size(); ++c)
                if (choices[c].note == notes->second[i])
                    flags[c] = true;
        }
        result[row] = std::move (flags);
    }

    noteLayers = result;
    baselineNoteLayers = std::move (result);
}

// Only the live layers change; the baseline keeps its layers.
void SessionModel::setNoteLayersFromPattern (const Dravo::PatternData& pattern)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    noteLayers = layersOfPattern (pattern);
}

// The result is the first flagged note, else the default note for the row, else 0.
int SessionModel::getInstrumentNote (int row)
{
    const Lock scoped (lock);
    if (const auto layer = noteLayers.find (row); layer != noteLayers.end())
    {
        const auto notes = notesOfFlaggedChoices (layer->second, getNoteChoices (row));
        if (! notes.empty())
            return notes.front();
    }

    const auto fallback = Dravo::defaultInstrumentNotes.find (row);
    return fallback != Dravo::defaultInstrumentNotes.end() ? fallback->second : 0;
}

// A note that matches no choice leaves the row's flags unchanged.
void SessionModel::setInstrumentNote (int row, int note)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    selectNoteLayerByNotes (noteLayers, row, { note });
}

// No PlaybackSourceChange is declared here, so clearing the divisions notifies no listener.
void SessionModel::clearClockDivisions()
{
    const Lock scoped (lock);
    clockDivisions.clear();
    baselineClockDivisions.clear();
}

// A cancelled notice leaves the listener uncalled.
SessionModel::PlaybackSourceChange::~PlaybackSourceChange()
{
    if (! cancelled)
        model.notifyPlaybackSourceChanged();
}

// Without a listener set, a change is not reported.
void SessionModel::notifyPlaybackSourceChanged()
{
    if (onPlaybackSourceChanged)
        onPlaybackSourceChanged();
}

juce::String SessionModel::getActiveSectionDisplayName()
{
    const int index = getActiveSectionIndex();
    return SongMode::sectionDisplayName (getSectionName (index), index);
}
