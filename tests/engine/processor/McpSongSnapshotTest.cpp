// The MCP bridge of a real instance keeps its snapshot of the song between requests and exports
// again only when the live model's song change count has moved; the wiring keeps the song read
// when a candidate is checked for the apply of that very value. These tests change the song
// every way the product can and check that no request is ever answered from a stale snapshot or
// a stale checked song.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/pattern/PatternJson.h"
#include "kit/mcp/McpCanonicalJson.h"

#include "tests/support/InstanceWithBridge.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using DravoTest::InstanceWithBridge;

SongMode::Section sectionNamed (const juce::String& name, const std::string& kick = "x...x...x...x...")
{
    SongMode::Section section;
    section.name = name;
    Dravo::PatternData pattern;
    pattern.name = "p";
    pattern.instruments[0] = kick;
    section.sequence.patterns = { pattern };
    return section;
}

SongMode::SectionedProject songOf (std::initializer_list<const char*> names)
{
    SongMode::SectionedProject song;
    for (const auto* name : names)
        song.sections.push_back (sectionNamed (name));
    return song;
}

juce::String canonicalTextOf (const juce::var& project)
{
    zavrok::McpProjectSnapshot snapshot;
    zavrok::McpCanonicalJson::makeSnapshot (project, "too large", snapshot);
    return snapshot.json;
}

juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value)); }

juce::var renamedFirstSection (const juce::var& project, const juce::String& name)
{
    auto copy = copyOf (project);
    copy["sections"][0].getDynamicObject()->setProperty ("name", name);
    return copy;
}
} // namespace

TEST (SongChangeCount, EveryOperationThatWritesTheSongMovesIt)
{
    DravoTest::TemporaryHome home;
    SessionModel model;
    model.setSectionedProject (songOf ({ "A", "B" }));

    SongMode::SongChain chain;
    chain.patterns = { sectionNamed ("x", "x.x.x.x.x.x.x.x.").sequence.patterns.front() };

    const std::pair<const char*, std::function<void()>> operations[] = {
        { "setSectionedProject",
          [&] {
              model.setSectionedProject (songOf ({ "A", "B", "C" }));
          } },
        { "setActiveSectionIndex", [&] { model.setActiveSectionIndex (2); } },
        { "setActiveSectionPatterns", [&] { model.setActiveSectionPatterns (chain); } },
    };
    for (const auto& [name, operation] : operations)
    {
        const auto before = model.songChangeCount.load();
        operation();
        EXPECT_GT (model.songChangeCount.load(), before) << name;
    }
}

// Every way the song changes outside the bridge: the editor through the live model, a project
// file the editor loads, the host restoring a state. The next get_json must carry the new song
// with the next revision.
TEST (McpSongSnapshot, ChangesMadeOutsideTheBridgeAreSeenByTheNextGetJson)
{
    InstanceWithBridge i;
    auto& live = i.processor.liveModel;
    live.setSectionedProject (songOf ({ "Intro", "Verse", "Chorus" }));

    DravoAudioProcessor other;
    other.liveModel.setSectionedProject (songOf ({ "Restored", "Outro" }));
    juce::MemoryBlock otherState;
    other.getStateInformation (otherState);

    SongMode::SongChain chain;
    chain.patterns = { sectionNamed ("x", "x.x.x.x.x.x.x.x.").sequence.patterns.front() };

    const std::pair<const char*, std::function<void()>> changes[] = {
        { "the active section chosen in the editor", [&] { live.setActiveSectionIndex (2); } },
        { "the active section's chain edited", [&] { live.setActiveSectionPatterns (chain); } },
        { "the song replaced in the model",
          [&] {
              live.setSectionedProject (songOf ({ "One", "Two" }));
          } },
        { "a project file loaded",
          [&] {
              ASSERT_TRUE (i.processor.applyPortableProject (renamedFirstSection (i.processor.exportPortableProject(), "Loaded")).wasOk());
          } },
        { "a host state restored", [&] { i.processor.setStateInformation (otherState.getData(), (int) otherState.getSize()); } },
    };

    auto before = i.send ("get_json");
    for (const auto& [what, change] : changes)
    {
        change();
        const auto after = i.send ("get_json");
        ASSERT_TRUE ((bool) after["ok"]) << what;
        EXPECT_EQ ((juce::int64) after["revision"], (juce::int64) before["revision"] + 1) << what;
        EXPECT_NE (after["contentRevision"].toString(), before["contentRevision"].toString()) << what;
        EXPECT_EQ (canonicalTextOf (after["project"]), canonicalTextOf (i.processor.exportPortableProject())) << what;
        before = after;
    }

    EXPECT_EQ ((juce::int64) i.send ("get_json")["revision"], (juce::int64) before["revision"]) << "nothing changed, nothing moves";
}

// The song read when a candidate is checked serves only the apply of that same value: a value
// checked later, or a project applied without a check (undo), is read for itself.
TEST (McpSongSnapshot, ACheckedSongIsAppliedOnlyForTheValueThatWasChecked)
{
    InstanceWithBridge i;
    const auto original = i.send ("get_json");
    const auto project = original["project"];

    // prepare_set checks C; a validate_json of D comes between; the commit must apply C.
    const auto prepared = i.send ("prepare_set",
                                  { { "project", renamedFirstSection (project, "Committed") },
                                    { "expectedRevision", original["revision"] },
                                    { "transactionId", "t-1" },
                                    { "changeId", "c-1" } });
    ASSERT_TRUE ((bool) prepared["ok"]) << juce::JSON::toString (prepared);
    ASSERT_TRUE ((bool) i.send ("validate_json", { { "project", renamedFirstSection (project, "Only checked") } })["ok"]);
    const auto committed = i.send ("commit", { { "transactionId", "t-1" } });
    ASSERT_TRUE ((bool) committed["ok"]) << juce::JSON::toString (committed);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Committed");
    ASSERT_TRUE ((bool) i.send ("finalize", { { "transactionId", "t-1" } })["ok"]);

    // validate_json of E, then set_json of F: F is applied.
    ASSERT_TRUE ((bool) i.send ("validate_json", { { "project", renamedFirstSection (project, "Checked first") } })["ok"]);
    const auto written = i.send (
        "set_json",
        { { "project", renamedFirstSection (project, "Written") }, { "expectedRevision", committed["revision"] }, { "changeId", "c-2" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Written");

    // undo applies the project of before, which was never checked: not the song of the set_json.
    const auto undone = i.send ("undo", { { "expectedRevision", written["revision"] }, { "changeId", "c-3" } });
    ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Committed");
}

// The description reads the section names alone; it must say what a normalised copy of the
// whole song says, whatever the model holds.
TEST (McpSongSnapshot, TheDescriptionMatchesTheNormalisedSong)
{
    InstanceWithBridge i;
    auto& live = i.processor.liveModel;

    struct Case
    {
        const char* what;
        std::function<void (SongMode::SectionedProject&)> store;
    };
    const Case cases[] = {
        { "no sections", [] (SongMode::SectionedProject& song) { song.sections.clear(); } },
        { "a first section named Init",
          [] (SongMode::SectionedProject& song) {
              song = songOf ({ " Init ", "B" });
          } },
        { "an index past the end",
          [] (SongMode::SectionedProject& song) {
              song = songOf ({ "A", "B" });
              song.activeSectionIndex = 7;
          } },
        { "a negative index",
          [] (SongMode::SectionedProject& song) {
              song = songOf ({ "A", "B" });
              song.activeSectionIndex = -3;
          } },
        { "an unnamed section",
          [] (SongMode::SectionedProject& song) {
              song = songOf ({ "A", "" });
              song.activeSectionIndex = 1;
          } },
    };
    for (const auto& c : cases)
    {
        {
            const juce::SpinLock::ScopedLockType lock (live.lock);
            c.store (live.project); // stored as it stands, as a lenient reader might leave it
        }
        const auto song = live.getSectionedProject();
        const auto description = i.processor.describeForMcp();
        EXPECT_EQ (description.sectionCount, (int) song.sections.size()) << c.what;
        EXPECT_EQ (description.activeSectionName, song.sections[(size_t) song.clampedActiveSectionIndex()].name) << c.what;
    }
}

// The chance check counts a row's steps on its text; it must count them as the row reader does,
// blanks, groups, ratchets, overlong rows and text outside ASCII included.
TEST (PatternChances, TheCheckCountsStepsAsTheRowReaderDoes)
{
    const juce::var rows[] = {
        "x...x...x...x...",
        "x . x . x . x . x . x . x . x . ",
        "[xx]...[x.x]...2...9...",
        "[xx",
        "[]..",
        "x...]...",
        juce::String::repeatedString ("x.", 20),
        "",
        "  ",
        juce::String::fromUTF8 ("\xc3\xa9...x...x...x...x..."),
        12345,
        true,
    };

    for (const auto& row : rows)
    {
        const auto steps = Dravo::parseInstrumentRow (Dravo::textOfValue (row).removeCharacters (" ").toStdString()).stepCount;
        for (const int count : { steps - 1, steps, steps + 1 })
        {
            juce::Array<juce::var> chances;
            for (int i = 0; i < count; ++i)
                chances.add (100);
            auto* instruments = new juce::DynamicObject();
            instruments->setProperty ("BD", row);
            auto* probabilities = new juce::DynamicObject();
            probabilities->setProperty ("BD", chances);
            auto* pattern = new juce::DynamicObject();
            pattern->setProperty ("instruments", juce::var (instruments));
            pattern->setProperty ("probabilities", juce::var (probabilities));

            EXPECT_EQ (Dravo::validatePatternProbabilities (juce::var (pattern)).isEmpty(), count == steps)
                << juce::JSON::toString (row) << " with " << count << " chances (the reader counts " << steps << ")";
        }
    }
}
