#include "engine/processor/HostStateWatch.h"

#include "engine/processor/DravoAudioProcessor.h"

namespace Dravo
{
namespace
{
constexpr int comparePeriodMs = 250;
} // namespace

HostStateWatch::HostStateWatch (DravoAudioProcessor& owner, std::function<void()> tell) : processor (owner), tellHost (std::move (tell))
{
    {
        const juce::ScopedLock scoped (comparing);
        known = current();
    }
    startTimer (comparePeriodMs);
}

HostStateWatch::~HostStateWatch() { stopTimer(); }

void HostStateWatch::timerCallback() { check(); }

void HostStateWatch::check()
{
    {
        // A state load under way on the host's thread: its own changes are no news to the host,
        // and what it leaves is compared against once it is done.
        const juce::ScopedTryLock scoped (comparing);
        if (! scoped.isLocked())
            return;

        const auto now = current();
        if (now == known)
            return;
        known = now;
    }
    // Outside the lock: the host may ask for the state at once, on this thread.
    if (tellHost)
        tellHost();
}

HostStateWatch::Fingerprint HostStateWatch::current()
{
    auto& model = processor.liveModel;
    // Read first: a change while the song is copied moves it again, and the next tick looks again.
    const auto songCount = model.songChangeCount.load();

    bool edited = false, hasBaseline = false;
    {
        const juce::ScopedLock stateLock (processor.editorStateLock);
        edited = processor.projectEdited;
        hasBaseline = edited && processor.dirtyProjectBaseline.has_value();
    }

    if (! songPartTaken || songCount != songCountTaken || edited != editedTaken || hasBaseline != baselineTaken)
    {
        // The active section is where the window looks, which follows playback.
        auto song = model.getSectionedProject();
        song.activeSectionIndex = 0;
        auto text = song.toJson (true);

        std::optional<SongMode::SectionedProject> baseline;
        {
            const juce::ScopedLock stateLock (processor.editorStateLock);
            if (processor.projectEdited && processor.dirtyProjectBaseline.has_value())
                baseline = processor.dirtyProjectBaseline;
        }
        if (baseline.has_value())
            text << "\nbaseline\n" << baseline->toJson (true);

        songPart = text.hashCode64();
        songPartTaken = true;
        songCountTaken = songCount;
        editedTaken = edited;
        baselineTaken = hasBaseline;
    }

    Fingerprint print;
    print.song = songPart;

    auto& rest = print.rest;
    rest << "kit " << model.getActiveProfileId() << "\noctave " << model.octaveOffset.load() << "\nchannels";
    for (const auto& [row, channel] : model.getInstrumentChannels())
        rest << ' ' << row << ':' << channel;
    rest << "\nnotes";
    for (const auto& [row, notes] : model.getNoteChoiceNotes())
    {
        rest << ' ' << row << ':';
        for (const int note : notes)
            rest << note << ',';
    }
    const auto open = processor.getOpenProject();
    rest << "\nopen " << open.fileName << '\n'
         << open.fileHash << '\n'
         << open.name << '\n'
         << open.description << '\n'
         << open.savedSongHash << "\nedited " << (edited ? 1 : 0);
    return print;
}

HostStateWatch::ScopedLoad::ScopedLoad (HostStateWatch* toPause) : watch (toPause)
{
    if (watch != nullptr)
        watch->comparing.enter();
}

HostStateWatch::ScopedLoad::~ScopedLoad()
{
    if (watch != nullptr)
        watch->comparing.exit();
}

void HostStateWatch::ScopedLoad::takeAsKnown()
{
    if (watch != nullptr)
        watch->known = watch->current();
}
} // namespace Dravo
