// What one request reports for each way a loopback server can answer or fail to: only a real
// answer counts as connected, so a refused or dropped connection is never mistaken for one.
#include "kit/platform/HttpExchange.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace
{
zavrok::platform::HttpAnswer sendTo (const juce::String& address)
{
    zavrok::platform::HttpExchange exchange;
    zavrok::platform::HttpExchange::Request request;
    request.address = address;
    request.timeoutMs = 3000;
    return exchange.send (request);
}
} // namespace

TEST (HttpExchange, OnlyARealAnswerCountsAsConnected)
{
    DravoTest::LoopbackHttpServer server;
    if (! server.isListening())
        GTEST_SKIP() << "no loopback port";

    struct Case
    {
        const char* what;
        DravoTest::LoopbackHttpServer::Answer answer;
        bool connected, success;
        int status;
    };
    DravoTest::LoopbackHttpServer::Answer dropped;
    dropped.drop = true;
    const Case cases[] = {
        { "an answer", { 200, "{\"a\": 1}" }, true, true, 200 },
        { "a server error", { 503, "busy" }, true, false, 503 },
        { "a redirect is an answer, not followed", { 302, "" }, true, false, 302 },
        { "dropped without a word", dropped, false, false, 0 },
    };
    for (const auto& c : cases)
    {
        server.setAnswer (c.answer);
        const auto answer = sendTo (server.url ("/check"));
        EXPECT_EQ (answer.connected, c.connected) << c.what;
        EXPECT_EQ (answer.succeeded(), c.success) << c.what;
        EXPECT_EQ (answer.statusCode, c.status) << c.what;
    }
}

TEST (HttpExchange, ARefusedConnectionIsNoAnswer)
{
    int port = 0;
    {
        DravoTest::LoopbackHttpServer server;
        if (! server.isListening())
            GTEST_SKIP() << "no loopback port";
        port = server.getPort();
    } // nothing listens there any more

    const auto answer = sendTo ("http://127.0.0.1:" + juce::String (port) + "/check");
    EXPECT_FALSE (answer.connected);
    EXPECT_EQ (answer.statusCode, 0);
    EXPECT_FALSE (answer.hasSuccessStatus());
}
