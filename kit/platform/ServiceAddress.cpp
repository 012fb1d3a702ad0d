/*
 * Judges an address from outside in this order: its length, each character, whether hostOfAddress
 * finds a host, and then the scheme, which must be https, or http with a host that isLoopbackHost
 * accepts.
 */
#include "kit/platform/ServiceAddress.h"

namespace zavrok::platform
{
namespace
{
constexpr int maxAddressLength = 2048;

bool isUrlCharacter (juce::juce_wchar c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return juce::CharPointer_ASCII ("-._~:/?#[]@!$&()*+,;=%").indexOf (c) >= 0;
}

juce::String schemeOf (const juce::String& address) { return address.upToFirstOccurrenceOf ("://", false, false).toLowerCase(); }
} // namespace

juce::String hostOfAddress (const juce::String& address)
{
    if (! address.contains ("://"))
        return {};

    auto authority = address.fromFirstOccurrenceOf ("://", false, false);
    for (auto end : { "/", "?", "#" })
        authority = authority.upToFirstOccurrenceOf (end, false, false);
    authority = authority.fromLastOccurrenceOf ("@", false, false);

    // Bracketed IPv6 keeps what lies between the brackets, so "[::1]:8080" gives "::1"; other
    // hosts end before a port's ':'.
    if (authority.startsWithChar ('['))
        return authority.fromFirstOccurrenceOf ("[", false, false).upToFirstOccurrenceOf ("]", false, false).toLowerCase();
    return authority.upToFirstOccurrenceOf (":", false, false).toLowerCase();
}

bool isLoopbackHost (const juce::String& host)
{
    if (host == "localhost" || host == "::1")
        return true;

    juce::StringArray parts;
    parts.addTokens (host, ".", "");
    if (parts.size() != 4 || parts[0] != "127")
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
            return false;
    return true;
}

bool isSafeServiceAddress (const juce::String& address)
{
    if (address.isEmpty() || address.length() > maxAddressLength)
        return false;

    for (auto p = address.getCharPointer(); ! p.isEmpty();)
        if (! isUrlCharacter (p.getAndAdvance()))
            return false;

    const auto host = hostOfAddress (address);
    if (host.isEmpty())
        return false;

    const auto scheme = schemeOf (address);
    return scheme == "https" || (scheme == "http" && isLoopbackHost (host));
}
} // namespace zavrok::platform
