/*
 * Tests the bridge's project transactions. prepare_set checks a candidate against a base revision
 * and holds it without applying it. commit applies it, finalize ends it, and rollback or
 * abort_transaction either discards it or restores the project from before. Each test drives a
 * TransactionBridge through helper calls, then checks error codes and messages, the status phase,
 * the product's project text, applyCalls and the change notices. Time moves only through advance,
 * a direct set of now, and tick, so the 30 000 ms lease, record keeping and the retry intervals
 * are checked at exact millisecond edges.
 */
#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

using namespace DravoTest;

namespace
{
// Adds to StartedBridge a candidate whose name and tempo differ from the starting project, so a
// commit or rollback shows up as a change in the project's text.
struct TransactionBridge : StartedBridge
{
    juce::var changed = makeProject ({ { "name", "Bridge" }, { "tempo", 100 } });
    juce::String original;
};

// Indented JSON text of a value; projects and whole responses are compared through this text, so
// equal means equal as serialised.
juce::String text (const juce::var& v) { return juce::JSON::toString (v, true); }
// These read the error fields of a response; the tests compare them with the exact codes and
// messages the bridge answers with.
juce::String code (const juce::var& response) { return response["errorCode"].toString(); }
juce::String message (const juce::var& response) { return response["errorMessage"].toString(); }
} // namespace

TEST (McpTransactions, PrepareCommitFinalizeThenUndo)
{
    TransactionBridge h;
    const auto original = text (h.product.project);

    // The arguments are the candidate, the base revision 1, transaction id t1 and change id c1.
    // Prepare only validates: the response carries the unchanged project and nothing is applied.
    const auto prepared = h.prepareSet (h.changed, 1, "t1", "c1");
    EXPECT_TRUE ((bool) prepared["ok"]);
    EXPECT_FALSE ((bool) prepared["contentChanged"]);
    EXPECT_EQ (text (prepared["project"]), original);
    EXPECT_EQ (h.product.applyCalls, 0);

    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "PREPARED");
    // The lease runs 30 000 ms from the prepare, and the candidate would become revision 2, one
    // past the base.
    EXPECT_EQ ((juce::int64) status["leaseUntilMs"], h.now + 30000 - 100 * 0);
    EXPECT_EQ ((int) status["nextRevision"], 2);
    EXPECT_EQ (text (status["nextJson"]), text (h.changed));

    // While t1 is prepared, every other writer is refused as busy, including a second transaction.
    // Finalize needs a commit first, and a commit must carry the change id given at prepare.
    EXPECT_EQ (code (h.setJson (h.changed, 1, "c9")), "TRANSACTION_BUSY");
    EXPECT_EQ (code (h.undo (1, "c9")), "TRANSACTION_BUSY");
    EXPECT_EQ (code (h.prepareSet (h.changed, 1, "t2", "c8")), "TRANSACTION_BUSY");
    EXPECT_EQ (code (h.transactionStep ("finalize", "t1")), "TRANSACTION_NOT_COMMITTED");
    EXPECT_EQ (code (h.transactionStep ("commit", "t2")), "TRANSACTION_BUSY");
    EXPECT_EQ (code (h.transactionStep ("commit", "t1", "other")), "CHANGE_ID_MISMATCH");

    // The commit applies the candidate, raises the revision to 2 and sends one change notice with
    // c1.
    const auto committed = h.transactionStep ("commit", "t1", "c1");
    EXPECT_TRUE ((bool) committed["ok"]);
    EXPECT_TRUE ((bool) committed["contentChanged"]);
    EXPECT_EQ (committed["changeId"].toString(), "c1");
    EXPECT_EQ ((int) committed["revision"], 2);
    EXPECT_EQ (text (h.product.project), text (h.changed));
    EXPECT_EQ (h.product.changeNotices.joinIntoString (","), "c1");

    const int applies = h.product.applyCalls;
    // A repeated commit with no change id gives the first commit's response again. Only the
    // requestId differs, so it is swapped in before the texts are compared.
    const auto again = h.transactionStep ("commit", "t1");
    EXPECT_EQ (text (again),
               text (committed).replace ("\"requestId\": \"" + committed["requestId"].toString(),
                                         "\"requestId\": \"" + again["requestId"].toString()));
    EXPECT_EQ (h.product.applyCalls, applies) << "a repeated commit applies nothing";

    // Finalize applies nothing new, so contentChanged is false, and the phase returns to IDLE.
    // Later steps on t1 are answered from the finalized record, and a new prepare may not reuse
    // the id.
    const auto finalized = h.transactionStep ("finalize", "t1");
    EXPECT_TRUE ((bool) finalized["ok"]);
    EXPECT_FALSE ((bool) finalized["contentChanged"]);
    EXPECT_EQ (finalized["changeId"].toString(), "c1");
    EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
    EXPECT_TRUE ((bool) h.transactionStep ("commit", "t1")["ok"]) << "answered from the finalized record";
    EXPECT_TRUE ((bool) h.transactionStep ("finalize", "t1")["ok"]);
    EXPECT_EQ (code (h.transactionStep ("finalize", "t1", "c2")), "CHANGE_ID_MISMATCH");
    EXPECT_EQ (code (h.prepareSet (h.changed, 2, "t1", "c7")), "DUPLICATE_TRANSACTION");
    EXPECT_EQ (message (h.prepareSet (h.changed, 2, "t1", "c7")), "transactionId has already been used");

    // The finalized change left an undo entry, so undo at revision 2 brings back the original
    // project.
    const auto undone = h.undo (2, "u1");
    EXPECT_TRUE ((bool) undone["ok"]);
    EXPECT_EQ (text (h.product.project), original);
}

TEST (McpTransactions, FinalizedRecordsAreKeptThirtySecondsThenForgotten)
{
    TransactionBridge h;
    h.prepareSet (h.changed, 1, "t1", "c1");
    h.transactionStep ("commit", "t1");
    h.transactionStep ("finalize", "t1");

    // After 29 000 ms the finalized record still answers. A further 1 100 ms makes 30 100 ms,
    // which passes the 30 000 ms it is kept, and t1 is then reported as completed.
    h.advance (29000);
    h.tick();
    EXPECT_TRUE ((bool) h.transactionStep ("commit", "t1")["ok"]);

    h.advance (1100);
    const auto later = h.transactionStep ("commit", "t1");
    EXPECT_EQ (code (later), "DUPLICATE_TRANSACTION");
    EXPECT_EQ (message (later), "transactionId has already completed");
    EXPECT_EQ (code (h.transactionStep ("rollback", "t1")), "DUPLICATE_TRANSACTION");
}

TEST (McpTransactions, RollbackOfEachPhase)
{
    TransactionBridge h;
    const auto original = text (h.product.project);

    // Prepared: nothing to undo.
    h.prepareSet (h.changed, 1, "p1", "c1");
    // Aborting a prepared transaction changes nothing. Later commit or finalize calls on p1 are
    // refused with a message saying nothing was applied.
    const auto rolledPrepared = h.transactionStep ("abort_transaction", "p1");
    EXPECT_TRUE ((bool) rolledPrepared["ok"]);
    EXPECT_FALSE ((bool) rolledPrepared["contentChanged"]);
    // A repeated rollback succeeds, whatever change id it carries.
    EXPECT_TRUE ((bool) h.transactionStep ("rollback", "p1", "anything")["ok"]) << "a repeated rollback succeeds";
    for (const auto* step : { "commit", "finalize" })
    {
        const auto late = h.transactionStep (step, "p1");
        EXPECT_EQ (code (late), "DUPLICATE_TRANSACTION") << step;
        EXPECT_EQ (message (late), "Transaction was aborted before its commit; nothing of it was applied") << step;
    }

    // Committed: the project of before comes back.
    h.prepareSet (h.changed, 1, "p2", "c2");
    // Commit makes revision 2. Rolling back with the matching change id restores the project, and
    // that restore counts as revision 3.
    h.transactionStep ("commit", "p2");
    const auto rolledCommitted = h.transactionStep ("rollback", "p2", "c2");
    EXPECT_TRUE ((bool) rolledCommitted["ok"]);
    EXPECT_TRUE ((bool) rolledCommitted["contentChanged"]);
    EXPECT_EQ (text (h.product.project), original);
    EXPECT_EQ ((int) rolledCommitted["revision"], 3);
    const auto commitAgain = h.transactionStep ("commit", "p2");
    EXPECT_EQ (code (commitAgain), "DUPLICATE_TRANSACTION");
    EXPECT_EQ (message (commitAgain), "Transaction was rolled back; its change was undone");

    // Finalized: restored too, and its undo entry goes with it.
    h.prepareSet (h.changed, 3, "p3", "c3");
    // p3 is based on revision 3 and commits as 4. Its rollback after finalize makes 5 and removes
    // its undo entry, so undo at 5 finds nothing.
    h.transactionStep ("commit", "p3");
    h.transactionStep ("finalize", "p3");
    const auto rolledFinal = h.transactionStep ("rollback", "p3");
    EXPECT_TRUE ((bool) rolledFinal["contentChanged"]);
    EXPECT_EQ (text (h.product.project), original);
    EXPECT_EQ (code (h.undo (5, "u1")), "NO_UNDO");
    // Each commit and each rollback sends the transaction's change id. p1 was aborted before its
    // commit, so it sent none.
    EXPECT_EQ (h.product.changeNotices.joinIntoString (","), "c2,c2,c3,c3");

    // An unknown id is refused at every step, and each step has its own message.
    EXPECT_EQ (code (h.transactionStep ("rollback", "never-seen")), "TRANSACTION_NOT_FOUND");
    EXPECT_EQ (message (h.transactionStep ("commit", "never-seen")), "Transaction is not prepared");
    EXPECT_EQ (message (h.transactionStep ("finalize", "never-seen")), "Transaction is not active");
}

TEST (McpTransactions, ConflictsWithUserEdits)
{
    TransactionBridge h;

    // Edited and restored by hand after prepare_set: the revision moved.
    h.prepareSet (h.changed, 1, "t1", "c1");
    // Reading the revision between the two edits makes the bridge take in the first edit, so the
    // base revision has moved even though the content came back.
    h.product.setMember ("tempo", 1);
    h.currentRevision();
    h.product.setMember ("tempo", 120);
    const auto conflict = h.transactionStep ("commit", "t1");
    EXPECT_EQ (code (conflict), "TRANSACTION_CONFLICT");
    EXPECT_EQ (message (conflict), "Project changed after prepare_set");
    h.transactionStep ("rollback", "t1");

    // Edited after commit: finalize refuses; a rollback ends the transaction at once, keeping the
    // change the edit built on, and says so.
    auto rev = h.currentRevision();
    // The next prepare is based on the revision that is current now, so the earlier conflict does
    // not carry over.
    h.prepareSet (h.changed, rev, "t3", "c3");
    h.transactionStep ("commit", "t3");
    // An edit after the commit blocks finalize. Rollback then ends the transaction in the IDLE
    // phase with ROLLBACK_CONFLICT and keeps the edited project.
    h.product.setMember ("tempo", 7);
    EXPECT_EQ (message (h.transactionStep ("finalize", "t3")), "Project changed after commit");
    const auto ended = h.transactionStep ("rollback", "t3");
    EXPECT_EQ (code (ended), "ROLLBACK_CONFLICT");
    EXPECT_EQ (message (ended),
               "Project changed after commit (edited, or replaced by a load); the transaction has ended without "
               "a rollback, and the project stays as it is now");
    EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
    EXPECT_EQ (code (h.transactionStep ("finalize", "t3")), "DUPLICATE_TRANSACTION");

    h.product.setMember ("name", "Song");
    rev = h.currentRevision();
    h.prepareSet (h.changed, rev, "t2", "c2");
    h.transactionStep ("commit", "t2");
    ASSERT_TRUE ((bool) h.transactionStep ("finalize", "t2")["ok"]);

    // Edited after finalize, or already undone.
    h.product.setMember ("tempo", 8);
    // An edit after finalize makes rollback refuse.
    EXPECT_EQ (message (h.transactionStep ("rollback", "t2")), "Project changed after finalize");
    // Undo at the current revision takes the change back. A rollback of t2 then finds the project
    // no longer as t2 left it and is refused as a conflict.
    h.product.setMember ("tempo", 100);
    ASSERT_TRUE ((bool) h.undo (h.currentRevision(), "u1")["ok"]);
    EXPECT_EQ (code (h.transactionStep ("rollback", "t2")), "ROLLBACK_CONFLICT");
}

// A commit rolled back before its finalize is no edit in the way of the undo of the change before
// it: undo takes that change back, with an edit stamp as without one.
TEST (McpTransactions, UndoAfterARolledBackCommitTakesBackTheChangeThatStands)
{
    // Runs once without and once with an edit stamp on the product.
    for (const bool editStamped : { false, true })
    {
        SCOPED_TRACE (editStamped ? "with an edit stamp" : "without one");
        // The harness is built by hand so that editStamped is set before the bridge is created.
        McpBridgeHarness h;
        h.product.editStamped = editStamped;
        h.createBridge();
        h.tick();
        const auto original = text (h.product.project);
        const auto first = makeProject ({ { "name", "First" }, { "tempo", 90 } });
        ASSERT_TRUE ((bool) h.setJson (first, h.currentRevision(), "s1")["ok"]);

        // Commit then rollback returns the project to "First". The rolled-back commit must leave
        // no undo entry, so one undo reaches the original and a second finds nothing.
        h.prepareSet (makeProject ({ { "name", "Second" }, { "tempo", 100 } }), h.currentRevision(), "t1", "c1");
        ASSERT_TRUE ((bool) h.transactionStep ("commit", "t1")["ok"]);
        ASSERT_TRUE ((bool) h.transactionStep ("rollback", "t1", "c1")["ok"]);
        ASSERT_EQ (text (h.product.project), text (first));

        const auto undone = h.undo (h.currentRevision(), "u1");
        EXPECT_TRUE ((bool) undone["ok"]) << message (undone);
        EXPECT_EQ (text (h.product.project), original);
        EXPECT_EQ (code (h.undo (h.currentRevision(), "u2")), "NO_UNDO");
    }
}

TEST (McpTransactions, LeaseEndsAreObservedAtTheTick)
{
    TransactionBridge h;
    const auto leaseEnd = h.now + 30000;
    h.prepareSet (h.changed, 1, "t1", "c1");

    // The tick's upkeep sees the last millisecond of the lease; the commit handled after it
    // sees the lease end.
    auto commit = h.makeRequest ("late-commit", "commit");
    commit.getDynamicObject()->setProperty ("transactionId", "t1");
    h.writeRequest (commit);
    // The clock stands 1 ms before the lease end, so the tick's upkeep still sees the lease alive.
    // onExport moves the clock to the lease end during the tick, so the commit handled after it
    // finds the lease expired.
    h.now = leaseEnd - 1;
    h.product.onExport = [&] { h.now = leaseEnd; };
    h.tick();
    h.product.onExport = nullptr;
    EXPECT_EQ (code (h.readResponse ("late-commit")), "TRANSACTION_EXPIRED");
    EXPECT_EQ (message (h.readResponse ("late-commit")), "Transaction has expired");

    // The next tick's upkeep retires the expired transaction and records t1 as the last one it
    // recovered.
    h.tick();
    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    const auto later = h.transactionStep ("commit", "t1");
    EXPECT_EQ (code (later), "DUPLICATE_TRANSACTION");
    EXPECT_EQ (message (later), "Transaction expired before its commit; nothing of it was applied");
    // The transaction expired before its commit, so rollback has nothing to undo, and nothing was
    // ever applied.
    const auto rolled = h.transactionStep ("rollback", "t1");
    EXPECT_TRUE ((bool) rolled["ok"]);
    EXPECT_FALSE ((bool) rolled["contentChanged"]);
    EXPECT_EQ (h.product.applyCalls, 0);
}

TEST (McpTransactions, AnAbandonedCommitIsRolledBackAutomatically)
{
    TransactionBridge h;
    const auto original = text (h.product.project);
    h.prepareSet (h.changed, 1, "t1", "c1");
    h.transactionStep ("commit", "t1");
    ASSERT_EQ (text (h.product.project), text (h.changed));

    // At 29 999 ms the commit stands. At 30 000 ms the tick's upkeep rolls it back to the original
    // project.
    h.advance (29999);
    h.tick();
    EXPECT_EQ (text (h.product.project), text (h.changed));
    h.advance (1);
    h.tick();
    EXPECT_EQ (text (h.product.project), original);

    const auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryTransactionId"].toString(), "t1");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
    // One notice for the commit and one for the automatic rollback, both with c1. The presence
    // file reports revision 3: 2 from the commit and 3 from the rollback.
    EXPECT_EQ (h.product.changeNotices.joinIntoString (","), "c1,c1");
    EXPECT_TRUE ((bool) h.transactionStep ("rollback", "t1")["ok"]);
    EXPECT_EQ ((int) juce::JSON::parse (h.presenceFile().loadFileAsString())["revision"], 3);
}

TEST (McpTransactions, AnAbandonedCommitEditedByTheUserIsLeftAlone)
{
    TransactionBridge h;
    h.prepareSet (h.changed, 1, "t1", "c1");
    h.transactionStep ("commit", "t1");
    // The user's edit after the commit makes the expiry keep the project and record why. A late
    // rollback is then answered as expired.
    h.product.setMember ("tempo", 55);
    const auto edited = text (h.product.project);

    h.advance (30000);
    h.tick();
    EXPECT_EQ (text (h.product.project), edited);
    const auto status = h.status();
    EXPECT_EQ (status["lastRecoveryError"].toString(), "Committed project changed independently; automatic rollback was skipped");
    const auto late = h.transactionStep ("rollback", "t1");
    EXPECT_EQ (code (late), "TRANSACTION_EXPIRED");
    EXPECT_EQ (message (late), "Transaction expired after its commit; its change was kept, as the project was edited after it");
}

TEST (McpTransactions, AFailedAutomaticRollbackIsRetriedEverySecond)
{
    TransactionBridge h;
    h.prepareSet (h.changed, 1, "t1", "c1");
    h.transactionStep ("commit", "t1");
    // With apply refused, the automatic rollback fails, and the transaction stays COMMITTED with
    // the error recorded.
    h.product.refuseApply = "Model is locked";

    h.advance (30000);
    h.tick();
    auto status = h.status();
    EXPECT_EQ (status["phase"].toString(), "COMMITTED");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "Model is locked");

    int applies = h.product.applyCalls;
    // 999 ms after the failed attempt there is no retry; at 1 000 ms the rollback is tried again.
    h.advance (999);
    h.tick();
    EXPECT_EQ (h.product.applyCalls, applies) << "no attempt before 1000 ms";
    h.advance (1);
    h.tick();
    EXPECT_GT (h.product.applyCalls, applies);
    EXPECT_EQ (h.bridge().getLastError(), "Automatic MCP rollback failed: Model is locked") << "no presence was due to clear it";

    // The clock reaches the next 1 000 ms mark only after the refusal is cleared, so the retry at
    // that tick succeeds and the error is cleared.
    h.advance (999);

    h.product.refuseApply = {};
    h.advance (1);
    h.tick();
    status = h.status();
    EXPECT_EQ (status["phase"].toString(), "IDLE");
    EXPECT_EQ (status["lastRecoveryError"].toString(), "");
}

TEST (McpTransactions, ACandidateEqualToTheProjectChangesNothing)
{
    TransactionBridge h;
    const auto same = h.product.project.clone();
    // A candidate equal to the project keeps the revision at 1. No apply happens and no undo entry
    // is made, so rollback also changes nothing.
    h.prepareSet (same, 1, "t1", "c1");
    EXPECT_EQ ((int) h.status()["nextRevision"], 1);
    const auto committed = h.transactionStep ("commit", "t1");
    EXPECT_TRUE ((bool) committed["ok"]);
    EXPECT_FALSE ((bool) committed["contentChanged"]);
    EXPECT_TRUE ((bool) h.transactionStep ("finalize", "t1")["ok"]);
    EXPECT_EQ (code (h.undo (1, "u1")), "NO_UNDO");
    const auto rolled = h.transactionStep ("rollback", "t1");
    EXPECT_TRUE ((bool) rolled["ok"]);
    EXPECT_FALSE ((bool) rolled["contentChanged"]);
    EXPECT_EQ (h.product.applyCalls, 0);
}

TEST (McpTransactions, IdleStatusAndCommitAfterAMismatch)
{
    TransactionBridge h;
    const auto idle = h.status();
    EXPECT_EQ (idle["phase"].toString(), "IDLE");
    EXPECT_TRUE (idle["nextJson"].isVoid());
    EXPECT_EQ ((int) idle["leaseUntilMs"], 0);
    EXPECT_EQ ((int) idle["currentRevision"], 1);
    EXPECT_TRUE (idle["currentJson"].isObject());

    // The product drops a key when applying, so the applied project differs from the candidate.
    // The commit reports the key's path, restores the previous project and its revision, and stays
    // PREPARED.
    h.product.applyDropsMember = true;
    h.prepareSet (makeProject ({ { "drop", 1 } }), 1, "t1", "c1");
    const auto mismatch = h.transactionStep ("commit", "t1");
    EXPECT_EQ (code (mismatch), "APPLY_MISMATCH");
    EXPECT_EQ (mismatch["errorMessage"].toString(),
               "Applied project differs from the validated candidate at drop: applied absent, candidate 1")
        << "the message names the key the product did not take";
    EXPECT_EQ (h.status()["phase"].toString(), "PREPARED");
    EXPECT_EQ ((int) h.status()["currentRevision"], 1) << "the previous project is back, and with it its revision";

    // The base is still current, so the commit may be tried again; a product that takes the
    // project then commits it.
    EXPECT_EQ (code (h.transactionStep ("commit", "t1")), "APPLY_MISMATCH");
    // Once the product keeps the key, the same prepared transaction commits.
    h.product.applyDropsMember = false;
    EXPECT_TRUE ((bool) h.transactionStep ("commit", "t1")["ok"]);
    EXPECT_TRUE ((bool) h.transactionStep ("rollback", "t1")["ok"]);
}

TEST (McpTransactions, AStatusTooLargeToWriteIsAnsweredWithASmallError)
{
    TransactionBridge h;
    // Many short lines: each gains indent inside the status, so two projects under the 4 MB
    // canonical limit make more than 8 MB.
    const auto big = [] (int value) {
        // 450 000 short entries: indented inside the status, two such projects make more than 8
        // MB.
        juce::Array<juce::var> many;
        many.insertMultiple (0, value, 450000);
        return makeProject ({ { "x", juce::var (many) } });
    };
    // The project is set directly, and the revision is read after it so that the prepare's base is
    // current.
    h.product.project = big (1);
    const auto rev = h.currentRevision();
    ASSERT_TRUE ((bool) h.prepareSet (big (2), rev, "t1", "c1")["ok"]);

    // The oversized status is answered with a small MESSAGE_TOO_LARGE error, and the request file
    // is consumed.
    auto request = h.makeRequest ("huge", "get_transaction_status");
    const auto response = h.send (request);
    EXPECT_EQ (code (response), "MESSAGE_TOO_LARGE");
    EXPECT_EQ (message (response), "MCP JSON output exceeds the 8 MB limit");
    EXPECT_FALSE (h.requestsFolder().getChildFile ("huge.json").exists());
    EXPECT_LT (h.responsesFolder().getChildFile ("huge.json").getSize(), 10000);

    // The same request is sent again through the request folder. Its answer comes from what was
    // kept for that request id, which is the small error.
    h.responsesFolder().getChildFile ("huge.json").deleteFile();
    h.writeRequest (request);
    h.tick();
    EXPECT_EQ (code (h.readResponse ("huge")), "MESSAGE_TOO_LARGE") << "the small answer is what the cache keeps";
}
