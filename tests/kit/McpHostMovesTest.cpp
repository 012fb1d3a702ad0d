// A product's moves that are no edits (a host's automation choosing what plays) between an
// assistant's requests: they move no revision, make no request conflict, and what a rollback or
// undo returns to takes them in.
#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

using namespace DravoTest;

namespace
{
juce::String code (const juce::var& response) { return response["errorCode"].toString(); }
juce::String describe (const juce::var& response) { return juce::JSON::toString (response, true); }

// The product's project holds "name" (what the assistant renames) and "section" (what the host
// moves); it starts with section 1.
struct MovingHostBridge : McpBridgeHarness
{
    MovingHostBridge()
    {
        product.project = makeProject ({ { "name", "Song" }, { "section", 1 } });
        product.editStamped = true;
        createBridge();
        tick();
    }

    juce::var renamed() const { return makeProject ({ { "name", "Renamed" }, { "section", 1 } }); }
    juce::String name() const { return product.project["name"].toString(); }
    int section() const { return (int) product.project["section"]; }

    // Prepared and committed at revision 1; the host then moves section to 2, and to 3.
    void commitRenameThenMoveTheHost()
    {
        ASSERT_TRUE ((bool) prepareSet (renamed(), 1, "t1", "c1")["ok"]);
        ASSERT_TRUE ((bool) transactionStep ("commit", "t1", "c1")["ok"]);
        product.hostMove ("section", 2);
        ASSERT_EQ (currentRevision(), 2) << "a host's move is no revision";
        product.hostMove ("section", 3);
    }
};
} // namespace

TEST (McpHostMoves, AMoveIsNoRevisionAndARequestThatReadBeforeItPasses)
{
    MovingHostBridge h;
    const auto read = h.send (h.makeRequest (h.nextId(), "get_json"));
    ASSERT_EQ ((int) read["revision"], 1);

    h.product.hostMove ("section", 2);
    EXPECT_EQ (h.currentRevision(), 1);
    const auto prepared = h.prepareSet (h.renamed(), 1, "t1", "c1");
    EXPECT_TRUE ((bool) prepared["ok"]) << describe (prepared);
    EXPECT_TRUE ((bool) h.transactionStep ("abort_transaction", "t1")["ok"]);

    h.product.hostMove ("section", 3);
    const auto set = h.setJson (makeProject ({ { "name", "Renamed" }, { "section", 3 } }), 1, "c2");
    EXPECT_TRUE ((bool) set["ok"]) << describe (set);
    EXPECT_EQ ((int) set["revision"], 2) << "the assistant's change is an edit";

    h.product.hostMove ("section", 2);
    const auto undone = h.undo (2, "c3");
    EXPECT_TRUE ((bool) undone["ok"]) << describe (undone);
    EXPECT_EQ (h.name(), "Song");
    EXPECT_EQ (h.section(), 2) << "the undo takes back the rename, not the host's move";

    h.product.setMember ("name", "Edited");
    ++h.product.edits;
    EXPECT_EQ (h.currentRevision(), 4) << "an edit is a revision";
}

// After a commit and the host's moves, every way to end the transaction ends it at once; the
// committed rename is finalized with the host's section, or taken back keeping it.
TEST (McpHostMoves, EveryStepAfterACommitWorksWhileTheHostMoves)
{
    const struct
    {
        const char* step;
        const char* name; // afterwards
    } cases[] = { { "finalize", "Renamed" }, { "rollback", "Song" }, { "abort_transaction", "Song" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        MovingHostBridge h;
        ASSERT_NO_FATAL_FAILURE (h.commitRenameThenMoveTheHost());

        const auto answer = h.transactionStep (c.step, "t1", "c1");
        EXPECT_TRUE ((bool) answer["ok"]) << describe (answer);
        EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
        EXPECT_EQ (h.name(), juce::String (c.name));
        EXPECT_EQ (h.section(), 3) << "the host's section stays";
        const auto next = h.setJson (makeProject ({ { "name", "Next" }, { "section", 3 } }), h.currentRevision(), "c2");
        EXPECT_TRUE ((bool) next["ok"]) << describe (next);
    }
}

TEST (McpHostMoves, ACommitAfterTheHostMovedAppliesTheCandidateWithTheMove)
{
    MovingHostBridge h;
    ASSERT_TRUE ((bool) h.prepareSet (h.renamed(), 1, "t1", "c1")["ok"]);
    h.product.hostMove ("section", 2);

    const auto committed = h.transactionStep ("commit", "t1", "c1");
    ASSERT_TRUE ((bool) committed["ok"]) << describe (committed);
    EXPECT_EQ (h.name(), "Renamed");
    EXPECT_EQ (h.section(), 2);
    EXPECT_TRUE ((bool) h.transactionStep ("rollback", "t1", "c1")["ok"]);
    EXPECT_EQ (h.name(), "Song");
    EXPECT_EQ (h.section(), 2);
}

// The host moves between prepare_set and commit, and again after the commit: the status of the
// committed transaction shows what the commit applied (the move carried in), not the candidate as
// prepared; while prepared it shows the candidate.
TEST (McpHostMoves, TheStatusOfACommittedTransactionShowsWhatTheCommitApplied)
{
    MovingHostBridge h;
    ASSERT_TRUE ((bool) h.prepareSet (h.renamed(), 1, "t1", "c1")["ok"]);
    auto status = h.status();
    EXPECT_EQ ((int) status["nextJson"]["section"], 1) << "prepared: the candidate";
    h.product.hostMove ("section", 2);

    const auto committed = h.transactionStep ("commit", "t1", "c1");
    ASSERT_TRUE ((bool) committed["ok"]) << describe (committed);
    status = h.status();
    EXPECT_EQ (status["phase"].toString(), "COMMITTED");
    EXPECT_EQ (status["nextJson"]["name"].toString(), "Renamed");
    EXPECT_EQ ((int) status["nextJson"]["section"], 2);
    EXPECT_EQ (status["nextContentRevision"].toString(), status["currentContentRevision"].toString());
    EXPECT_EQ ((int) status["nextRevision"], (int) status["currentRevision"]);
    EXPECT_EQ (status["nextContentRevision"].toString(), committed["contentRevision"].toString());

    h.product.hostMove ("section", 3);
    status = h.status();
    EXPECT_EQ ((int) status["nextJson"]["section"], 2) << "what the commit applied stays what it applied";
    EXPECT_EQ (status["nextContentRevision"].toString(), committed["contentRevision"].toString());
}

// An edit after the commit builds on it: a rollback still ends the transaction, rolls nothing
// back and says so.
TEST (McpHostMoves, ARollbackAfterAnEditEndsTheTransactionAndSaysNothingIsRolledBack)
{
    MovingHostBridge h;
    ASSERT_NO_FATAL_FAILURE (h.commitRenameThenMoveTheHost());
    h.product.setMember ("tempo", 90);
    ++h.product.edits;

    const auto answer = h.transactionStep ("rollback", "t1", "c1");
    EXPECT_EQ (code (answer), "ROLLBACK_CONFLICT");
    EXPECT_TRUE (answer["errorMessage"].toString().contains ("without a rollback, and the project stays as it is now"))
        << describe (answer);
    EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
    EXPECT_EQ (h.name(), "Renamed");
    EXPECT_TRUE ((bool) h.setJson (h.renamed(), h.currentRevision(), "c2")["ok"]) << "no transaction holds the instance";
}

// A commit whose lease runs out is rolled back (with the host's moves kept) or, after an edit,
// kept; a later finalize of it is told which.
TEST (McpHostMoves, ACommitThatExpiresIsRolledBackOrKeptAndTheAssistantIsTold)
{
    const struct
    {
        bool edited;
        const char* name;
        const char* told;
    } cases[] = { { false, "Song", "rolled back" }, { true, "Renamed", "was kept" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.told);
        MovingHostBridge h;
        ASSERT_NO_FATAL_FAILURE (h.commitRenameThenMoveTheHost());
        if (c.edited)
        {
            h.product.setMember ("tempo", 90);
            ++h.product.edits;
        }

        h.advance (zavrok::McpPluginBridge::transactionLeaseMs);
        h.tick();
        EXPECT_EQ (h.status()["phase"].toString(), "IDLE");
        EXPECT_EQ (h.name(), juce::String (c.name));
        EXPECT_EQ (h.section(), 3);
        const auto finalized = h.transactionStep ("finalize", "t1", "c1");
        EXPECT_EQ (code (finalized), "TRANSACTION_EXPIRED");
        EXPECT_TRUE (finalized["errorMessage"].toString().contains (c.told)) << describe (finalized);
    }
}
