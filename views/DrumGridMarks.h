#pragma once

#include "engine/session/SessionModel.h"

#include <array>

// What the drum grid marks on the steps of one row, and a stamp of everything it draws from the
// live model. Message thread. Each row is read in place under the model's lock, held for that row
// only and without allocating, so the audio thread, which takes the same lock to render, waits at
// most for one row's comparisons.
struct DrumGridRowMarks
{
    using Flags = std::array<bool, Dravo::maxRowSteps>;

    Flags added {}; // a live hit the baseline lacks
    Flags fillAdded {}; // changed by the chaotic fill (only while it is on)
    Flags removed {}; // a baseline hit the live row no longer has
    Flags changed {}; // differs from the baseline in chance, velocity or ratchet
};

DrumGridRowMarks readDrumGridRowMarks (SessionModel& model, int row);

// Moves whenever a row, its baseline, its marks or the fill flag change; rows 0..rowCount-1.
juce::uint64 drumGridContentStamp (SessionModel& model, int rowCount);
