#pragma once

#include "kit/mcp/McpBridgeRequest.h"

#include <functional>

namespace zavrok
{
// The checks of a request file's JSON, in the fixed order whose first failure names the error
// code and message the client sees. Pure apart from the clock, read once; message thread.
class McpRequestParser
{
public:
    // 1 to 128 characters from "-", "0"-"9", "A"-"Z", "_", "a"-"z".
    static bool isValidBridgeId (const juce::String& id);
    static bool isKnownOperation (const juce::String& operation);
    static bool isProductResourceOperation (const juce::String& operation);

    // For a request text that does not parse because a string holds "\u0000": where it is, as
    // "Request text holds a NUL character (\u0000) in project.sections[0].name; ...". Empty when
    // the text holds no such escape or fails to parse for another reason as well.
    static juce::String describeNulCharacter (const juce::String& text);

    // `request` must arrive holding the response id and the bridge's instance id; every string
    // member is stored as soon as it is read, so an error response names what the file said.
    // True when the request may be executed; else code and message are set. The "project" and
    // "payload" are taken over as they stand, not copied: the caller hands over a tree that it has
    // just parsed and that nothing else holds (a project can be megabytes).
    static bool parse (const juce::var& parsed, const juce::String& stem, const juce::String& bridgeInstanceId,
                       const std::function<juce::int64()>& clock, McpBridgeRequest& request, juce::String& errorCode,
                       juce::String& errorMessage);
};
} // namespace zavrok
