/*
 * Tests drive a file-based request and answer bridge through a harness that owns a temporary home
 * folder, a fake product and a clock the test sets by hand. The bridge makes a per-instance folder
 * under a per-user config root, publishes a presence file on a schedule, reads request JSON files
 * from its requests folder in name order and writes each answer into its responses folder. Recent
 * answers are kept in a cache bounded by count and by bytes, so a repeated request id gets the
 * same bytes without running again. Off the message thread nothing happens until the first tick,
 * so each test creates the bridge and ticks it before checking anything.
 */
#include "kit/mcp/AppDataPath.h"
#include "kit/mcp/McpCanonicalJson.h"
#include "kit/mcp/McpResponseCache.h"
#include "kit/platform/UserDataFolder.h"

#include "tests/kit/McpTestSupport.h"
#include "tests/support/FolderKeepingItsOwnModes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace DravoTest;
using zavrok::McpPluginBridge;

namespace
{
// Builds the presence text byte for byte: CRLF line ends, two-space indentation, keys in a fixed
// order and a lease that ends 15000 ms after the update time. Only the id, display name, revisions
// and time come from the caller. The product, plugin version, section name and section count are
// the values the fake product describes.
juce::String presenceGolden (const McpPluginBridge& bridge, const juce::String& displayName, juce::int64 revision,
                             const juce::String& contentRevision, juce::int64 time)
{
    return "{\r\n"
           "  \"format\": \"zavrok-mcp-instance\",\r\n"
           "  \"version\": 1,\r\n"
           "  \"instanceId\": \""
        + bridge.getInstanceId()
        + "\",\r\n"
          "  \"product\": \"Dravo\",\r\n"
          "  \"pluginVersion\": \"1.3.5\",\r\n"
          "  \"displayName\": \""
        + displayName
        + "\",\r\n"
          "  \"instanceName\": \"\",\r\n"
          "  \"roleId\": \"\",\r\n"
          "  \"instrumentId\": \"\",\r\n"
          "  \"activeSectionName\": \"Verse\",\r\n"
          "  \"sectionCount\": 2,\r\n"
          "  \"writable\": true,\r\n"
          "  \"readOnlyReason\": \"\",\r\n"
          "  \"revision\": "
        + juce::String (revision)
        + ",\r\n"
          "  \"contentRevision\": \""
        + contentRevision
        + "\",\r\n"
          "  \"updatedAtMs\": "
        + juce::String (time)
        + ",\r\n"
          "  \"leaseUntilMs\": "
        + juce::String (time + 15000)
        + "\r\n"
          "}";
}

// Runs the same canonical snapshot the bridge uses, with an empty second argument, so the expected
// contentRevision is derived from the project rather than hard-coded.
juce::String canonicalRevisionOf (const juce::var& project)
{
    zavrok::McpProjectSnapshot snapshot;
    zavrok::McpCanonicalJson::makeSnapshot (project, {}, snapshot);
    return snapshot.contentRevision;
}

// Precondition: object must already hold a DynamicObject, because getDynamicObject gives nullptr
// for any other kind of var.
void setMember (juce::var& object, const char* name, const juce::var& value) { object.getDynamicObject()->setProperty (name, value); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Instance folder, files and presence

TEST (McpBridgePresence, FirstTickCreatesOwnerOnlyFoldersAndPublishesPresenceExactly)
{
    McpBridgeHarness h;
    h.createBridge();
    const auto& id = h.bridge().getInstanceId();
    // 36 characters is the hyphenated text form of a UUID, and it must be all lower case.
    EXPECT_EQ (id.length(), 36);
    EXPECT_EQ (id, id.toLowerCase());
    EXPECT_FALSE (h.bridge().getInstanceFolder().exists()) << "not on the message thread: nothing before the first tick";

    h.tick();
    ASSERT_TRUE (h.bridge().isStarted());
    EXPECT_EQ (h.bridge().getInstanceFolder(), h.rootFolder().getChildFile (id));

    // With no display name given, the name is made from product, section and the first 8
    // characters of the id. 1 is the first revision.
    const auto expected
        = presenceGolden (h.bridge(), "Dravo - Verse - " + id.substring (0, 8), 1, canonicalRevisionOf (h.product.project), h.now);
    EXPECT_EQ (h.presenceFile().loadFileAsString(), expected);

    // Walks up from the requests folder and stops before the config folder, so every folder the
    // bridge created on the way must be owner-only (0700).
    for (auto folder = h.requestsFolder(); folder != h.home.configFolder(); folder = folder.getParentDirectory())
        EXPECT_EQ (modeText (folder), "700") << folder.getFullPathName();
    EXPECT_EQ (modeText (h.responsesFolder()), "700");
    EXPECT_EQ (modeText (h.presenceFile()), "600");
    // findFiles does not count folders, so requests and responses are left out and the one file
    // counted is presence.json.
    EXPECT_EQ (h.bridge().getInstanceFolder().findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file left";
}

TEST (McpBridgePresence, RefreshesEveryFiveSecondsWithAFifteenSecondLease)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto first = juce::JSON::parse (h.presenceFile().loadFileAsString());

    // At 4999 ms after the first publish the presence is not rewritten: updatedAtMs stays the
    // same.
    h.advance (4999);
    h.tick();
    EXPECT_EQ (juce::JSON::parse (h.presenceFile().loadFileAsString())["updatedAtMs"], first["updatedAtMs"]);

    // At exactly 5000 ms it is rewritten. Starting at time t, the lease moves from t + 15000 to t
    // + 20000, a step of 5000, and it stays 15000 ahead of the new update time.
    h.advance (1);
    h.tick();
    const auto second = juce::JSON::parse (h.presenceFile().loadFileAsString());
    EXPECT_EQ ((juce::int64) second["leaseUntilMs"] - (juce::int64) first["leaseUntilMs"], 5000);
    EXPECT_EQ ((juce::int64) second["leaseUntilMs"] - (juce::int64) second["updatedAtMs"], 15000);
}

TEST (McpBridgePresence, DisplayNameAndReadOnlyReasonAreNormalised)
{
    struct Case
    {
        const char* product;
        const char* section;
        const char* displayName;
        bool writable;
        const char* reason;
        const char* expectedName;
        const char* expectedReason;
    };
    // Rows in order: the generated name ignores a reason while writable; surrounding spaces are
    // trimmed and a blank section drops out of the name; an empty product becomes "Plugin";
    // read-only with no reason gets INSTANCE_READ_ONLY; a given reason is kept as it is.
    const Case cases[] = {
        { "Dravo", "Verse", "", true, "ignored", "Dravo - Verse - #", "" },
        { " Dravo ", "  ", "   ", true, "", "Dravo - #", "" },
        { "", "", "", true, "", "Plugin - #", "" },
        { "Dravo", "Verse", "My Drums", false, "", "My Drums", "INSTANCE_READ_ONLY" },
        { "Dravo", "Verse", "x", false, "INSTANCE_BUSY: rendering", "x", "INSTANCE_BUSY: rendering" },
    };

    for (const auto& c : cases)
    {
        McpBridgeHarness h;
        h.product.description.product = c.product;
        h.product.description.activeSectionName = c.section;
        h.product.description.displayName = c.displayName;
        h.product.description.writable = c.writable;
        h.product.description.readOnlyReason = c.reason;
        // A negative section count is sent out as 0 in every row.
        h.product.description.sectionCount = -3;
        h.createBridge();
        h.tick();

        const auto presence = juce::JSON::parse (h.presenceFile().loadFileAsString());
        // '#' marks where the first 8 characters of the instance id go, because the id is only
        // known after the bridge is created.
        const auto expectedName = juce::String (c.expectedName).replace ("#", h.bridge().getInstanceId().substring (0, 8));
        EXPECT_EQ (presence["displayName"].toString(), expectedName);
        EXPECT_EQ (presence["readOnlyReason"].toString(), juce::String (c.expectedReason));
        // Trimming applies only to the display name: " Dravo " appears trimmed in the name but
        // untouched in the product field.
        EXPECT_EQ (presence["product"].toString(), juce::String (c.product)) << "product goes out unchanged";
        EXPECT_EQ ((int) presence["sectionCount"], 0);
    }
}

TEST (McpBridgePresence, OversizedPresenceKeepsTheOldFileAndReportsTheLimit)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto before = h.presenceFile().loadFileAsString();

    // 4194304 characters alone is 4 MB, so the whole presence text goes over the limit once the
    // other fields are added.
    h.product.description.instanceName = juce::String::repeatedString ("n", 4194304);
    // 5000 ms makes the next publish due, so this tick really tries to write the oversized
    // presence.
    h.advance (5000);
    h.tick();
    EXPECT_EQ (h.presenceFile().loadFileAsString(), before);
    EXPECT_EQ (h.bridge().getLastError(), "MCP JSON output exceeds the 4 MB limit");
}

TEST (McpBridgeStart, MissingCallbacksKeepTheBridgeStoppedWithTheirText)
{
    struct Case
    {
        int missing;
        const char* text;
    };
    // missing is an index that selects which of the four callbacks is set to null: 0 export, 1
    // validate, 2 apply, 3 describe.
    const Case cases[] = { { 0, "Missing MCP exportJson callback" },
                           { 1, "Missing MCP validateJson callback" },
                           { 2, "Missing MCP applyJson callback" },
                           { 3, "Missing MCP describe callback" } };
    for (const auto& c : cases)
    {
        TemporaryHome home;
        FakeProduct product;
        auto config = product.makeConfig();
        if (c.missing == 0)
            config.exportJson = nullptr;
        if (c.missing == 1)
            config.validateJson = nullptr;
        if (c.missing == 2)
            config.applyJson = nullptr;
        if (c.missing == 3)
            config.describe = nullptr;
        juce::int64 now = 1000;
        // With Ticking::byCaller the test calls timerCallback itself, and that call is the first
        // start attempt.
        McpPluginBridge bridge (
            config, [&] { return now; }, McpPluginBridge::Ticking::byCaller);
        bridge.timerCallback();
        EXPECT_FALSE (bridge.isStarted());
        EXPECT_EQ (bridge.getLastError(), juce::String (c.text));
        // The callbacks are checked before any folder is made, so a bad config leaves nothing on
        // disk.
        EXPECT_FALSE (bridge.getInstanceFolder().exists());
    }
}

TEST (McpBridgeStart, RetriesEverySecondUntilTheFolderCanBeMade)
{
    McpBridgeHarness h;
    h.createBridge();
    // A plain file where the "ZAVROK" folder belongs makes the folder impossible to create
    // (permissions would not bind for a test run as root).
    const auto blocker = h.home.configFolder().getChildFile ("ZAVROK");
    ASSERT_TRUE (blocker.replaceWithText ("in the way"));

    h.tick();
    EXPECT_FALSE (h.bridge().isStarted());
    // Why before where: a notice cut short keeps the why.
    EXPECT_EQ (h.bridge().getLastError(),
               "Could not create MCP bridge folder: not a folder: " + blocker.getFullPathName() + " (making "
                   + h.rootFolder().getFullPathName() + ")");
    // A failed start never reaches the product, so no export is made for the presence.
    EXPECT_EQ (h.product.exportCalls, 0);

    ASSERT_TRUE (blocker.deleteFile());
    // The retry is measured from the failed attempt: 999 ms later is still too early, and 1000 ms
    // is the first moment it tries again.
    h.advance (999);
    h.tick();
    EXPECT_FALSE (h.bridge().isStarted()) << "the next attempt waits 1000 ms";
    h.advance (1);
    h.tick();
    EXPECT_TRUE (h.bridge().isStarted());
    // A successful start clears the error left by the earlier failure.
    EXPECT_EQ (h.bridge().getLastError(), "");
}

TEST (McpBridgeStart, WithoutAPerUserFolderNothingIsWritten)
{
    TemporaryHome home;
    FakeProduct product;
    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("HOME", "/", 1);
    // With no XDG_CONFIG_HOME and HOME set to "/", no per-user config folder can be found, so the
    // start fails before anything is created.
    McpPluginBridge bridge (
        product.makeConfig(), [] { return (juce::int64) 5000; }, McpPluginBridge::Ticking::byCaller);
    bridge.timerCallback();
    EXPECT_FALSE (bridge.isStarted());
    EXPECT_TRUE (bridge.getLastError().startsWith ("Could not create MCP bridge folder: No per-user folder is available"))
        << bridge.getLastError();
    EXPECT_FALSE (bridge.getInstanceFolder().exists());
    EXPECT_EQ (product.exportCalls, 0);
}

// On a file system that refuses every change of mode (a CIFS share, bindfs --chmod-deny), the
// folders the bridge makes are already owner-writable: it asks for no change, starts and answers.
TEST (McpBridgeStart, StartsWhereTheFileSystemRefusesEveryChangeOfMode)
{
    McpBridgeHarness h;
    const auto source = h.home.folder().getChildFile ("kept");
    ASSERT_TRUE (source.createDirectory());
    // The source is made owner-only before it is mounted, so the folders seen through the mount
    // already have the modes the bridge wants.
    ASSERT_EQ (::chmod (source.getFullPathName().toRawUTF8(), 0700), 0);
    const auto config = h.home.configFolder().getChildFile ("ZAVROK");
    ASSERT_TRUE (config.createDirectory());
    DravoTest::FolderKeepingItsOwnModes folder (source, config);
    if (! folder.isMounted())
        GTEST_SKIP() << "needs root, FUSE and bindfs (tools/install-deps.sh)";

    // The bridge is created only after the mount, so it makes its folders inside the view that
    // refuses changes of mode.
    h.createBridge();
    h.tick();
    EXPECT_TRUE (h.bridge().isStarted()) << h.bridge().getLastError();
    EXPECT_EQ (h.bridge().getLastError(), juce::String());
    // A full get_json round trip shows the bridge both started and can read requests and write
    // answers through that mount.
    EXPECT_TRUE ((bool) h.send (h.makeRequest (h.nextId(), "get_json"))["ok"]);
    // Destroyed explicitly so the bridge removes its folder while the mount is still there.
    // Otherwise folder, declared after h, would be destroyed, and unmounted, first.
    h.destroyBridge();
}

TEST (McpBridgeStart, OnTheMessageThreadTheConstructorStartsAtOnce)
{
    TemporaryHome home;
    FakeProduct product;
    // Creating the MessageManager makes this thread the message thread, so the constructor starts
    // the bridge itself with no tick.
    juce::MessageManager::getInstance();
    {
        McpPluginBridge bridge (
            product.makeConfig(), [] { return (juce::int64) 5000; }, McpPluginBridge::Ticking::byCaller);
        EXPECT_TRUE (bridge.isStarted());
        EXPECT_TRUE (bridge.getInstanceFolder().getChildFile ("presence.json").existsAsFile());
    }
    // Deleting the instance keeps later tests off the message thread, where they expect nothing to
    // happen before the first tick.
    juce::MessageManager::deleteInstance();
}

TEST (McpBridgeStart, ResponsesFolderThatIsAFileOrALinkStopsTheStart)
{
    for (const bool asLink : { false, true })
    {
        McpBridgeHarness h;
        h.createBridge();
        const auto instance = h.bridge().getInstanceFolder();
        // The instance folder is made by hand before the first tick, so the bridge finds a bad
        // responses entry inside its own folder.
        ASSERT_TRUE (instance.createDirectory());
        const auto responses = instance.getChildFile ("responses");
        const auto elsewhere = h.home.folder().getChildFile ("elsewhere");
        ASSERT_TRUE (elsewhere.createDirectory());
        if (asLink)
            ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), responses.getFullPathName().toRawUTF8()), 0);
        else
            ASSERT_TRUE (responses.replaceWithText ("x"));

        ASSERT_TRUE (instance.getChildFile ("requests").createDirectory());
        // The request is written before the tick to show that a failed start never reads or
        // removes it.
        h.writeRequestText ("r1.json", "{}");
        h.tick();
        EXPECT_FALSE (h.bridge().isStarted());
        // The two cases give different errors: a link reports "not a real directory" and a plain
        // file reports "not a folder".
        const auto expected = asLink ? "MCP bridge path is not a real directory: " + responses.getFullPathName()
                                     : "Could not create MCP bridge folder: not a folder: " + responses.getFullPathName();
        EXPECT_TRUE (h.bridge().getLastError().startsWith (expected)) << h.bridge().getLastError();
        EXPECT_TRUE (h.requestsFolder().getChildFile ("r1.json").existsAsFile()) << "no request is read";
        // Nothing may be written through the link into the folder it points at.
        EXPECT_EQ (elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
}

TEST (McpBridgeLifecycle, DestructionRemovesOnlyItsOwnFolder)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto instance = h.bridge().getInstanceFolder();
    // A sibling instance under the same root must survive the destruction.
    const auto other = h.rootFolder().getChildFile ("other-instance");
    ASSERT_TRUE (other.getChildFile ("presence.json").create());
    // A broken, unanswered request inside the bridge's own folder is removed along with the
    // folder.
    h.writeRequestText ("left.json", "{");

    h.destroyBridge();
    EXPECT_FALSE (instance.exists());
    EXPECT_TRUE (h.rootFolder().isDirectory());
    EXPECT_TRUE (other.getChildFile ("presence.json").existsAsFile());
}

TEST (McpBridgeLifecycle, DestructionDoesNotFollowALinkInsideTheFolder)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto precious = h.home.folder().getChildFile ("precious");
    ASSERT_TRUE (precious.getChildFile ("keep.txt").create());
    // The link sits in requests and points outside the instance folder. Removing the folder must
    // delete only the link, never the files it points at.
    const auto link = h.bridge().getInstanceFolder().getChildFile ("requests/link");
    ASSERT_EQ (::symlink (precious.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    h.destroyBridge();
    EXPECT_TRUE (precious.getChildFile ("keep.txt").existsAsFile());
}

TEST (McpAppDataPath, SplitsOnBothSeparatorsAndSkipsEmptyTokens)
{
    TemporaryHome home;
    // Slash and backslash both separate names, and the empty names from leading, trailing and
    // doubled separators are skipped.
    EXPECT_EQ (zavrok::appDataPath ("/ZAVROK\\MCP//bridge/"), home.configFolder().getChildFile ("ZAVROK/MCP/bridge"));
    // An empty path gives the config folder itself.
    EXPECT_EQ (zavrok::appDataPath (""), home.configFolder());
    ::unsetenv ("XDG_CONFIG_HOME");
    ::setenv ("HOME", "relative", 1);
    // A relative HOME does not count as a per-user folder, so the result is the default, empty
    // juce::File.
    EXPECT_EQ (zavrok::appDataPath ("ZAVROK/MCP"), juce::File()) << "no per-user folder: nothing below the root";
}

// ---------------------------------------------------------------------------------------------
// Requests and responses

TEST (McpBridgeResponses, GetJsonAnswerHasTheExactEnvelope)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    h.send (h.makeRequest ("g1", "get_json"));

    const auto rev = canonicalRevisionOf (h.product.project);
    // The whole answer is compared as text, so key order, CRLF line ends, the empty changeId,
    // revision 1 and the way an empty payload object is laid out are all fixed.
    const juce::String golden = "{\r\n"
                                "  \"format\": \"zavrok-mcp-response\",\r\n"
                                "  \"version\": 1,\r\n"
                                "  \"requestId\": \"g1\",\r\n"
                                "  \"instanceId\": \""
        + h.bridge().getInstanceId()
        + "\",\r\n"
          "  \"operation\": \"get_json\",\r\n"
          "  \"ok\": true,\r\n"
          "  \"revision\": 1,\r\n"
          "  \"contentRevision\": \""
        + rev
        + "\",\r\n"
          "  \"contentChanged\": false,\r\n"
          "  \"changeId\": \"\",\r\n"
          "  \"project\": {\r\n"
          "    \"name\": \"Song\",\r\n"
          "    \"tempo\": 120\r\n"
          "  },\r\n"
          "  \"payload\": {\r\n"
          "  },\r\n"
          "  \"errorCode\": \"\",\r\n"
          "  \"errorMessage\": \"\"\r\n"
          "}";
    EXPECT_EQ (h.readResponseText ("g1"), golden);
    // An answered request file is removed, and its answer is written owner-only (0600).
    EXPECT_FALSE (h.requestsFolder().getChildFile ("g1.json").exists());
    EXPECT_EQ (modeText (h.responsesFolder().getChildFile ("g1.json")), "600");
}

namespace
{
// One row of the request table: mutate breaks one rule of an otherwise valid get_json request, and
// the remaining fields give the error code, the message and the operation the answer must report.
struct RequestCheck
{
    const char* name;
    std::function<void (juce::var&, juce::int64 now)> mutate;
    const char* code;
    const char* message;
    const char* operation; // expected "operation" of the answer
};

// The rows follow the order the checks run in. Answers to failures found before the operation is
// read (object, format, version, id, instance) report an empty operation. An unsupported operation
// is echoed back, and every later failure reports the operation. Version must be the integer 1, so
// 1.0 and "1" are refused.
const RequestCheck requestChecks[] = {
    { "not an object", [] (juce::var& r, juce::int64) { r = juce::var (juce::Array<juce::var> { 1 }); }, "INVALID_REQUEST",
      "Request is not a JSON object", "" },
    { "format", [] (juce::var& r, juce::int64) { setMember (r, "format", "zavrok-mcp-other"); }, "UNSUPPORTED_FORMAT",
      "Unsupported MCP request format", "" },
    { "version 2", [] (juce::var& r, juce::int64) { setMember (r, "version", 2); }, "UNSUPPORTED_VERSION",
      "Unsupported MCP request version", "" },
    { "version 1.0", [] (juce::var& r, juce::int64) { setMember (r, "version", 1.0); }, "UNSUPPORTED_VERSION",
      "Unsupported MCP request version", "" },
    { "version text", [] (juce::var& r, juce::int64) { setMember (r, "version", "1"); }, "UNSUPPORTED_VERSION",
      "Unsupported MCP request version", "" },
    { "requestId number", [] (juce::var& r, juce::int64) { setMember (r, "requestId", 5); }, "INVALID_REQUEST", "Request ID is invalid",
      "" },
    { "requestId with dot", [] (juce::var& r, juce::int64) { setMember (r, "requestId", "a.b"); }, "INVALID_REQUEST",
      "Request ID is invalid", "" },
    { "instance", [] (juce::var& r, juce::int64) { setMember (r, "instanceId", "someone-else"); }, "WRONG_INSTANCE",
      "Request targets a different plugin instance", "" },
    { "operation", [] (juce::var& r, juce::int64) { setMember (r, "operation", "format_disk"); }, "UNSUPPORTED_OPERATION",
      "Unsupported MCP operation", "format_disk" },
    { "created 0", [] (juce::var& r, juce::int64) { setMember (r, "createdAtMs", 0); }, "INVALID_REQUEST", "Request timestamps are invalid",
      "get_json" },
    { "created as exponent", [] (juce::var& r, juce::int64) { setMember (r, "createdAtMs", 1.7e12); }, "INVALID_REQUEST",
      "Request timestamps are invalid", "get_json" },
    { "expires before created",
      [] (juce::var& r, juce::int64 now) {
          // expiresAtMs is one millisecond before createdAtMs, so the pair is inconsistent even
          // though neither value is in the past.
          setMember (r, "expiresAtMs", now - 1);
          setMember (r, "createdAtMs", now);
      },
      "INVALID_REQUEST", "Request timestamps are invalid", "get_json" },
    { "created 5001 ahead",
      [] (juce::var& r, juce::int64 now) {
          // Creation may be at most 5000 ms ahead of the bridge's clock (see
          // AcceptsTheBoundariesOfTime), so 5001 ms ahead is refused.
          setMember (r, "createdAtMs", now + 5001);
          setMember (r, "expiresAtMs", now + 9000);
      },
      "INVALID_REQUEST", "Request creation time is in the future", "get_json" },
    { "expires now",
      [] (juce::var& r, juce::int64 now) {
          // An expiry equal to now already counts as expired: created 10 ms ago, expiring at now,
          // is refused.
          setMember (r, "createdAtMs", now - 10);
          setMember (r, "expiresAtMs", now);
      },
      "REQUEST_EXPIRED", "Request has expired", "get_json" },
    { "expectedRevision 0", [] (juce::var& r, juce::int64) { setMember (r, "expectedRevision", 0); }, "INVALID_REQUEST",
      "expectedRevision is invalid", "get_json" },
    { "expectedRevision text", [] (juce::var& r, juce::int64) { setMember (r, "expectedRevision", "1"); }, "INVALID_REQUEST",
      "expectedRevision is invalid", "get_json" },
    { "payload array", [] (juce::var& r, juce::int64) { setMember (r, "payload", juce::var (juce::Array<juce::var>())); },
      "INVALID_REQUEST", "payload must be a JSON object", "get_json" },
    { "transactionId", [] (juce::var& r, juce::int64) { setMember (r, "transactionId", "t 1"); }, "INVALID_REQUEST",
      "transactionId is invalid", "get_json" },
    { "changeId", [] (juce::var& r, juce::int64) { setMember (r, "changeId", juce::String::repeatedString ("c", 129)); }, "INVALID_REQUEST",
      "changeId is invalid", "get_json" },
    { "validate without project",
      [] (juce::var& r, juce::int64) {
          // A string project is refused: validate_json needs a project that is an object.
          setMember (r, "operation", "validate_json");
          setMember (r, "project", "x");
      },
      "INVALID_REQUEST", "This operation requires a project object", "validate_json" },
    { "set_json without revision",
      [] (juce::var& r, juce::int64) {
          // The project itself is valid, but set_json also needs expectedRevision, and the test
          // request does not carry one.
          setMember (r, "operation", "set_json");
          setMember (r, "project", makeProject ({}));
      },
      "INVALID_REQUEST", "This operation requires expectedRevision", "set_json" },
    { "commit without transaction", [] (juce::var& r, juce::int64) { setMember (r, "operation", "commit"); }, "INVALID_REQUEST",
      "This operation requires transactionId", "commit" },
    { "undo without change",
      [] (juce::var& r, juce::int64) {
          setMember (r, "operation", "undo");
          setMember (r, "expectedRevision", 1);
          // The test loop gives every request changeId "kept-out" before mutate runs, so this row
          // has to remove it to reach the undo check.
          r.getDynamicObject()->removeProperty ("changeId");
      },
      "INVALID_REQUEST", "This operation requires changeId", "undo" },
    { "product without payload", [] (juce::var& r, juce::int64) { setMember (r, "operation", "dravo_list_output_profiles"); },
      "INVALID_REQUEST", "This operation requires a payload object", "dravo_list_output_profiles" },
};
} // namespace

TEST (McpBridgeRequests, EveryCheckAnswersWithItsCodeAndMessage)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();

    for (const auto& c : requestChecks)
    {
        const auto id = h.nextId();
        auto request = h.makeRequest (id, "get_json");
        // Set on every request so the check at the end can show that a refused request never
        // echoes its changeId.
        setMember (request, "changeId", "kept-out");
        // mutate runs after the defaults so a row can also replace the whole request or remove
        // members from it.
        c.mutate (request, h.now);
        h.writeRequestText (id + ".json", juce::JSON::toString (request));
        h.tick();

        const auto response = h.readResponse (id);
        ASSERT_TRUE (response.isObject()) << c.name;
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code)) << c.name;
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message)) << c.name;
        EXPECT_EQ (response["operation"].toString(), juce::String (c.operation)) << c.name;
        EXPECT_EQ (response["requestId"].toString(), id) << c.name;
        EXPECT_EQ (response["instanceId"].toString(), h.bridge().getInstanceId()) << c.name;
        EXPECT_FALSE ((bool) response["ok"]) << c.name;
        EXPECT_EQ (response["changeId"].toString(), "") << c.name;
        EXPECT_TRUE (response["project"].isVoid()) << c.name;
        EXPECT_FALSE (h.requestsFolder().getChildFile (id + ".json").exists()) << c.name;
    }
    // None of the refused requests reached the product's apply callback.
    EXPECT_EQ (h.product.applyCalls, 0);
}

TEST (McpBridgeRequests, AcceptsTheBoundariesOfTime)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    auto request = h.makeRequest ("ahead", "get_json");
    // Creation exactly 5000 ms ahead is accepted, and the expiry 1 ms after that is still in the
    // future.
    setMember (request, "createdAtMs", h.now + 5000);
    setMember (request, "expiresAtMs", h.now + 5001);
    EXPECT_TRUE ((bool) h.send (request)["ok"]);

    auto statusWithout = h.makeRequest ("status", "get_transaction_status");
    EXPECT_TRUE ((bool) h.send (statusWithout)["ok"]) << "get_transaction_status needs no transactionId";
}

TEST (McpBridgeRequests, IdsThatDoNotMatchTheFileName)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();

    // x.y.json with a valid id inside: answered under that id.
    auto named = h.makeRequest ("inside", "get_json");
    // The file name x.y does not match the valid id "inside", so the refusal is written under the
    // id taken from inside the file.
    h.writeRequestText ("x.y.json", juce::JSON::toString (named));
    // x.z.json with the file's own (invalid) id: answered under a fresh UUID.
    auto invalid = h.makeRequest ("x.z", "get_json");
    // Here the id inside, "x.z", is itself invalid because of the dot, so there is no usable name
    // and the answer goes under a fresh UUID.
    h.writeRequestText ("x.z.json", juce::JSON::toString (invalid));
    h.tick();

    EXPECT_EQ (h.readResponse ("inside")["errorMessage"].toString(), "Request filename must match requestId");
    const auto files = h.responsesFolder().findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_EQ (files.size(), 2);
    for (const auto& f : files)
    {
        if (f.getFileName() == "inside.json")
            continue;
        EXPECT_EQ (f.getFileNameWithoutExtension().length(), 36);
        const auto response = juce::JSON::parse (f.loadFileAsString());
        EXPECT_EQ (response["errorMessage"].toString(), "Request ID is invalid");
        // The fresh UUID is both the file name and the requestId in the answer, so a reader can
        // match the two.
        EXPECT_EQ (response["requestId"].toString(), f.getFileNameWithoutExtension());
    }
    EXPECT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

// An id may be 128 characters long: such a request is answered under its own name, also with a
// change id of that length; one character more is refused and answered under a fresh id.
TEST (McpBridgeRequests, IdsOfTheLongestLengthAreAnsweredAndOneMoreIsRefused)
{
    StartedBridge h;
    // 127 + 1 = 128 characters. The final upper-case letter shows case is allowed in an id.
    const auto longest = juce::String::repeatedString ("a", 127) + "Z";
    const auto tooLong = longest + "9";

    auto request = h.makeRequest (longest, "get_json");
    setMember (request, "changeId", juce::String::repeatedString ("c", 128));
    const auto answered = h.send (request);
    EXPECT_EQ (answered["ok"], juce::var (true)) << answered["errorMessage"].toString();
    EXPECT_EQ (answered["requestId"].toString(), longest);
    EXPECT_FALSE (h.requestsFolder().getChildFile (longest + ".json").exists());

    h.writeRequest (h.makeRequest (tooLong, "get_json"));
    h.tick();
    const auto files = h.responsesFolder().findChildFiles (juce::File::findFiles, false, "*.json");
    // Two answers: one under the 128-character id and one under a fresh UUID for the 129-character
    // request.
    ASSERT_EQ (files.size(), 2);
    for (const auto& f : files)
    {
        if (f.getFileNameWithoutExtension() == longest)
            continue;
        EXPECT_EQ (f.getFileNameWithoutExtension().length(), 36);
        const auto response = juce::JSON::parse (f.loadFileAsString());
        EXPECT_EQ (response["errorCode"].toString(), "INVALID_REQUEST");
        EXPECT_EQ (response["errorMessage"].toString(), "Request ID is invalid");
    }
    EXPECT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (McpBridgeRequests, BadFilesAreAnsweredAndNeverCrash)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();

    struct Case
    {
        const char* id;
        juce::String text;
        const char* code;
        const char* message;
    };
    // empty: no bytes at all. deep: 200000 unclosed arrays. deepobject: 1000 nested objects that
    // are complete. toolarge: 4194305 bytes, one over 4 MB, which gets its own code rather than a
    // parse error.
    const Case cases[] = {
        { "empty", "", "INVALID_REQUEST", "Request file is empty" },
        { "malformed", "{\"format\": ", "INVALID_REQUEST", "Request is not a JSON object" },
        { "deep", juce::String::repeatedString ("[", 200000), "INVALID_REQUEST", "Request is not a JSON object" },
        { "deepobject", juce::String::repeatedString ("{\"a\":", 1000) + "1" + juce::String::repeatedString ("}", 1000), "INVALID_REQUEST",
          "Request is not a JSON object" },
        { "toolarge", juce::String::repeatedString (" ", 4194305), "MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit" },
    };
    for (const auto& c : cases)
        h.writeRequestText (juce::String (c.id) + ".json", c.text);
    // A FIFO named like a request has no writer. The expected answer shows it is treated as text
    // that does not parse, not as an empty or oversized file.
    ASSERT_EQ (::mkfifo (h.requestsFolder().getChildFile ("pipe.json").getFullPathName().toRawUTF8(), 0600), 0);
    // Raw bytes that are not a JSON object; the bridge must still answer them with a parse error.
    const char rawBytes[] = { '\xff', '\xfe', 0, '{', '\xc0', '\x80', '}' };
    ASSERT_TRUE (h.requestsFolder().getChildFile ("binary.json").replaceWithData (rawBytes, sizeof (rawBytes)));
    h.tick();
    EXPECT_EQ (h.readResponse ("binary")["errorMessage"].toString(), "Request is not a JSON object");
    EXPECT_EQ (h.readResponse ("pipe")["errorMessage"].toString(), "Request is not a JSON object") << "a pipe is never waited on";

    for (const auto& c : cases)
    {
        const auto response = h.readResponse (c.id);
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code)) << c.id;
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message)) << c.id;
        // Every one of these fails before an operation is read, so the answers report an empty
        // operation.
        EXPECT_EQ (response["operation"].toString(), "") << c.id;
    }
    EXPECT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);
}

TEST (McpBridgeRequests, ARequestOfExactlyFourMegabytesIsRead)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    auto text = juce::JSON::toString (h.makeRequest ("big", "get_json"), true);
    // The closing brace is dropped, spaces are added and the brace is put back, giving exactly
    // 4194304 bytes. Together with the 4194305-byte case above this shows the limit is inclusive.
    text = text.dropLastCharacters (1) + juce::String::repeatedString (" ", 4194304 - (int) text.getNumBytesAsUTF8()) + "}";
    ASSERT_EQ ((int) text.getNumBytesAsUTF8(), 4194304);
    h.writeRequestText ("big.json", text);
    h.tick();
    EXPECT_TRUE ((bool) h.readResponse ("big")["ok"]);
}

TEST (McpBridgeRequests, SymbolicLinksAreAnsweredAndOnlyTheLinkIsRemoved)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto target = h.home.folder().getChildFile ("target.json");
    ASSERT_TRUE (target.replaceWithText (juce::JSON::toString (h.makeRequest ("r1", "get_json"))));
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), h.requestsFolder().getChildFile ("r1.json").getFullPathName().toRawUTF8()),
               0);
    h.tick();

    const auto response = h.readResponse ("r1");
    EXPECT_EQ (response["errorCode"].toString(), "INVALID_REQUEST");
    EXPECT_EQ (response["errorMessage"].toString(), "Request files cannot be symbolic links");
    // The link is removed (no file and no link remains) while the file it pointed at is untouched.
    EXPECT_FALSE (h.requestsFolder().getChildFile ("r1.json").existsAsFile());
    EXPECT_FALSE (zavrok::platform::isSymbolicLink (h.requestsFolder().getChildFile ("r1.json")));
    EXPECT_TRUE (target.existsAsFile());
}

TEST (McpBridgeRequests, AnsweredInNameOrderThirtyTwoPerTick)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    juce::StringArray seen;
    // Each product request records its tag, which shows the order in which the requests ran.
    h.product.productResource = [&] (const juce::String&, const juce::var& payload, McpPluginBridge::ProductResourceResponse&) {
        seen.add (payload["tag"].toString());
        return juce::Result::ok();
    };
    for (const char* name : { "b1", "B", "a" })
    {
        auto request = h.makeRequest (name, "dravo_list_output_profiles");
        setMember (request, "payload", makeProject ({ { "tag", name } }));
        h.writeRequest (request);
    }
    h.writeRequestText ("notes.txt", "not a request");
    h.writeRequestText ("UPPER.JSON", juce::JSON::toString (h.makeRequest ("UPPER", "get_json")));
    h.tick();
    // Name order compares bytes, and upper case sorts before lower case: "B" comes before "a",
    // which comes before "b1".
    EXPECT_EQ (seen.joinIntoString (","), "B,a,b1");
    // Only .json files are requests: a .txt file is left where it is.
    EXPECT_TRUE (h.requestsFolder().getChildFile ("notes.txt").existsAsFile());
    EXPECT_TRUE ((bool) h.readResponse ("UPPER")["ok"]) << "the extension is compared without regard to case";

    // n00 to n39. Zero padding makes name order match numeric order, so the first tick answers
    // exactly n00 to n31.
    for (int i = 0; i < 40; ++i)
        h.writeRequest (h.makeRequest ("n" + juce::String (i).paddedLeft ('0', 2), "get_json"));
    h.tick();
    EXPECT_EQ (h.responsesFolder().getNumberOfChildFiles (juce::File::findFiles, "n*.json"), 32);
    EXPECT_TRUE (h.responsesFolder().getChildFile ("n31.json").existsAsFile());
    EXPECT_FALSE (h.responsesFolder().getChildFile ("n32.json").existsAsFile());
    // The second tick answers the 8 left over, for 40 in all.
    h.tick();
    EXPECT_EQ (h.responsesFolder().getNumberOfChildFiles (juce::File::findFiles, "n*.json"), 40);
}

TEST (McpBridgeRequests, ABurstOfAThousandIsAnsweredInOrderWithoutLossOrDuplicates)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    juce::StringArray executed;
    h.product.productResource = [&] (const juce::String&, const juce::var& payload, McpPluginBridge::ProductResourceResponse&) {
        executed.add (payload["tag"].toString());
        return juce::Result::ok();
    };
    juce::StringArray ids;
    for (int i = 0; i < 1000; ++i)
    {
        ids.add ("burst-" + juce::String (i).paddedLeft ('0', 4));
        auto request = h.makeRequest (ids[i], "dravo_list_output_profiles");
        setMember (request, "payload", makeProject ({ { "tag", ids[i] } }));
        h.writeRequest (request);
    }

    // 32 per tick: after tick t there are min(1000, 32 × t) answers. Tick 31 reaches 992, and tick
    // 32 answers the last 8.
    for (int tick = 1; tick <= 32; ++tick)
    {
        h.advance (100);
        h.tick();
        const int answered = h.responsesFolder().getNumberOfChildFiles (juce::File::findFiles, "burst-*.json");
        ASSERT_EQ (answered, juce::jmin (1000, tick * 32)) << "tick " << tick;
        // Name order means the answered ones are always burst-0000 up to the count minus one, with
        // no gaps.
        const auto last = "burst-" + juce::String (answered - 1).paddedLeft ('0', 4);
        ASSERT_TRUE (h.responsesFolder().getChildFile (last + ".json").existsAsFile());
        ASSERT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 1000 - answered);
    }
    for (const auto& id : ids)
        ASSERT_EQ (h.readResponse (id)["requestId"].toString(), id);
    // Every id was executed once and in name order, so no request was lost, run twice or run out
    // of order.
    EXPECT_EQ (executed, ids) << "each executed once, in name order";

    h.advance (100);
    // One more tick finds no request files and runs nothing.
    h.tick();
    EXPECT_EQ (executed.size(), 1000);
}

TEST (McpBridgeRequests, ARepeatedRequestIsAnsweredFromTheCacheWithoutRunningAgain)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto first = h.setJson (makeProject ({ { "name", "Changed" } }), 1, "c1");
    ASSERT_TRUE ((bool) first["ok"]);
    // req-000001 is the id the harness gave the first setJson request.
    const auto firstText = h.readResponseText ("req-000001");
    const int applies = h.product.applyCalls;

    // While the first answer is still there, the repeated file is removed unanswered.
    h.writeRequestText ("req-000001.json", "{ not even json");
    h.tick();
    EXPECT_FALSE (h.requestsFolder().getChildFile ("req-000001.json").exists());
    EXPECT_EQ (h.readResponseText ("req-000001"), firstText);

    // Once the server took the answer away, the same id gets the same bytes again.
    h.product.setMember ("name", "Edited by the user");
    h.responsesFolder().getChildFile ("req-000001.json").deleteFile();
    // The garbage content shows the cached answer is found by the file name alone.
    h.writeRequestText ("req-000001.json", "{ not even json");
    h.advance (100);
    h.tick();
    EXPECT_EQ (h.readResponseText ("req-000001"), firstText);
    EXPECT_EQ (h.product.applyCalls, applies);
}

// The bridge keeps the answers of the last 256 requests: an id asked again after 255 others is
// the oldest still kept and is answered from memory; after 256 others it has gone and runs again.
TEST (McpBridgeRequests, TheAnswersOfTheLast256RequestsAreKept)
{
    struct Case
    {
        int between;
        int runsOfTheRepeat;
    };
    // The cache holds 256 answers. The repeat after 255 others is still kept, and after 256 others
    // it has been dropped and runs again.
    const Case cases[] = { { 255, 0 }, { 256, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.between) + " requests in between");
        McpBridgeHarness h;
        h.createBridge();
        h.tick();
        juce::StringArray executed;
        h.product.productResource = [&] (const juce::String&, const juce::var& payload, McpPluginBridge::ProductResourceResponse&) {
            executed.add (payload["tag"].toString());
            return juce::Result::ok();
        };
        auto send = [&] (const juce::String& id) {
            auto request = h.makeRequest (id, "dravo_list_output_profiles");
            setMember (request, "payload", makeProject ({ { "tag", id } }));
            h.writeRequest (request);
        };
        // Ticks until the requests folder is empty, up to 20 ticks. At 32 per tick the 257
        // requests of the larger case need 9 ticks.
        auto answerAll = [&] {
            for (int tick = 0; tick < 20 && h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles) > 0; ++tick)
            {
                h.advance (100);
                h.tick();
            }
            ASSERT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 0) << "every request answered";
        };

        send ("repeated");
        answerAll();
        const auto firstText = h.readResponseText ("repeated");
        // Without this the repeat would be dropped unanswered, because its old answer would still
        // be in the folder.
        ASSERT_TRUE (h.responsesFolder().getChildFile ("repeated.json").deleteFile()) << "the server took the answer";
        for (int i = 0; i < c.between; ++i)
            send ("other-" + juce::String (i).paddedLeft ('0', 3));
        answerAll();
        ASSERT_EQ (executed.size(), 1 + c.between);

        send ("repeated");
        answerAll();
        EXPECT_EQ (executed.size(), 1 + c.between + c.runsOfTheRepeat);
        EXPECT_EQ (h.readResponse ("repeated")["requestId"].toString(), "repeated");
        if (c.runsOfTheRepeat == 0)
        {
            EXPECT_EQ (h.readResponseText ("repeated"), firstText) << "the kept answer, byte for byte";
        }
    }
}

// Answers of about a megabyte each are kept up to a few megabytes in all, the oldest dropped
// first: four fit, and an id asked again after three others is answered from memory; after four
// others it has gone and runs again.
TEST (McpBridgeRequests, TheAnswersKeptAreBoundedInBytesTheOldestDroppedFirst)
{
    // Each answer is just over 2/9 of the byte capacity. Four answers come to about 8/9 and fit; a
    // fifth brings the total past 10/9, so the oldest, "repeated", is dropped.
    const int blobBytes = (int) (zavrok::McpResponseCache::byteCapacity * 2 / 9);
    struct Case
    {
        int between;
        int runsOfTheRepeat;
    };
    const Case cases[] = { { 3, 0 }, { 4, 1 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.between) + " large answers in between");
        StartedBridge h;
        juce::StringArray executed;
        h.product.productResource
            = [&] (const juce::String&, const juce::var& payload, McpPluginBridge::ProductResourceResponse& response) {
                  executed.add (payload["tag"].toString());
                  response.payload = makeProject ({ { "blob", juce::String::repeatedString ("a", blobBytes) } });
                  return juce::Result::ok();
              };
        auto ask = [&] (const juce::String& id) {
            auto request = h.makeRequest (id, "dravo_list_output_profiles");
            setMember (request, "payload", makeProject ({ { "tag", id } }));
            h.send (request);
            ASSERT_TRUE ((bool) h.readResponse (id)["ok"]);
        };

        ask ("repeated");
        const auto firstText = h.readResponseText ("repeated");
        // The answer text is longer than the blob, so the byte bound is measured on answers of at
        // least that size.
        ASSERT_GT (firstText.getNumBytesAsUTF8(), (size_t) blobBytes);
        ASSERT_TRUE (h.responsesFolder().getChildFile ("repeated.json").deleteFile()) << "the server took the answer";
        for (int i = 0; i < c.between; ++i)
            ask ("other-" + juce::String (i));

        ask ("repeated");
        EXPECT_EQ (executed.size(), 1 + c.between + c.runsOfTheRepeat);
        if (c.runsOfTheRepeat == 0)
        {
            EXPECT_EQ (h.readResponseText ("repeated"), firstText) << "the kept answer, byte for byte";
        }
    }
}

// An assistant reading and writing a project of a megabyte again and again: the answers of the
// first requests leave memory (asked again, the first read is answered with the project as it is
// now), the last ones stay.
TEST (McpBridgeRequests, ManyLargeReadsAndWritesKeepOnlyTheLatestAnswers)
{
    StartedBridge h;
    // A 1000000-character project makes each get_json answer about a megabyte, so 80 answers
    // exceed the cache's byte bound many times over.
    const auto blob = juce::String::repeatedString ("x", 1000 * 1000);
    h.product.setMember ("blob", blob);
    juce::StringArray reads;
    for (int i = 0; i < 40; ++i)
    {
        const auto id = h.nextId();
        const auto read = h.send (h.makeRequest (id, "get_json"));
        ASSERT_TRUE ((bool) read["ok"]);
        reads.add (id);
        // The write uses the revision the read just reported, so the revision check passes on
        // every round.
        const auto written = h.setJson (makeProject ({ { "blob", blob }, { "name", "Take " + juce::String (i) } }),
                                        (juce::int64) read["revision"], "change-" + juce::String (i));
        ASSERT_TRUE ((bool) written["ok"]) << written["errorMessage"].toString();
    }
    const auto latest = h.currentRevision();

    // The answer file is deleted first so the repeated request is processed, not dropped as one
    // already answered.
    const auto askAgain = [&] (const juce::String& id) {
        const auto before = h.readResponse (id);
        EXPECT_TRUE (h.responsesFolder().getChildFile (id + ".json").deleteFile());
        const auto again = h.send (h.makeRequest (id, "get_json"));
        return std::make_pair (before, again);
    };
    const auto [firstBefore, firstAgain] = askAgain (reads[0]);
    // The first read was dropped from the cache, so running it again reports the latest revision
    // and the last name, "Take 39".
    EXPECT_EQ ((juce::int64) firstAgain["revision"], latest) << "run again: its first answer was not kept";
    EXPECT_EQ (firstAgain["project"]["name"].toString(), "Take 39");
    const auto [lastBefore, lastAgain] = askAgain (reads[39]);
    EXPECT_EQ ((juce::int64) lastAgain["revision"], (juce::int64) lastBefore["revision"]) << "the latest answer was kept";
    // The last read came before the last write, so its kept answer still shows "Take 38" and its
    // earlier revision.
    EXPECT_EQ (lastAgain["project"]["name"].toString(), "Take 38");
}

// The kept answers never hold more than the bound, but for the newest alone, which is kept
// whatever its size so that a failed write of it is written again, not run again.
TEST (McpResponseCache, HoldsAtMostItsBytesButAlwaysTheNewest)
{
    zavrok::McpResponseCache cache;
    // 1 MiB answers, so the count kept is the number of whole megabytes that fit in the capacity.
    const std::string megabyte (1024 * 1024, 'm');
    for (int i = 0; i < 100; ++i)
    {
        cache.add ("m" + juce::String (i), megabyte.data(), megabyte.size());
        ASSERT_LE (cache.bytes(), zavrok::McpResponseCache::byteCapacity);
    }
    EXPECT_EQ (cache.size(), zavrok::McpResponseCache::byteCapacity / megabyte.size());
    // With 100 answers of 1 MiB added, the oldest ones were dropped first.
    EXPECT_EQ (cache.find ("m0"), nullptr);
    ASSERT_NE (cache.find ("m99"), nullptr);
    EXPECT_EQ (*cache.find ("m99"), megabyte);

    // One byte over the capacity: adding it drops every other answer, and it is kept alone as the
    // newest.
    const std::string huge (zavrok::McpResponseCache::byteCapacity + 1, 'h');
    cache.add ("huge", huge.data(), huge.size());
    EXPECT_EQ (cache.size(), 1u);
    EXPECT_EQ (cache.bytes(), huge.size());
    ASSERT_NE (cache.find ("huge"), nullptr);

    // The huge answer plus 2 bytes is over the capacity, and huge is no longer the newest, so it
    // is dropped.
    cache.add ("small", "{}", 2);
    EXPECT_EQ (cache.find ("huge"), nullptr);
    EXPECT_EQ (cache.bytes(), 2u);
}

TEST (McpBridgeRequests, AResponseThatCannotBeWrittenIsRetriedFromTheCache)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    const auto blocker = h.responsesFolder().getChildFile ("w1.json");
    const auto elsewhere = h.home.folder().getChildFile ("elsewhere.json");
    // A link in place of the answer file points at a path that does not exist; the write must
    // refuse it instead of following it.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), blocker.getFullPathName().toRawUTF8()), 0);

    auto set = h.makeRequest ("w1", "set_json");
    setMember (set, "project", makeProject ({ { "name", "New" } }));
    setMember (set, "expectedRevision", 1);
    setMember (set, "changeId", "cw");
    h.writeRequest (set);
    h.tick();
    EXPECT_EQ (h.bridge().getLastError(), "MCP output path cannot be a symbolic link: " + blocker.getFullPathName());
    // The request stays in the folder so the next tick tries again.
    EXPECT_TRUE (h.requestsFolder().getChildFile ("w1.json").existsAsFile());
    // Refusing the link meant nothing was created at the path it pointed to.
    EXPECT_FALSE (elsewhere.exists());
    const int applies = h.product.applyCalls;

    blocker.deleteFile();
    h.tick();
    EXPECT_TRUE ((bool) h.readResponse ("w1")["ok"]);
    EXPECT_FALSE (h.requestsFolder().getChildFile ("w1.json").exists());
    // The apply count is the same as before the retry, so the second tick wrote the cached answer
    // and did not run set_json again.
    EXPECT_EQ (h.product.applyCalls, applies) << "the retry writes the cached answer";
}

TEST (McpBridgeProductResource, PassesCodesPayloadsAndChangesThrough)
{
    struct Case
    {
        const char* code;
        bool fail;
        juce::var payload;
        const char* expectedCode;
        bool expectedOk;
        const char* message;
    };
    // A product error code goes through when it is well formed. An empty code, or one with a
    // space, becomes PRODUCT_RESOURCE_FAILED, and the message comes from the failed Result. On
    // success a payload that is not an object gives INVALID_PRODUCT_RESOURCE_RESPONSE. Only the
    // last row succeeds.
    const Case cases[] = {
        { "PROFILE_NOT_FOUND", true, makeProject ({ { "id", "x" } }), "PROFILE_NOT_FOUND", false, "missing" },
        { "", true, juce::var(), "PRODUCT_RESOURCE_FAILED", false, "missing" },
        { "BAD CODE", true, juce::var(), "PRODUCT_RESOURCE_FAILED", false, "missing" },
        { "", false, juce::var ("text"), "INVALID_PRODUCT_RESOURCE_RESPONSE", false,
          "Product resource response payload must be a JSON object" },
        { "", false, makeProject ({ { "profiles", 3 } }), "", true, "" },
    };
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    for (const auto& c : cases)
    {
        h.product.productResource = [&] (const juce::String&, const juce::var&, McpPluginBridge::ProductResourceResponse& response) {
            response.errorCode = c.code;
            response.payload = c.payload;
            // contentChanged is set on the two rows that do not fail, but the answer reports it
            // only for the one that is ok.
            response.contentChanged = ! c.fail;
            return c.fail ? juce::Result::fail ("missing") : juce::Result::ok();
        };
        auto request = h.makeRequest (h.nextId(), "dravo_get_output_profile");
        setMember (request, "payload", makeProject ({ { "id", "x" } }));
        setMember (request, "changeId", "ignored");
        const auto response = h.send (request);
        EXPECT_EQ ((bool) response["ok"], c.expectedOk) << c.expectedCode;
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.expectedCode));
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message));
        // The answer always carries a payload object, even when the product left it void or gave
        // it as text.
        EXPECT_TRUE (response["payload"].isObject());
        // Per this expectation the request's changeId is echoed only in the invalid-payload row,
        // the one where the product did not fail yet the answer is not ok.
        EXPECT_EQ (response["changeId"].toString(), juce::String (c.expectedOk || c.fail ? "" : "ignored"));
        if (c.payload.isObject())
        {
            EXPECT_EQ (juce::JSON::toString (response["payload"]), juce::JSON::toString (c.payload));
        }
        EXPECT_EQ ((bool) response["contentChanged"], c.expectedOk);
    }
}

TEST (McpBridgeProductResource, WithoutTheCallbackOperationsAreUnsupported)
{
    McpBridgeHarness h;
    // Without the product callback, product operations are refused with UNSUPPORTED_OPERATION
    // before any payload is looked at.
    h.product.hasProductResource = false;
    h.createBridge();
    h.tick();
    auto request = h.makeRequest ("p1", "dravo_list_output_profiles");
    setMember (request, "payload", makeProject ({}));
    const auto response = h.send (request);
    EXPECT_EQ (response["errorCode"].toString(), "UNSUPPORTED_OPERATION");
    EXPECT_EQ (response["errorMessage"].toString(), "Product resource operations are not supported by this plugin");
}

TEST (McpBridgeRequests, ValidateJsonAnswersTheSanitisedCandidateAndChangesNothing)
{
    McpBridgeHarness h;
    h.createBridge();
    h.tick();
    auto request = h.makeRequest ("v1", "validate_json");
    setMember (request, "project", makeProject ({ { "b", 2.0 }, { "a", 1 } }));
    const auto ok = h.send (request);
    EXPECT_TRUE ((bool) ok["ok"]);
    // The candidate comes back sanitised: keys sorted and 2.0 written as 2. The revision stays 1
    // because validation changes nothing.
    EXPECT_EQ (juce::JSON::toString (ok["project"], true), "{\"a\": 1, \"b\": 2}");
    EXPECT_EQ ((int) ok["revision"], 1);

    h.product.refuseValidation = "Section 1 has no patterns";
    auto refused = h.makeRequest ("v2", "validate_json");
    setMember (refused, "project", makeProject ({}));
    const auto response = h.send (refused);
    // A refusal from the product becomes VALIDATION_FAILED with the product's own message.
    EXPECT_EQ (response["errorCode"].toString(), "VALIDATION_FAILED");
    EXPECT_EQ (response["errorMessage"].toString(), "Section 1 has no patterns");
    EXPECT_EQ (h.product.applyCalls, 0);
}
