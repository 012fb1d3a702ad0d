// Start-up cost: a plug-in instance builds two session models, and each one parses the factory
// kits and patterns and reads the user's kit files. Runs against a temporary per-user folder.
#include "engine/ProfileStore.h"
#include "engine/SessionModel.h"
#include "kit/platform/UserDataFolder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
// Points the per-user folder at a fresh temporary folder for the whole benchmark program.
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

    void writeUserKits (int count) const
    {
        profiles.deleteRecursively();
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), profiles);
        const auto store = DeviceProfiles::loadProfileStore();
        const auto* gm = store.findProfile ("gm_standard");
        for (int i = 0; i < count; ++i)
        {
            auto kit = *gm;
            kit.id = "user_bench_" + juce::String (i);
            kit.name = "Bench Kit " + juce::String (i);
            profiles.getChildFile (kit.id + ".json").replaceWithText (DeviceProfiles::profileJsonText (kit));
        }
    }

    juce::File root { juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("dravo-bench-" + juce::Uuid().toString()) };
    juce::File profiles;
};

BenchmarkHome& home()
{
    static BenchmarkHome instance;
    return instance;
}

void constructSessionModel (benchmark::State& state)
{
    home().writeUserKits ((int) state.range (0));
    for (auto _ : state)
    {
        SessionModel model;
        benchmark::DoNotOptimize (model.patternLibrary.data());
    }
}

void loadProfileStoreWithUserKits (benchmark::State& state)
{
    home().writeUserKits ((int) state.range (0));
    for (auto _ : state)
    {
        auto store = DeviceProfiles::loadProfileStore();
        benchmark::DoNotOptimize (store.profiles.data());
    }
}
} // namespace

BENCHMARK (constructSessionModel)->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
BENCHMARK (loadProfileStoreWithUserKits)->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
