#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

namespace zavrok
{
class JsonEvents;
}

namespace Dravo
{
inline constexpr int maxRowSteps = 32;
inline constexpr int minRowSteps = 16;

// A bracketed step keeps at most this many sub-hits; the rest are dropped where the step string
// is read. Far beyond any ratchet a musician plays, and it bounds what one step costs the audio
// thread whatever text a host state, a pattern file or the clipboard carries.
inline constexpr int maxSubHitsPerStep = 64;

void fillDefaultChances (int (&chances)[maxRowSteps]);

// One parsed row: what the grid, the renderer and the clip export work on. Derived data: it is
// rebuilt from the row's step string whenever it is needed.
struct InstrumentRow
{
    InstrumentRow() { fillDefaultChances (chance); }

    int velocity[maxRowSteps] {}; // 0 for no hit
    int chance[maxRowSteps]; // percent
    std::vector<int> subHits[maxRowSteps]; // ratchet sub-hit velocities; empty for a plain step
    int stepCount = minRowSteps; // steps at and beyond this index are never played
};

// Lenient reader of a step string; never fails. Keeps the first maxSubHitsPerStep sub-hits of a
// bracketed step.
InstrumentRow parseInstrumentRow (const std::string& steps);
// parseInstrumentRow (steps).stepCount, counted without building the row.
int countInstrumentRowSteps (const std::string& steps);

// Writes exactly stepCount steps, quantising velocities to 'g', 'x' and 'a'.
std::string formatInstrumentRow (const InstrumentRow& row);

// One pattern as the user edits it and the library stores it. Rows are kept as step strings.
struct PatternData
{
    std::string name;
    std::string section; // the library category
    std::vector<std::string> tags;
    std::map<int, std::string> instruments; // row -> step string
    std::map<int, std::vector<int>> probabilities; // row -> chance per step
    std::map<int, int> clockDivisions; // row -> clock-division index
    std::map<int, std::vector<int>> noteLayers; // row -> notes played together
    std::map<int, int> noteMappings; // row -> the row's note
    int repeatCount = 1;

    // The parsed row with its chances; a missing row is an empty row of 16 steps.
    InstrumentRow getInstrumentRow (int row) const;

    // Reads the pattern object; never fails, leaves out what it cannot use.
    static PatternData fromVar (const juce::var& object);

    // fromVar for an object whose chances validatePatternProbabilities has just passed: readers
    // that check them first, to say what is wrong, do not check them twice.
    static PatternData fromCheckedVar (const juce::var& object);

    // Writes the pattern object; note layers only when asked for.
    static juce::var toVar (const PatternData& pattern, bool withNoteLayers);
    // The same object handed to `out` piece by piece, for writers that build no tree.
    static void writeJson (const PatternData& pattern, zavrok::JsonEvents& out, bool withNoteLayers);

    // The trimmed name equals `name` (passed trimmed) and the trimmed category equals the
    // trimmed `category`, both ignoring case.
    bool matchesNameAndCategory (const juce::String& name, const juce::String& category) const;

    bool operator== (const PatternData& other) const;
    bool operator!= (const PatternData& other) const { return ! (*this == other); }
};

inline constexpr const char* initPatternName = "Init";
inline constexpr const char* basicPatternsCategory = "Basic Patterns";
} // namespace Dravo
