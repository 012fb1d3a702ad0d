/*
 * Checks how SessionModel reads and normalises a song of sections, and how SectionParameter maps a
 * host's 0–1 value to a section or to Auto-Advance. Each test starts a model on an empty per-user
 * folder and sets a song with setSectionedProject. It then reads the song back through the
 * getters, getPatternAtBeat, or the parameter's index, text and value conversions. Some tests
 * write model.project directly to show that readers normalise what they see without storing the
 * result.
 */
#include "engine/processor/SectionParameter.h"
#include "engine/session/SessionModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Members are built in declaration order, so the temporary home exists before the model and
// outlives it.
struct FreshModel
{
    DravoTest::TemporaryHome home;
    SessionModel model;
};

Dravo::PatternData pattern (const std::string& name, int repeatCount = 1)
{
    Dravo::PatternData p;
    p.name = name;
    p.instruments[0] = "x...";
    p.repeatCount = repeatCount;
    return p;
}

// Each name becomes a section of that name holding one pattern called "p-" plus the name, so {"A",
// "B"} gives sections A and B with patterns p-A and p-B; every other field keeps its default.
SongMode::SectionedProject songOf (std::initializer_list<const char*> names)
{
    SongMode::SectionedProject song;
    for (const char* name : names)
    {
        SongMode::Section section;
        section.name = name;
        section.sequence.patterns = { pattern (std::string ("p-") + name) };
        song.sections.push_back (section);
    }
    return song;
}
} // namespace

TEST (SessionModelSong, ReadersSeeANormalisedSongWithoutChangingIt)
{
    FreshModel f;
    // With no sections held, the readers report one default "Section 1" while project.sections
    // stays empty, so reading does not store the normalised song.
    f.model.project.sections.clear();
    EXPECT_EQ (f.model.getNumSections(), 1);
    EXPECT_EQ (f.model.getSectionName (0), "Section 1");
    EXPECT_EQ (f.model.getActiveSectionIndex(), 0);
    EXPECT_EQ (f.model.getActiveSection(), SongMode::Section());
    EXPECT_TRUE (f.model.project.sections.empty());

    f.model.setSectionedProject (songOf ({ "A", "B", "C" }));
    EXPECT_EQ (f.model.getSectionName (-1), "");
    EXPECT_EQ (f.model.getSectionName (3), "");
    EXPECT_EQ (f.model.getSectionName (2), "C");

    EXPECT_FALSE (f.model.setActiveSectionIndex (3));
    EXPECT_EQ (f.model.getActiveSectionIndex(), 0);
    EXPECT_TRUE (f.model.setActiveSectionIndex (1));
    EXPECT_EQ (f.model.getActiveSection().name, "B");

    // out is pre-filled so the failing calls below can be seen to leave it untouched;
    // copyPatternAt takes a section index, then a slot.
    Dravo::PatternData out = pattern ("untouched");
    EXPECT_TRUE (f.model.getActiveSectionPattern (0, out));
    EXPECT_EQ (out.name, "p-B");
    EXPECT_FALSE (f.model.getActiveSectionPattern (1, out));
    EXPECT_TRUE (f.model.copyPatternAt (2, 0, out));
    EXPECT_EQ (out.name, "p-C");
    out = pattern ("untouched");
    EXPECT_FALSE (f.model.copyPatternAt (3, 0, out));
    EXPECT_FALSE (f.model.copyPatternAt (0, 1, out));
    EXPECT_EQ (out.name, "untouched");

    SongMode::SongChain long_;
    for (int i = 0; i < 20; ++i)
        long_.patterns.push_back (pattern ("p" + std::to_string (i)));
    f.model.setActiveSectionPatterns (long_);
    EXPECT_EQ (f.model.getActiveSectionPatterns().patterns.size(), 20u);
}

TEST (SessionModelSong, SectionListCallbackOnlyForCountOrNameChangesAndOutsideTheLock)
{
    FreshModel f;
    int calls = 0;
    // The callback reads the model itself, so the test only passes if the setter has released the
    // model's lock before calling it.
    f.model.onSectionListChanged = [&] {
        ++calls;
        EXPECT_EQ (f.model.getNumSections(), (int) f.model.project.sections.size()) << "the model can be read: the lock is free";
    };

    f.model.setSectionedProject (songOf ({ "A", "B" }));
    EXPECT_EQ (calls, 1);

    // The names match but a knob, the active index and a pattern list differ: no callback, since
    // only the section count or the names trigger it.
    auto sameNames = songOf ({ "A", "B" });
    sameNames.sections[1].knobs[SongMode::speedKnob] = 4;
    sameNames.activeSectionIndex = 1;
    sameNames.sections[0].sequence.patterns.push_back (pattern ("new"));
    f.model.setSectionedProject (sameNames);
    EXPECT_EQ (calls, 1);

    // Renaming B to b counts as a change, so names compare case-sensitively; adding C changes the
    // count.
    f.model.setSectionedProject (songOf ({ "A", "b" }));
    EXPECT_EQ (calls, 2);
    f.model.setSectionedProject (songOf ({ "A", "b", "C" }));
    EXPECT_EQ (calls, 3);

    // A lone section named "Init" is stored as "Section 1".
    f.model.setSectionedProject (songOf ({ "Init" }));
    EXPECT_EQ (f.model.project.sections[0].name, "Section 1");
}

TEST (SessionModelSong, PositionWithinASection)
{
    FreshModel f;
    SongMode::SectionedProject song;
    SongMode::Section section;
    // The cases imply that a lasts 4 beats and b, repeated twice, lasts 8, so one pass is 12 beats
    // and two repeats make 24: beat 18 is 2 beats into b (0.25), and beat -1 wraps to 23, 7 beats
    // into b (7/8).
    section.repeatCount = 2;
    section.sequence.patterns = { pattern ("a", 1), pattern ("b", 2) };
    song.sections = { section, SongMode::Section() };
    f.model.setSectionedProject (song);

    struct Case
    {
        double beat;
        int slot;
        float slotProgress;
        float sectionProgress;
    };
    const Case cases[] = {
        { 13.0, 0, 0.25f, 13.0f / 24.0f },
        { 18.0, 1, 0.25f, 18.0f / 24.0f },
        { -1.0, 1, 7.0f / 8.0f, 23.0f / 24.0f },
        { 0.0, 0, 0.0f, 0.0f },
        { 24.0, 0, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto position = f.model.getPatternAtBeat (0, c.beat);
        EXPECT_EQ (position.slot, c.slot) << c.beat;
        EXPECT_FLOAT_EQ (position.slotProgress, c.slotProgress) << c.beat;
        EXPECT_FLOAT_EQ (position.sectionProgress, c.sectionProgress) << c.beat;
    }

    // The default second section, non-finite beats and section indexes outside the song all give
    // slot -1 with zero progress.
    for (const auto& [sectionIndex, beat] : { std::pair { 1, 3.0 },
                                              { 0, std::numeric_limits<double>::infinity() },
                                              { 0, std::numeric_limits<double>::quiet_NaN() },
                                              { 2, 0.0 },
                                              { -1, 0.0 } })
    {
        const auto none = f.model.getPatternAtBeat (sectionIndex, beat);
        EXPECT_EQ (none.slot, -1);
        EXPECT_EQ (none.slotProgress, 0.0f);
        EXPECT_EQ (none.sectionProgress, 0.0f);
    }
}

TEST (SessionModelSong, OctaveOffsetIsClamped)
{
    FreshModel f;
    // Values outside -4..4 are stored at the nearer bound; 2 is kept as given.
    for (auto [given, stored] : { std::pair { 7, 4 }, { -9, -4 }, { 2, 2 } })
    {
        f.model.setOctaveOffset (given);
        EXPECT_EQ (f.model.octaveOffset.load(), stored);
    }
}

// The step count never follows the song (hosts read it once); the texts do, and a value keeps
// choosing the same section when sections are added.
TEST (SectionParameter, FixedStepsWithTextsThatFollowTheSong)
{
    FreshModel f;
    SectionParameter parameter (f.model);
    f.model.setSectionedProject (songOf ({ "Intro" }));

    // The 33 steps are the values 0, 1/32, ..., 1, so index i maps to i/32 and the last step is
    // Auto-Advance.
    constexpr float step = 1.0f / 32.0f;
    EXPECT_EQ (parameter.getNumSteps(), 33);
    const auto texts = parameter.getAllValueStrings();
    ASSERT_EQ (texts.size(), 33);
    EXPECT_EQ (texts[0], "Intro");
    for (int i = 1; i < texts.size(); ++i)
        EXPECT_EQ (texts[i], "Auto-Advance") << i;
    // getText rounds to the nearest step: 0.4 step rounds to 0 (Intro), and 0.6 step rounds to 1,
    // which is past the only section.
    for (auto [value, text] : { std::pair { 0.0f, "Intro" },
                                { 0.4f * step, "Intro" },
                                { 0.6f * step, "Auto-Advance" },
                                { 0.5f, "Auto-Advance" },
                                { 1.0f, "Auto-Advance" } })
        EXPECT_EQ (parameter.getText (value, 3), text) << value;
    EXPECT_EQ (parameter.getParameterID(), "activeChainSlot");
    EXPECT_EQ (parameter.getName (100), "Section");
    EXPECT_TRUE (parameter.isDiscrete());
    EXPECT_EQ (parameter.getDefaultValue(), 0.0f);

    // An empty name reads as "Section" plus its 1-based place, here Section 2.
    f.model.setSectionedProject (songOf ({ "A", "", "C" }));
    EXPECT_EQ (parameter.getNumSteps(), 33);
    EXPECT_EQ (parameter.getAllValueStrings().joinIntoString (",").upToFirstOccurrenceOf (",Auto-Advance,", true, false),
               "A,Section 2,C,Auto-Advance,");

    parameter.setValue (2.5f * step);
    EXPECT_EQ (parameter.getIndex(), 2) << "2.5 rounds to the even 2";
    parameter.setValue (3.0f * step);
    EXPECT_EQ (parameter.getIndex(), 3) << "past the last section: Auto-Advance";

    // Value 1.0 tracks the section count (3, then 4 once D is added), while 2/32 keeps pointing at
    // the third section, so a stored value keeps its meaning as the song grows.
    parameter.setValue (1.0f);
    EXPECT_EQ (parameter.getIndex(), 3);
    parameter.setValue (2.0f * step);
    f.model.setSectionedProject (songOf ({ "A", "B", "C", "D" }));
    EXPECT_EQ (parameter.getIndex(), 2) << "still the third section";
    parameter.setValue (3.0f * step);
    EXPECT_EQ (parameter.getIndex(), 3) << "the added section";
    parameter.setValue (1.0f);
    EXPECT_EQ (parameter.getIndex(), 4) << "still Auto-Advance";

    // valueForIndex inverts getIndex: i/32 for a section, 1.0 for the count or any higher index,
    // and 0 for a negative one.
    EXPECT_FLOAT_EQ (parameter.valueForIndex (2), 2.0f * step);
    EXPECT_FLOAT_EQ (parameter.valueForIndex (4), 1.0f) << "the section count: Auto-Advance";
    EXPECT_FLOAT_EQ (parameter.valueForIndex (9), 1.0f);
    EXPECT_FLOAT_EQ (parameter.valueForIndex (-3), 0.0f);
}

// A song longer than the host can choose from: its first 32 sections have values, the rest play
// under Auto-Advance, and the last step is Auto-Advance whatever the count.
TEST (SectionParameter, SectionsPastTheChoosableOnesHaveNoValue)
{
    FreshModel f;
    SectionParameter parameter (f.model);
    auto song = songOf ({ "" });
    song.sections.resize (40, song.sections[0]);
    f.model.setSectionedProject (song);

    // 31/32 picks index 31, read as Section 32, the last of the forty sections with a value of its
    // own.
    parameter.setValue (31.0f / 32.0f);
    EXPECT_EQ (parameter.getIndex(), 31);
    EXPECT_EQ (parameter.getText (31.0f / 32.0f, 20), "Section 32");
    parameter.setValue (1.0f);
    EXPECT_EQ (parameter.getIndex(), 40) << "Auto-Advance";
    // Text "33" names a section without a step, so it maps to Auto-Advance's 1.0.
    EXPECT_EQ (parameter.indexForSectionCount (40), 40);
    EXPECT_EQ (parameter.getValueForText ("33"), 1.0f);

    parameter.setValue (5.0f / 32.0f);
    EXPECT_FLOAT_EQ (parameter.valueForIndex (35), 5.0f / 32.0f) << "the stored value stays";
}

TEST (SectionParameter, ValuesForTexts)
{
    FreshModel f;
    SectionParameter parameter (f.model);
    f.model.setSectionedProject (songOf ({ "Intro", "Verse", "Chorus" }));

    struct Case
    {
        const char* text;
        float value;
    };
    // Texts match section names after trimming and ignoring case; a leading number is a 1-based
    // section ("3 bars" gives the third, 2/32); numbers past the song, even ones too large for an
    // int, give Auto-Advance; zero, negatives and unmatched words give 0.
    const Case cases[] = {
        { "  auto-advance ", 1.0f },
        { "intro", 0.0f },
        { "VERSE", 1.0f / 32.0f },
        { "2", 1.0f / 32.0f },
        { "9", 1.0f },
        { "3 bars", 2.0f / 32.0f },
        { "0", 0.0f },
        { "-1", 0.0f },
        { "none", 0.0f },
        { "", 0.0f },
        { "99999999999999999999", 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (parameter.getValueForText (c.text), c.value) << c.text;
}

// The active section alone reads as the same section of the whole normalised song, whatever the
// model holds in place: a first section named "Init", counts and knobs out of range, an index past
// the end.
TEST (SessionModelSong, TheActiveSectionReadsAsInTheWholeSong)
{
    const struct
    {
        int active;
        const char* firstName;
    } cases[] = { { 0, "Init" }, { 1, "Init" }, { 2, "A" }, { 7, "Init" }, { -3, " Init " } };

    for (const auto& c : cases)
    {
        FreshModel f;
        f.model.setSectionedProject (songOf ({ "A", "Init", "C" }));
        auto& held = f.model.project;
        held.sections[0].name = c.firstName;
        held.activeSectionIndex = c.active;
        // These writes go straight into project, bypassing the setters, so the readers face
        // counts, knobs and repeat counts out of range, including a NaN knob.
        for (auto& section : held.sections)
        {
            section.repeatCount = 40;
            section.knobs[SongMode::speedKnob] = -2;
            section.knobs[SongMode::humanizeKnob] = std::numeric_limits<float>::quiet_NaN();
            section.knobs[SongMode::driftKnob] = 3.0f;
            section.sequence.patterns.front().repeatCount = 0;
        }

        // getSectionedProject supplies the normalised whole song; its active section is what the
        // single-section readers must match.
        const auto whole = f.model.getSectionedProject();
        const auto& expected = whole.sections[(size_t) whole.activeSectionIndex];
        EXPECT_EQ (f.model.getActiveSection(), expected) << c.active << " " << c.firstName;
        EXPECT_EQ (f.model.getActiveSectionPatterns(), expected.sequence) << c.active << " " << c.firstName;
    }
}
