// What the host hears of its parameters when an assistant changes the song: the built bundle in
// JUCE's VST3 hosting, which reports the plug-in's beginEdit, performEdit and endEdit to its
// listeners, driven by real MCP request files while it plays.
#include "HostedMcpPeer.h"
#include "HostedSongState.h"
#include "tests/support/HostDirtyCounter.h"

#include <set>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance

// One drum per section, so the notes played name the section: Intro kicks (36), Verse snares (38),
// Chorus open hats (46), Outro closed hats (42).
const juce::String fourSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
    {"name": "Chorus", "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]},
    {"name": "Outro", "sequence": [{"name": "o", "instruments": {"CH": "x...x...x...x..."}}]}]})";

using Notice = HostDirtyCounter::ParameterNotice;

class PluginParameterMoveTest : public HostedPluginTest
{
protected:
    // A four-section song in the host, which has chosen Chorus and Humanize 0.5 and plays.
    void startPlayingChorusHumanized()
    {
        host = loadDravo();
        ASSERT_NE (host, nullptr);
        heard = std::make_unique<HostDirtyCounter> (*host->getPlugin());
        peer = std::make_unique<HostedMcpPeer> (getHomeFolder(), *host);
        ASSERT_TRUE (peer->findInstance()) << "the instance never published its presence";

        host->setState (hostStateWithSong (fourSections));
        ASSERT_TRUE (host->setParameterNormalised (sectionId, 2 * stepOfSection));
        ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.5f));
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        ASSERT_EQ (drumsOfTheNextBar(), std::set<int> { 46 }) << "the host's Chorus plays";
        ASSERT_TRUE (peer->readSeveralTimes());
    }

    std::set<int> drumsOfTheNextBar() { return HostedPluginTest::drumsOfTheNextBar (*host); }

    // The song as get_json reads it, with its revision.
    juce::var read()
    {
        const auto answer = peer->send ("get_json");
        EXPECT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
        return answer;
    }

    static juce::var copyOf (const juce::var& project) { return juce::JSON::parse (juce::JSON::toString (project)); }

    juce::var setJson (const juce::var& project, const juce::var& revision, const juce::String& changeId)
    {
        return peer->send ("set_json", { { "project", project }, { "expectedRevision", revision }, { "changeId", changeId } });
    }

    // The parameter notices since `from`, as "Name: begin/change/end" lines by parameter name.
    std::map<juce::String, juce::StringArray> noticesSince (size_t from) const
    {
        const auto& parameters = host->getPlugin()->getParameters();
        std::map<juce::String, juce::StringArray> byName;
        const auto notices = heard->parameterNotices();
        for (size_t i = from; i < notices.size(); ++i)
        {
            const auto& notice = notices[i];
            const auto name = juce::isPositiveAndBelow (notice.index, parameters.size()) ? parameters[notice.index]->getName (64)
                                                                                         : "#" + juce::String (notice.index);
            byName[name].add (notice.kind == Notice::begin ? "begin" : notice.kind == Notice::change ? "change" : "end");
        }
        return byName;
    }

    static juce::String describe (const std::map<juce::String, juce::StringArray>& notices)
    {
        juce::StringArray lines;
        for (const auto& [name, kinds] : notices)
            lines.add (name + ": " + kinds.joinIntoString (" "));
        return lines.isEmpty() ? juce::String ("nothing") : lines.joinIntoString ("; ");
    }

    std::unique_ptr<HeadlessPluginHost> host;
    std::unique_ptr<HostDirtyCounter> heard;
    std::unique_ptr<HostedMcpPeer> peer;
};

// The assistant reads the song (which says Chorus, the host's choice, is active with the host's
// Humanize 50 %, stored into it), renames
// the fourth section and sends it back: by set_json, as a transaction, and by an undo of that
// rename. Each time only the name changes: the host hears no parameter, every parameter keeps its
// value and Chorus plays on.
TEST_F (PluginParameterMoveTest, AnAssistantsRenameChangesOnlyThatName)
{
    ASSERT_NO_FATAL_FAILURE (startPlayingChorusHumanized());
    const auto values = readAllParameters (*host);

    const struct
    {
        const char* how;
        const char* name; // of the fourth section afterwards
    } changes[] = { { "set_json", "Coda" }, { "undo", "Outro" }, { "transaction", "Finale" } };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.how);
        const auto before = read();
        const auto from = heard->parameterNotices().size();

        auto project = copyOf (before["project"]);
        project["sections"][3].getDynamicObject()->setProperty ("name", change.name);
        const juce::String how = change.how;
        if (how == "set_json")
            ASSERT_TRUE ((bool) setJson (project, before["revision"], "rename")["ok"]);
        else if (how == "undo")
        {
            const auto undone = peer->send ("undo", { { "expectedRevision", before["revision"] }, { "changeId", "undo-rename" } });
            ASSERT_TRUE ((bool) undone["ok"]) << juce::JSON::toString (undone);
        }
        else
        {
            const auto prepared = peer->send ("prepare_set",
                                              { { "project", project },
                                                { "expectedRevision", before["revision"] },
                                                { "transactionId", "t-rename" },
                                                { "changeId", "rename-in-transaction" } });
            ASSERT_TRUE ((bool) prepared["ok"]) << juce::JSON::toString (prepared);
            const auto committed = peer->send ("commit", { { "transactionId", "t-rename" } });
            ASSERT_TRUE ((bool) committed["ok"]) << juce::JSON::toString (committed);
            const auto finalized = peer->send ("finalize", { { "transactionId", "t-rename" } });
            ASSERT_TRUE ((bool) finalized["ok"]) << juce::JSON::toString (finalized);
        }
        ASSERT_TRUE (peer->readSeveralTimes());

        const auto after = read();
        EXPECT_EQ (after["project"]["sections"][3]["name"].toString(), change.name);
        auto expected = copyOf (before["project"]);
        expected["sections"][3].getDynamicObject()->setProperty ("name", change.name);
        EXPECT_EQ (juce::JSON::toString (after["project"]), juce::JSON::toString (expected)) << "nothing but the name";

        EXPECT_EQ (describe (noticesSince (from)), "nothing") << "what the host heard";
        EXPECT_EQ (readAllParameters (*host), values);
        EXPECT_EQ (drumsOfTheNextBar(), std::set<int> { 46 }) << "Chorus plays on";
    }
}

// The host's fill plays on through an assistant's rename: the grid's pattern and its fill are what
// plays, and a new name is no reason to take them away or to tell the host of the switch.
TEST_F (PluginParameterMoveTest, AnAssistantsRenameKeepsTheHostsFill)
{
    host = loadDravoWithABeat();
    ASSERT_NE (host, nullptr);
    heard = std::make_unique<HostDirtyCounter> (*host->getPlugin());
    peer = std::make_unique<HostedMcpPeer> (getHomeFolder(), *host);
    ASSERT_TRUE (peer->findInstance());
    ASSERT_TRUE (host->setParameterNormalised ("fillMode", 1.0f));
    host->getTransport().setPlaying (true);
    host->getTransport().moveTo (0.0);
    ASSERT_TRUE (peer->readSeveralTimes()); // the message thread follows the switch meanwhile
    const auto values = readAllParameters (*host);
    ASSERT_EQ (values.at ("fillMode"), 1.0f) << "the fill was taken";

    const auto before = read();
    const auto from = heard->parameterNotices().size();
    auto project = copyOf (before["project"]);
    project["sections"][0].getDynamicObject()->setProperty ("name", "Renamed");
    const auto written = setJson (project, before["revision"], "rename");
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    ASSERT_TRUE (peer->readSeveralTimes());

    EXPECT_EQ (describe (noticesSince (from)), "nothing") << "what the host heard";
    EXPECT_EQ (readAllParameters (*host), values);
    EXPECT_EQ (juce::JSON::toString (read()["project"]["sections"][0]["sequence"]),
               juce::JSON::toString (before["project"]["sections"][0]["sequence"]))
        << "the chain holds the fill as before";
}
} // namespace
