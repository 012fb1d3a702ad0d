#pragma once

#include "engine/song/SongModel.h"

#include <array>
#include <string>
#include <vector>

// The largest song a portable project may hold: 32 sections, each a full chain of 16 patterns
// that repeat 8 times, every pattern with six rows of 16 steps that mix ratchets (digits and
// bracket groups) with chances from 40 to 95 % (chances go in steps of 5). Every pattern differs
// from the others by name and chances, so no step of a benchmark can take a short cut over equal
// patterns.
namespace DravoBench
{
inline constexpr int largeSongSections = 32;
inline constexpr int largeSongChainLength = 16;
inline constexpr int largeSongRepeats = 8;

inline SongMode::SectionedProject makeLargeSong()
{
    static const std::array<const char*, 6> rows { "a..3x...a.2.x..[xgx]", "....a.......a..2", "x.x.x.x.x.x.x.x3",
                                                   "..g...g...g...[gg].",  "..............a.", "g.x.g.x.g.x.g.4." };

    SongMode::SectionedProject song;
    for (int s = 0; s < largeSongSections; ++s)
    {
        SongMode::Section section;
        section.name = "Section " + juce::String (s + 1);
        section.knobs[SongMode::humanizeKnob] = 0.25f;
        section.knobs[SongMode::driftKnob] = 0.1f;
        for (int p = 0; p < largeSongChainLength; ++p)
        {
            Dravo::PatternData pattern;
            pattern.name = "Groove " + std::to_string (s + 1) + "-" + std::to_string (p + 1);
            pattern.section = "Bench";
            pattern.repeatCount = largeSongRepeats;
            for (int row = 0; row < (int) rows.size(); ++row)
            {
                pattern.instruments[row] = rows[(size_t) row];
                std::vector<int> chances (16, 100);
                for (int step = (s + p + row) % 4; step < 16; step += 4)
                    chances[(size_t) step] = 40 + 5 * ((s * 7 + p * 3 + row * 5 + step) % 12); // 40..95 %, in steps of 5
                pattern.probabilities[row] = std::move (chances);
            }
            section.sequence.patterns.push_back (std::move (pattern));
        }
        song.sections.push_back (std::move (section));
    }
    return song;
}
} // namespace DravoBench
