/*
 * Builds a table of each row's channel, candidate notes and selection flags from the plug-in's
 * state. It then answers a channel and note by ranking every row on that channel and naming the
 * best one. Rows whose id falls outside the fixed row count are skipped. A row missing from the
 * state keeps channel 0 and no notes, so it ranks 0 and never wins.
 */
#include "KitDrumNames.h"

#include "engine/pattern/DrumTables.h"

namespace
{
std::vector<int> integersIn (const juce::String& commaSeparated)
{
    std::vector<int> values;
    for (const auto& token : juce::StringArray::fromTokens (commaSeparated, ",", ""))
        values.push_back (token.trim().getIntValue());
    return values;
}

constexpr int notFound = 0;
} // namespace

KitDrumNames::KitDrumNames (const juce::XmlElement& dravoState)
{
    // Out-of-range offsets are clamped, so 7 acts as 4 and shifts notes by 48.
    octaveOffset = juce::jlimit (-4, 4, dravoState.getIntAttribute ("octaveOffset", 0));

    if (const auto* layers = dravoState.getChildByName ("NoteLayers"))
    {
        for (const auto* instrument : layers->getChildWithTagNameIterator ("Instrument"))
        {
            const auto row = instrument->getIntAttribute ("id", -1);
            if (row < 0 || row >= (int) rows.size())
                continue;

            rows[(size_t) row].notes = integersIn (instrument->getStringAttribute ("candidateNotes"));
            // Flags pair with notes by position. A shorter flag list leaves the later notes
            // unselected, and rankOf checks the bounds for this.
            for (const auto flag : integersIn (instrument->getStringAttribute ("flags")))
                rows[(size_t) row].selected.push_back (flag != 0);
        }
    }

    if (const auto* channels = dravoState.getChildByName ("MidiChannels"))
    {
        for (const auto* channel : channels->getChildWithTagNameIterator ("Channel"))
        {
            const auto row = channel->getIntAttribute ("instrument", -1);
            if (row >= 0 && row < (int) rows.size())
                rows[(size_t) row].channel = channel->getIntAttribute ("channel", 0);
        }
    }
}

// 3: the note is selected in the row, 2: it is the row's default (first) sound, 1: the row
// offers it, 0: not the row's note.
int KitDrumNames::rankOf (const Row& row, int note) const
{
    int rank = notFound;
    for (size_t i = 0; i < row.notes.size(); ++i)
    {
        if (row.notes[i] != note)
            continue;

        const bool selected = i < row.selected.size() && row.selected[i];
        // For example, with notes 36, 35 and flags 0, 1, note 35 ranks 3 and note 36 ranks 2. If a
        // note is listed twice, the higher rank holds.
        rank = std::max (rank, selected ? 3 : i == 0 ? 2 : 1);
    }
    return rank;
}

std::optional<juce::String> KitDrumNames::nameOf (int channel, int note) const
{
    // The renderer shifts every note by the octave offset; the kit lists them unshifted.
    const auto kitNote = note - 12 * octaveOffset;

    int bestRow = -1, bestRank = notFound;
    for (size_t row = 0; row < rows.size(); ++row)
    {
        if (rows[row].channel != channel)
            continue;

        // Only a strictly higher rank replaces the best row, so among equal ranks the
        // lowest-numbered row wins. For example, with an offset of 1, note 48 is looked up as kit
        // note 36.
        if (const auto rank = rankOf (rows[row], kitNote); rank > bestRank)
        {
            bestRank = rank;
            bestRow = (int) row;
        }
    }

    if (bestRow < 0)
        return std::nullopt;

    // A row missing from the display-name table is named by its number.
    const auto name = Dravo::instrumentDisplayNames.find (bestRow);
    return juce::String (name != Dravo::instrumentDisplayNames.end() ? name->second : std::to_string (bestRow));
}
