/*
 * Runs UpdateChecker against two loopback HTTP servers and a settings store opened on the same key
 * as its config. Each test builds a checker, calls start() and lets its thread finish, then
 * compares the result state, the server's recorded requests and the updates section of the store
 * with the case. The tables cover version parsing and ordering, the exact GET sent, what each kind
 * of answer does to state and cache, when a cached answer stands in for a request, which configs
 * refuse to start, and teardown of a check in progress.
 */
#include "kit/settings/SettingsStore.h"
#include "kit/updates/UpdateChecker.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

using zavrok::UpdateChecker;
using State = UpdateChecker::State;

namespace
{
// Every request must reach this path; the first fixture test compares it with the path the server
// saw.
const juce::String manifestPath = "/api/updates/dravo.json";

// The checker treats 127.0.0.1 as the local service and never trusts a cache for it; a server on
// 127.0.0.2 is an ordinary service whose answers are cached.
struct UpdateFixture : ::testing::Test
{
    // Members are built in declaration order, so home exists before the servers and the store are
    // made and outlives them on teardown.
    DravoTest::TemporaryHome home;
    DravoTest::LoopbackHttpServer local;
    DravoTest::LoopbackHttpServer remote { "127.0.0.2" };
    zavrok::SettingsStore store { "ZAVROK/Dravo" };

    // A machine that cannot bind both loopback addresses skips these tests instead of failing
    // them.
    void SetUp() override
    {
        if (! local.isListening() || ! remote.isListening())
            GTEST_SKIP() << "no loopback port can be bound";
    }

    // Running version 1.3.5 is the base every case compares against; the last field is the same
    // key the fixture's store uses, so the checker reads and writes the section the tests look at.
    static UpdateChecker::Config configFor (const juce::String& url) { return { "dravo", "Dravo", "1.3.5", url, "ZAVROK/Dravo" }; }

    // Starts a checker and lets its check end.
    static std::unique_ptr<UpdateChecker> check (const juce::String& url)
    {
        auto checker = std::make_unique<UpdateChecker> (configFor (url));
        checker->start();
        // EXPECT rather than ASSERT, because a gtest fatal assertion can only be used in a
        // function returning void.
        EXPECT_TRUE (checker->waitForThreadToExit (30000));
        return checker;
    }

    // Seeds the updates section with the five keys the checker writes, stamped hoursAgo before now
    // in ISO 8601 form; a negative hoursAgo gives a time in the future. update_available is always
    // true here, yet the cache cases show the checker judges the cached version itself, so a
    // cached 1.3.5 gives Idle.
    void writeCache (double hoursAgo, const juce::String& version, const juce::String& download = "https://zavrok.example/dl")
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("last_checked_utc", (juce::Time::getCurrentTime() - juce::RelativeTime::hours (hoursAgo)).toISO8601 (true));
        o->setProperty ("latest_version", version);
        o->setProperty ("download_url", download);
        o->setProperty ("release_notes_url", "https://zavrok.example/notes");
        o->setProperty ("update_available", true);
        // A fatal failure here returns only from this helper; the calling test then goes on.
        ASSERT_TRUE (store.writeSection ("updates", juce::var (o)));
    }
};
} // namespace

TEST (UpdateCheckerVersions, ParseAndCompareDottedVersions)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // Accepted forms: an optional single v or V, surrounding whitespace, and one or more
    // dot-separated digit runs of any length. Empty pieces, signs, suffixes, inner spaces, commas,
    // a doubled v and the two-byte non-ASCII form are refused.
    const Case forms[] = {
        { "1.3.5", true },     { "V2", true },    { "  10.0.1 \t", true }, { "v007.1", true }, { "99999999999999999999999.1", true },
        { "", false },         { "V", false },    { "1..2", false },       { "1.2.", false },  { ".1", false },
        { "1.2-beta", false }, { "1. 2", false }, { "vv1", false },        { "1,2", false },   { "+1", false },
        { "\xd9\xa3", false },
    };
    for (const auto& f : forms)
    {
        juce::StringArray pieces;
        EXPECT_EQ (UpdateChecker::parseVersion (juce::String::fromUTF8 (f.text), pieces), f.valid) << f.text;
    }

    struct Order
    {
        const char* a;
        const char* b;
        int expected;
    };
    const Order orders[] = {
        { "1.3.5", "1.3.5", 0 },  { "1.3.5", "1.3.5.0", 0 }, { "1.10", "1.9", 1 },
        { "V1.4", "1.3.5", 1 },   { "1.3.4", "1.3.5", -1 },  { "2", "1.99.99", 1 },
        { "01.3.5", "1.3.5", 0 }, { "1.3.5.1", "1.3.5", 1 }, { "100000000000000000000", "99999999999999999999", 1 },
        { "1.x", "1.0", 0 },      { "", "1.0", 0 },
    };
    for (const auto& o : orders)
    {
        EXPECT_EQ (UpdateChecker::compareVersions (o.a, o.b), o.expected) << o.a << " vs " << o.b;
        // Swapping the arguments must negate the result for every pair.
        EXPECT_EQ (UpdateChecker::compareVersions (o.b, o.a), -o.expected) << o.b << " vs " << o.a;
    }
}

TEST_F (UpdateFixture, AsksWithAGetOfTheManifestAndCachesTheAnswerInOrder)
{
    remote.answerWith (200, R"({"latest_version": "V1.4.0", "download_url": "https://zavrok.example/dravo-1.4.0",
                               "release_notes_url": "https://zavrok.example/notes?v=1.4", "extra": [1]})");
    // Two seconds of slack below the start, so rounding in the stored timestamp cannot place it
    // before this point.
    const auto before = juce::Time::getCurrentTime() - juce::RelativeTime::seconds (2);
    auto checker = check (remote.url (manifestPath));

    ASSERT_EQ (remote.getNumRequests(), 1);
    const auto request = remote.getRequests()[0];
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, manifestPath);
    EXPECT_EQ (request.header ("Accept"), "application/json");
    EXPECT_EQ (request.body.getSize(), 0u);

    EXPECT_TRUE (checker->isUpdateAvailable());
    // The version is reported as the manifest wrote it, leading V included.
    EXPECT_EQ (checker->getLatestVersion(), "V1.4.0");
    EXPECT_EQ (checker->getDownloadUrl(), "https://zavrok.example/dravo-1.4.0");
    EXPECT_EQ (checker->getResult().releaseNotesUrl, "https://zavrok.example/notes?v=1.4");

    const auto cached = store.readSection ("updates");
    auto* object = cached.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;
    for (const auto& member : object->getProperties())
        keys.add (member.name.toString());
    // Exactly these five keys in this order, so the manifest's extra key is not copied into the
    // cache.
    EXPECT_EQ (keys.joinIntoString (","), "last_checked_utc,latest_version,download_url,release_notes_url,update_available");
    EXPECT_EQ (cached["latest_version"].toString(), "V1.4.0");
    EXPECT_EQ (cached["download_url"].toString(), "https://zavrok.example/dravo-1.4.0");
    EXPECT_TRUE (cached["update_available"].isBool() && (bool) cached["update_available"]);
    const auto checkedAt = juce::Time::fromISO8601 (cached["last_checked_utc"].toString());
    EXPECT_GE (checkedAt.toMilliseconds(), before.toMilliseconds());
    // The stored time must carry a zone, either Z or a numeric offset.
    EXPECT_TRUE (cached["last_checked_utc"].toString().endsWith ("Z") || cached["last_checked_utc"].toString().containsAnyOf ("+-"));
}

// What each answer makes of the state and the cache. Only a 2xx JSON object counts as a check.
TEST_F (UpdateFixture, EachAnswerGivesItsStateAndOnlyAReadManifestIsCached)
{
    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        State state;
        const char* downloadUrl;
        bool cached;
        bool drop = false;
    };
    const juce::String newer = R"({"latest_version": "1.4.0", "download_url": "https://zavrok.example/dl"})";
    // A 2xx JSON object is always cached, even when its version is not newer or not valid; the
    // state is UpdateAvailable only for a newer valid version with an accepted download address. A
    // refused address (plain http to an outside host, another scheme, a blank or a quote) becomes
    // empty and the state UpToDate. Other statuses, non-objects, deep nesting, a body over 64 KiB
    // and a dropped connection leave Idle and write nothing.
    const std::vector<Case> cases = {
        { "a newer version", 200, newer, State::UpdateAvailable, "https://zavrok.example/dl", true },
        { "no download address", 200, R"({"latest_version": "1.4.0"})", State::UpToDate, "", true },
        { "the running version", 200, R"({"latest_version": "1.3.5", "download_url": "https://zavrok.example/dl"})", State::UpToDate,
          "https://zavrok.example/dl", true },
        { "an older version", 200, R"({"latest_version": "1.2", "download_url": "https://zavrok.example/dl"})", State::UpToDate,
          "https://zavrok.example/dl", true },
        { "an invalid version", 200, R"({"latest_version": "1.4-beta", "download_url": "https://zavrok.example/dl"})", State::UpToDate,
          "https://zavrok.example/dl", true },
        { "a version that is no string", 200, R"({"latest_version": 2, "download_url": "https://zavrok.example/dl"})", State::UpToDate,
          "https://zavrok.example/dl", true },
        { "plain http to an outside host", 200, R"({"latest_version": "1.4.0", "download_url": "http://zavrok.example/dl"})",
          State::UpToDate, "", true },
        { "a script address", 200, R"j({"latest_version": "1.4.0", "download_url": "javascript:alert(1)"})j", State::UpToDate, "", true },
        { "a blank in the address", 200, R"({"latest_version": "1.4.0", "download_url": "https://zavrok.example/a b"})", State::UpToDate,
          "", true },
        { "a quote in the address", 200, R"j({"latest_version": "1.4.0", "download_url": "https://zavrok.example/\"; rm -rf ~"})j",
          State::UpToDate, "", true },
        { "a server error with a manifest", 500, newer, State::Idle, "", false },
        { "not found", 404, newer, State::Idle, "", false },
        { "a redirect", 302, newer, State::Idle, "", false },
        { "garbage", 200, "<html>gateway</html>", State::Idle, "", false },
        { "an empty answer", 200, "", State::Idle, "", false },
        { "an array", 200, "[" + newer + "]", State::Idle, "", false },
        { "deep nesting", 200, juce::String::repeatedString ("[", 50000), State::Idle, "", false },
        { "more than 64 KiB", 200,
          R"({"latest_version": "1.4.0", "download_url": "https://zavrok.example/dl", "pad": ")" + juce::String::repeatedString ("x", 70000)
              + "\"}",
          State::Idle, "", false },
        { "a dropped connection", 200, newer, State::Idle, "", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Removing the settings file gives every case an empty cache, so cached reflects only this
        // case's answer.
        store.getSettingsFile().deleteFile();
        DravoTest::LoopbackHttpServer::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.drop = c.drop;
        remote.setAnswer (answer);

        auto checker = check (remote.url (manifestPath));
        const auto result = checker->getResult();
        EXPECT_EQ ((int) result.state, (int) c.state);
        EXPECT_EQ (result.downloadUrl, c.downloadUrl);
        EXPECT_EQ (store.readSection ("updates").isObject(), c.cached);
        if (c.cached)
        {
            // The cache holds the filtered address, not the one the server sent.
            EXPECT_EQ (store.readSection ("updates")["download_url"].toString(), c.downloadUrl);
        }
    }
}

TEST_F (UpdateFixture, AFreshCacheAnswersWithoutARequestAndAStaleOneIsAskedAgain)
{
    struct Case
    {
        const char* what;
        double hoursAgo;
        const char* cachedVersion;
        const char* cachedDownload;
        int serverStatus;
        bool asks;
        State atStart, atEnd;
    };
    // At 23 hours old the cache answers without a request, and so does a time in the future. At 25
    // hours the checker asks again but shows the cached state meanwhile; a failed request keeps a
    // cached UpdateAvailable, and with nothing newer cached it ends at Idle. A cached version that
    // is not newer, or a cached address that is refused, starts at Idle.
    const Case cases[] = {
        { "23 hours, newer", 23, "1.4.0", "https://zavrok.example/dl", 200, false, State::UpdateAvailable, State::UpdateAvailable },
        { "23 hours, the running version", 23, "1.3.5", "https://zavrok.example/dl", 200, false, State::Idle, State::Idle },
        { "in the future", -5, "1.3.5", "https://zavrok.example/dl", 200, false, State::Idle, State::Idle },
        { "23 hours, newer, unsafe address", 23, "1.4.0", "http://zavrok.example/dl", 200, false, State::Idle, State::Idle },
        { "25 hours, newer, service now up to date", 25, "1.4.0", "https://zavrok.example/dl", 200, true, State::UpdateAvailable,
          State::UpToDate },
        { "25 hours, newer, service failing", 25, "1.4.0", "https://zavrok.example/dl", 500, true, State::UpdateAvailable,
          State::UpdateAvailable },
        { "25 hours, nothing newer, service failing", 25, "1.3.5", "https://zavrok.example/dl", 500, true, State::Checking, State::Idle },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeCache (c.hoursAgo, c.cachedVersion, c.cachedDownload);
        const auto cacheBefore = store.getSettingsFile().loadFileAsString();
        // The server always names the running version, so a successful request ends in UpToDate.
        remote.answerWith (c.serverStatus, R"({"latest_version": "1.3.5", "download_url": "https://zavrok.example/dl"})");
        const int requestsBefore = remote.getNumRequests();

        UpdateChecker checker (configFor (remote.url (manifestPath)));
        checker.start();
        // The state is read right after start(); a case that asks and starts at Checking is left
        // out, since its thread may already have finished by then.
        if (c.atStart != State::Checking || ! c.asks)
        {
            EXPECT_EQ ((int) checker.getResult().state, (int) c.atStart);
        }
        // The cached download address is available as soon as start() returns.
        if (c.atStart == State::UpdateAvailable)
        {
            EXPECT_EQ (checker.getDownloadUrl(), c.cachedDownload);
        }
        ASSERT_TRUE (checker.waitForThreadToExit (30000));

        EXPECT_EQ (remote.getNumRequests() - requestsBefore, c.asks ? 1 : 0);
        EXPECT_EQ ((int) checker.getResult().state, (int) c.atEnd);
        // Without a request, or after a failed one, the file is unchanged byte for byte, timestamp
        // included.
        if (! c.asks || c.serverStatus != 200)
        {
            EXPECT_EQ (store.getSettingsFile().loadFileAsString(), cacheBefore);
        }
    }
}

TEST_F (UpdateFixture, TheLocalServiceIsAlwaysAskedWhateverTheCache)
{
    // A one-hour-old cache naming a newer version, which an ordinary service would be answered
    // from.
    writeCache (1, "1.4.0");
    local.answerWith (200, R"({"latest_version": "1.3.5", "download_url": "https://zavrok.example/dl"})");
    // The same server under LOCALHOST: the host name is matched regardless of case and still asked
    // despite the cache.
    for (const auto& url : { local.url (manifestPath), local.url (manifestPath).replace ("127.0.0.1", "LOCALHOST") })
    {
        SCOPED_TRACE (url);
        const int before = local.getNumRequests();
        auto checker = check (url);
        EXPECT_EQ (local.getNumRequests(), before + 1);
        EXPECT_EQ ((int) checker->getResult().state, (int) State::UpToDate);
    }
}

TEST_F (UpdateFixture, StartsOnceAndNeverWithoutAVersionOrASafeAddress)
{
    remote.answerWith (200, R"({"latest_version": "1.4.0", "download_url": "https://zavrok.example/dl"})");
    UpdateChecker checker (configFor (remote.url (manifestPath)));
    checker.start();
    ASSERT_TRUE (checker.waitForThreadToExit (30000));
    checker.start();
    ASSERT_TRUE (checker.waitForThreadToExit (30000));
    EXPECT_EQ (remote.getNumRequests(), 1);

    // Refused: an empty address, plain http to an outside host, a scheme other than http(s) even
    // on loopback, and an address with text after a blank. None of them starts a thread, and the
    // state stays Idle.
    const juce::String refused[] = { "", "http://zavrok.example" + manifestPath, "ftp://127.0.0.1/x", remote.url (manifestPath) + " x" };
    for (const auto& url : refused)
    {
        UpdateChecker never (configFor (url));
        never.start();
        EXPECT_FALSE (never.isThreadRunning()) << url;
        EXPECT_EQ ((int) never.getResult().state, (int) State::Idle);
    }
    auto noVersion = configFor (remote.url (manifestPath));
    // An empty current version also keeps the checker from starting; the request count still at 1
    // shows none of these reached the server.
    noVersion.currentVersion = {};
    UpdateChecker withoutVersion (noVersion);
    withoutVersion.start();
    EXPECT_FALSE (withoutVersion.isThreadRunning());
    EXPECT_EQ (remote.getNumRequests(), 1);
}

// The service holds the request without a word; destroying the checker must end it, not wait
// for the time-out, and must leave nothing cached.
TEST_F (UpdateFixture, DestroyingTheCheckerEndsARequestUnderWay)
{
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    remote.setAnswer (held);
    {
        UpdateChecker checker (configFor (remote.url (manifestPath)));
        checker.start();
        // Waits until the request has arrived, so the destructor meets a check in flight rather
        // than one not yet sent.
        ASSERT_TRUE (remote.waitForRequests (1));
        EXPECT_TRUE (checker.isThreadRunning());
    }
    EXPECT_FALSE (store.readSection ("updates").isObject());
    // Frees the request the server still holds, now that no checker waits on it.
    remote.releaseHeldRequests();
}

TEST_F (UpdateFixture, ListenersHearOfTheCachedUpdateOnTheMessageThread)
{
    // Change messages are posted through the message manager, so it must exist before the checker
    // broadcasts.
    juce::MessageManager::getInstance();
    struct Counter : juce::ChangeListener
    {
        int heard = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++heard; }
    } counter;

    // Fresh and newer, so start() answers from the cache without a request.
    writeCache (1, "1.4.0");
    {
        UpdateChecker checker (configFor (remote.url (manifestPath)));
        checker.addChangeListener (&counter);
        checker.start();
        // Delivers the posted change on this thread, so the listener has heard it before the
        // checks below.
        checker.dispatchPendingMessages();
        EXPECT_EQ (counter.heard, 1);
        EXPECT_TRUE (checker.isUpdateAvailable());
        checker.removeChangeListener (&counter);
    }
    EXPECT_EQ (remote.getNumRequests(), 0);
    // Deleted so later tests do not run with this message manager still alive.
    juce::MessageManager::deleteInstance();
}
