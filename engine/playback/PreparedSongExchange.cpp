#include "engine/playback/PreparedSongExchange.h"

#include <algorithm>

namespace Dravo
{
PreparedSongExchange::PreparedSongExchange() : current (std::make_unique<const PreparedSong>())
{
    published.store (current.get());
    inUseSong.store (current.get());
    replaced.reserve (8); // a swap in appends without allocating
}

PreparedSongExchange::~PreparedSongExchange() = default;

void PreparedSongExchange::swapIn (std::unique_ptr<const PreparedSong> song)
{
    if (song == nullptr)
        return;

    published.store (song.get());
    replaced.push_back (std::exchange (current, std::move (song)));
}

const PreparedSong& PreparedSongExchange::acquire()
{
    juce::uint64 taken = 0;
    take ([] {}, taken);
    return inUse();
}

// All operations are sequentially consistent. The audio thread marks the song it takes before
// it looks at the count the second time; a publish that replaced it after the first look moves
// the count, so the take fails and the song is never read. A publish after the second look frees
// only what is marked neither in use nor taking, and the take marked it in use before it
// cleared the other mark.
void PreparedSongExchange::freeSongsOutOfUse()
{
    const auto* used = inUseSong.load();
    const auto* read = taking.load();
    replaced.erase (std::remove_if (replaced.begin(), replaced.end(),
                                    [used, read] (const auto& song) { return song.get() != used && song.get() != read; }),
                    replaced.end());
}
} // namespace Dravo
