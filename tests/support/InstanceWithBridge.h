#pragma once

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/SafeJson.h"
#include "tests/support/TemporaryHome.h"

#include <initializer_list>
#include <utility>

namespace DravoTest
{
// Requests to one processor's own MCP bridge, ticked by the test instead of its timer and written
// the way the outside MCP server writes them (a full file renamed into place). Message thread, or
// the test's only thread.
struct BridgeRequests
{
    explicit BridgeRequests (DravoAudioProcessor& p) : processor (p) {}

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        auto request = envelope (operation);
        for (const auto& [key, value] : members)
            request.getDynamicObject()->setProperty (key, value);
        return sendRequest (juce::JSON::toString (request, true));
    }

    // The members after the envelope's given as JSON text, so that a test chooses how they are
    // written (raw UTF-8 or \u escapes, as another program's writer would).
    juce::var sendText (const juce::String& operation, const juce::String& membersText)
    {
        return sendRequest (juce::JSON::toString (envelope (operation), true).dropLastCharacters (1) + ", " + membersText + "}");
    }

    juce::var envelope (const juce::String& operation)
    {
        const auto now = juce::Time::currentTimeMillis();
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "zavrok-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", "req-" + juce::String (++requests).paddedLeft ('0', 4));
        request->setProperty ("instanceId", processor.getMcpInstanceId());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", now);
        request->setProperty ("expiresAtMs", now + 60000);
        return juce::var (request);
    }

    // Writes the request, lets the bridge answer and reads the answer as the outside server does.
    juce::var sendRequest (const juce::String& text)
    {
        const auto id = zavrok::parseJsonSafely (text)["requestId"].toString();
        const auto folder = processor.mcpBridge->getInstanceFolder();
        const auto staged = folder.getChildFile ("requests").getChildFile (id + ".json.partial");
        staged.replaceWithText (text);
        staged.moveFileTo (folder.getChildFile ("requests").getChildFile (id + ".json"));

        processor.mcpBridge->timerCallback();
        return zavrok::parseJsonSafely (folder.getChildFile ("responses").getChildFile (id + ".json").loadFileAsString());
    }

    DravoAudioProcessor& processor;
    int requests = 0;
};

// A processor in a fresh temporary home whose own MCP bridge is ticked by the test.
struct InstanceWithBridge
{
    InstanceWithBridge() { processor.mcpBridge->timerCallback(); } // starts off the message thread

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        return bridge.send (operation, members);
    }
    juce::var sendText (const juce::String& operation, const juce::String& membersText) { return bridge.sendText (operation, membersText); }

    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    BridgeRequests bridge { processor };
};
} // namespace DravoTest
