// What the host moves is in the state it saves right after, and each knob move belongs to the
// section that plays in the block it arrives in: the built bundle in JUCE's VST3 hosting and in a
// VST3 host of our own, driven block by block with the window closed. No test here gives the
// plug-in's message thread time before a save: the save itself must take in what the host moved.
#include "DirectVst3Host.h"
#include "HostedPluginTest.h"
#include "HostedSongState.h"
#include "engine/song/SongModel.h"
#include "tests/support/StateBlocks.h"

#include <vector>

namespace
{
const char* const sectionId = "activeChainSlot";
constexpr float stepOfSection = 1.0f / 32; // 32 sections a host can choose, then Auto-Advance
constexpr int storedSpeeds[] = { 0, 4, 2 };

// A closed hat on every step of every section: A at 1/8, B at 1/32, C at 1/16.
// At 120 bpm and 48 kHz a step is 12,000 samples at 1/8, 3,000 at 1/32, 6,000 at 1/16.
const juce::String threeSections = R"({"sectionPlaybackMode": "loopSection", "activeSectionIndex": 0, "sections": [
    {"name": "A", "speed": 0, "humanize": 0, "sequence": [{"name": "a", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "B", "speed": 4, "humanize": 0, "sequence": [{"name": "b", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]},
    {"name": "C", "speed": 2, "humanize": 0, "sequence": [{"name": "c", "instruments": {"CH": "xxxxxxxxxxxxxxxx"}}]}]})";

SongMode::SectionedProject songOf (const juce::XmlElement* state)
{
    SongMode::SectionedProject song;
    const auto* element = state != nullptr ? state->getChildByName ("SectionedProject") : nullptr;
    EXPECT_NE (element, nullptr) << "the state holds no song";
    juce::String error;
    if (element != nullptr)
    {
        EXPECT_TRUE (SongMode::parseSectionedProject (song, element->getStringAttribute ("jsonPayload"), error)) << error;
    }
    return song;
}

SongMode::SectionedProject songOfHostState (const juce::MemoryBlock& hostState)
{
    return songOf (DravoTest::stateInsideHostState (hostState).get());
}

SongMode::SectionedProject songOfComponentState (const juce::MemoryBlock& componentState)
{
    return songOf (juce::AudioProcessor::getXmlFromBinary (componentState.getData(), (int) componentState.getSize()).get());
}

// The distances between the closed hats of the next bar.
std::vector<juce::int64> hatGapsOfTheNextBar (HeadlessPluginHost& host)
{
    host.clearOutputEvents();
    host.processSamples (HostedPluginTest::samplesPerBar);
    std::vector<juce::int64> hats;
    for (const auto& event : host.getOutputEvents())
        if (event.message.isNoteOn() && event.message.getNoteNumber() == 42)
            hats.push_back (event.samplePosition);
    std::vector<juce::int64> gaps;
    for (size_t i = 1; i < hats.size(); ++i)
        gaps.push_back (hats[i] - hats[i - 1]);
    return gaps;
}

std::vector<juce::int64> every (juce::int64 samples)
{
    return std::vector<juce::int64> ((size_t) (HostedPluginTest::samplesPerBar / samples - 1), samples);
}

using PluginHostMoveSaveTest = HostedPluginTest;

// The host moves a knob and saves in the next block, playing or not: the saved song holds the
// move in the section that plays, and an instance that opens the saved state plays it there.
TEST_F (PluginHostMoveSaveTest, AKnobMovedJustBeforeASaveIsInTheSavedStateAndPlaysWhenReopened)
{
    const struct
    {
        const char* what;
        bool playing;
        int section; // chosen before the move
        const char* knob;
        float value; // normalised
        int speed; // of that section, in the saved song
        float humanize;
        juce::int64 step; // samples between hats when reopened
    } cases[] = {
        { "Speed to 1/32 in A, stopped", false, 0, "speed", 1.0f, 4, 0.0f, 3000 },
        { "Speed to 1/32 in A, playing", true, 0, "speed", 1.0f, 4, 0.0f, 3000 },
        { "Speed to 1/8 in C, playing", true, 2, "speed", 0.0f, 0, 0.0f, 12000 },
        { "Humanize to 60 % in B, playing", true, 1, "humanize", 0.6f, 4, 0.6f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock saved;
        {
            auto host = loadDravo (48000.0, 480);
            ASSERT_NE (host, nullptr);
            host->setState (hostStateWithSong (threeSections));
            ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) c.section * stepOfSection));
            host->getTransport().setPlaying (c.playing);
            host->getTransport().moveTo (0.0);
            for (int block = 0; block < 20; ++block)
                host->processBlock (480);

            // JUCE's hosting hands the move over with the next block; the save follows that block.
            ASSERT_TRUE (host->setParameterNormalised (c.knob, c.value));
            host->processBlock (480);
            saved = host->getState();
        }

        const auto song = songOfHostState (saved);
        ASSERT_EQ (song.sections.size(), 3u);
        EXPECT_EQ (song.sections[(size_t) c.section].knobs[SongMode::speedKnob], c.speed);
        EXPECT_NEAR (song.sections[(size_t) c.section].knobs[SongMode::humanizeKnob], c.humanize, 1.0e-4f);
        for (int other = 0; other < 3; ++other)
            if (other != c.section)
            {
                EXPECT_EQ (song.sections[(size_t) other].knobs[SongMode::speedKnob], storedSpeeds[other])
                    << "section " << other << " keeps its own";
            }

        if (c.step == 0)
            continue;
        auto reopened = loadDravo (48000.0, 480);
        ASSERT_NE (reopened, nullptr);
        reopened->setState (saved);
        reopened->getTransport().setPlaying (true);
        reopened->getTransport().moveTo (0.0);
        EXPECT_EQ (hatGapsOfTheNextBar (*reopened), every (c.step)) << "the reopened section plays the saved knob";
    }
}

// A VST3 host hands a move to the edit controller at once and saves before any block (stopped:
// while the transport plays, JUCE's wrapper hands the processor a move only with a block): the
// saved song holds the move in the section chosen, and a later save gives the same state.
TEST_F (PluginHostMoveSaveTest, AKnobMovedWithNoBlockBeforeTheSaveIsInTheSavedState)
{
    DirectVst3Host host;
    ASSERT_TRUE (host.load (juce::File (DRAVO_TEST_BUNDLE), 480).wasOk());
    juce::XmlElement state ("DravoState");
    state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", threeSections);
    host.setState (DravoTest::stateBlockOf (state));
    host.moveParameter ("Section", 2.0 * stepOfSection);
    for (int block = 0; block < 10; ++block)
        host.processBlock();

    host.moveParameter ("Speed", 1.0);
    host.moveParameter ("Humanize", 0.35);
    const auto first = host.getState();
    for (const auto& saved : { first, host.getState() })
    {
        const auto song = songOfComponentState (saved);
        ASSERT_EQ (song.sections.size(), 3u);
        EXPECT_EQ (song.activeSectionIndex, 2);
        EXPECT_EQ (song.sections[2].knobs[SongMode::speedKnob], 4);
        EXPECT_NEAR (song.sections[2].knobs[SongMode::humanizeKnob], 0.35f, 1.0e-4f);
        EXPECT_EQ (song.sections[0].knobs[SongMode::speedKnob], 0) << "A keeps its own";
    }
    host.processBlock();
    EXPECT_TRUE (host.getState() == first) << "the state saved at once is the one the host gets back later";
}

// The host moves a knob and saves with no block between, stopped or before the transport's first
// block, at once or after its message loop ran: the saved song holds the move in the section
// "Section" chose (by the host's move, or by the state the host loaded, which chose another
// section than the song's active one), the saved parameter holds it too, and a second save gives
// the same.
TEST_F (PluginHostMoveSaveTest, AKnobMovedWithNoBlockBeforeTheSaveIsThatSectionsMove)
{
    const struct
    {
        const char* what;
        bool playing;
        int blocksBefore; // before the move, all of them with the transport as `playing` says
        int loopMs; // the host's message loop runs this long between the move and the save
        int section;
        const char* knob;
        size_t knobIndex;
        float value; // normalised
        bool chosenByState = false;
    } cases[] = {
        { "stopped, before any block", false, 0, 0, 2, "humanize", SongMode::humanizeKnob, 0.6f },
        { "stopped, before any block, C chosen by the state", false, 0, 0, 2, "humanize", SongMode::humanizeKnob, 0.6f, true },
        { "stopped, before any block, the message loop runs, B chosen by the state", false, 0, 300, 1, "chaos", SongMode::chaosKnob, 0.35f,
          true },
        { "stopped, after blocks", false, 20, 0, 1, "humanize", SongMode::humanizeKnob, 0.6f },
        { "stopped, after blocks, the message loop runs before the save", false, 20, 300, 1, "chaos", SongMode::chaosKnob, 0.35f },
        { "stopped, Speed 1/16 in A", false, 20, 0, 0, "speed", SongMode::speedKnob, 0.5f },
        { "playing, before the first block", true, 0, 0, 2, "humanize", SongMode::humanizeKnob, 0.6f },
        { "playing, before the first block, the message loop runs before the save", true, 0, 300, 1, "speed", SongMode::speedKnob, 0.5f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto host = loadDravo (48000.0, 480);
        ASSERT_NE (host, nullptr);
        if (c.chosenByState)
        {
            juce::XmlElement state ("DravoState");
            state.setAttribute ("sectionChoice", c.section);
            state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", threeSections);
            host->setState (DravoTest::hostStateAround (DravoTest::stateBlockOf (state)));
        }
        else
        {
            host->setState (hostStateWithSong (threeSections));
            ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) c.section * stepOfSection));
        }
        host->getTransport().setPlaying (c.playing);
        host->getTransport().moveTo (0.0);
        for (int block = 0; block < c.blocksBefore; ++block)
            host->processBlock (480);

        ASSERT_TRUE (host->setParameterNormalised (c.knob, c.value));
        if (c.loopMs > 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (c.loopMs);
        const auto first = host->getState();
        const float plain = c.knobIndex == SongMode::speedKnob ? c.value * (float) SongMode::maxSpeedIndex : c.value;
        for (const auto& saved : { first, host->getState() })
        {
            const auto song = songOfHostState (saved);
            ASSERT_EQ (song.sections.size(), 3u);
            if (! c.chosenByState)
            {
                EXPECT_EQ (song.activeSectionIndex, c.section);
            }
            EXPECT_NEAR (song.sections[(size_t) c.section].knobs[c.knobIndex], plain, 1.0e-4f) << "the chosen section holds the move";
            for (int other = 0; other < 3; ++other)
                if (other != c.section)
                {
                    EXPECT_EQ (song.sections[(size_t) other].knobs[SongMode::speedKnob], storedSpeeds[other]) << "section " << other;
                    EXPECT_EQ (song.sections[(size_t) other].knobs[SongMode::humanizeKnob], 0.0f) << "section " << other;
                    EXPECT_EQ (song.sections[(size_t) other].knobs[SongMode::chaosKnob], 0.0f) << "section " << other;
                }
            const auto state = DravoTest::stateInsideHostState (saved);
            const auto* tree = state != nullptr ? state->getChildByName ("DravoAPVTS") : nullptr;
            const auto* knob = tree != nullptr ? tree->getChildByAttribute ("id", c.knob) : nullptr;
            ASSERT_NE (knob, nullptr);
            EXPECT_NEAR (knob->getDoubleAttribute ("value"), plain, 1.0e-4) << "the saved parameter holds it";
        }
    }
}

// A state load, then "Section" and a knob moved for the same block, in a VST3 host that reads the
// values the plug-in reports from process(): the host's knob keeps its value, the chosen section
// plays and holds it, whichever came first, mid-session or before a fresh instance's first block.
TEST_F (PluginHostMoveSaveTest, AKnobMovedWithSectionRightAfterALoadStaysTheHostsValue)
{
    const struct
    {
        const char* what;
        bool fresh; // no block before the load and the moves
        bool ownState; // the instance's own state given back, else another block
        bool knobFirst;
    } cases[] = {
        { "mid-session, another state, Humanize then Section", false, false, true },
        { "mid-session, its own state given back, Section then Humanize", false, true, false },
        { "a fresh instance, Section then Humanize", true, false, false },
        { "a fresh instance, Humanize then Section", true, false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DirectVst3Host host;
        ASSERT_TRUE (host.load (juce::File (DRAVO_TEST_BUNDLE), 480).wasOk());
        juce::XmlElement state ("DravoState");
        state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", threeSections);
        const auto block = DravoTest::stateBlockOf (state);
        host.setState (block);
        host.setPlaying (true);
        if (! c.fresh)
        {
            for (int i = 0; i < 10; ++i)
                host.processBlock();
            host.setState (c.ownState ? host.getState() : block);
        }

        for (const bool knob : { c.knobFirst, ! c.knobFirst })
            host.moveParameter (knob ? "Humanize" : "Section", knob ? 0.66 : 2.0 * stepOfSection);
        for (int i = 0; i < 10; ++i)
            host.processBlock();

        EXPECT_NEAR (host.hostValue ("Humanize").value_or (-1.0), 0.66, 1.0e-4) << "the host's Humanize keeps its value";
        const auto song = songOfComponentState (host.getState());
        ASSERT_EQ (song.sections.size(), 3u);
        EXPECT_EQ (song.activeSectionIndex, 2);
        EXPECT_NEAR (song.sections[2].knobs[SongMode::humanizeKnob], 0.66f, 1.0e-4f) << "C holds the move";
        EXPECT_NEAR (song.sections[0].knobs[SongMode::humanizeKnob], 0.0f, 1.0e-4f) << "A keeps its own";
        EXPECT_NEAR (DirectVst3Host::knobsInState (host.getState())["humanize"], 0.66, 1.0e-4) << "the saved parameter";
    }
}

// A knob move a block played, then a state loaded before the move reached the song: the move was
// the old song's, and the loaded song keeps its own values, also where its sections bear the
// same names at the same places.
TEST_F (PluginHostMoveSaveTest, AKnobMoveOfTheSongBeforeALoadStaysOutOfTheLoadedSong)
{
    DirectVst3Host host;
    ASSERT_TRUE (host.load (juce::File (DRAVO_TEST_BUNDLE), 480).wasOk());
    const auto stateOf = [] (const juce::String& song) {
        juce::XmlElement state ("DravoState");
        state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", song);
        return DravoTest::stateBlockOf (state);
    };
    host.setState (stateOf (threeSections));
    host.processBlock();
    host.moveParameter ("Speed", 0.5);
    host.processBlock();
    host.setState (stateOf (threeSections.replace (R"("name": "A", "speed": 0)", R"("name": "A", "speed": 3)")));
    for (int block = 0; block < 10; ++block)
        host.processBlock();

    const auto song = songOfComponentState (host.getState());
    ASSERT_EQ (song.sections.size(), 3u);
    EXPECT_EQ (song.sections[0].knobs[SongMode::speedKnob], 3) << "the loaded A keeps its own";
}

// Auto-Advance chosen just before a save, or a section chosen off it: the saved song's mode is
// what "Section" says, and so is the mode of the instance that opens it.
TEST_F (PluginHostMoveSaveTest, TheSavedSongsModeAgreesWithTheSectionChosenJustBeforeTheSave)
{
    const struct
    {
        const char* what;
        float before, after; // Section's normalised value
        int mode;
    } cases[] = {
        { "onto Auto-Advance", 0.0f, 1.0f, SongMode::advanceSections },
        { "off Auto-Advance onto B", 1.0f, stepOfSection, SongMode::loopSection },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock saved;
        {
            auto host = loadDravo();
            ASSERT_NE (host, nullptr);
            host->setState (hostStateWithSong (threeSections));
            ASSERT_TRUE (host->setParameterNormalised (sectionId, c.before));
            ASSERT_TRUE (processUntil (*host, [&] {
                return songOfHostState (host->getState()).sectionPlaybackMode
                    == (c.before == 1.0f ? SongMode::advanceSections : SongMode::loopSection);
            }));
            ASSERT_TRUE (host->setParameterNormalised (sectionId, c.after));
            saved = host->getState();
        }
        const auto state = DravoTest::stateInsideHostState (saved);
        ASSERT_NE (state, nullptr);
        EXPECT_EQ (state->getStringAttribute ("sectionAutoAdvance"), c.mode == SongMode::advanceSections ? "1" : "0");
        EXPECT_EQ (songOf (state.get()).sectionPlaybackMode, c.mode);

        auto reopened = loadDravo();
        ASSERT_NE (reopened, nullptr);
        reopened->setState (saved);
        EXPECT_EQ (songOfHostState (reopened->getState()).sectionPlaybackMode, c.mode) << "the reopened song";
    }
}

// A knob moved together with a choice of Section, for the same block, is the chosen section's,
// whichever comes first and whether the moves reach the plug-in with the block or well before it
// (the plug-in's message thread has run in between): the same host input gives the same song.
TEST_F (PluginHostMoveSaveTest, AKnobMovedWithAChoiceOfSectionIsTheChosenSectionsWhateverItsTiming)
{
    const struct
    {
        const char* what;
        bool knobFirst;
        bool early;
    } cases[] = {
        { "Humanize then Section, with the block", true, false },
        { "Section then Humanize, with the block", false, false },
        { "Humanize then Section, well before the block", true, true },
        { "Section then Humanize, well before the block", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DirectVst3Host host;
        ASSERT_TRUE (host.load (juce::File (DRAVO_TEST_BUNDLE), 480).wasOk());
        juce::XmlElement state ("DravoState");
        state.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", threeSections);
        host.setState (DravoTest::stateBlockOf (state));
        host.setPlaying (true);
        for (int block = 0; block < 10; ++block)
            host.processBlock();

        for (const bool knob : { c.knobFirst, ! c.knobFirst })
            host.moveParameter (knob ? "Humanize" : "Section", knob ? 0.7 : 2.0 * stepOfSection);
        // The scenario's gap, not a wait for a result: whatever the plug-in does meanwhile, the
        // outcome must be the one of the moves arriving with the block.
        if (c.early)
            juce::Thread::sleep (300);
        for (int block = 0; block < 10; ++block)
            host.processBlock();

        EXPECT_NEAR (host.hostValue ("Humanize").value_or (-1.0), 0.7, 1.0e-4) << "the host's Humanize shows what C plays";
        const auto song = songOfComponentState (host.getState());
        ASSERT_EQ (song.sections.size(), 3u);
        EXPECT_EQ (song.activeSectionIndex, 2);
        EXPECT_NEAR (song.sections[0].knobs[SongMode::humanizeKnob], 0.0f, 1.0e-4f) << "A keeps its own";
        EXPECT_NEAR (song.sections[2].knobs[SongMode::humanizeKnob], 0.7f, 1.0e-4f) << "C holds the move";
    }
}

// The host choosing the first section (index 0) after another plays the first section's own
// knobs, as a choice of any other does: A at 1/8 after B at 1/32, and B after A.
TEST_F (PluginHostMoveSaveTest, TheFirstSectionChosenAfterAnotherPlaysItsOwnKnobs)
{
    const struct
    {
        int from, to;
        juce::int64 step;
        float speed; // the host's Speed afterwards, normalised
    } cases[] = { { 1, 0, 12000, 0.0f }, { 2, 0, 12000, 0.0f }, { 0, 1, 3000, 1.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " to " + juce::String (c.to));
        auto host = loadDravo (48000.0, 480);
        ASSERT_NE (host, nullptr);
        host->setState (hostStateWithSong (threeSections));
        ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) c.from * stepOfSection));
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        hatGapsOfTheNextBar (*host);
        ASSERT_TRUE (host->setParameterNormalised (sectionId, (float) c.to * stepOfSection));
        EXPECT_EQ (hatGapsOfTheNextBar (*host), every (c.step));

        const auto state = DravoTest::stateInsideHostState (host->getState());
        ASSERT_NE (state, nullptr);
        const auto* tree = state->getChildByName ("DravoAPVTS");
        const auto* speed = tree != nullptr ? tree->getChildByAttribute ("id", "speed") : nullptr;
        ASSERT_NE (speed, nullptr);
        EXPECT_NEAR (speed->getDoubleAttribute ("value") / (double) SongMode::maxSpeedIndex, c.speed, 1.0e-4) << "Speed shows it";
    }
}
} // namespace
