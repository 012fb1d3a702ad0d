// Saved project files in a temporary home: the envelope the window writes and reads back, the
// checks a loaded file passes in order, the list the library shows, names that try to leave the
// projects folder, and files made to break the readers.
#include "views/ProjectFiles.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Sha256.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileJsonTexts.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// The canonical lower-case dashed id written into valid envelopes; the id reader's results are
// compared with it.
constexpr const char* sampleId = "3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6";

// Creates the parent folder first, then writes the text with no byte-order mark and "\n" line
// ends, so the test decides every byte; returns the file so a case can write and name it in one
// expression.
juce::File writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithText (text, false, false, "\n");
    return file;
}

// The description the project library shows for the file: its entry in the window's list.
juce::String listedDescription (const juce::File& file)
{
    // Lists only this file; "(no entry)" stands in when the list yields anything but one entry, so
    // a dropped file fails the comparison instead of reading out of range.
    const auto entries = readProjectList ({ file });
    return entries.size() == 1 ? entries.getReference (0).description : "(no entry)";
}

// A valid envelope's text with one member's JSON replaced (or removed when `json` is null).
juce::String envelopeWith (const char* key, const char* json)
{
    // Members in the order a save writes them; each case changes at most one.
    const std::pair<const char*, const char*> members[] = {
        { "format", "\"zavrok-plugin-project\"" },
        { "version", "2" },
        { "projectId", "\"3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6\"" },
        { "plugin", "\"Dravo\"" },
        { "name", "\"My Song\"" },
        { "description", "\"Verse and chorus\"" },
        { "savedAt", "\"2025-06-01T14:03:07.250+02:00\"" },
        { "project", "{\"sections\":[]}" },
    };
    juce::StringArray parts;
    for (const auto& [name, value] : members)
    {
        // A key that matches no member, such as "", leaves the envelope whole, and a null json
        // drops the member; for ("version", nullptr) the text runs from format straight to
        // projectId.
        const char* chosen = juce::String (name) == key ? json : value;
        if (chosen != nullptr)
            parts.add ("\"" + juce::String (name) + "\":" + chosen);
    }
    return "{" + parts.joinIntoString (",") + "}";
}

// Only the permission bits, in octal, such as "700" for a folder only its owner may open. If stat
// fails, the zeroed struct gives "0".
juce::String permissionsOf (const juce::File& file)
{
    struct stat info
    {};
    ::stat (file.getFullPathName().toRawUTF8(), &info);
    return juce::String::formatted ("%o", (unsigned) (info.st_mode & 0777));
}

// File names alone, so listings compare as text.
juce::StringArray namesOf (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());
    return names;
}
} // namespace

TEST (ProjectFiles, EachEnvelopeFaultIsReportedInOrderAndTheIdReaderIsLenientAboutTheVersion)
{
    // what labels the trace; envelopeError is what readProjectEnvelope returns after a load, ""
    // meaning accepted; idRead is what readProjectIdFromFile returns, "" meaning no id found.
    struct Case
    {
        const char* what;
        juce::String text;
        const char* envelopeError;
        const char* idRead;
    };
    // The id reader is looser than the load: version 2.0 or "2" is refused for loading yet still
    // yields the id, while 3, an overflowing 1e300, a long digit string or a missing version
    // yields none. Faults are reported one at a time in check order, so a blank name still leaves
    // a readable id, and an empty description passes while a missing one does not.
    const Case cases[] = {
        { "a valid envelope", envelopeWith ("", nullptr), "", sampleId },
        { "version 2.0", envelopeWith ("version", "2.0"), "Unsupported project version", sampleId },
        { "version as the string 2", envelopeWith ("version", "\"2\""), "Unsupported project version", sampleId },
        { "version 3", envelopeWith ("version", "3"), "Unsupported project version", "" },
        { "version beyond every integer", envelopeWith ("version", "1e300"), "Unsupported project version", "" },
        { "version as a long digit string", envelopeWith ("version", "\"99999999999999999999\""), "Unsupported project version", "" },
        { "version missing", envelopeWith ("version", nullptr), "Unsupported project version", "" },
        { "an upper-case id", envelopeWith ("projectId", "\"3F2A9C4E-1B7D-4E8F-9A0B-C1D2E3F4A5B6\""), "",
          "3F2A9C4E-1B7D-4E8F-9A0B-C1D2E3F4A5B6" },
        { "an id with spaces around it", envelopeWith ("projectId", "\"  3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6 \""), "", sampleId },
        { "an id with a dash moved", envelopeWith ("projectId", "\"3f2a9c4e1-b7d-4e8f-9a0b-c1d2e3f4a5b6\""),
          "Project ID is missing or invalid", "" },
        { "an id with a letter beyond f", envelopeWith ("projectId", "\"3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5bg\""),
          "Project ID is missing or invalid", "" },
        { "an id as a number", envelopeWith ("projectId", "12"), "Project ID is missing or invalid", "" },
        { "a plugin differing in case", envelopeWith ("plugin", "\"dravo\""), "Project belongs to another plugin", "" },
        { "a format differing in case", envelopeWith ("format", "\"Zavrok-plugin-project\""), "Not an ZAVROK project", "" },
        { "neither format nor version", envelopeWith ("format", nullptr).replace ("\"version\":2,", ""), "Not an ZAVROK project", "" },
        { "a blank name", envelopeWith ("name", "\"   \""), "Project name is missing", sampleId },
        { "an empty description", envelopeWith ("description", "\"\""), "", sampleId },
        { "no description", envelopeWith ("description", nullptr), "Project description is invalid", sampleId },
        { "a timestamp of spaces", envelopeWith ("savedAt", "\"  \""), "Project timestamp is missing", sampleId },
        { "a project that is a list", envelopeWith ("project", "[]"), "Project data is missing", sampleId },
        { "a root that is a list", "[" + envelopeWith ("", nullptr) + "]", "Invalid project file", "" },
        { "text that is no JSON", "format: zavrok", "Invalid project file", "" },
        { "an empty file", "", "Invalid project file", "" },
        { "a byte-order mark first", juce::String::charToString (0xfeff) + envelopeWith ("", nullptr), "", sampleId },
        { "a single-quoted value, as JUCE reads it", envelopeWith ("plugin", "'Dravo'"), "", sampleId },
    };

    DravoTest::TemporaryHome home;
    for (const auto& c : cases)
    {
        // Padded beyond the head that the id reader takes of a large file first.
        for (const bool padded : { false, true })
        {
            // Labels each failure with its case and size.
            SCOPED_TRACE (juce::String (c.what) + (padded ? ", padded to 100 KB" : ""));
            // The padding is trailing spaces after the closing brace, which JSON allows, so both
            // sizes must give the same answers.
            const auto file = writeText (home.folder().getChildFile ("case.json"),
                                         c.text + (padded ? juce::String::repeatedString (" ", 100000) : juce::String()));
            juce::MemoryBlock bytes;
            readProjectFileBytes (file, bytes);
            // The load path: raw bytes, then the parse, then the envelope checks.
            EXPECT_EQ (readProjectEnvelope (parseProjectFileForLoading (bytes)), c.envelopeError);
            EXPECT_EQ (readProjectIdFromFile (file), c.idRead);
        }
    }
}

// The list, the save's search by name and the id reader see what a load of the file finds,
// whatever the size of the file and wherever its members stand: in any order (as another tool or
// a sorting formatter writes them), named twice, behind a song larger than any head a reader
// might take first. A file cut short or holding a NUL character or invalid UTF-8, which a load
// refuses, is unreadable to all of them at every size; a leading byte-order mark is skipped by all.
TEST (ProjectFiles, TheListAndTheIdReaderSeeWhatALoadFindsInEveryOrderAndAtEverySize)
{
    using Members = std::vector<std::pair<std::string, std::string>>;
    // Joins members into one object; the comma test is text.size() > 1 because the text starts as
    // "{", so only the first member goes without a comma.
    const auto envelope = [] (const Members& members) {
        std::string text = "{";
        for (const auto& [name, json] : members)
            text += (text.size() > 1 ? "," : "") + ("\"" + name + "\":") + json;
        return text + "}";
    };
    // The project member holds songBytes of 'x' and then an inner object with its own "name", so a
    // reader taking the first "name" it meets would report "inner" whenever the song comes first.
    const auto savedOrder = [] (size_t songBytes) {
        return Members {
            { "format", "\"zavrok-plugin-project\"" },
            { "version", "2" },
            { "projectId", std::string ("\"") + sampleId + "\"" },
            { "plugin", "\"Dravo\"" },
            { "name", "\"My Song\"" },
            { "description", "\"Verse and chorus\"" },
            { "savedAt", "\"2025-06-01T14:03:07.250+02:00\"" },
            { "project", "{\"sections\":[],\"padding\":[\"" + std::string (songBytes, 'x') + "\",{\"name\":\"inner\"}]}" },
        };
    };
    // A second valid id, to show that a later projectId replaces the earlier one.
    const char* const otherId = "0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d";

    struct Case
    {
        std::string what;
        std::function<std::string (size_t songBytes)> text;
        // Expected results default to the saved values of a readable file; the unreadable cases
        // expect the file stem "case" with no description and no id.
        bool readable = true;
        juce::String name = "My Song", description = "Verse and chorus", id = sampleId;
    };
    std::vector<Case> cases;
    // Rotating by 0 to 7 puts each of the eight members first once, so the song stands ahead of
    // every other member in some case.
    for (size_t first = 0; first < 8; ++first)
        cases.push_back ({ "the saved order turned to start at member " + std::to_string (first), [=] (size_t songBytes) {
                              auto members = savedOrder (songBytes);
                              std::rotate (members.begin(), members.begin() + (long) first, members.end());
                              return envelope (members);
                          } });
    cases.push_back ({ "the saved order reversed", [=] (size_t songBytes) {
                          auto members = savedOrder (songBytes);
                          std::reverse (members.begin(), members.end());
                          return envelope (members);
                      } });
    cases.push_back ({ "members sorted by name", [=] (size_t songBytes) {
                          auto members = savedOrder (songBytes);
                          std::sort (members.begin(), members.end());
                          return envelope (members);
                      } });
    // Builds a case from the saved order with one change applied, such as a member appended after
    // the song.
    const auto with = [=] (std::function<void (Members&)> change) {
        return [=] (size_t songBytes) {
            auto members = savedOrder (songBytes);
            change (members);
            return envelope (members);
        };
    };
    // When a member appears twice, the later one wins, as it does for a load.
    cases.push_back ({ "the name again after the song", with ([] (Members& m) { m.push_back ({ "name", "\"Later\"" }); }), true, "Later" });
    cases.push_back ({ "the description again after the song", with ([] (Members& m) {
                           m.push_back ({ "description", "\"Later words\"" });
                       }),
                       true, "My Song", "Later words" });
    cases.push_back ({ "the id again after the song", with ([=] (Members& m) {
                           m.push_back ({ "projectId", std::string ("\"") + otherId + "\"" });
                       }),
                       true, "My Song", "Verse and chorus", otherId });
    // "Earlier" comes first and the saved "My Song" later, so the defaults are expected.
    cases.push_back ({ "the name twice ahead of the song", with ([] (Members& m) {
                           m.insert (m.begin(), { "name", "\"Earlier\"" });
                       }),
                       true });
    // A later blank name overrides the good one, and the blank then falls back to the file stem
    // "case"; the file itself stays readable.
    cases.push_back ({ "a blank name after the song", with ([] (Members& m) { m.push_back ({ "name", "\"  \"" }); }), true, "case" });
    cases.push_back ({ "a list as the name after the song", with ([] (Members& m) {
                           m.push_back ({ "name", "[\"x\"]" });
                       }),
                       true, "case" });
    // Keeps the leading fraction of the text. With 1 - 1e-9 the product falls just below the size
    // and the cast truncates, so a 1200-byte text keeps 1199 bytes and loses only its final brace.
    const auto cutAt = [=] (double fraction) {
        return [=] (size_t songBytes) {
            const auto text = envelope (savedOrder (songBytes));
            return text.substr (0, (size_t) ((double) text.size() * fraction));
        };
    };
    cases.push_back ({ "cut in the middle of the song", cutAt (0.75), false, "case", "", "" });
    cases.push_back ({ "cut before its last brace", cutAt (1.0 - 1e-9), false, "case", "", "" });
    cases.push_back ({ "a NUL byte inside the song",
                       [=] (size_t songBytes) {
                           auto text = envelope (savedOrder (songBytes));
                           // Forty bytes from the end lies inside the 'x' run, since in the saved
                           // order only 21 bytes follow it.
                           text[text.size() - 40] = '\0';
                           return text;
                       },
                       false, "case", "", "" });
    cases.push_back ({ "a NUL byte after the envelope",
                       [=] (size_t songBytes) { return envelope (savedOrder (songBytes)) + std::string (1, '\0'); }, false, "case", "",
                       "" });
    cases.push_back ({ "an escaped NUL character inside the song",
                       [=] (size_t songBytes) {
                           auto text = envelope (savedOrder (songBytes));
                           // Swaps six 'x' for the six-character escape of U+0000: valid JSON
                           // syntax, yet the case expects the file unreadable.
                           return text.replace (text.size() - 40, 6, "\\u0000");
                       },
                       false, "case", "", "" });
    // Text files are read as UTF-8 with a leading byte-order mark skipped: such a file is the
    // project it holds to every reader, while one with an invalid sequence anywhere is unreadable
    // to every reader, never listed under a repaired name that a load then refuses.
    const auto changed = [=] (std::function<std::string (std::string)> change) {
        // changed edits the whole saved envelope; replacing swaps the first occurrence of a
        // fragment.
        return [=] (size_t songBytes) { return change (envelope (savedOrder (songBytes))); };
    };
    const auto replacing = [=] (const std::string& what, const std::string& replacement) {
        return changed ([=] (std::string text) { return text.replace (text.find (what), what.size(), replacement); });
    };
    // The byte-order mark counts only as the file's very first bytes: after a space, doubled or
    // alone, the cases expect an unreadable file.
    const std::string mark = "\xef\xbb\xbf";
    cases.push_back ({ "a byte-order mark first", changed ([=] (std::string text) { return mark + text; }) });
    cases.push_back (
        { "a byte-order mark after white space", changed ([=] (std::string text) { return " " + mark + text; }), false, "case", "", "" });
    cases.push_back ({ "two byte-order marks", changed ([=] (std::string text) { return mark + mark + text; }), false, "case", "", "" });
    cases.push_back ({ "a byte-order mark alone", [=] (size_t) { return mark; }, false, "case", "", "" });
    // The malformed sequences sit in different places (description, name, song, after the
    // envelope), so no reader passes by skipping the part it does not parse.
    cases.push_back (
        { "a lead byte without its follower in the description", replacing ("Verse and", "Verse \xc3nd"), false, "case", "", "" });
    cases.push_back ({ "a stray continuation byte in the name", replacing ("My Song", "My \x80Song"), false, "case", "", "" });
    cases.push_back ({ "an overlong slash in the song",
                       replacing ("inner",
                                  "in\xc0\xaf"
                                  "er"),
                       false, "case", "", "" });
    cases.push_back ({ "a surrogate written as UTF-8 in the song",
                       replacing ("inner",
                                  "in\xed\xa0\x80"
                                  "er"),
                       false, "case", "", "" });
    cases.push_back ({ "a code point beyond U+10FFFF in the song",
                       replacing ("inner",
                                  "in\xf4\x90\x80\x80"
                                  "er"),
                       false, "case", "", "" });
    cases.push_back (
        { "a byte 0xff after the envelope", changed ([] (std::string text) { return text + "\xff"; }), false, "case", "", "" });
    // A valid four-byte sequence in the name is kept exactly as typed.
    cases.push_back ({ "a character beyond U+FFFF in the name", replacing ("My Song", "My \xf0\x9f\xa5\x81"), true,
                       juce::String (juce::CharPointer_UTF8 ("My \xf0\x9f\xa5\x81")) });

    // One file, rewritten for every case and size, so "case" is the fallback name throughout.
    DravoTest::TemporaryHome home;
    const auto file = home.folder().getChildFile ("case.json");
    for (const auto& c : cases)
        for (const size_t songBytes : { (size_t) 1000, (size_t) 100000 })
        {
            SCOPED_TRACE (c.what + ", a song of " + std::to_string (songBytes) + " bytes");
            const auto text = c.text (songBytes);
            // replaceWithData writes the bytes as they are, so NULs and invalid sequences reach
            // the disk.
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));

            // The list, the name reader and the id reader must all agree with the case.
            const auto entries = readProjectList ({ file });
            ASSERT_EQ (entries.size(), 1);
            EXPECT_EQ (entries.getReference (0).readable, c.readable);
            EXPECT_EQ (entries.getReference (0).name, c.name);
            EXPECT_EQ (entries.getReference (0).description, c.description);
            EXPECT_EQ (readProjectName (file), c.name);
            EXPECT_EQ (readProjectIdFromFile (file), c.id);

            // What a load finds in the same file.
            juce::MemoryBlock bytes;
            ASSERT_TRUE (readProjectFileBytes (file, bytes));
            // The load's view of the same bytes: an unreadable file must not parse to an object.
            const auto loaded = parseProjectFileForLoading (bytes);
            ASSERT_EQ (loaded.isObject(), c.readable);
            if (! c.readable)
                continue;
            // A blank or non-text name falls back to "case" here just as the list falls back to
            // the file stem.
            const auto loadedName = projectNameForDisplay (loaded["name"].isString() ? loaded["name"].toString() : juce::String());
            EXPECT_EQ (loadedName.isNotEmpty() ? loadedName : juce::String ("case"), c.name);
            EXPECT_EQ (projectDescriptionForDisplay (loaded["description"].toString()), c.description);
            EXPECT_EQ (loaded["projectId"].toString(), c.id);
        }
}

TEST (ProjectFiles, OnlyTheCanonicalDashedFormIsAProjectId)
{
    // Only hex groups of 8-4-4-4-12 joined by dashes count, in either case, with surrounding white
    // space allowed; braces, missing dashes, one digit too few or too many, or a colon in place of
    // a dash are refused.
    const std::pair<const char*, bool> cases[] = {
        { "3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6", true },
        { "3F2A9C4E-1B7D-4E8F-9A0B-C1D2E3F4A5B6", true },
        { "\t3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6\n", true },
        { "3f2a9c4e1b7d4e8f9a0bc1d2e3f4a5b6", false },
        { "{3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5}", false },
        { "3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b", false },
        { "3f2a9c4e-1b7d-4e8f-9a0b-c1d2e3f4a5b6a", false },
        { "3f2a9c4e-1b7d-4e8f-9a0b:c1d2e3f4a5b6", false },
        { "", false },
    };
    for (const auto& [id, valid] : cases)
        EXPECT_EQ (isValidProjectId (id), valid) << id;
    // Fresh ids are valid, lower-case, and two calls give different ids.
    EXPECT_TRUE (isValidProjectId (makeProjectId()));
    const auto id = makeProjectId();
    EXPECT_EQ (id, id.toLowerCase());
    EXPECT_NE (makeProjectId(), makeProjectId());
}

TEST (ProjectFiles, ASavedSongIsOneLineOfEightMembersInOrderOwnerOnlyAndReadsBackValid)
{
    DravoTest::TemporaryHome home;
    // The processor supplies a real portable project for the envelope.
    DravoAudioProcessor processor;

    ASSERT_TRUE (createProjectsFolder().wasOk());
    const auto folder = getProjectsFolder();
    // The projects folder sits under the temporary home's config folder and is created readable
    // only by its owner.
    EXPECT_EQ (folder, home.configFolder().getChildFile ("ZAVROK/Dravo/projects"));
    EXPECT_EQ (permissionsOf (folder), "700");

    // The name is trimmed before it becomes a file name.
    const auto target = projectFileForName (folder, "  My Song ");
    EXPECT_EQ (target, folder.getChildFile ("My Song.json"));
    // Name and description carry extra white space; the file must hold them trimmed.
    const auto envelope = writeProjectEnvelope (sampleId, "  My Song ", " Verse and chorus\n", processor.exportPortableProject());
    juce::String written;
    // writeProjectFile reports through written the SHA-256 of what it wrote, checked against the
    // bytes read back.
    ASSERT_TRUE (writeProjectFile (target, envelope, &written).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (readProjectFileBytes (target, bytes));
    EXPECT_EQ (written, zavrok::platform::sha256HexPortable (bytes.getData(), bytes.getSize())) << "the fingerprint of the bytes written";
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
    EXPECT_NE ((unsigned char) text[0], 0xef) << "no byte-order mark";
    // The file is one line: neither CR nor LF anywhere.
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
    // The first seven members in fixed order with ": " and ", " separators; savedAt changes with
    // each run, so the expected prefix stops at its opening quote.
    EXPECT_TRUE (
        text.startsWith ("{\"format\": \"zavrok-plugin-project\", \"version\": 2, \"projectId\": \"" + juce::String (sampleId)
                         + "\", \"plugin\": \"Dravo\", \"name\": \"My Song\", \"description\": \"Verse and chorus\", \"savedAt\": \""))
        << text.substring (0, 300);
    EXPECT_EQ (permissionsOf (target), "600");

    const auto root = parseProjectFileForLoading (bytes);
    EXPECT_EQ (readProjectEnvelope (root), "");
    const auto savedAt = root.getProperty ("savedAt", {}).toString();
    // A date, a time with milliseconds, then Z or a signed hh:mm offset.
    EXPECT_TRUE (std::regex_match (savedAt.toStdString(), std::regex (R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(Z|[+-]\d\d:\d\d))")))
        << savedAt;
    // The project member passes the processor's own validation, so the file can be loaded back.
    EXPECT_TRUE (DravoAudioProcessor::validatePortableProject (root.getProperty ("project", {})).wasOk());
    EXPECT_EQ (readProjectIdFromFile (target), sampleId);
    EXPECT_EQ (readProjectName (target), "My Song");
    EXPECT_EQ (listedDescription (target), "Verse and chorus");
    EXPECT_EQ (fileSha256Hex (target), zavrok::platform::sha256HexPortable (bytes.getData(), bytes.getSize()));
    // Only the project file stands in the folder, so a temporary file left beside it would fail
    // this.
    EXPECT_TRUE (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no).size() == 1)
        << "no temporary file is left beside the project";
}

TEST (ProjectFiles, AFailedOrRefusedWriteLeavesTheOldProjectWhole)
{
    DravoTest::TemporaryHome home;
    ASSERT_TRUE (createProjectsFolder().wasOk());
    const auto target = getProjectsFolder().getChildFile ("Old.json");
    // A small valid project written first; its text must survive both refused writes below.
    const auto small = writeProjectEnvelope (sampleId, "Old", "", juce::var (new juce::DynamicObject()));
    ASSERT_TRUE (writeProjectFile (target, small).wasOk());
    const auto before = target.loadFileAsString();

    // 4096 'x' make the new envelope larger than the 1024-byte file-size limit below.
    auto* project = new juce::DynamicObject();
    project->setProperty ("padding", juce::String::repeatedString ("x", 4096));
    const auto large = writeProjectEnvelope (makeProjectId(), "New", "", juce::var (project));
    // Failed, and without a fingerprint of bytes that were never written.
    EXPECT_EQ (DravoTest::runWithFileSizeLimit (1024,
                                                [&] {
                                                    juce::String written;
                                                    // The lambda counts a reported success and a
                                                    // non-empty fingerprint alike, so either makes the
                                                    // run differ from LimitedRun::failed.
                                                    return writeProjectFile (target, large, &written).wasOk() || written.isNotEmpty();
                                                }),
               DravoTest::LimitedRun::failed);
    // The old text is unchanged, so the failed write neither truncated nor partly replaced it.
    EXPECT_EQ (target.loadFileAsString(), before);

    // A project file replaced by a link is not written through: the linked file stays as it was.
    const auto elsewhere = writeText (home.folder().getChildFile ("elsewhere.txt"), "keep me");
    const auto linked = getProjectsFolder().getChildFile ("Linked.json");
    // Linked.json is a symbolic link to a file outside the projects folder.
    ASSERT_TRUE (elsewhere.createSymbolicLink (linked, true));
    EXPECT_FALSE (writeProjectFile (linked, large).wasOk());
    EXPECT_EQ (elsewhere.loadFileAsString(), "keep me");

    // No folder, no file: nothing is created on the way.
    EXPECT_FALSE (writeProjectFile (home.folder().getChildFile ("missing/x.json"), small).wasOk());
    // The failed write created no parent folder on its way.
    EXPECT_FALSE (home.folder().getChildFile ("missing").exists());
}

TEST (ProjectFiles, ATypedNameNeverNamesAFileOutsideTheProjectsFolder)
{
    DravoTest::TemporaryHome home;
    const auto folder = getProjectsFolder();
    // Characters a file system may refuse, and '%' itself, become %XX; a leading '.' or '~' is
    // escaped so no name is hidden or home-relative; ".json" is always appended, even to
    // "song.json". For "../../escape" only the first dot is escaped and each slash becomes %2F.
    // Blank names give no file.
    const std::pair<const char*, const char*> cases[] = {
        { "My Song", "My Song.json" },
        { "  padded  ", "padded.json" },
        { "Demo 1.2", "Demo 1.2.json" },
        { "a/b\\c", "a%2Fb%5Cc.json" },
        { "song.json", "song.json.json" },
        { "100%", "100%25.json" },
        { "a:b*c?d\"e<f>g|h", "a%3Ab%2Ac%3Fd%22e%3Cf%3Eg%7Ch.json" },
        { "tab\there", "tab%09here.json" },
        { "x~y #@,;^", "x~y #@,;^.json" },
        { "..", "%2E..json" },
        { ".", "%2E.json" },
        { "...", "%2E...json" },
        { "~", "%7E.json" },
        { "~x", "%7Ex.json" },
        { " ~root ", "%7Eroot.json" },
        { "~/.bashrc", "%7E%2F.bashrc.json" },
        { "???", "%3F%3F%3F.json" },
        { "", nullptr },
        { "   ", nullptr },
        { "../../escape", "%2E.%2F..%2Fescape.json" },
        { ".json", "%2Ejson.json" },
        { ".hidden", "%2Ehidden.json" },
        { ".808 Groove", "%2E808 Groove.json" },
        { "x.~y", "x.~y.json" },
        { "%2Ex", "%252Ex.json" },
    };
    for (const auto& [name, expected] : cases)
    {
        SCOPED_TRACE (name);
        const auto target = projectFileForName (folder, name);
        if (expected == nullptr)
        {
            EXPECT_EQ (target, juce::File());
            continue;
        }
        EXPECT_EQ (target, folder.getChildFile (expected));
        EXPECT_EQ (target.getParentDirectory(), folder);
    }

    // Whatever else is typed, a name either names a child of the folder or nothing.
    for (const char* name : { "..\\..", "./x", "x/..", "../", "~x/y", "\xc3\xa9t\xc3\xa9", "a..", "con", "-rf" })
    {
        const auto target = projectFileForName (folder, juce::String::fromUTF8 (name));
        if (target != juce::File())
        {
            EXPECT_EQ (target.getParentDirectory(), folder) << name;
        }
    }
    // With no folder there is no file either.
    EXPECT_EQ (projectFileForName ({}, "My Song"), juce::File());
}

TEST (ProjectFiles, DifferentNamesNeverShareAFileAndEveryFileNameIsOneTheFileSystemTakes)
{
    DravoTest::TemporaryHome home;
    ASSERT_TRUE (createProjectsFolder().wasOk());
    const auto folder = getProjectsFolder();

    // Names alike once cut at their last dot or stripped of unsafe characters, names that look like
    // another's escape, and names beyond the 255 bytes of a file name once escaped.
    juce::StringArray names { "Mix 2.0 final", "Mix 2.1 final", "Mix 2", "Song v1.2", "Song v1.3", "Song v1",  "a/b", "ab",
                              "a%2Fb",         "a%252Fb",       "a:b",   "a\\b",      "a.b",       "a.b.json", "A",   "a",
                              "100%",          "100%25",        "x\ty",  "x y" };
    const auto longest = juce::String::repeatedString ("/", 256); // 768 bytes once escaped
    names.add (longest);
    // Same length as the longest but differing at the end; once shortened to fit, they must still
    // name different files.
    names.add (longest.dropLastCharacters (1) + "a");
    names.add (longest.dropLastCharacters (1) + "b");
    names.add (juce::String::repeatedString ("x", 255) + "/");
    names.add (juce::String::repeatedString ("x", 255) + "%");
    // 250 'x' plus ".json" is 255 bytes and so keeps its own name below; 251 and 256 do not fit as
    // they are.
    names.add (juce::String::repeatedString ("x", 250));
    names.add (juce::String::repeatedString ("x", 251));
    names.add (juce::String::repeatedString ("x", 256));
    // 128 two-byte characters, 256 bytes.
    names.add (juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 128)); // 256 bytes
    names.add (juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")), 84) + "/");
    names.add (juce::String::repeatedString ("y", 200) + "/" + juce::String::repeatedString ("y", 55));

    // A second insert of the same file name fails, and the message names the earlier owner.
    std::map<juce::String, juce::String> owners; // file name -> the name it was made for
    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substring (0, 40) + " (" + juce::String ((int) name.getNumBytesAsUTF8()) + " bytes)");
        const auto target = projectFileForName (folder, name);
        ASSERT_NE (target, juce::File());
        EXPECT_EQ (target.getParentDirectory(), folder);
        EXPECT_TRUE (target.getFileName().endsWith (".json"));
        EXPECT_LE (target.getFileName().getNumBytesAsUTF8(), maxProjectFileNameBytes);
        // Spaces around a name must lead to the same file.
        EXPECT_EQ (projectFileForName (folder, "  " + name + " "), target) << "the same name, trimmed, is the same file";
        const auto [owner, fresh] = owners.insert ({ target.getFileName(), name });
        EXPECT_TRUE (fresh) << "shares " << target.getFileName() << " with " << owner->second;
        // A name that fits with its 5 added bytes and holds none of the escaped characters must be
        // used unchanged.
        if (name.getNumBytesAsUTF8() + 5 <= maxProjectFileNameBytes && ! name.containsAnyOf ("/\\:*?\"<>|%\t"))
        {
            EXPECT_EQ (target.getFileName(), name + ".json") << "a name the file system takes is its own file name";
        }

        // The file system takes the name: the file is made and read back by that name.
        ASSERT_TRUE (writeProjectFile (target, writeProjectEnvelope (sampleId, name, "", juce::var (new juce::DynamicObject()))).wasOk());
        EXPECT_EQ (readProjectName (target), projectNameForDisplay (name));
    }
    // One file per name, none overwritten by another.
    EXPECT_EQ (listProjectFiles (folder).size(), names.size());
}

TEST (ProjectFiles, ListingLargeProjectsReadsEachFileOnce)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("projects");

    // A project of about a megabyte: a song of many numbers behind the envelope's members.
    const auto song = DravoTest::songOfManyNumbers (200000);

    // Eight files, each over a megabyte, as asserted below.
    constexpr int count = 8;
    juce::int64 totalBytes = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile ("file " + juce::String (i) + ".json");
        folder.createDirectory();
        ASSERT_TRUE (writeProjectFile (file, writeProjectEnvelope (sampleId, "Large " + juce::String (i), "Song " + juce::String (i), song))
                         .wasOk());
        totalBytes += file.getSize();
    }
    ASSERT_GT (totalBytes, (juce::int64) count * 1000000);

    // projectFileBytesRead is a running total, so each call is measured as a difference.
    const auto before = projectFileBytesRead();
    const auto entries = readProjectList (listProjectFiles (folder));
    const auto read = projectFileBytesRead() - before;
    ASSERT_EQ (entries.size(), count);
    for (int i = 0; i < count; ++i)
    {
        EXPECT_EQ (entries[i].name, "Large " + juce::String (i));
        EXPECT_EQ (entries[i].description, "Song " + juce::String (i));
        EXPECT_TRUE (entries[i].readable);
    }
    // The list reads exactly the bytes the files hold: each file once and whole, with no head read
    // first and then again.
    EXPECT_EQ (read, (size_t) totalBytes);

    const auto first = folder.getChildFile ("file 0.json");
    const auto beforeId = projectFileBytesRead();
    EXPECT_EQ (readProjectIdFromFile (first), sampleId);
    EXPECT_EQ (readProjectName (first), "Large 0");
    // The id reader and the name reader each read the whole file once: twice its size.
    EXPECT_EQ (projectFileBytesRead() - beforeId, (size_t) (2 * first.getSize()));

    // A large file of another form is read whole and named as before; a large list is no project.
    const auto songFirst
        = writeText (folder.getChildFile ("other first.json"),
                     "{\"other\":" + juce::JSON::toString (song, true) + ",\"name\":\"Named after\",\"description\":\"d\"}");
    EXPECT_EQ (readProjectName (songFirst), "Named after");
    EXPECT_EQ (listedDescription (songFirst), "d");
    // A list at the root is no project: named by its stem and marked unreadable.
    const auto list = writeText (folder.getChildFile ("list.json"), juce::JSON::toString (song["steps"], true));
    EXPECT_EQ (readProjectName (list), "list");
    EXPECT_FALSE (readProjectList ({ list }).getReference (0).readable);
}

TEST (ProjectFiles, TheListHoldsThePlainJsonFilesInNaturalOrderOfTheirNames)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("projects");
    EXPECT_TRUE (listProjectFiles (folder).isEmpty()) << "a missing folder lists as empty";

    const auto envelopeNamed = [] (const char* name, const char* description) {
        return projectFileText (writeProjectEnvelope (sampleId, name, description, juce::var (new juce::DynamicObject())));
    };
    // Names differing in case and number test the ordering; notes.json is no project, readme.txt
    // is not .json, folder.json is a directory and link.json a link.
    writeText (folder.getChildFile ("song 10.json"), envelopeNamed ("song 10", "tenth"));
    writeText (folder.getChildFile ("Song 2.json"), envelopeNamed ("Song 2", "second"));
    writeText (folder.getChildFile ("alpha.json"), envelopeNamed ("alpha", ""));
    writeText (folder.getChildFile ("zz.json"), envelopeNamed ("Middle", "named inside"));
    writeText (folder.getChildFile ("notes.json"), "not a project at all");
    writeText (folder.getChildFile ("readme.txt"), envelopeNamed ("Readme", ""));
    folder.getChildFile ("folder.json").createDirectory();
    ASSERT_TRUE (folder.getChildFile ("alpha.json").createSymbolicLink (folder.getChildFile ("link.json"), true));

    // Only regular .json files are listed: the directory, the .txt file and the link are left out.
    // Order ignores case and compares numbers by value, so "Song 2" precedes "song 10".
    EXPECT_EQ (namesOf (listProjectFiles (folder)),
               juce::StringArray ("alpha.json", "notes.json", "Song 2.json", "song 10.json", "zz.json"));

    juce::StringArray shown;
    for (const auto& entry : readProjectList (listProjectFiles (folder)))
        shown.add (entry.name + " / " + entry.description + " / " + entry.file.getFileName());
    // zz.json shows the name inside it but keeps its place in file-name order; notes.json, no
    // project, shows its stem and no description.
    EXPECT_EQ (shown.joinIntoString ("\n"),
               juce::String ("alpha /  / alpha.json\n"
                             "Middle / named inside / zz.json\n"
                             "notes /  / notes.json\n"
                             "Song 2 / second / Song 2.json\n"
                             "song 10 / tenth / song 10.json"));
}

TEST (ProjectFiles, HostileFilesReadAsTheirFileNameWithoutDescriptionOrId)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("projects");

    std::vector<std::pair<juce::String, juce::String>> texts;
    for (const auto& hostile : DravoTest::hostileJsonTexts())
        texts.push_back ({ hostile.what, hostile.text });
    texts.push_back ({ "a name and a description that are no texts", "{\"name\":{\"a\":1},\"description\":[1,2]}" });
    texts.push_back ({ "an envelope whose members are lists", envelopeWith ("format", "[\"zavrok-plugin-project\"]") });

    int index = 0;
    for (const auto& [what, text] : texts)
    {
        SCOPED_TRACE (what);
        const auto file = writeText (folder.getChildFile ("hostile " + juce::String (++index) + ".json"), text);
        // The envelope case is only written here; its id is checked after the loop.
        if (what.startsWith ("an envelope"))
            continue;
        EXPECT_EQ (readProjectName (file), file.getFileNameWithoutExtension());
        EXPECT_EQ (listedDescription (file), "");
        EXPECT_EQ (readProjectIdFromFile (file), "");
    }
    // index now names the last file written, the envelope whose format is a list.
    EXPECT_EQ (readProjectIdFromFile (folder.getChildFile ("hostile " + juce::String (index) + ".json")), "");

    // A blank name falls back to the stem, while the description is trimmed and kept.
    const auto blank = writeText (folder.getChildFile ("blank.json"), "{\"name\":\"  \",\"description\":\"  kept  \"}");
    EXPECT_EQ (readProjectName (blank), "blank");
    EXPECT_EQ (listedDescription (blank), "kept");

    // Invalid UTF-8 inside a name makes the file unreadable, as a load finds it: named by its file.
    const auto broken = folder.getChildFile ("broken.json");
    // Sixteen bytes: the literal's length without its closing NUL.
    broken.replaceWithData ("{\"name\":\"A\xff\xfe B\"}", 16);
    EXPECT_EQ (readProjectName (broken), "broken");
    EXPECT_FALSE (readProjectList ({ broken }).getReference (0).readable);

    // A file beyond the cap is not read at all (sparse: no disk is spent on it).
    const auto huge = writeText (folder.getChildFile ("huge.json"), envelopeWith ("", nullptr));
    // resize_file extends the file one byte past the cap without writing data.
    std::filesystem::resize_file (huge.getFullPathName().toStdString(), maxProjectFileBytes + 1);
    EXPECT_EQ (readProjectName (huge), "huge");
    EXPECT_EQ (readProjectIdFromFile (huge), "");
    EXPECT_EQ (fileSha256Hex (huge), "");
    juce::MemoryBlock bytes;
    EXPECT_FALSE (readProjectFileBytes (huge, bytes));

    // A link to a real project is not followed by any reader.
    const auto real = writeText (home.folder().getChildFile ("real.json"), envelopeWith ("", nullptr));
    const auto link = folder.getChildFile ("link.json");
    ASSERT_TRUE (real.createSymbolicLink (link, true));
    EXPECT_EQ (readProjectName (link), "link");
    EXPECT_EQ (readProjectIdFromFile (link), "");
    EXPECT_EQ (fileSha256Hex (link), "");
    EXPECT_FALSE (readProjectFileBytes (link, bytes));

    // A named pipe never blocks a reader.
    const auto pipe = folder.getChildFile ("pipe.json");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so the test
    // finishing shows the readers do not wait.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (readProjectName (pipe), "pipe");
    EXPECT_EQ (fileSha256Hex (pipe), "");
}

TEST (ProjectFiles, TheFingerprintIsTheSha256OfTheBytesOrEmptyForWhatIsNoFile)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder();
    const auto empty = writeText (folder.getChildFile ("empty.json"), "");
    const auto abc = writeText (folder.getChildFile ("abc.json"), "abc");

    // The well-known SHA-256 digests of no bytes and of "abc".
    EXPECT_EQ (fileSha256Hex (empty), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ (fileSha256Hex (abc), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A missing file, a directory and a default File all give an empty fingerprint.
    EXPECT_EQ (fileSha256Hex (folder.getChildFile ("missing.json")), "");
    EXPECT_EQ (fileSha256Hex (folder), "");
    EXPECT_EQ (fileSha256Hex (juce::File()), "");

    juce::MemoryBlock bytes;
    // readProjectFileBytes refuses an empty file even though it exists.
    EXPECT_FALSE (readProjectFileBytes (empty, bytes)) << "an empty project file cannot be loaded";
}

// A project named with characters beyond U+FFFF up to the 256-byte limit, whose section and
// pattern are named with them too, written raw or as \u escapes: saved, loaded into an instance
// and saved again three times, each file names them exactly as typed and still fits the limits.
TEST (ProjectFiles, NamesBeyondTheBasicPlaneSurviveSaveLoadAndSaveAgain)
{
    DravoTest::TemporaryHome home;
    ASSERT_TRUE (createProjectsFolder().wasOk());
    // A four-byte character; 64 of them make 256 bytes, asserted equal to maxProjectNameBytes.
    const juce::String drum (juce::CharPointer_UTF8 ("\xf0\x9f\xa5\x81"));
    const auto projectName = juce::String::repeatedString (drum, 64);
    ASSERT_EQ (projectName.getNumBytesAsUTF8(), maxProjectNameBytes);
    const auto sectionName = "Intro " + drum, patternName = juce::String::repeatedString (drum, 64);

    for (const bool asEscapes : { false, true })
    {
        SCOPED_TRACE (asEscapes ? "as \\u escapes" : "raw");
        DravoAudioProcessor processor;
        auto project = processor.exportPortableProject();
        // Names the first section and its first pattern.
        project["sections"][0].getDynamicObject()->setProperty ("name", sectionName);
        project["sections"][0]["sequence"][0].getDynamicObject()->setProperty ("name", patternName);
        auto text = juce::JSON::toString (project); // each drum as its two escapes
        if (! asEscapes)
            text = text.replace ("\\ud83e\\udd41", drum);
        ASSERT_TRUE (processor.applyPortableProject (zavrok::parseJsonSafely (text)).wasOk());

        // A short fixed file name, apart from the long project name.
        const auto target = projectFileForName (getProjectsFolder(), "Drums");
        juce::String previous;
        for (int save = 1; save <= 3; ++save)
        {
            SCOPED_TRACE ("save " + juce::String (save));
            ASSERT_TRUE (
                writeProjectFile (target, writeProjectEnvelope (sampleId, projectName, drum, processor.exportPortableProject())).wasOk());
            EXPECT_EQ (readProjectName (target), projectName);
            EXPECT_EQ (listedDescription (target), drum);

            juce::MemoryBlock bytes;
            ASSERT_TRUE (readProjectFileBytes (target, bytes));
            const auto root = parseProjectFileForLoading (bytes);
            ASSERT_EQ (readProjectEnvelope (root), "");
            const auto saved = root.getProperty ("project", {});
            ASSERT_TRUE (DravoAudioProcessor::validatePortableProject (saved).wasOk());

            // A fresh processor loads what was saved.
            DravoAudioProcessor loaded;
            ASSERT_TRUE (loaded.applyPortableProject (saved).wasOk());
            EXPECT_EQ (loaded.liveModel.getSectionName (0), sectionName);
            EXPECT_EQ (juce::String (loaded.liveModel.getSectionedProject().sections[0].sequence.patterns[0].name), patternName);

            const auto written = juce::JSON::toString (saved);
            // From the second save on, the saved project text must equal the previous one: loading
            // and saving again changes nothing.
            if (save > 1)
            {
                EXPECT_EQ (written, previous);
            }
            previous = written;
            // Feeds what the fresh processor loaded back into the saving one, so the next save
            // writes what the load produced.
            processor.applyPortableProject (loaded.exportPortableProject());
        }
    }
}
