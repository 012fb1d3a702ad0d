#pragma once

#include "kit/mcp/McpPluginBridge.h"

#include "tests/support/TemporaryHome.h"

#include <map>
#include <memory>

namespace DravoTest
{
// A product for the bridge to drive: one JSON object as its project, with switches for the
// failures a real product can show.
struct FakeProduct
{
    juce::var project;
    zavrok::McpPluginBridge::Description description;

    juce::var exportOverride; // when not void, exported instead of the project
    juce::String refuseValidation; // non-empty: validateJson fails with this message
    juce::String refuseApply; // non-empty: applyJson fails with this message
    bool applyDropsMember = false; // applyJson silently drops the member "drop"
    int failApplyAfter = -1; // >= 0: that many applies succeed, then every one fails
    bool applyCorruptsOnFailure = false; // a failing apply leaves the member "half" behind
    std::function<void()> onApply; // called after every apply that succeeds
    bool hasProductResource = true;

    int exportCalls = 0, validateCalls = 0, applyCalls = 0;
    juce::StringArray changeNotices;
    juce::StringArray productOperations;

    std::function<void()> onExport; // called at every export, before it is taken
    // When set, the bridge's settleCandidate (given the project held and the candidate).
    std::function<bool (const juce::var& current, const juce::var& candidate)> settle;

    bool stamped = false; // before createBridge: hand the bridge `stamp` as the project stamp
    juce::uint64 stamp = 0;

    // Before createBridge: hand the bridge `edits` as its edit stamp, and carryMoves. Every apply
    // is an edit; hostMove changes a member as a host's automation does, no edit. The carry puts
    // into a kept project, for each member the host moved, the value it has now where the kept
    // project holds one the member had since the last edit.
    bool editStamped = false;
    juce::uint64 edits = 0;
    void hostMove (const juce::String& name, const juce::var& value);
    std::map<juce::String, juce::Array<juce::var>> movedSinceEdit;
    int carryCalls = 0;

    std::function<juce::Result (const juce::String&, const juce::var&, zavrok::McpPluginBridge::ProductResourceResponse&)> productResource;

    FakeProduct();
    zavrok::McpPluginBridge::Config makeConfig();
    void setMember (const juce::String& name, const juce::var& value);
};

// A bridge driven by hand with a clock that only moves when the test moves it, in a fresh
// temporary home; a peer is simulated by writing request files with write-then-rename.
class McpBridgeHarness
{
public:
    McpBridgeHarness();
    ~McpBridgeHarness();

    void createBridge();
    zavrok::McpPluginBridge& bridge() { return *bridgePtr; }
    void destroyBridge() { bridgePtr.reset(); }

    juce::int64 now = 1'700'000'000'000;
    void tick() { bridgePtr->timerCallback(); }
    void advance (juce::int64 ms) { now += ms; }

    juce::File requestsFolder() const;
    juce::File responsesFolder() const;
    juce::File presenceFile() const;
    juce::File rootFolder() const;

    // A request object with the members every request needs; `extra` members are added after.
    juce::var makeRequest (const juce::String& requestId, const juce::String& operation) const;
    void writeRequestText (const juce::String& fileName, const juce::String& text);
    void writeRequest (const juce::var& request);

    // Writes the request, ticks once and gives the parsed response (void when none was written).
    juce::var send (const juce::var& request);
    juce::var readResponse (const juce::String& requestId) const;
    juce::String readResponseText (const juce::String& requestId) const;

    // Convenience requests.
    juce::var setJson (const juce::var& project, juce::int64 expectedRevision, const juce::String& changeId);
    juce::var undo (juce::int64 expectedRevision, const juce::String& changeId);
    juce::var transactionStep (const juce::String& operation, const juce::String& transactionId, const juce::String& changeId = {});
    juce::var prepareSet (const juce::var& project, juce::int64 expectedRevision, const juce::String& transactionId,
                          const juce::String& changeId);
    juce::var status();
    juce::int64 currentRevision();

    juce::String nextId() { return "req-" + juce::String (++requestCounter).paddedLeft ('0', 6); }

    TemporaryHome home;
    FakeProduct product;

private:
    std::unique_ptr<zavrok::McpPluginBridge> bridgePtr;
    int requestCounter = 0;
};

// A harness whose bridge is created and has run its first tick (so it has started).
struct StartedBridge : McpBridgeHarness
{
    StartedBridge()
    {
        createBridge();
        tick();
    }
};

juce::var makeProject (std::initializer_list<std::pair<const char*, juce::var>> members);
juce::String modeText (const juce::File& file);
} // namespace DravoTest
