#pragma once

#include "engine/kits/DeviceProfile.h"

#include <juce_core/juce_core.h>

#include <vector>

// The strict check of profiles that come from outside the user interface (the MCP profile tools),
// and the JSON records those tools answer with. Pure functions; any thread.
namespace DeviceProfiles
{
struct ProfileValidationError
{
    juce::String path;
    juce::String message;

    bool operator== (const ProfileValidationError& other) const { return path == other.path && message == other.message; }
};

// Every finding, in the order found; empty when the profile object is valid.
std::vector<ProfileValidationError> validateProfileVar (const juce::var& profile);

// {"valid": ..., "errors": [{"path": ..., "message": ...}, ...]}
juce::var makeValidationResultVar (const std::vector<ProfileValidationError>& errors);

// {"profileId", "revision", "isFactory", "isActive", "profile"}: the profile's written object
// without its "id", so that it passes the validator and can be sent back unchanged.
juce::var makeProfileEntryVar (const DeviceProfile& profile, const juce::String& activeId);

// 64 hexadecimal digits, either case.
bool isRevisionString (const juce::String& text);
} // namespace DeviceProfiles
