#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// The outcome of one support request, as the support dialog shows it.
struct SupportResponse
{
    bool ok = false; // the service accepted the message
    int statusCode = 0; // HTTP status of the answer; 0 when there was none
    juce::String message; // text to show to the user
    juce::String requestId; // the service's reference for the message, or empty
};
} // namespace zavrok
