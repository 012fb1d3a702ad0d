/*
 * Defines the sequencer's fixed lookup tables and three small helpers over the row codes and the
 * clock divisions. Row indices 0 to 5 key every per-row table. instrumentTokens maps each code and
 * alias to one of those rows, and aliasTokenNotes gives the note that some aliases imply.
 * instrumentCode and instrumentCodeList read instrumentCodes, and findClockDivisionName scans
 * clockDivisionNames.
 */
#include "engine/pattern/DrumTables.h"

namespace Dravo
{
const std::map<int, std::string> instrumentDisplayNames {
    { 0, "Kick Drum" }, { 1, "Snare" }, { 2, "Drum 1" }, { 3, "Drum 2" }, { 4, "Closed Hi-Hat" }, { 5, "Open Hi-Hat" },
};

const std::map<std::string, int> instrumentTokens {
    { "AC", 3 }, { "BD", 0 }, { "CB", 3 }, { "CH", 4 }, { "CL", 1 }, { "CY", 3 }, { "D1", 2 }, { "D2", 3 }, { "HC", 1 },
    { "HT", 3 }, { "LC", 2 }, { "LT", 2 }, { "MT", 2 }, { "OH", 5 }, { "RS", 3 }, { "SH", 4 }, { "SN", 1 },
};

// Not every alias is listed here: AC and HT map to a row in instrumentTokens but imply no note.
const std::map<std::string, int> aliasTokenNotes {
    { "CB", 51 }, { "CL", 39 }, { "CY", 49 }, { "HC", 39 }, { "LC", 41 }, { "LT", 41 }, { "MT", 47 }, { "RS", 37 }, { "SH", 82 },
};

const std::map<int, int> defaultInstrumentNotes { { 0, 36 }, { 1, 38 }, { 2, 43 }, { 3, 47 }, { 4, 42 }, { 5, 46 } };

// In each list exactly one choice is marked as default, and it is the first entry.
const std::map<int, std::vector<NoteChoice>> instrumentNoteChoices {
    { 0, { { 36, "Kick Drum", true }, { 35, "Acou Bass", false } } },
    { 1, { { 38, "Snare", true }, { 40, "Elec Snare", false }, { 39, "Clap", false } } },
    { 2,
      { { 43, "Drum 1", true },
        { 41, "Lo Floor", false },
        { 45, "Low Tom", false },
        { 47, "Lo-Mid", false },
        { 48, "Hi-Mid", false },
        { 50, "High Tom", false } } },
    { 3,
      { { 37, "Drum 2", true },
        { 39, "Clap", false },
        { 51, "Ride Cymbal 1", false },
        { 49, "Crash", false },
        { 69, "Cabasa", false },
        { 48, "Hi-Mid", false } } },
    { 4, { { 42, "Closed Hi-Hat", true }, { 82, "Shaker", false } } },
    { 5, { { 46, "Open Hi-Hat", true }, { 44, "Pedal HH", false } } },
};

const std::vector<std::pair<int, std::string>> clockDivisionNames {
    { 0, "1/4" }, { 1, "1/8" }, { 2, "1/16" }, { 3, "1/32" }, { 4, "1/4T" }, { 5, "1/8T" }, { 6, "1/16T" },
};

const std::map<std::string, int> clockDivisionIndices {
    { "1/4", 0 }, { "1/8", 1 }, { "1/16", 2 }, { "1/32", 3 }, { "1/4T", 4 }, { "1/8T", 5 }, { "1/16T", 6 },
};

std::string instrumentCode (int row)
{
    // Out-of-range rows are rejected before indexing the array, so a negative or too-large row
    // yields an empty string instead of a read past the table.
    if (row < 0 || row >= numInstrumentRows)
        return {};
    return instrumentCodes[row];
}

std::string instrumentCodeList (const char* conjunction)
{
    std::string list;
    for (int row = 0; row < numInstrumentRows; ++row)
    {
        if (row > 0)
            list += row + 1 < numInstrumentRows ? ", " : std::string (", ") + conjunction + " ";
        list += instrumentCodes[row];
    }
    return list;
}

// Returns a pointer into the static table, which stays valid for the life of the program. It is a
// front-to-back scan, so the first entry with a matching index wins.
const std::string* findClockDivisionName (int index)
{
    for (const auto& [divisionIndex, name] : clockDivisionNames)
        if (divisionIndex == index)
            return &name;
    return nullptr;
}
} // namespace Dravo
