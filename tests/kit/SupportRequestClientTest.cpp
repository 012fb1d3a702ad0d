// The support request client against a real HTTP server on the loopback address: what it posts,
// how it reads every kind of answer, and that an abandoned request is never answered.
#include "kit/support/SupportRequestClient.h"

#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

using zavrok::SupportRequestClient;
using zavrok::SupportResponse;

namespace
{
// Path the loopback server receives. send() always posts here, and the first test checks that the
// request path equals it.
const juce::String supportPath = "/api/plugin-support";
// Timeout given to each client's constructor. It is well below the 30 s that nextAnswer waits, so
// a request that ends by timing out still delivers its answer within that wait.
constexpr int requestTimeoutMs = 10000;

// Returns the member names of a JSON object in the order its DynamicObject holds them, which is
// how the tests check the posted key order. An array, a string or a void var has no DynamicObject
// and gives an empty array.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& member : o->getProperties())
            keys.add (member.name.toString());
    return keys;
}

// The padding, the tab and the mixed case are deliberate. The form test expects reply_email,
// message and product_name to be trimmed, and product, platform and format to be lowercased as
// well. The version "1.3.5-RC" must arrive exactly as written.
SupportRequestClient::Request sampleRequest()
{
    SupportRequestClient::Request r;
    r.replyEmail = "  someone@example.com ";
    r.message = "\tThe grid stops drawing after a resize.  ";
    r.productId = "DRAVO";
    r.productName = " Dravo Pro ";
    r.version = "1.3.5-RC";
    r.platform = "Linux";
    r.pluginFormat = "VST3";
    return r;
}

// Each test gets its own loopback server. The answers vector collects every callback delivery in
// arrival order, and nextAnswer consumes it from the front.
struct SupportClientFixture : ::testing::Test
{
    DravoTest::LoopbackHttpServer server;
    std::vector<SupportResponse> answers;

    void SetUp() override
    {
        // Creates the message manager that answers are delivered through; nextAnswer and
        // handlePostedMessages run its loop, and TearDown deletes it.
        juce::MessageManager::getInstance();
        if (! server.isListening())
            GTEST_SKIP() << "no loopback port can be bound";
        // Default answer, so a test that calls send() without setting anything up gets an accepted
        // reply with request id R-1.
        server.answerWith (200, R"({"ok": true, "requestId": "R-1"})");
    }

    void TearDown() override
    {
        // Lets any request a test left held finish before the message manager is deleted at the
        // end of the test.
        server.releaseHeldRequests();
        juce::MessageManager::deleteInstance();
    }

    SupportRequestClient::Callback recorder()
    {
        // The callback captures the fixture. The abandonment tests check that a cancelled or
        // destroyed client never calls it.
        return [this] (const SupportResponse& r) { answers.push_back (r); };
    }

    // Runs the message loop until an answer arrived, or at most 30 s for a broken client.
    std::optional<SupportResponse> nextAnswer()
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        // The difference is taken as a signed 32-bit value so the deadline still works when the
        // counter wraps. For example, a counter of 0xFFFFFF00 gives giveUpAt 29744 after wrapping,
        // and the difference then reads as -30000, still below zero.
        while (answers.empty() && (juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) < 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        if (answers.empty())
            return std::nullopt;
        // Takes the oldest answer and removes it, so a surplus answer stays behind for the next
        // call or for an answers.empty() check.
        auto first = answers.front();
        answers.erase (answers.begin());
        return first;
    }

    // One request to the end and its answer.
    std::optional<SupportResponse> send (SupportRequestClient::Request request, const juce::String& endpoint)
    {
        // A fresh client for each call. It is destroyed only after its answer has arrived or the
        // wait has given up.
        SupportRequestClient client (endpoint, requestTimeoutMs);
        // A refused start and a missing answer both come back as nullopt, so a single ASSERT on
        // has_value catches either.
        if (! client.start (std::move (request), recorder()))
            return std::nullopt;
        return nextAnswer();
    }
    std::optional<SupportResponse> send() { return send (sampleRequest(), server.url (supportPath)); }

    // Runs the message loop until everything posted so far has been handled: an answer a finished
    // request posted has then arrived, if there was one.
    void handlePostedMessages()
    {
        // The lambda holds its own copy of the shared pointer, so the flag outlives this frame.
        // Unlike nextAnswer, this loop has no time limit.
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        while (! *handled)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
};
} // namespace

// Expects exactly one POST, carrying the three client headers and a multi-line JSON body with
// eight keys in a fixed order. The body has schema 1, trimmed text fields, and product, platform
// and format in lowercase.
TEST_F (SupportClientFixture, PostsTheTrimmedFormWithItsKeysInOrderAndTheClientHeaders)
{
    ASSERT_TRUE (send().has_value());
    ASSERT_EQ (server.getNumRequests(), 1);
    const auto request = server.getRequests().front();

    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, supportPath);
    EXPECT_EQ (request.header ("Accept"), "application/json");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_EQ (request.header ("X-Zavrok-Client"), "plugin-support/1");

    const auto body = juce::JSON::parse (request.bodyText());
    EXPECT_TRUE (request.bodyText().containsChar ('\n')) << "the multi-line form";
    // The joined key list checks both the key set and the key order in a single comparison.
    EXPECT_EQ (keysOf (body).joinIntoString (","), "schema,reply_email,message,product,product_name,version,platform,format");
    EXPECT_EQ ((int) body["schema"], 1);
    EXPECT_EQ (body["reply_email"].toString(), "someone@example.com");
    EXPECT_EQ (body["message"].toString(), "The grid stops drawing after a resize.");
    EXPECT_EQ (body["product"].toString(), "dravo");
    EXPECT_EQ (body["product_name"].toString(), "Dravo Pro");
    EXPECT_EQ (body["version"].toString(), "1.3.5-RC");
    EXPECT_EQ (body["platform"].toString(), "linux");
    EXPECT_EQ (body["format"].toString(), "vst3");
}

// project_json must be absent when the project text is empty. When present, it must be the last
// key and carry the text byte for byte, including the leading blank, the trailing newline and the
// non-ASCII escape, with no trimming.
TEST_F (SupportClientFixture, SendsTheProjectTextUnchangedOnlyWhenOneIsAttached)
{
    const struct
    {
        const char* what;
        juce::String project;
        bool present;
    } cases[] = {
        { "no project", "", false },
        { "a project with blanks and non-ASCII names", " {\"sections\": [{\"name\": \"Strophe \\u00e9\"}]}\n", true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto request = sampleRequest();
        request.projectJson = c.project;
        // The request count is taken before each case because every case posts to the same server.
        const int before = server.getNumRequests();
        ASSERT_TRUE (send (request, server.url (supportPath)).has_value());
        ASSERT_EQ (server.getNumRequests(), before + 1);
        const auto body = juce::JSON::parse (server.getRequests().back().bodyText());
        EXPECT_EQ (body.hasProperty ("project_json"), c.present);
        if (c.present)
        {
            // fromLastOccurrenceOf keeps only the text after the final comma, which is the last
            // key.
            EXPECT_EQ (keysOf (body).joinIntoString (",").fromLastOccurrenceOf (",", false, false), "project_json");
            EXPECT_EQ (body["project_json"].toString(), c.project);
        }
    }
}

// The rules the table pins down are these. Only a 2xx status with ok true succeeds. A non-blank
// service message, once trimmed, replaces the default text. A requestId is trimmed and kept even
// on a refusal (R-2). A 429 and any 5xx have their own default texts, and a non-2xx status fails
// even when ok is true.
TEST_F (SupportClientFixture, MapsEveryKindOfAnswerToItsOutcomeAndMessage)
{
    const juce::String sent = "Message sent.", refused = "The support request could not be sent.";
    const juce::String tooMany = "Too many support requests. Please wait a minute and try again.";
    const juce::String unavailable = "ZAVROK support is temporarily unavailable. Please try again.";
    // Forty thousand unclosed brackets. The client must answer with the plain refusal rather than
    // fail on the nesting.
    const auto deep = "{\"ok\": true, \"deep\": " + juce::String::repeatedString ("[", 40000) + "}";
    // More than 70 KiB of padding. Even though ok is true and a request id is given, the expected
    // outcome is a refusal with an empty request id.
    const auto huge = "{\"ok\": true, \"requestId\": \"R-9\", \"pad\": \"" + juce::String::repeatedString ("x", 70 * 1024) + "\"}";

    const struct
    {
        const char* what;
        int status;
        juce::String body;
        bool ok;
        juce::String message, requestId;
    } cases[] = {
        { "200 accepted", 200, R"({"ok": true, "requestId": "R-1"})", true, sent, "R-1" },
        { "201 with a padded reference", 201, R"({"ok": true, "requestId": "  R-7 \t"})", true, sent, "R-7" },
        { "200 accepted with a message of its own", 200, R"({"ok": true, "message": " Thanks! "})", true, "Thanks!", "" },
        { "200 without ok", 200, R"({"requestId": "R-2"})", false, refused, "R-2" },
        { "200 with ok false", 200, R"({"ok": false})", false, refused, "" },
        { "200 refused with the service's reason", 200, R"({"ok": false, "message": "Blocked."})", false, "Blocked.", "" },
        { "200 with a blank message", 200, R"({"ok": false, "message": "   "})", false, refused, "" },
        { "200 not JSON", 200, "<html>hello</html>", false, refused, "" },
        { "200 a JSON array", 200, R"([{"ok": true}])", false, refused, "" },
        { "200 nested too deeply", 200, deep, false, refused, "" },
        { "200 beyond the size cap", 200, huge, false, refused, "" },
        { "400 with ok true", 400, R"({"ok": true})", false, refused, "" },
        { "302 redirect", 302, "", false, refused, "" },
        { "429", 429, "{}", false, tooMany, "" },
        { "429 with the service's text", 429, R"({"message": " Slow down. "})", false, "Slow down.", "" },
        { "500", 500, "{}", false, unavailable, "" },
        { "503 with an HTML page", 503, "<html><body>Down</body></html>", false, unavailable, "" },
        { "503 with the service's text", 503, R"({"ok": true, "message": "Maintenance."})", false, "Maintenance.", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        server.answerWith (c.status, c.body);
        const auto answer = send();
        ASSERT_TRUE (answer.has_value());
        EXPECT_EQ (answer->ok, c.ok);
        // The HTTP status is reported unchanged in every case, including 302 and the failures.
        EXPECT_EQ (answer->statusCode, c.status);
        EXPECT_EQ (answer->message, c.message);
        EXPECT_EQ (answer->requestId, c.requestId);
    }
}

// Each way of never getting an HTTP answer must give statusCode 0, ok false, an empty request id
// and the connection message.
TEST_F (SupportClientFixture, AServiceOutOfReachGivesTheConnectionMessage)
{
    const juce::String unreachable = "Could not reach ZAVROK support. Check your connection and try again.";
    juce::String closedPort;
    {
        // This server is destroyed at the end of the inner scope, so nothing listens at the saved
        // URL any more.
        DravoTest::LoopbackHttpServer gone;
        closedPort = gone.url (supportPath);
    }
    DravoTest::LoopbackHttpServer::Answer dropped;
    // drop makes the server close the connection without sending any answer.
    dropped.drop = true;

    const struct
    {
        const char* what;
        // The endpoint is a function so that the dropped case changes the server's answer only
        // when that case runs, not while the table is being built.
        std::function<juce::String()> endpoint;
    } cases[] = {
        { "a closed port", [&] { return closedPort; } },
        { "a dropped connection",
          [&] {
              server.setAnswer (dropped);
              return server.url (supportPath);
          } },
        { "plain http to an outside host (never contacted)",
          [] { return juce::String ("http://support.zavrok.invalid/api/plugin-support"); } },
        { "an empty address", [] { return juce::String(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto answer = send (sampleRequest(), c.endpoint());
        ASSERT_TRUE (answer.has_value());
        EXPECT_FALSE (answer->ok);
        EXPECT_EQ (answer->statusCode, 0);
        EXPECT_EQ (answer->message, unreachable);
        EXPECT_EQ (answer->requestId, "");
    }
}

TEST_F (SupportClientFixture, ASecondStartIsRefusedAndTheRunningRequestGoesOnUnchanged)
{
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    server.setAnswer (held);

    SupportRequestClient client (server.url (supportPath), requestTimeoutMs);
    ASSERT_TRUE (client.start (sampleRequest(), recorder()));
    // Waiting until the server holds the first request ensures the second start happens while that
    // request is still in flight.
    ASSERT_TRUE (server.waitForRequests (1));

    auto other = sampleRequest();
    other.message = "A second message that must not be sent.";
    EXPECT_FALSE (client.start (other, recorder()));
    // A temporary client started with a null callback must also refuse to start.
    EXPECT_FALSE (SupportRequestClient (server.url (supportPath), requestTimeoutMs).start (sampleRequest(), nullptr))
        << "an empty callback is refused";

    server.releaseHeldRequests(); // the held request ends without an answer
    const auto answer = nextAnswer();
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->message, "Could not reach ZAVROK support. Check your connection and try again.");
    // Waits for the thread to exit, then drains the message queue, so a stray second answer would
    // already be in answers.
    ASSERT_TRUE (client.waitForThreadToExit (30000));
    handlePostedMessages();
    EXPECT_TRUE (answers.empty()) << "exactly one answer";
    ASSERT_EQ (server.getNumRequests(), 1);
    // The server saw only the first request's body; the refused second message never went out.
    EXPECT_EQ (juce::JSON::parse (server.getRequests().front().bodyText())["message"].toString(), "The grid stops drawing after a resize.");

    // Once the run has ended the client takes the next request.
    EXPECT_TRUE (client.waitForThreadToExit (30000));
    // A new answer for the following run, so the second request succeeds.
    server.answerWith (200, R"({"ok": true})");
    ASSERT_TRUE (client.start (other, recorder()));
    const auto second = nextAnswer();
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE (second->ok);
}

TEST_F (SupportClientFixture, AnAbandonedRequestIsNeverAnsweredEvenWhenItsAnswerIsAlreadyQueued)
{
    // Abandoned while the service has not answered yet.
    {
        DravoTest::LoopbackHttpServer::Answer held;
        held.hold = true;
        server.setAnswer (held);
        SupportRequestClient client (server.url (supportPath), requestTimeoutMs);
        ASSERT_TRUE (client.start (sampleRequest(), recorder()));
        ASSERT_TRUE (server.waitForRequests (1));
        // Cancelled while the server still holds the request. The thread must end without a reply
        // from the service, and the drain that follows proves that nothing was delivered.
        client.cancel();
        EXPECT_TRUE (client.waitForThreadToExit (30000)) << "the cancelled request ends on its own";
        handlePostedMessages();
    }
    EXPECT_TRUE (answers.empty());

    // Abandoned after the answer was read and posted, before the message loop delivered it.
    server.answerWith (200, R"({"ok": true, "requestId": "R-late"})");
    {
        SupportRequestClient client (server.url (supportPath), requestTimeoutMs);
        ASSERT_TRUE (client.start (sampleRequest(), recorder()));
        // Once the thread has exited, the answer has already been read and posted. The cancel that
        // follows must suppress an answer that is already queued.
        ASSERT_TRUE (client.waitForThreadToExit (30000));
        client.cancel();
        handlePostedMessages();
        EXPECT_TRUE (answers.empty());

        // The same client takes a new request after the cancel, and answers it.
        ASSERT_TRUE (client.start (sampleRequest(), recorder()));
        const auto answer = nextAnswer();
        ASSERT_TRUE (answer.has_value());
        // R-late comes from the server answer set above. The new request is answered normally; the
        // cancel discarded only the earlier, queued answer.
        EXPECT_EQ (answer->requestId, "R-late");
    }

    // Destroyed with the answer queued.
    {
        SupportRequestClient client (server.url (supportPath), requestTimeoutMs);
        ASSERT_TRUE (client.start (sampleRequest(), recorder()));
        ASSERT_TRUE (client.waitForThreadToExit (30000));
    }
    // The drain runs after the client was destroyed with its answer still queued. Since that
    // callback captures the fixture, it must not run.
    handlePostedMessages();
    EXPECT_TRUE (answers.empty());
}

TEST_F (SupportClientFixture, DestroyingTheClientDuringARequestEndsIt)
{
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    server.setAnswer (held);
    {
        SupportRequestClient client (server.url (supportPath), requestTimeoutMs);
        ASSERT_TRUE (client.start (sampleRequest(), recorder()));
        ASSERT_TRUE (server.waitForRequests (1));
    } // the destructor returns although the service never answers
    handlePostedMessages();
    EXPECT_TRUE (answers.empty());
}
