// The session model's output profiles: activation with its note layers, per-row channels and
// selected notes in memory, and the guarded writes to the profile folder with the reload that
// follows them. Disk work (loads, fingerprints, writes) never happens under the model's spin lock,
// which the audio thread takes; writes from every instance and process are serialised by the
// named profile-store lock.
#include "engine/session/SessionModel.h"

#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include <algorithm>
#include <array>

namespace
{
using Lock = juce::SpinLock::ScopedLockType;
using DeviceProfiles::DeviceProfile;
using DeviceProfiles::ProfileStore;
using RowChannels = std::array<int, Dravo::numInstrumentRows>;

const char* const fallbackProfileId = "gm_standard";
constexpr int firstChannel = 1;
constexpr int lastChannel = 16;
constexpr int maximumDecimalPlaces = 15;

bool isChannel (int channel) { return channel >= firstChannel && channel <= lastChannel; }

void setFlag (bool* flag, bool value)
{
    if (flag != nullptr)
        *flag = value;
}

// The channel playback uses for a row: 1 when the profile is missing, does not map the row, or
// holds a channel above 16.
int channelOfRow (const DeviceProfile* profile, int row)
{
    if (profile == nullptr)
        return firstChannel;
    const auto mapping = profile->instruments.find (row);
    if (mapping == profile->instruments.end() || mapping->second.channel > lastChannel)
        return firstChannel;
    return mapping->second.channel;
}

RowChannels channelsOf (const DeviceProfile* profile)
{
    RowChannels channels {};
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        channels[(size_t) row] = channelOfRow (profile, row);
    return channels;
}

// The written "instruments" object without "channel" and "labels": what decides the note choices
// of every row, so two profiles with equal signatures offer the same notes in the same places.
juce::String noteSignatureOf (const DeviceProfile* profile)
{
    if (profile == nullptr)
        return {};

    const auto instruments = profile->toVar()["instruments"];
    if (auto* rows = instruments.getDynamicObject())
    {
        for (const auto& row : rows->getProperties())
        {
            if (auto* mapping = row.value.getDynamicObject())
            {
                mapping->removeProperty ("channel");
                mapping->removeProperty ("labels");
            }
        }
    }
    return juce::JSON::toString (instruments, false, maximumDecimalPlaces);
}

bool holdsProfile (const ProfileStore& store, const juce::String& id, bool factory)
{
    return std::any_of (store.profiles.begin(), store.profiles.end(),
                        [&] (const DeviceProfile& p) { return p.isFactory == factory && p.id == id; });
}

// True when saving the profile changes what its rows play on: it is new, or a row's channel
// differs from the stored copy's.
bool channelsDifferFromStored (const ProfileStore& fresh, const DeviceProfile& profile)
{
    const auto* stored = fresh.findProfile (profile.id);
    return stored == nullptr || channelsOf (stored) != channelsOf (&profile);
}

// The profile folder, created owner-only when missing; an empty File when there is no per-user
// folder or the path is taken by a link or a file.
juce::File prepareProfilesFolder()
{
    const auto folder = DeviceProfiles::getProfilesFolder();
    if (folder == juce::File() || zavrok::platform::isSymbolicLink (folder))
        return {};
    if (folder.exists() && ! folder.isDirectory())
        return {};
    if (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).failed())
        return {};
    return folder;
}

juce::File profileFileIn (const juce::File& folder, const juce::String& id) { return folder.getChildFile (id + ".json"); }

// Whether the file is a plain, readable profile file whose profile carries this id.
bool fileHoldsProfile (const juce::File& file, const juce::String& id)
{
    juce::String text;
    if (zavrok::platform::readTextFileCapped (file, (size_t) DeviceProfiles::maxProfileFileBytes, text)
        != zavrok::platform::ReadOutcome::ok)
        return false;

    const auto json = zavrok::parseJsonSafely (text);
    return json.isObject() && DeviceProfile::fromVar (json).id == id;
}

// Message thread, inside the named lock, never under the model's lock. False when the lock cannot
// be entered, the stored revision differs (conflict set), the id is a factory one, or the file
// cannot be written; the file is then as it was.
bool writeProfileFile (const ProfileStore& fresh, const DeviceProfile& profile, const juce::String& expectedRevision, bool* conflict,
                       bool createOnly, bool* busy)
{
    // Bounded: a hung instance in another host that keeps the lock sets `busy` instead.
    const zavrok::platform::ScopedNamedLock named (DeviceProfiles::profileStoreLockName);
    if (! named.isLocked())
    {
        setFlag (busy, named.isBusy());
        return false;
    }

    if (expectedRevision.isNotEmpty() && ! DeviceProfiles::matchesStoredRevision (profile, expectedRevision))
    {
        setFlag (conflict, true);
        return false;
    }

    if (holdsProfile (fresh, profile.id, true))
        return false;

    const auto folder = prepareProfilesFolder();
    if (folder == juce::File())
        return false;

    const auto file = profileFileIn (folder, profile.id);
    if (zavrok::platform::isSymbolicLink (file) || (createOnly && file.exists()))
        return false;

    // The loader skips files above the cap: such a save would report success for a profile that
    // can never be read back, after replacing the readable copy.
    const auto text = DeviceProfiles::profileJsonText (profile);
    if ((juce::int64) text.getNumBytesAsUTF8() > DeviceProfiles::maxProfileFileBytes)
        return false;

    return zavrok::platform::replaceFileAtomically (file, text).wasOk();
}

// Message thread, inside the named lock, never under the model's lock: whether the file named
// after the id holds that user profile at the expected revision (conflict set when it differs) in
// a folder that lets it go. `file` is that file.
bool isRemovable (const ProfileStore& fresh, const juce::String& id, const juce::String& expectedRevision, bool* conflict, juce::File& file)
{
    if (expectedRevision.isNotEmpty())
    {
        DeviceProfile probe;
        probe.id = id;
        if (! DeviceProfiles::matchesStoredRevision (probe, expectedRevision))
        {
            setFlag (conflict, true);
            return false;
        }
    }

    if (! holdsProfile (fresh, id, false))
        return false;

    const auto folder = DeviceProfiles::getProfilesFolder();
    if (folder == juce::File())
        return false;

    // A missing file, or one holding another profile, would report a delete while the profile
    // stays listed (and the second case would destroy the other profile).
    file = profileFileIn (folder, id);
    if (zavrok::platform::isSymbolicLink (file) || ! fileHoldsProfile (file, id))
        return false;

    // A folder that keeps its files: checked here so that a caller that changes the instance
    // between the check and the removal (a switch away from the kit) is not refused after it.
    return folder.hasWriteAccess();
}

bool removeFile (const juce::File& file) { return file.deleteFile() && ! file.exists(); }

// Message thread, inside the named lock, never under the model's lock. Succeeds only when the
// file named after the id held that profile and is gone afterwards; every other outcome leaves
// the folder as it was.
bool removeProfileFile (const ProfileStore& fresh, const juce::String& id, const juce::String& expectedRevision, bool* conflict, bool* busy)
{
    const zavrok::platform::ScopedNamedLock named (DeviceProfiles::profileStoreLockName);
    if (! named.isLocked())
    {
        setFlag (busy, named.isBusy());
        return false;
    }

    juce::File file;
    return isRemovable (fresh, id, expectedRevision, conflict, file) && removeFile (file);
}

// Gives the fresh store's factory profiles the "Saved MIDI" variants the current store's copies
// had gained. Leaves the fresh store's active id on the last factory profile touched.
void carrySavedNoteVariants (const ProfileStore& current, ProfileStore& fresh)
{
    for (const auto& factory : current.profiles)
    {
        if (! factory.isFactory || ! fresh.setActiveProfileId (factory.id))
            continue;

        for (const auto& [row, mapping] : factory.instruments)
        {
            std::vector<int> notes;
            for (const auto& variant : mapping.variants)
                notes.push_back (variant.note);
            fresh.addSavedNoteVariants (row, notes);
        }
    }
}

// Makes the previous active id active in the fresh store (else "gm_standard"), optionally
// carrying the noted channels into it. Returns whether the active profile's notes changed.
bool activateAfterReload (ProfileStore& fresh, const juce::String& previousId, const juce::String& previousSignature,
                          const RowChannels* keptChannels)
{
    if (! fresh.setActiveProfileId (previousId))
    {
        fresh.activeProfileId = fallbackProfileId;
        return true;
    }

    if (keptChannels != nullptr)
    {
        auto* active = fresh.findProfile (previousId);
        for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        {
            const int channel = (*keptChannels)[(size_t) row];
            if (const auto mapping = active->instruments.find (row); mapping != active->instruments.end() && isChannel (channel))
                mapping->second.channel = channel;
        }
    }

    return noteSignatureOf (fresh.getActiveProfile()) != previousSignature;
}
} // namespace

bool SessionModel::activateProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered)
{
    return changeActiveProfile (id, rememberCurrent, restoreRemembered, false);
}

bool SessionModel::switchKit (const juce::String& id, bool rememberCurrent, bool restoreRemembered)
{
    return changeActiveProfile (id, rememberCurrent, restoreRemembered, true);
}

bool SessionModel::holdsHeaderRouting (const Dravo::PatternData& pattern)
{
    if ((int) pattern.noteLayers.size() != Dravo::numInstrumentRows || (int) pattern.noteMappings.size() != Dravo::numInstrumentRows)
        return false;

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        const auto layer = pattern.noteLayers.find (row);
        const auto mapping = pattern.noteMappings.find (row);
        if (layer == pattern.noteLayers.end() || mapping == pattern.noteMappings.end() || layer->second.empty()
            || layer->second.front() != mapping->second)
            return false;
    }
    return true;
}

void SessionModel::releaseHeaderRouting()
{
    const auto release = [] (Dravo::PatternData& pattern) {
        if (! holdsHeaderRouting (pattern))
            return false;
        pattern.noteLayers.clear();
        pattern.noteMappings.clear();
        return true;
    };

    bool songChanged = false;
    for (auto& section : project.sections)
        for (auto& pattern : section.sequence.patterns)
            songChanged = release (pattern) || songChanged;

    // Turning the fill off loads these again: they must not bring the kit's old choices back.
    for (auto* saved : { &fillBasePattern, &fillBaselinePattern })
        if (saved->has_value())
            release (**saved);

    if (songChanged)
    {
        songChangeCount.fetch_add (1);
        ++songRevision;
    }
}

bool SessionModel::changeActiveProfile (const juce::String& id, bool rememberCurrent, bool restoreRemembered, bool releaseRouting)
{
    PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    const auto previousId = profileStore.activeProfileId;
    if (! profileStore.setActiveProfileId (id))
    {
        notice.cancel();
        return false;
    }

    if (rememberCurrent)
        rememberedNoteLayers[previousId] = { noteLayers, baselineNoteLayers };

    noteLayers = makeDefaultNoteLayers();
    baselineNoteLayers = noteLayers;
    if (releaseRouting)
        releaseHeaderRouting();

    if (! restoreRemembered)
        return true;

    if (const auto remembered = rememberedNoteLayers.find (id); remembered != rememberedNoteLayers.end())
    {
        noteLayers = remembered->second.first;
        baselineNoteLayers = remembered->second.second;
        rememberedNoteLayers.erase (remembered);
    }
    return true;
}

juce::String SessionModel::getActiveProfileId()
{
    const Lock scoped (lock);
    return profileStore.activeProfileId;
}

std::optional<DeviceProfiles::DeviceProfile> SessionModel::findProfile (const juce::String& id)
{
    const Lock scoped (lock);
    if (const auto* profile = profileStore.findProfile (id))
        return *profile;
    return std::nullopt;
}

int SessionModel::getInstrumentChannel (int row)
{
    const Lock scoped (lock);
    return channelOfRow (profileStore.getActiveProfile(), row);
}

std::map<int, int> SessionModel::getInstrumentChannels()
{
    const Lock scoped (lock);
    std::map<int, int> channels;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        channels[row] = channelOfRow (profileStore.getActiveProfile(), row);
    return channels;
}

void SessionModel::setInstrumentChannels (const std::map<int, int>& channels)
{
    const PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    for (const auto& [row, channel] : channels)
        setInstrumentChannel (row, channel);
}

bool SessionModel::setInstrumentChannel (int row, int channel)
{
    if (! isChannel (channel))
        return false;

    for (auto& profile : profileStore.profiles)
    {
        if (profile.id != profileStore.activeProfileId)
            continue;
        if (const auto mapping = profile.instruments.find (row); mapping != profile.instruments.end())
        {
            mapping->second.channel = channel;
            return true;
        }
    }
    return false;
}

std::vector<int> SessionModel::getSelectedNotes (int row)
{
    const Lock scoped (lock);
    const auto layer = noteLayers.find (row);
    if (layer == noteLayers.end())
        return {};
    return notesOfFlaggedChoices (layer->second, getNoteChoices (row));
}

bool SessionModel::saveProfileToStore (const DeviceProfiles::DeviceProfile& profile, const juce::String& expectedRevision, bool* conflict,
                                       bool createOnly, bool* busy)
{
    setFlag (conflict, false);
    setFlag (busy, false);
    const bool isActive = [this, &profile] {
        const Lock scoped (lock);
        return profile.id == profileStore.activeProfileId;
    }();

    // Checked before anything else: the id becomes a file name.
    if (! DeviceProfiles::isValidProfileId (profile.id))
        return false;

    const auto fresh = DeviceProfiles::loadProfileStore();
    const bool channelsChange = channelsDifferFromStored (fresh, profile);

    if (! writeProfileFile (fresh, profile, expectedRevision, conflict, createOnly, busy))
        return false;

    reloadProfiles (nullptr, ! (isActive && channelsChange));
    return true;
}

bool SessionModel::deleteProfileFromStore (const juce::String& id, const juce::String& expectedRevision, bool* conflict, bool* busy)
{
    setFlag (conflict, false);
    setFlag (busy, false);
    const bool isActive = [this, &id] {
        const Lock scoped (lock);
        return id == profileStore.activeProfileId;
    }();

    if (! DeviceProfiles::isValidProfileId (id))
        return false;

    const auto fresh = DeviceProfiles::loadProfileStore();
    if (! removeProfileFile (fresh, id, expectedRevision, conflict, busy))
        return false;

    reloadProfiles (nullptr, ! isActive);
    return true;
}

bool SessionModel::deleteProfileHoldingStoreLock (const zavrok::platform::ScopedNamedLock& held, const juce::String& id,
                                                  const juce::String& expectedRevision, bool checkOnly, bool* conflict)
{
    setFlag (conflict, false);
    if (! held.isLocked() || ! DeviceProfiles::isValidProfileId (id))
        return false;

    const bool isActive = [this, &id] {
        const Lock scoped (lock);
        return id == profileStore.activeProfileId;
    }();

    juce::File file;
    if (! isRemovable (DeviceProfiles::loadProfileStore(), id, expectedRevision, conflict, file))
        return false;
    if (checkOnly)
        return true;
    if (! removeFile (file))
        return false;

    reloadProfiles (nullptr, ! isActive);
    return true;
}

bool SessionModel::reloadProfiles (bool* changed, bool keepChannels)
{
    return reloadProfiles (DeviceProfiles::computeFolderFingerprint(), changed, keepChannels);
}

bool SessionModel::reloadProfiles (const juce::String& fingerprint, bool* changed, bool keepChannels)
{
    // The fingerprint alone tells an unchanged folder, without parsing the factory list and every
    // kit file: the MCP bridge's description asks at every request and presence refresh.
    {
        const Lock scoped (lock);
        if (fingerprint == profileStore.folderFingerprint)
        {
            setFlag (changed, false);
            return false;
        }
    }

    auto fresh = DeviceProfiles::loadProfileStore();

    PlaybackSourceChange notice (*this);
    const Lock scoped (lock);
    if (fresh.folderFingerprint == profileStore.folderFingerprint)
    {
        notice.cancel();
        setFlag (changed, false);
        return false;
    }

    const auto previousId = profileStore.activeProfileId;
    const auto* previous = profileStore.getActiveProfile();
    const auto previousSignature = noteSignatureOf (previous);
    const auto previousChannels = channelsOf (previous);

    carrySavedNoteVariants (profileStore, fresh);
    const bool profileChanged = activateAfterReload (fresh, previousId, previousSignature, keepChannels ? &previousChannels : nullptr);

    profileStore.profiles = std::move (fresh.profiles);
    profileStore.activeProfileId = fresh.activeProfileId;
    profileStore.folderFingerprint = fresh.folderFingerprint;

    setFlag (changed, profileChanged || channelsOf (profileStore.getActiveProfile()) != previousChannels);

    if (profileChanged)
    {
        // The kit's notes changed under the same id: as at a switch, the song's header choices
        // follow the reset layers.
        noteLayers = makeDefaultNoteLayers();
        baselineNoteLayers = noteLayers;
        releaseHeaderRouting();
    }
    return true;
}
