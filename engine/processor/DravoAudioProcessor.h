#pragma once

#include "engine/kits/AuditionQueue.h"
#include "engine/kits/HostMidiNoteActivity.h"
#include "engine/playback/BlockMidiStorage.h"
#include "engine/playback/HostClock.h"
#include "engine/playback/PassThroughMidi.h"
#include "engine/playback/PreparedSongExchange.h"
#include "engine/processor/FillParameterFollower.h"
#include "engine/processor/GivenHostState.h"
#include "engine/processor/HostMoveWindow.h"
#include "engine/processor/HostSectionFollower.h"
#include "engine/processor/HostStateWatch.h"
#include "engine/processor/HostThread.h"
#include "engine/processor/SectionParameter.h"
#include "engine/session/SessionModel.h"
#include "engine/song/HostMoveTrail.h"
#include "engine/playback/StepRenderer.h"
#include "kit/mcp/McpPluginBridge.h"
#include "kit/telemetry/TelemetryClient.h"
#include "kit/telemetry/TelemetryHostContext.h"
#include "kit/updates/UpdateChecker.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <deque>
#include <limits>
#include <optional>

// The plug-in instance the host's wrapper creates. Constructed and destroyed on the message
// thread; prepareToPlay, releaseResources and the state calls come from the host's calling
// thread; processBlock runs on the audio thread.
//
// JUCE 7's VST3 wrapper finds the client extensions by a dynamic_cast of the processor, so the
// processor is the extension and hands the host's interface on to its host context.
class DravoAudioProcessor : public juce::AudioProcessor, public juce::VST3ClientExtensions
{
public:
    // With the maker's service address compiled in (ZAVROK_SERVICE_BASE_URL).
    DravoAudioProcessor();
    // With another service address (tests point it at a loopback server); an address that is not
    // https, or http to loopback, or that lies under ".invalid", turns the update check and the
    // heartbeat off.
    explicit DravoAudioProcessor (const juce::String& serviceBaseUrl);
    ~DravoAudioProcessor() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    // The host's Bypass: every sounding note ends in the first bypassed block, incoming MIDI
    // passes through, and playback starts afresh when bypass ends.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    double getTailLengthSeconds() const override;

    bool hasEditor() const override;
    juce::AudioProcessorEditor* createEditor() override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    // The VST3 wrapper's thread hands over the host's application interface; the host context
    // keeps its name.
    void setIHostApplication (Steinberg::FUnknown* host) override;

    // --- Update check and heartbeat ----------------------------------------------------------
    // The host's name for the heartbeat; called on the telemetry thread.
    juce::String hostNameForTelemetry() const;

    // --- Kit activation and change notices (message thread) ----------------------------------
    // A user's kit switch, in both models; when either refuses it, both stay on their previous
    // profile. The song's patterns whose notes the row headers chose under the kit being left
    // follow the new kit (SessionModel::switchKit), so that every pattern plays what the headers
    // show.
    bool activateDeviceProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered);
    void clearPreviewNotes();
    void reloadDeviceProfilesIfChanged();
    // Who changed the kits. A change from outside the window (the MCP kit tools, kit files another
    // instance wrote) also stamps changeStampMs, which an open window shows as "Updated by Zavrok
    // MCP"; the window's own kit library and kit editor say what they did themselves.
    enum class KitChangeFrom
    {
        outside,
        window
    };
    void notifyDeviceProfilesChanged (bool hostState, KitChangeFrom from = KitChangeFrom::outside);
    // Tells the host now, once, when what its state of this instance holds has changed since it
    // last heard of it (HostStateWatch, which also looks four times a second on its own).
    void tellHostOfStateChanges();
    // Runs a change that only follows what the host drives (parameters stored into the song, the
    // window following the played section): no news for the host (HostStateWatch::takeAsKnownAfter).
    void changeFollowingHost (const std::function<void()>& change);
    // Message thread. Runs a change of the live song that stores what the host's parameters say
    // (the playback mode "Section" chose, the knobs, the fill) or where an open window follows the
    // played section: the song plays it and a save, the host's state and get_json hold it, but it is
    // no edit of the musician's. The dirty-project baseline and the saved project's fingerprint
    // follow it where they held the song before it (SongMode::carryHostMove), so the edited flag,
    // Write and Revert and the unsaved-project question stay as the musician's own edits left them.
    // carryElsewhere gets the song before and after, for what an open window keeps beside it.
    using SongCarry = std::function<void (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after)>;
    void storeHostMove (const std::function<void()>& change, const SongCarry& carryElsewhere = {});
    // How many changes of the live song were edits: its change count without the changes
    // storeHostMove made. What the MCP bridge's revision counts. Message thread.
    juce::uint64 songEditCount() const { return liveModel.songChangeCount.load() - hostMovedSongChanges; }
    // Message thread, right after the open project's savedSongHash was set to the live song's
    // fingerprint (a save or a load): that song is kept, so that later host moves are carried into
    // it as into the baseline, and a song whose only changes since were the host's counts as saved.
    void keepSavedSong();
    // Message thread: whether the live song is the open project's saved one (songFingerprint
    // equals savedSongHash), under Auto-Advance whatever section the window follows.
    bool songIsSaved();

    // --- Portable projects (message thread) -----------------------------------------------------
    // The live song, normalised, as a portable project object; holds the live model's lock only
    // while copying the song. Cannot fail.
    juce::var exportPortableProject();
    // The same for a project file: while a tab clicked in the window waits its turn, its active
    // section is the one that plays, as "Section" says.
    juce::var exportProjectAsPlayed();
    // Fails with the first problem's fixed message; reads no processor state.
    static juce::Result validatePortableProject (const juce::var& candidate);
    // What an applied project does to the host's parameters. A load (the window's project files)
    // makes them say what the song says: its active section or Auto-Advance, that section's
    // knobs, the fill off. An assistant's change (the MCP bridge's set_json, transaction commit
    // and undo) is compared with the live song as the bridge exports it: a parameter moves only
    // where the change altered what it stands for, and a change of nothing but names keeps what
    // plays (section, slot, live pattern, fill). Either way a parameter already on its value is
    // not moved.
    enum class ProjectApply
    {
        load,
        assistantChange
    };
    // Makes a valid candidate the live song while the instance keeps its output profile, octave,
    // note layers and channels. A failure changes nothing. Each model step takes the live model's
    // lock on its own, so the audio thread may render between them; the state-changed counter
    // moves last.
    juce::Result applyPortableProject (const juce::var& candidate, ProjectApply how = ProjectApply::load);
    // Told (message thread) after an assistant's change replaced the live song, with the song as
    // the assistant read it and as it left it, and whether what plays stayed (the grid's pattern,
    // slot and fill): an open window carries the change into its undo history and keeps the
    // musician's unwritten edits shown.
    struct AssistantChangeListener
    {
        virtual ~AssistantChangeListener() = default;
        virtual void assistantChanged (const SongMode::SectionedProject& before, const SongMode::SectionedProject& after,
                                       bool keptWhatPlays)
            = 0;
    };
    juce::ListenerList<AssistantChangeListener> assistantChangeListeners;

    // --- The open project ----------------------------------------------------------------------
    // The project file the song was last saved to or loaded from, and the fingerprint of the song
    // as saved: what the window's unsaved-project question compares the live song with. Kept by
    // the instance and in its host state, so that a reopened window, and a host project reopened
    // later, still know the open project and whether the song has left it.
    struct OpenProject
    {
        juce::String fileName; // a file directly in the projects folder; empty when no file holds the song
        juce::String fileHash; // SHA-256 of that file's bytes as this instance last read or wrote them
        juce::String name, description;
        // songFingerprint() of the song as the file holds it; without a file, of the song the
        // instance started with (or had when its file was deleted). Never empty.
        juce::String savedSongHash;
    };
    // Any thread; under editorStateLock.
    OpenProject getOpenProject() const;
    // Message thread.
    void setOpenProject (OpenProject);
    // SHA-256 of the live song as portable project text (the multi-line JSON of
    // exportPortableProject). Message thread.
    juce::String songFingerprint();

    // --- MIDI clip export (message thread) ----------------------------------------------------
    // Writes the active section, all rows (row -1) or one row (0..5), as a Standard MIDI File
    // named after the section directly into folder, replacing a file of that name; with
    // heldGates each note lasts until the next one of its pitch and channel. Reads the live model
    // through its locked getters while the audio thread goes on. Returns the written file, or an
    // empty File when the row is out of range or the file could not be fully written.
    juce::File exportMidiFile (const juce::File& folder, int row, bool heldGates);

    // --- Host state (host's calling thread) --------------------------------------------------
    void writeState (juce::MemoryBlock& destData);
    // Restores what the block holds; a block that is not a valid state changes nothing but the
    // preview notes. Returns whether the fill switch was on as the load read it to restore the
    // fill, or nothing for a refused block.
    std::optional<bool> readState (const void* data, int sizeInBytes);
    // Every "jsonPayload" below the element passes the chance check (text that is not JSON passes).
    static bool hasValidPayloads (const juce::XmlElement& element);
    // The pattern that fills an empty chain of a restored song.
    Dravo::PatternData makeSeedPattern (const std::optional<Dravo::PatternData>& restoredLive, int selectedIndex);

    // --- Output-profile tools and the kit editor's save (message thread) --------------------
    // The MCP bridge's seven "dravo_*_output_profile" operations. Reloads changed profile files
    // first. Success: ok with response.payload (and contentChanged) set. Failure: a failed result
    // with the message for the client, response.errorCode set and the payload void, or the
    // validation result for "VALIDATION_FAILED". Writes take the named profile-store lock.
    juce::Result handleProductResource (const juce::String& operation, const juce::var& payload,
                                        zavrok::McpPluginBridge::ProductResourceResponse& response);
    // A listed kit as it is stored: a user kit as its file <id>.json holds it (whatever channels the
    // instance plays in memory), so its revision is the one a save or delete checks; a factory kit
    // as listed. Empty when the live model does not list the id. Reads the file without a lock.
    std::optional<DeviceProfiles::DeviceProfile> findStoredDeviceProfile (const juce::String& id);
    // The kit editor's save over a user kit (expectedRevision: the stored revision the edit began
    // from) or as a new kit, which is then activated. On failure the message is for the user, the
    // profile is untouched and nothing is stored; conflict is set when the stored kit changed or
    // disappeared. On success the profile receives the saved form.
    juce::Result saveDeviceProfile (DeviceProfiles::DeviceProfile& profile, bool saveAsNew, const juce::String& expectedRevision,
                                    bool& conflict);

    // --- MCP bridge (message thread) --------------------------------------------------------
    // The bridge's instance id (a lower-case dashed UUID), or empty when there is no bridge.
    juce::String getMcpInstanceId() const;
    // What the bridge publishes about this instance; re-reads the kit folder first.
    zavrok::McpPluginBridge::Description describeForMcp();

    // Message thread: the editor's "Recent" list, most recent first, at most 10, no duplicates.
    void pushRecentPattern (int libraryIndex);
    std::deque<int> getRecentPatterns() const;
    // After the user patterns changed: the library indices it holds may name other patterns now.
    void clearRecentPatterns();

    // --- The chaotic fill following "fillMode" (message thread) ------------------------------
    // Applies a change of the parameter since the last call to the live model, with or without a
    // window: the fill goes on or off, and a fill that cannot start (no rows) sends the parameter
    // back to 0. Without a window the changed pattern also goes into the selected chain slot, so
    // that it plays; an open window does that itself when it records the change as an edit
    // (followedFillChanges). Does nothing without a change, nor for a state load's own moves.
    void followFillParameter();
    // Moves on each time followFillParameter turned the fill on or off.
    std::atomic<juce::int64> followedFillChanges { 0 };
    // The windows open on this instance; while one is, its refresh is what follows the
    // parameter, and it records each change. Message thread.
    int openWindows = 0;

    // --- The song's playback mode following "Section" (message thread) -----------------------
    // Choosing "Auto-Advance" is the song's "advanceSections", choosing a section its
    // "loopSection", whoever moved the parameter (the host, its automation, the window), so that
    // what a save or an assistant reads is what plays. Gives the mode the parameter asks for
    // when it moved since the last call and the live song holds the other; otherwise nothing.
    std::optional<int> takeSectionModeChange();
    // Without a window: stores a taken change in the song as a host's move (storeHostMove). An
    // open window stores it the same way at its refresh, where it also keeps its history clear of it.
    void followSectionMode();

    // --- The host's "Section" and section knobs following into the song (message thread) ---
    // In "loopSection" the section "Section" chooses is the song's active section, and a host's
    // move of Speed, Humanize, Drift or Chaos is stored into the active section, window open or
    // closed; choosing a section moves the knobs to its stored values (those the host moved after
    // choosing it stay the host's). Stored as host moves (storeHostMove): no edit, no undo step.
    // leaveUpcomingKnobs (the follower's own look): while blocks are processed, a knob moved
    // since the last block is left to the audio thread, which holds it for the section that block
    // plays; every other caller takes all.
    void followHostSection (bool leaveUpcomingKnobs = false);
    // Whether "Section" moved and followHostSection has not taken it yet: until then the knobs
    // still hold what the section left (or Auto-Advance) had, no values of the section chosen.
    bool hostSectionMovePending() const { return hostSectionFollower != nullptr && hostSectionFollower->hasSectionMove(); }
    // The host's moves not followed yet (Section, its mode, the knobs, those the audio thread
    // holds) taken into the song at once, through the open window when there is one. Message thread.
    void followHostMoves();
    // The same from any thread but the audio thread, before a save: on the message thread at once,
    // from another thread through the message thread, waiting for it at most takeInWaitMs (a
    // message thread that does not answer leaves the moves to its next look).
    void takeInHostMoves();
    static constexpr int takeInWaitMs = 2000;
    // The open window that follows with the processor, or null.
    HostMoveWindow* hostMoveWindow = nullptr;
    // Without a window: the song's active section becomes the one the host chose (a host's move),
    // with the grid's selection on its first slot.
    void chooseSectionForHost (int section);

    // --- Section following -----------------------------------------------------------------
    struct SectionFollower
    {
        int playingSection = -1;
        std::uint64_t queuedId = 0; // the section to follow the playing one, by id; 0 none
        bool advance = false;

        void reset (int index, int numSections, bool advanceThroughSections);
        void select (int index, int numSections);
    };

    // --- Members ---------------------------------------------------------------------------
    SectionParameter* sectionParameter = nullptr; // owned by the processor's parameter tree
    juce::AudioProcessorValueTreeState parameters;
    SessionModel liveModel;
    // Follows the live model's kit; the audio thread reads only its preview notes, for the chain
    // slots it plays (the song it plays is prepared from the live model).
    SessionModel playbackModel;
    std::atomic<uint64_t> noteCapture { 0 };
    Dravo::AuditionQueue auditionQueue;
    Dravo::HostMidiNoteActivity hostMidiActivity;

    // Destroyed after the MCP bridge, in the reverse of this order; each stops its own thread.
    // The audio thread touches only telemetryClient.addUsage.
    zavrok::UpdateChecker updateChecker;
    zavrok::TelemetryHostContext hostContext;
    zavrok::TelemetryClient telemetryClient;

    std::atomic<juce::int64> stateChangeCounter { 0 };
    std::atomic<juce::int64> kitChangeCounter { 0 };
    std::atomic<juce::uint32> changeStampMs { 0 };

    // Created last in the constructor; declared after both models so that it is destroyed (and
    // its instance folder removed) before them, and no callback ever sees a destroyed model.
    std::unique_ptr<zavrok::McpPluginBridge> mcpBridge;

    // Published for the editor by the audio thread.
    std::atomic<double> scaledTempo { 120.0 };
    std::atomic<double> scaledPosition { 0.0 };
    std::atomic<bool> hostPlaying { false };
    std::atomic<int> playheadSection { -1 };
    std::atomic<int> playheadSlot { -1 }; // the editor writes -1 after a change; the next block publishes it again
    std::atomic<float> slotProgress { 0.0f };
    std::atomic<float> sectionProgress { 0.0f };

    // The section the window queued to play after the one playing, by id (0: none; a newer
    // queue or 0 replaces it). The audio thread clears it once the section plays, or when
    // another choice drops it; until then the Section parameter and the knobs stay on the
    // section that plays.
    std::atomic<std::uint64_t> queuedSectionId { 0 };
    // The Section step the window saw when it queued (written before the id): a host's choice of
    // that step came before the queue, which then waits behind it; one of another step came after
    // it, and drops it.
    std::atomic<int> queuedSectionBasis { -1 };
    // Written by the editor, taken by the audio thread with an exchange against -1.
    std::atomic<int> requestedPlaybackMode { -1 };
    // Message thread: the section whose values the knob parameters hold, in `song` (the live
    // song): the active one, or while a queued section waits, the one "Section" plays.
    int sectionOfKnobs (const SongMode::SectionedProject& song) const;
    // A song read from text that named the section that plays while a clicked tab waits (get_json,
    // the window's JSON panel), measured against `before`, the live song it was read from: one that
    // leaves that section active as read is given the queued section active again, where it now
    // stands, and the queue waits on; one that names another section chooses it, and the queue goes.
    struct QueuedSectionSettle
    {
        bool dropped = false; // the change chose another section than the one that plays
        int playedBefore = -1, playedAt = -1; // the section that plays, in the song before and after
    };
    QueuedSectionSettle settleQueuedSection (const SongMode::SectionedProject& before, SongMode::SectionedProject& project);
    // Stores `project`, read so, as the live song, after a change that kept the queue waiting: the playing
    // section's knobs move only where the change gave them other values, and "Section" follows that
    // section to its new place in the same moment as the song the audio thread plays: no block
    // reads the new song with the old step or the reverse, which would name another section or
    // Auto-Advance.
    void keepPlayingBehindQueue (const SongMode::SectionedProject& before, const SongMode::SectionedProject& project,
                                 const QueuedSectionSettle& queue);
    // Stores `project` as the live song, handed to the audio thread in one moment with "Section" on
    // the step of `playing`, the section that plays (its place in `project`) while a clicked tab
    // waits: the queue waits on behind it.
    void handOverSong (const SongMode::SectionedProject& project, int playing);
    // What goes to the audio thread in the same moment as a song: "Section"'s value, worked out
    // once the live model holds the song (negative: it stays), and the section knobs' normalised
    // values (NaN: it stays). A block between would play the section standing at the old step's
    // place, or take the knobs' move for the host's move of the section still playing and keep it
    // there. The host hears of what moved afterwards, as no move of its own.
    struct SongHandOver
    {
        using Knobs = std::array<float, SongMode::numSectionKnobs>;
        static constexpr Knobs noKnobMoves()
        {
            Knobs knobs {};
            for (auto& knob : knobs)
                knob = std::numeric_limits<float>::quiet_NaN();
            return knobs;
        }
        std::function<float()> section;
        Knobs knobs = noKnobMoves();
        int queueBasis = -1; // the section a clicked tab waits behind, when one does
        // Whether the follower takes the move of "Section" for a choice, as one of the host's: the
        // knobs the host moved before it then go to the chosen section's own.
        bool sectionFollowed = false;
    };
    void handOverSong (const SongMode::SectionedProject& project, const SongHandOver& handOver);
    // Tests only: called by a hand-over in its moment, after "Section" and the knobs are set and
    // before the song is; blocks meanwhile play on from what they took before. Set while no
    // hand-over runs.
    std::function<void()> whileHandingOver;

    // Editor-facing state that outlives the editor window; guarded by editorStateLock, which the
    // audio thread never takes.
    juce::CriticalSection editorStateLock;
    juce::String selectedSectionName;
    int selectedPatternIndex = -1;
    int selectedChainSlot = 0;
    bool projectEdited = false;
    std::optional<SongMode::SectionedProject> dirtyProjectBaseline;

private:
    static bool isMidiEffectWrapper (juce::AudioProcessor::WrapperType);
    static BusesProperties busesForCurrentWrapper();

    void lookUpRawParameterValues();
    // Prepares the song for the audio thread from the live model and hands it over. Called by the
    // live model after every change that alters what a chain slot plays, and after a state load;
    // any thread but the audio thread.
    void preparePlayback();
    void startMcpBridge();
    // The MCP bridge's settle of an assistant's candidate (message thread): reads it into `song`
    // (nothing when it cannot be read: the check then says why) and keeps what plays where the
    // candidate left it as read: the section that plays at its new place (also when the index
    // read is beyond the candidate's sections), and what the host's moves stored since the last
    // edit (hostMoveTrail). Changes the candidate's tree and `song` alike; says whether it did.
    std::optional<bool> settleForAssistant (const juce::var& current, const juce::var& candidate, SongMode::SectionedProject& song);
    // The host's moves since the last edit carried into a project the bridge kept (a transaction's
    // base or candidate, the project before its undo), in its tree; says whether it changed.
    // `candidate`: a transaction's candidate, kept since its settle.
    bool carryHostMovesInto (const juce::var& project, bool candidate);
    SongMode::SectionedProject comparableLiveSong();
    // The filled or restored live pattern into the selected slot of the active chain, as a host's
    // move (storeHostMove); what an open window does itself when it is open.
    void storeFollowedFillInChain();
    // songFingerprint of a song; the last one taken of the live song is kept with its change count.
    juce::String fingerprintOf (const SongMode::SectionedProject& song, juce::uint64 songCount);
    static juce::String fingerprintOf (const SongMode::SectionedProject& song);
    // After a state load: the restored fill into the selected slot when that still holds the
    // pattern the fill varies.
    void storeRestoredFillInChain();
    // The check of validatePortableProject, giving the song it read; and the apply of a song read
    // by it (both halves of applyPortableProject).
    static juce::Result readPortableProject (const juce::var& candidate, SongMode::SectionedProject& song);
    juce::Result applyCheckedProject (SongMode::SectionedProject song, ProjectApply how);
    // The song the last assistant's change made live (stripped of routing, normalised) and the
    // live song's change count right after it. Message thread.
    std::optional<SongMode::SectionedProject> lastAppliedSong;
    juce::uint64 lastAppliedSongCount = 0;
    // The project tree that song was read from, kept while it may still be the export.
    juce::var lastAppliedTree;
    // exportPortableProject for the MCP bridge: right after an assistant's change, the tree the
    // change was read from when the song it left writes out as that very tree.
    juce::var exportForAssistant();
    float rawValue (size_t index) const;
    float speedFactor() const; // of the knobs the block plays with
    int muteMask() const;

    // Audio thread.
    bool followTransport (int numSamples, juce::MidiBuffer& midi);
    // The section whose own knobs the block plays with: the one that plays at the block's start
    // (ppq, one sample of beatsPerSample after it included), -1 under Auto-Advance (the knobs as
    // they stand).
    int sectionOfPlayedKnobs (const Dravo::PreparedSong& song, bool playing, double ppq, double beatsPerSample) const;
    // Sets playedKnobs for the block: from its first block the section that plays plays with its
    // own stored knobs, a knob moved since the previous block (by the host, the window or an
    // assistant) with the moved value; the host's knob parameters, and "Section" for a queued
    // section that starts, then show what plays.
    void choosePlayedKnobs (const Dravo::PreparedSong& song, int section);
    // After a block: a queue the follower took over or dropped is cleared for the window.
    void settleQueue();
    void publishStopped (juce::MidiBuffer& midi);
    int passIncomingMidi (juce::MidiBuffer& midi) noexcept;
    // One stretch of a block on the host's line: the whole block, or the part before or after the
    // host's loop end when the host wraps inside the block. Samples count from the block's start.
    struct Stretch
    {
        double ppq; // position at the stretch's first sample, on the host's line
        int firstSample;
        int endSample;
        bool wrapped; // starts at the loop start, after a wrap inside this block
        bool continues; // follows on from the previous block played
        bool relocated; // a jump: the host relocated, looped back, or the block wrapped before it
        double stepsFrom; // where its steps begin when it does not continue (at most ppq)
        // Where its steps end on the host's line: the host loop's end when the host ended the
        // block within a sample past it (the next pass starts with the next block), else none.
        std::optional<double> loopEnd;
        bool endsBlock = false; // it runs to the block's end
        bool holds = false; // the host holds its position: only the steps the last block left to it play
    };
    // hostTempo: the block's tempo on the host's line; the speed is the played knobs'.
    void playStretch (const Dravo::PreparedSong& song, const Stretch& stretch, double hostTempo, int mutes, juce::MidiBuffer& midi);
    // True when Auto-Advance located the section on the song's time line.
    bool followSectionsAtBlockStart (const Dravo::PreparedSong& song, double beat, bool relocate);
    // The slot that plays at the beat, published for the editor; null when the live pattern plays.
    const Dravo::PreparedSong::Slot* chooseSlotAt (const Dravo::PreparedSong& song, double beat, bool located, bool exactStart,
                                                   double blockEnd, double& pieceEnd);
    void advanceSectionsUntil (const Dravo::PreparedSong& song, double beat);
    // Renders the slot's rows, or the live pattern's where there are none.
    void renderPiece (const Dravo::RenderRows* slotRows, const Dravo::RenderWindow& window, Dravo::RenderControls controls);
    // The live pattern's rows, notes and channels, for a section with an empty chain.
    Dravo::RenderRows livePatternRows();
    Dravo::RenderRows collectPreparedRows (const Dravo::PreparedSong& song, const Dravo::PreparedSong::Slot& slot);

    // The values the audio thread reads without a parameter object (the knobs it reads through
    // knobParameters): the fill, then the mutes in row order.
    static constexpr size_t fillRawValue = 0, firstMuteRawValue = 1;
    std::array<std::atomic<float>*, firstMuteRawValue + Dravo::numInstrumentRows> rawParameterValues {};
    // The knob parameters in the order of SongMode::sectionKnobs.
    std::array<juce::RangedAudioParameter*, SongMode::numSectionKnobs> knobParameters {};
    // A knob as the audio thread reads it: its stored value normalised and back, as getValue and
    // convertFrom0to1 give it. Both conversions are worked out again only when the stored value
    // changes, not on every block. Audio thread.
    struct KnobRead
    {
        juce::uint32 storedBits = 0;
        float value = 0.0f;
        bool known = false;
    };
    std::array<juce::AudioParameterFloat*, SongMode::numSectionKnobs> knobFloats {};
    std::array<KnobRead, SongMode::numSectionKnobs> knobReads {};
    float knobValueNow (size_t knob);

    // The knobs a block plays with, in the parameters' own units and the order of
    // SongMode::sectionKnobs. Audio thread.
    struct PlayedKnobs
    {
        static constexpr int noneChosen = -2;
        int section = noneChosen; // whose stored knobs play; -1 none (Auto-Advance)
        Dravo::PreparedSong::Knobs values {};
        Dravo::PreparedSong::Knobs seen {}; // the parameters after the previous block
        bool seenKnown = false;
    };
    PlayedKnobs playedKnobs;
    // Set by a host state load (the host's thread): while it runs, and once after it, the knobs
    // play as the parameters stand, the state's own values, and the section the load chose is
    // the one whose knobs they are (nothing is shown for a choice the load made).
    std::atomic<bool> stateLoading { false };
    static constexpr int noLoadedSection = -3;
    std::atomic<int> sectionOfLoadedKnobs { noLoadedSection };
    // The knobs as the load left them, written before sectionOfLoadedKnobs: a knob the host moves
    // after the load, for the block that plays a section chosen with it, is that section's move.
    std::array<std::atomic<float>, SongMode::numSectionKnobs> loadedKnobValues {};

    // The song the audio thread plays; preparationLock serialises the threads that prepare it.
    // A song handed over with "Section" and the knobs is published with their values in one
    // moment (PreparedSongExchange::publishWith); the audio thread never waits for it.
    juce::CriticalSection preparationLock;
    Dravo::PreparedSongExchange preparedSongs;
    // While set, a change of the live song leaves its preparation to the one who set it.
    std::atomic<bool> songPublishHeld { false };
    // Set by a hand-over, under the publish's count: that count, when it set the knob; when it
    // asks the follower to find its sections in the new song by identity.
    std::array<std::atomic<juce::uint64>, SongMode::numSectionKnobs> knobHandOverCounts {};
    std::atomic<juce::uint64> placementHandOverCount { 0 };
    // What a block reads of the parameters a hand-over sets, taken once at its start in one
    // moment with the song. Audio thread only.
    struct BlockParameters
    {
        float section = 0.0f; // normalised
        // Per knob: the stored value of a float parameter (AudioParameterFloat::get), the
        // normalised value of another.
        Dravo::PreparedSong::Knobs knobs {};
        // False while a hand-over runs: the block plays on from what the previous one took, and
        // shows nothing on the host's parameters, which the hand-over is setting.
        bool taken = false;
        // The exchange's count the values and the song stand after: a hand-over's marks from
        // before it are done with.
        juce::uint64 count = 0;
    };
    BlockParameters blockParameters;
    // The follower's sections named by identity in the song played until now, to find them in a
    // song handed over with a request to (placementHandOverCount).
    struct FollowerPlaces
    {
        struct Place
        {
            int index = -1;
            std::uint64_t id = 0; // 0: no section of the song (none, or past its last: Auto-Advance)
        };
        // The playing section, the last "Section" index, the last queued section, whose knobs
        // play, the section shown to the window.
        std::array<Place, 5> places {};
        int count = 0; // the sections of the song they were named in
        bool wanted = false;
    };
    FollowerPlaces followerPlaces;
    // Reads "Section", the knobs and the song at a block's start in one moment; keeps what the
    // previous block took while a hand-over runs. Returns the song the block plays.
    const Dravo::PreparedSong& takeBlockParameters();
    // The follower's sections: named by identity in `was`, and found again in `now` (a section
    // `now` lacks keeps its number; Auto-Advance stays Auto-Advance).
    FollowerPlaces followerPlacesIn (const Dravo::PreparedSong& was) const;
    void placeFollowerInSong (const FollowerPlaces& places, const Dravo::PreparedSong& now);
    int sectionIndexOfBlock (int numSections) const;
    // A knob's value as the block took it, normalised; and as the parameter holds it now.
    float knobNormalisedOfBlock (size_t knob) const;
    float storedKnobValue (size_t knob) const;

    // Transport and follower state; audio thread only. The clock decides how each block's
    // host position relates to the blocks before it and where the block starts.
    Dravo::HostClock clock;
    double lastWindowEnd = 0.0; // where the previous block's window ended on the scaled line
    // Where the previous block left its last steps to the next one, on the host's line (none: it did not).
    std::optional<double> lastLeftFrom;
    float lastFactor = 0.0f;
    SectionFollower sectionFollower;
    double sectionStartBeat = 0.0;
    double locatedOffset = 0.0; // position within the section Auto-Advance located at block start
    int lastSectionParameterIndex = -1;
    // The section last queued, until the Section parameter next moves: a move onto it (the
    // audio thread's own when it starts) does not start it again. Audio thread only.
    int lastRequestedSection = -1;
    // The value of queuedSectionId the follower last took. Audio thread only.
    std::uint64_t followedQueueId = 0;

    // A state load and the fill's following, one after the other: the host may load a state on
    // its own thread while the message thread follows. The audio thread never takes it.
    juce::CriticalSection stateLoadLock;
    std::unique_ptr<FillParameterFollower> fillFollower;
    std::unique_ptr<FillParameterFollower> sectionModeFollower; // the same follower, on "Section"
    std::unique_ptr<HostSectionFollower> hostSectionFollower;
    bool followingHostSection = false; // message thread
    // Names this instance to what the message thread runs for another thread; reset first when
    // the instance goes, on the message thread, where those run too.
    std::shared_ptr<DravoAudioProcessor*> selfForMessages = std::make_shared<DravoAudioProcessor*> (this);
    // Created once the constructor has set up the song; destroyed first.
    std::unique_ptr<Dravo::HostStateWatch> hostStateWatch;
    // Parameter names and unsaved changes, told from the host's thread only.
    Dravo::HostDisplayNotices hostNotices { *this };
    // The block the host was last given, to know it again when it comes back.
    Dravo::GivenHostState givenState;

    Dravo::StepRenderer renderer;
    Dravo::BlockMidiStorage blockMidi;
    Dravo::PassThroughMidi passThrough;
    // Set by prepareToPlay and releaseResources (never concurrent with processBlock): notes still
    // sounding then end at sample 0 of the next block. A VST3 host changing rate or block size
    // releases and prepares again while playing; forgetting the notes would leave a sustained
    // instrument holding them for ever.
    bool endSoundingNotesFirst = false;
    static constexpr int maxNotesPerRow = 128;
    std::array<std::array<int, maxNotesPerRow>, Dravo::numInstrumentRows> rowNotes {};
    // The rows collectPreparedRows gathered last, and from what: a slot of the song the audio
    // thread acquired last, with those auditioned notes. Audio thread only.
    struct GatheredSlotRows
    {
        const Dravo::PreparedSong* song = nullptr;
        const Dravo::PreparedSong::Slot* slot = nullptr;
        std::array<int, Dravo::numInstrumentRows> previews {};
        Dravo::RenderRows rows {};
    };
    GatheredSlotRows gatheredSlotRows;
    // The live pattern as the audio thread last copied it: taken when the live model's lock is
    // free, else played as copied before, so that the audio thread never waits for the window's
    // edit. Each step's sub-hit list holds room for the most a step keeps, so a copy never
    // allocates. Made by the constructor; audio thread only after it.
    struct LivePatternCopy
    {
        LivePatternCopy();
        std::array<Dravo::InstrumentRow, Dravo::numInstrumentRows> rows;
        std::array<bool, Dravo::numInstrumentRows> present {};
        std::array<std::array<int, maxNotesPerRow>, Dravo::numInstrumentRows> notes {};
        std::array<int, Dravo::numInstrumentRows> numNotes {}, channels {}, previewNotes {};
    };
    std::unique_ptr<LivePatternCopy> livePattern = std::make_unique<LivePatternCopy>();

    std::deque<int> recentPatterns; // guarded by editorStateLock
    OpenProject openProject; // guarded by editorStateLock
    // The fingerprint of the song as the constructor left it: the saved song of a state that
    // names none (older versions wrote none). Written once by the constructor.
    juce::String startSongFingerprint;
    // The last fingerprint storeHostMove took, and the live song's change count it belongs to.
    juce::String keptFingerprint;
    juce::uint64 keptFingerprintCount = 0;
    bool hasKeptFingerprint = false;
    // The live song's changes storeHostMove made, and what its moves let the song hold since the
    // last edit (for an assistant's request that read the song before some of them). Message thread.
    juce::uint64 hostMovedSongChanges = 0;
    SongMode::HostMoveTrail hostMoveTrail;
    // The song the open project's savedSongHash stands for, with that fingerprint, when known.
    std::optional<SongMode::SectionedProject> savedSong;
    juce::String savedSongPrint;
    // The open project's attributes of the host state; the writer's caller holds editorStateLock.
    void writeOpenProject (juce::XmlElement& root) const;
    void readOpenProject (const juce::XmlElement& root);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DravoAudioProcessor)
};
