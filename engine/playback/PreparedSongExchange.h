#pragma once

#include "engine/playback/PreparedSong.h"

#include <atomic>
#include <memory>
#include <vector>

namespace Dravo
{
// Hands prepared songs from the threads that change the song to the audio thread without a lock
// and without the audio thread ever allocating or freeing. The audio thread takes the latest
// song at the start of a block and marks it in use; a replaced song is freed by a later publish
// (or the destructor) on the publishing thread, and only once the audio thread no longer marks
// it. So at most the song in use and the latest stay alive between two publishes.
class PreparedSongExchange
{
public:
    PreparedSongExchange(); // starts with an empty song: no sections, the live pattern plays
    ~PreparedSongExchange();

    // Publishing threads; callers serialise publish, swapIn, freeSongsOutOfUse and latest among
    // themselves.
    void publish (std::unique_ptr<const PreparedSong> song);
    const PreparedSong& latest() const { return *current; }
    // Publishes without freeing the songs it replaced (for a caller that holds a lock the audio
    // thread waits on): freeSongsOutOfUse frees them later.
    void swapIn (std::unique_ptr<const PreparedSong> song);
    void freeSongsOutOfUse();

    // Audio thread: the latest song, valid until the next acquire on the same thread.
    const PreparedSong& acquire();

private:
    std::unique_ptr<const PreparedSong> current;
    std::vector<std::unique_ptr<const PreparedSong>> replaced;
    std::atomic<const PreparedSong*> published { nullptr };
    std::atomic<const PreparedSong*> inUse { nullptr };

    JUCE_DECLARE_NON_COPYABLE (PreparedSongExchange)
};
} // namespace Dravo
