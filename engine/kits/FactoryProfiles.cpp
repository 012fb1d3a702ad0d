/*
 * Turns the embedded profile list into DeviceProfile values and keeps a fixed table of the note
 * lists an older release offered. getFactoryProfilesJsonText converts the embedded bytes to text,
 * parseJsonSafely parses them, and readFactoryProfiles reads each array element through
 * DeviceProfile::fromVar, marks it as factory and copies its "legacy_factory" member into
 * legacyFactory. The legacy table is built by buildLegacyNoteMaps on the first call to
 * getLegacyFactoryNoteMaps and is shared, read-only, from then on.
 */
#include "engine/kits/FactoryProfiles.h"

#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"

#include <DravoBinaryData.h>

namespace DeviceProfiles
{
namespace
{
const juce::Identifier legacyFactoryKey { "legacy_factory" };

// Both ends are included, so noteRange (60, 75) gives the 16 notes 60 to 75; a first above last
// gives an empty list.
std::vector<int> noteRange (int first, int last)
{
    std::vector<int> notes;
    for (int note = first; note <= last; ++note)
        notes.push_back (note);
    return notes;
}

LegacyNoteMaps buildLegacyNoteMaps()
{
    const auto mythRhythm = noteRange (60, 75);

    // Each entry holds six lists in row order BD, SN, D1, D2, CH, OH; a list's position i answers
    // a saved note-selection flag i.
    return {
        { "gm_standard",
          { { { 36, 35 }, { 38, 40, 39 }, { 43, 41, 45, 47, 48, 50 }, { 37, 39, 51, 49, 69, 48 }, { 42, 82 }, { 46, 44 } } } },
        { "multi_channel", { { { 60 }, { 60 }, { 60 }, { 60 }, { 60 }, { 60 } } } },
        { "tr8s", { { { 36, 35 }, { 38, 40 }, { 43, 41, 47, 45, 50, 48 }, { 37, 56, 39, 54, 49, 61, 51, 63 }, { 42, 44 }, { 46, 58 } } } },
        { "boom_chick", { { { 36, 35 }, { 38, 40 }, { 43, 41, 45, 61 }, { 48, 47, 50, 60 }, { 42, 82 }, { 46, 44 } } } },
        { "uvi_beatbox", { { { 36, 35 }, { 38, 40, 39 }, { 43, 41, 45, 47 }, { 49, 51, 37, 56 }, { 42, 44 }, { 46 } } } },
        { "playbeat", { { { 36, 48 }, { 37, 49 }, { 38, 50 }, { 39, 51 }, { 40, 52 }, { 41, 53 } } } },
        { "atlas_2", { { { 36 }, { 37 }, { 38 }, { 39 }, { 40 }, { 41 } } } },
        { "xo", { { { 36 }, { 37 }, { 38 }, { 39 }, { 40 }, { 41 } } } },
        { "drumcomputer", { { { 24 }, { 25 }, { 26 }, { 27 }, { 28 }, { 29 } } } },
        { "triaz", { { { 36 }, { 37 }, { 38 }, { 39 }, { 40 }, { 41 } } } },
        { "gforce_dmx", { { { 36 }, { 38, 39 }, { 41, 43, 45 }, { 49, 51, 37 }, { 42 }, { 46 } } } },
        { "elektron", { { { 60 }, { 60 }, { 60 }, { 60 }, { 60 }, { 60 } } } },
        { "uvi_falcon_drums", { { { 36 }, { 38, 40 }, { 39 }, { 49, 51, 55 }, { 42 }, { 44 } } } },
        { "microtonic", { { { 36 }, { 37 }, { 38 }, { 39, 40 }, { 41, 42 }, { 43 } } } },
        { "myth_rhythm", { { mythRhythm, mythRhythm, mythRhythm, mythRhythm, mythRhythm, mythRhythm } } },
        { "baby_audio_tekno", { { { 36, 37 }, { 38, 39, 45 }, { 43, 44, 47, 48 }, { 46, 49, 50, 51, 52, 53 }, { 40, 41 }, { 42 } } } },
        { "cherry_audio_kr55c", { { { 36 }, { 38 }, { 43, 45, 40, 41 }, { 37, 39, 52, 49 }, { 42 }, { 44 } } } },
    };
}
} // namespace

juce::String getFactoryProfilesJsonText()
{
    // The byte count of the embedded data is passed along with its pointer.
    return zavrok::utf8ToString (DravoBinaryData::device_profiles_json, (size_t) DravoBinaryData::device_profiles_jsonSize);
}

std::vector<DeviceProfile> readFactoryProfiles (const juce::var& list)
{
    std::vector<DeviceProfile> profiles;
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return profiles;

    profiles.reserve ((size_t) elements->size());
    for (const auto& element : *elements)
    {
        auto profile = DeviceProfile::fromVar (element);
        profile.isFactory = true;
        // A missing member reads as a void var, which converts to false.
        profile.legacyFactory = static_cast<bool> (element[legacyFactoryKey]);
        profiles.push_back (std::move (profile));
    }
    return profiles;
}

// A parse result that is not an array reaches readFactoryProfiles and gives an empty list.
std::vector<DeviceProfile> loadFactoryProfiles() { return readFactoryProfiles (zavrok::parseJsonSafely (getFactoryProfilesJsonText())); }

const LegacyNoteMaps& getLegacyFactoryNoteMaps()
{
    // A function-local static is initialised once, and C++ makes concurrent first calls wait for
    // that single initialisation.
    static const LegacyNoteMaps maps = buildLegacyNoteMaps();
    return maps;
}
} // namespace DeviceProfiles
