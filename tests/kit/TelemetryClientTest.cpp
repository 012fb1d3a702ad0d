/*
 * Drives TelemetryClient against a loopback HTTP server and a SettingsStore opened on the same
 * folder as the client's config, so the tests can read the stored "telemetry" section the client
 * writes. Consent is given or withdrawn through throwaway clients whose setEnabled calls persist
 * to that store; later clients then read it back. runOnce builds a fresh client, asks for or
 * forces one heartbeat, waits for its thread to exit and returns the number of posts the server
 * counted. The tests cover consent gating, the heartbeat body, the once-a-day record per format
 * and host, the usage timer, config validation, install id creation, the welcome card and reads
 * refused by a settings lock.
 */
#include "kit/settings/SettingsStore.h"
#include "kit/telemetry/TelemetryClient.h"

#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

using zavrok::TelemetryClient;

namespace
{
const juce::String heartbeatPath = "/api/telemetry/heartbeat";

// The first ten characters of the ISO 8601 time are the year-month-day part, which is compared
// with last_ping_date.
juce::String today() { return juce::Time::getCurrentTime().toISO8601 (true).substring (0, 10); }

// Same helper as in the support client tests: member names in stored order, or an empty array for
// anything that is not an object.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& member : o->getProperties())
            keys.add (member.name.toString());
    return keys;
}

struct TelemetryFixture : ::testing::Test
{
    // Declared first, so the temporary home is built before the server and the settings store.
    DravoTest::TemporaryHome home;
    DravoTest::LoopbackHttpServer server;
    // Uses the same folder as config().settingsFolder, so section() sees what every client in the
    // test has written.
    zavrok::SettingsStore store { "ZAVROK/Dravo" };
    // Read through hostNameProvider whenever a run asks for it, so a test can change the host
    // between runs.
    juce::String hostName = "Reaper";

    void SetUp() override
    {
        if (! server.isListening())
            GTEST_SKIP() << "no loopback port can be bound";
        server.answerWith (200, "{}");
    }

    TelemetryClient::Config config()
    {
        TelemetryClient::Config c;
        c.productId = "dravo";
        c.productName = "Dravo";
        c.version = "1.3.5";
        c.endpointUrl = server.url (heartbeatPath);
        c.settingsFolder = "ZAVROK/Dravo";
        c.pluginFormat = "vst3";
        c.hostNameProvider = [this] { return hostName; };
        c.consentVersion = "2026-07-10";
        c.welcomeVersion = "2026-08-26";
        // Zero delay makes forced and requested runs post immediately. The timer test raises this
        // value to show that the timer's runs do not wait for it.
        c.initialDelayMs = 0;
        return c;
    }

    // One forced or requested run of a fresh client, to its end; the number of posts it made.
    int runOnce (bool forced, TelemetryClient::Config c)
    {
        const int before = server.getNumRequests();
        TelemetryClient client (std::move (c));
        if (forced)
            client.forceHeartbeat();
        else
            client.requestHeartbeat();
        // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
        // that return void.
        EXPECT_TRUE (client.waitForThreadToExit (30000));
        return server.getNumRequests() - before;
    }
    int runOnce (bool forced) { return runOnce (forced, config()); }

    // A throwaway client records consent in the store; every later client reads it from there.
    void consent() { TelemetryClient (config()).setEnabled (true); }
    juce::var section() { return store.readSection ("telemetry"); }
};
} // namespace

TEST_F (TelemetryFixture, PostsTheHeartbeatWithItsMembersInOrderAndRecordsTheDayAfterA2xx)
{
    consent();
    // The install id is created by the consent, before any run, and the body must carry that same
    // id.
    const auto installId = section()["install_id"].toString();
    ASSERT_EQ (runOnce (false), 1);

    const auto request = server.getRequests().back();
    EXPECT_EQ (request.method, "POST");
    EXPECT_EQ (request.path, heartbeatPath);
    EXPECT_EQ (request.header ("Accept"), "application/json");
    EXPECT_EQ (request.header ("Content-Type"), "application/json");
    EXPECT_TRUE (request.bodyText().contains ("\n")) << "the body is multi-line JSON";

    const auto body = juce::JSON::parse (request.bodyText());
    EXPECT_EQ (keysOf (body).joinIntoString (","),
               "schema,product,version,install_id,first_seen_at,platform,os_major_version,arch,format,daw,consent_version,"
               "internal_build,event_type,event_at");
    EXPECT_EQ ((int) body["schema"], 1);
    EXPECT_EQ (body["product"].toString(), "dravo");
    EXPECT_EQ (body["version"].toString(), "1.3.5");
    EXPECT_EQ (body["install_id"].toString(), installId);
    EXPECT_EQ (body["first_seen_at"].toString(), section()["first_seen_at_utc"].toString());
    EXPECT_EQ (body["platform"].toString(), "linux");
    EXPECT_EQ (body["format"].toString(), "vst3");
    EXPECT_EQ (body["daw"].toString(), "Reaper");
    EXPECT_EQ (body["consent_version"].toString(), "2026-07-10");
    // internal_build must be a JSON boolean false, not a string or a number.
    EXPECT_TRUE (body["internal_build"].isBool() && ! (bool) body["internal_build"]);
    EXPECT_EQ (body["event_type"].toString(), "daily_heartbeat");
    EXPECT_GT (juce::Time::fromISO8601 (body["event_at"].toString()).toMilliseconds(), 0);

    const auto stored = section();
    // The stored section must have these keys in this order after a successful post.
    // last_ping_dates_by_host uses the key format:host.
    EXPECT_EQ (keysOf (stored).joinIntoString (","),
               "schema,install_id,first_seen_at_utc,telemetry_enabled,consent_version,internal_build,welcome_version,"
               "last_ping_date,last_ping_dates_by_host");
    EXPECT_EQ (stored["last_ping_date"].toString(), today());
    EXPECT_EQ (juce::JSON::toString (stored["last_ping_dates_by_host"], true), "{\"vst3:Reaper\": \"" + today() + "\"}");
}

TEST_F (TelemetryFixture, NothingIsSentWithoutCurrentConsent)
{
    // "settings.json" as a hand or another program may leave it.
    const auto stored = [this] (const char* enabled) {
        return [this, enabled] {
            store.getSettingsFile().getParentDirectory().createDirectory();
            ASSERT_TRUE (store.getSettingsFile().replaceWithText (
                juce::String (R"({"telemetry": {"consent_version": "2026-07-10", "telemetry_enabled": )") + enabled + "}}"));
        };
    };

    struct Case
    {
        const char* what;
        std::function<void()> prepare;
    };
    // Only a stored boolean true, under the current consent version, counts as consent. Each of
    // these cases must leave isEnabled false.
    const Case cases[] = {
        { "never asked", [] {} },
        { "declined", [this] { TelemetryClient (config()).setEnabled (false); } },
        { "consented to an earlier text",
          [this] {
              auto earlier = config();
              earlier.consentVersion = "2025-01-01";
              TelemetryClient (earlier).setEnabled (true);
          } },
        { "withdrawn",
          [this] {
              consent();
              TelemetryClient (config()).setEnabled (false);
          } },
        { "an object stored", stored (R"({"yes": true})") },
        { "a list stored", stored ("[true]") },
        { "a number stored", stored ("1") },
        { "a text stored", stored (R"("true")") },
        { "null stored", stored ("null") },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        store.getSettingsFile().deleteFile();
        c.prepare();
        EXPECT_FALSE (TelemetryClient (config()).isEnabled());
        // A forced run also makes no post, so consent is checked even when the once-a-day rule is
        // bypassed.
        EXPECT_EQ (runOnce (true), 0);
        EXPECT_EQ (section()["last_ping_date"].toString(), "");
    }

    // Calls the returned preparation immediately, writing a real true.
    stored ("true")();
    EXPECT_TRUE (TelemetryClient (config()).isEnabled()) << "a stored true is consent";
}

// A server error, a 404, a redirect and a dropped connection each still make one post, but nothing
// is recorded. Once a 204 arrives, the day is stored, so any 2xx status counts as success.
TEST_F (TelemetryFixture, AFailedPostRecordsNothingAndTheNextRunTriesAgain)
{
    consent();
    struct Case
    {
        const char* what;
        int status;
        bool drop;
    };
    const Case failures[]
        = { { "server error", 500, false }, { "not found", 404, false }, { "redirect", 302, false }, { "dropped", 200, true } };
    for (const auto& f : failures)
    {
        SCOPED_TRACE (f.what);
        DravoTest::LoopbackHttpServer::Answer answer;
        answer.status = f.status;
        answer.drop = f.drop;
        server.setAnswer (answer);
        EXPECT_EQ (runOnce (false), 1);
        EXPECT_EQ (section()["last_ping_date"].toString(), "");
        EXPECT_FALSE (section()["last_ping_dates_by_host"].hasProperty ("vst3:Reaper"));
    }
    server.answerWith (204, "");
    EXPECT_EQ (runOnce (false), 1);
    EXPECT_EQ (section()["last_ping_date"].toString(), today());
}

TEST_F (TelemetryFixture, OneUnforcedHeartbeatPerDayPerFormatAndHost)
{
    consent();
    EXPECT_EQ (runOnce (false), 1);
    // The forced run at the next step sends anyway but adds no new key, because vst3:Reaper is
    // already present.
    EXPECT_EQ (runOnce (false), 0) << "vst3:Reaper was recorded today";
    EXPECT_EQ (runOnce (true), 1) << "a forced run sends anyway";

    hostName = "Bitwig Studio";
    EXPECT_EQ (runOnce (false), 1);
    EXPECT_EQ (runOnce (false), 0);

    auto standalone = config();
    standalone.pluginFormat = "standalone";
    EXPECT_EQ (runOnce (false, standalone), 1);

    // A blank host name is stored and posted as Unknown, giving the key vst3:Unknown.
    hostName = "   ";
    EXPECT_EQ (runOnce (false), 1);
    EXPECT_EQ (juce::JSON::parse (server.getRequests().back().bodyText())["daw"].toString(), "Unknown");

    const auto dates = section()["last_ping_dates_by_host"];
    // The keys keep their insertion order: one per distinct format:host pair that made a
    // successful unforced run.
    EXPECT_EQ (keysOf (dates).joinIntoString (","), "vst3:Reaper,vst3:Bitwig Studio,standalone:Bitwig Studio,vst3:Unknown");
}

TEST_F (TelemetryFixture, TheTimerAsksOnceADayAfterFiveSecondsOfPlayback)
{
    consent();
    auto c = config();
    c.initialDelayMs = 60000; // only the timer's runs skip the delay
    TelemetryClient client (c);
    client.setUsageThreshold (48000.0);
    // The threshold is the sample rate times five seconds: 48000 * 5 = 240000 samples.
    EXPECT_EQ (client.getUsageThreshold(), 240000);

    // Stopped transport, empty and negative blocks count nothing.
    client.addUsage (480000, false);
    client.addUsage (0, true);
    client.addUsage (-5, true);
    for (int i = 0; i < 468; ++i) // 468 * 512 = 239616
        client.addUsage (512, true);
    // timerCallback is called directly. At 239616 it is still below the threshold, so no thread
    // starts.
    client.timerCallback();
    EXPECT_FALSE (client.isThreadRunning());
    EXPECT_EQ (server.getNumRequests(), 0);

    // 239616 + 512 = 240128, which reaches the threshold, so this callback starts a run.
    client.addUsage (512, true); // crosses 240000
    client.timerCallback();
    ASSERT_TRUE (client.waitForThreadToExit (30000));
    EXPECT_EQ (server.getNumRequests(), 1);

    // A second crossing the same day: the timer makes no second attempt.
    // The stored day would stop a run anyway; without it only the timer's own rule holds it back.
    store.setValue ("telemetry", "last_ping_dates_by_host", juce::var (new juce::DynamicObject()));
    client.addUsage (240000, true);
    client.timerCallback();
    EXPECT_FALSE (client.isThreadRunning());
    EXPECT_EQ (server.getNumRequests(), 1);

    // A new sample rate starts the count again.
    client.setUsageThreshold (-44100.0);
    // A negative sample rate and a NaN both give a threshold of 0.
    EXPECT_EQ (client.getUsageThreshold(), 0);
    client.setUsageThreshold (std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (client.getUsageThreshold(), 0);
}

// The first crossing starts no run because there is no consent, yet it uses up the day. After
// consent, a second crossing on the same day still starts nothing.
TEST_F (TelemetryFixture, TheTimerSpendsTheDayEvenWithoutConsent)
{
    TelemetryClient client (config());
    client.setUsageThreshold (1000.0);
    client.addUsage (5000, true);
    client.timerCallback();
    EXPECT_FALSE (client.isThreadRunning());

    consent();
    client.addUsage (5000, true);
    client.timerCallback();
    EXPECT_FALSE (client.isThreadRunning());
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (TelemetryFixture, AnIncompleteConfigurationNeverStartsARun)
{
    consent();
    using Field = juce::String TelemetryClient::Config::*;
    for (Field field : { &TelemetryClient::Config::productId, &TelemetryClient::Config::version, &TelemetryClient::Config::endpointUrl,
                         &TelemetryClient::Config::settingsFolder })
    {
        auto c = config();
        // Empties the member that the pointer selects, one required string per iteration; each of
        // these must stop forceHeartbeat from starting a thread.
        c.*field = {};
        TelemetryClient client (c);
        client.forceHeartbeat();
        EXPECT_FALSE (client.isThreadRunning());
    }
    auto unsafe = config();
    // Plain http to an address outside the loopback must produce no post even when forced.
    unsafe.endpointUrl = "http://zavrok.example" + heartbeatPath;
    EXPECT_EQ (runOnce (true, unsafe), 0);
    EXPECT_EQ (server.getNumRequests(), 0);
}

TEST_F (TelemetryFixture, ConsentMakesTheInstallIdOnceAndWithdrawingKeepsIt)
{
    TelemetryClient client (config());
    EXPECT_FALSE (client.isEnabled());
    // Declining records the consent version but creates no install id.
    client.setEnabled (false);
    EXPECT_EQ (section()["install_id"].toString(), "");
    EXPECT_EQ (section()["consent_version"].toString(), "2026-07-10");

    client.setEnabled (true);
    const auto id = section()["install_id"].toString();
    const auto firstSeen = section()["first_seen_at_utc"].toString();
    // The id created on consent is 36 characters of lowercase hex digits and dashes, and
    // first_seen_at_utc parses as a time.
    EXPECT_EQ (id.length(), 36);
    EXPECT_EQ (id, id.toLowerCase());
    EXPECT_TRUE (id.containsOnly ("0123456789abcdef-"));
    EXPECT_GT (juce::Time::fromISO8601 (firstSeen).toMilliseconds(), 0);
    EXPECT_TRUE (client.isEnabled());

    client.setEnabled (false);
    client.setEnabled (true);
    // Withdrawing consent and giving it again keeps the first id and first-seen time.
    EXPECT_EQ (section()["install_id"].toString(), id);
    EXPECT_EQ (section()["first_seen_at_utc"].toString(), firstSeen);

    auto newer = config();
    newer.consentVersion = "2027-01-01";
    // Consent stored under an older text does not count for a newer version. An empty
    // consentVersion accepts any stored consent.
    EXPECT_FALSE (TelemetryClient (newer).isEnabled());
    auto anyConsent = config();
    anyConsent.consentVersion = {};
    EXPECT_TRUE (TelemetryClient (anyConsent).isEnabled());
}

TEST_F (TelemetryFixture, AHeartbeatPreparedWithoutAnInstallIdMakesOne)
{
    // Consent with no install id: the forced run must create one, store it and post that same id.
    store.writeSection ("telemetry", juce::JSON::parse (R"({"telemetry_enabled": true, "consent_version": "2026-07-10"})"));
    EXPECT_EQ (runOnce (true), 1);
    const auto id = section()["install_id"].toString();
    EXPECT_EQ (id.length(), 36);
    EXPECT_EQ (juce::JSON::parse (server.getRequests().back().bodyText())["install_id"].toString(), id);
}

TEST_F (TelemetryFixture, TheWelcomeCardIsDueUntilItsVersionIsMarked)
{
    TelemetryClient client (config());
    // Due while no welcome_version is stored. Marking stores the config's version; a later version
    // makes it due again, and an empty version never shows the card.
    EXPECT_TRUE (client.shouldShowWelcome());
    client.markWelcomeShown();
    EXPECT_FALSE (client.shouldShowWelcome());
    EXPECT_EQ (section()["welcome_version"].toString(), "2026-08-26");

    auto later = config();
    later.welcomeVersion = "2027-01-01";
    EXPECT_TRUE (TelemetryClient (later).shouldShowWelcome());
    auto none = config();
    none.welcomeVersion = {};
    EXPECT_FALSE (TelemetryClient (none).shouldShowWelcome());
}

// While another process keeps the settings locked, nothing is known of the stored consent, id and
// dates: the welcome card waits for a later opening, and nothing built on that empty read is
// written back, not even once the lock is free again.
TEST_F (TelemetryFixture, AReadTheSettingsLockRefusedIsNeverWrittenBack)
{
    consent();
    TelemetryClient client (config());
    client.markWelcomeShown();
    const auto before = store.getSettingsFile().loadFileAsString();
    ASSERT_TRUE (before.contains ("install_id"));

    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
    DravoTest::LockHeldElsewhere holder (zavrok::settingsLockName (store.getSettingsFile()));
    ASSERT_TRUE (holder.isHolding());
    struct Seen
    {
        TelemetryClient::StoredSettings read;
        bool welcomeDue = true;
    };
    auto later = config();
    later.welcomeVersion = "2027-01-01";
    TelemetryClient laterClient (later);
    // finishesWhileHeld runs the reads while the other holder keeps the lock. A nullopt result
    // means they did not return while the lock was held.
    const auto seen = DravoTest::finishesWhileHeld<Seen> (holder, [&] {
        Seen s;
        s.read = client.readTelemetrySettings();
        s.welcomeDue = laterClient.shouldShowWelcome();
        return s;
    });
    ASSERT_TRUE (seen.has_value()) << "the read waited for the other process without a limit";
    // The read is marked unread, and the welcome card reports not due instead of treating the
    // empty read as never shown.
    EXPECT_TRUE (seen->read.unread);
    EXPECT_FALSE (seen->welcomeDue) << "unknown while locked: not shown over a card the user may have seen";

    holder.release();
    // Writing back the unread result after the lock is released must leave the file exactly as it
    // was byte for byte, with consent intact.
    client.writeTelemetrySettings (seen->read);
    EXPECT_EQ (store.getSettingsFile().loadFileAsString(), before);
    EXPECT_TRUE (client.isEnabled());
    EXPECT_TRUE (laterClient.shouldShowWelcome()) << "asked again once the lock is free";
}

TEST_F (TelemetryFixture, DestroyingTheClientEndsAPostOrADelayUnderWay)
{
    consent();
    DravoTest::LoopbackHttpServer::Answer held;
    held.hold = true;
    server.setAnswer (held);
    {
        TelemetryClient client (config());
        client.forceHeartbeat();
        ASSERT_TRUE (server.waitForRequests (1));
    }
    EXPECT_EQ (section()["last_ping_date"].toString(), "");
    server.releaseHeldRequests();

    auto slow = config();
    slow.initialDelayMs = 600000;
    {
        TelemetryClient client (slow);
        client.forceHeartbeat();
        EXPECT_TRUE (client.isThreadRunning());
    }
    // The 600 s delay client was destroyed while waiting and never posted; the single request
    // counted is the one from the first block.
    EXPECT_EQ (server.getNumRequests(), 1);
}

TEST (TelemetryOsVersion, TakesTheMajorVersionFromTheSystemName)
{
    struct Case
    {
        const char* name;
        const char* kernel;
        const char* expected;
    };
    // The major version is the leading number after the system name. Without a number, with a
    // leading zero, or with five digits, the result is Unknown. For Linux, the number comes from
    // the kernel string instead: "6.1.0-18-amd64" gives 6.
    const Case cases[] = {
        { "Windows 11", "", "11" },         { "Windows 8.1", "", "8" },         { "Windows Vista", "", "Unknown" },
        { "Mac OSX 14.2", "", "14" },       { "iOS 17.1", "", "17" },           { "Windows 012", "", "Unknown" },
        { "Windows 12345", "", "Unknown" }, { "Linux", "6.1.0-18-amd64", "6" }, { "Linux", "", "Unknown" },
        { "Linux", "abc", "Unknown" },      { "", "6.1", "Unknown" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TelemetryClient::osMajorVersion (c.name, c.kernel), c.expected) << c.name << " / " << c.kernel;
}
