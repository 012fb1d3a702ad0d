#pragma once

#include "kit/mcp/McpProjectSnapshot.h"

namespace zavrok
{
// The one transaction a bridge may have open: prepared by prepare_set, applied by commit.
struct McpActiveTransaction
{
    enum class Phase
    {
        prepared,
        committed
    };

    juce::String transactionId;
    juce::String changeId;
    McpProjectSnapshot base;
    McpProjectSnapshot candidate;
    McpProjectSnapshot committed;
    juce::int64 leaseUntilMs = 0;
    Phase phase = Phase::prepared;
    juce::int64 nextRecoveryAttemptMs = 0;
};

// A finalized transaction, kept so that repeated finalize, commit and rollback requests are
// answered consistently until retainUntilMs.
struct McpCompletedTransaction
{
    juce::String transactionId;
    juce::String changeId;
    McpProjectSnapshot base;
    McpProjectSnapshot committed;
    juce::int64 retainUntilMs = 0;
};

// The project of before one bridge change, for a single step of undo.
struct McpUndoEntry
{
    McpProjectSnapshot before;
    juce::String afterContentRevision;
    juce::String transactionId;
    // The revision right after the change: an edit since then moves it, a move that is no edit
    // (Config::editStamp) does not.
    juce::int64 afterRevision = 0;
};
} // namespace zavrok
