/*
 * Tests the profile validator by feeding it JSON text. Helpers build a valid six-row profile in
 * which the BD row or the top-level members can be swapped out, parse it with parseJsonSafely, run
 * validateProfileVar and flatten the findings into (path, message) pairs, so a whole list of
 * findings can be compared in order. The tests check three things: valid and factory profiles give
 * no findings, each malformed input gives exactly the listed findings in the listed order, and the
 * result objects, entry objects and revision strings have a fixed shape.
 */
#include "engine/kits/FactoryProfiles.h"
#include "engine/kits/ProfileValidator.h"

#include "kit/platform/SafeJson.h"

#include <gtest/gtest.h>

using namespace DeviceProfiles;

namespace
{
// Arguments are pasted in as raw JSON, not quoted, so a caller can pass fractions like "0.0",
// negative numbers or wrong types; the defaults give two notes, two matching labels, default index
// 0 and channel 10.
juce::String validRow (const juce::String& notes = "[36, 35]", const juce::String& labels = R"(["Kick", "Kick 2"])",
                       const juce::String& defaultIndex = "0", const juce::String& channel = "10")
{
    return R"({"notes": )" + notes + R"(, "labels": )" + labels + R"(, "default_index": )" + defaultIndex + R"(, "channel": )" + channel
        + "}";
}

// A valid profile in which one row (BD) or one top-level member can be replaced.
juce::String profileWith (const juce::String& bdRow = validRow(),
                          const juce::String& head = R"("name": "Kit", "vendor": "", "description": "")",
                          const juce::String& extraRows = {})
{
    // Only BD can be replaced, and it comes first; the other five codes always get the default
    // row, so any finding under them would be unexpected.
    juce::String rows = "\"BD\": " + bdRow;
    for (const char* code : { "SN", "D1", "D2", "CH", "OH" })
        rows << ", \"" << code << "\": " << validRow();
    // extraRows goes straight after the last row with no separator, so it must bring its own
    // leading comma, as in ", \"KICK\": {}".
    return "{" + head + ", \"instruments\": {" + rows + extraRows + "}}";
}

// Each case therefore tests the validator on the parsed form of text, as a file would reach it.
std::vector<ProfileValidationError> validate (const juce::String& json) { return validateProfileVar (zavrok::parseJsonSafely (json)); }

// Converting to std::string pairs lets EXPECT_EQ compare the whole ordered list and print both
// sides on a mismatch.
std::vector<std::pair<std::string, std::string>> pairs (const std::vector<ProfileValidationError>& errors)
{
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& e : errors)
        result.emplace_back (e.path.toStdString(), e.message.toStdString());
    return result;
}

using Findings = std::vector<std::pair<std::string, std::string>>;
} // namespace

TEST (ProfileValidator, AcceptsWhatTheWriterProduces)
{
    EXPECT_TRUE (validate (profileWith()).empty());
    // The label " Kick " keeps its spaces and still passes, so labels are not required to be
    // trimmed, unlike the name.
    EXPECT_TRUE (validate (profileWith (validRow ("[36]", R"([" Kick "])"))).empty()) << "labels are measured untrimmed";

    for (const auto& profile : loadFactoryProfiles())
    {
        // The profile id "gm_standard" only decides isActive; the nested "profile" member is what
        // must pass, so everything the entry writer emits for a factory profile must satisfy the
        // validator.
        const auto entry = makeProfileEntryVar (profile, "gm_standard");
        EXPECT_TRUE (validateProfileVar (entry["profile"]).empty()) << profile.id;
    }
}

TEST (ProfileValidator, ReportsEveryFindingWithItsPath)
{
    const std::string notesMessage = "notes must contain 1 to 128 unique MIDI notes from 0 to 127";
    const std::string noteMessage = "MIDI note must be an integer from 0 to 127";
    const std::string uniqueMessage = "MIDI notes must be unique within an instrument";
    const std::string labelsMessage = "labels must contain one entry for each MIDI note";
    const std::string defaultMessage = "default_index must select an available MIDI note";
    const std::string channelMessage = "channel must be an integer from 1 to 16";

    struct Case
    {
        const char* what;
        juce::String json;
        Findings expected;
    };
    // Expected lists are ordered: top-level findings come first ("$", then name, vendor,
    // description, instruments), then the instrument set, then each code in BD to OH order, then
    // unknown keys. An array is not rejected as "not an object" the way 42 is; it reports
    // unsupported fields plus every member it lacks. The "notes" case gives [36, 36, 200, 36.5]:
    // index 1 repeats 36, 200 is out of range and 36.5 is not an integer. Values like "0.0" and
    // "16.0" fail even though they are numerically whole.
    const Case cases[] = {
        { "not an object", "42", { { "$", "Profile must be a JSON object" } } },
        { "an array",
          "[]",
          { { "$", "Profile contains unsupported fields" },
            { "$.name", "name must be a trimmed string from 1 to 256 bytes" },
            { "$.vendor", "vendor must be a string of at most 256 bytes" },
            { "$.description", "description must be a string of at most 2048 bytes" },
            { "$.instruments", "instruments must be an object" } } },
        { "untrimmed name",
          profileWith (validRow(), R"("name": " Kit", "vendor": "", "description": "")"),
          { { "$.name", "name must be a trimmed string from 1 to 256 bytes" } } },
        { "an id",
          profileWith (validRow(), R"("id": "x", "name": "Kit", "vendor": "", "description": "")"),
          { { "$", "Profile contains unsupported fields" } } },
        { "long vendor",
          profileWith (validRow(), R"("name": "Kit", "vendor": ")" + juce::String::repeatedString ("v", 257) + R"(", "description": 3)"),
          { { "$.vendor", "vendor must be a string of at most 256 bytes" },
            { "$.description", "description must be a string of at most 2048 bytes" } } },
        { "empty instruments",
          R"({"name": "Kit", "vendor": "", "description": "", "instruments": {}})",
          { { "$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH" },
            { "$.instruments.BD", "instrument mapping is required" },
            { "$.instruments.SN", "instrument mapping is required" },
            { "$.instruments.D1", "instrument mapping is required" },
            { "$.instruments.D2", "instrument mapping is required" },
            { "$.instruments.CH", "instrument mapping is required" },
            { "$.instruments.OH", "instrument mapping is required" } } },
        { "notes",
          profileWith (validRow ("[36, 36, 200, 36.5]", R"(["a", "b", "c", "d"])")),
          { { "$.instruments.BD.notes[1]", uniqueMessage },
            { "$.instruments.BD.notes[2]", noteMessage },
            { "$.instruments.BD.notes[3]", noteMessage } } },
        { "labels",
          profileWith (validRow ("[36, 35]", R"(["Kick", "  "])")),
          { { "$.instruments.BD.labels[1]", "label must be a non-empty string of at most 256 bytes" } } },
        { "label count", profileWith (validRow ("[36, 35]", R"(["Kick"])")), { { "$.instruments.BD.labels", labelsMessage } } },
        { "default too big",
          profileWith (validRow ("[36, 35]", R"(["a", "b"])", "2")),
          { { "$.instruments.BD.default_index", defaultMessage } } },
        { "default negative",
          profileWith (validRow ("[36, 35]", R"(["a", "b"])", "-1")),
          { { "$.instruments.BD.default_index", defaultMessage } } },
        { "default fraction",
          profileWith (validRow ("[36, 35]", R"(["a", "b"])", "0.0")),
          { { "$.instruments.BD.default_index", defaultMessage } } },
        { "channel 17", profileWith (validRow ("[36]", R"(["a"])", "0", "17")), { { "$.instruments.BD.channel", channelMessage } } },
        { "channel 0", profileWith (validRow ("[36]", R"(["a"])", "0", "0")), { { "$.instruments.BD.channel", channelMessage } } },
        { "channel 16.0", profileWith (validRow ("[36]", R"(["a"])", "0", "16.0")), { { "$.instruments.BD.channel", channelMessage } } },
        { "row not an object", profileWith ("5"), { { "$.instruments.BD", "instrument mapping must be an object" } } },
        { "row an array",
          profileWith ("[]"),
          { { "$.instruments.BD", "instrument mapping contains unsupported fields" },
            { "$.instruments.BD.notes", notesMessage },
            { "$.instruments.BD.labels", labelsMessage },
            { "$.instruments.BD.default_index", defaultMessage },
            { "$.instruments.BD.channel", channelMessage } } },
        { "extra row",
          profileWith (validRow(), R"("name": "Kit", "vendor": "", "description": "")", R"(, "KICK": {})"),
          { { "$.instruments", "instruments must contain exactly BD, SN, D1, D2, CH, and OH" },
            { "$.instruments.KICK", "unsupported instrument key" } } },
    };

    // EXPECT_EQ on the full pair lists fails on a missing, extra or reordered finding alike.
    for (const auto& c : cases)
        EXPECT_EQ (pairs (validate (c.json)), c.expected) << c.what;
}

TEST (ProfileValidator, TooManyNotesGetTheLengthAndRangeFindings)
{
    juce::StringArray notes, labels;
    // There are 129 distinct notes, 0 to 128, with 129 labels, so the label count matches and
    // there are no duplicates. That leaves only the array-length finding and the range finding for
    // note 128.
    for (int i = 0; i < 129; ++i)
    {
        notes.add (juce::String (i));
        labels.add ("\"n\"");
    }
    const auto errors
        = pairs (validate (profileWith (validRow ("[" + notes.joinIntoString (",") + "]", "[" + labels.joinIntoString (",") + "]"))));
    const Findings expected = { { "$.instruments.BD.notes", "notes must contain 1 to 128 unique MIDI notes from 0 to 127" },
                                { "$.instruments.BD.notes[128]", "MIDI note must be an integer from 0 to 127" } };
    EXPECT_EQ (errors, expected);
}

TEST (ProfileValidator, RecordsAndRevisionStrings)
{
    // With allOnOneLine set to true, juce::JSON::toString gives the compact single-line text that
    // the string literals spell out exactly.
    const auto result = juce::JSON::toString (makeValidationResultVar ({ { "$.name", "bad" } }), true);
    EXPECT_EQ (result, R"({"valid": false, "errors": [{"path": "$.name", "message": "bad"}]})");
    EXPECT_EQ (juce::JSON::toString (makeValidationResultVar ({}), true), R"({"valid": true, "errors": []})");

    const auto gm = loadFactoryProfiles().front();
    const auto entry = makeProfileEntryVar (gm, gm.id);
    juce::StringArray keys;
    for (const auto& property : entry.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // The keys are compared in order, so the entry object must insert them as profileId, revision,
    // isFactory, isActive, profile.
    EXPECT_EQ (keys, juce::StringArray ({ "profileId", "revision", "isFactory", "isActive", "profile" }));
    EXPECT_EQ (entry["revision"].toString(), gm.computeRevision());
    EXPECT_TRUE ((bool) entry["isActive"]);
    EXPECT_FALSE (entry["profile"].hasProperty ("id"));
    // isActive is true only when the second argument equals the profile's own id.
    EXPECT_FALSE ((bool) makeProfileEntryVar (gm, "other")["isActive"]);

    // The string is 21 copies of "aB3" plus "f", which is 64 characters of mixed case. Dropping
    // one character (63), adding one (65) or ending in the non-hex 'g' each make it fail.
    const auto hex = juce::String::repeatedString ("aB3", 21) + "f";
    EXPECT_TRUE (isRevisionString (hex));
    EXPECT_FALSE (isRevisionString (hex.dropLastCharacters (1)));
    EXPECT_FALSE (isRevisionString (hex + "0"));
    EXPECT_FALSE (isRevisionString (hex.dropLastCharacters (1) + "g"));
}
