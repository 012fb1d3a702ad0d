#pragma once

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/UserDataFolder.h"
#include "tests/support/PlaybackHarness.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <functional>
#include <vector>

namespace KitTest
{
// A user kit with one sound per row, every row on the channel given.
inline DeviceProfiles::DeviceProfile userKit (const juce::String& id, const juce::String& name, int firstNote = 60, int channel = 1)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = id;
    kit.name = name;
    kit.isFactory = false;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        auto& mapping = kit.instruments[row];
        mapping.variants = { { firstNote + row, "Sound " + std::to_string (row + 1), true } };
        mapping.defaultIndex = 0;
        mapping.channel = channel;
    }
    return kit;
}

inline juce::File profilesFolder() { return DeviceProfiles::getProfilesFolder(); }
inline juce::File kitFile (const juce::String& id) { return profilesFolder().getChildFile (id + ".json"); }

// Writes a kit file as another process (or an assistant over MCP) would: not through this instance.
inline void writeKitFile (const DeviceProfiles::DeviceProfile& kit)
{
    ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), profilesFolder()).wasOk());
    ASSERT_TRUE (kitFile (kit.id).replaceWithText (DeviceProfiles::profileJsonText (kit), false, false, nullptr));
}

inline juce::String sha256OfFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::SHA256 (bytes).toHexString();
}

// The plug-in's MIDI output for one block, with the given messages arriving at its MIDI input.
inline std::vector<DravoTest::Message> playBlockWithInput (DravoTest::Harness& harness, int numSamples,
                                                           const std::vector<juce::MidiMessage>& input)
{
    harness.audio.setSize (2, numSamples, false, false, true);
    harness.audio.clear();
    harness.midi.clear();
    for (const auto& message : input)
        harness.midi.addEvent (message, 0);
    harness.processor->processBlock (harness.audio, harness.midi);

    std::vector<DravoTest::Message> messages;
    for (const auto meta : harness.midi)
    {
        const auto m = meta.getMessage();
        if (m.isNoteOnOrOff())
            messages.emplace_back (harness.samplesPlayed + meta.samplePosition, m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                   m.getVelocity());
    }
    harness.samplesPlayed += numSamples;
    if (harness.playHead.playing)
        harness.advanceTransport (numSamples);
    return messages;
}

// Note-ons of one block, as (channel, note).
inline std::vector<std::pair<int, int>> noteOnsOf (const std::vector<DravoTest::Message>& messages)
{
    std::vector<std::pair<int, int>> ons;
    for (const auto& [sample, on, channel, note, velocity] : messages)
        if (on)
            ons.emplace_back (channel, note);
    return ons;
}
} // namespace KitTest
