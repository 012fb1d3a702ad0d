#pragma once

#include "engine/playback/PreparedSong.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Dravo
{
// Hands prepared songs from the threads that change the song to the audio thread without a lock
// and without the audio thread ever allocating, freeing or waiting. A publish may set, in the same
// moment, what the audio thread reads beside the song (the host parameters "Section" and the
// knobs): it counts up once before and once after, so the count is odd while it runs. The audio
// thread reads the song and those values between two looks at the count; when a publish ran in
// between, it keeps the song and the values it took before, whole, and takes the new ones with a
// later block. A replaced song is freed by a later publish (or the destructor) on the publishing
// thread, and only once the audio thread no longer marks it; so at most the song in use, the one
// it is taking and the latest stay alive between two publishes.
class PreparedSongExchange
{
public:
    PreparedSongExchange(); // starts with an empty song: no sections, the live pattern plays
    ~PreparedSongExchange();

    // --- Publishing threads; callers serialise these among themselves ------------------------
    void publish (std::unique_ptr<const PreparedSong> song)
    {
        publishWith (std::move (song), [] (juce::uint64) {});
    }
    // Publishes the song with what setBeside sets (given the count, odd, that the publish runs
    // under) as one moment for the audio thread: a block reads both before or both after. Null
    // publishes nothing but what setBeside sets.
    template <typename SetBeside>
    void publishWith (std::unique_ptr<const PreparedSong> song, SetBeside&& setBeside)
    {
        const auto running = count.fetch_add (1) + 1;
        setBeside (running);
        swapIn (std::move (song));
        count.fetch_add (1);
        freeSongsOutOfUse();
    }
    const PreparedSong& latest() const { return *published.load(); }

    // --- Audio thread ------------------------------------------------------------------------
    // Takes the latest song with what readBeside reads (a publish's setBeside values), as one
    // moment. False, taking nothing, while a publish runs or when one ran meanwhile: then
    // readBeside's values are to be dropped, and the song taken last (inUse()) stays valid.
    // readBeside must not keep the song's address for later: it is valid only once this returns
    // true. `taken` is then the count (even) the song and values stand after: a publish that ran
    // under a smaller count is in them.
    template <typename ReadBeside>
    bool take (ReadBeside&& readBeside, juce::uint64& taken)
    {
        const auto before = count.load();
        if ((before & 1) != 0)
            return false;
        readBeside();
        const auto* song = published.load();
        taking.store (song);
        const bool whole = count.load() == before;
        if (whole)
        {
            inUseSong.store (song);
            taken = before;
        }
        taking.store (nullptr);
        return whole;
    }
    // The song the last successful take gave; valid until the next successful take.
    const PreparedSong& inUse() const { return *inUseSong.load(); }
    // The latest song when no publish is under way, else the one in use.
    const PreparedSong& acquire();

private:
    void swapIn (std::unique_ptr<const PreparedSong> song);
    void freeSongsOutOfUse();

    std::unique_ptr<const PreparedSong> current;
    std::vector<std::unique_ptr<const PreparedSong>> replaced;
    std::atomic<juce::uint64> count { 0 };
    std::atomic<const PreparedSong*> published { nullptr };
    // The song the audio thread plays, and the one it is reading while it checks the count.
    std::atomic<const PreparedSong*> inUseSong { nullptr };
    std::atomic<const PreparedSong*> taking { nullptr };

    JUCE_DECLARE_NON_COPYABLE (PreparedSongExchange)
};
} // namespace Dravo
