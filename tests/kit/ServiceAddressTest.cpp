/*
 * Checks two address helpers against tables. isSafeServiceAddress must accept https to any host
 * but plain http only to loopback hosts, and refuse other schemes, a missing host and characters
 * outside URL syntax. hostOfAddress must return the bare, lower-cased host.
 */
#include "kit/platform/ServiceAddress.h"

#include <gtest/gtest.h>

using namespace zavrok::platform;

TEST (ServiceAddress, OnlyHttpsOrLoopbackHttpMadeOfUrlCharactersIsSafe)
{
    struct Case
    {
        const char* address;
        bool safe;
    };
    const Case cases[] = {
        { "https://zavrok.example/api/updates/dravo.json", true },
        { "HTTPS://zavrok.example:8443/dl?v=1.4&os=linux#top", true },
        { "https://zavrok.example/%E2%82%AC", true },
        { "http://127.0.0.1:8080/x", true },
        { "http://127.9.8.7/x", true },
        { "http://localhost/x", true },
        { "http://[::1]:9000/x", true },
        { "http://zavrok.example/dl", false },
        { "http://127.0.0.1.zavrok.example/x", false },
        { "http://127.0.0.1@zavrok.example/x", false },
        { "http://128.0.0.1/x", false },
        { "http://127.0.0.256/x", false },
        { "ftp://127.0.0.1/x", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///path", false },
        { "zavrok.example/dl", false },
        { "", false },
        { "https://zavrok.example/a b", false },
        { "https://zavrok.example/\"quoted\"", false },
        { "https://zavrok.example/'$(id)'", false },
        { "https://zavrok.example/<script>", false },
        { "https://zavrok.example/a\\b", false },
        { "https://zavrok.example/\n", false },
        { "https://zavrok.example/\xc3\xa9", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (isSafeServiceAddress (juce::String::fromUTF8 (c.address)), c.safe) << c.address;

    // A path of 2,100 characters on an otherwise accepted https address is refused, so the length
    // is bounded.
    EXPECT_FALSE (isSafeServiceAddress ("https://zavrok.example/" + juce::String::repeatedString ("a", 2100)));
}

TEST (ServiceAddress, HostOfAnAddress)
{
    struct Case
    {
        const char* address;
        const char* host;
    };
    // Ports, credentials and IPv6 brackets are stripped, a query straight after the host does not
    // end up in it, and text without a scheme yields an empty host.
    const Case cases[] = {
        { "http://LocalHost:80/x", "localhost" },
        { "https://user:pw@zavrok.example/x", "zavrok.example" },
        { "http://[::1]:9000/x", "::1" },
        { "https://zavrok.example?x", "zavrok.example" },
        { "no scheme", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (hostOfAddress (c.address), c.host) << c.address;
}
