// A host's parameter moves stored into the live song as it plays, without making them an edit of
// the musician's: the dirty-project baseline and the saved project's fingerprint follow them.
// Message thread.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/exchange/PortableProject.h"
#include "engine/song/HostMoveCarry.h"
#include "kit/platform/Sha256.h"

void DravoAudioProcessor::storeHostMove (const std::function<void()>& change, const SongCarry& carryElsewhere)
{
    const auto countBefore = liveModel.songChangeCount.load();
    const auto songBefore = liveModel.getSectionedProject();
    auto open = getOpenProject();
    // The saved project's song, when known: kept from its save or load, else the song now or the
    // song before the first unwritten edit when it is the saved one (a host's state names the
    // saved song only by its fingerprint). Without it a move only leaves the project as dirty as
    // it was, and an undo back to the saved song would leave Load asking.
    if ((! savedSong.has_value() || savedSongPrint != open.savedSongHash) && open.savedSongHash.isNotEmpty())
    {
        std::optional<SongMode::SectionedProject> baseline;
        {
            const juce::ScopedLock stateLock (editorStateLock);
            if (projectEdited)
                baseline = dirtyProjectBaseline;
        }
        const bool nowSaved = fingerprintOf (songBefore, countBefore) == open.savedSongHash;
        if (nowSaved || (baseline.has_value() && fingerprintOf (*baseline) == open.savedSongHash))
        {
            savedSong = nowSaved ? songBefore : *baseline;
            savedSongPrint = open.savedSongHash;
        }
    }
    const bool savedKnown = savedSong.has_value() && savedSongPrint == open.savedSongHash;
    auto before = songBefore;
    before.normalise();

    change();
    // None of the move's changes is an edit (songEditCount); read before the song is copied, so
    // that nothing else can change it in between on this thread.
    hostMovedSongChanges += liveModel.songChangeCount.load() - countBefore;

    auto after = liveModel.getSectionedProject();
    after.normalise();
    if (after == before)
        return;
    hostMoveTrail.add (before, after, songEditCount());

    {
        // The song before the first unwritten edit takes the move too: Revert keeps what the host
        // chose, and the move alone leaves the project as edited as it was.
        const juce::ScopedLock stateLock (editorStateLock);
        if (dirtyProjectBaseline.has_value())
        {
            SongMode::carryHostMove (before, after, *dirtyProjectBaseline);
            // Where the window looks is no edit.
            auto written = *dirtyProjectBaseline;
            written.activeSectionIndex = after.activeSectionIndex;
            if (projectEdited && written == after)
            {
                projectEdited = false;
                dirtyProjectBaseline.reset();
            }
        }
    }

    // So does the saved project's song, which Load compares the song with.
    if (savedKnown)
    {
        auto saved = *savedSong;
        SongMode::carryHostMove (before, after, saved);
        if (! (saved == *savedSong))
        {
            savedSongPrint = fingerprintOf (saved);
            savedSong = std::move (saved);
            open.savedSongHash = savedSongPrint;
            setOpenProject (std::move (open));
        }
    }

    if (carryElsewhere)
        carryElsewhere (before, after);
}

bool DravoAudioProcessor::songIsSaved()
{
    const auto open = getOpenProject();
    if (open.savedSongHash.isEmpty())
        return false;

    // Under Auto-Advance the active section is where the window follows the host's playhead, no
    // change of the song.
    auto song = liveModel.getSectionedProject();
    if (song.sectionPlaybackMode == SongMode::advanceSections && savedSong.has_value() && savedSongPrint == open.savedSongHash)
        song.activeSectionIndex = savedSong->activeSectionIndex;
    return fingerprintOf (song) == open.savedSongHash;
}

void DravoAudioProcessor::keepSavedSong()
{
    savedSong = liveModel.getSectionedProject();
    savedSongPrint = getOpenProject().savedSongHash;
}

juce::String DravoAudioProcessor::fingerprintOf (const SongMode::SectionedProject& song)
{
    const auto text = juce::JSON::toString (SongMode::buildPortableProjectVar (song), false, 15);
    return zavrok::platform::sha256Hex (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String DravoAudioProcessor::fingerprintOf (const SongMode::SectionedProject& song, juce::uint64 songCount)
{
    // A knob the host automates moves the song many times a second: the song after one move is
    // the song before the next, and its fingerprint is taken once. The count is read before the
    // song was copied, so a change in between only costs a fingerprint taken again.
    if (hasKeptFingerprint && songCount == keptFingerprintCount && songCount == liveModel.songChangeCount.load())
        return keptFingerprint;

    keptFingerprint = fingerprintOf (song);
    keptFingerprintCount = songCount;
    hasKeptFingerprint = true;
    return keptFingerprint;
}
