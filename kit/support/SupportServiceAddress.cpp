/*
 * Builds the maker's service and web addresses from bases fixed at compile time, joining each base
 * and path with a single slash.
 */
#include "kit/support/SupportServiceAddress.h"

#ifndef ZAVROK_SERVICE_BASE_URL
#define ZAVROK_SERVICE_BASE_URL "https://service.zavrok.invalid"
#endif
#ifndef ZAVROK_WEBSITE_URL
#define ZAVROK_WEBSITE_URL "https://www.zavrok.invalid"
#endif

namespace zavrok
{
namespace
{
juce::String joined (juce::String base, const juce::String& path)
{
    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);
    if (path.isEmpty())
        return base + "/";
    return base + (path.startsWithChar ('/') ? path : "/" + path);
}
} // namespace

juce::String supportServiceAddress (const juce::String& path) { return joined (ZAVROK_SERVICE_BASE_URL, path); }
juce::String makerWebsiteAddress (const juce::String& path) { return joined (ZAVROK_WEBSITE_URL, path); }
juce::String defaultSupportEndpoint() { return supportServiceAddress ("/api/plugin-support"); }
} // namespace zavrok
