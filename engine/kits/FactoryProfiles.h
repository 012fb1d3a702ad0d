#pragma once

#include "engine/kits/DeviceProfile.h"

#include <array>
#include <map>
#include <vector>

// The output profiles compiled into the plug-in, and the note lists an older release offered
// for some of them. Both are read-only data, so any thread may use these functions.
namespace DeviceProfiles
{
// The embedded "device_profiles.json" as text: a JSON array of profile objects.
juce::String getFactoryProfilesJsonText();

// Reads a factory list in its order: every element through DeviceProfile::fromVar, marked as
// factory, legacyFactory taken from its "legacy_factory" member (missing gives false). No id or
// duplicate checks; a value that is not an array gives no profiles.
std::vector<DeviceProfile> readFactoryProfiles (const juce::var& list);

// The embedded list read with readFactoryProfiles; the profile store starts from it.
std::vector<DeviceProfile> loadFactoryProfiles();

// Per factory profile id, per row (BD, SN, D1, D2, CH, OH), the notes an older release offered,
// in its order: a note-selection flag i saved by that release means the i-th note of the list.
using LegacyNoteMaps = std::map<juce::String, std::array<std::vector<int>, Dravo::numInstrumentRows>>;

// Built on first use, once even when several threads ask at the same time.
const LegacyNoteMaps& getLegacyFactoryNoteMaps();
} // namespace DeviceProfiles
