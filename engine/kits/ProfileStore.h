#pragma once

#include "engine/kits/DeviceProfile.h"

#include <juce_core/juce_core.h>

#include <vector>

// The output profiles one session model can use: the factory profiles followed by the user's
// profile files, sorted, plus the active id and the fingerprint of the folder the load saw.
// No member takes a lock; a store shared with the audio thread is guarded by its model's lock.
namespace DeviceProfiles
{
inline constexpr const char* profileStoreLockName = "zavrok-dravo-device-profile-store-v1";
// Why a kit write was refused when another process kept that lock past the wait.
inline constexpr const char* profileStoreBusyMessage = "Another Dravo instance is saving MIDI kits - try again";
inline constexpr const char* startupKitFileName = "startup-kit.txt";
inline constexpr juce::int64 maxProfileFileBytes = 4 * 1024 * 1024;
inline constexpr juce::int64 maxStartupKitFileBytes = 1024;

struct ProfileStore
{
    std::vector<DeviceProfile> profiles;
    juce::String activeProfileId;
    juce::String folderFingerprint;

    const DeviceProfile* findProfile (const juce::String& id) const;
    DeviceProfile* findProfile (const juce::String& id);

    // The active profile, else the first of the list; null when the list is empty.
    const DeviceProfile* getActiveProfile() const;

    juce::String getActiveProfileId() const { return activeProfileId; }

    // The active profile's channel for a row; 1 when it does not map the row.
    int getInstrumentChannel (int row) const;

    // The id in "startup-kit.txt" when the store holds such a profile, else empty.
    juce::String readStartupProfileId() const;

    // False, changing nothing, when no profile has the id.
    bool setActiveProfileId (const juce::String& id);

    // Makes notes that the active factory profile lacks for a row selectable, as extra variants
    // labelled "Saved MIDI <note>". User profiles are left as they are.
    void addSavedNoteVariants (int row, const std::vector<int>& notes);
};

// A complete load: factory profiles, then every readable "*.json" of the profile folder; the
// active id "gm_standard". Message thread; reads files, takes no lock.
ProfileStore loadProfileStore();

// <per-user folder>/ZAVROK/Dravo/profiles; an empty File when there is no per-user folder.
juce::File getProfilesFolder();

// A hash of the names and contents of the folder's "*.json" files, or "missing".
juce::String computeFolderFingerprint();

// "gm_standard" first, "multi_channel" second, then by name ignoring case.
bool profileOrderLess (const DeviceProfile& a, const DeviceProfile& b);

// 1 to 128 characters of a-z, A-Z, 0-9, '_' and '-'; also what keeps ids inside the folder.
bool isValidProfileId (const juce::String& id);

// Whether the stored file of the profile's id holds a profile with that id and the expected
// revision (compared ignoring case).
bool matchesStoredRevision (const DeviceProfile& profile, const juce::String& expectedRevision);
} // namespace DeviceProfiles
