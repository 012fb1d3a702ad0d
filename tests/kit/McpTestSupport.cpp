/*
 * Builds the fake product and the harness that the bridge tests drive. makeConfig turns the
 * product's fields into the bridge's callbacks; each callback counts its calls and reads its
 * switches when it runs, so tests may flip those after the bridge exists, while settle, stamped,
 * editStamped and hasProductResource are read only inside makeConfig, that is at createBridge. The
 * harness gives the bridge a clock that moves only with advance, and ticking by the caller. A
 * request is staged as a .partial file, renamed into the requests folder and handled by one tick,
 * and its response is then read back by request id. Every folder and request helper goes through
 * bridgePtr, so createBridge must come first.
 */
#include "tests/kit/McpTestSupport.h"

#include "kit/platform/AtomicFileWriter.h"

#include <cstdio>
#include <sys/stat.h>

namespace DravoTest
{
using zavrok::McpPluginBridge;

juce::var makeProject (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // Properties are set in the given order, so a repeated name keeps its last value; release
    // hands the object to the returned var, which then owns it.
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : members)
        object->setProperty (name, value);
    return object.release();
}

// Gives the file's permission bits as octal text, for example "644" for rw-r--r--; lstat reports a
// symbolic link itself, and if the call fails the zero-filled struct gives "0".
juce::String modeText (const juce::File& file)
{
    struct stat info
    {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    // Nine bits never need more than three octal digits, which leaves room for the terminator.
    char digits[8];
    std::snprintf (digits, sizeof (digits), "%o", (unsigned) (info.st_mode & 0777));
    return digits;
}

FakeProduct::FakeProduct()
{
    project = makeProject ({ { "name", "Song" }, { "tempo", 120 } });
    description.product = "Dravo";
    description.pluginVersion = "1.3.5";
    description.activeSectionName = "Verse";
    description.sectionCount = 2;
    description.writable = true;
}

void FakeProduct::setMember (const juce::String& name, const juce::var& value) { project.getDynamicObject()->setProperty (name, value); }

void FakeProduct::hostMove (const juce::String& name, const juce::var& value)
{
    // Both the value before and the value after are recorded, so a kept project holding either one
    // is later recognised by carryMoves; the stamp moves but edits does not.
    auto& values = movedSinceEdit[name];
    values.addIfNotAlreadyThere (project[juce::Identifier (name)]);
    values.addIfNotAlreadyThere (value);
    setMember (name, value);
    ++stamp;
}

McpPluginBridge::Config FakeProduct::makeConfig()
{
    McpPluginBridge::Config config;
    // onExport runs before the value is taken, so a test can change the project during an export;
    // without an override, a clone is exported rather than the var the product holds.
    config.exportJson = [this] {
        ++exportCalls;
        if (onExport)
            onExport();
        return exportOverride.isVoid() ? project.clone() : exportOverride;
    };
    // The candidate is ignored; the result depends only on refuseValidation.
    config.validateJson = [this] (const juce::var&) {
        ++validateCalls;
        return refuseValidation.isEmpty() ? juce::Result::ok() : juce::Result::fail (refuseValidation);
    };
    // Checks run in order: refuseApply fails before anything changes; failApplyAfter at 0 fails
    // every apply, optionally leaving "half"; a positive count lets that many through, so 2 passes
    // two applies and fails the third; the default -1 never fails. A successful apply never moves
    // the stamp.
    config.applyJson = [this] (const juce::var& candidate) {
        ++applyCalls;
        if (refuseApply.isNotEmpty())
            return juce::Result::fail (refuseApply);
        if (failApplyAfter == 0)
        {
            if (applyCorruptsOnFailure)
                setMember ("half", 1);
            return juce::Result::fail ("apply broke");
        }
        if (failApplyAfter > 0)
            --failApplyAfter;
        project = candidate.clone();
        ++edits;
        movedSinceEdit.clear();
        if (applyDropsMember)
            project.getDynamicObject()->removeProperty ("drop");
        if (onApply)
            onApply();
        return juce::Result::ok();
    };
    config.describe = [this] { return description; };
    // Read here, so settle must be set before createBridge for the bridge to get a
    // settleCandidate.
    if (settle)
        config.settleCandidate = [this] (const juce::var& current, const juce::var& candidate) { return settle (current, candidate); };
    if (stamped)
        config.projectStamp = [this] { return stamp; };
    if (editStamped)
    {
        config.editStamp = [this] { return edits; };
        // For each moved member, a kept value that differs from the current one and was recorded
        // since the last edit is replaced with the current value. For example, after tempo moves
        // from 120 to 100, a kept 120 becomes 100, while a kept 130 stays. The bool argument is
        // not used.
        config.carryMoves = [this] (const juce::var& kept, bool) {
            ++carryCalls;
            bool changed = false;
            for (const auto& [name, values] : movedSinceEdit)
            {
                const auto held = kept[juce::Identifier (name)];
                const auto now = project[juce::Identifier (name)];
                if (held != now && values.contains (held))
                {
                    kept.getDynamicObject()->setProperty (name, now);
                    changed = true;
                }
            }
            return changed;
        };
    }
    config.onProjectChanged = [this] (const juce::String& changeId) { changeNotices.add (changeId); };
    // Records each operation, then hands it to productResource when one is set; otherwise the
    // payload is echoed back under "echo" and the call succeeds.
    if (hasProductResource)
        config.productResource
            = [this] (const juce::String& operation, const juce::var& payload, McpPluginBridge::ProductResourceResponse& response) {
                  productOperations.add (operation);
                  if (productResource)
                      return productResource (operation, payload, response);
                  response.payload = makeProject ({ { "echo", payload } });
                  return juce::Result::ok();
              };
    return config;
}

McpBridgeHarness::McpBridgeHarness() = default;

// The bridge is destroyed first, because its callbacks capture the product and its files live in
// the temporary home.
McpBridgeHarness::~McpBridgeHarness() { bridgePtr.reset(); }

void McpBridgeHarness::createBridge()
{
    // The clock lambda reads now on each call, so advance moves the bridge's time; with
    // Ticking::byCaller, work happens only when tick calls timerCallback.
    bridgePtr = std::make_unique<McpPluginBridge> (
        product.makeConfig(), [this] { return now; }, McpPluginBridge::Ticking::byCaller);
}

juce::File McpBridgeHarness::rootFolder() const { return home.configFolder().getChildFile ("ZAVROK/MCP/bridge/v1/instances"); }

juce::File McpBridgeHarness::requestsFolder() const { return bridgePtr->getInstanceFolder().getChildFile ("requests"); }
juce::File McpBridgeHarness::responsesFolder() const { return bridgePtr->getInstanceFolder().getChildFile ("responses"); }
juce::File McpBridgeHarness::presenceFile() const { return bridgePtr->getInstanceFolder().getChildFile ("presence.json"); }

juce::var McpBridgeHarness::makeRequest (const juce::String& requestId, const juce::String& operation) const
{
    // The request expires sixty seconds after the harness clock's current time.
    return makeProject ({ { "format", "zavrok-mcp-request" },
                          { "version", 1 },
                          { "requestId", requestId },
                          { "instanceId", bridgePtr->getInstanceId() },
                          { "operation", operation },
                          { "createdAtMs", now },
                          { "expiresAtMs", now + 60000 } });
}

void McpBridgeHarness::writeRequestText (const juce::String& fileName, const juce::String& text)
{
    // Writing under another name and then renaming means the request appears under its final name
    // only once it is complete.
    const auto staged = requestsFolder().getChildFile (fileName + ".partial");
    staged.replaceWithText (text);
    staged.moveFileTo (requestsFolder().getChildFile (fileName));
}

void McpBridgeHarness::writeRequest (const juce::var& request)
{
    writeRequestText (request["requestId"].toString() + ".json", juce::JSON::toString (request, true));
}

juce::var McpBridgeHarness::send (const juce::var& request)
{
    writeRequest (request);
    tick();
    return readResponse (request["requestId"].toString());
}

juce::String McpBridgeHarness::readResponseText (const juce::String& requestId) const
{
    const auto file = responsesFolder().getChildFile (requestId + ".json");
    // An empty string when no response has been written, which readResponse turns into void rather
    // than parsing it.
    return file.existsAsFile() ? file.loadFileAsString() : juce::String();
}

juce::var McpBridgeHarness::readResponse (const juce::String& requestId) const
{
    const auto text = readResponseText (requestId);
    return text.isEmpty() ? juce::var() : juce::JSON::parse (text);
}

juce::var McpBridgeHarness::setJson (const juce::var& project, juce::int64 expectedRevision, const juce::String& changeId)
{
    auto request = makeRequest (nextId(), "set_json");
    request.getDynamicObject()->setProperty ("project", project);
    request.getDynamicObject()->setProperty ("expectedRevision", expectedRevision);
    request.getDynamicObject()->setProperty ("changeId", changeId);
    return send (request);
}

juce::var McpBridgeHarness::undo (juce::int64 expectedRevision, const juce::String& changeId)
{
    auto request = makeRequest (nextId(), "undo");
    request.getDynamicObject()->setProperty ("expectedRevision", expectedRevision);
    request.getDynamicObject()->setProperty ("changeId", changeId);
    return send (request);
}

juce::var McpBridgeHarness::transactionStep (const juce::String& operation, const juce::String& transactionId, const juce::String& changeId)
{
    auto request = makeRequest (nextId(), operation);
    // An empty transaction id or change id is left out of the request rather than sent empty.
    if (transactionId.isNotEmpty())
        request.getDynamicObject()->setProperty ("transactionId", transactionId);
    if (changeId.isNotEmpty())
        request.getDynamicObject()->setProperty ("changeId", changeId);
    return send (request);
}

juce::var McpBridgeHarness::prepareSet (const juce::var& project, juce::int64 expectedRevision, const juce::String& transactionId,
                                        const juce::String& changeId)
{
    auto request = makeRequest (nextId(), "prepare_set");
    request.getDynamicObject()->setProperty ("project", project);
    request.getDynamicObject()->setProperty ("expectedRevision", expectedRevision);
    request.getDynamicObject()->setProperty ("transactionId", transactionId);
    request.getDynamicObject()->setProperty ("changeId", changeId);
    return send (request);
}

juce::var McpBridgeHarness::status() { return transactionStep ("get_transaction_status", {})["payload"]; }

// Each call sends a get_json, so it uses up a request id and, without a stamp, causes an export.
juce::int64 McpBridgeHarness::currentRevision() { return static_cast<juce::int64> (send (makeRequest (nextId(), "get_json"))["revision"]); }
} // namespace DravoTest
