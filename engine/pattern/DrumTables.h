#pragma once

#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The fixed vocabulary of the sequencer. Read-only after the module is loaded, so any thread
// (the audio thread included) may read the tables without a lock.
namespace Dravo
{
// Every list of the rows elsewhere takes its size from here, and one that holds a value per row
// checks it holds one for each.
inline constexpr int numInstrumentRows = 6;

// The code that names each row in pattern JSON, kit files and the mute parameters' ids.
inline constexpr const char* instrumentCodes[] = { "BD", "SN", "D1", "D2", "CH", "OH" };
static_assert (std::size (instrumentCodes) == numInstrumentRows, "a code for each row");

// The hi-hat rows: they play and export at 85 % of their velocity, and the fill breaks them up as
// cymbals.
inline constexpr int closedHiHatRow = 4, openHiHatRow = 5;
inline constexpr float hiHatVelocityShare = 0.85f;
constexpr bool isHiHatRow (int row) { return row == closedHiHatRow || row == openHiHatRow; }

// One sound of an instrument row; also the element of an output profile's sound list.
struct NoteChoice
{
    int note = 0;
    std::string label;
    bool isDefault = false;

    bool operator== (const NoteChoice& other) const { return note == other.note && label == other.label && isDefault == other.isDefault; }
};

// Row index (0 to 5) to the name users see.
extern const std::map<int, std::string> instrumentDisplayNames;

// Every token that names a row in pattern JSON: the six codes and eleven aliases, case-sensitive.
extern const std::map<std::string, int> instrumentTokens;

// Alias tokens that also imply the row's MIDI note.
extern const std::map<std::string, int> aliasTokenNotes;

// The note of a row that has no selected note layer.
extern const std::map<int, int> defaultInstrumentNotes;

// Fallback sound variants of each row; the first entry of each list is the default. Note layers
// select sounds by position, so the order is part of the data.
extern const std::map<int, std::vector<NoteChoice>> instrumentNoteChoices;

// Clock divisions, searched front to back by index, and the inverse map from name to index.
extern const std::vector<std::pair<int, std::string>> clockDivisionNames;
extern const std::map<std::string, int> clockDivisionIndices;

// The row's code (instrumentCodes); empty for any other value.
std::string instrumentCode (int row);

// The codes in row order for a message, the last after `conjunction`: "BD, SN, D1, D2, CH, or OH".
std::string instrumentCodeList (const char* conjunction);

// The name of a clock division index, or nullptr when the index has none.
const std::string* findClockDivisionName (int index);
} // namespace Dravo
