// An assistant's change carried into a song kept beside the live one (the song Revert returns to,
// an undo step): what the change altered comes in, what the musician changed there stays.

#include "engine/song/AssistantChangeCarry.h"

#include "tests/support/SongText.h"

#include <gtest/gtest.h>

using namespace SongMode;

namespace
{
SectionedProject song (const std::string& text) { return DravoTest::songFromText (text); }

// Writes a project back in the text form the cases use: each section as Name:entries joined by |,
// a leading * on the active section and a leading ~ when the song advances. Each entry is row 0 of
// one pattern in the section's sequence, so only that row of each pattern takes part in the
// comparison.
std::string text (const SectionedProject& project)
{
    juce::StringArray parts;
    for (size_t i = 0; i < project.sections.size(); ++i)
    {
        juce::StringArray entries;
        for (const auto& pattern : project.sections[i].sequence.patterns)
            entries.add (juce::String (pattern.instruments.at (0)));
        parts.add (((int) i == project.activeSectionIndex ? "*" : "") + project.sections[i].name + ":" + entries.joinIntoString (","));
    }
    return (project.sectionPlaybackMode == advanceSections ? "~" : "") + parts.joinIntoString ("|").toStdString();
}
} // namespace

TEST (AssistantChangeCarry, TheChangeComesInAndTheMusiciansOwnChangesStay)
{
    // Lower-case entries in into against upper-case ones in before mark the musician's edits,
    // which the carried song keeps unless the assistant changed that same entry. In the first case
    // the assistant only renamed Chorus to Refrain, so into keeps a and takes Refrain. A section
    // deleted from into since the read stays, and one added in before but absent from into is not
    // added.
    const struct
    {
        const char* name;
        const char* into; // the song kept beside (the musician's edit not in it, or other steps)
        const char* before; // the live song the assistant read
        const char* after; // the song it left
        const char* carried;
    } cases[] = {
        { "a rename beside the musician's entry", "*Verse:a,b|Chorus:c", "*Verse:A,b|Chorus:c", "*Verse:A,b|Refrain:c",
          "*Verse:a,b|Refrain:c" },
        { "the assistant's own entry over the musician's", "*Verse:a,b|Chorus:c", "*Verse:A,b|Chorus:c", "*Verse:Z,b|Chorus:c",
          "*Verse:Z,b|Chorus:c" },
        { "another entry of the edited section", "*Verse:a,b|Chorus:c", "*Verse:A,b|Chorus:c", "*Verse:A,Z|Chorus:c",
          "*Verse:a,Z|Chorus:c" },
        { "a longer chain comes whole", "*Verse:a,b|Chorus:c", "*Verse:a,b|Chorus:C", "*Verse:a,b|Chorus:C,d", "*Verse:a,b|Chorus:C,d" },
        { "a section added at the end", "*Verse:a|Chorus:c", "*Verse:A|Chorus:c", "*Verse:A|Chorus:c|Coda:r", "*Verse:a|Chorus:c|Coda:r" },
        { "a section added at the front keeps the active one", "*Verse:a|Chorus:c", "*Verse:A|Chorus:c", "Intro:r|*Verse:A|Chorus:c",
          "Intro:r|*Verse:a|Chorus:c" },
        { "a section added between", "Verse:a|*Chorus:c", "Verse:a|*Chorus:C", "Verse:a|Break:r|*Chorus:C", "Verse:a|Break:r|*Chorus:c" },
        { "a section deleted", "*Verse:a|Chorus:c|Coda:o", "*Verse:A|Chorus:c|Coda:o", "*Verse:A|Coda:o", "*Verse:a|Coda:o" },
        { "the active section deleted: the next takes its place", "Verse:a|*Chorus:c|Coda:o", "Verse:A|*Chorus:c|Coda:o", "*Verse:A|Coda:o",
          "Verse:a|*Coda:o" },
        { "a section the musician deleted since stays", "X:x|*Verse:a|Chorus:c", "*Verse:a|Chorus:c", "*Verse:a|Refrain:c",
          "X:x|*Verse:a|Refrain:c" },
        { "a section the musician added since is not there", "*Verse:a|Chorus:c", "*Verse:a|New:n|Chorus:c", "*Verse:a|New:n|Refrain:c",
          "*Verse:a|Refrain:c" },
        { "the playback mode", "*Verse:a|Chorus:c", "*Verse:A|Chorus:c", "~*Verse:A|Chorus:c", "~*Verse:a|Chorus:c" },
        { "nothing changed", "*Verse:a|Chorus:c", "*Verse:A|Chorus:c", "*Verse:A|Chorus:c", "*Verse:a|Chorus:c" },
    };
    for (const auto& c : cases)
    {
        auto into = song (c.into);
        // Only into is changed, and only by what differs between before and after; an entry the
        // assistant left as it read it keeps into's value, as the nothing-changed case shows with
        // its a.
        carryAssistantChange (song (c.before), song (c.after), into);
        EXPECT_EQ (text (into), c.carried) << c.name;
    }
}

TEST (AssistantChangeCarry, KnobsAndRepeatsComeInWhereTheAssistantChangedThem)
{
    auto before = song ("*Verse:a|Chorus:c");
    before.sections[0].knobs[SongMode::humanizeKnob] = 0.301f; // the exchange gives it as 30 %
    before.sections[1].knobs[SongMode::driftKnob] = 0.4f;
    // Humanize goes from 0.301 to 0.3, the same 30 % both times, so it is no change and into keeps
    // the musician's 0.9. Drift, the repeat count and speed differ between before and after, so
    // after's values come in, even over drift where into already held before's 0.4.
    auto after = before;
    after.sections[0].knobs[SongMode::humanizeKnob] = 0.3f;
    after.sections[1].knobs[SongMode::driftKnob] = 0.7f;
    after.sections[1].repeatCount = 3;
    after.sections[1].knobs[SongMode::speedKnob] = 4;

    auto into = song ("*Verse:a|Chorus:c");
    into.sections[0].knobs[SongMode::humanizeKnob] = 0.9f; // the musician's turn, not yet written
    into.sections[1].knobs[SongMode::driftKnob] = 0.4f;
    carryAssistantChange (before, after, into);
    EXPECT_FLOAT_EQ (into.sections[0].knobs[SongMode::humanizeKnob], 0.9f) << "the same percent is no change of the assistant's";
    EXPECT_FLOAT_EQ (into.sections[1].knobs[SongMode::driftKnob], 0.7f);
    EXPECT_EQ (into.sections[1].repeatCount, 3);
    EXPECT_EQ (into.sections[1].knobs[SongMode::speedKnob], 4);
}
