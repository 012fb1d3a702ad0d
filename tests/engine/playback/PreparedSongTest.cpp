// The song prepared for the audio thread: what each chain slot plays, when a preparation reuses
// the parsed chains or is not needed at all, and how the exchange keeps a song alive while the
// audio thread uses it.
#include "engine/playback/PreparedSongExchange.h"
#include "engine/session/SessionModel.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

namespace
{
// Builds a pattern from instrument rows keyed by row index, each given as a step string, with the
// repeat count defaulting to one play.
Dravo::PatternData patternWith (const std::string& name, std::map<int, std::string> rows, int repeatCount = 1)
{
    Dravo::PatternData pattern;
    pattern.name = name;
    pattern.instruments = std::move (rows);
    pattern.repeatCount = repeatCount;
    return pattern;
}

// Section A: a slot with its own note layers, one with a note mapping, one that names no notes.
// Section B, played twice: one slot of three bars.
SongMode::SectionedProject threeWaysToNotes()
{
    auto layered = patternWith ("Layered", { { 1, "x..." } });
    layered.noteLayers[1] = { 38, 40 };
    auto mapped = patternWith ("Mapped", { { 0, "x..." } }, 2);
    mapped.noteMappings[0] = 35;
    // The bracketed group of 5000 hits on row 1 is what the first test expects to be cut down to
    // maxSubHitsPerStep sub-hits on its step.
    const auto plain = patternWith ("Plain", { { 0, "x..." }, { 1, "[" + std::string (5000, 'x') + "]" } });

    SongMode::SectionedProject song;
    song.sections.resize (2);
    song.sections[0].name = "A";
    song.sections[0].sequence.patterns = { layered, mapped, plain };
    song.sections[1].name = "B";
    song.sections[1].repeatCount = 2;
    // Section B's length comes out as 24 beats: three bars of four beats, played twice by the
    // section's repeat count.
    song.sections[1].sequence.patterns = { patternWith ("Long", { { 4, "x.x." } }, 3) };
    return song;
}

struct PreparedFixture
{
    // The order matters: the live snare note is set after the song, so any slot that names no
    // notes picks up 40 only when the song is prepared afterwards.
    PreparedFixture()
    {
        model.setSectionedProject (threeWaysToNotes());
        model.setInstrumentNote (1, 40); // the live snare row plays Elec Snare
        // The first preparation is made against an empty song, so the chains must be parsed fresh
        // and a non-null song is expected.
        song = model.prepareSong (empty);
    }

    const Dravo::PreparedSong::Notes& notesAt (int section, int slot) const { return song->notesOf (*song->findSlot (section, slot)); }

    DravoTest::TemporaryHome home;
    SessionModel model;
    // Serves both as the previous song for the first preparation and as the empty case in the
    // locate test, where it reports one section and finds nothing.
    Dravo::PreparedSong empty;
    std::unique_ptr<Dravo::PreparedSong> song;
};
} // namespace

TEST (PreparedSong, EachSlotTakesItsNotesAsLoadingItsPatternWould)
{
    PreparedFixture f;
    ASSERT_NE (f.song, nullptr);

    EXPECT_EQ (f.notesAt (0, 0)[1], (std::vector<int> { 38, 40 })) << "its own note layers";
    // Row 0 of the layered slot has no layer of its own, so it falls back to 36.
    EXPECT_EQ (f.notesAt (0, 0)[0], (std::vector<int> { 36 })) << "a row it names no notes for keeps the kit's default";
    EXPECT_EQ (f.notesAt (0, 1)[0], (std::vector<int> { 35 })) << "its note mapping";
    EXPECT_EQ (f.notesAt (0, 2)[1], (std::vector<int> { 40 })) << "a pattern that names no notes plays the live layers";
    EXPECT_EQ (f.notesAt (1, 0)[1], (std::vector<int> { 40 }));

    const auto& plain = *f.song->findSlot (0, 2);
    EXPECT_TRUE (plain.rows->present[1]);
    EXPECT_FALSE (plain.rows->present[2]);
    // The 5000-hit group fills exactly the per-step maximum of sub-hits rather than growing past
    // it.
    EXPECT_EQ (plain.rows->rows[1].subHits[0].size(), (size_t) Dravo::maxSubHitsPerStep);
    // The prepared song carries a copy of every row's MIDI channel, so each one must match the
    // live model.
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        EXPECT_EQ (f.song->getChannel (row), f.model.getInstrumentChannel (row)) << row;
}

TEST (PreparedSong, AnswersWhereTheSongIsAsTheLiveModelDoes)
{
    PreparedFixture f;
    EXPECT_EQ (f.song->getNumSections(), f.model.getNumSections());
    EXPECT_EQ (f.song->getActiveSectionIndex(), f.model.getActiveSectionIndex());
    EXPECT_DOUBLE_EQ (f.song->getSectionLengthInBeats (0), 16.0);
    EXPECT_DOUBLE_EQ (f.song->getSectionLengthInBeats (1), 24.0);
    // A section index past the end answers four beats, one bar, instead of failing.
    EXPECT_DOUBLE_EQ (f.song->getSectionLengthInBeats (7), 4.0) << "out of range";
    EXPECT_EQ (f.song->getChainLength (0), 3);
    // Section 2 does not exist, so its chain length is 0.
    EXPECT_EQ (f.song->getChainLength (2), 0);
    EXPECT_EQ (f.song->findSlot (0, 3), nullptr);

    // The beats cover slot boundaries, the section end, times past it and a negative beat, and
    // section 5 is out of range, so the prepared song must agree with the live model in edge cases
    // too, not only inside a slot.
    for (const double beat : { 0.0, 3.99, 4.0, 11.5, 12.0, 15.999, 16.0, 30.0, -2.0 })
        for (int section : { 0, 1, 5 })
        {
            const auto expected = f.model.getPatternAtBeat (section, beat);
            const auto found = f.song->getPatternAtBeat (section, beat);
            EXPECT_EQ (found.slot, expected.slot) << section << " at " << beat;
            EXPECT_FLOAT_EQ (found.slotProgress, expected.slotProgress) << section << " at " << beat;
            EXPECT_DOUBLE_EQ (found.beatsLeftInSlot, expected.beatsLeftInSlot) << section << " at " << beat;
        }

    // The sections tile the time line from 0 (16 + 24 beats) and loop.
    Dravo::PreparedSong::SectionLocation location;
    // The loop is 16 + 24 = 40 beats long, so beat 57 falls in the second pass at 17, one beat
    // into B; B's start on the absolute time line is 40 + 16 = 56.
    ASSERT_TRUE (f.song->locateSectionAtBeat (57.0, location));
    EXPECT_EQ (location.section, 1);
    EXPECT_DOUBLE_EQ (location.start, 56.0);
    EXPECT_DOUBLE_EQ (location.offset, 1.0);
    EXPECT_FALSE (f.song->locateSectionAtBeat (std::numeric_limits<double>::quiet_NaN(), location));
    EXPECT_FALSE (f.empty.locateSectionAtBeat (1.0, location));
    EXPECT_EQ (f.empty.getNumSections(), 1);
}

TEST (PreparedSong, KeepsTheParsedChainsUntilTheSongChanges)
{
    PreparedFixture f;
    // A null result means the prepared song is still current and nothing needs to be published.
    EXPECT_EQ (f.model.prepareSong (*f.song), nullptr) << "nothing changed";

    f.model.setInstrumentNote (1, 38);
    const auto afterNoteChange = f.model.prepareSong (*f.song);
    ASSERT_NE (afterNoteChange, nullptr);
    // The chains are shared through a pointer, so equal pointers show the parsed rows were reused
    // and only the notes were worked out again.
    EXPECT_EQ (afterNoteChange->chains, f.song->chains) << "the rows are not parsed again";
    EXPECT_EQ (afterNoteChange->notesOf (*afterNoteChange->findSlot (0, 2))[1], (std::vector<int> { 38 }));

    ASSERT_TRUE (f.model.activateProfile ("multi_channel"));
    const auto afterKitChange = f.model.prepareSong (*afterNoteChange);
    ASSERT_NE (afterKitChange, nullptr);
    EXPECT_EQ (afterKitChange->chains, f.song->chains);
    // A kit change also reuses the chains; the multi_channel kit puts row 1 on channel 2.
    EXPECT_EQ (afterKitChange->getChannel (1), 2);

    auto song = threeWaysToNotes();
    // Changing any row of the song forces the chains to be parsed again, and the new row 5 must be
    // present.
    song.sections[0].sequence.patterns[2].instruments[5] = "a...";
    f.model.setSectionedProject (song);
    const auto afterSongChange = f.model.prepareSong (*afterKitChange);
    ASSERT_NE (afterSongChange, nullptr);
    EXPECT_NE (afterSongChange->chains, f.song->chains);
    EXPECT_TRUE (afterSongChange->findSlot (0, 2)->rows->present[5]);
}

TEST (PreparedSong, TheModelSaysWhenWhatASlotPlaysMayHaveChanged)
{
    DravoTest::TemporaryHome home;
    SessionModel model;
    int notices = 0;
    model.onPlaybackSourceChanged = [&notices] { ++notices; };

    // Each change in this list must raise exactly one notice, neither none nor several.
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "song", [&] { model.setSectionedProject (threeWaysToNotes()); } },
        { "active section", [&] { model.setActiveSectionIndex (1); } },
        { "chain", [&] { model.setActiveSectionPatterns (SongMode::SongChain {}); } },
        { "kit", [&] { model.activateProfile ("tr8s"); } },
        { "channels",
          [&] {
              model.setInstrumentChannels ({ { 0, 3 } });
          } },
        { "note", [&] { model.setInstrumentNote (1, 40); } },
        { "layers", [&] { model.setNoteLayers (model.getNoteLayers()); } },
        { "layers by note", [&] { model.setNoteLayersFromNotes (model.getNoteLayers(), model.getNoteChoiceNotes()); } },
        { "offered notes",
          [&] {
              model.ensureNoteChoices ({ { 0, { 50 } } });
          } },
        { "live pattern",
          [&] {
              model.loadPattern (patternWith ("Live", { { 0, "x..." } }));
          } },
        { "fill", [&] { model.setFillMode (true); } },
    };
    for (const auto& [name, change] : changes)
    {
        const int before = notices;
        change();
        EXPECT_EQ (notices, before + 1) << name;
    }

    const int before = notices;
    // A kit that fails to load, a reload that finds no change and a step velocity change all leave
    // what every slot plays as it was, so none of them may notify.
    EXPECT_FALSE (model.activateProfile ("no_such_kit"));
    model.reloadProfiles(); // the folder did not change
    model.setStepVelocity (0, 1, 100);
    EXPECT_EQ (notices, before) << "changes that leave every slot as it plays";
}

TEST (PreparedSongExchange, KeepsTheSongInUseAliveAndFreesTheOthersOnPublish)
{
    Dravo::PreparedSongExchange exchange;
    // Each song gets its own Chains object, so the weak pointers below can tell exactly when each
    // song has been freed.
    const auto songWithChains = [] {
        auto song = std::make_unique<Dravo::PreparedSong>();
        song->chains = std::make_shared<Dravo::PreparedSong::Chains>();
        return song;
    };

    auto first = songWithChains();
    const std::weak_ptr<const Dravo::PreparedSong::Chains> firstChains = first->chains;
    exchange.publish (std::move (first));
    // Acquiring stands in for the audio thread taking the newest published song.
    const auto* inUse = &exchange.acquire();
    EXPECT_EQ (inUse, &exchange.latest());

    auto second = songWithChains();
    const std::weak_ptr<const Dravo::PreparedSong::Chains> secondChains = second->chains;
    // The first song is still acquired, so this publish must keep it alive even though a newer
    // song replaces it.
    exchange.publish (std::move (second));
    EXPECT_FALSE (firstChains.expired()) << "the audio thread still reads the first song";
    EXPECT_EQ (inUse->chains, firstChains.lock());

    // Acquiring again moves the audio thread to the second song, which leaves the first out of use
    // and lets the next publish free it.
    EXPECT_EQ (&exchange.acquire(), &exchange.latest());
    exchange.publish (songWithChains());
    EXPECT_TRUE (firstChains.expired()) << "freed by the publish once out of use";
    EXPECT_FALSE (secondChains.expired()) << "now in use";

    // A null publish keeps the current song, so the second song, still in use, survives.
    exchange.publish (nullptr);
    EXPECT_FALSE (secondChains.expired()) << "publishing nothing changes nothing";
}
