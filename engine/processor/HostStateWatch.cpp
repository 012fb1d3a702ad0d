#include "engine/processor/HostStateWatch.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/HostParameterMove.h"
#include "kit/platform/Sha256.h"

#include <cstring>

namespace Dravo
{
namespace
{
constexpr int comparePeriodMs = 250;
// A song taken as known after a change the host drove is hashed at once at most this often.
constexpr juce::uint32 eagerTakeSpacingMs = 100;
} // namespace

HostStateWatch::HostStateWatch (DravoAudioProcessor& owner, std::function<void()> tell) : processor (owner), tellHost (std::move (tell))
{
    {
        const juce::ScopedLock scoped (comparing);
        known = current (true);
    }
    startTimer (comparePeriodMs);
}

HostStateWatch::~HostStateWatch() { stopTimer(); }

void HostStateWatch::timerCallback() { compare (true); }

void HostStateWatch::check() { compare (false); }

void HostStateWatch::compare (bool takeKnownSong)
{
    {
        // A state load under way on the host's thread: its own changes are no news to the host,
        // and what it leaves is compared against once it is done.
        const juce::ScopedTryLock scoped (comparing);
        if (! scoped.isLocked())
            return;

        const auto now = current (takeKnownSong);
        if (now == known)
            return;
        known = now;
        notices.fetch_add (1);
    }
    // Outside the lock: the host may ask for the state at once, on this thread.
    if (tellHost)
        tellHost();
}

HostStateWatch::Fingerprint HostStateWatch::current (bool takeKnownSong)
{
    // Read first: a change while the song is copied moves it again, and the next look sees it.
    const auto songCount = processor.liveModel.songChangeCount.load();

    Fingerprint print;
    bool edited = false, hasBaseline = false;
    print.rest = restNow (edited, hasBaseline);

    if (loadedSong.has_value())
    {
        // Nothing moved the song since the load left it: it is as known, unhashed until a tick.
        if (! takeKnownSong && songCount == loadedSong->count && edited == loadedSong->edited && hasBaseline == loadedSong->hasBaseline)
        {
            print.song = known.song;
            return print;
        }
        hashLoadedSong();
    }

    // Nothing but changes taken as known since the song was last taken: it is as known. It is
    // taken again at a timer tick, so that the next change is compared with what they left.
    if (knownSongChanges && songCount == knownSongCount)
    {
        if (! takeKnownSong)
        {
            print.song = known.song;
            return print;
        }
        takeSong (songCount, edited, hasBaseline);
        known.song = songPart;
        print.song = songPart;
        return print;
    }

    if (! songPartTaken || knownSongChanges || songCount != songCountTaken || edited != editedTaken || hasBaseline != baselineTaken)
        takeSong (songCount, edited, hasBaseline);
    print.song = songPart;
    return print;
}

void HostStateWatch::takeSong (juce::uint64 songCount, bool edited, bool hasBaseline)
{
    songPart = digestOf (copySong (songCount, edited, hasBaseline));
    songPartTaken = true;
    knownSongChanges = false;
    loadedSong.reset();
    songCountTaken = songCount;
    editedTaken = edited;
    baselineTaken = hasBaseline;
}

HostStateWatch::TakenSong HostStateWatch::copySong (juce::uint64 songCount, bool edited, bool hasBaseline)
{
    TakenSong taken;
    // The active section is where the window looks, which follows playback.
    taken.song = processor.liveModel.getSectionedProject();
    taken.song.activeSectionIndex = 0;
    {
        const juce::ScopedLock stateLock (processor.editorStateLock);
        if (processor.projectEdited && processor.dirtyProjectBaseline.has_value())
            taken.baseline = processor.dirtyProjectBaseline;
    }
    taken.count = songCount;
    taken.edited = edited;
    taken.hasBaseline = hasBaseline;
    return taken;
}

namespace
{
// The song's fields as they are, each with its length, written into one run of bytes that is then
// digested with SHA-256: writing out a song of megabytes as JSON four times a second, and after
// every assistant's change, cost more than the change; and a digest that no one can make collide,
// so that no change (an assistant's rename, for one) can give the same fingerprint as the song
// before it and stay untold. Knobs count in the whole percents the state's text holds them in;
// every pattern field counts.
struct SongBytes
{
    std::string& out;

    void bytes (const void* data, size_t size) { out.append (static_cast<const char*> (data), size); }
    // Each field has its own width and every list its length before it, so two songs that differ
    // never write the same bytes.
    void number (juce::int64 n) { bytes (&n, sizeof (n)); }
    void number (int n) { bytes (&n, sizeof (n)); }
    void text (const std::string& s)
    {
        number ((juce::int64) s.size());
        bytes (s.data(), s.size());
    }
    void text (const juce::String& s)
    {
        const auto size = std::strlen (s.toRawUTF8());
        number ((juce::int64) size);
        bytes (s.toRawUTF8(), size);
    }
    void numbers (const std::vector<int>& list)
    {
        number ((juce::int64) list.size());
        for (const int n : list)
            number (n);
    }

    void pattern (const Dravo::PatternData& p)
    {
        text (p.name);
        text (p.section);
        number ((juce::int64) p.tags.size());
        for (const auto& tag : p.tags)
            text (tag);
        number ((juce::int64) p.instruments.size());
        for (const auto& [row, steps] : p.instruments)
        {
            number (row);
            text (steps);
        }
        number ((juce::int64) p.probabilities.size());
        for (const auto& [row, chances] : p.probabilities)
        {
            number (row);
            numbers (chances);
        }
        number ((juce::int64) p.clockDivisions.size());
        for (const auto& [row, division] : p.clockDivisions)
        {
            number (row);
            number (division);
        }
        number ((juce::int64) p.noteLayers.size());
        for (const auto& [row, notes] : p.noteLayers)
        {
            number (row);
            numbers (notes);
        }
        number ((juce::int64) p.noteMappings.size());
        for (const auto& [row, note] : p.noteMappings)
        {
            number (row);
            number (note);
        }
        number (p.repeatCount);
    }

    void song (const SongMode::SectionedProject& song)
    {
        number (song.activeSectionIndex);
        number (song.sectionPlaybackMode);
        number ((juce::int64) song.sections.size());
        for (const auto& section : song.sections)
        {
            text (section.name);
            number (section.repeatCount);
            for (const int stored : section.storedKnobs())
                number (stored);
            number ((juce::int64) section.sequence.patterns.size());
            for (const auto& p : section.sequence.patterns)
                pattern (p);
        }
    }
};
} // namespace

juce::String HostStateWatch::digestOf (const TakenSong& taken)
{
    songBytes.clear(); // keeps its capacity: the song's bytes are megabytes
    SongBytes writer { songBytes };
    writer.song (taken.song);
    writer.number (taken.baseline.has_value() ? 1 : 0);
    if (taken.baseline.has_value())
        writer.song (*taken.baseline);
    return zavrok::platform::sha256Hex (songBytes.data(), songBytes.size());
}

void HostStateWatch::hashLoadedSong()
{
    // As if taken when the load ended. Changes taken as known since then keep their mark.
    songPart = digestOf (*loadedSong);
    songPartTaken = true;
    songCountTaken = loadedSong->count;
    editedTaken = loadedSong->edited;
    baselineTaken = loadedSong->hasBaseline;
    known.song = songPart;
    loadedSong.reset();
}

juce::String HostStateWatch::restNow (bool& edited, bool& hasBaseline)
{
    {
        const juce::ScopedLock stateLock (processor.editorStateLock);
        edited = processor.projectEdited;
        hasBaseline = edited && processor.dirtyProjectBaseline.has_value();
    }

    auto& model = processor.liveModel;
    juce::String rest;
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
    // The plug-in's own moves of the host's parameters that a VST3 host heard of only through
    // process() (the window closed on Linux), which a DAW takes for no change of its project: an
    // assistant's choice of section or knob is news; what follows the host is taken as known.
    rest << "\nunheard moves " << HostParameterMove::countMovesTheHostMissed (processor.getParameters());
    return rest;
}

void HostStateWatch::takeAsKnownAfter (const std::function<void()>& change)
{
    check();
    change();

    const juce::ScopedLock scoped (comparing);
    bool edited = false, hasBaseline = false;
    known.rest = restNow (edited, hasBaseline);
    const auto songCount = processor.liveModel.songChangeCount.load();

    // The song is taken now, so that a store right after it that changes nothing (the window
    // committing its pending edits before it follows the playhead) is not news; but at most every
    // eagerTakeSpacingMs, since a knob the host automates moves it many times a second. Between
    // those the next tick takes it, when nothing else changed it meanwhile.
    const auto now = juce::Time::getMillisecondCounter();
    if (now - lastEagerTakeMs >= eagerTakeSpacingMs)
    {
        lastEagerTakeMs = now;
        takeSong (songCount, edited, hasBaseline);
        known.song = songPart;
        return;
    }
    knownSongChanges = true;
    knownSongCount = songCount;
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
    if (watch == nullptr)
        return;
    // The song is copied now and hashed later, off the host's load call.
    const auto songCount = watch->processor.liveModel.songChangeCount.load();
    bool edited = false, hasBaseline = false;
    watch->known.rest = watch->restNow (edited, hasBaseline);
    watch->loadedSong = watch->copySong (songCount, edited, hasBaseline);
    watch->knownSongChanges = false;
}

bool HostStateWatch::ScopedLoad::onlyKnownChangesSince (juce::uint64 noticeCount)
{
    // The song is taken again only when it moved otherwise than by changes taken as known.
    return watch != nullptr && watch->notices.load() == noticeCount && watch->current (false) == watch->known;
}
} // namespace Dravo

void DravoAudioProcessor::tellHostOfStateChanges()
{
    if (hostStateWatch != nullptr)
        hostStateWatch->check();
}

void DravoAudioProcessor::changeFollowingHost (const std::function<void()>& change)
{
    if (hostStateWatch != nullptr)
        hostStateWatch->takeAsKnownAfter (change);
    else
        change();
}
