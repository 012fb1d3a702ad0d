#pragma once

#include "kit/mcp/McpRequestParser.h"
#include "kit/mcp/McpIdMemory.h"
#include "kit/mcp/McpProjectSnapshot.h"
#include "kit/mcp/McpResponseCache.h"
#include "kit/mcp/McpBridgeRecords.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace zavrok
{
// Connects one plug-in instance to an outside MCP server through files below the per-user folder
// "ZAVROK/MCP/bridge/v1/instances/<instance id>": a presence file, a "requests" folder the server
// writes and a "responses" folder the bridge answers in. The bridge never looks inside the
// product's project; it reaches it only through the six callbacks of its Config, all called on
// the message thread, one at a time, never after the destructor has begun.
//
// Every member function runs on the message thread (or, in tests that drive it themselves, on
// the one thread that owns it); only getLastError may be called from anywhere.
class McpPluginBridge : private juce::Timer
{
public:
    struct Description
    {
        juce::String product;
        juce::String pluginVersion;
        juce::String displayName;
        juce::String instanceName;
        juce::String roleId;
        juce::String instrumentId;
        juce::String activeSectionName;
        int sectionCount = 0;
        bool writable = true;
        juce::String readOnlyReason;
    };

    struct ProductResourceResponse
    {
        juce::var payload;
        juce::String errorCode;
        bool contentChanged = false;
    };

    // The projects the bridge hands to validateJson and applyJson are its own canonical values,
    // never changed after they are made (a set_json or commit applies the very value it checked).
    struct Config
    {
        std::function<juce::var()> exportJson;
        std::function<juce::Result (const juce::var& project)> validateJson;
        std::function<juce::Result (const juce::var& project)> applyJson;
        std::function<Description()> describe;
        std::function<void (const juce::String& changeId)> onProjectChanged;
        std::function<juce::Result (const juce::String& operation, const juce::var& payload, ProductResourceResponse& response)>
            productResource;
        // Optional: a number that moves on whenever the project may have changed, whoever changed
        // it. The bridge then exports only when it differs from the number read before its last
        // export, instead of at every refresh; after its own applies it always exports. A
        // product that cannot promise this leaves it empty.
        std::function<juce::uint64()> projectStamp;
        // Optional: given a candidate of set_json or prepare_set that passed validateJson and the
        // project held (as get_json gave it), it may settle in the candidate what the product's
        // own state decides, changing the value in place, and says whether it did. The settled
        // candidate is validated again and is what the bridge applies, verifies and answers with.
        //
        // It runs before validateJson (which then checks the settled candidate once), so it must
        // cope with a candidate that validateJson would refuse, and leave such a one for it to
        // refuse.
        std::function<bool (const juce::var& current, const juce::var& candidate)> settleCandidate;
        // Optional: a number that moves on whenever the project is edited, and stays when the
        // product stores a move that is no edit (a host's automation choosing what plays). A
        // change of content the bridge sees while it stays is such a move: the revision does not
        // move, and no request conflicts with it. What the revision counts is then the edits.
        std::function<juce::uint64()> editStamp;
        // Optional, with editStamp: given a project the bridge kept from before such moves (a
        // transaction's candidate at its commit, the project a rollback or undo returns to), a
        // copy of it nothing else holds, carries into it in place what those moves changed where
        // it still holds what they found, and says whether it changed it. The bridge applies the
        // carried copy instead, so that a rollback or undo takes back the change and never the
        // host's moves. `candidate`: the project is a transaction's candidate, settled at its
        // prepare_set (settleCandidate), not a project the product held.
        std::function<bool (const juce::var& project, bool candidate)> carryMoves;
        // Optional: told that get_json handed the project held, which is the product's project
        // as it stands, to an assistant. Message thread.
        std::function<void()> onProjectRead;
    };

    // Wall-clock milliseconds since 1970 UTC.
    using Clock = std::function<juce::int64()>;

    enum class Ticking
    {
        byTimer, // a 100 ms juce::Timer calls timerCallback on the message thread
        byCaller // no timer: the owner calls timerCallback itself (tests)
    };

    // Makes the identity and paths; starts at once when called on the message thread, else the
    // first tick starts. An empty clock means juce::Time::currentTimeMillis.
    explicit McpPluginBridge (Config config, Clock clock = {}, Ticking ticking = Ticking::byTimer);

    // Stops the timer and removes this instance's folder (never following links); nothing else.
    ~McpPluginBridge() override;

    const juce::String& getInstanceId() const { return instanceId; }
    juce::File getInstanceFolder() const { return instanceFolder; }
    bool isStarted() const { return started; }

    // The text of the last failure of start-up, presence or a response write; empty after a
    // success. Any thread (takes a spin lock).
    juce::String getLastError() const;

    // One tick: start-up and its retry, transaction upkeep, at most 32 request files, presence.
    void timerCallback() override;

    static constexpr int tickIntervalMs = 100;
    static constexpr int requestsPerTick = 32;
    static constexpr juce::int64 startRetryMs = 1000;
    static constexpr juce::int64 presenceIntervalMs = 5000;
    static constexpr juce::int64 presenceLeaseMs = 15000;
    static constexpr juce::int64 transactionLeaseMs = 30000;
    static constexpr juce::int64 recoveryRetryMs = 1000;

private:
    // Lifecycle and presence (McpPluginBridge.cpp)
    juce::int64 now() const;
    juce::String startBridge();
    void publishPresence();
    Description describeInstance();
    bool checkWritable (juce::String& reason);
    static juce::String readOnlyErrorCode (const juce::String& reason);
    juce::String writeJsonFileAtomically (const juce::File& target, const juce::var& value, size_t byteLimit);
    void setLastError (const juce::String& text);
    void clearLastError();

    // Requests and responses (McpPluginBridgeRequests.cpp)
    void handleRequestFiles();
    void handleRequestFile (const juce::File& file);
    juce::var readAndExecute (const juce::File& file, const juce::String& stem, McpBridgeRequest& request);
    juce::var executeRequest (const McpBridgeRequest& request);
    juce::var handleGetJson (const McpBridgeRequest& request);
    juce::var handleValidateJson (const McpBridgeRequest& request);
    juce::var handleProductResource (const McpBridgeRequest& request);
    juce::var makeResponse (const McpBridgeRequest& request, bool ok, bool contentChanged, const juce::String& changeId,
                            const juce::var& project, const juce::String& errorCode, const juce::String& errorMessage,
                            const juce::var& payload) const;
    juce::var makeErrorResponse (const McpBridgeRequest& request, const juce::String& code, const juce::String& message) const;
    juce::var makeSuccess (const McpBridgeRequest& request, bool contentChanged, const juce::String& changeId,
                           const juce::var& project) const;
    juce::String writeResponse (const juce::String& requestId, const juce::var& response);
    // The response as file text in `responseBytes`, its size returned; the projects the bridge
    // holds are copied in from their snapshots' texts instead of being written again.
    size_t writeResponseText (const juce::var& response);
    juce::String newRandomId() const;

    // Snapshots, direct changes and undo (McpPluginBridgeChanges.cpp)
    juce::String exportSnapshot (McpProjectSnapshot& snapshot, const McpProjectSnapshot* expected);
    juce::String prepareCandidate (const juce::var& project, McpProjectSnapshot& candidate);
    juce::String refreshSnapshot();
    // The export after an apply, whatever the stamp; `expected` is the project just applied.
    juce::String refreshAfterApply (const McpProjectSnapshot& expected);
    // `edits`: the product's edit stamp read before the export of `fresh`.
    juce::String updateCurrent (McpProjectSnapshot fresh, std::optional<juce::uint64> edits);
    std::optional<juce::uint64> readEditStamp() const;
    // Whether the project was edited since it had this revision and content: with an edit stamp
    // the revision tells (moves that are no edits keep it), else any change of content.
    bool editedSince (juce::int64 revision, const juce::String& contentRevision) const;
    // `kept`, or, when the project has moved without an edit since `movedSince` (a content
    // revision), a copy with those moves carried into it (Config::carryMoves). Error text.
    juce::String carryMovesInto (const McpProjectSnapshot& kept, const juce::String& movedSince, McpProjectSnapshot& carried,
                                 bool candidate = false);
    juce::String applyCandidate (const McpProjectSnapshot& candidate, const McpProjectSnapshot& previous, McpProjectSnapshot& applied,
                                 juce::String& errorCode);
    bool restoreProject (const McpProjectSnapshot& previous);
    juce::var handleSetJson (const McpBridgeRequest& request);
    juce::var handleUndo (const McpBridgeRequest& request);
    juce::var refuseCandidate (const McpBridgeRequest& request, const juce::String& error);
    // The checks every change makes after its own: the expected revision, a writable instance and
    // a candidate the product accepts. Void with `candidate` filled, else the error response.
    juce::var checkCandidate (const McpBridgeRequest& request, McpProjectSnapshot& candidate);
    void notifyProjectChanged (const juce::String& changeId);

    // Transactions (McpPluginBridgeTransactions.cpp)
    juce::var handlePrepareSet (const McpBridgeRequest& request);
    juce::var handleCommit (const McpBridgeRequest& request);
    juce::var handleFinalize (const McpBridgeRequest& request);
    juce::var handleRollback (const McpBridgeRequest& request);
    juce::var rollBackCompleted (const McpBridgeRequest& request, McpCompletedTransaction& record);
    juce::var rollBackOpen (const McpBridgeRequest& request);
    juce::var handleTransactionStatus (const McpBridgeRequest& request);
    juce::var answerExpired (const McpBridgeRequest& request) const;
    juce::var answerEnded (const McpBridgeRequest& request) const;
    void dropExpiredCompletedTransactions (juce::int64 time);
    void rollBackExpiredCommit (juce::int64 time);
    void closeTransaction (bool rolledBack);
    void recordRecovery (const juce::String& transactionId, const juce::String& error);
    void keepUndoAcross (const McpActiveTransaction& rolledBack, const McpProjectSnapshot& applied);
    McpCompletedTransaction* findCompletedTransaction (const juce::String& transactionId);
    void removeCompletedTransaction (const juce::String& transactionId);
    static bool changeIdMatches (const McpBridgeRequest& request, const juce::String& changeId);

    Config config;
    Clock clock;

    juce::String instanceId;
    juce::File rootFolder, instanceFolder, presenceFile, requestsFolder, responsesFolder;

    McpProjectSnapshot current;
    juce::int64 revisionCounter = 0;
    std::optional<juce::uint64> currentStamp; // the product's stamp read before the export of `current`
    std::optional<juce::uint64> currentEdits; // the product's edit stamp read before the export of `current`
    std::optional<McpUndoEntry> undo;
    // Projects a request let go of, freed once its answer is written (a song's tree takes a while
    // to free, and the server waits for the answer).
    std::vector<juce::var> retiredProjects;
    std::optional<McpActiveTransaction> transaction;
    std::deque<McpCompletedTransaction> completedTransactions;
    McpResponseCache responseCache;
    // The text of the last response written. Kept between requests with its capacity: an answer
    // carrying a large project is megabytes, and memory taken afresh for each one costs a page
    // fault per 4 KB.
    std::vector<char> responseBytes;
    McpIdMemory usedChangeIds, completedTransactionIds, rolledBackTransactionIds;
    // Transactions whose lease ran out after their commit: a later commit or finalize of one is
    // told what became of its change instead of a bare "already completed".
    McpIdMemory expiredTransactionIds;
    // Transactions that ended before their commit, aborted or with their lease run out: a later
    // commit or finalize is told that nothing of them was applied.
    McpIdMemory abortedTransactionIds, lapsedTransactionIds;
    juce::String lastRecoveryTransactionId, lastRecoveryError;

    bool started = false;
    juce::int64 nextStartAttemptMs = 0;
    juce::int64 nextPresenceMs = 0;

    juce::String lastError;
    mutable juce::SpinLock lastErrorLock;

    JUCE_DECLARE_NON_COPYABLE (McpPluginBridge)
};
} // namespace zavrok
