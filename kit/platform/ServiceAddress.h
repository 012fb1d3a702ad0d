#pragma once

#include <juce_core/juce_core.h>

namespace zavrok::platform
{
// Whether an address may be requested or offered to the user: "https://" with a host, or
// "http://" to a loopback host (127.x.x.x, localhost, [::1]); made only of URL characters (no
// blanks, quotes, angle brackets, backslashes or control characters) and at most 2048 of them.
// Addresses from outside (an update manifest, its cached copy) count as empty when they fail.
bool isSafeServiceAddress (const juce::String& address);

// The host part of an http or https address, lower-case and without brackets or port; empty
// when there is none.
juce::String hostOfAddress (const juce::String& address);

// Whether the host names the local machine: "localhost", 127.0.0.0/8 or "::1".
bool isLoopbackHost (const juce::String& host);
} // namespace zavrok::platform
