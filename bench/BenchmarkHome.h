#pragma once

#include "engine/kits/ProfileStore.h"
#include "kit/platform/UserDataFolder.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points the per-user folder at a fresh temporary folder for the whole benchmark program, so that
// nothing measured here reads or writes the real home folder.
struct BenchmarkHome
{
    BenchmarkHome()
    {
        ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", root.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        profiles = DeviceProfiles::getProfilesFolder();
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), profiles);
    }

    ~BenchmarkHome() { root.deleteRecursively(); }

    static BenchmarkHome& instance()
    {
        static BenchmarkHome home;
        return home;
    }

    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravo-bench-" + juce::Uuid().toString()) };
    juce::File profiles;
};
