#pragma once

#include "engine/song/SongModel.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

class DravoAudioProcessor;

namespace Dravo
{
// Tells the host that its project has unsaved changes whenever what the instance's host state
// holds has changed since the host last heard of it, so that a DAW asks to save before it closes.
// Compared on the message thread four times a second, so that a drag or a burst of MCP requests
// tells the host at most once per tick; never on the audio thread.
//
// Compared is what the state holds apart from two things: the parameters, which the host follows
// itself (but for the plug-in's own moves a VST3 host heard of only through process(), which a DAW
// takes for no change: those are compared too), and where the window looks (the active section, the selected slot and pattern, and the
// grid's working copy of that slot with its sounds and fill), which the window moves to follow the
// played section under Auto-Advance: playing changes nothing the host is told of. A grid edit, a
// header's sound choice and a fill toggle reach the song when they are done (a grid drag on its
// release), and are told from there.
class HostStateWatch : private juce::Timer
{
public:
    // Takes what the instance holds now as what the host has, and starts comparing. Message thread.
    HostStateWatch (DravoAudioProcessor& processor, std::function<void()> tellHost);
    ~HostStateWatch() override;

    // Message thread: tells the host, once, when the state differs from what it last heard of.
    void check();

    // Message thread: runs a change that only follows what the host drives, so that it is taken
    // as known while a change made before it is told first: what host parameters say stored into
    // the song (the knobs into the active section, the fill into its slot; the host holds the
    // parameters and hears of their moves itself, from a user's gesture or its own automation),
    // and the window moving to the section that plays.
    void takeAsKnownAfter (const std::function<void()>& change);

    // How many times the host has been told so far. Read before a state is written, it tells a
    // load of that state whether the host has heard of a change since. Any thread.
    juce::uint64 getNoticeCount() const { return notices.load(); }

    // Held by the host's state load on its own calling thread: comparing waits until the load is
    // done. Any thread.
    class ScopedLoad
    {
    public:
        explicit ScopedLoad (HostStateWatch* watch);
        ~ScopedLoad();
        // What the load left is what the host has, since the host itself gave it.
        void takeAsKnown();
        // Whether nothing has changed but what follows the host (its parameters and what they
        // store into the song) and where the window looks, since the host was told for the
        // noticeCount-th time: no news told since, none waiting.
        bool onlyKnownChangesSince (juce::uint64 noticeCount);

    private:
        HostStateWatch* watch;
        JUCE_DECLARE_NON_COPYABLE (ScopedLoad)
    };

private:
    struct Fingerprint
    {
        juce::String song; // digest of the song (without its active section) and the dirty baseline
        juce::String rest; // kit, octave, channels, the kit's notes, the open project, the edited flag
        bool operator== (const Fingerprint& other) const { return song == other.song && rest == other.rest; }
        bool operator!= (const Fingerprint& other) const { return ! operator== (other); }
    };

    // The song as it stood when taken, before it is hashed.
    struct TakenSong
    {
        SongMode::SectionedProject song;
        std::optional<SongMode::SectionedProject> baseline;
        juce::uint64 count = 0;
        bool edited = false, hasBaseline = false;
    };

    void timerCallback() override;
    void compare (bool takeKnownSong);
    // Caller holds comparing. takeKnownSong: a song that only changes taken as known moved is
    // taken again (the timer does this, at most four times a second).
    Fingerprint current (bool takeKnownSong);
    void takeSong (juce::uint64 songCount, bool edited, bool hasBaseline);
    TakenSong copySong (juce::uint64 songCount, bool edited, bool hasBaseline);
    juce::String digestOf (const TakenSong& taken);
    // Caller holds comparing: the song a state load left becomes the known song part.
    void hashLoadedSong();
    // The cheap part of the fingerprint, with the edited flag and whether a baseline is kept.
    juce::String restNow (bool& edited, bool& hasBaseline);

    DravoAudioProcessor& processor;
    std::function<void()> tellHost;

    // Held while comparing and through a host's state load; the audio thread never takes it.
    juce::CriticalSection comparing;
    Fingerprint known;
    // The song's part is taken again only after the song, the edited flag or the baseline moved:
    // the song can be megabytes.
    bool songPartTaken = false;
    juce::uint64 songCountTaken = 0;
    bool editedTaken = false, baselineTaken = false;
    juce::String songPart;
    std::string songBytes; // the bytes digestOf writes, kept with their capacity
    // Changes taken as known moved the song to knownSongCount since it was last taken.
    bool knownSongChanges = false;
    juce::uint64 knownSongCount = 0;
    juce::uint32 lastEagerTakeMs = 0; // the millisecond counter at the last song taken at once
    // What a state load left, hashed when first compared with or at the next tick: writing out a
    // song of megabytes costs as much as reading it, and the host waits in its load call.
    std::optional<TakenSong> loadedSong;
    std::atomic<juce::uint64> notices { 0 };

    JUCE_DECLARE_NON_COPYABLE (HostStateWatch)
};
} // namespace Dravo
