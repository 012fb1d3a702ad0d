// The host's "Section" and section knobs with the window closed: the built bundle in JUCE's VST3
// hosting, driven block by block, with real MCP request files. The section Section chooses is the
// song's active section and plays with its own knobs; the host's knob moves are stored into it.
#include "HostedMcpPeer.h"
#include "HostedSongState.h"
#include "engine/processor/HostStateBlock.h"
#include "engine/song/SongModel.h"
#include "tests/support/HostDirtyCounter.h"
#include "tests/support/StateBlocks.h"

#include <set>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance

// One drum per section, so the notes played name the section: Intro kicks (36), Verse snares (38),
// Chorus open hats (46), Outro closed hats (42). Chorus keeps Humanize 30 %.
const juce::String fourSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]},
    {"name": "Chorus", "humanize": 30, "sequence": [{"name": "c", "instruments": {"OH": "x...x...x...x..."}}]},
    {"name": "Outro", "sequence": [{"name": "o", "instruments": {"CH": "x...x...x...x..."}}]}]})";

using Notice = HostDirtyCounter::ParameterNotice;

class PluginSectionKnobsTest : public HostedPluginTest
{
protected:
    void start (const juce::String& song)
    {
        host = loadDravo();
        ASSERT_NE (host, nullptr);
        heard = std::make_unique<HostDirtyCounter> (*host->getPlugin());
        peer = std::make_unique<HostedMcpPeer> (getHomeFolder(), *host);
        ASSERT_TRUE (peer->findInstance()) << "the instance never published its presence";
        host->setState (hostStateWithSong (song));
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        ASSERT_TRUE (peer->readSeveralTimes());
    }

    std::set<int> drumsOfTheNextBar() { return HostedPluginTest::drumsOfTheNextBar (*host); }

    // The bar after the one a change lands in.
    std::set<int> drumsAfterTheChange()
    {
        drumsOfTheNextBar();
        return drumsOfTheNextBar();
    }

    juce::var project()
    {
        const auto answer = peer->send ("get_json");
        EXPECT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
        return answer["project"];
    }

    // Plays on until get_json shows what the test waits for.
    bool songShows (const std::function<bool (const juce::var&)>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 20000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            if (condition (project()))
                return true;
            host->processBlock (host->getBlockSize());
        }
        return false;
    }

    // The song the host's state holds.
    SongMode::SectionedProject songOfHostState()
    {
        const auto saved = host->getState();
        SongMode::SectionedProject song;
        const auto envelope = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
        const auto* component = envelope != nullptr ? envelope->getChildByName ("IComponent") : nullptr;
        EXPECT_NE (component, nullptr);
        if (component == nullptr)
            return song;
        juce::MemoryBlock block;
        block.fromBase64Encoding (component->getAllSubText());
        juce::String reason, error;
        const auto state = Dravo::readHostStateElement (block.getData(), block.getSize(), reason);
        EXPECT_NE (state, nullptr) << reason;
        const auto* sections = state != nullptr ? state->getChildByName ("SectionedProject") : nullptr;
        EXPECT_NE (sections, nullptr);
        if (sections != nullptr)
        {
            EXPECT_TRUE (SongMode::parseSectionedProject (song, sections->getStringAttribute ("jsonPayload"), error)) << error;
        }
        return song;
    }

    // A parameter's normalised value as the plug-in holds it. With the window closed the plug-in's
    // own moves reach the host from process(), which JUCE 7.0.5's VST3 hosting hands only to the
    // plug-in's edit controller, never to the host's parameter objects: the plug-in's state tells.
    float parameter (const char* id)
    {
        const auto state = DravoTest::stateInsideHostState (host->getState());
        if (state == nullptr)
            return -1.0f;
        if (juce::String (id) == sectionId)
            return state->getStringAttribute ("sectionAutoAdvance") == "1"
                ? 1.0f
                : (float) state->getIntAttribute ("sectionChoice", -32) * stepOfSection;
        const auto* tree = state->getChildByName ("DravoAPVTS");
        const auto* parameterState = tree != nullptr ? tree->getChildByAttribute ("id", id) : nullptr;
        if (parameterState == nullptr)
            return -1.0f;
        const auto plain = (float) parameterState->getDoubleAttribute ("value", -1.0);
        return juce::String (id) == "speed" ? plain / (float) SongMode::maxSpeedIndex : plain;
    }

    // The parameter notices since `from`, as "Name: begin change end" by parameter name.
    juce::String noticesSince (size_t from) const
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
        juce::StringArray lines;
        for (const auto& [name, kinds] : byName)
            lines.add (name + ": " + kinds.joinIntoString (" "));
        return lines.isEmpty() ? juce::String ("nothing") : lines.joinIntoString ("; ");
    }

    bool setJson (const juce::var& changed)
    {
        const auto revision = peer->send ("get_json")["revision"];
        const auto answer = peer->send ("set_json", { { "project", changed }, { "expectedRevision", revision }, { "changeId", "change" } });
        EXPECT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
        return (bool) answer["ok"] && peer->readSeveralTimes();
    }

    static juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value)); }

    std::unique_ptr<HeadlessPluginHost> host;
    std::unique_ptr<HostDirtyCounter> heard;
    std::unique_ptr<HostedMcpPeer> peer;
};

int activeOf (const juce::var& song) { return (int) song["activeSectionIndex"]; }
// In whole percent, as get_json gives it.
int humanizeOf (const juce::var& song, int section) { return juce::roundToInt ((double) song["sections"][section]["humanize"]); }

// The issue's evening with the window closed: the host's Humanize while Intro plays is Intro's;
// choosing Chorus makes it the song's active section, playing with its own 30 %, which Humanize
// then shows; a later move is Chorus's. get_json and the host's state hold each step.
TEST_F (PluginSectionKnobsTest, TheHostsSectionIsTheActiveSectionAndItsKnobMovesAreStoredIntoIt)
{
    ASSERT_NO_FATAL_FAILURE (start (fourSections));
    ASSERT_EQ (drumsOfTheNextBar(), std::set<int> { 36 });

    ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.5f));
    ASSERT_TRUE (songShows ([] (const juce::var& song) { return humanizeOf (song, 0) == 50; })) << "Intro holds the host's 50 %";
    EXPECT_NEAR (songOfHostState().sections[0].knobs[SongMode::humanizeKnob], 0.5f, 1.0e-4f) << "so does the host's state";

    const auto from = heard->parameterNotices().size();
    ASSERT_TRUE (host->setParameterNormalised (sectionId, 2 * stepOfSection));
    ASSERT_TRUE (songShows ([] (const juce::var& song) { return activeOf (song) == 2; })) << "Chorus became the active section";
    EXPECT_TRUE (processUntil (*host, [&] { return std::abs (parameter ("humanize") - 0.3f) < 1.0e-4f; }))
        << "Humanize shows Chorus's own 30 %, not the host's 0.5: " << parameter ("humanize");
    // The host's own move; the knob following reaches the host from process(), no edit of its own.
    EXPECT_EQ (noticesSince (from), "Section: change") << "what the host heard as edits";
    EXPECT_EQ (drumsAfterTheChange(), std::set<int> { 46 });
    auto song = project();
    EXPECT_EQ (humanizeOf (song, 0), 50) << "Intro keeps the host's move";
    EXPECT_EQ (humanizeOf (song, 2), 30) << "Chorus keeps its own";
    const auto saved = songOfHostState();
    EXPECT_EQ (saved.activeSectionIndex, 2);
    EXPECT_NEAR (saved.sections[2].knobs[SongMode::humanizeKnob], 0.3f, 1.0e-4f);

    ASSERT_TRUE (host->setParameterNormalised ("humanize", 0.7f));
    ASSERT_TRUE (songShows ([] (const juce::var& s) { return humanizeOf (s, 2) == 70; })) << "Chorus holds the host's 70 %";
    EXPECT_EQ (humanizeOf (project(), 0), 50);
    EXPECT_NEAR (songOfHostState().sections[2].knobs[SongMode::humanizeKnob], 0.7f, 1.0e-4f);
}

// A knob the host moves a block before Section was the section's that played then; one moved a
// block after, or with Section in the same block (a VST3 host hands over a block's moves together,
// in the order of its parameter list), is the chosen section's.
TEST_F (PluginSectionKnobsTest, AKnobMovedBeforeSectionStaysWithTheSectionThatPlayedThen)
{
    const struct
    {
        const char* what;
        bool knobFirst, blockBetween;
        int intro, chorus; // humanize %, afterwards
        float shown;
    } cases[] = { { "Humanize, a block, Section", true, true, 50, 30, 0.3f },
                  { "Section, a block, Humanize", false, true, 0, 50, 0.5f },
                  { "Humanize and Section in one block", true, false, 0, 50, 0.5f },
                  { "Section and Humanize in one block", false, false, 0, 50, 0.5f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NO_FATAL_FAILURE (start (fourSections));
        ASSERT_TRUE (host->setParameterNormalised (c.knobFirst ? "humanize" : sectionId, c.knobFirst ? 0.5f : 2 * stepOfSection));
        if (c.blockBetween)
            host->processBlock (host->getBlockSize());
        ASSERT_TRUE (host->setParameterNormalised (c.knobFirst ? sectionId : "humanize", c.knobFirst ? 2 * stepOfSection : 0.5f));
        ASSERT_TRUE (songShows ([] (const juce::var& song) { return activeOf (song) == 2; }));
        ASSERT_TRUE (peer->readSeveralTimes());

        const auto song = project();
        EXPECT_EQ (humanizeOf (song, 0), c.intro);
        EXPECT_EQ (humanizeOf (song, 2), c.chorus);
        EXPECT_NEAR (parameter ("humanize"), c.shown, 1.0e-4f) << "the knob shows what Chorus plays with";
        peer.reset();
        heard.reset();
        host.reset();
    }
}

// The host has chosen Chorus, which get_json gives as the active section. An assistant's change of
// the section that plays moves what plays; one of another section changes nothing that plays; an
// assistant that adds, removes or moves sections around it and sends Chorus's new index keeps
// Chorus playing with its own knobs, and Section moves once, to Chorus's new step.
TEST_F (PluginSectionKnobsTest, AnAssistantsChangeKeepsTheHostsSectionPlaying)
{
    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        std::map<juce::String, float> values; // normalised, by id, afterwards
        int active;
    } cases[] = {
        { "Intro's speed to 1/32",
          [] (juce::var& p) { p["sections"][0].getDynamicObject()->setProperty ("speed", 4); },
          { { "speed", 0.5f }, { sectionId, 2 * stepOfSection } },
          2 },
        { "Chorus's speed to 1/32",
          [] (juce::var& p) { p["sections"][2].getDynamicObject()->setProperty ("speed", 4); },
          { { "speed", 1.0f }, { sectionId, 2 * stepOfSection } },
          2 },
        { "a section inserted before Intro, Chorus's new place made active",
          [] (juce::var& p) {
              auto copy = copyOf (p["sections"][1]);
              copy.getDynamicObject()->setProperty ("name", "Count-in");
              p["sections"].getArray()->insert (0, copy);
              p.getDynamicObject()->setProperty ("activeSectionIndex", 3);
          },
          { { sectionId, 3 * stepOfSection }, { "humanize", 0.3f } },
          3 },
        { "Intro removed, Chorus's new place made active",
          [] (juce::var& p) {
              p["sections"].getArray()->remove (0);
              p.getDynamicObject()->setProperty ("activeSectionIndex", 1);
          },
          { { sectionId, 1 * stepOfSection }, { "humanize", 0.3f } },
          1 },
        { "Chorus moved to the front and made active there",
          [] (juce::var& p) {
              auto chorus = p["sections"][2];
              p["sections"].getArray()->remove (2);
              p["sections"].getArray()->insert (0, chorus);
              p.getDynamicObject()->setProperty ("activeSectionIndex", 0);
          },
          { { sectionId, 0.0f }, { "humanize", 0.3f } },
          0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_NO_FATAL_FAILURE (start (fourSections));
        ASSERT_TRUE (host->setParameterNormalised (sectionId, 2 * stepOfSection));
        ASSERT_TRUE (songShows ([] (const juce::var& song) { return activeOf (song) == 2; }));
        ASSERT_TRUE (processUntil (*host, [&] { return std::abs (parameter ("humanize") - 0.3f) < 1.0e-4f; }));
        ASSERT_EQ (drumsAfterTheChange(), std::set<int> { 46 });

        const auto from = heard->parameterNotices().size();
        auto changed = copyOf (project());
        c.change (changed);
        ASSERT_TRUE (setJson (changed));

        EXPECT_EQ (noticesSince (from), "nothing") << "what the host heard as edits: with the window closed, moves come from process()";
        for (const auto& [id, value] : c.values)
            EXPECT_NEAR (parameter (id.toRawUTF8()), value, 1.0e-4f) << id;
        EXPECT_EQ (activeOf (project()), c.active);
        EXPECT_EQ (drumsAfterTheChange(), std::set<int> { 46 }) << "Chorus plays on";
        peer.reset();
        heard.reset();
        host.reset();
    }
}

// Two sections, and the host's Section on the third step, which reads Auto-Advance for two: an
// assistant's third section would turn that step into the new section. Section keeps Auto-Advance.
TEST_F (PluginSectionKnobsTest, AnAssistantsNewSectionKeepsTheHostsAutoAdvance)
{
    ASSERT_NO_FATAL_FAILURE (start (R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
        {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
        {"name": "Verse", "sequence": [{"name": "v", "instruments": {"SN": "x...x...x...x..."}}]}]})"));
    ASSERT_TRUE (host->setParameterNormalised (sectionId, 2 * stepOfSection));
    ASSERT_TRUE (songShows ([] (const juce::var& song) { return song["sectionPlaybackMode"].toString() == "advanceSections"; }));

    auto changed = copyOf (project());
    auto added = copyOf (changed["sections"][0]);
    added.getDynamicObject()->setProperty ("name", "Chorus");
    changed["sections"].getArray()->add (added);
    ASSERT_TRUE (setJson (changed));

    EXPECT_EQ (parameter (sectionId), 1.0f) << "Section stays on Auto-Advance";
    EXPECT_EQ (project()["sectionPlaybackMode"].toString(), "advanceSections");
}
} // namespace
