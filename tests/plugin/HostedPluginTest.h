#pragma once

#include "HeadlessPluginHost.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

// Base of the tests that host the built Dravo bundle: every test gets a fresh temporary home before
// any plug-in is loaded, and loads as many fresh instances as it needs. JUCE reads HOME,
// XDG_CONFIG_HOME and TMPDIR whenever it looks for those folders, in the plug-in's copy of JUCE as
// much as in the host's; every host a test creates is gone before its home is removed.
class HostedPluginTest : public ::testing::Test
{
public:
    // The plug-in's parameter ids, as hosts store automation under them. Written out here rather
    // than taken from the engine's headers, so that renaming one there fails these tests.
    static const juce::StringArray& dravoParameterIds();

    // The note-ons of two bars (4/4 at the transport's 120 bpm and 48 kHz) played from the start of
    // the time line, as (note, sample in the run).
    using Notes = std::vector<std::pair<int, juce::int64>>;
    static constexpr juce::int64 samplesPerBar = 96000;
    static Notes notesOfTwoBars (HeadlessPluginHost& host);
    // The drums (note numbers) struck in the next bar the host plays.
    static std::set<int> drumsOfTheNextBar (HeadlessPluginHost& host);

    // Processes blocks and runs the host's message loop between them, as a DAW's main thread runs
    // beside its audio thread, until the condition holds; false when it still does not after 20 s.
    // For what comes within a few of the instance's timer rounds: the loop runs 5 ms a block, so a
    // condition that needs many blocks needs processWithMessageLoop.
    static bool processUntil (HeadlessPluginHost& host, const std::function<bool()>& condition);

    // Processes whole blocks until at least numSamples more have played, with the message loop
    // running 5 ms between them as processUntil runs it. It counts blocks, not time: however slowly
    // a busy machine runs them, it ends when they have played.
    static void processWithMessageLoop (HeadlessPluginHost& host, juce::int64 numSamples);

    // Plays bars on a thread of their own, as a DAW's audio thread, while the calling (message)
    // thread runs its message loop; the note numbers struck meanwhile.
    static std::set<int> playBarsOnAnAudioThread (HeadlessPluginHost& host, int bars);

protected:
    void SetUp() override;

    // A new instance of the built bundle, prepared and ready to process, that names its
    // parameters by dravoParameterIds(). Null, with a test failure recorded, when loading fails.
    std::unique_ptr<HeadlessPluginHost> loadDravo (double sampleRate = 48000.0, int blockSize = 512);

    // A new instance whose song and live pattern are one beat of kicks and hats, so that the
    // chaotic fill has rows to work on.
    std::unique_ptr<HeadlessPluginHost> loadDravoWithABeat();
    // That beat's pattern JSON.
    static juce::String beatPatternJson();

    // Every parameter's normalised value as the host reads it, by id (-1 for one it cannot read).
    static std::map<juce::String, float> readAllParameters (const HeadlessPluginHost& host);

    const juce::File& getHomeFolder() const { return home.folder(); }

private:
    DravoTest::TemporaryHome home;
};
