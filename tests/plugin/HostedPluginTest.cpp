/*
 * Loads the built bundle into a HeadlessPluginHost, gives it a song and drives it block by block,
 * reading note-ons back from the host's output events. SetUp checks the temporary home before any
 * plug-in loads. The three drivers interleave audio and the message loop differently: processUntil
 * stops on a condition or a 20 s clock deadline, processWithMessageLoop stops on a sample count,
 * and playBarsOnAnAudioThread processes on a second thread while the caller runs messages. Bars
 * are counted as samplesPerBar, so bar results hold only at 48 kHz and 120 bpm.
 */
#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <atomic>
#include <thread>

const juce::StringArray& HostedPluginTest::dravoParameterIds()
{
    static const juce::StringArray ids { "humanize", "drift",  "chaos",  "speed",  "fillMode", "muteBD",
                                         "muteSN",   "muteD1", "muteD2", "muteCH", "muteOH",   "activeChainSlot" };
    return ids;
}

void HostedPluginTest::SetUp()
{
    // Both checks run before any load, so a test stops here rather than letting the plug-in use
    // folders other than the one the tests inspect.
    ASSERT_TRUE (home.folder().isDirectory()) << "cannot create a temporary home folder";

    // What JUCE, in the host and in the plug-in, will take for the home and temporary folders.
    ASSERT_EQ (juce::File::getSpecialLocation (juce::File::userHomeDirectory), home.folder());
    ASSERT_TRUE (juce::File::getSpecialLocation (juce::File::tempDirectory).isAChildOf (home.folder()));
}

std::unique_ptr<HeadlessPluginHost> HostedPluginTest::loadDravo (double sampleRate, int blockSize)
{
    auto host = std::make_unique<HeadlessPluginHost>();
    host->setKnownParameterIds (dravoParameterIds());

    // Each failure returns null after recording it, so callers must check the result with
    // ASSERT_NE before using it.
    if (const auto loaded = host->load (DRAVO_TEST_BUNDLE); loaded.failed())
    {
        ADD_FAILURE() << loaded.getErrorMessage();
        return nullptr;
    }

    if (const auto prepared = host->prepare (sampleRate, blockSize); prepared.failed())
    {
        ADD_FAILURE() << prepared.getErrorMessage();
        return nullptr;
    }

    return host;
}

juce::String HostedPluginTest::beatPatternJson()
{
    return R"({"name": "Beat", "instruments": {"BD": "x...x...x...x...", "CH": "xxxxxxxxxxxxxxxx"}})";
}

std::unique_ptr<HeadlessPluginHost> HostedPluginTest::loadDravoWithABeat()
{
    auto host = loadDravo (48000.0, 512);
    const auto beat = beatPatternJson();
    // One section, "Verse", whose sequence is the beat itself; the same beat is also passed as the
    // live pattern.
    if (host != nullptr)
        host->setState (hostStateWithSong (R"({"sections": [{"name": "Verse", "sequence": [)" + beat + "]}]}", beat));
    return host;
}

std::map<juce::String, float> HostedPluginTest::readAllParameters (const HeadlessPluginHost& host)
{
    std::map<juce::String, float> values;
    for (const auto& id : dravoParameterIds())
        values[id] = host.getParameterNormalised (id).value_or (-1.0f);
    return values;
}

std::set<int> HostedPluginTest::drumsOfTheNextBar (HeadlessPluginHost& host)
{
    // Cleared first, so only this bar's events count; a drum struck twice appears once in the set.
    host.clearOutputEvents();
    host.processSamples (samplesPerBar);
    std::set<int> drums;
    for (const auto& event : host.getOutputEvents())
        if (event.message.isNoteOn())
            drums.insert (event.message.getNoteNumber());
    return drums;
}

HostedPluginTest::Notes HostedPluginTest::notesOfTwoBars (HeadlessPluginHost& host)
{
    host.getTransport().setPlaying (true);
    host.getTransport().moveTo (0.0);
    host.clearOutputEvents();
    // Positions are taken relative to this start, so earlier processing doesn't shift them: at 120
    // bpm, 4/4 and 48 kHz a bar is 4 × 0.5 s × 48000 = 96000 samples, so a note on the third beat
    // reads 48000.
    const auto start = host.getProcessedSamples();
    host.processSamples (2 * samplesPerBar);

    Notes notes;
    for (const auto& event : host.getOutputEvents())
        if (event.message.isNoteOn())
            notes.emplace_back (event.message.getNoteNumber(), event.samplePosition - start);
    return notes;
}

bool HostedPluginTest::processUntil (HeadlessPluginHost& host, const std::function<bool()>& condition)
{
    // The condition is tested before any block, so one that already holds returns true without
    // processing.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        host.processBlock (host.getBlockSize());
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

void HostedPluginTest::processWithMessageLoop (HeadlessPluginHost& host, juce::int64 numSamples)
{
    const auto end = host.getProcessedSamples() + numSamples;
    while (host.getProcessedSamples() < end)
    {
        const auto before = host.getProcessedSamples();
        host.processBlock (host.getBlockSize());
        // A host that stops advancing would otherwise keep this loop running forever.
        if (host.getProcessedSamples() == before)
        {
            ADD_FAILURE() << "the host processes no block";
            return;
        }
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
}

std::set<int> HostedPluginTest::playBarsOnAnAudioThread (HeadlessPluginHost& host, int bars)
{
    host.clearOutputEvents();
    std::atomic<bool> done { false };
    // The lambda captures by reference and only writes done at the end; the caller keeps the
    // message loop running until then.
    std::thread audio ([&] {
        const auto end = host.getProcessedSamples() + bars * samplesPerBar;
        while (host.getProcessedSamples() < end)
        {
            host.processBlock (host.getBlockSize());
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // Output events are read only after the join, once the audio thread no longer touches them.
    audio.join();
    std::set<int> notes;
    for (const auto& event : host.getOutputEvents())
        if (event.message.isNoteOn())
            notes.insert (event.message.getNoteNumber());
    return notes;
}
