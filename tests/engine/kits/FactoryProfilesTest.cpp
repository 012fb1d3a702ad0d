/*
 * Checks the factory drum kit profiles at three levels: the raw JSON list from
 * getFactoryProfilesJsonText, the DeviceProfile objects that loadFactoryProfiles and
 * readFactoryProfiles build from it, and the legacy note maps from getLegacyFactoryNoteMaps. A
 * local checker (ruleBreaks, which calls checkRowRules for each row) applies the strict
 * validator's limits to each raw list element and collects named problems instead of stopping at
 * the first. One test feeds that checker deliberately broken copies of a valid kit, so the other
 * tests can trust an empty result. The remaining tests pin ids, order, notes, labels, defaults,
 * channels, descriptions and the write-and-reread round trip. No test shares state with another:
 * each one loads or parses the profiles again.
 */
#include "engine/kits/FactoryProfiles.h"

#include "kit/platform/SafeJson.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace DeviceProfiles;

namespace
{
// Keys of the six instrument rows in row-number order, so rowCodes[row] turns a row index from the
// profiles into its JSON key and its trace text: row 0 is BD and row 5 is OH.
const char* const rowCodes[] = { "BD", "SN", "D1", "D2", "CH", "OH" };

// The only kits expected to carry legacyFactory true; every other id in the list must read false.
const std::set<juce::String> legacyIds {
    "bitwig_acoustic_ludwig_1_clean", "bitwig_acoustic_ludwig_2", "bitwig_legend_606_normal", "bitwig_legend_606_multi",
    "bitwig_legend_808_normal",       "bitwig_legend_808_multi",  "bitwig_legend_909_normal", "bitwig_legend_909_multi",
};

// Exactly these ids must have a description containing "must match Dravo", and every other
// description must not contain it.
const std::set<juce::String> idsWhoseDescriptionNamesCustomMappings { "triaz", "microtonic", "baby_audio_tekno", "cherry_audio_kr55c" };

// Inclusive on both ends, so span (36, 43) yields the eight notes 36 to 43; first greater than
// last yields an empty list.
std::vector<int> span (int first, int last)
{
    std::vector<int> notes;
    for (int note = first; note <= last; ++note)
        notes.push_back (note);
    return notes;
}

// Concatenates the parts in the given order and keeps duplicates, so positions in the result
// follow the order of the parts.
std::vector<int> join (std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> notes;
    for (const auto& part : parts)
        notes.insert (notes.end(), part.begin(), part.end());
    return notes;
}

juce::var factoryList()
{
    // EXPECT rather than ASSERT: a non-array result marks the test as failed but the var is still
    // returned to the caller.
    const auto list = zavrok::parseJsonSafely (getFactoryProfilesJsonText());
    EXPECT_TRUE (list.isArray());
    return list;
}

// Linear search returning the first match, or nullptr if no profile has the id; the pointer refers
// into the vector, which must outlive it.
const DeviceProfile* findProfile (const std::vector<DeviceProfile>& profiles, const juce::String& id)
{
    for (const auto& profile : profiles)
        if (profile.id == id)
            return &profile;
    return nullptr;
}

// A double such as 40.0 fails here even though it compares equal to 40, which is what the
// fractional-note case relies on.
bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

// Requires a non-empty string with no leading or trailing whitespace and at most maxBytes UTF-8
// bytes; a number fails on isString even though toString would give text.
bool isTrimmedText (const juce::var& value, int maxBytes)
{
    const auto text = value.toString();
    return value.isString() && text.isNotEmpty() && text == text.trim() && (int) text.getNumBytesAsUTF8() <= maxBytes;
}

// Unlike isTrimmedText, this accepts an empty string and surrounding whitespace; only the type and
// the byte limit are checked.
bool isTextOfAtMost (const juce::var& value, int maxBytes)
{
    return value.isString() && (int) value.toString().getNumBytesAsUTF8() <= maxBytes;
}

// Reports extra members only, not missing ones. The caller must already know the var holds an
// object, because the object pointer is dereferenced unchecked.
bool hasOnlyMembers (const juce::var& object, const juce::StringArray& allowed)
{
    for (const auto& property : object.getDynamicObject()->getProperties())
        if (! allowed.contains (property.name.toString()))
            return false;
    return true;
}

void checkRowRules (const juce::var& row, const juce::String& path, std::vector<juce::String>& problems)
{
    // Returning the void push_back ends the check, since every later rule needs an object.
    if (row.getDynamicObject() == nullptr)
        return problems.push_back (path + " is not an object");
    if (! hasOnlyMembers (row, { "notes", "labels", "default_index", "channel" }))
        problems.push_back (path + " has unsupported members");

    const auto* notes = row["notes"].getArray();
    // Stops here because the label count and the default index are measured against the notes; 128
    // is the most distinct notes possible in 0 to 127.
    if (notes == nullptr || notes->isEmpty() || notes->size() > 128)
        return problems.push_back (path + ".notes must hold 1 to 128 notes");

    std::set<int> seen;
    // The seen set catches repeats, and each bad note adds its own problem, so {38, 38} reports
    // once for the second 38.
    for (const auto& note : *notes)
        if (! isInteger (note) || (int) note < 0 || (int) note > 127 || ! seen.insert ((int) note).second)
            problems.push_back (path + ".notes has a bad or repeated note " + note.toString());

    const auto* labels = row["labels"].getArray();
    // Each label must be a string that is not blank after trimming and has at most 256 bytes;
    // labels are checked only when their count matches the notes.
    if (labels == nullptr || labels->size() != notes->size())
        problems.push_back (path + ".labels must hold one label per note");
    else
        for (const auto& label : *labels)
            if (! label.isString() || label.toString().trim().isEmpty() || label.toString().getNumBytesAsUTF8() > 256)
                problems.push_back (path + ".labels has a bad label");

    const auto defaultIndex = row["default_index"];
    // Must index an existing note: with four notes, 0 to 3 pass and 4 fails.
    if (! isInteger (defaultIndex) || (int) defaultIndex < 0 || (int) defaultIndex >= notes->size())
        problems.push_back (path + ".default_index is outside the notes");

    const auto channel = row["channel"];
    if (! isInteger (channel) || (int) channel < 1 || (int) channel > 16)
        problems.push_back (path + ".channel is not 1 to 16");
}

// The rules of the strict profile validator, applied to one element of the factory list: only
// "id" and "legacy_factory" may lie outside the validated form.
std::vector<juce::String> ruleBreaks (const juce::var& element)
{
    std::vector<juce::String> problems;
    // An empty result means the element passes; the early returns happen only when later checks
    // would have no object to read.
    if (element.getDynamicObject() == nullptr)
        return { "not an object" };

    if (! hasOnlyMembers (element, { "id", "legacy_factory", "name", "vendor", "description", "instruments" }))
        problems.push_back ("unsupported members");
    if (! isTrimmedText (element["name"], 256))
        problems.push_back ("name");
    if (! isTextOfAtMost (element["vendor"], 256))
        problems.push_back ("vendor");
    if (! isTextOfAtMost (element["description"], 2048))
        problems.push_back ("description");

    const auto instruments = element["instruments"];
    if (instruments.getDynamicObject() == nullptr)
        return problems.push_back ("instruments is not an object"), problems;
    // The count check, the allowed-key check and the missing-row loop together require exactly BD,
    // SN, D1, D2, CH and OH.
    if (instruments.getDynamicObject()->getProperties().size() != 6)
        problems.push_back ("instruments must hold exactly six rows");
    if (! hasOnlyMembers (instruments, { "BD", "SN", "D1", "D2", "CH", "OH" }))
        problems.push_back ("unsupported instrument key");

    // Walking rowCodes in a fixed order keeps the problem list in a stable order, and a missing
    // row is reported instead of checked.
    for (const char* code : rowCodes)
        if (instruments.getDynamicObject()->hasProperty (code))
            checkRowRules (instruments[code], juce::String ("instruments.") + code, problems);
        else
            problems.push_back (juce::String ("missing row ") + code);

    return problems;
}
} // namespace

// Compares the loaded profiles with the expected kits position by position, so both order and
// content are pinned.
TEST (FactoryProfiles, ListHoldsTheTwentyEightKitsInResourceOrder)
{
    struct Kit
    {
        const char* id;
        const char* name;
        const char* vendor;
    };
    const Kit kits[] = {
        { "gm_standard", "General MIDI", "Standard" },
        { "bitwig_drum_machine_acoustic", "Bitwig - Acoustic", "Bitwig" },
        { "bitwig_drum_machine", "Bitwig - Electronic", "Bitwig" },
        { "bitwig_drum_machine_legendary", "Bitwig - Legendary", "Bitwig" },
        { "bitwig_acoustic_ludwig_1_clean", "Bitwig - Ludwig 1", "Bitwig" },
        { "bitwig_acoustic_ludwig_2", "Bitwig - Ludwig 2", "Bitwig" },
        { "bitwig_legend_606_normal", "Bitwig - Legend 606 Normal", "Bitwig" },
        { "bitwig_legend_606_multi", "Bitwig - Legend 606 Multi", "Bitwig" },
        { "bitwig_legend_808_normal", "Bitwig - Legend 808 Normal", "Bitwig" },
        { "bitwig_legend_808_multi", "Bitwig - Legend 808 Multi", "Bitwig" },
        { "bitwig_legend_909_normal", "Bitwig - Legend 909 Normal", "Bitwig" },
        { "bitwig_legend_909_multi", "Bitwig - Legend 909 Multi", "Bitwig" },
        { "multi_channel", "Generic Multi-Channel (Ch 1-6)", "Standard" },
        { "tr8s", "Roland TR-8S", "Roland" },
        { "boom_chick", "Cre8audio Boom Chick", "Cre8audio" },
        { "uvi_beatbox", "UVI BeatBox Anthology", "UVI" },
        { "playbeat", "Audiomodern Playbeat 4", "Audiomodern" },
        { "atlas_2", "Algonaut Atlas 2", "Algonaut" },
        { "xo", "XLN Audio XO", "XLN Audio" },
        { "drumcomputer", "Sugar Bytes DrumComputer (SB Init)", "Sugar Bytes" },
        { "triaz", "Wave Alchemy Triaz", "Wave Alchemy" },
        { "gforce_dmx", "GForce Oberheim DMX", "GForce Software" },
        { "elektron", "Elektron Digitakt / Syntakt", "Elektron" },
        { "uvi_falcon_drums", "UVI Falcon Modular Drums", "UVI" },
        { "microtonic", "Sonic Charge Microtonic", "Sonic Charge" },
        { "myth_rhythm", "Oceanswift Myth Rhythm", "Oceanswift" },
        { "baby_audio_tekno", "Baby Audio Tekno", "Baby Audio" },
        { "cherry_audio_kr55c", "Cherry Audio KR-55C", "Cherry Audio" },
    };

    const auto profiles = loadFactoryProfiles();
    // ASSERT so the loop below never indexes past the expected table when the counts differ.
    ASSERT_EQ (profiles.size(), std::size (kits));

    for (size_t i = 0; i < profiles.size(); ++i)
    {
        SCOPED_TRACE (kits[i].id);
        EXPECT_EQ (profiles[i].id, kits[i].id);
        EXPECT_EQ (profiles[i].name, kits[i].name);
        EXPECT_EQ (profiles[i].vendor, kits[i].vendor);
        EXPECT_TRUE (profiles[i].isFactory);
        // True for exactly the eight ids in legacyIds.
        EXPECT_EQ (profiles[i].legacyFactory, legacyIds.count (kits[i].id) == 1);
        EXPECT_EQ (profiles[i].instruments.size(), 6u);
    }
}

// Runs ruleBreaks on the raw resource, not the loaded profiles, so it also catches values that
// loading might tolerate or drop.
TEST (FactoryProfiles, EveryStoredValuePassesTheValidatorRules)
{
    const auto list = factoryList();
    ASSERT_EQ (list.size(), 28);

    std::set<juce::String> ids;
    for (const auto& element : *list.getArray())
    {
        SCOPED_TRACE (element["id"].toString());
        // Comparing with an empty vector prints the names of any broken rules when the check
        // fails.
        EXPECT_EQ (ruleBreaks (element), std::vector<juce::String> {});
        // insert reports false for an id already seen, so any duplicate id fails.
        EXPECT_TRUE (ids.insert (element["id"].toString()).second);
        EXPECT_FALSE (element.getDynamicObject()->hasProperty ("global_channel"));

        const auto description = element["description"].toString();
        EXPECT_GE (description.length(), 1);
        // This limit counts characters, which is tighter than the 2048-byte limit in ruleBreaks
        // for these descriptions.
        EXPECT_LE (description.length(), 340);
        EXPECT_EQ (description.contains ("must match Dravo"), idsWhoseDescriptionNamesCustomMappings.count (element["id"].toString()) == 1);
    }
}

TEST (FactoryProfiles, RuleCheckOfTheseTestsCatchesBrokenKits)
{
    // The first element is the base for every case; asserting that it passes first means any
    // problem found below comes from the mutation alone.
    const auto valid = factoryList()[0];
    ASSERT_TRUE (ruleBreaks (valid).empty());

    struct Case
    {
        const char* what;
        std::function<void (juce::DynamicObject&)> breakIt;
    };
    // Returns the SN row object of the kit; the var shares the object, so setting properties
    // through this pointer changes the kit in place.
    auto row = [] (juce::DynamicObject& kit) { return kit.getProperty ("instruments")["SN"].getDynamicObject(); };
    const Case cases[] = {
        { "global channel", [] (juce::DynamicObject& kit) { kit.setProperty ("global_channel", 10); } },
        { "untrimmed name", [] (juce::DynamicObject& kit) { kit.setProperty ("name", " General MIDI"); } },
        { "repeated note",
          [&] (juce::DynamicObject& kit) {
              // Four notes keep the label count matching, so only the repeated 38 breaks a rule.
              row (kit)->setProperty ("notes", juce::Array<juce::var> { 38, 38, 39, 37 });
          } },
        { "fractional note",
          [&] (juce::DynamicObject& kit) {
              // setProperty keeps an old value that compares equal, and 40.0 equals 40.
              row (kit)->removeProperty ("notes");
              // The parsed 40.0 is a double, so isInteger rejects it even though it equals 40.
              row (kit)->setProperty ("notes", juce::JSON::parse ("[38, 40.0, 39, 37]"));
          } },
        { "label missing", [&] (juce::DynamicObject& kit) { row (kit)->setProperty ("labels", juce::Array<juce::var> { "Snare" }); } },
        { "blank label",
          [&] (juce::DynamicObject& kit) {
              // The second label is blank after trimming; the count still matches the four notes.
              row (kit)->setProperty ("labels", juce::Array<juce::var> { "a", " ", "c", "d" });
          } },
        { "default outside", [&] (juce::DynamicObject& kit) { row (kit)->setProperty ("default_index", 4); } },
        { "channel 0", [&] (juce::DynamicObject& kit) { row (kit)->setProperty ("channel", 0); } },
        { "row missing", [] (juce::DynamicObject& kit) { kit.getProperty ("instruments").getDynamicObject()->removeProperty ("OH"); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Writing the kit to text and parsing it back yields a separate copy, so each case starts
        // from the unbroken kit and valid itself stays unchanged.
        auto broken = juce::JSON::parse (juce::JSON::toString (valid));
        c.breakIt (*broken.getDynamicObject());
        EXPECT_FALSE (ruleBreaks (broken).empty());
    }
}

// Spot-checks single rows; labels are checked only at the listed positions, while notes, default
// and channel are compared in full.
TEST (FactoryProfiles, RowsHoldTheirNotesLabelsDefaultsAndChannels)
{
    struct Case
    {
        const char* id;
        int row;
        std::vector<int> notes;
        int defaultIndex;
        int channel;
        std::vector<std::pair<size_t, std::string>> labels; // position, label
    };

    // Worked example for gm_standard row 3: the six parts hold 9, 3, 6, 22, 8 and 6 notes, 54 in
    // all, so position 40 is the first note of span (27, 34), note 27, and position 53 is note 87.
    const Case cases[] = {
        { "gm_standard", 0, { 36, 35 }, 0, 10, { { 0, "Bass Drum 1" }, { 1, "Acoustic Bass Drum" } } },
        { "gm_standard",
          1,
          { 38, 40, 39, 37 },
          0,
          10,
          { { 0, "Acoustic Snare" }, { 1, "Electric Snare" }, { 2, "Hand Clap" }, { 3, "Side Stick" } } },
        { "gm_standard",
          3,
          join ({ { 43, 41, 45, 47, 48, 50, 37, 39, 49 },
                  span (51, 53),
                  { 55, 57, 59, 54, 56, 58 },
                  span (60, 81),
                  span (27, 34),
                  span (82, 87) }),
          6,
          10,
          { { 0, "High Floor Tom" }, { 6, "Side Stick" }, { 27, "Cabasa" }, { 40, "High Q (GM2)" }, { 53, "Open Surdo (GM2)" } } },
        { "gm_standard", 4, { 42, 82, 44 }, 0, 10, { { 0, "Closed Hi-Hat" }, { 1, "Shaker (GM2)" }, { 2, "Pedal Hi-Hat" } } },
        { "bitwig_drum_machine_acoustic", 2, span (40, 47), 4, 1, { { 0, "Ride" }, { 4, "Tom 1" }, { 7, "Tom 4" } } },
        { "bitwig_drum_machine_acoustic", 3, span (40, 47), 3, 1, { { 3, "Crash" } } },
        { "bitwig_acoustic_ludwig_2",
          4,
          { 38, 39, 46, 47, 48, 50 },
          0,
          1,
          { { 0, "HH Closed" }, { 3, "HH Foot" }, { 5, "Shaker Ananas" } } },
        { "bitwig_legend_808_normal",
          3,
          join ({ span (41, 43), span (45, 55) }),
          5,
          1,
          { { 0, "Clap 01 accent" }, { 5, "Cowbell" }, { 13, "Tom 4" } } },
        { "bitwig_legend_909_multi",
          1,
          { 37, 49, 41, 42 },
          0,
          1,
          { { 0, "909 Snare" }, { 1, "909 Snare 2" }, { 2, "909 Clap" }, { 3, "909 Rim" } } },
        { "multi_channel", 0, { 60 }, 0, 1, { { 0, "Ch 1" } } },
        { "multi_channel", 3, { 60 }, 0, 4, { { 0, "Ch 4" } } },
        { "multi_channel", 5, { 60 }, 0, 6, { { 0, "Ch 6" } } },
        { "tr8s", 3, { 43, 41, 47, 45, 50, 48, 37, 56, 39, 54, 49, 61, 51, 63 }, 6, 10, { { 6, "Rimshot" }, { 13, "Ride Cymbal ALT" } } },
        { "tr8s", 5, { 46, 55 }, 0, 10, { { 0, "Open Hi-Hat" }, { 1, "Open Hi-Hat ALT" } } },
        { "boom_chick", 3, { 43, 41, 45, 61, 48, 47, 50, 60 }, 4, 10, { { 4, "Drum 2" }, { 7, "Drum 2 (alias)" } } },
        { "uvi_beatbox",
          0,
          join ({ { 36, 35 }, span (12, 29) }),
          0,
          1,
          { { 2, "Bass Drum pitched C-1" }, { 19, "Bass Drum pitched F0" } } },
        { "uvi_beatbox", 5, { 46 }, 0, 1, { { 0, "Open Hi-Hat" } } },
        { "playbeat", 5, span (36, 43), 5, 1, { { 0, "Track 1" }, { 7, "Track 8" } } },
        { "atlas_2", 1, span (36, 99), 1, 1, { { 0, "Pad 1" }, { 63, "Pad 64" } } },
        { "drumcomputer", 5, { 32, 38, 40, 43, 45, 47, 50, 52 }, 5, 1, { { 0, "Engine 1" }, { 7, "Engine 8" } } },
        { "triaz", 4, span (36, 47), 4, 1, { { 11, "Drum Channel 12" } } },
        { "gforce_dmx",
          3,
          { 41, 43, 45, 47, 48, 50, 49, 51, 52, 37, 53, 54, 39, 55, 56 },
          6,
          1,
          { { 6, "Cymbal pad 3" }, { 14, "Percussion 2 pad 2" } } },
        { "elektron", 3, { 60 }, 0, 4, { { 0, "Track 4 base note" } } },
        { "uvi_falcon_drums", 3, { 39, 49, 51, 55 }, 1, 1, { { 1, "Cymbal key 49" } } },
        { "microtonic", 4, span (36, 43), 5, 1, { { 5, "Drum Channel 6" } } },
        { "microtonic", 5, span (36, 43), 7, 1, { { 7, "Drum Channel 8" } } },
        { "myth_rhythm", 5, span (60, 75), 5, 1, { { 0, "Cell 1" }, { 15, "Cell 16" } } },
        { "baby_audio_tekno", 3, join ({ span (43, 53), span (67, 77) }), 3, 1, { { 3, "Rimshot" }, { 21, "Crash (upper)" } } },
        { "cherry_audio_kr55c", 3, { 43, 45, 40, 41, 37, 39, 52, 49 }, 4, 1, { { 4, "Rim Shot" }, { 7, "Cymbal" } } },
    };

    const auto profiles = loadFactoryProfiles();
    for (const auto& c : cases)
    {
        // Row numbers here are indexes into rowCodes, so 3 traces as D2 and 5 as OH.
        SCOPED_TRACE (juce::String (c.id) + " " + rowCodes[c.row]);
        const auto* profile = findProfile (profiles, c.id);
        ASSERT_NE (profile, nullptr);
        const auto& mapping = profile->instruments.at (c.row);

        std::vector<int> notes;
        for (const auto& variant : mapping.variants)
            notes.push_back (variant.note);
        // Compared as vectors, so the stored order of the variants matters, not only which notes
        // are present.
        EXPECT_EQ (notes, c.notes);
        EXPECT_EQ (mapping.defaultIndex, c.defaultIndex);
        EXPECT_EQ (mapping.channel, c.channel);
        for (const auto& [position, label] : c.labels)
            EXPECT_EQ (mapping.variants.at (position).label, label) << "position " << position;
    }
}

// Parses the list once and reads profiles from that same var, so every label and default can be
// matched against the JSON it came from.
TEST (FactoryProfiles, LabelsAndDefaultsComeFromTheResource)
{
    const auto list = factoryList();
    const auto profiles = readFactoryProfiles (list);
    // The loop below indexes the list with the profile's position, which holds only if reading
    // keeps every element in resource order.
    ASSERT_EQ ((int) profiles.size(), list.size());

    for (size_t i = 0; i < profiles.size(); ++i)
    {
        for (const auto& [row, mapping] : profiles[i].instruments)
        {
            SCOPED_TRACE (profiles[i].id + " " + rowCodes[row]);
            const auto labels = list[(int) i]["instruments"][rowCodes[row]]["labels"];
            ASSERT_EQ (labels.size(), (int) mapping.variants.size());

            for (size_t k = 0; k < mapping.variants.size(); ++k)
            {
                const auto& variant = mapping.variants[k];
                EXPECT_EQ (variant.label, labels[(int) k].toString().toStdString());
                // JUCE's note name with sharps, the octave and middle C as octave 3, such as "C3"
                // for note 60; a stored label must never be just this generated name.
                EXPECT_NE (variant.label, juce::MidiMessage::getMidiNoteName (variant.note, true, true, 3).toStdString());
                // Exactly one variant per row is marked default, the one at defaultIndex.
                EXPECT_EQ (variant.isDefault, (int) k == mapping.defaultIndex);
            }
        }
    }
}

TEST (FactoryProfiles, DescriptionsGivenAsExamplesAreKeptWordForWord)
{
    const auto profiles = loadFactoryProfiles();
    // The result is dereferenced without a null check, so both ids must exist.
    EXPECT_EQ (findProfile (profiles, "multi_channel")->description,
               "User-defined routing: note 60 on separate MIDI channels 1-6. Configure one receiving instrument per channel; "
               "this generic template has no fixed alternate sound map.");
    EXPECT_EQ (findProfile (profiles, "xo")->description,
               "All 8 sample slots in the chromatic MIDI 36-43 mapping. Each slot can contain any sample; the loaded kit "
               "determines its drum type.");
}

// Each profile is written with profileJsonText, parsed again, read with fromVar and compared in
// full, including the computed revision.
TEST (FactoryProfiles, EveryKitSurvivesTheWrittenForm)
{
    for (const auto& profile : loadFactoryProfiles())
    {
        SCOPED_TRACE (profile.id);
        const auto text = profileJsonText (profile);
        auto reread = DeviceProfile::fromVar (zavrok::parseJsonSafely (text));
        // Copied from the source before comparing, so equality does not depend on the written form
        // carrying this flag.
        reread.legacyFactory = profile.legacyFactory;

        EXPECT_EQ (reread, profile);
        EXPECT_EQ (reread.computeRevision(), profile.computeRevision());
    }
}

TEST (FactoryProfiles, ReadingAListIsLenient)
{
    // A void var and a single object (not an array) both yield an empty list rather than an error.
    EXPECT_TRUE (readFactoryProfiles (juce::var()).empty());
    EXPECT_TRUE (readFactoryProfiles (zavrok::parseJsonSafely (R"({"id":"gm_standard"})")).empty());

    // Duplicate ids are kept, the number 1 counts as true, the non-object 7 still becomes a
    // profile with an empty id, and a missing flag reads as false.
    const auto profiles = readFactoryProfiles (zavrok::parseJsonSafely (
        R"([{"id":"a","legacy_factory":true},{"id":"a","legacy_factory":false},{"id":"b","legacy_factory":1},7,{"id":"c"}])"));
    ASSERT_EQ (profiles.size(), 5u);

    const std::vector<std::pair<juce::String, bool>> expected {
        { "a", true }, { "a", false }, { "b", true }, { "", false }, { "c", false }
    };
    for (size_t i = 0; i < profiles.size(); ++i)
    {
        EXPECT_EQ (profiles[i].id, expected[i].first);
        EXPECT_EQ (profiles[i].legacyFactory, expected[i].second);
        // Every profile read from a list is marked as a factory profile, whatever its content.
        EXPECT_TRUE (profiles[i].isFactory);
    }
}

TEST (FactoryProfiles, LegacyNoteMapsCoverSeventeenKits)
{
    const auto& maps = getLegacyFactoryNoteMaps();
    // The same address on a second call shows that one stored map is returned each time, not a
    // fresh copy.
    EXPECT_EQ (&maps, &getLegacyFactoryNoteMaps());
    ASSERT_EQ (maps.size(), 17u);

    // The old General MIDI lists are the fallback sounds of the drum tables.
    const auto& gm = maps.at ("gm_standard");
    // The legacy General MIDI lists must equal the note choices of Dravo::instrumentNoteChoices,
    // row by row and in order.
    for (int row = 0; row < Dravo::numInstrumentRows; ++row)
    {
        std::vector<int> fallback;
        for (const auto& choice : Dravo::instrumentNoteChoices.at (row))
            fallback.push_back (choice.note);
        EXPECT_EQ (gm[(size_t) row], fallback) << rowCodes[row];
    }

    struct Case
    {
        const char* id;
        int row;
        std::vector<int> notes;
    };
    const Case cases[] = {
        { "tr8s", 5, { 46, 58 } },
        { "tr8s", 3, { 37, 56, 39, 54, 49, 61, 51, 63 } },
        { "multi_channel", 2, { 60 } },
        { "uvi_beatbox", 3, { 49, 51, 37, 56 } },
        { "playbeat", 4, { 40, 52 } },
        { "drumcomputer", 0, { 24 } },
        { "drumcomputer", 5, { 29 } },
        { "gforce_dmx", 2, { 41, 43, 45 } },
        { "uvi_falcon_drums", 3, { 49, 51, 55 } },
        { "microtonic", 4, { 41, 42 } },
        { "myth_rhythm", 0, span (60, 75) },
        { "myth_rhythm", 5, span (60, 75) },
        { "baby_audio_tekno", 3, { 46, 49, 50, 51, 52, 53 } },
        { "cherry_audio_kr55c", 2, { 43, 45, 40, 41 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " " + rowCodes[c.row]);
        // ASSERT first so that at() below is never called with an id the map lacks.
        ASSERT_EQ (maps.count (c.id), 1u);
        EXPECT_EQ (maps.at (c.id)[(size_t) c.row], c.notes);
    }

    // The current TR-8S kit offers 55 where the old release had 58.
    const auto profiles = loadFactoryProfiles();
    // The current OH row holds 55 at position 1, while the legacy map above holds 58 there.
    EXPECT_EQ (findProfile (profiles, "tr8s")->instruments.at (5).variants.at (1).note, 55);

    // Every legacy map id must still be a current kit that is not itself a legacy kit, and no row
    // list may be empty.
    for (const auto& [id, lists] : maps)
    {
        SCOPED_TRACE (id);
        const auto* profile = findProfile (profiles, id);
        ASSERT_NE (profile, nullptr);
        EXPECT_FALSE (profile->legacyFactory);
        for (const auto& list : lists)
            EXPECT_FALSE (list.empty());
    }
}

// Ids starting with bitwig_ have no legacy note map; the checks below show that lookup is exact,
// so case, a trailing space or a file suffix all miss.
TEST (FactoryProfiles, LegacyNoteMapsKnowNoOtherIds)
{
    const auto& maps = getLegacyFactoryNoteMaps();
    for (const auto& profile : loadFactoryProfiles())
    {
        if (! profile.id.startsWith ("bitwig_"))
            continue;
        EXPECT_EQ (maps.count (profile.id), 0u) << profile.id;
    }

    for (const char* id : { "user_0123456789abcdef0123456789abcdef", "", "GM_STANDARD", "gm_standard ", "tr8s.json" })
        EXPECT_EQ (maps.count (id), 0u) << id;
}
