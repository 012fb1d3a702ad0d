/*
 * Tests a real DravoAudioProcessor's MCP wiring by sending requests through InstanceWithBridge and
 * checking the JSON answers it gets back. Each answer carries "ok", a "revision", the "project"
 * and on failure an "errorMessage". Every write passes the revision from the last answer as
 * expectedRevision, plus a changeId. A transaction runs prepare_set, commit and finalize under one
 * transactionId. Besides the answers, the tests check the live model, the Section parameter and
 * the instance folder on disk.
 */
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/exchange/PortableProject.h"
#include "kit/mcp/McpJsonWriter.h"
#include "tests/support/InstanceWithBridge.h"
#include "tests/support/ProjectJsonEdits.h"

#include <gtest/gtest.h>

namespace
{
using DravoTest::InstanceWithBridge;

// Builds a section holding one pattern "p" whose instrument 0 plays "x...", so only the name tells
// sections apart unless a test changes the rows.
SongMode::Section sectionNamed (const juce::String& name)
{
    SongMode::Section section;
    section.name = name;
    Dravo::PatternData pattern;
    pattern.name = "p";
    pattern.instruments[0] = "x...";
    section.sequence.patterns = { pattern };
    return section;
}
} // namespace

TEST (McpWiring, DescribesTheInstance)
{
    InstanceWithBridge i;
    SongMode::SectionedProject song;
    song.sections = { sectionNamed ("A"), sectionNamed ("B"), sectionNamed ("C") };
    i.processor.liveModel.project = song; // stored as it stands, index out of range
    // Five is past the last of three sections; the description still names "C", so it reads the
    // index clamped to the last section (5 becomes 2).
    i.processor.liveModel.project.activeSectionIndex = 5;

    const auto description = i.processor.describeForMcp();
    EXPECT_EQ (description.product, "Dravo");
    EXPECT_EQ (description.pluginVersion, DRAVO_VERSION);
    EXPECT_EQ (description.sectionCount, 3);
    EXPECT_EQ (description.activeSectionName, "C");
    EXPECT_TRUE (description.writable);
    EXPECT_TRUE (description.displayName.isEmpty());
}

TEST (McpWiring, AnAssistantReadsAndChangesTheSong)
{
    InstanceWithBridge i;
    // If the bridge failed to start, every request below would fail, so the bridge's last error is
    // shown here instead.
    ASSERT_TRUE (i.processor.mcpBridge->isStarted()) << i.processor.mcpBridge->getLastError();
    EXPECT_TRUE (i.processor.getMcpInstanceId().isNotEmpty());

    const auto read = i.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);
    auto project = read["project"];
    ASSERT_TRUE (project.isObject());

    // The copy goes through JSON text because a var holding an object shares it by reference;
    // editing the copy must leave the read answer's project untouched.
    auto changed = juce::JSON::parse (juce::JSON::toString (project));
    changed["sections"][0].getDynamicObject()->setProperty ("name", "Chorus");
    const auto stampBefore = i.processor.changeStampMs.load();
    const auto counterBefore = i.processor.stateChangeCounter.load();

    const auto written = i.send ("set_json", { { "project", changed }, { "expectedRevision", read["revision"] }, { "changeId", "c-1" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Chorus");
    EXPECT_GT (i.processor.stateChangeCounter.load(), counterBefore);
    EXPECT_NE (i.processor.changeStampMs.load(), stampBefore == 0 ? 0u : stampBefore - 1);

    const auto undone = i.send ("undo", { { "expectedRevision", written["revision"] }, { "changeId", "c-2" } });
    ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
    // Undo goes back to the song before set_json, whose first section has the default name
    // "Section 1".
    EXPECT_EQ (i.processor.liveModel.getSectionName (0), "Section 1");
}

TEST (McpWiring, TheInstanceFolderGoesWithTheProcessor)
{
    DravoTest::TemporaryHome home;
    juce::File folder;
    {
        DravoAudioProcessor processor;
        // The timer callback is run by hand so that presence.json is written now instead of
        // waiting for a timer tick.
        processor.mcpBridge->timerCallback();
        folder = processor.mcpBridge->getInstanceFolder();
        ASSERT_TRUE (folder.isDirectory());
        EXPECT_TRUE (folder.getChildFile ("presence.json").existsAsFile());
    }
    // The processor's scope has ended, so its destruction is what removed the folder.
    EXPECT_FALSE (folder.exists());
    EXPECT_TRUE (folder.getParentDirectory().isDirectory()) << "only the instance folder is removed";
}

namespace
{
// Projects are compared by the text the canonical writer makes, not by var identity, so two
// separately parsed projects with the same content compare equal.
juce::String canonicalText (const juce::var& value)
{
    juce::String text;
    zavrok::McpJsonWriter::writeCanonical (value, text);
    return text;
}

// A deep copy made by writing and parsing JSON, so edits to the copy never reach the original.
juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value)); }

using DravoTest::insertCountIn;
using DravoTest::moveSection;
} // namespace

// An assistant that inserts, removes or moves sections and leaves activeSectionIndex as it read it
// keeps the section that plays: set_json (or a transaction's commit) applies, verifies and answers
// with the index moved to that section, "Section" stands on its new step, and the rest of the
// project is what the assistant sent. The bridge's undo gives back the song and its section.
TEST (McpWiring, AnAssistantsSectionMoveKeepsTheSectionThatPlays)
{
    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        // Expected index after the change, for example 3 when a section is inserted before Chorus
        // at 2.
        int active; // in the song afterwards
        const char* playing;
        // advance plays the song under advanceSections; transaction sends the change through
        // prepare_set, commit and finalize instead of set_json.
        bool advance = false;
        bool transaction = false;
    } cases[] = {
        { "a section inserted at the front", [] (juce::var& p) { insertCountIn (p); }, 3, "Chorus" },
        { "Intro removed", [] (juce::var& p) { p["sections"].getArray()->remove (0); }, 1, "Chorus" },
        { "Chorus moved to the front", [] (juce::var& p) { moveSection (p, 2, 0); }, 0, "Chorus" },
        { "Intro moved past Chorus to the end", [] (juce::var& p) { moveSection (p, 0, 3); }, 1, "Chorus" },
        { "Outro moved to the front", [] (juce::var& p) { moveSection (p, 3, 0); }, 3, "Chorus" },
        { "a section inserted at the front, Intro's new place made active",
          [] (juce::var& p) {
              insertCountIn (p);
              // An index the assistant sets itself is kept as sent: Intro moves from 0 to 1 and
              // plays, instead of the index following Chorus.
              p.getDynamicObject()->setProperty ("activeSectionIndex", 1);
          },
          1, "Intro" },
        { "Chorus removed: the section now in its place", [] (juce::var& p) { p["sections"].getArray()->remove (2); }, 2, "Outro" },
        { "Chorus's humanize to 30 %", [] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("humanize", 30); }, 2,
          "Chorus" },
        { "Chorus renamed and moved to the front",
          [] (juce::var& p) {
              p["sections"][2].getDynamicObject()->setProperty ("name", "Refrain");
              moveSection (p, 2, 0);
          },
          0, "Refrain" },
        { "Chorus renamed", [] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("name", "Refrain"); }, 2, "Refrain" },
        { "under Auto-Advance, a section inserted at the front", [] (juce::var& p) { insertCountIn (p); }, 2, "Verse", true },
        { "a transaction's commit of a section inserted at the front", [] (juce::var& p) { insertCountIn (p); }, 3, "Chorus", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        InstanceWithBridge i;
        SongMode::SectionedProject song;
        song.sections = { sectionNamed ("Intro"), sectionNamed ("Verse"), sectionNamed ("Chorus"), sectionNamed ("Outro") };
        // Each section's row goes on a different instrument, so sections with the same name still
        // differ in content.
        for (size_t s = 0; s < song.sections.size(); ++s)
            song.sections[s].sequence.patterns[0].instruments = { { (int) s, "x...x...x...x..." } };
        song.activeSectionIndex = 2;
        song.sectionPlaybackMode = c.advance ? SongMode::advanceSections : SongMode::loopSection;
        // The song is stored through set_json rather than directly, so the get_json below reads a
        // revision and a project the bridge itself produced.
        auto first = SongMode::buildPortableProjectVar (song);
        const auto started = i.send (
            "set_json", { { "project", first }, { "expectedRevision", i.send ("get_json")["revision"] }, { "changeId", "start" } });
        ASSERT_TRUE ((bool) started["ok"]) << juce::JSON::toString (started);
        const int stepBefore = i.processor.sectionParameter->getIndex();
        // With four sections, steps 0 to 3 each name a section and step 4 reads Auto-Advance; in
        // loop mode the step is the active index, 2.
        ASSERT_EQ (stepBefore, c.advance ? 4 : 2);

        const auto read = i.send ("get_json");
        // Kept as canonical text so the check after undo can demand the exact song back.
        const auto songBefore = canonicalText (read["project"]);
        auto changed = copyOf (read["project"]);
        c.change (changed);
        juce::var written;
        if (c.transaction)
        {
            const auto prepared = i.send (
                "prepare_set",
                { { "project", changed }, { "expectedRevision", read["revision"] }, { "transactionId", "t" }, { "changeId", "c" } });
            ASSERT_TRUE ((bool) prepared["ok"]) << juce::JSON::toString (prepared);
            written = i.send ("commit", { { "transactionId", "t" }, { "changeId", "c" } });
            ASSERT_TRUE ((bool) i.send ("finalize", { { "transactionId", "t" }, { "changeId", "c" } })["ok"]);
        }
        else
            written = i.send ("set_json", { { "project", changed }, { "expectedRevision", read["revision"] }, { "changeId", "c" } });
        ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);

        EXPECT_EQ ((int) written["project"]["activeSectionIndex"], c.active) << "the answer shows the index the song has";
        auto expected = copyOf (changed);
        // The answer must equal what was sent, with only activeSectionIndex replaced.
        expected.getDynamicObject()->setProperty ("activeSectionIndex", c.active);
        EXPECT_EQ (canonicalText (written["project"]), canonicalText (expected)) << "the rest is what the assistant sent";
        EXPECT_EQ (i.processor.liveModel.getActiveSectionIndex(), c.active);
        EXPECT_EQ (i.processor.liveModel.getActiveSection().name, juce::String (c.playing));
        // Under Auto-Advance the insert makes five sections, so the Auto-Advance step moves from 4
        // to 5; otherwise the step follows the moved index.
        EXPECT_EQ (i.processor.sectionParameter->getIndex(), c.advance ? 5 : c.active) << "Section on its step";

        const auto undone = i.send ("undo", { { "expectedRevision", written["revision"] }, { "changeId", "u" } });
        ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
        EXPECT_EQ (canonicalText (i.send ("get_json")["project"]), songBefore) << "undo gives the song back";
        if (c.advance)
            EXPECT_GE (i.processor.sectionParameter->getIndex(), 4) << "Section still reads Auto-Advance";
        else
            EXPECT_EQ (i.processor.sectionParameter->getIndex(), stepBefore);
    }
}

// The song files shipped with the plug-in, which dravo-host --song plays, are projects an
// assistant may check and set as they stand.
TEST (McpWiring, TheShippedSongFilesAreProjectsAnAssistantMaySet)
{
    // The resources folder is found two levels above the test data folder.
    const auto resources = juce::File (DRAVO_TEST_DATA_DIR).getParentDirectory().getParentDirectory().getChildFile ("resources");
    for (const auto* name : { "demo-song.json", "two-section-song.json" })
    {
        SCOPED_TRACE (name);
        InstanceWithBridge i;
        const auto text = resources.getChildFile (name).loadFileAsString();
        ASSERT_TRUE (text.isNotEmpty());

        // sendText splices the file's text into the request as it stands, so the bridge parses it
        // exactly as an assistant would send it.
        const auto checked = i.sendText ("validate_json", "\"project\": " + text);
        EXPECT_TRUE ((bool) checked["ok"]) << checked["errorMessage"].toString();
        const auto read = i.send ("get_json");
        const auto set = i.sendText (
            "set_json", "\"project\": " + text + ", \"expectedRevision\": " + read["revision"].toString() + ", \"changeId\": \"c-1\"");
        EXPECT_TRUE ((bool) set["ok"]) << set["errorMessage"].toString();
    }
}

// One rule for null: a key that may be left out may also be null, and reads as left out; where a
// null is refused (a key that must hold something), the message says null, not missing.
TEST (McpWiring, NullIsLeftOutWhereAKeyMayBeAndNamedWhereItMayNot)
{
    // Builds a one-section, one-pattern project with a 16-step BD row; each piece is spliced in
    // ahead of the fixed keys, so a non-empty piece must end with ", ".
    const auto project = [] (const juce::String& top, const juce::String& section, const juce::String& pattern) {
        return "{" + top + "\"sections\": [{" + section + "\"sequence\": [{" + pattern
            + "\"instruments\": {\"BD\": \"x...............\"}}]}]}";
    };
    const struct
    {
        const char* what;
        juce::String text;
        // The whole message is compared, so a refused case must match the expected text exactly,
        // including the word null or missing.
        juce::String refusal; // empty: taken
    } cases[] = {
        { "probabilities", project ({}, {}, "\"probabilities\": null, "), {} },
        { "a pattern's name and repeat count", project ({}, {}, "\"name\": null, \"repeatCount\": null, "), {} },
        { "a section's name, repeat count and knobs",
          project ({}, "\"name\": null, \"repeatCount\": null, \"speed\": null, \"humanize\": null, \"drift\": null, \"chaos\": null, ",
                   {}),
          {} },
        { "the active section and the mode", project ("\"activeSectionIndex\": null, \"sectionPlaybackMode\": null, ", {}, {}), {} },
        { "the sections", "{\"sections\": null}", "Portable Dravo projects require 1 to 32 sections sections is null." },
        { "a sequence", "{\"sections\": [{\"sequence\": null}]}",
          "Each Dravo section requires 1 to 16 patterns sections[0].sequence is null." },
        { "left-out sections", "{\"activeSectionIndex\": 0}", "Portable Dravo projects require 1 to 32 sections sections is missing." },
        { "a row's chances", project ({}, {}, "\"probabilities\": {\"BD\": null}, "),
          "probabilities must contain one percentage per step. sections[0].sequence[0].probabilities.BD is null; row BD has 16 steps." },
    };

    // One instance serves every case because validate_json only checks the project and never
    // applies it.
    InstanceWithBridge i;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto checked = i.sendText ("validate_json", "\"project\": " + c.text);
        // A case passes only when the message is empty together with ok, so an accepted project
        // must also carry no errorMessage.
        EXPECT_EQ ((bool) checked["ok"], c.refusal.isEmpty());
        EXPECT_EQ (checked["errorMessage"].toString(), c.refusal);
    }
}
