#pragma once

#include "engine/pattern/DrumTables.h"

#include <juce_core/juce_core.h>

#include <array>
#include <optional>
#include <vector>

// Names the drum behind a note the plug-in plays: the display name of the instrument row
// ("Kick Drum", "Snare", ...) whose channel and notes in the active kit match. The kit is read
// from the plug-in's own state ("DravoState": each row's kit notes and selected notes under
// "NoteLayers", its channel under "MidiChannels", and "octaveOffset"), so user kits and the notes
// a song adds to a kit are found as the plug-in sees them.
class KitDrumNames
{
public:
    KitDrumNames() = default;
    explicit KitDrumNames (const juce::XmlElement& dravoState);

    // The row's display name, or nothing when no row of the kit plays this note on this channel.
    // A note that several rows offer names the row that has it selected, else the row whose
    // default it is, else the first row.
    std::optional<juce::String> nameOf (int channel, int note) const;

private:
    struct Row
    {
        int channel = 0;
        std::vector<int> notes;
        std::vector<bool> selected; // by position in notes
    };

    int rankOf (const Row& row, int note) const;

    std::array<Row, Dravo::numInstrumentRows> rows;
    int octaveOffset = 0;
};
