// A kit (output profile) file in the user's profile folder, read by the profile store as every
// instance reads it at start and after a change, and the same object checked by the strict
// validator of the MCP kit tools. A kit the store lists is activated and played; a kit the
// validator passes must come back from the kit tools' listing as one that passes again.
#include "fuzz/FuzzSupport.h"

#include "engine/kits/ProfileStore.h"
#include "engine/kits/ProfileValidator.h"
#include "kit/platform/SafeJson.h"

#include <vector>

namespace
{
const char* const kitId = "fuzz_kit";

void exercise (const DeviceProfiles::DeviceProfile& profile)
{
    DeviceProfiles::profileJsonText (profile);
    DeviceProfiles::matchesStoredRevision (profile, profile.computeRevision());
    DeviceProfiles::makeProfileEntryVar (profile, kitId);
}

void checkWithValidator (const juce::var& parsed)
{
    DeviceProfiles::makeValidationResultVar (DeviceProfiles::validateProfileVar (parsed));

    // The tools take the profile without its id; the file form carries one.
    auto candidate = parsed.clone();
    if (auto* object = candidate.getDynamicObject())
        object->removeProperty ("id");
    if (! DeviceProfiles::validateProfileVar (candidate).empty())
        return;

    const auto profile = DeviceProfiles::profileFromVarWithId (candidate, kitId);
    const auto listed = DeviceProfiles::makeProfileEntryVar (profile, kitId)["profile"];
    if (const auto errors = DeviceProfiles::validateProfileVar (listed); ! errors.empty())
        DravoFuzz::fail ("a kit the validator passed is listed as one it refuses",
                         errors.front().path + ": " + errors.front().message + "\n" + juce::JSON::toString (listed));
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    DravoFuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    DravoFuzz::writeFile (DeviceProfiles::getProfilesFolder().getChildFile (juce::String (kitId) + ".json"), data, size);
    checkWithValidator (zavrok::parseJsonSafely (DravoFuzz::textOf (data, size)));

    // Every load parses the factory kits too, which is most of the time an input takes, so the
    // instance reloads only when the store lists the file's kit.
    std::vector<DeviceProfiles::DeviceProfile> userKits;
    for (const auto& profile : DeviceProfiles::loadProfileStore().profiles)
        if (! profile.isFactory)
            userKits.push_back (profile);
    if (userKits.empty())
        return 0;

    DravoFuzz::restoreInitialState();
    auto& processor = DravoFuzz::sharedProcessor();
    processor.reloadDeviceProfilesIfChanged();
    for (const auto& profile : userKits)
    {
        exercise (profile);
        if (! processor.activateDeviceProfile (profile.id, false, false))
            continue;
        DravoFuzz::playFromStart (4);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
    }
    return 0;
}
