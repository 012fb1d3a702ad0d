#pragma once

#include "engine/processor/DravoAudioProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <initializer_list>
#include <utility>

namespace DravoTest
{
// A processor in a fresh temporary home whose own MCP bridge is ticked by the test instead of its
// timer, with requests written the way the outside MCP server writes them (a full file renamed
// into place). Message thread, or the test's only thread.
struct InstanceWithBridge
{
    InstanceWithBridge() { processor.mcpBridge->timerCallback(); } // starts off the message thread

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto id = "req-" + juce::String (++requests).paddedLeft ('0', 4);
        const auto now = juce::Time::currentTimeMillis();
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "zavrok-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", id);
        request->setProperty ("instanceId", processor.getMcpInstanceId());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", now);
        request->setProperty ("expiresAtMs", now + 60000);
        for (const auto& [key, value] : members)
            request->setProperty (key, value);

        const auto folder = processor.mcpBridge->getInstanceFolder();
        const auto staged = folder.getChildFile ("requests").getChildFile (id + ".json.partial");
        staged.replaceWithText (juce::JSON::toString (juce::var (request), true));
        staged.moveFileTo (folder.getChildFile ("requests").getChildFile (id + ".json"));

        processor.mcpBridge->timerCallback();
        return juce::JSON::parse (folder.getChildFile ("responses").getChildFile (id + ".json").loadFileAsString());
    }

    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    int requests = 0;
};
} // namespace DravoTest
