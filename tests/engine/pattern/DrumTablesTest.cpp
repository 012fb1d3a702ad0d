/*
 * Tests the fixed drum tables against literal copies. The tables are the token map from exact
 * codes and aliases to the six rows, the alias-to-note map, each row's code, display name, default
 * note and hi-hat flag, the ordered note choices per row, and the two-way clock division name
 * maps. Any edit to a table must be mirrored in these literals.
 */
#include "engine/pattern/DrumTables.h"

#include <gtest/gtest.h>

using namespace Dravo;

TEST (DrumTables, TokensAreExactAndAliasesMapToRowsAndNotes)
{
    struct Case
    {
        const char* token;
        int row;
        int note;
    }; // note -1: the token implies none
    // There are 17 tokens: the six canonical codes map to rows 0 to 5, and eleven aliases map to
    // existing rows. Nine aliases carry a note; AC and HT only pick row 3.
    const Case cases[] = {
        { "BD", 0, -1 }, { "SN", 1, -1 }, { "D1", 2, -1 }, { "D2", 3, -1 }, { "CH", 4, -1 }, { "OH", 5, -1 },
        { "AC", 3, -1 }, { "HT", 3, -1 }, { "LT", 2, 41 }, { "MT", 2, 47 }, { "LC", 2, 41 }, { "CL", 1, 39 },
        { "HC", 1, 39 }, { "SH", 4, 82 }, { "CB", 3, 51 }, { "CY", 3, 49 }, { "RS", 3, 37 },
    };
    // Together with the loop's count of 1 per case, equal sizes mean the token map holds exactly
    // these 17 keys.
    EXPECT_EQ (instrumentTokens.size(), std::size (cases));
    EXPECT_EQ (aliasTokenNotes.size(), 9u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.token);
        ASSERT_EQ (instrumentTokens.count (c.token), 1u);
        EXPECT_EQ (instrumentTokens.at (c.token), c.row);
        const auto alias = aliasTokenNotes.find (c.token);
        // A token with no alias entry counts as -1, so canonical codes and AC/HT must be absent
        // from aliasTokenNotes.
        EXPECT_EQ (alias == aliasTokenNotes.end() ? -1 : alias->second, c.note);
    }

    // Lookups are exact: lower or mixed case, surrounding spaces and the empty string are not
    // tokens.
    for (const char* notAToken : { "bd", "Bd", " BD", "BD ", "", "XX" })
        EXPECT_EQ (instrumentTokens.count (notAToken), 0u) << notAToken;
}

TEST (DrumTables, CodesNamesAndDefaultNotes)
{
    const char* codes[] = { "BD", "SN", "D1", "D2", "CH", "OH" };
    const char* names[] = { "Kick Drum", "Snare", "Drum 1", "Drum 2", "Closed Hi-Hat", "Open Hi-Hat" };
    const int notes[] = { 36, 38, 43, 47, 42, 46 };
    const bool hiHats[] = { false, false, false, false, true, true };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        EXPECT_EQ (instrumentCode (row), codes[row]);
        EXPECT_EQ (instrumentDisplayNames.at (row), names[row]);
        EXPECT_EQ (defaultInstrumentNotes.at (row), notes[row]);
        EXPECT_EQ (isHiHatRow (row), hiHats[row]) << row;
    }
    // The valid rows are 0 to 5; -1 and 6 give an empty code and are never hi-hat rows.
    EXPECT_EQ (instrumentCode (-1), "");
    EXPECT_EQ (instrumentCode (6), "");
    EXPECT_FALSE (isHiHatRow (-1));
    EXPECT_FALSE (isHiHatRow (6));
    // The conjunction goes only before the last code, with a comma kept before it.
    EXPECT_EQ (instrumentCodeList ("or"), "BD, SN, D1, D2, CH, or OH");
    EXPECT_EQ (instrumentCodeList ("and"), "BD, SN, D1, D2, CH, and OH");
}

TEST (DrumTables, FallbackSoundsKeepTheirOrderAndOneDefault)
{
    const std::vector<std::vector<int>> expectedNotes = {
        { 36, 35 }, { 38, 40, 39 }, { 43, 41, 45, 47, 48, 50 }, { 37, 39, 51, 49, 69, 48 }, { 42, 82 }, { 46, 44 },
    };

    for (int row = 0; row < numInstrumentRows; ++row)
    {
        const auto& choices = instrumentNoteChoices.at (row);
        ASSERT_EQ (choices.size(), expectedNotes[(size_t) row].size());
        for (size_t k = 0; k < choices.size(); ++k)
        {
            EXPECT_EQ (choices[k].note, expectedNotes[(size_t) row][k]);
            // Only the first choice of each row is flagged as the default.
            EXPECT_EQ (choices[k].isDefault, k == 0);
        }
    }

    // Row 3 plays 47 without a note layer, while its default sound is 37.
    EXPECT_EQ (instrumentNoteChoices.at (3).front().note, 37);
    EXPECT_EQ (instrumentNoteChoices.at (3).front().label, "Drum 2");
    // Labels follow the note rather than the row: note 39 is "Clap" in rows 1 and 3, and note 48
    // is "Hi-Mid" in rows 2 and 3.
    EXPECT_EQ (instrumentNoteChoices.at (1)[2].label, "Clap");
    EXPECT_EQ (instrumentNoteChoices.at (3)[1].label, "Clap");
    EXPECT_EQ (instrumentNoteChoices.at (2)[4].label, "Hi-Mid");
    EXPECT_EQ (instrumentNoteChoices.at (3)[5].label, "Hi-Mid");
}

TEST (DrumTables, ClockDivisionsRoundTripAndRejectUnknownNames)
{
    // Every name maps back to its own index, index 6 is "1/16T", and indices 7 and -1 have no
    // name.
    ASSERT_EQ (clockDivisionNames.size(), 7u);
    for (const auto& [index, name] : clockDivisionNames)
    {
        EXPECT_EQ (clockDivisionIndices.at (name), index);
        ASSERT_NE (findClockDivisionName (index), nullptr);
        EXPECT_EQ (*findClockDivisionName (index), name);
    }
    EXPECT_EQ (clockDivisionIndices.at ("1/16T"), 6);

    // Unknown divisions and a change of case ("1/16t") are not in the name map.
    for (const char* unknown : { "1/2", "1/64", "1/16t" })
        EXPECT_EQ (clockDivisionIndices.count (unknown), 0u) << unknown;
    EXPECT_EQ (findClockDivisionName (7), nullptr);
    EXPECT_EQ (findClockDivisionName (-1), nullptr);
}
