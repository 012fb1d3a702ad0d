/*
 * The fields of one request file once parsed; hasExpectedRevision says whether expectedRevision
 * was given, since zero is also its default.
 */
#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// One parsed request file.
struct McpBridgeRequest
{
    juce::String requestId;
    juce::String instanceId;
    juce::String operation;
    juce::int64 createdAtMs = 0;
    juce::int64 expiresAtMs = 0;
    bool hasExpectedRevision = false;
    juce::int64 expectedRevision = 0;
    juce::var project;
    juce::var payload;
    juce::String transactionId;
    juce::String changeId;
};
} // namespace zavrok
