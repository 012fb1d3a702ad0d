/*
 * Tests how the MCP bridge numbers project revisions and handles get_json, set_json, undo,
 * transactions and validate_json, run against a FakeProduct inside StartedBridge or
 * McpBridgeHarness. Each test sets the fake product's knobs (exportOverride, refuseValidation,
 * refuseApply, applyDropsMember, failApplyAfter, settle and the onApply/onExport hooks) to force
 * one path. It then checks the response's errorCode, errorMessage, revision and changeId, together
 * with the product's project and its change notices. A fresh bridge starts at revision 1 with the
 * project name "Song", tempo 120, and each content change raises the revision by one. Projects are
 * compared through their JSON text.
 */
#include "kit/mcp/McpCanonicalJson.h"

#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace DravoTest;

namespace
{
// Renders a var as one-line JSON so projects and responses can be compared as plain strings in
// EXPECT_EQ.
juce::String text (const juce::var& v) { return juce::JSON::toString (v, true); }
} // namespace

TEST (McpRevisions, OrderAndWholeNumbersDoNotChangeContentButUserEditsDo)
{
    StartedBridge h;
    EXPECT_EQ (h.currentRevision(), 1);

    // Same members as the starting project, but listed the other way round and with tempo as the
    // double 120.0; the revision staying 1 shows that neither member order nor a whole number
    // written as a double counts as a content change.
    h.product.project = makeProject ({ { "tempo", 120.0 }, { "name", "Song" } });
    h.advance (100);
    EXPECT_EQ (h.currentRevision(), 1) << "same content in another order";

    // A direct edit of the product, not made through the bridge, still raises the revision once
    // time has passed and the revision is read again.
    h.product.setMember ("tempo", 121);
    h.advance (100);
    EXPECT_EQ (h.currentRevision(), 2) << "a user edit between requests counts before the next one";

    // Tempo 120 matches revision 1's content again, yet the revision becomes 3: revisions only
    // count up and are never reused for content seen before.
    h.product.setMember ("tempo", 120);
    h.advance (100);
    EXPECT_EQ (h.currentRevision(), 3) << "going back is a new revision";
}

TEST (McpRevisions, AFailingExportAnswersExportFailedAndKeepsThePresence)
{
    StartedBridge h;
    // The presence file's text is kept so each case can prove a failed export leaves it
    // unrewritten.
    const auto presence = h.presenceFile().loadFileAsString();

    struct Case
    {
        juce::var exported;
        const char* code;
        const char* message;
    };
    // Three failing exports: a non-finite number, a value that is not an object, and one whose
    // string length makes the export exceed the limit named in its message; only the last is
    // answered with MESSAGE_TOO_LARGE instead of EXPORT_FAILED.
    const Case cases[] = {
        { makeProject ({ { "x", std::numeric_limits<double>::infinity() } }), "EXPORT_FAILED", "Project contains a non-finite number" },
        { juce::var ("text"), "EXPORT_FAILED", "exportJson must return a JSON object" },
        { makeProject ({ { "x", juce::String::repeatedString ("a", 4190208) } }), "MESSAGE_TOO_LARGE",
          "Exported project exceeds the 4 MB limit" },
    };
    for (const auto& c : cases)
    {
        h.product.exportOverride = c.exported;
        const auto response = h.send (h.makeRequest (h.nextId(), "get_json"));
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code));
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message));
        // A failed export is no content change, so the answer still carries revision 1.
        EXPECT_EQ ((int) response["revision"], 1);

        // Letting time pass and ticking gives the bridge its chance to refresh presence; with the
        // export still failing it must leave the file as it was and keep the failure message as
        // its last error.
        h.advance (5000);
        h.tick();
        EXPECT_EQ (h.presenceFile().loadFileAsString(), presence) << "presence is not refreshed";
        EXPECT_EQ (h.bridge().getLastError(), juce::String (c.message));
    }
}

TEST (McpSetJson, AppliesVerifiesNotifiesAndPublishes)
{
    StartedBridge h;
    const auto newProject = makeProject ({ { "name", "Chorus" }, { "tempo", 90 } });
    // Arguments are the candidate, the revision the writer read (1) and the change id, which comes
    // back in the answer and in the change notice.
    const auto response = h.setJson (newProject, 1, "change-1");

    EXPECT_TRUE ((bool) response["ok"]);
    EXPECT_TRUE ((bool) response["contentChanged"]);
    EXPECT_EQ (response["changeId"].toString(), "change-1");
    EXPECT_EQ ((int) response["revision"], 2);
    EXPECT_EQ (text (response["project"]), text (newProject));
    EXPECT_EQ (text (h.product.project), text (newProject));
    // Exactly one change notice, carrying the change id, is sent for one applied change.
    EXPECT_EQ (h.product.changeNotices.joinIntoString (","), "change-1");

    // The presence file is published with the new revision and the same content revision string
    // the answer gave.
    const auto presence = juce::JSON::parse (h.presenceFile().loadFileAsString());
    EXPECT_EQ ((int) presence["revision"], 2);
    EXPECT_EQ (presence["contentRevision"].toString(), response["contentRevision"].toString());
}

TEST (McpSetJson, SameContentUsesTheChangeIdButAppliesNothing)
{
    StartedBridge h;
    ASSERT_TRUE ((bool) h.setJson (makeProject ({ { "name", "A" } }), 1, "c1")["ok"]);
    const int applies = h.product.applyCalls;

    // Same content at revision 2 under a new id: answered ok but with contentChanged false, no
    // apply, no new notice and the revision left at 2.
    const auto same = h.setJson (makeProject ({ { "name", "A" } }), 2, "c2");
    EXPECT_TRUE ((bool) same["ok"]);
    EXPECT_FALSE ((bool) same["contentChanged"]);
    EXPECT_EQ ((int) same["revision"], 2);
    EXPECT_EQ (h.product.applyCalls, applies);
    EXPECT_EQ (h.product.changeNotices.size(), 1);

    // Although nothing was applied, "c2" is now a used id, so reusing it with other content is
    // refused.
    EXPECT_EQ (h.setJson (makeProject ({ { "name", "B" } }), 2, "c2")["errorCode"].toString(), "DUPLICATE_CHANGE");
    // The no-op "c2" pushed no undo entry, so undo still reverts "c1" and brings back the starting
    // project.
    EXPECT_TRUE ((bool) h.undo (2, "u1")["ok"]) << "the undo entry of c1 is still there";
    EXPECT_EQ (text (h.product.project), text (makeProject ({ { "name", "Song" }, { "tempo", 120 } })));
}

// The bridge remembers the last 256 change ids: one used 255 changes ago is the oldest still
// known and is refused again; after 256 more changes it is forgotten and free.
TEST (McpSetJson, TheLast256ChangeIdsAreRemembered)
{
    struct Case
    {
        int changesBetween;
        bool refused;
    };
    const Case cases[] = { { 255, true }, { 256, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.changesBetween) + " changes in between");
        StartedBridge h;
        const auto project = makeProject ({ { "name", "A" } });
        ASSERT_TRUE ((bool) h.setJson (project, 1, "first")["ok"]);
        // Every in-between change sends the same content at revision 2, so nothing is applied, yet
        // each fresh id is still recorded and counts toward the ids remembered.
        for (int i = 0; i < c.changesBetween; ++i)
            ASSERT_TRUE ((bool) h.setJson (project, 2, "c" + juce::String (i))["ok"]) << i;

        // Different content at the current revision, so the reused id is the only thing that could
        // be refused.
        const auto again = h.setJson (makeProject ({ { "name", "B" } }), 2, "first");
        if (c.refused)
        {
            EXPECT_EQ (again["errorCode"].toString(), "DUPLICATE_CHANGE");
        }
        else
        {
            EXPECT_TRUE ((bool) again["ok"]) << again["errorMessage"].toString();
        }
    }
}

TEST (McpSetJson, RefusalsInOrderLeaveTheChangeIdFree)
{
    StartedBridge h;
    struct Case
    {
        const char* name;
        std::function<void (FakeProduct&)> setUp;
        juce::var project;
        juce::int64 expected;
        const char* code;
        const char* message;
    };
    // All cases run on one bridge with the same change id, one after another; that the final
    // set_json with "same-change" succeeds shows no refusal used up the id. The stale case sends
    // revision 2 while the project is at 1, and "too large" uses a shorter string than the export
    // test, since its message names the project sent, not an export.
    const Case cases[] = {
        { "stale revision", {}, makeProject ({ { "n", 1 } }), 0 + 2, "REVISION_CONFLICT", "Project revision has changed" },
        { "read-only",
          [] (FakeProduct& p) {
              // Read-only codes: a reason starting with an upper-case code and a colon gives that
              // code; a mixed-case or lower-case prefix gives INSTANCE_READ_ONLY; a bare
              // upper-case code is both code and message; an empty reason gives INSTANCE_READ_ONLY
              // for both.
              p.description.writable = false;
              p.description.readOnlyReason = "INSTANCE_BUSY: the host is rendering";
          },
          makeProject ({ { "n", 1 } }), 1, "INSTANCE_BUSY", "INSTANCE_BUSY: the host is rendering" },
        { "read-only plain",
          [] (FakeProduct& p) {
              p.description.writable = false;
              p.description.readOnlyReason = "Locked: by host";
          },
          makeProject ({ { "n", 1 } }), 1, "INSTANCE_READ_ONLY", "Locked: by host" },
        { "read-only lower",
          [] (FakeProduct& p) {
              p.description.writable = false;
              p.description.readOnlyReason = "instance_locked";
          },
          makeProject ({ { "n", 1 } }), 1, "INSTANCE_READ_ONLY", "instance_locked" },
        { "read-only code only",
          [] (FakeProduct& p) {
              p.description.writable = false;
              p.description.readOnlyReason = "INSTANCE_LOCKED_BY_HOST";
          },
          makeProject ({ { "n", 1 } }), 1, "INSTANCE_LOCKED_BY_HOST", "INSTANCE_LOCKED_BY_HOST" },
        { "read-only no reason",
          [] (FakeProduct& p) {
              p.description.writable = false;
              p.description.readOnlyReason = "";
          },
          makeProject ({ { "n", 1 } }), 1, "INSTANCE_READ_ONLY", "INSTANCE_READ_ONLY" },
        { "too large",
          {},
          makeProject ({ { "x", juce::String::repeatedString ("a", 4190194) } }),
          1,
          "MESSAGE_TOO_LARGE",
          "Project exceeds the 4 MB limit" },
        { "refused", [] (FakeProduct& p) { p.refuseValidation = "No sections"; }, makeProject ({ { "n", 1 } }), 1, "VALIDATION_FAILED",
          "No sections" },
        { "apply fails", [] (FakeProduct& p) { p.refuseApply = "Model is locked"; }, makeProject ({ { "n", 1 } }), 1, "APPLY_FAILED",
          "Model is locked" },
    };
    for (const auto& c : cases)
    {
        // A copy of the project from before the case, to prove that a refusal leaves the product's
        // project untouched.
        const auto saved = h.product.project.clone();
        // The cases share one product, so knobs set by an earlier case's setUp are cleared before
        // each case.
        h.product.description.writable = true;
        h.product.refuseValidation = {};
        h.product.refuseApply = {};
        if (c.setUp)
            c.setUp (h.product);
        const auto response = h.setJson (c.project, c.expected, "same-change");
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code)) << c.name;
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message)) << c.name;
        EXPECT_EQ (response["changeId"].toString(), "same-change") << c.name;
        // A refused change answers with no project at all.
        EXPECT_TRUE (response["project"].isVoid()) << c.name;
        EXPECT_EQ (text (h.product.project), text (saved)) << c.name;
    }
    // The last case left refuseApply set, so it is cleared before proving that the id and revision
    // 1 are both still free.
    h.product.refuseApply = {};
    h.product.description.writable = true;
    EXPECT_TRUE ((bool) h.setJson (makeProject ({ { "n", 1 } }), 1, "same-change")["ok"]);
    EXPECT_EQ ((int) h.send (h.makeRequest (h.nextId(), "get_json"))["revision"], 2);
}

TEST (McpSetJson, AProductThatDropsAMemberGetsItsPreviousProjectBack)
{
    StartedBridge h;
    h.product.applyDropsMember = true;
    const auto before = text (h.product.project);
    // The product drops the "drop" member while applying, so the bridge's check of the applied
    // project against the candidate finds a difference.
    const auto response = h.setJson (makeProject ({ { "name", "X" }, { "drop", 1 } }), 1, "c1");
    EXPECT_EQ (response["errorCode"].toString(), "APPLY_MISMATCH");
    // The message names the differing member's path and gives both the applied and the candidate
    // value.
    EXPECT_EQ (response["errorMessage"].toString(),
               "Applied project differs from the validated candidate at drop: applied absent, candidate 1");
    EXPECT_EQ ((int) response["revision"], 1) << "the previous project is back, and with it its revision";
    EXPECT_EQ (text (h.product.project), before);
    // The refused change left no undo entry and sent no change notice.
    EXPECT_EQ (h.undo (1, "u1")["errorCode"].toString(), "NO_UNDO");
    EXPECT_TRUE (h.product.changeNotices.isEmpty());

    // Writers that read revision 1 before the refused change are not sent back to read it again.
    h.product.applyDropsMember = false;
    const auto next = h.setJson (makeProject ({ { "name", "Y" } }), 1, "c2");
    EXPECT_TRUE ((bool) next["ok"]) << juce::JSON::toString (next);
    EXPECT_EQ ((int) next["revision"], 2);
}

TEST (McpSetJson, EveryApplyFailureSaysWhetherThePreviousProjectIsBack)
{
    struct Case
    {
        const char* name;
        std::function<void (FakeProduct&, int& exportsToBreak)> setUp;
        const char* code;
        const char* message;
        bool previousBack;
    };
    // Each case breaks the apply or the exports after it differently; previousBack says whether
    // the project text ends up as before. A single broken export is reported as EXPORT_FAILED,
    // while exports that keep failing or a restore that fails give ROLLBACK_FAILED.
    const Case cases[] = {
        { "apply refused cleanly", [] (FakeProduct& p, int&) { p.refuseApply = "Model is locked"; }, "APPLY_FAILED", "Model is locked",
          true },
        { "apply fails half way and the restore fails",
          [] (FakeProduct& p, int&) {
              p.failApplyAfter = 0;
              p.applyCorruptsOnFailure = true;
          },
          "ROLLBACK_FAILED", "Apply failed and the previous project could not be restored: apply broke", false },
        { "export fails once after the apply", [] (FakeProduct&, int& exportsToBreak) { exportsToBreak = 1; }, "EXPORT_FAILED",
          "exportJson must return a JSON object", true },
        { "export keeps failing after the apply", [] (FakeProduct&, int& exportsToBreak) { exportsToBreak = 1000; }, "ROLLBACK_FAILED",
          "Project applied, but its state could not be verified or restored", true },
        { "a member is dropped and the restore fails",
          [] (FakeProduct& p, int&) {
              p.applyDropsMember = true;
              p.failApplyAfter = 1;
          },
          "ROLLBACK_FAILED", "Applied project differed from the candidate and rollback failed", false },
    };

    for (const auto& c : cases)
    {
        // A fresh harness per case, made and ticked by hand, so no state carries over between
        // cases.
        McpBridgeHarness h;
        h.createBridge();
        h.tick();
        const auto before = text (h.product.project);
        int exportsToBreak = 0;
        c.setUp (h.product, exportsToBreak);
        // After an apply, the next `exportsToBreak` exports give a string instead of an object.
        h.product.onApply = [&] {
            if (exportsToBreak > 0)
                h.product.exportOverride = "broken";
        };
        // Counts down on each broken export and clears the override once the count is zero; in the
        // trace for exportsToBreak 1, one export is broken and the next one sees the override
        // cleared.
        h.product.onExport = [&] {
            if (! h.product.exportOverride.isString())
                return;
            if (exportsToBreak == 0)
                h.product.exportOverride = juce::var();
            else
                --exportsToBreak;
        };

        const auto response = h.setJson (makeProject ({ { "name", "X" }, { "drop", 1 } }), 1, "c1");
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code)) << c.name;
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message)) << c.name;
        EXPECT_EQ (response["changeId"].toString(), "c1") << c.name;
        // Compares equality of the project text with the case's expectation, so cases that must
        // not restore are checked as strictly as those that must.
        EXPECT_EQ (text (h.product.project) == before, c.previousBack) << c.name;
        EXPECT_TRUE (h.product.changeNotices.isEmpty()) << c.name;
    }
}

TEST (McpUndo, RestoresOnceAndRefusesWhatItMust)
{
    StartedBridge h;
    const auto original = text (h.product.project);
    ASSERT_TRUE ((bool) h.setJson (makeProject ({ { "name", "New" } }), 1, "c1")["ok"]);

    // Undo ids share the memory of used ids with set_json, so "c1" is refused as an undo id.
    EXPECT_EQ (h.undo (2, "c1")["errorCode"].toString(), "DUPLICATE_CHANGE");
    // The project is at revision 2, so undo expecting revision 1 is a conflict.
    EXPECT_EQ (h.undo (1, "u0")["errorCode"].toString(), "REVISION_CONFLICT");

    const auto undone = h.undo (2, "u1");
    EXPECT_TRUE ((bool) undone["ok"]);
    EXPECT_TRUE ((bool) undone["contentChanged"]);
    // Undo is itself a content change and gets the next revision, 3, rather than going back to 1.
    EXPECT_EQ ((int) undone["revision"], 3);
    EXPECT_EQ (text (h.product.project), original);
    EXPECT_EQ (h.product.changeNotices.joinIntoString (","), "c1,u1");

    // Only one MCP change can be undone here: after that undo nothing is left to undo.
    const auto again = h.undo (3, "u2");
    EXPECT_EQ (again["errorCode"].toString(), "NO_UNDO");
    EXPECT_EQ (again["errorMessage"].toString(), "No MCP change is available to undo");
}

TEST (McpUndo, AUserEditInBetweenIsAConflictEvenWithTheRightRevision)
{
    StartedBridge h;
    ASSERT_TRUE ((bool) h.setJson (makeProject ({ { "name", "New" } }), 1, "c1")["ok"]);
    // The user edit raises the revision to 3, so the undo below has the right revision but content
    // that differs from what "c1" left.
    h.product.setMember ("name", "User");
    const auto response = h.undo (3, "u1");
    EXPECT_EQ (response["errorCode"].toString(), "UNDO_CONFLICT");
    EXPECT_EQ (response["errorMessage"].toString(), "Project changed after the MCP update");

    // This edit raises the revision again, to 4; with name "New" the content matches the undo
    // entry's, so undo is allowed.
    h.product.setMember ("name", "New");
    EXPECT_TRUE ((bool) h.undo (4, "u1")["ok"]) << "content back to the entry's: undo works again";
}

// A product that settles a candidate (here: a tempo sent as it was read becomes 99) gets the
// settled project validated, applied, verified and answered with, in set_json and a transaction
// alike; the bridge's undo gives back the project before it. validate_json only checks.
TEST (McpSetJson, ASettledCandidateIsWhatIsAppliedAndAnsweredWith)
{
    // The hook is handed over when the bridge is made.
    const auto settledTempo = [] (McpBridgeHarness& h) {
        // Leaves the candidate alone and returns false when its tempo differs from the current
        // project's; otherwise rewrites tempo to 99 and returns true.
        h.product.settle = [] (const juce::var& current, const juce::var& candidate) {
            if ((int) candidate["tempo"] != (int) current["tempo"])
                return false;
            candidate.getDynamicObject()->setProperty ("tempo", 99);
            return true;
        };
        h.createBridge();
        h.tick();
    };
    const auto sentAsRead = makeProject ({ { "name", "Chorus" }, { "tempo", 120 } });
    const auto settled = makeProject ({ { "name", "Chorus" }, { "tempo", 99 } });
    const auto original = text (makeProject ({ { "name", "Song" }, { "tempo", 120 } }));

    {
        SCOPED_TRACE ("set_json, settled");
        McpBridgeHarness h;
        settledTempo (h);
        const auto response = h.setJson (sentAsRead, 1, "c1");
        ASSERT_TRUE ((bool) response["ok"]) << text (response);
        EXPECT_EQ (text (response["project"]), text (settled));
        EXPECT_EQ (text (h.product.project), text (settled));
        EXPECT_EQ (h.product.validateCalls, 1) << "the settled candidate is what is checked, once";
        EXPECT_EQ (response["contentRevision"].toString(),
                   juce::JSON::parse (h.presenceFile().loadFileAsString())["contentRevision"].toString());
        // Undo goes back to the project from before the change, tempo 120, not to the candidate as
        // sent.
        ASSERT_TRUE ((bool) h.undo (2, "u1")["ok"]);
        EXPECT_EQ (text (h.product.project), original);
    }
    {
        SCOPED_TRACE ("set_json, left as sent");
        McpBridgeHarness h;
        settledTempo (h);
        // Tempo 90 differs from the current 120, so the hook leaves this candidate as sent.
        const auto sent = makeProject ({ { "name", "Chorus" }, { "tempo", 90 } });
        const auto response = h.setJson (sent, 1, "c1");
        ASSERT_TRUE ((bool) response["ok"]) << text (response);
        EXPECT_EQ (text (response["project"]), text (sent));
        EXPECT_EQ (h.product.validateCalls, 1);
    }
    {
        SCOPED_TRACE ("a transaction");
        McpBridgeHarness h;
        settledTempo (h);
        // After prepare, the status already shows the settled project as the next JSON, before any
        // commit.
        ASSERT_TRUE ((bool) h.prepareSet (sentAsRead, 1, "t1", "c1")["ok"]);
        EXPECT_EQ (text (h.status()["nextJson"]), text (settled));
        const auto committed = h.transactionStep ("commit", "t1", "c1");
        ASSERT_TRUE ((bool) committed["ok"]) << text (committed);
        EXPECT_EQ (text (committed["project"]), text (settled));
        // The transaction is finalized after the commit, and the product's project is checked only
        // then.
        ASSERT_TRUE ((bool) h.transactionStep ("finalize", "t1", "c1")["ok"]);
        EXPECT_EQ (text (h.product.project), text (settled));
        ASSERT_TRUE ((bool) h.undo (2, "u1")["ok"]);
        EXPECT_EQ (text (h.product.project), original);
    }
    {
        SCOPED_TRACE ("a settled candidate the product refuses");
        McpBridgeHarness h;
        // The hook always rewrites tempo to -1 and arms refuseValidation, so the validation that
        // follows runs on the settled candidate and refuses it before any apply.
        h.product.settle = [&h] (const juce::var&, const juce::var& candidate) {
            candidate.getDynamicObject()->setProperty ("tempo", -1);
            h.product.refuseValidation = "Tempo is invalid";
            return true;
        };
        h.createBridge();
        h.tick();
        const auto response = h.setJson (sentAsRead, 1, "c1");
        EXPECT_EQ (response["errorCode"].toString(), "VALIDATION_FAILED");
        EXPECT_EQ (h.product.applyCalls, 0);
        EXPECT_EQ (text (h.product.project), original);
    }
    {
        SCOPED_TRACE ("validate_json");
        McpBridgeHarness h;
        settledTempo (h);
        auto request = h.makeRequest ("v1", "validate_json");
        request.getDynamicObject()->setProperty ("project", sentAsRead);
        const auto response = h.send (request);
        ASSERT_TRUE ((bool) response["ok"]) << text (response);
        // The answer holds the candidate as sent, tempo 120, not the settled one.
        EXPECT_EQ (text (response["project"]), text (sentAsRead));
    }
}
