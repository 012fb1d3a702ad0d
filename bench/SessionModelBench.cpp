// Start-up cost: a plug-in instance builds two session models, and each one parses the factory
// kits and patterns and reads the user's kit files. Runs against a temporary per-user folder.
#include "bench/BenchmarkHome.h"
#include "engine/session/SessionModel.h"

#include <benchmark/benchmark.h>

namespace
{
void writeUserKits (int count)
{
    const auto& profiles = BenchmarkHome::instance().profiles;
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

void constructSessionModel (benchmark::State& state)
{
    writeUserKits ((int) state.range (0));
    for (auto _ : state)
    {
        SessionModel model;
        benchmark::DoNotOptimize (model.patternLibrary.data());
    }
}

void loadProfileStoreWithUserKits (benchmark::State& state)
{
    writeUserKits ((int) state.range (0));
    for (auto _ : state)
    {
        auto store = DeviceProfiles::loadProfileStore();
        benchmark::DoNotOptimize (store.profiles.data());
    }
}
} // namespace

BENCHMARK (constructSessionModel)->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
BENCHMARK (loadProfileStoreWithUserKits)->Arg (0)->Arg (100)->Unit (benchmark::kMillisecond);
