/*
 * Runs the prepare_set, commit, finalize and rollback steps of the bridge's single open
 * transaction, along with the lease-based recovery that ends it when its client goes quiet.
 * prepare_set fills `transaction` with a base and a candidate. commit applies the candidate and
 * renews the lease. finalize moves the transaction into `completedTransactions` and may leave an
 * undo entry. A rollback of an open or completed transaction reapplies the base with host moves
 * carried in. Ended ids are kept in remembered sets (completed, rolled back, expired, lapsed,
 * aborted), so repeated or late requests get a consistent answer after the live state is gone.
 */
#include "kit/mcp/McpPluginBridge.h"

#include <limits>

namespace zavrok
{
namespace
{
const char* const changeIdMismatch = "changeId does not match the transaction";

// Compares the SHA-256 content revisions rather than the revision counters, so two snapshots with
// the same canonical text count as equal even when their counters differ.
bool contentDiffers (const McpProjectSnapshot& a, const McpProjectSnapshot& b) { return a.contentRevision != b.contentRevision; }

// Any phase other than prepared is reported as COMMITTED.
const char* phaseName (McpActiveTransaction::Phase phase)
{
    return phase == McpActiveTransaction::Phase::prepared ? "PREPARED" : "COMMITTED";
}
} // namespace

// A request that leaves out changeId matches any transaction. Only a changeId that is given and
// different is refused.
bool McpPluginBridge::changeIdMatches (const McpBridgeRequest& request, const juce::String& changeId)
{
    return request.changeId.isEmpty() || request.changeId == changeId;
}

// The returned pointer points into the vector, so a later push_back or erase on
// completedTransactions makes it invalid.
McpCompletedTransaction* McpPluginBridge::findCompletedTransaction (const juce::String& transactionId)
{
    for (auto& record : completedTransactions)
        if (record.transactionId == transactionId)
            return &record;
    return nullptr;
}

// Removes only the first match. prepare_set refuses reused transaction ids, so there is at most
// one.
void McpPluginBridge::removeCompletedTransaction (const juce::String& transactionId)
{
    for (auto it = completedTransactions.begin(); it != completedTransactions.end(); ++it)
    {
        if (it->transactionId == transactionId)
        {
            completedTransactions.erase (it);
            return;
        }
    }
}

// The ids are remembered before reset() because reset() destroys the transactionId they are read
// from. Once remembered, a later prepare_set with the same id is refused, and later commit,
// finalize and rollback requests are answered from these sets.
void McpPluginBridge::closeTransaction (bool rolledBack)
{
    if (! transaction.has_value())
        return;
    completedTransactionIds.remember (transaction->transactionId);
    if (rolledBack)
        rolledBackTransactionIds.remember (transaction->transactionId);
    transaction.reset();
}

// A commit rolled back before its finalize leaves the project as the commit found it: when that
// was right after the change the undo entry takes back, that change is still the last one that
// stands, and the bridge's own commit and rollback are no edit in its way.
void McpPluginBridge::keepUndoAcross (const McpActiveTransaction& rolledBack, const McpProjectSnapshot& applied)
{
    // Example: the undo entry was recorded with afterRevision 7 and the rolled-back commit found
    // revision 7. afterRevision then moves to the rollback's applied revision, so the undo still
    // lines up with the current project.
    if (undo.has_value() && undo->afterRevision == rolledBack.base.revision)
        undo->afterRevision = applied.revision;
}

// An empty error records that the last recovery of this transaction succeeded. Both fields are
// reported by get_transaction_status.
void McpPluginBridge::recordRecovery (const juce::String& transactionId, const juce::String& error)
{
    lastRecoveryTransactionId = transactionId;
    lastRecoveryError = error;
}

// A transaction whose lease ran out after its commit: the answer says whether its change was
// rolled back or kept (an edit had built on it).
juce::var McpPluginBridge::answerExpired (const McpBridgeRequest& request) const
{
    return makeErrorResponse (request, "TRANSACTION_EXPIRED",
                              rolledBackTransactionIds.contains (request.transactionId)
                                  ? "Transaction expired after its commit; its change was rolled back"
                                  : "Transaction expired after its commit; its change was kept, as the project was edited after it");
}

// A transaction that has ended and whose record is gone: the answer says how it ended.
juce::var McpPluginBridge::answerEnded (const McpBridgeRequest& request) const
{
    // Lapsed and aborted transactions are closed with closeTransaction(true), so their ids are in
    // rolledBackTransactionIds as well. They have to be tested first, or they would be reported as
    // "rolled back".
    const auto& id = request.transactionId;
    return makeErrorResponse (request, "DUPLICATE_TRANSACTION",
                              lapsedTransactionIds.contains (id) ? "Transaction expired before its commit; nothing of it was applied"
                                  : abortedTransactionIds.contains (id)
                                  ? "Transaction was aborted before its commit; nothing of it was applied"
                                  : rolledBackTransactionIds.contains (id) ? "Transaction was rolled back; its change was undone"
                                                                           : "transactionId has already completed");
}

// The transaction id and change id must both be new. The candidate is checked against the current
// project before anything is stored, so a refused prepare opens nothing.
juce::var McpPluginBridge::handlePrepareSet (const McpBridgeRequest& request)
{
    if (transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (findCompletedTransaction (request.transactionId) != nullptr || completedTransactionIds.contains (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already been used");
    if (usedChangeIds.contains (request.changeId))
        return makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");
    McpProjectSnapshot candidate;
    if (auto refusal = checkCandidate (request, candidate); ! refusal.isVoid())
        return refusal;

    // The revision the commit is expected to produce. Example: current revision 5 with different
    // content gives 6; identical content stays at 5. At the int64 maximum the counter is not
    // advanced, so it cannot overflow.
    const bool predictsNewRevision = contentDiffers (candidate, current) && current.revision < std::numeric_limits<juce::int64>::max();
    candidate.revision = current.revision + (predictsNewRevision ? 1 : 0);

    McpActiveTransaction opened;
    opened.transactionId = request.transactionId;
    opened.changeId = request.changeId;
    opened.base = current;
    opened.candidate = std::move (candidate);
    opened.leaseUntilMs = now() + transactionLeaseMs;
    transaction = std::move (opened);

    // The changeId is marked used only when the prepare succeeds, so a refused prepare_set can be
    // retried with the same changeId.
    usedChangeIds.remember (request.changeId);
    // Nothing is applied yet, so contentChanged is false and the project returned is the current
    // one.
    return makeSuccess (request, false, request.changeId, current.project);
}

// The checks run in a fixed order. A finalized transaction replays its commit result. Expired and
// ended ids are answered from the remembered sets. After that, the open transaction must have this
// id and changeId. Committing twice returns the first commit's result instead of applying again.
juce::var McpPluginBridge::handleCommit (const McpBridgeRequest& request)
{
    if (auto* record = findCompletedTransaction (request.transactionId))
    {
        if (! changeIdMatches (request, record->changeId))
            return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);
        return makeSuccess (request, contentDiffers (record->base, record->committed), record->changeId, record->committed.project);
    }
    if (expiredTransactionIds.contains (request.transactionId))
        return answerExpired (request);
    if (completedTransactionIds.contains (request.transactionId))
        return answerEnded (request);
    if (! transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not prepared");

    auto& t = *transaction;
    if (t.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (! changeIdMatches (request, t.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);
    if (t.phase == McpActiveTransaction::Phase::committed)
        return makeSuccess (request, contentDiffers (t.base, t.committed), t.changeId, t.committed.project);
    if (now() >= t.leaseUntilMs)
        return makeErrorResponse (request, "TRANSACTION_EXPIRED", "Transaction has expired");
    // The revision counter must not have moved since prepare. When config.editStamp is unset, the
    // content must also be unchanged. When it is set, a content change at the same revision is let
    // through, and those moves are carried in below.
    if (current.revision != t.base.revision || (! config.editStamp && contentDiffers (current, t.base)))
        return makeErrorResponse (request, "TRANSACTION_CONFLICT", "Project changed after prepare_set");

    juce::String reason;
    if (! checkWritable (reason))
        return makeErrorResponse (request, readOnlyErrorCode (reason), reason);

    // The candidate matches the base, so nothing is applied and nobody is notified. The base is
    // still refreshed to current, so a later rollback or finalize compares against the project as
    // it stands at commit.
    if (! contentDiffers (t.candidate, t.base))
    {
        t.base = current;
        t.committed = current;
        t.phase = McpActiveTransaction::Phase::committed;
        t.leaseUntilMs = now() + transactionLeaseMs;
        return makeSuccess (request, false, t.changeId, current.project);
    }

    // Moves that are no edits since prepare_set are carried into what is applied.
    McpProjectSnapshot candidate;
    if (auto error = carryMovesInto (t.candidate, t.base.contentRevision, candidate, true); error.isNotEmpty())
        return refuseCandidate (request, error);
    McpProjectSnapshot applied;
    juce::String code;
    // A copy taken before applyCandidate runs, so t.base keeps the project that the commit
    // replaced.
    const auto base = current;
    if (auto error = applyCandidate (candidate, base, applied, code); error.isNotEmpty())
        return makeErrorResponse (request, code, error);

    // What a rollback returns to is the project as the commit found it.
    t.base = base;
    t.committed = applied;
    t.phase = McpActiveTransaction::Phase::committed;
    // The lease is renewed so that finalize gets a full lease counted from the commit.
    t.leaseUntilMs = now() + transactionLeaseMs;
    const auto changeId = t.changeId;
    notifyProjectChanged (changeId);
    publishPresence();
    return makeSuccess (request, true, changeId, applied.project);
}

// A finalized transaction replays success with contentChanged false, because finalize itself never
// changes the project. A transaction that is still prepared is refused. So is a committed one
// whose project was edited after the commit.
juce::var McpPluginBridge::handleFinalize (const McpBridgeRequest& request)
{
    if (auto* record = findCompletedTransaction (request.transactionId))
    {
        if (! changeIdMatches (request, record->changeId))
            return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);
        return makeSuccess (request, false, record->changeId, record->committed.project);
    }
    if (expiredTransactionIds.contains (request.transactionId))
        return answerExpired (request);
    if (completedTransactionIds.contains (request.transactionId))
        return answerEnded (request);
    if (! transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");

    const auto& t = *transaction;
    if (t.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (! changeIdMatches (request, t.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);
    if (t.phase == McpActiveTransaction::Phase::prepared)
        return makeErrorResponse (request, "TRANSACTION_NOT_COMMITTED", "Transaction must be committed first");

    const auto time = now();
    if (time >= t.leaseUntilMs)
        return makeErrorResponse (request, "TRANSACTION_EXPIRED", "Transaction has expired");
    if (editedSince (t.committed.revision, t.committed.contentRevision))
        return makeErrorResponse (request, "TRANSACTION_CONFLICT", "Project changed after commit");

    // The record is kept until the later of the lease end and now plus one lease. This gives
    // repeated finalize, commit and rollback requests at least a full lease to find it.
    McpCompletedTransaction record { t.transactionId, t.changeId, t.base, t.committed,
                                     juce::jmax (t.leaseUntilMs, time + transactionLeaseMs) };
    // An undo entry is made only when the commit really changed the content. It returns to the
    // base.
    if (contentDiffers (t.base, t.committed))
        undo = McpUndoEntry { t.base, t.committed.contentRevision, t.transactionId, t.committed.revision };

    // The changeId is copied before transaction.reset(), which destroys the object that t refers
    // to.
    const auto changeId = t.changeId;
    completedTransactions.push_back (std::move (record));
    transaction.reset();
    return makeSuccess (request, false, changeId, current.project);
}

// Both rollback and abort_transaction end up here. The rolled-back check comes before the expired
// one: an expired commit that recovery rolled back is in both sets and is answered as a successful
// repeat. One whose change was kept is answered by answerExpired.
juce::var McpPluginBridge::handleRollback (const McpBridgeRequest& request)
{
    if (auto* record = findCompletedTransaction (request.transactionId))
        return rollBackCompleted (request, *record);
    if (rolledBackTransactionIds.contains (request.transactionId))
        return makeSuccess (request, false, request.changeId, current.project);
    if (expiredTransactionIds.contains (request.transactionId))
        return answerExpired (request);
    if (completedTransactionIds.contains (request.transactionId))
        return makeErrorResponse (request, "DUPLICATE_TRANSACTION", "transactionId has already completed");
    if (! transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_NOT_FOUND", "Transaction is not active");
    return rollBackOpen (request);
}

// Rolls back a finalized transaction, but only while nothing has edited the project since its
// commit.
juce::var McpPluginBridge::rollBackCompleted (const McpBridgeRequest& request, McpCompletedTransaction& record)
{
    if (! changeIdMatches (request, record.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);
    if (editedSince (record.committed.revision, record.committed.contentRevision))
        return makeErrorResponse (request, "ROLLBACK_CONFLICT", "Project changed after finalize");

    // A copy is needed because forget() erases the record that `record` refers to.
    const auto finished = record;
    const auto forget = [this, &finished] {
        removeCompletedTransaction (finished.transactionId);
        completedTransactionIds.remember (finished.transactionId);
        rolledBackTransactionIds.remember (finished.transactionId);
    };

    if (! contentDiffers (finished.base, finished.committed))
    {
        forget();
        return makeSuccess (request, false, finished.changeId, current.project);
    }

    // The base is applied again with the moves from after the commit carried into it. If carrying
    // or applying fails, the record stays, so the rollback can be asked for again.
    McpProjectSnapshot base;
    if (auto error = carryMovesInto (finished.base, finished.committed.contentRevision, base); error.isNotEmpty())
        return refuseCandidate (request, error);
    McpProjectSnapshot applied;
    juce::String code;
    const auto previous = current;
    if (auto error = applyCandidate (base, previous, applied, code); error.isNotEmpty())
        return makeErrorResponse (request, code, error);

    notifyProjectChanged (finished.changeId);
    // The undo entry of this transaction would return to the base that has just been restored, so
    // it is dropped.
    if (undo.has_value() && undo->transactionId == finished.transactionId)
        undo.reset();
    forget();
    publishPresence();
    return makeSuccess (request, true, finished.changeId, applied.project);
}

// A copy is taken because closeTransaction() resets the optional that `transaction` holds.
juce::var McpPluginBridge::rollBackOpen (const McpBridgeRequest& request)
{
    const auto t = *transaction;
    if (t.transactionId != request.transactionId)
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (! changeIdMatches (request, t.changeId))
        return makeErrorResponse (request, "CHANGE_ID_MISMATCH", changeIdMismatch);

    const bool committed = t.phase == McpActiveTransaction::Phase::committed;
    // An edit made since the commit builds on it: the transaction still ends now, its change
    // kept, and the answer says so.
    if (committed && editedSince (t.committed.revision, t.committed.contentRevision))
    {
        closeTransaction (false);
        return makeErrorResponse (request, "ROLLBACK_CONFLICT",
                                  "Project changed after commit (edited, or replaced by a load); the transaction has ended "
                                  "without a rollback, and the project stays as it is now");
    }

    // A prepared transaction, or a committed one that changed nothing, ends without touching the
    // project. A prepared one is also marked aborted, so later answers say nothing of it was
    // applied.
    if (! committed || ! contentDiffers (t.base, t.committed))
    {
        if (! committed)
            abortedTransactionIds.remember (t.transactionId);
        closeTransaction (true);
        return makeSuccess (request, false, t.changeId, current.project);
    }

    McpProjectSnapshot base;
    if (auto error = carryMovesInto (t.base, t.committed.contentRevision, base); error.isNotEmpty())
        return refuseCandidate (request, error);
    McpProjectSnapshot applied;
    juce::String code;
    const auto previous = current;
    if (auto error = applyCandidate (base, previous, applied, code); error.isNotEmpty())
        return makeErrorResponse (request, code, error);

    keepUndoAcross (t, applied);
    notifyProjectChanged (t.changeId);
    closeTransaction (true);
    publishPresence();
    return makeSuccess (request, true, t.changeId, applied.project);
}

// With no open transaction, the phase is IDLE, the ids are empty, the lease is 0 and the "next"
// fields are empty. The current fields are filled either way.
juce::var McpPluginBridge::handleTransactionStatus (const McpBridgeRequest& request)
{
    const auto* t = transaction.has_value() ? &*transaction : nullptr;

    auto status = std::make_unique<juce::DynamicObject>();
    status->setProperty ("phase", t != nullptr ? phaseName (t->phase) : "IDLE");
    status->setProperty ("transactionId", t != nullptr ? t->transactionId : juce::String());
    status->setProperty ("changeId", t != nullptr ? t->changeId : juce::String());
    status->setProperty ("leaseUntilMs", t != nullptr ? t->leaseUntilMs : (juce::int64) 0);
    status->setProperty ("currentRevision", current.revision);
    status->setProperty ("currentContentRevision", current.contentRevision);
    status->setProperty ("currentJson", current.project);
    // Once committed, what the commit applied: the candidate with what the host moved in between
    // carried into it, as the product took it.
    const auto* next = t == nullptr ? nullptr : t->phase == McpActiveTransaction::Phase::committed ? &t->committed : &t->candidate;
    status->setProperty ("nextRevision", next != nullptr ? next->revision : (juce::int64) 0);
    status->setProperty ("nextContentRevision", next != nullptr ? next->contentRevision : juce::String());
    status->setProperty ("nextJson", next != nullptr ? next->project : juce::var());
    status->setProperty ("lastRecoveryTransactionId", lastRecoveryTransactionId);
    status->setProperty ("lastRecoveryError", lastRecoveryError);

    return makeResponse (request, true, false, {}, {}, {}, {}, juce::var (status.release()));
}

// A record is kept while retainUntilMs is later than time; at equality it is dropped. Its id is
// remembered first, so later requests for it get answerEnded instead of TRANSACTION_NOT_FOUND.
void McpPluginBridge::dropExpiredCompletedTransactions (juce::int64 time)
{
    for (auto it = completedTransactions.begin(); it != completedTransactions.end();)
    {
        if (it->retainUntilMs > time)
        {
            ++it;
            continue;
        }
        completedTransactionIds.remember (it->transactionId);
        it = completedTransactions.erase (it);
    }
}

// Ends the open transaction whose lease has run out: a prepared one is dropped, a committed one
// is rolled back unless the user has changed the project since. A failed rollback stays open and
// is tried again every second; its message goes to lastError and the status.
void McpPluginBridge::rollBackExpiredCommit (juce::int64 time)
{
    if (! transaction.has_value() || time < transaction->leaseUntilMs)
        return;

    auto& t = *transaction;
    if (t.phase == McpActiveTransaction::Phase::prepared)
    {
        recordRecovery (t.transactionId, {});
        lapsedTransactionIds.remember (t.transactionId);
        closeTransaction (true);
        return;
    }

    // A failed earlier attempt set nextRecoveryAttemptMs; until then nothing is tried again.
    if (time < t.nextRecoveryAttemptMs)
        return;

    if (auto error = refreshSnapshot(); error.isNotEmpty())
    {
        setLastError (error);
        t.nextRecoveryAttemptMs = time + recoveryRetryMs;
        return;
    }

    // An edit after the commit builds on the change, so the change is kept. The id goes into the
    // expired set, and answerExpired reports it as kept.
    if (editedSince (t.committed.revision, t.committed.contentRevision))
    {
        recordRecovery (t.transactionId, "Committed project changed independently; automatic rollback was skipped");
        expiredTransactionIds.remember (t.transactionId);
        closeTransaction (false);
        return;
    }

    // Nothing to undo, so the transaction is closed as rolled back without applying anything.
    if (! contentDiffers (t.base, t.committed))
    {
        recordRecovery (t.transactionId, {});
        closeTransaction (true);
        return;
    }

    McpProjectSnapshot base;
    juce::String code;
    auto error = carryMovesInto (t.base, t.committed.contentRevision, base);
    McpProjectSnapshot applied;
    const auto previous = current;
    if (error.isEmpty())
        error = applyCandidate (base, previous, applied, code);
    // On failure the transaction stays open and committed. The error is shown in lastError and in
    // the status fields, and the next attempt waits recoveryRetryMs.
    if (error.isNotEmpty())
    {
        setLastError ("Automatic MCP rollback failed: " + error);
        recordRecovery (t.transactionId, error);
        t.nextRecoveryAttemptMs = time + recoveryRetryMs;
        return;
    }

    const auto changeId = t.changeId;
    keepUndoAcross (t, applied);
    recordRecovery (t.transactionId, {});
    expiredTransactionIds.remember (t.transactionId);
    notifyProjectChanged (changeId);
    closeTransaction (true);
    publishPresence();
}
} // namespace zavrok
