/*
 * Runs a Python script as a separate process that reaches the bridge only through the files under
 * the harness's temporary home, and checks the bridge from that side. Each test builds a
 * PeerSession, a harness whose bridge is created and ticked once. The script's first argument
 * picks its mode: presence, send, expect, fill, burst or collect. A send writes a request file,
 * the test ticks the bridge, and expect has the script check the answer against the given members
 * and print it. Each test is skipped when python3 cannot run.
 */
#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

using namespace DravoTest;

namespace
{
// Runs the stand-in MCP server (a Python script) as a separate process. It reaches the bridge
// only through the files below the temporary home, like the real server.
struct PeerResult
{
    // -1 remains when the process never starts, so a failed start also fails every exit-code
    // assertion.
    int exitCode = -1;
    juce::String output;
};

// The system's interpreter when there is one (a version manager's shim costs most of a second
// per start); else whatever "python3" the path names.
juce::String pythonExecutable()
{
    const juce::File system ("/usr/bin/python3");
    return system.existsAsFile() ? system.getFullPathName() : juce::String ("python3");
}

// Empty arguments are dropped by juce::ChildProcess; the script reads "-" as empty text.
PeerResult runPeer (const juce::StringArray& arguments)
{
    juce::StringArray command { pythonExecutable(),
                                juce::File (DRAVO_KIT_TEST_DATA_FOLDER).getChildFile ("mcp_peer.py").getFullPathName() };
    // Each argument becomes its own argv entry after the script's path; no shell reads them.
    command.addArray (arguments);

    juce::ChildProcess process;
    PeerResult result;
    if (! process.start (command))
        return result;
    // All output is read first, and only then does the wait of up to a minute begin; the exit code
    // is taken after that.
    result.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    result.exitCode = (int) process.getExitCode();
    return result;
}

bool pythonIsAvailable()
{
    juce::ChildProcess process;
    // Starting the process is not enough: the interpreter must actually run and print 1, or the
    // tests are skipped.
    return process.start (juce::StringArray { pythonExecutable(), "-c", "print(1)" }) && process.readAllProcessOutput().trim() == "1";
}

struct PeerSession : McpBridgeHarness
{
    PeerSession()
    {
        createBridge();
        tick();
    }

    juce::String folder() { return bridge().getInstanceFolder().getFullPathName(); }

    void send (const juce::String& requestId, const juce::String& operation, const juce::String& extra = "{}")
    {
        // The harness's clock goes to the script, so request timestamps match the bridge's clock,
        // not the wall clock. The rows below use `extra` to replace or add request members.
        const auto r = runPeer ({ "send", folder(), bridge().getInstanceId(), requestId, operation, juce::String (now), extra });
        // An ASSERT inside a void helper returns only from this helper; the calling test goes on.
        ASSERT_EQ (r.exitCode, 0) << r.output;
    }

    // Sends, lets the bridge tick once, and has the peer check the answer's bytes and members.
    juce::var exchange (const juce::String& operation, const juce::String& extra, const juce::String& expected)
    {
        const auto id = nextId();
        send (id, operation, extra);
        tick();
        return expect (id, expected);
    }

    juce::var expect (const juce::String& requestId, const juce::String& expected)
    {
        const auto r = runPeer ({ "expect", folder(), requestId, expected });
        EXPECT_EQ (r.exitCode, 0) << r.output;
        // The script prints the response it read. Output that is not JSON parses to a void var.
        return juce::JSON::parse (r.output);
    }
};

// GTEST_SKIP returns from the enclosing test, so this belongs at the top of a test body. Being an
// if without braces, an else written after it would bind to it.
#define REQUIRE_PYTHON()                                                                                                                   \
    if (! pythonIsAvailable())                                                                                                             \
        GTEST_SKIP() << "python3 is not available";
} // namespace

TEST (McpPeerProcess, SeesThePresenceAndTheFolderLayout)
{
    REQUIRE_PYTHON();
    PeerSession s;
    const auto r = runPeer ({ "presence", s.rootFolder().getFullPathName() });
    ASSERT_EQ (r.exitCode, 0) << r.output;
    const auto presence = juce::JSON::parse (r.output);
    EXPECT_EQ (presence["instanceId"].toString(), s.bridge().getInstanceId());
    EXPECT_EQ ((int) presence["revision"], 1);
    // The display name is a fixed prefix, the section name and the first eight characters of the
    // instance id.
    EXPECT_EQ (presence["displayName"].toString(), "Dravo - Verse - " + s.bridge().getInstanceId().substring (0, 8));

    // Destroying the bridge empties the root folder but keeps the folder itself.
    s.destroyBridge();
    EXPECT_EQ (s.rootFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    EXPECT_TRUE (s.rootFolder().isDirectory());
}

TEST (McpPeerProcess, EveryRequestCheckAnswersWithItsCodeAndMessage)
{
    REQUIRE_PYTHON();
    PeerSession s;
    const auto now = juce::String (s.now);
    struct Row
    {
        const char* operation;
        juce::String extra;
        const char* expected;
    };
    // Each expected JSON lists only the members to check, and a dotted name such as
    // "payload.phase" reaches inside payload. Numbers written as 1.0 or 1.7e12 are refused even
    // though their values are whole. A creation time 5001 ms ahead of the clock is refused as
    // lying in the future.
    const Row rows[] = {
        { "get_json", "{\"format\": \"other\"}",
          R"({"errorCode": "UNSUPPORTED_FORMAT", "errorMessage": "Unsupported MCP request format", "operation": ""})" },
        { "get_json", "{\"version\": 1.0}", R"({"errorCode": "UNSUPPORTED_VERSION", "errorMessage": "Unsupported MCP request version"})" },
        { "get_json", "{\"requestId\": 7}", R"({"errorCode": "INVALID_REQUEST", "errorMessage": "Request ID is invalid"})" },
        { "get_json", "{\"instanceId\": \"x\"}",
          R"({"errorCode": "WRONG_INSTANCE", "errorMessage": "Request targets a different plugin instance"})" },
        { "delete_all", "{}",
          R"({"errorCode": "UNSUPPORTED_OPERATION", "errorMessage": "Unsupported MCP operation", "operation": "delete_all"})" },
        { "get_json", "{\"createdAtMs\": 1.7e12}",
          R"({"errorCode": "INVALID_REQUEST", "errorMessage": "Request timestamps are invalid", "operation": "get_json"})" },
        { "get_json", "{\"createdAtMs\": " + juce::String (s.now + 5001) + ", \"expiresAtMs\": " + juce::String (s.now + 9000) + "}",
          R"({"errorMessage": "Request creation time is in the future"})" },
        { "get_json", "{\"createdAtMs\": 5, \"expiresAtMs\": " + now + "}",
          R"({"errorCode": "REQUEST_EXPIRED", "errorMessage": "Request has expired"})" },
        { "get_json", "{\"expectedRevision\": 0}", R"({"errorMessage": "expectedRevision is invalid"})" },
        { "get_json", "{\"payload\": []}", R"({"errorMessage": "payload must be a JSON object"})" },
        { "get_json", "{\"transactionId\": \"a.b\"}", R"({"errorMessage": "transactionId is invalid"})" },
        { "get_json", "{\"changeId\": \"\"}", R"({"errorMessage": "changeId is invalid", "changeId": ""})" },
        { "validate_json", "{}", R"({"errorMessage": "This operation requires a project object"})" },
        { "set_json", "{\"project\": {}}", R"({"errorMessage": "This operation requires expectedRevision"})" },
        { "finalize", "{}", R"({"errorMessage": "This operation requires transactionId"})" },
        { "prepare_set", "{\"project\": {}, \"expectedRevision\": 1, \"transactionId\": \"t\"}",
          R"({"errorMessage": "This operation requires changeId"})" },
        { "dravo_delete_output_profile", "{}", R"({"errorMessage": "This operation requires a payload object"})" },
        { "get_transaction_status", "{}", R"({"ok": true, "payload.phase": "IDLE", "project": null})" },
    };
    for (const auto& row : rows)
        s.exchange (row.operation, row.extra, row.expected);

    struct FileRow
    {
        const char* file;
        juce::StringArray fill;
        const char* expected;
    };
    // The four fill strings are a start, a text to repeat, a repeat count and an end, with "-"
    // standing for empty. huge.json is "{" plus 4194304 spaces plus "}": 4194306 bytes, just over
    // the 4 MB limit of 4194304.
    const FileRow files[] = {
        { "empty.json",
          { "-", "-", "0", "-" },
          R"({"errorCode": "INVALID_REQUEST", "errorMessage": "Request file is empty", "operation": ""})" },
        { "broken.json", { "{\"format\":", "-", "0", "-" }, R"({"errorMessage": "Request is not a JSON object"})" },
        { "deep.json", { "-", "[", "100000", "-" }, R"({"errorMessage": "Request is not a JSON object"})" },
        { "huge.json",
          { "{", " ", "4194304", "}" },
          R"({"errorCode": "MESSAGE_TOO_LARGE", "errorMessage": "Request exceeds the 4 MB limit"})" },
    };
    for (const auto& f : files)
    {
        juce::StringArray arguments { "fill", s.folder(), f.file };
        arguments.addArray (f.fill);
        ASSERT_EQ (runPeer (arguments).exitCode, 0);
    }
    // One tick answers all four files.
    s.tick();
    for (const auto& f : files)
        s.expect (juce::File (f.file).getFileNameWithoutExtension(), f.expected);
}

TEST (McpPeerProcess, RevisionsReplayAndUndo)
{
    REQUIRE_PYTHON();
    PeerSession s;
    // The harness's product starts with name Song and tempo 120.
    s.exchange ("get_json", "{}", R"({"ok": true, "revision": 1, "project": {"name": "Song", "tempo": 120}})");

    // The product's own change moves the revision to 2. A set against revision 1 then conflicts,
    // and the answer reports revision 2.
    s.product.setMember ("tempo", 99);
    s.exchange ("set_json", R"({"project": {"name": "A"}, "expectedRevision": 1, "changeId": "c1"})",
                R"({"errorCode": "REVISION_CONFLICT", "errorMessage": "Project revision has changed", "changeId": "c1", "revision": 2})");

    s.send ("set-1", "set_json", R"({"project": {"name": "A"}, "expectedRevision": 2, "changeId": "c1"})");
    s.tick();
    const auto first
        = s.expect ("set-1", R"({"ok": true, "contentChanged": true, "revision": 3, "changeId": "c1", "project": {"name": "A"}})");
    const auto firstText = s.responsesFolder().getChildFile ("set-1.json").loadFileAsString();

    // The server takes the answer away and asks again: same bytes, nothing applied again.
    const int applies = s.product.applyCalls;
    s.responsesFolder().getChildFile ("set-1.json").deleteFile();
    // The same requestId arrives with another project and changeId. The bridge answers with its
    // stored response for set-1 instead of applying anything, so the bytes match and applyCalls
    // does not move.
    s.send ("set-1", "set_json", R"({"project": {"name": "B"}, "expectedRevision": 3, "changeId": "c9"})");
    s.tick();
    s.expect ("set-1", R"({"ok": true, "revision": 3})");
    EXPECT_EQ (s.responsesFolder().getChildFile ("set-1.json").loadFileAsString(), firstText);
    EXPECT_EQ (s.product.applyCalls, applies);

    // The set_json above already used c1.
    s.exchange ("undo", R"({"expectedRevision": 3, "changeId": "c1"})",
                R"({"errorCode": "DUPLICATE_CHANGE", "errorMessage": "changeId has already been used"})");
    // The undo takes back only the set_json, so the name returns to Song while the product's own
    // tempo of 99 stays.
    s.exchange ("undo", R"({"expectedRevision": 3, "changeId": "u1"})",
                R"({"ok": true, "contentChanged": true, "revision": 4, "project": {"name": "Song", "tempo": 99}})");
    // Only one MCP change was there to undo.
    s.exchange ("undo", R"({"expectedRevision": 4, "changeId": "u2"})",
                R"({"errorCode": "NO_UNDO", "errorMessage": "No MCP change is available to undo"})");
    // Only the applied set and the undo gave notices; refused requests and the replay gave none.
    EXPECT_EQ (s.product.changeNotices.joinIntoString (","), "c1,u1");
}

TEST (McpPeerProcess, TheTransactionStateMachine)
{
    REQUIRE_PYTHON();
    PeerSession s;
    const juce::String project = R"("project": {"name": "T"})";

    // Preparing changes nothing yet: contentChanged is false and the project is the one from
    // before. The candidate waits in the status with nextRevision 2.
    s.exchange ("prepare_set", "{" + project + R"(, "expectedRevision": 1, "transactionId": "t1", "changeId": "c1"})",
                R"({"ok": true, "contentChanged": false, "project": {"name": "Song", "tempo": 120}})");
    s.exchange (
        "get_transaction_status", "{}",
        R"({"payload.phase": "PREPARED", "payload.transactionId": "t1", "payload.nextRevision": 2, "payload.nextJson": {"name": "T"}})");
    // While t1 is prepared, any other change is refused.
    s.exchange ("set_json", "{" + project + R"(, "expectedRevision": 1, "changeId": "c2"})",
                R"({"errorCode": "TRANSACTION_BUSY", "errorMessage": "Another MCP transaction is active"})");
    s.exchange ("finalize", R"({"transactionId": "t1"})",
                R"({"errorCode": "TRANSACTION_NOT_COMMITTED", "errorMessage": "Transaction must be committed first"})");
    s.exchange ("commit", R"({"transactionId": "t1", "changeId": "zz"})",
                R"({"errorCode": "CHANGE_ID_MISMATCH", "errorMessage": "changeId does not match the transaction"})");
    // A commit without a changeId takes the transaction's own, c1. Asked a second time, it gives
    // the same ok with revision 2.
    s.exchange ("commit", R"({"transactionId": "t1"})",
                R"({"ok": true, "contentChanged": true, "changeId": "c1", "revision": 2, "project": {"name": "T"}})");
    s.exchange ("commit", R"({"transactionId": "t1"})", R"({"ok": true, "contentChanged": true, "revision": 2})");
    s.exchange ("finalize", R"({"transactionId": "t1", "changeId": "c1"})",
                R"({"ok": true, "contentChanged": false, "project": {"name": "T"}})");
    // A transactionId cannot be reused, even after its transaction was finalized.
    s.exchange ("prepare_set", "{" + project + R"(, "expectedRevision": 2, "transactionId": "t1", "changeId": "c3"})",
                R"({"errorCode": "DUPLICATE_TRANSACTION", "errorMessage": "transactionId has already been used"})");
    // Even after finalize, rolling back t1 restores the project from before the prepare as
    // revision 3. A second rollback changes nothing.
    s.exchange ("rollback", R"({"transactionId": "t1"})",
                R"({"ok": true, "contentChanged": true, "revision": 3, "project": {"name": "Song", "tempo": 120}})");
    s.exchange ("rollback", R"({"transactionId": "t1"})", R"({"ok": true, "contentChanged": false})");

    // An abandoned commit: the bridge puts the project of before back on its own.
    s.exchange ("prepare_set", R"({"project": {"name": "Lost"}, "expectedRevision": 3, "transactionId": "t2", "changeId": "c4"})",
                R"({"ok": true})");
    s.exchange ("commit", R"({"transactionId": "t2"})", R"({"ok": true, "contentChanged": true, "revision": 4})");
    // 30000 ms later the commit of t2 is left without a finalize. The next tick puts the earlier
    // project back on its own as revision 5, records t2 with an empty error, and clears the
    // candidate.
    s.advance (30000);
    s.tick();
    s.exchange (
        "get_transaction_status", "{}",
        R"({"payload.phase": "IDLE", "payload.lastRecoveryTransactionId": "t2", "payload.lastRecoveryError": "", "payload.currentRevision": 5, "payload.currentJson": {"name": "Song", "tempo": 120}, "payload.nextJson": null})");
    s.exchange (
        "commit", R"({"transactionId": "t2"})",
        R"({"errorCode": "TRANSACTION_EXPIRED", "errorMessage": "Transaction expired after its commit; its change was rolled back"})");
    // Aborting the expired transaction succeeds and changes nothing.
    s.exchange ("abort_transaction", R"({"transactionId": "t2"})", R"({"ok": true, "contentChanged": false})");
    // An id that was never used is not found.
    s.exchange ("finalize", R"({"transactionId": "nope"})",
                R"({"errorCode": "TRANSACTION_NOT_FOUND", "errorMessage": "Transaction is not active"})");
}

TEST (McpPeerProcess, ABurstOfAThousandRequests)
{
    REQUIRE_PYTHON();
    PeerSession s;
    // The script writes 1000 requests against the harness's clock before any tick.
    ASSERT_EQ (runPeer ({ "burst", s.folder(), s.bridge().getInstanceId(), "1000", juce::String (s.now) }).exitCode, 0);
    // The bridge gets 32 ticks, each after 100 ms of clock, to answer all thousand. collect then
    // checks the answers, and any exit other than 0 fails the test.
    for (int tick = 0; tick < 32; ++tick)
    {
        s.advance (100);
        s.tick();
    }
    const auto r = runPeer ({ "collect", s.folder(), "1000" });
    EXPECT_EQ (r.exitCode, 0) << r.output;
}
