// The kit editor's save: checks and tidies the edited kit, names a new kit, writes the file with
// a revision check, activates a new kit and tells the editor and the host. Message thread; the
// live model's lock is held only to read the active id, the write runs under the named
// profile-store lock.
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/kits/ProfileValidator.h"

#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/NamedLock.h"

#include <algorithm>
#include <set>

namespace
{
using DeviceProfiles::DeviceProfile;
using DeviceProfiles::ProfileStore;

constexpr int maxTextBytes = 256;
constexpr size_t maxVariants = 128;
constexpr int firstChannel = 1;
constexpr int lastChannel = 16;
constexpr int middleCOctave = 3;

const char* const editsKept = " Your edits have been kept.";

bool fitsTextLimit (const juce::String& text) { return text.getNumBytesAsUTF8() <= (size_t) maxTextBytes; }

juce::String rowMessage (int row, const juce::String& text) { return "Row " + juce::String (row + 1) + ": " + text; }

// Checks one variant against the earlier ones and fills in its label and default flag. Empty
// when it passes, else the text that follows the row prefix.
juce::String tidyVariant (Dravo::NoteChoice& variant, bool isDefault, std::set<int>& usedNotes)
{
    if (variant.note < 0 || variant.note > 127)
        return "MIDI note must be from 0 to 127.";
    if (! usedNotes.insert (variant.note).second)
        return "MIDI note " + juce::String (variant.note) + " is already used by another variant.";

    if (variant.label.size() > (size_t) maxTextBytes)
        return "variant name is too long.";
    if (juce::String::fromUTF8 (variant.label.c_str(), (int) variant.label.size()).trim().isEmpty())
        variant.label = juce::MidiMessage::getMidiNoteName (variant.note, true, true, middleCOctave).toStdString();

    variant.isDefault = isDefault;
    return {};
}

// Empty when the row passes; the row's mapping then has labels and default flags filled in.
juce::String tidyRow (DeviceProfile& profile, int row)
{
    const auto found = profile.instruments.find (row);
    if (found == profile.instruments.end() || found->second.variants.empty() || found->second.variants.size() > maxVariants)
        return rowMessage (row, "use 1 to 128 sound variants.");

    auto& mapping = found->second;
    if (mapping.defaultIndex < 0 || mapping.defaultIndex >= (int) mapping.variants.size() || mapping.channel < firstChannel
        || mapping.channel > lastChannel)
        return rowMessage (row, "invalid default note or channel.");

    std::set<int> usedNotes;
    for (size_t i = 0; i < mapping.variants.size(); ++i)
        if (const auto problem = tidyVariant (mapping.variants[i], (int) i == mapping.defaultIndex, usedNotes); problem.isNotEmpty())
            return rowMessage (row, problem);
    return {};
}

// Trims the name and checks and tidies every row; empty when the kit can be saved.
juce::String tidyProfile (DeviceProfile& profile)
{
    profile.name = profile.name.trim();
    if (profile.name.isEmpty())
        return "Enter a profile name.";
    if (! fitsTextLimit (profile.name))
        return "Profile name is too long.";

    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (const auto problem = tidyRow (profile, row); problem.isNotEmpty())
            return problem;
    return {};
}

bool nameIsTaken (const ProfileStore& store, const juce::String& name)
{
    return std::any_of (store.profiles.begin(), store.profiles.end(),
                        [&name] (const DeviceProfile& p) { return p.name.equalsIgnoreCase (name); });
}

// The name followed by " (number)", the name losing whole characters from its end until the
// whole fits the byte limit.
juce::String numberedName (const juce::String& name, int number)
{
    const auto suffix = " (" + juce::String (number) + ")";
    auto base = name;
    while (base.isNotEmpty() && ! fitsTextLimit (base + suffix))
        base = base.dropLastCharacters (1);
    return base + suffix;
}

juce::String uniqueName (const ProfileStore& snapshot, const juce::String& name)
{
    if (! nameIsTaken (snapshot, name))
        return name;
    for (int number = 2;; ++number)
        if (const auto candidate = numberedName (name, number); ! nameIsTaken (snapshot, candidate))
            return candidate;
}

juce::String uniqueUserId (const ProfileStore& snapshot)
{
    for (;;)
        if (const auto id = "user_" + juce::Uuid().toString(); snapshot.findProfile (id) == nullptr)
            return id;
}

// A row's channel as playback uses it: 1 for a missing mapping or a channel above 16.
int playedChannel (const DeviceProfile& profile, int row)
{
    const auto mapping = profile.instruments.find (row);
    if (mapping == profile.instruments.end() || mapping->second.channel > lastChannel)
        return firstChannel;
    return mapping->second.channel;
}

bool channelsChange (const ProfileStore& snapshot, const DeviceProfile& profile)
{
    const auto* stored = snapshot.findProfile (profile.id);
    if (stored == nullptr)
        return true;
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
        if (playedChannel (*stored, row) != playedChannel (profile, row))
            return true;
    return false;
}

// Refuses a save over a kit that cannot take it; sets the conflict flag when the kit is gone.
juce::String checkSaveOver (const ProfileStore& snapshot, const DeviceProfile& profile, const juce::String& expectedRevision,
                            bool& conflict)
{
    const auto* stored = snapshot.findProfile (profile.id);
    if (stored != nullptr && stored->isFactory)
        return "Factory profiles are read-only. Save a personal kit copy.";
    if (! DeviceProfiles::isRevisionString (expectedRevision))
        return "Reload the profile before saving it.";
    if (stored == nullptr)
    {
        conflict = true;
        return juce::String ("The profile was removed.") + editsKept;
    }
    return {};
}
} // namespace

juce::Result DravoAudioProcessor::saveDeviceProfile (DeviceProfiles::DeviceProfile& profile, bool saveAsNew,
                                                     const juce::String& expectedRevision, bool& conflict)
{
    conflict = false;
    const zavrok::platform::LockWaitBudget oneSave;
    auto copy = profile;
    if (const auto problem = tidyProfile (copy); problem.isNotEmpty())
        return juce::Result::fail (problem);

    const auto snapshot = DeviceProfiles::loadProfileStore();
    if (saveAsNew)
    {
        copy.name = uniqueName (snapshot, copy.name);
        copy.id = uniqueUserId (snapshot);
        copy.isFactory = false;
        copy.legacyFactory = false;
    }
    else if (const auto problem = checkSaveOver (snapshot, copy, expectedRevision, conflict); problem.isNotEmpty())
    {
        return juce::Result::fail (problem);
    }

    const bool isActive = copy.id == liveModel.getActiveProfileId();
    const bool channelsChanged = channelsChange (snapshot, copy);

    bool busy = false;
    zavrok::platform::NamedLock::forgetLastProblemOnThisThread();
    if (! liveModel.saveProfileToStore (copy, saveAsNew ? juce::String() : expectedRevision, &conflict, saveAsNew, &busy))
    {
        const auto lockProblem = zavrok::platform::NamedLock::lastProblemOnThisThread();
        return juce::Result::fail (conflict                       ? juce::String ("The profile changed elsewhere.") + editsKept
                                       : busy                     ? juce::String (DeviceProfiles::profileStoreBusyMessage) + "." + editsKept
                                       : lockProblem.isNotEmpty() ? "Could not write the profile: " + lockProblem + "." + editsKept
                                                                  : juce::String ("Could not write the profile.") + editsKept);
    }

    playbackModel.reloadProfiles (nullptr, ! (isActive && channelsChanged));

    if (saveAsNew && ! activateDeviceProfile (copy.id, false, false))
    {
        liveModel.deleteProfileFromStore (copy.id, copy.computeRevision());
        playbackModel.reloadProfiles (nullptr, true);
        return juce::Result::fail (juce::String ("Could not activate the new profile.") + editsKept);
    }

    profile = std::move (copy);
    notifyDeviceProfilesChanged (isActive || saveAsNew, KitChangeFrom::window);
    return juce::Result::ok();
}
