// The bridge keeps its snapshot between requests and reuses what it already holds: the product's
// stamp decides when to export again, exports that match a held project share it, answers splice
// in the held texts, and a request's own project becomes the candidate without a copy. Each test
// here fails when that reuse serves something other than what a fresh export would give.
#include "kit/mcp/McpCanonicalJson.h"
#include "kit/mcp/McpJsonWriter.h"

#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace DravoTest;
using zavrok::McpCanonicalJson;

namespace
{
// Wraps the listed elements in a juce::Array held by a var, so nested array literals can be
// written inline in the project trees below.
juce::var array (std::initializer_list<juce::var> elements) { return juce::Array<juce::var> (elements); }

// The canonical text a fresh snapshot of the value has, made without anything held.
juce::String freshCanonicalText (const juce::var& project)
{
    // The snapshot starts empty and no held snapshot is passed, so makeSnapshot builds everything
    // anew; the result it returns is dropped here, and only the canonical text is kept.
    zavrok::McpProjectSnapshot snapshot;
    McpCanonicalJson::makeSnapshot (project, "too large", snapshot);
    return snapshot.json;
}

// Re-canonicalises the answer's parsed "project" member, so answers are compared by canonical text
// and not by how the response file orders or lays out the members.
juce::String canonicalTextOfAnswer (const juce::var& response) { return freshCanonicalText (response["project"]); }

// Three levels deep, with an array of objects, a number array inside an element and an object
// inside an object, so edits and comparisons can reach every depth; each call builds a new tree,
// so changing one result never touches another.
juce::var nestedProject()
{
    return makeProject ({ { "name", "Song" },
                          { "list", array ({ makeProject ({ { "x", 1 }, { "y", array ({ 1, 2 }) } }), makeProject ({ { "x", 2 } }) }) },
                          { "obj", makeProject ({ { "k", "v" }, { "n", makeProject ({ { "deep", true } }) } }) } });
}

// Needs an object: a var without a DynamicObject would be dereferenced as null. The returned var
// refers to the same child object, so setting a property on it edits the tree in place, which the
// edit table relies on.
juce::var member (const juce::var& object, const char* name) { return object.getDynamicObject()->getProperty (name); }
} // namespace

TEST (McpProjectStamp, ExportsOnlyOnceTheStampHasMoved)
{
    // Only a stamped product lets the bridge skip exports; the first tick exports once, and the
    // count after it is the baseline.
    McpBridgeHarness h;
    h.product.stamped = true;
    h.createBridge();
    h.tick();
    const int exportsAtStart = h.product.exportCalls;

    // Three reads with an unchanged stamp each answer revision 1 without exporting again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (h.currentRevision(), 1);
    // Five seconds pass and a tick runs, so the bridge has a chance to refresh its presence; that
    // must not export either.
    h.advance (5000);
    h.tick();
    EXPECT_EQ (h.product.exportCalls, exportsAtStart) << "requests and presence reuse the snapshot while the stamp stays";

    // Content and stamp move together: the next read must export exactly once and serve revision 2
    // with tempo 99.
    h.product.setMember ("tempo", 99);
    ++h.product.stamp;
    const auto read = h.send (h.makeRequest (h.nextId(), "get_json"));
    EXPECT_EQ ((int) read["revision"], 2);
    EXPECT_EQ ((int) read["project"]["tempo"], 99);
    EXPECT_EQ (h.product.exportCalls, exportsAtStart + 1);

    // The stamp moves but the content stays the same, so the revision must stay at 2: revisions
    // follow content, not the stamp.
    ++h.product.stamp; // moved without a change of content
    EXPECT_EQ (h.currentRevision(), 2);
}

// A stamp that the apply does not move must not let an apply go unverified.
TEST (McpProjectStamp, AnApplyIsVerifiedWhateverTheStampSays)
{
    McpBridgeHarness h;
    h.product.stamped = true;
    h.createBridge();
    h.tick();

    // The fake's apply never moves the stamp, so the bridge cannot use the stamp to notice the
    // write; the read must still show revision 2 and the Chorus project.
    const auto changed = makeProject ({ { "name", "Chorus" } });
    const auto written = h.setJson (changed, 1, "c-1");
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);
    const auto read = h.send (h.makeRequest (h.nextId(), "get_json"));
    EXPECT_EQ ((int) read["revision"], 2);
    EXPECT_EQ (canonicalTextOfAnswer (read), freshCanonicalText (changed));

    // From now on the product drops "drop" after each apply, so its project differs from the
    // candidate; the bridge must answer APPLY_MISMATCH, and the next read still serves the Chorus
    // project.
    h.product.applyDropsMember = true;
    const auto refused = h.setJson (makeProject ({ { "name", "Verse" }, { "drop", 1 } }), 2, "c-2");
    EXPECT_EQ (refused["errorCode"].toString(), "APPLY_MISMATCH");
    EXPECT_EQ (canonicalTextOfAnswer (h.send (h.makeRequest (h.nextId(), "get_json"))), freshCanonicalText (changed));
}

// Edits at every depth of a product without a stamp: each next get_json must carry exactly the
// product's project, although the snapshot shares every subtree the edit left alone.
TEST (McpSnapshotSharing, EveryEditIsServedAsAFreshExportWouldServeIt)
{
    McpBridgeHarness h;
    // No stamp is set, so each get_json exports; the project is replaced before createBridge, so
    // the first tick takes the nested tree as revision 1.
    h.product.project = nestedProject();
    h.createBridge();
    h.tick();

    using Edit = std::function<void (juce::var&)>;
    // The edits are applied in turn to the same tree, so each one sees the earlier ones: "null
    // where a member was" overwrites the member "a member added" made, and the two removals
    // shorten the already lengthened list.
    const std::pair<const char*, Edit> edits[] = {
        { "a member at the top", [] (juce::var& p) { p.getDynamicObject()->setProperty ("name", "Verse"); } },
        { "a deep member", [] (juce::var& p) { member (member (p, "obj"), "n").getDynamicObject()->setProperty ("deep", false); } },
        { "an array element", [] (juce::var& p) { member (p, "list")[0]["y"].getArray()->set (1, 3); } },
        { "a member added", [] (juce::var& p) { member (p, "obj").getDynamicObject()->setProperty ("added", 1); } },
        { "a member removed", [] (juce::var& p) { member (p, "obj").getDynamicObject()->removeProperty ("k"); } },
        { "a number turned text", [] (juce::var& p) { member (p, "list")[1].getDynamicObject()->setProperty ("x", "2"); } },
        { "an element appended", [] (juce::var& p) { member (p, "list").getArray()->add (makeProject ({})); } },
        { "the first element removed", [] (juce::var& p) { member (p, "list").getArray()->remove (0); } },
        { "the last element removed", [] (juce::var& p) { member (p, "list").getArray()->removeLast(); } },
        { "null where a member was", [] (juce::var& p) { member (p, "obj").getDynamicObject()->setProperty ("added", juce::var()); } },
        { "a whole number turned fraction", [] (juce::var& p) { member (p, "list")[0].getDynamicObject()->setProperty ("x", 2.5); } },
        { "an object where text was",
          [] (juce::var& p) {
              p.getDynamicObject()->setProperty ("name", makeProject ({ { "name", "Verse" } }));
          } },
    };

    // Tracks the bridge's revision, which starts at 1 after the first tick and must rise by
    // exactly one per edit, since every edit changes the content.
    juce::int64 revision = 1;
    // A snapshot made alongside the bridge's, so makeSnapshot's reuse of a held snapshot can be
    // checked directly against each edit.
    zavrok::McpProjectSnapshot held;
    McpCanonicalJson::makeSnapshot (h.product.project, "too large", held);
    for (const auto& [what, edit] : edits)
    {
        edit (h.product.project);
        // The expected text is taken before the read, from the product's project as the edit left
        // it.
        const auto expected = freshCanonicalText (h.product.project);
        const auto read = h.send (h.makeRequest (h.nextId(), "get_json"));
        EXPECT_EQ ((juce::int64) read["revision"], ++revision) << what;
        EXPECT_EQ (canonicalTextOfAnswer (read), expected) << what;
        // contentRevision must be derived from the canonical text itself, so equal texts always
        // give equal content revisions.
        EXPECT_EQ (read["contentRevision"].toString(), McpCanonicalJson::contentRevisionOf (expected)) << what;

        // Answers show the held text; the held value, which undo and transactions apply, must be
        // that text's value too.
        zavrok::McpProjectSnapshot next;
        // Passing the previous snapshot lets makeSnapshot share its unchanged subtrees; an empty
        // result means the snapshot was made.
        ASSERT_EQ (McpCanonicalJson::makeSnapshot (h.product.project, "too large", next, &held), "") << what;
        EXPECT_EQ (next.json, expected) << what;
        // Re-canonicalising the value catches a shared subtree whose value no longer matches the
        // text next claims for it.
        EXPECT_EQ (freshCanonicalText (next.project), expected) << what << ": the value shares a subtree it must not";
        // The next edit is then checked against reuse from the latest snapshot, as the bridge
        // keeps it.
        held = next;
    }
}

// The answers splice the held projects' texts in at their depth: each file must be exactly the
// multi-line text of what it holds, as JUCE writes it.
TEST (McpSnapshotSharing, AnswersAreTheTextOfWhatTheyHold)
{
    StartedBridge h;
    // Set after the bridge has started, so the first get_json sees a new project; that is why
    // set_json then expects revision 2 and prepare_set revision 3.
    h.product.project = nestedProject();

    // Collects a read, a write, a prepared transaction and a status answer, which between them
    // carry the held projects at different depths of their responses.
    const juce::String answers[] = {
        h.send (h.makeRequest (h.nextId(), "get_json"))["requestId"].toString(),
        h.setJson (makeProject ({ { "name", "Chorus" }, { "list", array ({ 1.5, "x" }) } }), 2, "c-1")["requestId"].toString(),
        h.prepareSet (nestedProject(), 3, "t-1", "c-2")["requestId"].toString(),
        h.transactionStep ("get_transaction_status", {})["requestId"].toString(),
    };

    for (const auto& id : answers)
    {
        ASSERT_TRUE (id.isNotEmpty());
        const auto text = h.readResponseText (id);
        // JUCE's multi-line writing with 15 decimal places is the reference: re-writing the parsed
        // file must give the same bytes, so every spliced project text must match JUCE's output at
        // its own indentation.
        EXPECT_EQ (text, juce::JSON::toString (juce::JSON::parse (text), false, 15)) << id;
    }
    EXPECT_TRUE (h.readResponse (answers[3])["payload"]["nextJson"].isObject()) << "the status carries both projects";
}

TEST (McpSnapshotSharing, ARequestsProjectIsTakenInItsCanonicalForm)
{
    StartedBridge h;
    // The members are out of order and one is -0.0, so the answer shows whether the project was
    // put into canonical form rather than echoed as sent.
    auto request = h.makeRequest (h.nextId(), "validate_json");
    const auto project = makeProject ({ { "tempo", 120.0 }, { "b", makeProject ({ { "z", 1 }, { "a", -0.0 } }) }, { "a", 0.25 } });
    request.getDynamicObject()->setProperty ("project", project);

    const auto answer = h.send (request);
    ASSERT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
    // Takes the text after "project": up to and including the first closing brace at depth one;
    // members must be sorted by name at each level, -0.0 written as 0, 120.0 as 120, and lines
    // must end in CRLF.
    EXPECT_EQ (h.readResponseText (answer["requestId"].toString())
                   .fromFirstOccurrenceOf ("\"project\": ", false, false)
                   .upToFirstOccurrenceOf ("\r\n  }", true, false),
               "{\r\n    \"a\": 0.25,\r\n    \"b\": {\r\n      \"a\": 0,\r\n      \"z\": 1\r\n    },\r\n    \"tempo\": 120\r\n  }");
}

TEST (McpCanonicalJson, SameContentOnlyWhenTheCanonicalTextsAreEqual)
{
    juce::var canonical;
    // sanitise writes the canonical form into its second argument and returns an empty string when
    // it succeeds.
    ASSERT_EQ (McpCanonicalJson::sanitise (nestedProject(), canonical), "");

    struct Case
    {
        const char* what;
        juce::var value;
        bool same;
    };
    // Each case is compared with the canonical nested tree: member order and a 64-bit integer of
    // equal value count as the same, but an extra null member, true for 1, text for a number and
    // any length change do not.
    const Case cases[] = {
        { "the same tree", nestedProject(), true },
        { "members in another order",
          makeProject ({ { "obj", member (nestedProject(), "obj") }, { "list", member (nestedProject(), "list") }, { "name", "Song" } }),
          true },
        { "a member missing", makeProject ({ { "name", "Song" }, { "list", member (nestedProject(), "list") } }), false },
        { "a member more",
          makeProject ({ { "name", "Song" },
                         { "list", member (nestedProject(), "list") },
                         { "obj", member (nestedProject(), "obj") },
                         { "x", juce::var() } }),
          false },
        { "text for a number",
          makeProject ({ { "name", "Song" },
                         { "list", array ({ makeProject ({ { "x", "1" }, { "y", array ({ 1, 2 }) } }), makeProject ({ { "x", 2 } }) }) },
                         { "obj", member (nestedProject(), "obj") } }),
          false },
        { "a 64-bit integer of the same value",
          makeProject (
              { { "name", "Song" },
                { "list", array ({ makeProject ({ { "x", (juce::int64) 1 }, { "y", array ({ 1, 2 }) } }), makeProject ({ { "x", 2 } }) }) },
                { "obj", member (nestedProject(), "obj") } }),
          true },
        { "true for 1",
          makeProject ({ { "name", "Song" },
                         { "list", array ({ makeProject ({ { "x", true }, { "y", array ({ 1, 2 }) } }), makeProject ({ { "x", 2 } }) }) },
                         { "obj", member (nestedProject(), "obj") } }),
          false },
        { "an array one shorter",
          makeProject ({ { "name", "Song" },
                         { "list", array ({ makeProject ({ { "x", 1 }, { "y", array ({ 1 }) } }), makeProject ({ { "x", 2 } }) }) },
                         { "obj", member (nestedProject(), "obj") } }),
          false },
        { "a text one byte longer",
          makeProject ({ { "name", "Songs" }, { "list", member (nestedProject(), "list") }, { "obj", member (nestedProject(), "obj") } }),
          false },
        { "an array for the object", juce::var (array ({ 1 })), false },
    };

    const auto canonicalText = freshCanonicalText (canonical);
    for (const auto& c : cases)
    {
        // hasSameContent must agree with a plain comparison of the canonical texts in every case,
        // so the fast check can never disagree with the text.
        EXPECT_EQ (McpCanonicalJson::hasSameContent (c.value, canonical), c.same) << c.what;
        EXPECT_EQ (freshCanonicalText (c.value) == canonicalText, c.same) << c.what << ": the texts disagree with the case";
    }

    // Even an identical fraction is reported as not the same, since fractions are left to the text
    // comparison.
    juce::var fraction;
    McpCanonicalJson::sanitise (makeProject ({ { "x", 0.5 } }), fraction);
    EXPECT_FALSE (McpCanonicalJson::hasSameContent (makeProject ({ { "x", 0.5 } }), fraction))
        << "fractions are left to the text, which decides by JUCE's number writing";
}

TEST (McpJsonWriter, SplicedKnownTextsGiveTheSameTextAtEveryDepth)
{
    juce::var canonical;
    McpCanonicalJson::sanitise (nestedProject(), canonical);
    // Pairs the canonical object's DynamicObject with its text, so the writer can splice that text
    // in wherever the same object appears.
    const auto known = std::vector<zavrok::McpJsonWriter::KnownText> { { canonical.getDynamicObject(), freshCanonicalText (canonical) } };

    // The same object appears under "top", as an array element and under "p" inside an array
    // element, so the spliced text has to be re-indented for three different depths.
    const auto deep = makeProject ({ { "a", array ({ makeProject ({ { "p", canonical } }), canonical }) }, { "top", canonical } });
    // Splicing must give exactly the text that writing the whole tree without known texts gives.
    EXPECT_EQ (zavrok::McpJsonWriter::toMultiLineText (deep, known), zavrok::McpJsonWriter::toMultiLineText (deep));

    std::vector<char> bytes;
    // Writes into the byte buffer and returns the count of bytes used, which must decode as UTF-8
    // to the same text.
    const auto size = zavrok::McpJsonWriter::writeMultiLine (deep, known, bytes);
    EXPECT_EQ (juce::String::fromUTF8 (bytes.data(), (int) size), zavrok::McpJsonWriter::toMultiLineText (deep));
}
