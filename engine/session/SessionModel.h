#pragma once

#include "engine/song/ChainPosition.h"
#include "engine/pattern/PatternData.h"
#include "engine/pattern/PatternLibrary.h"
#include "engine/playback/PreparedSong.h"
#include "engine/kits/ProfileStore.h"
#include "engine/song/SongModel.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zavrok::platform
{
class ScopedNamedLock;
}

// The state of one plug-in instance: output profiles, pattern library, the live pattern with its
// baseline, note layers, the chaotic fill and the song. The message thread changes it while the
// audio thread renders from it, so every member but the library sits behind `lock`; operations
// that take the lock hold it for their whole run and never call another one that takes it.
// The audio thread plays the song's chain slots from a song prepared from this model
// (prepareSong; onPlaybackSourceChanged tells when to prepare it again) and reads the model
// itself, under the lock, only to render the live pattern for a section with an empty chain.
class SessionModel
{
public:
    using RowMap = std::map<int, Dravo::InstrumentRow>;
    using NoteLayerMap = std::map<int, std::vector<bool>>; // per row, one flag per note choice
    using ClockDivisionMap = std::map<int, int>;
    using StepSets = std::map<int, std::set<int>>;
    using RowNotes = std::map<int, std::vector<int>>;

    // Loads the profile store and the pattern library (file access), then starts from "Init".
    SessionModel();

    // --- Note choices and layers -----------------------------------------------------------
    // The active profile's sounds for the row, else the row's fallback list; valid until the
    // profile store changes. Takes no lock: callers that share the model hold it.
    const std::vector<Dravo::NoteChoice>& getNoteChoices (int row) const;

    // Callers hold the lock.
    NoteLayerMap makeDefaultNoteLayers() const;
    void selectNoteLayerByNotes (NoteLayerMap& layers, int row, const std::vector<int>& notes) const;
    // The defaults with the pattern's note layers (or, for a row without one, its note mapping)
    // selected on top.
    NoteLayerMap layersOfPattern (const Dravo::PatternData& pattern) const;
    void applyPatternToState (const Dravo::PatternData& pattern, RowMap& rowMap, NoteLayerMap& layers, ClockDivisionMap& divisions) const;
    void loadPatternState (const Dravo::PatternData& pattern, const std::optional<Dravo::PatternData>& baseline, int index,
                           bool refreshFill);
    Dravo::PatternData buildPattern (const std::string& name, const std::string& category, const RowMap& rowMap, const NoteLayerMap& layers,
                                     const ClockDivisionMap& divisions) const;
    void rebuildAddedSteps();

    // Locked operations.
    void loadPattern (const Dravo::PatternData& pattern);
    void loadPatternWithBaseline (const Dravo::PatternData& pattern, const std::optional<Dravo::PatternData>& baseline, int index);
    Dravo::PatternData getLivePattern();
    // The live pattern a load of the pattern would give, with the live note layers as they stand
    // (what a host state that opens on it writes back); the live pattern stays.
    Dravo::PatternData getPatternAsLoaded (const Dravo::PatternData& pattern);
    Dravo::InstrumentRow getInstrumentRow (int row);
    int getRowStepCount (int row);
    bool hasInstrumentRow (int row);
    NoteLayerMap getNoteLayers();
    RowNotes getNoteChoiceNotes();
    void ensureNoteChoices (const RowNotes& rowNotes);
    void setNoteLayers (const NoteLayerMap& layers);
    void setNoteLayersFromNotes (const NoteLayerMap& layers, const RowNotes& sourceNotes);
    // The live layers become those a load of the pattern would select (its note layers and
    // mappings over the active kit's defaults); rows, name and the baseline stay.
    void setNoteLayersFromPattern (const Dravo::PatternData& pattern);
    int getInstrumentNote (int row);
    void setInstrumentNote (int row, int note);
    void clearClockDivisions();

    // --- Step editing and the chaotic fill ---------------------------------------------------
    // Message thread (the grid), locked. A row the live pattern lacks is first created with 16
    // empty steps, even when the step then lies outside it. `addedSteps` follows every edit.
    void setStepVelocity (int row, int step, int velocity); // 0 or less clears the step
    void adjustStepRatchet (int row, int step, int delta); // changes the hit count; 9 hits at most
    // Puts one step back to the baseline (all of a missing row); false when nothing changed.
    bool revertStep (int row, int step);
    // The row's step under a playhead beat (a step lasts a quarter beat); 0 for a non-finite beat.
    int getStepIndexAtBeat (int row, double beat);

    // Message thread, locked. On fails (false, fill stays off) when the live pattern has no rows;
    // off restores the pattern and baseline saved when the fill was turned on.
    bool setFillMode (bool on);
    bool isFillMode();
    bool hasActiveRows(); // the saved base's rows while the fill is on, else the live rows
    std::optional<Dravo::PatternData> getFillBasePattern();
    // Caller holds the lock. Saves both patterns and loads their variations; false without rows.
    bool activateFill (const Dravo::PatternData& live, const Dravo::PatternData& baseline);

    // The variation: pure, the same for the same category, name and step strings. Rows outside
    // the six instrument rows are left as they are.
    static Dravo::PatternData makeChaosVariation (const Dravo::PatternData& pattern);
    // 32-bit FNV-1a of "category|name|row|step|salt|steps".
    static juce::uint32 chaosHash (const Dravo::PatternData& pattern, int row, const std::string& steps, int step, int salt);
    static void applyChaosFigure (Dravo::InstrumentRow& row, int step, int accent, int ghost, juce::uint32 selector);
    // Both leave steps outside the row alone; an empty list changes nothing.
    static void setRowStepHits (Dravo::InstrumentRow& row, int step, const std::vector<int>& hits);
    static void clearRowStep (Dravo::InstrumentRow& row, int step);

    // --- Pattern library (message thread only, no lock) -------------------------------------
    void reloadPatternLibrary();
    bool isUserPattern (int index) const;
    std::vector<std::string> getPatternCategories() const;
    // Where the user pattern at this library position came from in "user_patterns.json"; none
    // for other positions. Valid until the next reload.
    std::optional<Dravo::UserPatternPlace> getUserPatternPlace (int index) const;
    // Removes that one user pattern from the file and reloads the library when it was removed.
    Dravo::UserPatternChange deleteUserPattern (const Dravo::UserPatternPlace& place);

    // --- The song as the audio thread plays it ----------------------------------------------
    // A thread that changes the model (never the audio thread): what every chain slot of the song
    // plays now, with the kit's notes and channels and the note layers, to hand to the audio
    // thread. Holds the lock while copying the song's patterns and choosing notes, and parses the
    // step strings after releasing it; the parsed chains of `current` are kept when the song has
    // not changed since. Null when the result would equal `current`.
    std::unique_ptr<Dravo::PreparedSong> prepareSong (const Dravo::PreparedSong& current);
    // Calls onPlaybackSourceChanged; the caller holds no lock of this model.
    void notifyPlaybackSourceChanged();

    // The chain length of a section as a normalised song would give it; 0 when out of range.
    int getChainLength (int section);

    // --- Song (locked, except setOctaveOffset) ----------------------------------------------
    // Readers answer from a normalised copy: always at least one section and a valid index.
    using ChainPosition = SongMode::ChainPosition;

    void setOctaveOffset (int offset); // a single store, no lock
    SongMode::SectionedProject getSectionedProject();
    // Calls `use` with the song as stored, under the model's lock, instead of copying it: for a
    // reader of a few fields of a large song. `use` is short and never calls the model.
    template <typename Use>
    void readSong (Use&& use)
    {
        const juce::SpinLock::ScopedLockType scoped (lock);
        use (static_cast<const SongMode::SectionedProject&> (project));
    }
    // Calls onSectionListChanged after the lock is released when the count or a name changed.
    void setSectionedProject (const SongMode::SectionedProject& newProject);
    void setSectionedProject (SongMode::SectionedProject&& newProject);
    // The song's revision now, and the revision at which its section list last changed (a count
    // or a name, or a new song loaded): a section index taken from a song of an older revision
    // names the same section only when the list stayed since.
    juce::uint64 getSongRevision();
    juce::uint64 getSectionListRevision();
    // A song that replaces the whole song (a state load): indices taken before it name nothing.
    // The caller prepares the song for playback again.
    void startNewSectionList();
    int getNumSections();
    // SongMode::loopSection or SongMode::advanceSections.
    int getSectionPlaybackMode();
    int getActiveSectionIndex();
    bool setActiveSectionIndex (int index);
    juce::String getSectionName (int index);
    SongMode::Section getActiveSection();
    // The names of the sections as getSectionedProject holds them, copied alone.
    juce::StringArray getSectionNames();
    SongMode::SongChain getActiveSectionPatterns();
    void setActiveSectionPatterns (const SongMode::SongChain& chain);
    bool getActiveSectionPattern (int slot, Dravo::PatternData& out);
    bool copyPatternAt (int section, int slot, Dravo::PatternData& out);
    // Reads the stored song without copying it (the audio thread calls this every block).
    ChainPosition getPatternAtBeat (int section, double beat);
    juce::String getActiveSectionDisplayName();

    // --- Output profiles and channels (locked, except setInstrumentChannel) -----------------
    // Makes the profile active and resets both note layers to its defaults; rememberCurrent keeps
    // the layers being left under the previous id, restoreRemembered takes back (and forgets) the
    // layers kept for this id. False, changing nothing, when the store has no such profile.
    bool activateProfile (const juce::String& id, bool rememberCurrent = false, bool restoreRemembered = false);
    // A user's kit switch (the kit editor, the MCP kit tools, the startup kit): activateProfile,
    // and in the same hold of the lock the note choices that the row headers stored in the song's
    // patterns under the kit being left are released, so that those patterns follow the new kit's
    // layers as the headers show them, like every pattern that names no notes. Routing a pattern
    // states for only some rows (a song's JSON) is kept. The host state restores with
    // activateProfile: its patterns' notes were stored under the kit it restores.
    bool switchKit (const juce::String& id, bool rememberCurrent = false, bool restoreRemembered = false);
    // Whether the pattern's note routing has the form the row headers store: a note layer for
    // every one of the six rows (the live layers always select at least one sound per row) and a
    // note mapping on the first note of each.
    static bool holdsHeaderRouting (const Dravo::PatternData& pattern);
    juce::String getActiveProfileId();
    std::optional<DeviceProfiles::DeviceProfile> findProfile (const juce::String& id);
    // 1 for a row the active profile does not map, or maps with a channel above 16.
    int getInstrumentChannel (int row);
    std::map<int, int> getInstrumentChannels(); // rows 0..5
    // Channels outside 1..16 and rows the active profile does not map are skipped. In memory only.
    void setInstrumentChannels (const std::map<int, int>& channels);
    // Caller holds the lock, and calls notifyPlaybackSourceChanged after releasing it. False for
    // a channel outside 1..16 or a row the profile does not map.
    bool setInstrumentChannel (int row, int channel);
    // The notes of the row's selected choices, in choice order.
    std::vector<int> getSelectedNotes (int row);

    // Message thread. Read the folder without the lock, write inside the named profile-store lock
    // (waiting a bounded time for other instances and processes), then reload this model. A
    // non-empty expected revision must match the stored file, else the conflict flag is set. False
    // when nothing was written or removed: an invalid or factory id, a conflict, a lock or file
    // failure; with createOnly also when the file exists. A delete fails unless the file named
    // after the id held that profile and is gone. `busy` is set when another instance kept the
    // named lock past the wait (nothing was changed).
    bool saveProfileToStore (const DeviceProfiles::DeviceProfile& profile, const juce::String& expectedRevision, bool* conflict = nullptr,
                             bool createOnly = false, bool* busy = nullptr);
    bool deleteProfileFromStore (const juce::String& id, const juce::String& expectedRevision, bool* conflict = nullptr,
                                 bool* busy = nullptr);
    // As deleteProfileFromStore, for a caller that entered the named profile-store lock itself
    // (`held`) because it changes the instance between the checks and the removal: the MCP delete
    // of the active kit switches to the replacement only once no other writer can come between.
    // Nothing waits for the lock again. With checkOnly, true when the removal would go ahead (the
    // revision matches, the file holds the profile, the folder lets it go), removing nothing.
    bool deleteProfileHoldingStoreLock (const zavrok::platform::ScopedNamedLock& held, const juce::String& id,
                                        const juce::String& expectedRevision, bool checkOnly, bool* conflict = nullptr);
    // Message thread. Loads the folder without the lock; when its fingerprint differs, takes the
    // lock and replaces the store, keeping the active id (else "gm_standard"), the factory kits'
    // saved variants and, with keepChannels, the active profile's channels. Resets the note layers
    // when the active profile's notes changed; `changed` also reports channel changes. Returns
    // whether the store was replaced.
    bool reloadProfiles (bool* changed = nullptr, bool keepChannels = true);
    // The same with the folder's fingerprint already taken (DeviceProfiles::computeFolderFingerprint),
    // so that two models reloading at once look at the folder once.
    bool reloadProfiles (const juce::String& folderFingerprint, bool* changed, bool keepChannels);

    // --- Members, in the order the model is built --------------------------------------------
    DeviceProfiles::ProfileStore profileStore;
    juce::SpinLock lock;
    std::function<void()> onSectionListChanged; // called after the lock is released
    // Called after the lock is released, on the changing thread, by every operation that changes
    // what a chain slot plays: the song, the kit and its channels, the live note layers. Code that
    // changes those members in place calls notifyPlaybackSourceChanged itself.
    std::function<void()> onPlaybackSourceChanged;

    std::map<juce::String, std::pair<NoteLayerMap, NoteLayerMap>> rememberedNoteLayers;
    std::vector<Dravo::PatternData> patternLibrary;
    std::set<int> userPatternIndices;
    std::vector<int> userPatternPositions; // per user pattern, in library order: its place in the file's array
    int libraryIndex = -1;
    int repeatCount = 1;
    std::atomic<int> octaveOffset { 0 }; // -4..4; a single store, read by the audio thread
    std::string patternName { "Unknown" };
    std::string patternCategory;
    NoteLayerMap noteLayers;
    NoteLayerMap baselineNoteLayers;

    // Per row 0 for none, else (note + 1) | (channel << 8). Written by the kit editor without the
    // lock, read by the renderer as single loads.
    std::atomic<int> previewNotes[Dravo::numInstrumentRows] {};

    RowMap rows;
    RowMap baselineRows;
    StepSets addedSteps;
    bool fillMode = false;
    std::optional<Dravo::PatternData> fillBasePattern;
    std::optional<Dravo::PatternData> fillBaselinePattern;
    StepSets fillAddedSteps;
    ClockDivisionMap clockDivisions;
    ClockDivisionMap baselineClockDivisions;
    SongMode::SectionedProject project;
    // Moves on with every operation that writes `project` (after the write, under the lock), so
    // that a reader can tell whether the song may have changed without copying it: the MCP bridge
    // exports the song again only when this has moved. Code that writes `project` directly must
    // move it too. Any thread.
    std::atomic<juce::uint64> songChangeCount { 0 };

private:
    // Declared before a lock guard, it calls onPlaybackSourceChanged once the lock is released.
    class PlaybackSourceChange
    {
    public:
        explicit PlaybackSourceChange (SessionModel& changed) : model (changed) {}
        ~PlaybackSourceChange();
        void cancel() { cancelled = true; }

    private:
        SessionModel& model;
        bool cancelled = false;
    };

    bool changeActiveProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered, bool releaseHeaderRouting);
    // Caller holds the lock. Clears the note layers and mappings of every song pattern (and the
    // fill's saved patterns) that holds header routing; moves the song's counters when one changed.
    void releaseHeaderRouting();

    // Caller holds the lock.
    Dravo::PreparedSong::Notes notesOfNoteSource (const Dravo::PatternData& noteSource) const;

    SongMode::SectionedProject normalisedProjectCopy() const; // caller holds the lock
    // The active section as normalisedProjectCopy holds it, copied alone; caller holds the lock.
    SongMode::Section normalisedActiveSectionCopy() const;
    static std::vector<int> notesOfFlaggedChoices (const std::vector<bool>& flags, const std::vector<Dravo::NoteChoice>& choices);

    // Moves under the lock whenever the song's sections or chains may have changed: a prepared
    // song's parsed chains are kept while it stands still.
    juce::uint64 songRevision = 1;
    juce::uint64 sectionListRevision = 1; // under the lock

    JUCE_DECLARE_NON_COPYABLE (SessionModel)
};
