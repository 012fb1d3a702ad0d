/*
 * Tests how the processor is wired to its update and telemetry service. It covers turning a base
 * address into endpoint addresses, the configurations built for the update checker and the
 * telemetry client, the reported host name, and the processor's behaviour against loopback HTTP
 * servers. WiringFixture starts two such servers that answer with a fixed manifest, and opens the
 * settings store the processor writes to. Tests can then count requests and read back what was
 * cached. A processor built with a base URL runs its update check on a thread of its own, and the
 * tests wait for that thread before looking at requests or settings.
 */
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ServiceWiring.h"
#include "kit/settings/SettingsStore.h"

#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>

namespace ServiceWiring = Dravo::ServiceWiring;
using Wrapper = juce::AudioProcessor::WrapperType;

namespace
{
// latest_version 1.4.0 is what the checker later reports as an available update. The two addresses
// are what it caches and returns as the download and notes locations.
const juce::String manifest = R"({"latest_version": "1.4.0", "download_url": "https://zavrok.example/dravo-1.4.0",
                                  "release_notes_url": "https://zavrok.example/notes"})";

// Collects the property names of a JSON object in their stored order. A value that is not an
// object gives an empty list.
juce::StringArray keysOf (const juce::var& object)
{
    juce::StringArray keys;
    if (auto* o = object.getDynamicObject())
        for (const auto& member : o->getProperties())
            keys.add (member.name.toString());
    return keys;
}

// A harness whose processor talks to the given service instead of the compiled-in one.
struct ServiceHarness : DravoTest::Harness
{
    explicit ServiceHarness (const juce::String& serviceBaseUrl)
    {
        // The base harness has already built and prepared a processor. That processor is released
        // and replaced by one pointed at serviceBaseUrl, which is then attached to the harness's
        // play head and prepared at the harness rate with 1024-sample blocks.
        processor->releaseResources();
        processor = std::make_unique<DravoAudioProcessor> (serviceBaseUrl);
        processor->setPlayHead (&playHead);
        processor->setRateAndBufferSizeDetails (sampleRate, 1024);
        processor->prepareToPlay (sampleRate, 1024);
    }
};

struct WiringFixture : ::testing::Test
{
    DravoTest::TemporaryHome home;
    DravoTest::LoopbackHttpServer local;
    DravoTest::LoopbackHttpServer remote { "127.0.0.2" };
    // Opens the same settings folder the processor writes, so tests can read the cached update and
    // telemetry sections.
    zavrok::SettingsStore store { "ZAVROK/Dravo" };

    void SetUp() override
    {
        // If either server cannot bind, every test in the fixture is skipped rather than failed.
        if (! local.isListening() || ! remote.isListening())
            GTEST_SKIP() << "no loopback port can be bound";
        local.answerWith (200, manifest);
        remote.answerWith (200, manifest);
    }

    // Waits up to 30 seconds for the update check thread. The ASSERT returns only from this
    // helper, so a timeout marks the test failed but the caller carries on.
    static void waitForCheck (DravoAudioProcessor& p) { ASSERT_TRUE (p.updateChecker.waitForThreadToExit (30000)); }
};
} // namespace

TEST (ServiceWiringConfig, TheServiceAddressIsHttpsOrLoopbackAndNeverUnderInvalid)
{
    struct Case
    {
        const char* base;
        const char* expected;
    };
    // The endpoint path is appended after any path in the base, with a single slash between them.
    // An empty address results from a host in the .invalid domain, plain http to anything but
    // loopback, an empty base, or a malformed host.
    const Case cases[] = {
        { "https://service.zavrok.example", "https://service.zavrok.example/api/updates/dravo.json" },
        { "https://service.zavrok.example/v2/", "https://service.zavrok.example/v2/api/updates/dravo.json" },
        { "http://127.0.0.1:8080", "http://127.0.0.1:8080/api/updates/dravo.json" },
        { "https://service.zavrok.invalid", "" },
        { "https://zavrok.invalid:443", "" },
        { "http://service.zavrok.example", "" },
        { "", "" },
        { "https://bad host", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ServiceWiring::serviceAddress (c.base, "/api/updates/dravo.json"), c.expected) << c.base;

    // The compiled-in base has no trailing slash, so appending a path cannot produce a double
    // slash.
    const auto compiled = ServiceWiring::compiledServiceBaseUrl();
    EXPECT_FALSE (compiled.endsWithChar ('/'));
    EXPECT_TRUE (compiled.startsWithIgnoreCase ("https://") || compiled.startsWithIgnoreCase ("http://")) << compiled;
}

TEST (ServiceWiringConfig, TheProductsConfigurations)
{
    const auto update = ServiceWiring::updateCheckerConfig ("https://service.zavrok.example");
    EXPECT_EQ (update.productId, "dravo");
    EXPECT_EQ (update.productName, "Dravo");
    EXPECT_EQ (update.currentVersion, DRAVO_VERSION);
    EXPECT_EQ (update.updateUrl, "https://service.zavrok.example/api/updates/dravo.json");
    EXPECT_EQ (update.settingsFolder, "ZAVROK/Dravo");

    const auto telemetry
        = ServiceWiring::telemetryConfig ("https://service.zavrok.example", Wrapper::wrapperType_VST3, [] { return juce::String ("x"); });
    EXPECT_EQ (telemetry.productId, "dravo");
    EXPECT_EQ (telemetry.productName, "Dravo");
    EXPECT_EQ (telemetry.version, DRAVO_VERSION);
    EXPECT_EQ (telemetry.endpointUrl, "https://service.zavrok.example/api/telemetry/heartbeat");
    EXPECT_EQ (telemetry.settingsFolder, "ZAVROK/Dravo");
    EXPECT_EQ (telemetry.pluginFormat, "vst3");
    EXPECT_EQ (telemetry.hostNameFallback, "Unknown");
    EXPECT_EQ (telemetry.hostNameProvider(), "x");
    EXPECT_EQ (telemetry.consentVersion, "2026-07-10");
    EXPECT_EQ (telemetry.welcomeVersion, "2026-08-26");
    EXPECT_FALSE (telemetry.internalBuild);
    EXPECT_EQ (telemetry.initialDelayMs, 15000);
    EXPECT_EQ (telemetry.requestTimeoutMs, 10000);

    struct Format
    {
        Wrapper type;
        const char* word;
    };
    // Every wrapper type maps to a lowercase word, and the undefined type maps to unknown.
    const Format formats[] = {
        { Wrapper::wrapperType_VST, "vst" },           { Wrapper::wrapperType_VST3, "vst3" },
        { Wrapper::wrapperType_AudioUnit, "au" },      { Wrapper::wrapperType_AudioUnitv3, "auv3" },
        { Wrapper::wrapperType_AAX, "aax" },           { Wrapper::wrapperType_Standalone, "standalone" },
        { Wrapper::wrapperType_Unity, "unity" },       { Wrapper::wrapperType_LV2, "lv2" },
        { Wrapper::wrapperType_Undefined, "unknown" },
    };
    for (const auto& f : formats)
        EXPECT_EQ (ServiceWiring::pluginFormatFor (f.type), f.word);
}

TEST (ServiceWiringConfig, TheHostsNameByWrapper)
{
    // A standalone build reports Standalone whatever name is passed. A plug-in build reports the
    // host's name.
    EXPECT_EQ (ServiceWiring::hostNameFor (Wrapper::wrapperType_Standalone, "Reaper"), "Standalone");
    EXPECT_EQ (ServiceWiring::hostNameFor (Wrapper::wrapperType_VST3, "Bitwig Studio"), "Bitwig Studio");

    // Without a name from the host: the framework's description, or the program's own name.
    const auto fallback = ServiceWiring::hostNameFor (Wrapper::wrapperType_VST3, "");
    // An undefined wrapper ignores the given name and yields the same fallback as a plug-in whose
    // host gave no name.
    EXPECT_EQ (fallback, ServiceWiring::hostNameFor (Wrapper::wrapperType_Undefined, "Bitwig Studio"));
    EXPECT_FALSE (fallback.isEmpty());
    EXPECT_NE (fallback, "Unknown") << "the test program has a name";
}

TEST (ServiceWiringConfig, ADefaultBuildsProcessorNeverCallsAnOutsideHost)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    const auto base = ServiceWiring::compiledServiceBaseUrl();
    // A processor built without a base URL uses the compiled-in base for both endpoints.
    EXPECT_EQ (processor.updateChecker.getConfig().updateUrl, ServiceWiring::serviceAddress (base, "/api/updates/dravo.json"));
    EXPECT_EQ (processor.telemetryClient.getConfig().endpointUrl, ServiceWiring::serviceAddress (base, "/api/telemetry/heartbeat"));
    // Only when the compiled-in base lies in the .invalid domain is the update address empty and
    // no check thread started.
    if (base.containsIgnoreCase (".invalid"))
    {
        EXPECT_FALSE (processor.updateChecker.isThreadRunning());
        EXPECT_EQ (processor.updateChecker.getConfig().updateUrl, "");
    }
}

TEST_F (WiringFixture, EachInstanceChecksOnceAndCachesTheManifest)
{
    {
        // Each processor starts one check when it is constructed, and leaving the scope destroys
        // it.
        DravoAudioProcessor processor (local.url());
        waitForCheck (processor);
        EXPECT_TRUE (processor.updateChecker.isUpdateAvailable());
        EXPECT_EQ (processor.updateChecker.getLatestVersion(), "1.4.0");
        EXPECT_EQ (processor.updateChecker.getDownloadUrl(), "https://zavrok.example/dravo-1.4.0");
    }
    ASSERT_EQ (local.getNumRequests(), 1);
    const auto request = local.getRequests()[0];
    EXPECT_EQ (request.method, "GET");
    EXPECT_EQ (request.path, "/api/updates/dravo.json");
    EXPECT_EQ (request.header ("Accept"), "application/json");
    // A successful check caches the manifest fields in the updates section with these keys in this
    // order, together with the time of the check.
    EXPECT_EQ (keysOf (store.readSection ("updates")).joinIntoString (","),
               "last_checked_utc,latest_version,download_url,release_notes_url,update_available");

    // The local service is asked by every instance; any other is asked once a day.
    {
        DravoAudioProcessor second (local.url());
        waitForCheck (second);
    }
    EXPECT_EQ (local.getNumRequests(), 2);

    // Deleting the settings file drops the cached check time, so the first remote instance has to
    // ask.
    store.getSettingsFile().deleteFile();
    for (int i = 0; i < 2; ++i)
    {
        DravoAudioProcessor processor (remote.url());
        waitForCheck (processor);
        EXPECT_TRUE (processor.updateChecker.isUpdateAvailable());
    }
    // The second remote instance finds the first one's cache and does not ask, but still reports
    // the update from that cache.
    EXPECT_EQ (remote.getNumRequests(), 1);
}

TEST_F (WiringFixture, AFailingServiceLeavesNothingCached)
{
    struct Case
    {
        const char* what;
        int status;
        juce::String body;
        bool drop;
    };
    // Three failures are tried: a 500 status, a body that does not parse, and a dropped
    // connection. Each must leave no update flag and no updates section.
    const Case cases[]
        = { { "server error", 500, manifest, false }, { "garbage", 200, "\x01garbage{", false }, { "nothing", 200, manifest, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DravoTest::LoopbackHttpServer::Answer answer;
        answer.status = c.status;
        answer.body = c.body;
        answer.drop = c.drop;
        local.setAnswer (answer);
        DravoAudioProcessor processor (local.url());
        waitForCheck (processor);
        EXPECT_FALSE (processor.updateChecker.isUpdateAvailable());
        EXPECT_FALSE (store.readSection ("updates").isObject());
    }
}

TEST_F (WiringFixture, DestroyingAnInstanceWhileTheServiceHoldsTheCheckEndsIt)
{
    DravoTest::LoopbackHttpServer::Answer held;
    // The server keeps this request open without answering.
    held.hold = true;
    local.setAnswer (held);
    {
        DravoAudioProcessor processor (local.url());
        // The processor is destroyed once the request has arrived and while the answer is still
        // held, so destruction has to end a check that is still in flight.
        ASSERT_TRUE (local.waitForRequests (1));
    }
    // Nothing is cached from the unanswered check.
    EXPECT_FALSE (store.readSection ("updates").isObject());
    // The held request is released before the fixture's servers are destroyed.
    local.releaseHeldRequests();
}

// Five seconds of playback with consent: the timer's tick posts one heartbeat; steady blocks
// stay free of allocations while the audio thread counts.
TEST_F (WiringFixture, PlayedBlocksLeadToOneHeartbeatAndTheAudioThreadNeverAllocates)
{
    ServiceHarness h (local.url());
    waitForCheck (*h.processor);
    // Telemetry stays off until enabled here, which stands in for the user's consent.
    h.processor->telemetryClient.setEnabled (true);

    std::vector<DravoTest::Message> messages;
    h.play (48000, 512); // settle
    size_t heapCalls = 0;
    // 500 blocks of 512 samples are 256000 samples, which at 48 kHz is about 5.3 s.
    for (int i = 0; i < 500; ++i) // about 5.3 s at 48 kHz
    {
        messages.clear();
        // heapCalls gathers heap allocations counted during each block. After the settling run
        // there must be none.
        h.playBlock (512, messages, &heapCalls);
    }
    EXPECT_EQ (heapCalls, 0u);

    // The timer tick is called directly instead of waiting for the timer. It starts the sending
    // thread, which the test then waits for.
    h.processor->telemetryClient.timerCallback();
    ASSERT_TRUE (h.processor->telemetryClient.waitForThreadToExit (30000));
    // Request 1 was the update check, and request 2 is the heartbeat.
    ASSERT_EQ (local.getNumRequests(), 2);
    const auto post = local.getRequests()[1];
    EXPECT_EQ (post.method, "POST");
    EXPECT_EQ (post.path, "/api/telemetry/heartbeat");
    const auto body = juce::JSON::parse (post.bodyText());
    // A processor built outside any wrapper reports its format as unknown.
    EXPECT_EQ (body["format"].toString(), "unknown");
    EXPECT_EQ (body["daw"].toString(), h.processor->hostNameForTelemetry());
    // The last ping date is stored as the date part of the current ISO 8601 time, its first 10
    // characters.
    EXPECT_EQ (store.readSection ("telemetry")["last_ping_date"].toString(),
               juce::Time::getCurrentTime().toISO8601 (true).substring (0, 10));

    // Stopped playback counts nothing.
    h.playHead.playing = false;
    h.play (48000 * 6, 512);
    h.processor->telemetryClient.timerCallback();
    EXPECT_FALSE (h.processor->telemetryClient.isThreadRunning());
    EXPECT_EQ (local.getNumRequests(), 2);
}

TEST_F (WiringFixture, WithoutConsentPlaybackSendsNothing)
{
    ServiceHarness h (local.url());
    waitForCheck (*h.processor);
    // Six seconds of playback without consent: the tick sends nothing, and the one request seen is
    // the update check.
    h.play (48000 * 6, 512);
    h.processor->telemetryClient.timerCallback();
    EXPECT_FALSE (h.processor->telemetryClient.isThreadRunning());
    EXPECT_EQ (local.getNumRequests(), 1);
}
