/*
 * Checks the processor shell around the pattern engine: which buses and MIDI-effect role each
 * plug-in wrapper gets, the recent-pattern list, the startup kit, kit activation across the live
 * and playback models, reloading the kits folder, and prepareToPlay dropping sounding notes. Each
 * processor is built inside a TemporaryHome, so the files it reads while being constructed come
 * from a fresh, empty user folder unless a test writes them first. The live and playback models
 * each hold their own profile store, and most checks confirm that both agree after an action.
 */
#include "engine/DravoAudioProcessor.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// The home is declared before the processor, so it is built first and destroyed last, and the
// processor never reads or writes outside the temporary folder.
struct FreshProcessor
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
};

// An ASSERT failure here returns only from this helper; the calling test carries on and then fails
// on its own checks.
void writeProfilesFolderFile (const juce::String& name, const juce::String& text)
{
    const auto folder = DeviceProfiles::getProfilesFolder();
    ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).wasOk());
    ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text, false, false, nullptr));
}

// Builds the processor as the given plug-in wrapper would.
std::unique_ptr<DravoAudioProcessor> createAs (juce::AudioProcessor::WrapperType type)
{
    // The wrapper type is global state, so it is restored and the next-plugin type is reset to
    // Undefined; otherwise later processors in the same run would be built as this wrapper.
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
    // VST3, Standalone and Undefined build an instrument with one stereo output, while AAX, LV2
    // and VST build a MIDI effect with no buses; neither has any input.
    struct Case { juce::AudioProcessor::WrapperType type; bool midiEffect; };
    const Case cases[] = {
        { juce::AudioProcessor::wrapperType_VST3, false }, { juce::AudioProcessor::wrapperType_Standalone, false },
        { juce::AudioProcessor::wrapperType_Undefined, false }, { juce::AudioProcessor::wrapperType_AAX, true },
        { juce::AudioProcessor::wrapperType_LV2, true }, { juce::AudioProcessor::wrapperType_VST, true },
    };

    for (const auto& c : cases)
    {
        auto processor = createAs (c.type);
        SCOPED_TRACE ((int) c.type);
        EXPECT_EQ (processor->isMidiEffect(), c.midiEffect);
        EXPECT_EQ (processor->getBusCount (false), c.midiEffect ? 0 : 1);
        EXPECT_EQ (processor->getBusCount (true), 0);
        if (! c.midiEffect)
        {
            EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
            EXPECT_EQ (processor->getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
        }
    }

    // A MIDI effect accepts only the empty layout, so even a single mono input is refused.
    auto effect = createAs (juce::AudioProcessor::wrapperType_AAX);
    juce::AudioProcessor::BusesLayout monoIn;
    monoIn.inputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_FALSE (effect->checkBusesLayoutSupported (monoIn));
    EXPECT_TRUE (effect->checkBusesLayoutSupported ({}));

    // An instrument accepts a mono or a stereo output but not a 5.1 one.
    auto instrument = createAs (juce::AudioProcessor::wrapperType_VST3);
    for (const auto& [set, supported] : { std::pair { juce::AudioChannelSet::mono(), true }, { juce::AudioChannelSet::stereo(), true },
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
    // Pushing 3 again moves it to the front instead of adding a second entry, which gives {3, 5}.
    for (int index : { 3, 5, 3 })
        f.processor.pushRecentPattern (index);
    EXPECT_EQ (f.processor.getRecentPatterns(), (std::deque<int> { 3, 5 }));

    // Eleven pushes, 100 to 110, leave ten entries from 110 down to 101; 100 and the earlier 3 and
    // 5 are dropped from the back.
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
        // The trailing CRLF is trimmed before the id is looked up; an id with no matching kit
        // falls back to gm_standard.
        writeProfilesFolderFile ("startup-kit.txt", "tr8s\r\n");
        DravoAudioProcessor processor;
        EXPECT_EQ (processor.liveModel.getActiveProfileId(), "tr8s");
        EXPECT_EQ (processor.playbackModel.getActiveProfileId(), "tr8s");
    }
    {
        DravoTest::TemporaryHome home;
        writeProfilesFolderFile ("startup-kit.txt", "vanished_kit");
        DravoAudioProcessor processor;
        EXPECT_EQ (processor.liveModel.getActiveProfileId(), "gm_standard");
        EXPECT_EQ (processor.playbackModel.getActiveProfileId(), "gm_standard");
    }
}

TEST (ProcessorShell, ActivationKeepsBothModelsOnOneKit)
{
    FreshProcessor f;
    // Any non-zero packed value will do here; it only has to be visible when the activation clears
    // it to 0.
    f.processor.liveModel.previewNotes[2].store (5 | (3 << 8));
    ASSERT_TRUE (f.processor.activateDeviceProfile ("tr8s", false, false));
    EXPECT_EQ (f.processor.playbackModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (f.processor.liveModel.previewNotes[2].load(), 0) << "previews end with an activation";

    // A failed activation leaves the live model on its current kit.
    EXPECT_FALSE (f.processor.activateDeviceProfile ("no_such_kit", false, false));
    EXPECT_EQ (f.processor.liveModel.getActiveProfileId(), "tr8s");

    // A kit the playback model cannot take leaves both models where they were.
    auto& playbackStore = f.processor.playbackModel.profileStore;
    // Matching the fingerprint to the folder and then removing multi_channel from the playback
    // store alone leaves a kit that the live model knows but the playback model lacks.
    playbackStore.folderFingerprint = DeviceProfiles::computeFolderFingerprint();
    playbackStore.profiles.erase (std::remove_if (playbackStore.profiles.begin(), playbackStore.profiles.end(),
                                                  [] (const DeviceProfiles::DeviceProfile& p) { return p.id == "multi_channel"; }),
                                  playbackStore.profiles.end());
    EXPECT_FALSE (f.processor.activateDeviceProfile ("multi_channel", false, false));
    EXPECT_EQ (f.processor.liveModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (f.processor.playbackModel.getActiveProfileId(), "tr8s");
}

TEST (ProcessorShell, KitFolderChangesNotifyOnce)
{
    FreshProcessor f;
    // A reload right after construction finds nothing new and must not bump the counter.
    const auto before = f.processor.kitChangeCounter.load();
    f.processor.reloadDeviceProfilesIfChanged();
    EXPECT_EQ (f.processor.kitChangeCounter.load(), before) << "nothing changed since the models loaded";

    auto kit = *f.processor.liveModel.findProfile ("gm_standard");
    kit.id = "user_new_kit";
    kit.name = "New Kit";
    writeProfilesFolderFile ("user_new_kit.json", DeviceProfiles::profileJsonText (kit));

    // Two reloads after a single file write bump the counter once, because the second one sees no
    // further change.
    f.processor.reloadDeviceProfilesIfChanged();
    f.processor.reloadDeviceProfilesIfChanged();
    EXPECT_EQ (f.processor.kitChangeCounter.load(), before + 1);
    EXPECT_NE (f.processor.changeStampMs.load(), 0u);
    EXPECT_TRUE (f.processor.liveModel.findProfile ("user_new_kit").has_value());
    EXPECT_TRUE (f.processor.playbackModel.findProfile ("user_new_kit").has_value());
}

TEST (ProcessorShell, PreparingAfterAStopForgetsSoundingNotesSilently)
{
    FreshProcessor f;
    // The play head reports playing at 120 BPM from position 0, so the first block starts on the
    // pattern's first step.
    struct PlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm (120.0);
            info.setIsPlaying (true);
            info.setPpqPosition (0.0);
            return info;
        }
    } playHead;

    // One hit on the first step of the first instrument, so the first block holds exactly one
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
    f.processor.setRateAndBufferSizeDetails (48000.0, 512);
    f.processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> audio (2, 512);
    juce::MidiBuffer midi;
    f.processor.processBlock (audio, midi);
    ASSERT_EQ (midi.getNumEvents(), 1);

    // Preparing again after the release forgets the sounding note, and with the play head removed
    // the next block is a stop; a note still held would be ended by a note-off in that block.
    f.processor.releaseResources();
    f.processor.prepareToPlay (48000.0, 512);
    f.processor.setPlayHead (nullptr);
    midi.clear();
    f.processor.processBlock (audio, midi);
    EXPECT_EQ (midi.getNumEvents(), 0) << "no note-off for a note forgotten by prepareToPlay";
}
