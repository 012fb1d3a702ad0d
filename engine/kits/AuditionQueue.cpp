/*
 * Carries audition requests from another thread to the audio thread through a one-writer,
 * one-reader ring, and turns them into MIDI note-ons and note-offs. `push` fills a slot and then
 * publishes it by advancing `writeCount`, while `renderNextBlock` drains every pending event once
 * per block and then counts down the one-shot voices. Bumping `generation` ends every sounding
 * note, and bumping `session` ends only the held note. Events stamped with an older generation are
 * dropped, and holds or releases from an older session are also dropped. One held note sounds
 * alongside a fixed pool of one-shot voices.
 */
#include "engine/kits/AuditionQueue.h"

#include <algorithm>

namespace Dravo
{
namespace
{
constexpr uint8_t noteOnVelocity = 100;
constexpr double oneShotSeconds = 0.12;

// Channels are 1-based and clamped into the four status bits, so channel 0 maps to 0 and channel
// 17 maps to 15.
uint8_t statusChannelOf (int channel) { return static_cast<uint8_t> (std::clamp (channel - 1, 0, 15)); }

void addNote (juce::MidiBuffer& midi, uint8_t statusKind, int note, int channel, uint8_t velocity, int sample)
{
    // The note is masked to seven bits, so 130 is sent as 2.
    const uint8_t bytes[] = { static_cast<uint8_t> (statusKind | statusChannelOf (channel)), static_cast<uint8_t> (note & 0x7F), velocity };
    midi.addEvent (bytes, 3, sample);
}

void addNoteOn (juce::MidiBuffer& midi, int note, int channel) { addNote (midi, 0x90, note, channel, noteOnVelocity, 0); }

void addNoteOff (juce::MidiBuffer& midi, int note, int channel, int sample = 0) { addNote (midi, 0x80, note, channel, 0, sample); }

bool isBusy (const AuditionQueue::Voice& voice) { return voice.samplesLeft > 0; }

bool sounds (const AuditionQueue::Voice& voice, int note, int channel)
{
    return isBusy (voice) && voice.note == note && voice.channel == channel;
}
} // namespace

bool AuditionQueue::push (Kind kind, int note, int channel)
{
    // Acquire pairs with the audio thread's release of readCount: the slot it last read is free.
    const auto written = writeCount.load (std::memory_order_relaxed);
    // The difference is the number of events not yet read. At ringSize the push is refused rather
    // than overwriting an unread slot.
    if (written - readCount.load (std::memory_order_acquire) >= ringSize)
        return false;

    auto& slot = ring[written % ringSize];
    slot.note = static_cast<uint8_t> (note);
    slot.channel = static_cast<uint8_t> (channel);
    // The stamps let the audio thread drop a request that a later cancel or session end has
    // overtaken.
    slot.generation = generation.load (std::memory_order_relaxed);
    slot.session = session.load (std::memory_order_relaxed);
    slot.kind = kind;

    // Release makes the slot's fields visible before the count that hands the slot over.
    writeCount.store (written + 1, std::memory_order_release);
    return true;
}

void AuditionQueue::cancelAll() { generation.fetch_add (1, std::memory_order_relaxed); }

void AuditionQueue::endSession() { session.fetch_add (1, std::memory_order_relaxed); }

void AuditionQueue::renderNextBlock (juce::MidiBuffer& midi, int numSamples, double sampleRate)
{
    // The ring's count is read before the counters: an event pushed after a cancel or a session
    // end then always meets a generation and session at least as new as its own, so it is never
    // dropped for carrying a newer value than the block saw.
    const auto written = writeCount.load (std::memory_order_acquire);
    const auto g = generation.load (std::memory_order_relaxed);
    const auto s = session.load (std::memory_order_relaxed);

    // A cancel ends everything that sounds, while a session end stops only the held note.
    // `lastSession` is updated in both cases.
    if (g != lastGeneration)
    {
        stopHeldNote (midi);
        endAllVoices (midi);
        lastGeneration = g;
    }
    else if (s != lastSession)
    {
        stopHeldNote (midi);
    }
    lastSession = s;

    const auto read = readCount.load (std::memory_order_relaxed);
    if (written != read)
    {
        // At 48000 Hz this is 5760 samples, and the minimum of 1 keeps a one-shot from having no
        // length.
        const int oneShotLength = std::max (1, juce::roundToInt (sampleRate * oneShotSeconds));
        for (auto i = read; i != written; ++i)
            renderEvent (midi, ring[i % ringSize], numSamples, oneShotLength);

        // Release hands the drained slots back to `push`.
        readCount.store (written, std::memory_order_release);
    }

    // A block of zero samples still consumes its events, but only releases take effect in it.
    if (numSamples > 0)
        countVoicesDown (midi, numSamples);
}

void AuditionQueue::renderEvent (juce::MidiBuffer& midi, const Event& event, int numSamples, int oneShotLength)
{
    if (event.generation != lastGeneration)
        return;

    const bool hasSamples = numSamples > 0;
    switch (event.kind)
    {
    case Kind::oneShot:
        if (hasSamples)
            startVoice (midi, event.note, event.channel, oneShotLength);
        return;
    case Kind::hold:
        if (event.session == lastSession && hasSamples)
            startHeldNote (midi, event.note, event.channel);
        return;
    case Kind::release:
        if (event.session == lastSession)
            stopHeldNote (midi);
        return;
    }
}

void AuditionQueue::startVoice (juce::MidiBuffer& midi, int note, int channel, int length)
{
    // A one-shot on the held note retriggers that note instead of taking a voice, and the held
    // note keeps sounding.
    if (held && heldNote == note && heldChannel == channel)
    {
        addNoteOff (midi, note, channel);
        addNoteOn (midi, note, channel);
        return;
    }

    // A voice is chosen in this order: one already sounding this note and channel, then a free
    // one, and otherwise the first voice, which is cut off with a note-off.
    auto voice = std::find_if (voices.begin(), voices.end(), [&] (const Voice& v) { return sounds (v, note, channel); });
    if (voice == voices.end())
        voice = std::find_if (voices.begin(), voices.end(), [] (const Voice& v) { return ! isBusy (v); });
    if (voice == voices.end())
        voice = voices.begin();

    if (isBusy (*voice))
        addNoteOff (midi, voice->note, voice->channel);

    addNoteOn (midi, note, channel);
    *voice = { note, channel, length };
    // The flag lets `countVoicesDown` skip its loop while no voice runs.
    anyVoiceBusy = anyVoiceBusy || length > 0;
}

void AuditionQueue::stopHeldNote (juce::MidiBuffer& midi)
{
    if (! held)
        return;

    addNoteOff (midi, heldNote, heldChannel);
    held = false;
}

void AuditionQueue::startHeldNote (juce::MidiBuffer& midi, int note, int channel)
{
    stopHeldNote (midi);
    // A one-shot of the same note is ended now, so that its later count-down cannot send a
    // note-off that silences the held note.
    endVoicesOf (midi, note, channel);
    addNoteOn (midi, note, channel);
    heldNote = note;
    heldChannel = channel;
    held = true;
}

void AuditionQueue::endVoicesOf (juce::MidiBuffer& midi, int note, int channel)
{
    for (auto& voice : voices)
    {
        if (! sounds (voice, note, channel))
            continue;

        addNoteOff (midi, note, channel);
        voice.samplesLeft = 0;
    }
}

void AuditionQueue::endAllVoices (juce::MidiBuffer& midi)
{
    for (auto& voice : voices)
    {
        if (! isBusy (voice))
            continue;

        addNoteOff (midi, voice.note, voice.channel);
        voice.samplesLeft = 0;
    }
}

void AuditionQueue::countVoicesDown (juce::MidiBuffer& midi, int numSamples)
{
    if (! anyVoiceBusy)
        return;
    // The flag is rebuilt from the voices that are still running after this block.
    anyVoiceBusy = false;
    for (auto& voice : voices)
    {
        if (! isBusy (voice))
            continue;

        if (voice.samplesLeft > numSamples)
        {
            voice.samplesLeft -= numSamples;
            anyVoiceBusy = true;
            continue;
        }

        // The note-off lands inside the block. For a 512-sample block, 300 samples left gives
        // sample 300, and exactly 512 left gives 511.
        addNoteOff (midi, voice.note, voice.channel, std::min (voice.samplesLeft, numSamples - 1));
        voice.samplesLeft = 0;
    }
}
} // namespace Dravo
