#pragma once

#include "engine/pattern/PatternData.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

class SessionModel;

// What the window and the pattern browser ask of patterns: the Init pattern, emptiness, whether an
// edit really changed something (musical equality rather than field equality), and where a
// pattern sits in the model's pattern library. Pure apart from reading the model's library and the
// active kit's sounds, which only the message thread changes; message thread only, no lock taken.

// Library indices that name no position in the library.
inline constexpr int initPatternLibraryIndex = -2;
inline constexpr int noLibraryPattern = -1;

// "Init" in "Basic Patterns", with no rows, tags or other settings, repeat count 1.
Dravo::PatternData makeInitPattern();

// No row holds a hit inside its own step count; a pattern without rows is empty. Only the step
// strings are looked at.
bool isPatternEmpty (const Dravo::PatternData& pattern);

// Named "Init" in "Basic Patterns" (both trimmed, case kept) and empty.
bool isInitPattern (const Dravo::PatternData& pattern);

// Equal once blanks at both ends are cut off; case and every other byte count. Invalid UTF-8 is
// compared as the bytes it is.
bool trimmedEquals (const std::string& a, const std::string& b);

// The row with its chances; a row the pattern lacks is the default row, chances left at 100.
Dravo::InstrumentRow getPatternRow (const Dravo::PatternData& pattern, int row);

// Equal as heard: trailing empty steps do not count, nor sub-hits of a silent step, nor a single
// sub-hit that repeats the step's own velocity.
bool rowsEqual (const Dravo::InstrumentRow& a, const Dravo::InstrumentRow& b);

std::vector<int> sortedUniqueNotes (std::vector<int> notes);

// The notes the row plays: its note layer, else its note mapping, else the active kit's default
// sounds for the row.
std::vector<int> getRowNoteSet (const Dravo::PatternData& pattern, int row, const SessionModel& model);

// Exactly equal, or equal in repeat count, trimmed name and category, the six rows as heard,
// their clock divisions (none counting as 1/16) and the notes they play. Tags do not count.
bool patternsEqual (const Dravo::PatternData& a, const Dravo::PatternData& b, const SessionModel& model);

// initPatternLibraryIndex for the Init pattern; else the first library pattern with the same
// trimmed name and category (case kept), whatever its steps; else noLibraryPattern, also for a
// blank name or category.
int findLibraryPatternIndex (const SessionModel& model, const Dravo::PatternData& pattern);
