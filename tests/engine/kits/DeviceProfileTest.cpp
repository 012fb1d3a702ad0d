/*
 * Tests reading and writing device profiles. DeviceProfile::fromVar converts parsed JSON leniently
 * into rows keyed by pattern-row index, each with note variants, labels, a default index and a
 * channel. toVar and profileJsonText write a profile back out, and computeRevision yields a
 * 64-hex-digit revision that tracks written values only. The helpers parse text with
 * zavrok::parseJsonSafely and wrap a single BD row, so each case supplies only the row's fields.
 * The cases pin conversions, clamps and defaults for odd input, the exact bytes written, lossless
 * round trips, and which edits change the revision.
 */
#include "engine/kits/DeviceProfile.h"

#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace DeviceProfiles;

namespace
{
juce::var json (const juce::String& text)
{
    // A failed parse is reported together with the offending text, but the void value is still
    // returned, so the test goes on and reads an empty profile.
    auto value = zavrok::parseJsonSafely (text);
    EXPECT_FALSE (value.isVoid()) << text;
    return value;
}

DeviceProfile read (const juce::String& text) { return DeviceProfile::fromVar (json (text)); }

// A profile whose only row is BD, given as the JSON text of that row.
DeviceProfile readKickRow (const juce::String& rowFields, const juce::String& topLevelFields = {})
{
    // For example, rowFields "\"notes\":[36]" with top-level "\"global_channel\":10" gives
    // {"global_channel":10,"instruments":{"BD":{"notes":[36]}}}. The comma is added only when
    // top-level fields are present. BD is read into row 0.
    return read ("{" + topLevelFields + (topLevelFields.isEmpty() ? "" : ",") + "\"instruments\":{\"BD\":{" + rowFields + "}}}");
}

std::vector<int> notesOf (const InstrumentMapping& mapping)
{
    std::vector<int> notes;
    for (const auto& variant : mapping.variants)
        notes.push_back (variant.note);
    return notes;
}

std::vector<std::string> labelsOf (const InstrumentMapping& mapping)
{
    std::vector<std::string> labels;
    for (const auto& variant : mapping.variants)
        labels.push_back (variant.label);
    return labels;
}

std::vector<bool> defaultFlagsOf (const InstrumentMapping& mapping)
{
    std::vector<bool> flags;
    for (const auto& variant : mapping.variants)
        flags.push_back (variant.isDefault);
    return flags;
}

// Names come back in the object's property order, which lets tests check the order in which
// members are written.
juce::StringArray memberNames (const juce::var& object)
{
    juce::StringArray names;
    if (auto* dynamicObject = object.getDynamicObject())
        for (const auto& property : dynamicObject->getProperties())
            names.add (property.name.toString());
    return names;
}

// Golden texts are written with plain line ends here; the profile text has CR LF.
juce::String withCrLf (const char* text) { return juce::String::fromUTF8 (text).replace ("\n", "\r\n"); }

const std::string drumEmoji = "\xf0\x9f\xa5\x81"; // U+1F941

// Row 0 has two variants and default index 1 with channel 0, which is written as 1. Row 5 has no
// variants, default index 7 and channel 20, which is written as 16. Row 9 has no code and is left
// out of the written text.
DeviceProfile goldenProfile()
{
    DeviceProfile profile;
    profile.id = "user_1";
    profile.name = "Kit \"A\"";
    profile.vendor = juce::String::fromUTF8 ("Caf\xc3\xa9");
    profile.description = "Line 1\nLine 2";
    profile.instruments[0] = { { { 36, "Kick", false }, { 35, "Drum " + drumEmoji, true } }, 1, 0 };
    profile.instruments[5] = { {}, 7, 20 };
    profile.instruments[9] = { { { 1, "not a row", true } }, 0, 1 };
    return profile;
}
} // namespace

TEST (DeviceProfileJson, MissingLabelsBecomeNoteNames)
{
    struct Case
    {
        const char* row;
        std::vector<std::string> labels;
    };
    // Missing labels become note names with 60 as C3, so 0 is C-2 and 127 is G8. Notes outside
    // 0–127 get an empty label, a labels value that is not an array is ignored, extra labels are
    // dropped, a number becomes its text, and an explicit empty string is kept.
    const Case cases[] = {
        { R"("notes":[36,35])", { "C1", "B0" } },
        { R"("notes":[36,35],"labels":["Kick"])", { "Kick", "B0" } },
        { R"("notes":[60,0,127,61],"labels":"Kick")", { "C3", "C-2", "G8", "C#3" } },
        { R"("notes":[200,-1,128])", { "", "", "" } },
        { R"("notes":[36],"labels":["Kick","Extra"])", { "Kick" } },
        { R"("notes":[36,38],"labels":[5,""])", { "5", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const auto profile = readKickRow (c.row);
        ASSERT_EQ (profile.instruments.count (0), 1u);
        EXPECT_EQ (labelsOf (profile.instruments.at (0)), c.labels);
    }
}

TEST (DeviceProfileJson, DefaultIndexIsKeptAsReadAndMarksOneVariant)
{
    struct Case
    {
        const char* row;
        int defaultIndex;
        std::vector<bool> flags;
    };
    // A missing index reads as 0. Strings and fractions are converted ("1" and 1.9 both give 1),
    // and out-of-range values are kept as read but flag no variant.
    const Case cases[] = {
        { R"("notes":[36,35])", 0, { true, false } },
        { R"("notes":[36,35],"default_index":1)", 1, { false, true } },
        { R"("notes":[36,35],"default_index":5)", 5, { false, false } },
        { R"("notes":[36,35],"default_index":-1)", -1, { false, false } },
        { R"("notes":[36,35],"default_index":"1")", 1, { false, true } },
        { R"("notes":[36,35],"default_index":1.9)", 1, { false, true } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        const auto profile = readKickRow (c.row);
        const auto& mapping = profile.instruments.at (0);
        EXPECT_EQ (mapping.defaultIndex, c.defaultIndex);
        EXPECT_EQ (defaultFlagsOf (mapping), c.flags);
        EXPECT_EQ ((int) profile.toVar()["instruments"]["BD"]["default_index"], c.defaultIndex);
    }

    // An index outside the list is part of what the revision guards.
    EXPECT_NE (readKickRow (R"("notes":[36,35],"default_index":5)").computeRevision(),
               readKickRow (R"("notes":[36,35],"default_index":0)").computeRevision());
}

TEST (DeviceProfileJson, ChannelsClampAndFallBackToTheGlobalChannel)
{
    struct Case
    {
        const char* topLevel;
        const char* row;
        int channel;
    };
    // A row channel of 1–16 is used as is, and one above 16 clamps to 16. A row channel of 0, a
    // negative one or null falls back to the global channel, which is itself clamped to 1–16 and
    // defaults to 1. For example, global 5 with row -3 gives 5, and global 12 with row 3 gives 3.
    const Case cases[] = {
        { "", R"("notes":[36])", 1 },
        { R"("global_channel":10)", R"("notes":[36],"channel":0)", 10 },
        { "", R"("notes":[36],"channel":99)", 16 },
        { R"("global_channel":0)", R"("notes":[36])", 1 },
        { R"("global_channel":99)", R"("notes":[36])", 16 },
        { R"("global_channel":-4)", R"("notes":[36])", 1 },
        { R"("global_channel":5)", R"("notes":[36],"channel":-3)", 5 },
        { R"("global_channel":12)", R"("notes":[36],"channel":3)", 3 },
        { R"("global_channel":"7")", R"("notes":[36])", 7 },
        { "", R"("notes":[36],"channel":16)", 16 },
        { R"("global_channel":9)", R"("notes":[36],"channel":null)", 9 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.topLevel) + " / " + c.row);
        const auto profile = readKickRow (c.row, c.topLevel);
        EXPECT_EQ (profile.instruments.at (0).channel, c.channel);
        EXPECT_EQ ((int) profile.toVar()["instruments"]["BD"]["channel"], c.channel);
    }
}

TEST (DeviceProfileJson, TheGlobalChannelIsNeverWrittenButReachesTheRows)
{
    // BD has no channel, so it takes the global 10, while SN keeps its own 2. Only the resolved
    // per-row values are written.
    const auto profile = read (R"({"id":"k","global_channel":10,"instruments":{"BD":{"notes":[36]},"SN":{"notes":[38],"channel":2}}})");
    const auto written = profile.toVar();

    EXPECT_EQ (memberNames (written), juce::StringArray ({ "id", "name", "vendor", "description", "instruments" }));
    EXPECT_EQ ((int) written["instruments"]["BD"]["channel"], 10);
    EXPECT_EQ ((int) written["instruments"]["SN"]["channel"], 2);
    EXPECT_EQ (memberNames (written["instruments"]["BD"]), juce::StringArray ({ "notes", "labels", "default_index", "channel" }));
    EXPECT_FALSE (profileJsonText (profile).contains ("global_channel"));
}

TEST (DeviceProfileJson, RowKeysGoThroughThePatternTokens)
{
    struct Case
    {
        const char* instruments;
        std::vector<int> rows;
        std::vector<int> firstNotes;
        const char* writtenKeys;
    };
    // CL and SN both read into row 1, which is written under SN, and LT reads into row 2, which is
    // written as D1. Rows come out in ascending index order whatever the key order. Keys match
    // exactly, so a lowercase, space-padded or unknown code yields no row.
    const Case cases[] = {
        // A later key for the same row replaces an earlier one, alias or not.
        { R"("CL":{"notes":[39]},"SN":{"notes":[38]})", { 1 }, { 38 }, "SN" },
        { R"("SN":{"notes":[38]},"CL":{"notes":[39]})", { 1 }, { 39 }, "SN" },
        { R"("LT":{"notes":[41]},"OH":{"notes":[46]},"BD":{"notes":[36]})", { 0, 2, 5 }, { 36, 41, 46 }, "BD,D1,OH" },
        { R"("bd":{"notes":[36]},"KICK":{"notes":[36]},"XX":{"notes":[1]}," BD":{"notes":[2]})", {}, {}, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.instruments);
        const auto profile = read (juce::String ("{\"instruments\":{") + c.instruments + "}}");

        std::vector<int> rows, firstNotes;
        for (const auto& [row, mapping] : profile.instruments)
        {
            rows.push_back (row);
            firstNotes.push_back (mapping.variants.front().note);
        }
        EXPECT_EQ (rows, c.rows);
        EXPECT_EQ (firstNotes, c.firstNotes);
        EXPECT_EQ (memberNames (profile.toVar()["instruments"]).joinIntoString (","), c.writtenKeys);
    }
}

TEST (DeviceProfileJson, NotesAreKeptAsReadAndOnlyConverted)
{
    // Notes get no range check. "38" gives 38, 36.9 truncates to 36, 1e300 saturates to the int
    // maximum, and true gives 1. Rereading the written text gives the same values back.
    const auto profile = readKickRow (R"("notes":[200,-5,"38",36.9,1e300,true])");
    const std::vector<int> expected { 200, -5, 38, 36, std::numeric_limits<int>::max(), 1 };
    EXPECT_EQ (notesOf (profile.instruments.at (0)), expected);

    const auto reread = DeviceProfile::fromVar (json (profileJsonText (profile)));
    EXPECT_EQ (notesOf (reread.instruments.at (0)), expected);
}

TEST (DeviceProfileJson, TextsAreConvertedFromAnyValue)
{
    // Numbers become their text, while objects and arrays become empty strings. A profile read
    // from an empty object equals a default-constructed one.
    const auto profile = read (R"({"id":42,"name":1.5,"vendor":{"a":1},"description":[1,2]})");
    EXPECT_EQ (profile.id, "42");
    EXPECT_EQ (profile.name, "1.5");
    EXPECT_EQ (profile.vendor, "");
    EXPECT_EQ (profile.description, "");

    const auto missing = read ("{}");
    EXPECT_EQ (missing, DeviceProfile());
}

TEST (DeviceProfileJson, ValuesThatAreNotObjectsGiveEmptyProfiles)
{
    juce::Array<juce::var> array;
    array.add (1);
    // The string value holds JSON text that is not parsed. Every non-object value gives an empty
    // profile with isFactory true and legacyFactory false.
    const juce::var values[] = { juce::var(), juce::var (42), juce::var ("{\"id\":\"x\"}"), juce::var (true), juce::var (array) };

    for (const auto& value : values)
    {
        SCOPED_TRACE (juce::JSON::toString (value, true));
        const auto profile = DeviceProfile::fromVar (value);
        EXPECT_EQ (profile, DeviceProfile());
        EXPECT_TRUE (profile.isFactory);
        EXPECT_FALSE (profile.legacyFactory);
    }
}

TEST (DeviceProfileJson, UnusableRowsGiveMappingsWithoutVariants)
{
    struct Case
    {
        const char* text;
        size_t numMappings;
    };
    // An instruments value that is not an object gives no rows. A row under a known code whose
    // value is not an object, whose notes are not an array, or whose notes are empty still yields
    // a mapping with no variants, default index 0 and channel 1.
    const Case cases[] = {
        { R"({"instruments":[{"notes":[36]}]})", 0 },
        { R"({"instruments":"BD"})", 0 },
        { R"({"instruments":{"BD":5}})", 1 },
        { R"({"instruments":{"BD":[36,38]}})", 1 },
        { R"({"instruments":{"BD":{"notes":"36"}}})", 1 },
        { R"({"instruments":{"BD":{"notes":{"0":36}}}})", 1 },
        { R"({"instruments":{"BD":{"notes":[]}}})", 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto profile = read (c.text);
        ASSERT_EQ (profile.instruments.size(), c.numMappings);
        if (c.numMappings == 0)
            continue;

        const auto& mapping = profile.instruments.at (0);
        EXPECT_TRUE (mapping.variants.empty());
        EXPECT_EQ (mapping.defaultIndex, 0);
        EXPECT_EQ (mapping.channel, 1);

        // Such a row is still written, with empty notes and labels arrays.
        const auto row = profile.toVar()["instruments"]["BD"];
        ASSERT_TRUE (row["notes"].isArray());
        ASSERT_TRUE (row["labels"].isArray());
        EXPECT_EQ (row["notes"].size(), 0);
        EXPECT_EQ (row["labels"].size(), 0);
    }
}

TEST (DeviceProfileJson, DeepOrBrokenValuesReadLeniently)
{
    // Arrays nested 200 deep: as a note they read as 0, as a label as empty, and as the channel as
    // the default 1. Note 38 still gets its generated name D1, so one bad element does not spoil
    // its neighbours.
    const auto deep = juce::String::repeatedString ("[", 200) + juce::String::repeatedString ("]", 200);
    const auto profile = readKickRow ("\"notes\":[" + deep + ",38],\"labels\":[" + deep + "],\"channel\":" + deep);
    const auto& mapping = profile.instruments.at (0);

    EXPECT_EQ (notesOf (mapping), (std::vector<int> { 0, 38 }));
    EXPECT_EQ (labelsOf (mapping), (std::vector<std::string> { "", "D1" }));
    EXPECT_EQ (mapping.channel, 1);

    // Bytes that are not UTF-8 reach the reader as replacement characters and are written as such.
    const char bytes[] = "{\"name\":\"\xff\xfeKit\",\"instruments\":{\"BD\":{\"notes\":[36],\"labels\":[\"\xc3\"]}}}";
    const auto odd = DeviceProfile::fromVar (json (zavrok::utf8ToString (bytes, sizeof (bytes) - 1)));
    EXPECT_EQ (odd.name, juce::String::fromUTF8 ("\xef\xbf\xbd\xef\xbf\xbdKit"));
    EXPECT_EQ (odd.instruments.at (0).variants[0].label, "\xef\xbf\xbd");
    EXPECT_TRUE (profileJsonText (odd).contains ("\"\\ufffd\\ufffdKit\""));
}

TEST (DeviceProfileJson, WrittenTextIsByteExact)
{
    const auto expected = withCrLf (R"({
  "id": "user_1",
  "name": "Kit \"A\"",
  "vendor": "Caf\u00e9",
  "description": "Line 1\nLine 2",
  "instruments": {
    "BD": {
      "notes": [
        36,
        35
      ],
      "labels": [
        "Kick",
        "Drum \ud83e\udd41"
      ],
      "default_index": 1,
      "channel": 1
    },
    "OH": {
      "notes": [],
      "labels": [],
      "default_index": 7,
      "channel": 16
    }
  }
})");

    const auto profile = goldenProfile();
    EXPECT_EQ (profileJsonText (profile), expected);
    // The revision is pinned as a literal, so any change to the written form or to how the
    // revision is computed breaks this check.
    EXPECT_EQ (profile.computeRevision(), "6af27b868b8cc0661f89cb202c9a9668bd6365129b4ee65177acf0f763c44c44");

    const auto emptyExpected = withCrLf (R"({
  "id": "",
  "name": "",
  "vendor": "",
  "description": "",
  "instruments": {
  }
})");
    // Even an empty instruments object is written across two lines.
    EXPECT_EQ (profileJsonText (DeviceProfile()), emptyExpected);
    EXPECT_EQ (DeviceProfile().computeRevision(), "c1b594a5b2cb99d1401769153515b986637a10a28542795a648a5fd23e4da524");
}

TEST (DeviceProfileJson, RoundTripKeepsEveryWrittenValue)
{
    auto profile = goldenProfile();
    // Only values that survive writing are kept, so the reread profile can be compared with
    // operator== as a whole.
    profile.instruments.erase (9); // rows without a code are not written
    profile.instruments[5].channel = 16; // channels are written clamped
    profile.instruments[0].channel = 1;
    profile.name = juce::String::fromUTF8 ("Kit \xe2\x80\x94 ") + juce::String::fromUTF8 (drumEmoji.c_str());

    // Writing the reread profile must give the same text byte for byte, and the same revision.
    const auto text = profileJsonText (profile);
    const auto reread = DeviceProfile::fromVar (json (text));

    EXPECT_EQ (reread, profile);
    EXPECT_EQ (reread.instruments.at (0).variants[1].label, "Drum " + drumEmoji);
    EXPECT_EQ (profileJsonText (reread), text);
    EXPECT_EQ (reread.computeRevision(), profile.computeRevision());
}

TEST (DeviceProfileJson, SurrogateEscapesReadAsOneCharacter)
{
    const auto profile
        = read (R"({"name":"\ud83e\udd41","instruments":{"BD":{"notes":[36,38],"labels":["\ud83e\udd41 Kick","\ud800 lone"]}}})");
    // An escaped surrogate pair reads as one four-byte UTF-8 character, while a lone high
    // surrogate becomes a replacement character.
    EXPECT_EQ (profile.name.toStdString(), drumEmoji);
    EXPECT_EQ (profile.instruments.at (0).variants[0].label, drumEmoji + " Kick");
    EXPECT_EQ (profile.instruments.at (0).variants[1].label, "\xef\xbf\xbd lone");
}

TEST (DeviceProfileRevision, FollowsEveryWrittenValueAndNothingElse)
{
    const auto base = read (R"({"id":"k","name":"Kit","vendor":"V","description":"D",
        "instruments":{"BD":{"notes":[36,35],"labels":["Kick","Low"],"default_index":0,"channel":10}}})");
    // The revision is 64 lowercase hex digits.
    const auto baseRevision = base.computeRevision();

    EXPECT_EQ (baseRevision.length(), 64);
    EXPECT_TRUE (baseRevision.containsOnly ("0123456789abcdef"));

    struct Change
    {
        const char* what;
        std::function<void (DeviceProfile&)> apply;
        bool changesRevision;
    };
    // The factory flags, rows without a code and the isDefault flags are not written, so they
    // leave the revision alone. Channel 20 is written as 16, which differs from 10, so it does
    // change it.
    const Change changes[] = {
        { "isFactory", [] (DeviceProfile& p) { p.isFactory = false; }, false },
        { "legacyFactory", [] (DeviceProfile& p) { p.legacyFactory = true; }, false },
        { "channel 10 to 20, written as 16", [] (DeviceProfile& p) { p.instruments[0].channel = 20; }, true },
        { "a row without a code", [] (DeviceProfile& p) { p.instruments[6] = {}; }, false },
        { "variant order", [] (DeviceProfile& p) { std::swap (p.instruments[0].variants[0], p.instruments[0].variants[1]); }, true },
        { "default flag only", [] (DeviceProfile& p) { p.instruments[0].variants[1].isDefault = true; }, false },
        { "id", [] (DeviceProfile& p) { p.id = "k2"; }, true },
        { "name", [] (DeviceProfile& p) { p.name = "Kit "; }, true },
        { "vendor", [] (DeviceProfile& p) { p.vendor = "v"; }, true },
        { "description", [] (DeviceProfile& p) { p.description = {}; }, true },
        { "label", [] (DeviceProfile& p) { p.instruments[0].variants[0].label = "kick"; }, true },
        { "note", [] (DeviceProfile& p) { p.instruments[0].variants[0].note = 37; }, true },
        { "default index", [] (DeviceProfile& p) { p.instruments[0].defaultIndex = 1; }, true },
        { "another row", [] (DeviceProfile& p) { p.instruments[1] = {}; }, true },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        auto changed = base;
        change.apply (changed);
        EXPECT_EQ (changed.computeRevision() != baseRevision, change.changesRevision);
    }

    // Channels are written clamped, so 0 and 1 are the same written value.
    auto channelZero = base, channelOne = base;
    channelZero.instruments[0].channel = 0;
    channelOne.instruments[0].channel = 1;
    EXPECT_EQ (channelZero.computeRevision(), channelOne.computeRevision());
}

TEST (DeviceProfileJson, ReadingUnderAChosenIdMakesAUserProfile)
{
    const auto object = json (R"({"id":"gm_standard","name":"Copy","instruments":{"SN":{"notes":[38]}}})");
    // The chosen id replaces the one in the object, and the profile is marked as neither factory
    // nor legacy factory. The rest is read as usual: SN into row 1.
    const auto profile = profileFromVarWithId (object, "user_0123456789abcdef0123456789abcdef");

    EXPECT_EQ (profile.id, "user_0123456789abcdef0123456789abcdef");
    EXPECT_EQ (profile.name, "Copy");
    EXPECT_FALSE (profile.isFactory);
    EXPECT_FALSE (profile.legacyFactory);
    EXPECT_EQ (notesOf (profile.instruments.at (1)), std::vector<int> { 38 });
    EXPECT_EQ (object["id"].toString(), "gm_standard"); // the caller's object is left alone

    // A void value still gives a profile carrying the chosen id, with no rows and isFactory false.
    const auto fromNothing = profileFromVarWithId (juce::var(), "user_x");
    EXPECT_EQ (fromNothing.id, "user_x");
    EXPECT_TRUE (fromNothing.instruments.empty());
    EXPECT_FALSE (fromNothing.isFactory);
}
