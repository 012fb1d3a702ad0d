/*
 * Pattern queries for the window and browser. These include the Init pattern, emptiness, musical
 * equality of rows and whole patterns, and lookup of a pattern in the model's library by trimmed
 * name and category. Row comparisons go through parseInstrumentRow and getInstrumentRow, clamped
 * to maxRowSteps, so a corrupt step count cannot index past the row arrays. Byte-level trimming is
 * shared by the name and category checks so that every comparison cuts the same blanks.
 */
#include "views/PatternHelpers.h"

#include "engine/pattern/DrumTables.h"
#include "engine/session/SessionModel.h"

#include <algorithm>

namespace
{
constexpr int sixteenthClockDivision = 2; // what a row without a clock division plays

// The blanks juce::String::trim cuts (iswspace in the C locale), cut from the bytes themselves so
// that invalid UTF-8 never makes two different texts look alike.
std::string trimmedBytes (const std::string& text)
{
    // Only these six ASCII blanks are cut; other bytes, including non-ASCII spaces, are kept.
    constexpr const char* blanks = " \t\n\v\f\r";
    const auto first = text.find_first_not_of (blanks);
    if (first == std::string::npos)
        return {};
    // For example, "  ab \n" gives first 2 and last 3, so the substring starts at 2 with length 2
    // and yields "ab". An all-blank text yields an empty string through the npos branch.
    return text.substr (first, text.find_last_not_of (blanks) - first + 1);
}

int clockDivisionOf (const Dravo::PatternData& pattern, int row)
{
    // A row with no stored division compares as 2, so a row set explicitly to 2 equals one left
    // unset.
    const auto found = pattern.clockDivisions.find (row);
    return found != pattern.clockDivisions.end() ? found->second : sixteenthClockDivision;
}

// The sub-hits that count for a step: none for a silent step, and a single hit that only repeats
// the step's velocity is the plain step.
std::vector<int> audibleSubHits (const Dravo::InstrumentRow& row, int step, int velocity)
{
    if (velocity < 1)
        return {};
    const auto& hits = row.subHits[step];
    // For example, velocity 90 with sub-hits {90} counts as a plain hit, while {90, 60} counts as
    // two sub-hits.
    if (hits.size() == 1 && hits.front() == velocity)
        return {};
    return hits;
}
} // namespace

Dravo::PatternData makeInitPattern()
{
    Dravo::PatternData pattern;
    pattern.name = Dravo::initPatternName;
    pattern.section = Dravo::basicPatternsCategory;
    return pattern;
}

bool isPatternEmpty (const Dravo::PatternData& pattern)
{
    for (const auto& entry : pattern.instruments)
    {
        // Each stored row string is parsed, and a row with any positive velocity within its
        // clamped step count makes the pattern non-empty.
        const auto row = Dravo::parseInstrumentRow (entry.second);
        const int steps = std::clamp (row.stepCount, 0, Dravo::maxRowSteps);
        for (int step = 0; step < steps; ++step)
            if (row.velocity[step] > 0)
                return false;
    }
    return true;
}

bool isInitPattern (const Dravo::PatternData& pattern)
{
    // The name and category must both match after trimming, and the pattern must also be empty.
    return trimmedBytes (pattern.name) == Dravo::initPatternName && trimmedBytes (pattern.section) == Dravo::basicPatternsCategory
        && isPatternEmpty (pattern);
}

bool trimmedEquals (const std::string& a, const std::string& b) { return trimmedBytes (a) == trimmedBytes (b); }

Dravo::InstrumentRow getPatternRow (const Dravo::PatternData& pattern, int row)
{
    // A missing row yields a default-constructed row rather than whatever getInstrumentRow would
    // give for an absent key.
    if (pattern.instruments.count (row) == 0)
        return {};
    return pattern.getInstrumentRow (row);
}

bool rowsEqual (const Dravo::InstrumentRow& a, const Dravo::InstrumentRow& b)
{
    // Steps run to the longer of the two counts, and a step past a row's own count reads as
    // velocity 0. For example, a 16-step row equals a 32-step row whose steps 16 to 31 are silent,
    // as long as the chances match there too.
    const int steps = std::clamp (std::max (a.stepCount, b.stepCount), 0, Dravo::maxRowSteps);
    for (int step = 0; step < steps; ++step)
    {
        const int velocityA = step < a.stepCount ? a.velocity[step] : 0;
        const int velocityB = step < b.stepCount ? b.velocity[step] : 0;
        if (a.chance[step] != b.chance[step] || velocityA != velocityB)
            return false;
        if (audibleSubHits (a, step, velocityA) != audibleSubHits (b, step, velocityB))
            return false;
    }
    return true;
}

std::vector<int> sortedUniqueNotes (std::vector<int> notes)
{
    std::sort (notes.begin(), notes.end());
    // std::unique only removes adjacent duplicates, so the sort must come first.
    notes.erase (std::unique (notes.begin(), notes.end()), notes.end());
    return notes;
}

std::vector<int> getRowNoteSet (const Dravo::PatternData& pattern, int row, const SessionModel& model)
{
    // An empty note layer does not count, so the lookup falls through to the note mapping.
    if (const auto layer = pattern.noteLayers.find (row); layer != pattern.noteLayers.end() && ! layer->second.empty())
        return sortedUniqueNotes (layer->second);
    if (const auto mapping = pattern.noteMappings.find (row); mapping != pattern.noteMappings.end())
        return { mapping->second };

    std::vector<int> defaults;
    // Only the model's choices marked default for the row are kept, sorted and deduplicated like a
    // note layer.
    for (const auto& choice : model.getNoteChoices (row))
        if (choice.isDefault)
            defaults.push_back (choice.note);
    return sortedUniqueNotes (std::move (defaults));
}

bool patternsEqual (const Dravo::PatternData& a, const Dravo::PatternData& b, const SessionModel& model)
{
    // Field-for-field equality settles the common case before any rows are parsed.
    if (a == b)
        return true;
    if (a.repeatCount != b.repeatCount || ! trimmedEquals (a.name, b.name) || ! trimmedEquals (a.section, b.section))
        return false;

    // Rows go through getPatternRow, so a row one pattern lacks is compared as the default row.
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (! rowsEqual (getPatternRow (a, row), getPatternRow (b, row)))
            return false;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (clockDivisionOf (a, row) != clockDivisionOf (b, row))
            return false;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (getRowNoteSet (a, row, model) != getRowNoteSet (b, row, model))
            return false;
    return true;
}

int findLibraryPatternIndex (const SessionModel& model, const Dravo::PatternData& pattern)
{
    // Init is checked first, so an Init pattern returns -2 even if the library holds an entry with
    // the same name.
    if (isInitPattern (pattern))
        return initPatternLibraryIndex;

    const auto name = trimmedBytes (pattern.name);
    const auto category = trimmedBytes (pattern.section);
    if (name.empty() || category.empty())
        return noLibraryPattern;

    // The library is searched in order, and the first entry with a matching name and category wins
    // even when several match.
    for (size_t index = 0; index < model.patternLibrary.size(); ++index)
    {
        const auto& candidate = model.patternLibrary[index];
        if (trimmedBytes (candidate.name) == name && trimmedBytes (candidate.section) == category)
            return (int) index;
    }
    return noLibraryPattern;
}
