#pragma once

#include "engine/pattern/DrumTables.h"

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

// Output profiles ("MIDI kits"): how each instrument row reaches the outside instrument. Values
// only; every function here is pure, so any thread may call it on its own copy.
namespace DeviceProfiles
{
// One row of a profile: its sounds in list order, the default as read and its MIDI channel.
struct InstrumentMapping
{
    std::vector<Dravo::NoteChoice> variants;
    int defaultIndex = 0; // not clamped: it may point outside variants, and is written back as it is
    int channel = 1; // 1 to 16

    bool operator== (const InstrumentMapping& other) const
    {
        return variants == other.variants && defaultIndex == other.defaultIndex && channel == other.channel;
    }
    bool operator!= (const InstrumentMapping& other) const { return ! (*this == other); }
};

struct DeviceProfile
{
    juce::String id; // also the name of the profile's file in the user's profile folder
    juce::String name;
    juce::String vendor;
    juce::String description;
    bool isFactory = true; // set by the loaders, never part of the JSON
    bool legacyFactory = false; // set by the factory loader, never part of the JSON
    std::map<int, InstrumentMapping> instruments; // row 0..5 to its mapping

    DeviceProfile() = default;

    // The lenient reader. Never fails: a value that is not an object gives empty texts and no
    // mappings. Keys name rows through the pattern tokens, so aliases such as "CL" are taken; a
    // later key for the same row replaces an earlier one. Notes are kept as read (even outside
    // 0..127); a missing label becomes the note's name. isFactory and legacyFactory keep their
    // defaults: the caller sets them.
    static DeviceProfile fromVar (const juce::var& json);

    // The written object: "id", "name", "vendor", "description", "instruments" with one member per
    // row 0..5 under its canonical code, channels clamped to 1..16. Never "global_channel".
    juce::var toVar() const;

    // SHA-256 of profileJsonText as 64 lower-case hexadecimal digits. It guards concurrent edits
    // of a profile file, so it depends on every written value and on nothing else.
    juce::String computeRevision() const;

    bool operator== (const DeviceProfile& other) const;
    bool operator!= (const DeviceProfile& other) const { return ! (*this == other); }
};

// The canonical text of a profile: toVar as juce::JSON::toString writes it on several lines (two
// spaces per level, CR LF between lines, none at the end, non-ASCII as \u escapes). The profile
// store writes exactly this text into the profile's file, so the file hashes to the revision.
juce::String profileJsonText (const DeviceProfile& profile);

// Reads a profile object under an id the caller chose (new and updated user profiles): the
// object's own "id" is ignored, and the result is a user profile.
DeviceProfile profileFromVarWithId (const juce::var& json, const juce::String& id);
} // namespace DeviceProfiles
