/*
 * Converts between an instrument row's step string and the parsed InstrumentRow, and reads and
 * compares patterns. Each character of a step string is one step. x, g and a (in either case) are
 * hits at 110, 70 and 127. A digit from 2 to 9 is that many plain sub-hits, a bracketed group
 * lists sub-hits, and any other character is a rest. parseInstrumentRow and
 * countInstrumentRowSteps walk the string the same way, formatInstrumentRow writes it back, and
 * getInstrumentRow adds the pattern's stored chances to a parsed row.
 */
#include "engine/pattern/PatternData.h"

#include <algorithm>

namespace Dravo
{
namespace
{
constexpr int plainHitVelocity = 110;

int velocityOfStepCharacter (char c)
{
    switch (c)
    {
    case 'x':
    case 'X':
        return 110;
    case 'g':
    case 'G':
        return 70;
    case 'a':
    case 'A':
        return 127;
    default:
        return 0;
    }
}

// Quantises any positive velocity to one of three characters: 120 and above writes a, 100 to 119
// writes x, and anything lower writes g. So a velocity of 90 reads back as 70.
char characterOfVelocity (int velocity)
{
    if (velocity >= 120)
        return 'a';
    if (velocity >= 100)
        return 'x';
    return 'g';
}

bool isRatchetDigit (char c) { return c >= '2' && c <= '9'; }

// A digit can carry only 2 to 9 plain hits. Ten plain hits, or any other velocity, needs brackets.
bool canBeWrittenAsDigit (const std::vector<int>& subHits)
{
    return subHits.size() <= 9 && std::all_of (subHits.begin(), subHits.end(), [] (int v) { return v == plainHitVelocity; });
}
} // namespace

void fillDefaultChances (int (&chances)[maxRowSteps]) { std::fill (std::begin (chances), std::end (chances), 100); }

InstrumentRow parseInstrumentRow (const std::string& steps)
{
    InstrumentRow row;
    size_t pos = 0;
    int step = 0;

    while (pos < steps.size() && step < maxRowSteps)
    {
        const char c = steps[pos];

        if (c == '[')
        {
            ++pos;
            std::vector<int> values;
            // Stops at the closing bracket, at the end of the text, or at the sub-hit bound.
            // Inside brackets every character, even '[' or a digit, is read as a velocity
            // character.
            for (; pos < steps.size() && steps[pos] != ']' && values.size() < (size_t) maxSubHitsPerStep; ++pos)
                values.push_back (velocityOfStepCharacter (steps[pos]));
            // After reaching the bound, skips to the next ']' from the stopping point. A group
            // with no ']' consumes the rest of the string.
            pos = std::min (steps.find (']', pos), steps.size()); // sub-hits beyond the bound are dropped
            if (pos < steps.size())
                ++pos; // past the ']'

            // An empty group "[]" still uses up a step but leaves it a rest with no sub-hits.
            if (! values.empty())
            {
                row.velocity[step] = values.front();
                row.subHits[step] = std::move (values);
            }
        }
        else if (isRatchetDigit (c))
        {
            ++pos;
            row.velocity[step] = plainHitVelocity;
            // A digit d becomes d sub-hits at 110, so '3' is three plain hits in one step.
            row.subHits[step].assign ((size_t) (c - '0'), plainHitVelocity);
        }
        else
        {
            ++pos;
            row.velocity[step] = velocityOfStepCharacter (c);
        }

        ++step;
    }

    // Short strings are padded to 16 steps, and text beyond 32 steps is ignored. A 40-step string
    // gives 32.
    row.stepCount = std::max (step, minRowSteps);
    return row;
}

int countInstrumentRowSteps (const std::string& steps)
{
    size_t pos = 0;
    int step = 0;
    while (pos < steps.size() && step < maxRowSteps)
    {
        if (steps[pos] == '[')
        {
            // Brackets must be skipped exactly as parseInstrumentRow skips them, so the two counts
            // agree. A group counts as one step however long it is.
            pos = std::min (steps.find (']', pos + 1), steps.size());
            if (pos < steps.size())
                ++pos; // past the ']'
        }
        else
            ++pos;
        ++step;
    }
    return std::max (step, minRowSteps);
}

std::string formatInstrumentRow (const InstrumentRow& row)
{
    std::string text;
    // The clamp keeps a stepCount outside 0 to 32 from indexing past the arrays.
    const int count = std::clamp (row.stepCount, 0, maxRowSteps);
    text.reserve ((size_t) count);

    for (int step = 0; step < count; ++step)
    {
        const auto& subHits = row.subHits[step];

        if (row.velocity[step] <= 0)
            text += '.';
        else if (subHits.size() < 2)
            text += characterOfVelocity (row.velocity[step]);
        else if (canBeWrittenAsDigit (subHits))
            text += (char) ('0' + subHits.size());
        else
        {
            text += '[';
            for (int v : subHits)
                text += v <= 0 ? '.' : characterOfVelocity (v);
            text += ']';
        }
    }

    return text;
}

InstrumentRow PatternData::getInstrumentRow (int row) const
{
    const auto steps = instruments.find (row);
    InstrumentRow parsed = steps != instruments.end() ? parseInstrumentRow (steps->second) : InstrumentRow();

    if (const auto chances = probabilities.find (row); chances != probabilities.end())
    {
        // Chances beyond 32 are ignored. A shorter list leaves the remaining steps at the default
        // of 100.
        const auto count = std::min (chances->second.size(), (size_t) maxRowSteps);
        std::copy_n (chances->second.begin(), count, parsed.chance);
    }

    return parsed;
}

bool PatternData::operator== (const PatternData& other) const
{
    // Compares every stored field. The parsed row form is derived from the step strings, so it
    // takes no part in equality.
    return name == other.name && section == other.section && tags == other.tags && instruments == other.instruments
        && probabilities == other.probabilities && clockDivisions == other.clockDivisions && noteLayers == other.noteLayers
        && noteMappings == other.noteMappings && repeatCount == other.repeatCount;
}
} // namespace Dravo
