/*
 * Writes the startup favourite's id into a file in the profiles folder. The id is first checked
 * against the store, and a symbolic link is refused for both the folder and the file. The outcome
 * carries the id the store reads back.
 */
#include "kit_editor/StartupFavourite.h"

#include "engine/kits/ProfileStore.h"
#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/UserDataFolder.h"

StartupFavouriteOutcome saveStartupFavourite (const juce::String& id)
{
    const auto store = DeviceProfiles::loadProfileStore();
    // An empty id skips both the lookup and the id check, so clearing the favourite goes straight
    // to the write.
    if (id.isNotEmpty() && store.findProfile (id) == nullptr)
        return { juce::Result::fail ("This kit is no longer available."), {} };

    const auto failed = StartupFavouriteOutcome { juce::Result::fail ("Could not save the startup favorite."), {} };

    // Store ids are file stems already; checked again because the text lands in a file that every
    // new instance reads.
    if (id.isNotEmpty() && ! DeviceProfiles::isValidProfileId (id))
        return failed;

    const auto folder = DeviceProfiles::getProfilesFolder();
    if (folder == juce::File() || zavrok::platform::isSymbolicLink (folder))
        return failed;
    // Creates the folder chain owner-only, then confirms that the result is a directory.
    if (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).failed() || ! folder.isDirectory())
        return failed;

    const auto file = folder.getChildFile (DeviceProfiles::startupKitFileName);
    if (zavrok::platform::isSymbolicLink (file))
        return failed;

    if (zavrok::platform::replaceFileAtomically (file, id).failed())
        return failed;

    return { juce::Result::ok(), store.readStartupProfileId() };
}
