#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// The maker's addresses, built from the service base compiled in (ZAVROK_SERVICE_BASE_URL; a host
// under the reserved ".invalid" domain when the build sets none, so no default build reaches
// anyone) and the web site's (ZAVROK_WEBSITE_URL, likewise). Each gives base + path, with exactly
// one "/" between them.
juce::String supportServiceAddress (const juce::String& path);
juce::String makerWebsiteAddress (const juce::String& path);

// The support form's endpoint: the service base with "/api/plugin-support".
juce::String defaultSupportEndpoint();
} // namespace zavrok
