/*
 * Exercises the DravoAudioProcessor shell. It covers how buses and MIDI-effect status follow the
 * plug-in wrapper the processor is built under, and the bounded recent-pattern list. It also
 * covers which kit both session models start on or switch to, reloading after the kit folder
 * changes, and how a note still sounding when the host prepares again is ended. Every processor is
 * built inside a DravoTest::TemporaryHome, so it reads and writes its per-user files in a fresh
 * folder. FreshProcessor declares the home first, so it is built before the processor and
 * destroyed after it.
 */
#include "engine/processor/DravoAudioProcessor.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
struct FreshProcessor
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
};

// Writes a file into the device-profiles folder, first creating the folder chain under the user
// application data folder with owner-only access. An ASSERT inside this void helper returns only
// from the helper, so a failed write does not stop the calling test by itself.
void writeProfilesFolderFile (const juce::String& name, const juce::String& text)
{
    const auto folder = DeviceProfiles::getProfilesFolder();
    ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).wasOk());
    ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text, false, false, nullptr));
}

// Builds the processor as the given plug-in wrapper would.
std::unique_ptr<DravoAudioProcessor> createAs (juce::AudioProcessor::WrapperType type)
{
    // The wrapper type is read from two global places: the client's current wrapper type and the
    // type set for the next new plug-in. Both are set just before construction and restored right
    // after, so later processors in the same test program are unaffected.
    const auto previous = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = type;
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<DravoAudioProcessor>();
    juce::PluginHostType::jucePlugInClientCurrentWrapperType = previous;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}
} // namespace

TEST (ProcessorShell, BusesAndMidiEffectFollowTheWrapper)
{
    DravoTest::TemporaryHome home;
    struct Case
    {
        juce::AudioProcessor::WrapperType type;
        bool midiEffect;
    };
    // VST3, standalone and undefined wrappers build an instrument with one stereo output bus. AAX,
    // LV2 and VST build a MIDI effect with no audio buses.
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false },      { juce::AudioProcessor::wrapperType_Standalone, false },
        { juce::AudioProcessor::wrapperType_Undefined, false }, { juce::AudioProcessor::wrapperType_AAX, true },
        { juce::AudioProcessor::wrapperType_LV2, true },        { juce::AudioProcessor::wrapperType_VST, true },
    };

    for (const auto& c : cases)
    {
        auto processor = createAs (c.type);
        // The enum is cast to int so the trace prints a number.
        SCOPED_TRACE ((int) c.type);
        EXPECT_EQ (processor->isMidiEffect(), c.midiEffect);
        EXPECT_EQ (processor->getBusCount (false), c.midiEffect ? 0 : 1);
        // No wrapper gives the processor an input bus.
        EXPECT_EQ (processor->getBusCount (true), 0);
        if (! c.midiEffect)
        {
            EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
            EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        }
    }

    // The MIDI effect accepts only the empty layout and refuses any layout with an input bus.
    auto effect = createAs (juce::AudioProcessor::wrapperType_AAX);
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (effect->checkBusesLayoutSupported (monoIn));
    EXPECT_TRUE (effect->checkBusesLayoutSupported ({}));

    // The instrument's single output may be mono or stereo, but not 5.1.
    auto instrument = createAs (juce::AudioProcessor::wrapperType_VST3);
    for (const auto& [set, supported] : { std::pair { juce::AudioChannelSet::mono(), true },
                                          { juce::AudioChannelSet::stereo(), true },
                                          { juce::AudioChannelSet::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        EXPECT_EQ (instrument->checkBusesLayoutSupported (layout), supported) << set.getDescription();
    }
}

TEST (ProcessorShell, RecentPatternsAreUniqueMostRecentFirstAndAtMostTen)
{
    FreshProcessor f;
    // A repeated index moves to the front instead of being stored twice, so pushing 3, 5, 3 leaves
    // {3, 5} with 3 as the most recent.
    for (int index : { 3, 5, 3 })
        f.processor.pushRecentPattern (index);
    EXPECT_EQ (f.processor.getRecentPatterns(), (std::deque<int> { 3, 5 }));

    // Eleven more pushes (100 to 110) exceed the limit of ten. The oldest entries fall off (3, 5,
    // then 100), which leaves 110 at the front and 101 at the back.
    for (int index = 100; index < 111; ++index)
        f.processor.pushRecentPattern (index);
    const auto recent = f.processor.getRecentPatterns();
    ASSERT_EQ (recent.size(), 10u);
    EXPECT_EQ (recent.front(), 110);
    EXPECT_EQ (recent.back(), 101);
}

TEST (ProcessorShell, StartupKitIsActiveInBothModelsUnlessItIsUnknown)
{
    {
        DravoTest::TemporaryHome home;
        // The trailing line end is not part of the id, so "tr8s\r\n" selects the kit tr8s.
        writeProfilesFolderFile ("startup-kit.txt", "tr8s\r\n");
        DravoAudioProcessor processor;
        EXPECT_EQ (processor.liveModel.getActiveProfileId(), "tr8s");
        EXPECT_EQ (processor.playbackModel.getActiveProfileId(), "tr8s");
    }
    {
        DravoTest::TemporaryHome home;
        // An id that names no known kit falls back to gm_standard in both models.
        writeProfilesFolderFile ("startup-kit.txt", "vanished_kit");
        DravoAudioProcessor processor;
        EXPECT_EQ (processor.liveModel.getActiveProfileId(), "gm_standard");
        EXPECT_EQ (processor.playbackModel.getActiveProfileId(), "gm_standard");
    }
}

TEST (ProcessorShell, ActivationKeepsBothModelsOnOneKit)
{
    FreshProcessor f;
    // A nonzero value is put into preview slot 2 so the test can see activation clear it.
    f.processor.liveModel.previewNotes[2].store (5 | (3 << 8));
    ASSERT_TRUE (f.processor.activateDeviceProfile ("tr8s", false, false));
    EXPECT_EQ (f.processor.playbackModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (f.processor.liveModel.previewNotes[2].load(), 0) << "previews end with an activation";

    // An unknown id fails and moves neither model.
    EXPECT_FALSE (f.processor.activateDeviceProfile ("no_such_kit", false, false));
    EXPECT_EQ (f.processor.liveModel.getActiveProfileId(), "tr8s");

    // A kit the playback model cannot take leaves both models where they were.
    auto& playbackStore = f.processor.playbackModel.profileStore;
    // The playback store gets the folder's current fingerprint, so its list counts as up to date.
    // multi_channel is then removed from that list only, so the live model still knows the kit and
    // the playback model does not.
    playbackStore.folderFingerprint = DeviceProfiles::computeFolderFingerprint();
    playbackStore.profiles.erase (std::remove_if (playbackStore.profiles.begin(), playbackStore.profiles.end(),
                                                  [] (const DeviceProfiles::DeviceProfile& p) { return p.id == "multi_channel"; }),
                                  playbackStore.profiles.end());
    // Activation fails as a whole: the live model, which does have multi_channel, is not moved to
    // it either.
    EXPECT_FALSE (f.processor.activateDeviceProfile ("multi_channel", false, false));
    EXPECT_EQ (f.processor.liveModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (f.processor.playbackModel.getActiveProfileId(), "tr8s");
}

TEST (ProcessorShell, KitFolderChangesNotifyOnce)
{
    FreshProcessor f;
    const auto before = f.processor.kitChangeCounter.load();
    // Right after construction the folder matches what the models loaded, so this check neither
    // reloads nor counts.
    f.processor.reloadDeviceProfilesIfChanged();
    EXPECT_EQ (f.processor.kitChangeCounter.load(), before) << "nothing changed since the models loaded";

    // A copy of gm_standard under a new id and name is saved as JSON, which changes the kit
    // folder.
    auto kit = *f.processor.liveModel.findProfile ("gm_standard");
    kit.id = "user_new_kit";
    kit.name = "New Kit";
    writeProfilesFolderFile ("user_new_kit.json", DeviceProfiles::profileJsonText (kit));

    // Two checks in a row count the change once. The first reloads both models, and the second
    // finds nothing new.
    f.processor.reloadDeviceProfilesIfChanged();
    f.processor.reloadDeviceProfilesIfChanged();
    EXPECT_EQ (f.processor.kitChangeCounter.load(), before + 1);
    // changeStampMs becomes nonzero when a change is counted.
    EXPECT_NE (f.processor.changeStampMs.load(), 0u);
    EXPECT_TRUE (f.processor.liveModel.findProfile ("user_new_kit").has_value());
    EXPECT_TRUE (f.processor.playbackModel.findProfile ("user_new_kit").has_value());
}

// A note still sounding when the host prepares again (a new rate or block size while playing; a
// VST3 host releases first) ends at sample 0 of the next block, after the incoming MIDI, and
// playback goes on. After a stop nothing sounds any more, and preparing sends nothing.
TEST (ProcessorShell, PreparingAgainEndsSoundingNotesAtTheNextBlocksFirstSample)
{
    // Reports a fixed 120 bpm. The test steers the playing flag and the ppq position between
    // blocks.
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (playing);
            info.setPpqPosition (ppq);
            return info;
        }
        bool playing = true;
        double ppq = 0.0;
    };

    struct Case
    {
        const char* name;
        bool stopFirst;
        bool release; // releaseResources before prepareToPlay, as a VST3 host does
        bool playingAfter;
        bool noteOff; // the kick of step 0 ends at sample 0 of the block after preparing
    };
    const Case cases[] = {
        { "prepare while playing", false, false, true, true },
        { "release and prepare while playing", false, true, true, true },
        { "release and prepare, then stopped", false, true, false, true },
        { "prepare after a stop", true, true, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FreshProcessor f;
        PlayHead playHead;

        // Row 0 gets a single hit on step 0, so the first block at ppq 0 sends exactly that
        // note-on.
        f.processor.liveModel.loadPattern ([] {
            Dravo::PatternData p;
            p.instruments[0] = "x";
            return p;
        }());
        SongMode::SectionedProject song;
        song.sections.emplace_back(); // an empty chain: the live pattern plays
        f.processor.liveModel.setSectionedProject (song);

        f.processor.setPlayHead (&playHead);
        // The rate and block size are set on the processor before prepareToPlay, in the same order
        // the second preparation uses below.
        f.processor.setRateAndBufferSizeDetails (48000.0, 512);
        f.processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> audio (2, 512);
        juce::MidiBuffer midi;
        f.processor.processBlock (audio, midi);
        ASSERT_EQ (midi.getNumEvents(), 1);
        ASSERT_TRUE ((*midi.begin()).getMessage().isNoteOn());

        // Stopping the play head ends the kick in the next block, so nothing is left to end when
        // the host prepares again.
        if (c.stopFirst)
        {
            playHead.playing = false;
            midi.clear();
            f.processor.processBlock (audio, midi);
            ASSERT_EQ (midi.getNumEvents(), 1) << "the stop ends the kick";
        }

        if (c.release)
            f.processor.releaseResources();
        // The second preparation uses a new rate and block size, 44.1 kHz and 256 samples. In the
        // first three cases the kick is still sounding at this point.
        f.processor.setRateAndBufferSizeDetails (44100.0, 256);
        f.processor.prepareToPlay (44100.0, 256);

        playHead.playing = c.playingAfter;
        // At ppq 0.5 the block does not start on the hit at ppq 0. The only events are then the
        // incoming controller and, where expected, the note-off.
        playHead.ppq = 0.5;
        audio.setSize (2, 256);
        midi.clear();
        // A controller message stands for MIDI the host passes in. It must come through and appear
        // before the generated note-off.
        const auto incoming = juce::MidiMessage::controllerEvent (1, 7, 100);
        midi.addEvent (incoming, 0);
        f.processor.processBlock (audio, midi);

        std::vector<std::pair<int, juce::MidiMessage>> events;
        for (const auto meta : midi)
            events.emplace_back (meta.samplePosition, meta.getMessage());
        ASSERT_EQ (events.size(), c.noteOff ? 2u : 1u);
        EXPECT_TRUE (events[0].second.isController()) << "incoming MIDI comes first";
        if (c.noteOff)
        {
            EXPECT_EQ (events[1].first, 0);
            EXPECT_TRUE (events[1].second.isNoteOff());
            // The kick went out on channel 10 as note 36, so its note-off must match both.
            EXPECT_EQ (events[1].second.getChannel(), 10);
            EXPECT_EQ (events[1].second.getNoteNumber(), 36);
        }

        // The note is ended once: blocks up to the next bar's kick send nothing, and the kick plays.
        int noteOns = 0, noteOffs = 0;
        // Each block advances 256 samples at 120 bpm, which is 256 × 2 / 44100 ≈ 0.0116 quarter
        // notes. 700 blocks cover about 8.1 quarter notes, enough to reach the next bar's kick,
        // and the loop stops at the first note-on.
        for (int block = 0; block < 700 && noteOns == 0; ++block)
        {
            playHead.ppq += 256.0 * 2.0 / 44100.0;
            midi.clear();
            f.processor.processBlock (audio, midi);
            for (const auto meta : midi)
            {
                noteOns += meta.getMessage().isNoteOn() ? 1 : 0;
                noteOffs += meta.getMessage().isNoteOff() ? 1 : 0;
            }
        }
        // No further note-off appears, so the note ended at preparation is not ended twice. The
        // loop also stops on the new note-on, before that note's own note-off.
        EXPECT_EQ (noteOffs, 0);
        // If the play head is stopped after preparing, no note starts during all 700 blocks.
        EXPECT_EQ (noteOns, c.playingAfter ? 1 : 0);
    }
}
