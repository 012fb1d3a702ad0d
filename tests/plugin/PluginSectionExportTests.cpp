// A section the host's "Section" chooses plays with its own stored knobs from the first sample of
// the block that chooses it, when the host renders blocks back to back faster than real time (as a
// DAW's export does) and nothing runs the plug-in's message thread in between: the built bundle in
// JUCE's VST3 hosting, window closed and open, and in a VST3 host of our own that reads the
// parameters the plug-in reports from process().
#include "DirectVst3Host.h"
#include "HostedPluginTest.h"
#include "HostedPluginWindow.h"
#include "HostedSongState.h"
#include "engine/song/SongModel.h"
#include "tests/support/StateBlocks.h"

#include <vector>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance

// A closed hat on every step of every section; Intro at 1/16, Chorus at 1/32 with Humanize 0,
// Verse at 1/8. At 120 bpm and 48 kHz a step is 6,000 samples at 1/16, 3,000 at 1/32, 12,000 at 1/8.
const juce::String threeSpeeds = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "Intro", "speed": 2, "humanize": 0, "sequence": [{"name": "i", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "Chorus", "speed": 4, "humanize": 0, "sequence": [{"name": "c", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "Verse", "speed": 0, "humanize": 0, "sequence": [{"name": "v", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]}]})";

constexpr int blockSize = 480;
constexpr int blocksPerBar = 200; // 96,000 samples: one bar at 120 bpm

struct Choice
{
    const char* section;
    int index;
    juce::int64 stepSamples;
    float speed; // normalised: the speed step of four
};
const Choice choices[]
    = { { "Chorus", 1, 3000, 1.0f }, { "Verse", 2, 12000, 0.0f }, { "Intro", 0, 6000, 0.5f }, { "Chorus", 1, 3000, 1.0f } };

// The closed hats' samples, counted from `from`.
std::vector<juce::int64> hatsOf (const std::vector<HostedMidiEvent>& events, juce::int64 from)
{
    std::vector<juce::int64> hats;
    for (const auto& event : events)
        if (event.message.isNoteOn() && event.message.getNoteNumber() == 42)
            hats.push_back (event.samplePosition - from);
    return hats;
}

std::vector<juce::int64> everyStep (juce::int64 step)
{
    std::vector<juce::int64> hats;
    for (juce::int64 at = 0; at < blocksPerBar * blockSize; at += step)
        hats.push_back (at);
    return hats;
}

class PluginSectionExportTest : public HostedPluginTest, public ::testing::WithParamInterface<bool>
{
protected:
    // Dravo holding the song, its window open when the test's parameter asks, its transport
    // playing from 0. The window closes before the host goes.
    struct Playing
    {
        std::unique_ptr<HeadlessPluginHost> host;
        std::unique_ptr<HostedPluginWindow> window;
    };
    // A null host when it could not be loaded or its window not opened.
    Playing startPlaying (const juce::String& song)
    {
        Playing playing { loadDravo (48000.0, blockSize), nullptr };
        if (playing.host == nullptr)
            return playing;
        playing.host->setState (hostStateWithSong (song));
        if (GetParam())
        {
            playing.window = std::make_unique<HostedPluginWindow> (*playing.host->getPlugin());
            if (! playing.window->isOpen())
            {
                playing.window.reset();
                playing.host.reset();
                return playing;
            }
            HostedPluginWindow::pump (200);
        }
        playing.host->getTransport().setPlaying (true);
        playing.host->getTransport().moveTo (0.0);
        return playing;
    }
};

// The issue's export: each choice of Section plays the chosen section's speed over the whole bar
// that follows it, and the host's Speed shows it after the first block, though the plug-in's
// message thread never ran (window open: it is this thread, which only processes).
TEST_P (PluginSectionExportTest, EachChosenSectionPlaysItsOwnSpeedFromTheFirstBlockOfABackToBackRender)
{
    const bool windowOpen = GetParam();
    if (windowOpen && ! HostedPluginWindow::isDisplayAvailable())
        GTEST_SKIP() << "no X display";

    auto [host, window] = startPlaying (threeSpeeds);
    ASSERT_NE (host, nullptr);

    for (const auto& choice : choices)
    {
        SCOPED_TRACE (choice.section);
        ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) choice.index * stepOfSection));
        host->clearOutputEvents();
        const auto from = host->getProcessedSamples();
        host->processBlock (blockSize);
        const auto state = DravoTest::stateInsideHostState (host->getState());
        ASSERT_NE (state, nullptr);
        const auto* knobs = state->getChildByName ("DravoAPVTS");
        const auto* speed = knobs != nullptr ? knobs->getChildByAttribute ("id", "speed") : nullptr;
        ASSERT_NE (speed, nullptr);
        EXPECT_NEAR (speed->getDoubleAttribute ("value") / 4.0, choice.speed, 1.0e-4) << "Speed shows the chosen section's";
        for (int block = 1; block < blocksPerBar; ++block)
            host->processBlock (blockSize);
        EXPECT_EQ (hatsOf (host->getOutputEvents(), from), everyStep (choice.stepSamples));
    }
}

// A closed hat on every step of A, an open hat on every step of B; A at 1/32, B at 1/16.
const juce::String twoSpeeds = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "A", "speed": 4, "humanize": 0, "sequence": [{"name": "a", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "B", "speed": 2, "humanize": 0, "sequence": [{"name": "b", "instruments": {"OH": "xxxxxxxxxxxxxxxx"}}]}]})";

// The distances between the closed hats that follow each other.
std::vector<juce::int64> gapsOf (const std::vector<juce::int64>& hats)
{
    std::vector<juce::int64> gaps;
    for (size_t i = 1; i < hats.size(); ++i)
        gaps.push_back (hats[i] - hats[i - 1]);
    return gaps;
}

// The host moves Speed to 1/8 while A plays, chooses B some blocks later and A again as many
// blocks after that: A comes back at the host's 1/8 (a closed hat every 12,000 samples) however
// few blocks lie between, though nothing but the render ran; a save after the render holds it.
TEST_P (PluginSectionExportTest, AKnobTheHostMovedComesBackWithItsSectionInABackToBackRender)
{
    const bool windowOpen = GetParam();
    if (windowOpen && ! HostedPluginWindow::isDisplayAvailable())
        GTEST_SKIP() << "no X display";

    for (const int between : { 1, 7, 60, 200 })
    {
        SCOPED_TRACE ("blocks between: " + juce::String (between));
        auto [host, window] = startPlaying (twoSpeeds);
        ASSERT_NE (host, nullptr);
        host->processBlock (blockSize);

        ASSERT_TRUE (host->setParameterNormalised ("speed", 0.0f));
        for (int block = 0; block < between; ++block)
            host->processBlock (blockSize);
        ASSERT_TRUE (host->setParameterNormalised (sectionId, stepOfSection));
        for (int block = 0; block < between; ++block)
            host->processBlock (blockSize);
        ASSERT_TRUE (host->setParameterNormalised (sectionId, 0.0f));
        host->clearOutputEvents();
        for (int block = 0; block < 2 * blocksPerBar; ++block)
            host->processBlock (blockSize);

        const auto hats = hatsOf (host->getOutputEvents(), 0);
        ASSERT_GE (hats.size(), 2u);
        EXPECT_EQ (gapsOf (hats), std::vector<juce::int64> (hats.size() - 1, 12000)) << "A plays at the host's 1/8";

        const auto state = DravoTest::stateInsideHostState (host->getState());
        ASSERT_NE (state, nullptr);
        const auto* songElement = state->getChildByName ("SectionedProject");
        ASSERT_NE (songElement, nullptr);
        const auto song = juce::JSON::parse (songElement->getStringAttribute ("jsonPayload"));
        EXPECT_EQ ((int) song["sections"][0]["speed"], 0) << "the saved A holds the host's 1/8";
        EXPECT_EQ ((int) song["sections"][1]["speed"], 2) << "B keeps its own";
    }
}

// A knob's value in the parameters of the host's state, in the knob's own units (Speed's step).
double savedParameter (HeadlessPluginHost& host, const char* id)
{
    const auto state = DravoTest::stateInsideHostState (host.getState());
    const auto* knobs = state != nullptr ? state->getChildByName ("DravoAPVTS") : nullptr;
    const auto* knob = knobs != nullptr ? knobs->getChildByAttribute ("id", id) : nullptr;
    return knob != nullptr ? knob->getDoubleAttribute ("value", -1.0) : -1.0;
}

// The song of the host's state.
SongMode::SectionedProject savedSong (HeadlessPluginHost& host)
{
    SongMode::SectionedProject song;
    const auto state = DravoTest::stateInsideHostState (host.getState());
    const auto* element = state != nullptr ? state->getChildByName ("SectionedProject") : nullptr;
    juce::String error;
    if (element != nullptr)
        SongMode::parseSectionedProject (song, element->getStringAttribute ("jsonPayload"), error);
    return song;
}

// A state load, then Chorus and a knob chosen for the same block: mid-session (another state, or
// the instance's own state given back as Qtractor does), or before a fresh instance's first block.
// Chorus plays the host's value from that block's first sample, the host's knob keeps it, and the
// saved song holds it in Chorus alone, whichever the host sent first and whether the message loop
// ran before the block.
TEST_P (PluginSectionExportTest, AKnobMovedWithSectionInTheFirstBlockAfterALoadIsTheChosenSections)
{
    const bool windowOpen = GetParam();
    if (windowOpen && ! HostedPluginWindow::isDisplayAvailable())
        GTEST_SKIP() << "no X display";

    enum class Load
    {
        anotherState,
        ownStateBack,
        freshInstance
    };
    const struct
    {
        const char* what;
        Load load;
        bool knobFirst;
        bool loopBeforeBlock;
        const char* knob;
        size_t knobIndex;
        float value; // normalised
        float plain; // in the knob's units
        juce::int64 step; // samples between Chorus's hats afterwards; 0: not counted
    } cases[] = {
        { "another state, Section then Speed 1/8", Load::anotherState, false, false, "speed", SongMode::speedKnob, 0.0f, 0.0f, 12000 },
        { "another state, Humanize 66 % then Section", Load::anotherState, true, false, "humanize", SongMode::humanizeKnob, 0.66f, 0.66f,
          0 },
        { "another state, Speed 1/8 then Section, the message loop runs before the block", Load::anotherState, true, true, "speed",
          SongMode::speedKnob, 0.0f, 0.0f, 12000 },
        { "its own state given back, Speed 1/8 then Section", Load::ownStateBack, true, false, "speed", SongMode::speedKnob, 0.0f, 0.0f,
          12000 },
        { "its own state given back, Section then Chaos 40 %", Load::ownStateBack, false, false, "chaos", SongMode::chaosKnob, 0.4f, 0.4f,
          0 },
        { "a fresh instance, Speed 1/8 then Section", Load::freshInstance, true, false, "speed", SongMode::speedKnob, 0.0f, 0.0f, 12000 },
        { "a fresh instance, Section then Speed 1/8, the message loop runs before the block", Load::freshInstance, false, true, "speed",
          SongMode::speedKnob, 0.0f, 0.0f, 12000 },
        { "a fresh instance, Section then Humanize 66 %", Load::freshInstance, false, false, "humanize", SongMode::humanizeKnob, 0.66f,
          0.66f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto [host, window] = startPlaying (threeSpeeds);
        ASSERT_NE (host, nullptr);
        if (c.load != Load::freshInstance)
        {
            for (int block = 0; block < 20; ++block)
                host->processBlock (blockSize);
            host->setState (c.load == Load::ownStateBack ? host->getState() : hostStateWithSong (threeSpeeds));
            // The host's message loop runs after the load, as a DAW's does: the window shows it.
            HostedPluginWindow::pump (200);
        }

        for (const bool knob : { c.knobFirst, ! c.knobFirst })
            ASSERT_TRUE (host->setParameterNormalised (knob ? c.knob : sectionId, knob ? c.value : stepOfSection));
        if (c.loopBeforeBlock)
            HostedPluginWindow::pump (300);
        host->clearOutputEvents();
        const auto from = host->getProcessedSamples();
        for (int block = 0; block < blocksPerBar; ++block)
            host->processBlock (blockSize);
        // Mid-session Chorus starts on the step the host's position falls on: the first hat comes
        // within a step of the block's start.
        if (const auto hats = hatsOf (host->getOutputEvents(), from); c.step != 0)
        {
            ASSERT_FALSE (hats.empty());
            EXPECT_LT (hats.front(), c.step) << "Chorus plays the host's value from the first sample";
            EXPECT_EQ (gapsOf (hats), std::vector<juce::int64> (hats.size() - 1, c.step));
        }
        const double plain = c.knobIndex == SongMode::speedKnob ? c.value * SongMode::maxSpeedIndex : c.plain;
        EXPECT_NEAR (savedParameter (*host, c.knob), plain, 1.0e-4) << "the host's knob keeps its value";

        EXPECT_TRUE (processUntil (*host, [&] {
            const auto song = savedSong (*host);
            return song.sections.size() == 3 && std::abs (song.sections[1].knobs[c.knobIndex] - c.plain) < 1.0e-4f;
        })) << "the saved Chorus holds the host's value";
        const auto song = savedSong (*host);
        ASSERT_EQ (song.sections.size(), 3u);
        EXPECT_EQ (song.activeSectionIndex, 1);
        const SongMode::SectionKnobValues intro { 2.0f, 0.0f, 0.0f, 0.0f }, verse { 0.0f, 0.0f, 0.0f, 0.0f };
        EXPECT_EQ (song.sections[0].knobs, intro) << "Intro keeps its own";
        EXPECT_EQ (song.sections[2].knobs, verse) << "Verse keeps its own";
        EXPECT_NEAR (savedParameter (*host, c.knob), plain, 1.0e-4) << "and so does the host's knob";
    }
}

// A closed hat on every step of both: A at 1/8, B at 1/16.
const juce::String eighthsAndSixteenths = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 1, "sections": [
    {"name": "A", "speed": 0, "humanize": 0, "sequence": [{"name": "a", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "B", "speed": 2, "humanize": 0, "sequence": [{"name": "b", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]}]})";

// B plays; one block brings Auto-Advance together with Speed 1/32; then the host chooses A, then B
// again. Under Auto-Advance the knobs stay where they are set and every section plays with them:
// the move belongs to no section, so B comes back at its own 1/16 (a closed hat every 6,000
// samples) and the saved song keeps it, whether the blocks run back to back, as in an export, or
// the plug-in's message thread runs after the switch, as in a roll, at 512 and at 32 samples.
TEST_F (HostedPluginTest, AKnobMovedWithTheChoiceOfAutoAdvanceStaysOutOfTheSectionThatPlayedBefore)
{
    for (const int block : { 512, 32 })
        for (const bool pause : { false, true })
        {
            SCOPED_TRACE (juce::String (block) + "-sample blocks, "
                          + (pause ? "the message thread runs after the switch" : "back to back"));
            auto host = loadDravo (48000.0, block);
            ASSERT_NE (host, nullptr);
            host->setState (hostStateWithSong (eighthsAndSixteenths));
            ASSERT_TRUE (host->setParameterNormalised (sectionId, stepOfSection));
            host->getTransport().setPlaying (true);
            host->getTransport().moveTo (0.0);
            host->processSamples (blocksPerBar * blockSize);

            ASSERT_TRUE (host->setParameterNormalised (sectionId, 1.0f));
            ASSERT_TRUE (host->setParameterNormalised ("speed", 1.0f));
            host->processBlock (block);
            // The scenario's gap, not a wait for a result: the outcome must be the back-to-back one.
            if (pause)
                juce::Thread::sleep (300);
            host->processSamples (blocksPerBar * blockSize / 2);
            ASSERT_TRUE (host->setParameterNormalised (sectionId, 0.0f));
            host->processSamples (blocksPerBar * blockSize);
            ASSERT_TRUE (host->setParameterNormalised (sectionId, stepOfSection));
            host->clearOutputEvents();
            host->processSamples (blocksPerBar * blockSize);

            const auto hats = hatsOf (host->getOutputEvents(), 0);
            ASSERT_GE (hats.size(), 2u);
            EXPECT_EQ (gapsOf (hats), std::vector<juce::int64> (hats.size() - 1, 6000)) << "B plays its own 1/16";

            const auto state = DravoTest::stateInsideHostState (host->getState());
            ASSERT_NE (state, nullptr);
            const auto* songElement = state->getChildByName ("SectionedProject");
            ASSERT_NE (songElement, nullptr);
            const auto song = juce::JSON::parse (songElement->getStringAttribute ("jsonPayload"));
            EXPECT_EQ ((int) song["sections"][0]["speed"], 0) << "the saved A keeps its own";
            EXPECT_EQ ((int) song["sections"][1]["speed"], 2) << "the saved B keeps its own";
            const auto* knobs = state->getChildByName ("DravoAPVTS");
            const auto* speed = knobs != nullptr ? knobs->getChildByAttribute ("id", "speed") : nullptr;
            ASSERT_NE (speed, nullptr);
            EXPECT_NEAR (speed->getDoubleAttribute ("value"), 2.0, 1.0e-4) << "Speed shows B's 1/16";
        }
}

INSTANTIATE_TEST_SUITE_P (WindowClosedAndOpen, PluginSectionExportTest, ::testing::Bool(),
                          [] (const ::testing::TestParamInfo<bool>& info) { return info.param ? "WindowOpen" : "WindowClosed"; });

// A VST3 host of our own hears the chosen section's knobs from the process() call of the block
// that plays the choice, each moved knob once, and nothing of a knob that stays.
TEST_F (HostedPluginTest, TheChosenSectionsKnobsReachTheHostFromTheBlockThatPlaysTheChoice)
{
    DirectVst3Host host;
    ASSERT_TRUE (host.load (juce::File (DRAVO_TEST_BUNDLE), blockSize).wasOk());
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")
        ->setAttribute (
            "jsonPayload",
            threeSpeeds.replace (R"("name": "Chorus", "speed": 4, "humanize": 0)", R"("name": "Chorus", "speed": 4, "humanize": 25)"));
    host.setState (DravoTest::stateBlockOf (state));
    host.setPlaying (true);
    host.processBlock();

    const auto from = host.noticeCount();
    host.moveParameter ("Section", stepOfSection);
    host.processBlock();
    EXPECT_EQ (host.noticesSince (from), "Humanize: reported; Speed: reported");
    EXPECT_NEAR (host.hostValue ("Speed").value_or (-1.0), 1.0, 1.0e-4);
    EXPECT_NEAR (host.hostValue ("Humanize").value_or (-1.0), 0.25, 1.0e-4);

    const auto later = host.noticeCount();
    for (int block = 0; block < 20; ++block)
        host.processBlock();
    EXPECT_EQ (host.noticesSince (later), "nothing") << "a knob already shown is not reported again";
}
} // namespace
