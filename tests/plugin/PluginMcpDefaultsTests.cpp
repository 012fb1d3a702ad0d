// An assistant over MCP writing the song file's defaults out, or leaving them out, to the built VST3
// in a host: what validate_json accepts, set_json applies, and a refusal says where it failed.
#include "HostedMcpPeer.h"
#include "HostedSongState.h"

#include <functional>
#include <set>

namespace
{
// Intro kicks (36), Verse snares (38) at 1/16T with Humanize 20 and two repeats.
const juce::String twoSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "sequence": [{"name": "i", "instruments": {"BD": "x...x...x...x..."}}]},
    {"name": "Verse", "repeatCount": 2, "speed": 3, "humanize": 20,
     "sequence": [{"name": "v", "repeatCount": 3, "instruments": {"SN": "x...x...x...x..."},
                   "probabilities": {"SN": [50, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]}}]}]})";

// Sixteen chances of 100, one per step of a 16-step row. Written out as a row's probabilities they
// count as the default, so the pattern read back carries no probabilities at all.
const juce::String hundreds = "[100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100]";

// start() hands twoSections to startWithSong, and the looping test drops host and peer after each
// case, so every case begins from twoSections again.
class PluginMcpDefaultsTest : public HostedMcpSongTest
{
protected:
    void start() { startWithSong (twoSections); }

    // Sends the whole project as set_json. expectedRevision is the revision the caller read, and
    // changeId labels the change.
    juce::var setJson (const juce::var& project, const juce::var& revision, const juce::String& changeId)
    {
        return peer->send ("set_json", { { "project", project }, { "expectedRevision", revision }, { "changeId", changeId } });
    }
};

juce::String describe (const juce::var& value) { return juce::JSON::toString (value, true); }
// Round-trips through JSON text because a juce::var copy of an object shares the same
// DynamicObject; without this, edits would also change the song read before.
juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value)); }
// Both helpers dereference without a check, so the indices must exist. They return the object
// inside the var, which lets an Edit change a song passed as const juce::var&.
juce::DynamicObject& sectionAt (const juce::var& song, int index) { return *song["sections"][index].getDynamicObject(); }
juce::DynamicObject& patternAt (const juce::var& song, int section, int index)
{
    return *song["sections"][section]["sequence"][index].getDynamicObject();
}

using Edit = std::function<void (const juce::var&)>;

// Each change once with its defaults written out and once with them left out; both are accepted
// by validate_json and applied by set_json, and the song then reads as the check expects.
TEST_F (PluginMcpDefaultsTest, AValueTheSongFileAllowsIsAppliedWrittenOutOrLeftOut)
{
    // Every edit here differs from twoSections: Verse's repeatCount goes from 2 to 1, its
    // pattern's from 3 to 1, and its first chance from 50 to 100. So set_json must report
    // contentChanged in each case.
    const struct
    {
        const char* what;
        Edit edit;
        std::function<bool (const juce::var&)> applied; // on the song get_json gives afterwards
    } cases[] = {
        { "a section's repeatCount 1 written out", [] (const juce::var& p) { sectionAt (p, 1).setProperty ("repeatCount", 1); },
          [] (const juce::var& s) { return ! sectionAt (s, 1).hasProperty ("repeatCount"); } },
        { "a section's repeatCount left out", [] (const juce::var& p) { sectionAt (p, 1).removeProperty ("repeatCount"); },
          [] (const juce::var& s) { return ! sectionAt (s, 1).hasProperty ("repeatCount"); } },
        { "a pattern's repeatCount 1 written out", [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("repeatCount", 1); },
          [] (const juce::var& s) { return ! patternAt (s, 1, 0).hasProperty ("repeatCount"); } },
        { "a pattern's repeatCount 1 and a rename",
          [] (const juce::var& p) {
              patternAt (p, 0, 0).setProperty ("repeatCount", 1);
              patternAt (p, 0, 0).setProperty ("name", "Kick");
          },
          [] (const juce::var& s) { return patternAt (s, 0, 0).getProperty ("name") == "Kick"; } },
        { "chances of 100 written out",
          [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("probabilities", juce::JSON::parse (R"({"SN": )" + hundreds + "}")); },
          [] (const juce::var& s) { return ! patternAt (s, 1, 0).hasProperty ("probabilities"); } },
        { "chances of 100 and a new row",
          [] (const juce::var& p) {
              // A new object replaces Intro's rows whole, so the song keeps only the BD row given
              // here.
              auto* rows = new juce::DynamicObject();
              rows->setProperty ("BD", "x.......x.......");
              patternAt (p, 0, 0).setProperty ("instruments", juce::var (rows));
              patternAt (p, 0, 0).setProperty ("probabilities", juce::JSON::parse (R"({"BD": )" + hundreds + "}"));
          },
          [] (const juce::var& s) { return patternAt (s, 0, 0).getProperty ("instruments")["BD"] == "x.......x......."; } },
        { "chances emptied", [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("probabilities", new juce::DynamicObject()); },
          [] (const juce::var& s) { return ! patternAt (s, 1, 0).hasProperty ("probabilities"); } },
        { "speed, humanize, drift and chaos left out",
          [] (const juce::var& p) {
              // Left out means the default, not the current value: Verse had speed 3 and humanize
              // 20 and reads back 2 and 0.
              for (const auto* key : { "speed", "humanize", "drift", "chaos" })
                  sectionAt (p, 1).removeProperty (key);
          },
          [] (const juce::var& s) {
              return (int) sectionAt (s, 1).getProperty ("speed") == 2 && (int) sectionAt (s, 1).getProperty ("humanize") == 0;
          } },
        { "the mode and the index left out, Verse first",
          [] (const juce::var& p) {
              // With the index left out, the index read back is 0, which after the swap is Verse.
              p.getDynamicObject()->removeProperty ("sectionPlaybackMode");
              p.getDynamicObject()->removeProperty ("activeSectionIndex");
              p["sections"].getArray()->swap (0, 1);
          },
          [] (const juce::var& s) { return sectionAt (s, 0).getProperty ("name") == "Verse" && (int) s["activeSectionIndex"] == 0; } },
        { "a section's name and a pattern's name and rows left out",
          [] (const juce::var& p) {
              // Defaults are filled in: Verse, now unnamed at index 1, reads back as "Section 2",
              // and Intro's pattern gets an empty name and a BD row of sixteen rests.
              sectionAt (p, 1).removeProperty ("name");
              patternAt (p, 0, 0).removeProperty ("name");
              patternAt (p, 0, 0).removeProperty ("instruments");
          },
          [] (const juce::var& s) {
              return sectionAt (s, 1).getProperty ("name") == "Section 2" && patternAt (s, 0, 0).getProperty ("name") == ""
                  && patternAt (s, 0, 0).getProperty ("instruments")["BD"] == "................";
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // ASSERT_NO_FATAL_FAILURE ends the test when start() fails fatally, since an assertion
        // inside a helper returns only from the helper.
        ASSERT_NO_FATAL_FAILURE (start());
        const auto before = read();
        auto changed = copyOf (before["project"]);
        c.edit (changed);

        // EXPECT rather than ASSERT is used, so set_json is still tried and its own answer
        // reported when validate_json refuses.
        const auto checked = peer->send ("validate_json", { { "project", changed } });
        EXPECT_TRUE ((bool) checked["ok"]) << describe (checked);
        const auto written = setJson (changed, before["revision"], "c1");
        ASSERT_TRUE ((bool) written["ok"]) << describe (written);
        EXPECT_TRUE ((bool) written["contentChanged"]);
        EXPECT_GT ((int) written["revision"], (int) before["revision"]);
        const auto after = read();
        EXPECT_TRUE (c.applied (after["project"])) << describe (after["project"]);
        // The set_json answer and a fresh get_json are compared as pretty-printed text, so any
        // difference in keys or values fails.
        EXPECT_EQ (describe (written["project"]), describe (after["project"])) << "the answer shows the song as it now is";

        // The song as read back, sent again with every default written out, changes nothing.
        auto again = copyOf (after["project"]);
        // The song read back omits every repeatCount of 1, so writing 1 into each section and
        // pattern that lacks one must count as the same content.
        for (int i = 0; i < again["sections"].size(); ++i)
        {
            if (! sectionAt (again, i).hasProperty ("repeatCount"))
                sectionAt (again, i).setProperty ("repeatCount", 1);
            for (int j = 0; j < again["sections"][i]["sequence"].size(); ++j)
                if (! patternAt (again, i, j).hasProperty ("repeatCount"))
                    patternAt (again, i, j).setProperty ("repeatCount", 1);
        }
        const auto same = setJson (again, after["revision"], "c2");
        ASSERT_TRUE ((bool) same["ok"]) << describe (same);
        // Defaults written out are no change: contentChanged is false and the revision stays where
        // the first write left it.
        EXPECT_FALSE ((bool) same["contentChanged"]);
        EXPECT_EQ ((int) same["revision"], (int) after["revision"]);
        host.reset();
        peer.reset();
    }
}

// Setting Verse back to one repeat by writing it out changes what plays: the snare of Verse's one
// repeat of three, then the song's next section.
TEST_F (PluginMcpDefaultsTest, WritingOneRepeatOutShortensTheSectionThatPlays)
{
    ASSERT_NO_FATAL_FAILURE (start());
    const auto before = read();
    auto changed = copyOf (before["project"]);
    // Verse's two repeats of a pattern played three times make six bars. Setting both counts to 1
    // leaves one bar, and chances of 100 replace the 50 on Verse's first step.
    changed.getDynamicObject()->setProperty ("sectionPlaybackMode", "advanceSections");
    sectionAt (changed, 1).setProperty ("repeatCount", 1);
    patternAt (changed, 1, 0).setProperty ("repeatCount", 1);
    patternAt (changed, 1, 0).setProperty ("probabilities", juce::JSON::parse (R"({"SN": )" + hundreds + "}"));
    const auto written = setJson (changed, before["revision"], "c1");
    ASSERT_TRUE ((bool) written["ok"]) << describe (written);

    // Auto-Advance from the song's start: Intro's bar, Verse's one bar, Intro again.
    ASSERT_TRUE (host->setParameterNormalised ("activeChainSlot", 1.0f));
    // The transport is put back at 0 after the peer's reads, right before the bars are counted, so
    // the first bar counted is Intro's.
    host->getTransport().moveTo (0.0);
    ASSERT_TRUE (peer->readSeveralTimes());
    host->getTransport().moveTo (0.0);
    // Each call takes the next bar, so these three checks follow the song's order.
    EXPECT_EQ (drumsOfTheNextBar (*host), std::set<int> { 36 });
    EXPECT_EQ (drumsOfTheNextBar (*host), std::set<int> { 38 });
    EXPECT_EQ (drumsOfTheNextBar (*host), std::set<int> { 36 }) << "Verse plays one bar, not six";
}

// Every refusal names the key's place in the request, as dravo-host names it in a song file.
TEST_F (PluginMcpDefaultsTest, ARefusalNamesTheKeyAndItsPlace)
{
    // Each case breaks one rule on a copy of twoSections, where chances of 50 and 100 pass and 33
    // does not; place is text the error message must contain.
    const struct
    {
        const char* what;
        Edit edit;
        // The unknown-key places have no trailing period, so they match whatever the message adds
        // after the value.
        const char* place;
    } cases[] = {
        { "a chance of 33", [] (const juce::var& p) { p["sections"][1]["sequence"][0]["probabilities"]["SN"].getArray()->set (2, 33); },
          "sections[1].sequence[0].probabilities.SN[2] is 33." },
        { "a speed of 5", [] (const juce::var& p) { sectionAt (p, 1).setProperty ("speed", 5); }, "sections[1].speed is 5." },
        { "a pattern repeat of 9", [] (const juce::var& p) { patternAt (p, 0, 0).setProperty ("repeatCount", 9); },
          "sections[0].sequence[0].repeatCount is 9." },
        { "a section's unknown key", [] (const juce::var& p) { sectionAt (p, 1).setProperty ("tempo", 120); }, "sections[1].tempo is 120" },
        { "a pattern's unknown key", [] (const juce::var& p) { patternAt (p, 1, 0).setProperty ("section", "Rock"); },
          "sections[1].sequence[0].section is \"Rock\"" },
        { "a routing key", [] (const juce::var& p) { patternAt (p, 0, 0).setProperty ("note_layers", new juce::DynamicObject()); },
          "sections[0].sequence[0].note_layers is {...}." },
        { "a row of 15 steps",
          [] (const juce::var& p) {
              // Fifteen characters, one short of the sixteen steps of every row in twoSections.
              patternAt (p, 0, 0).getProperty ("instruments").getDynamicObject()->setProperty ("BD", "x..............");
          },
          "sections[0].sequence[0].instruments.BD is \"x..............\"." },
        { "an index past the end", [] (const juce::var& p) { p.getDynamicObject()->setProperty ("activeSectionIndex", 2); },
          "activeSectionIndex is 2." },
    };

    // One start serves all cases: every edit is made on a copy of the same read, and none is
    // applied.
    ASSERT_NO_FATAL_FAILURE (start());
    const auto before = read();
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto changed = copyOf (before["project"]);
        c.edit (changed);
        // Both operations must refuse the same edit with the same error code and place.
        for (const auto* operation : { "validate_json", "set_json" })
        {
            // set_json gets a new changeId per case, r1, r2 and so on, from the shared counter n.
            const auto refused = juce::String (operation) == "set_json" ? setJson (changed, before["revision"], "r" + juce::String (++n))
                                                                        : peer->send (operation, { { "project", changed } });
            EXPECT_FALSE ((bool) refused["ok"]);
            EXPECT_EQ (refused["errorCode"].toString(), "VALIDATION_FAILED") << operation;
            EXPECT_TRUE (refused["errorMessage"].toString().contains (c.place)) << operation << ": " << refused["errorMessage"].toString();
        }
    }
    // The eight refused set_json requests leave the revision where the first read found it.
    EXPECT_EQ ((int) read()["revision"], (int) before["revision"]);
}
} // namespace
