#include "engine/playback/PreparedSongExchange.h"

#include <algorithm>

namespace Dravo
{
PreparedSongExchange::PreparedSongExchange() : current (std::make_unique<const PreparedSong>())
{
    published.store (current.get());
    replaced.reserve (8); // a swap in appends without allocating
}

PreparedSongExchange::~PreparedSongExchange() = default;

void PreparedSongExchange::publish (std::unique_ptr<const PreparedSong> song)
{
    swapIn (std::move (song));
    freeSongsOutOfUse();
}

void PreparedSongExchange::swapIn (std::unique_ptr<const PreparedSong> song)
{
    if (song == nullptr)
        return;

    published.store (song.get());
    replaced.push_back (std::exchange (current, std::move (song)));
}

// The audio thread marks the song it read, then checks that it is still the published one. A
// publish that replaced it in between is seen by that check; one that comes after sees the mark
// (all operations are sequentially consistent), so a marked song is never freed.
const PreparedSong& PreparedSongExchange::acquire()
{
    auto* song = published.load();
    for (;;)
    {
        inUse.store (song);
        auto* latestSong = published.load();
        if (latestSong == song)
            return *song;
        song = latestSong;
    }
}

void PreparedSongExchange::freeSongsOutOfUse()
{
    const auto* marked = inUse.load();
    replaced.erase (std::remove_if (replaced.begin(), replaced.end(), [marked] (const auto& song) { return song.get() != marked; }),
                    replaced.end());
}
} // namespace Dravo
