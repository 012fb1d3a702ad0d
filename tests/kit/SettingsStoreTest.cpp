/*
 * Exercises SettingsStore, a JSON file of named sections under a user data folder, inside a
 * temporary home. The tests pin the file's location and owner-only permissions, and the exact
 * single-line text a write leaves. They also cover how unusable files, non-object sections and
 * non-number values read, and that legacy files go only after a successful save. Folders and links
 * in place of the file must never be replaced, and a named lock derived from a hash of the path
 * must serialise threads and processes. Each test builds fresh SettingsStore objects over the same
 * path, so state is shared only through the file and its lock.
 */
#include "kit/platform/FileReading.h"
#include "kit/platform/NamedLock.h"
#include "kit/settings/SettingsStore.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/HostileJsonTexts.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using zavrok::SettingsStore;

namespace
{
// lstat reports a symbolic link's own mode, not its target's; only the permission bits are kept,
// and a failed lstat leaves the zeroed struct, which gives 0.
mode_t modeOf (const juce::File& f)
{
    struct stat info
    {};
    ::lstat (f.getFullPathName().toRawUTF8(), &info);
    return info.st_mode & 0777;
}

// Builds a JSON object var from key and value pairs; the var takes reference-counted ownership of
// the new DynamicObject.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        o->setProperty (key, value);
    return juce::var (o);
}

struct SettingsFixture : ::testing::Test
{
    // Declared first, so the temporary home exists before store and file are initialised, since
    // members are initialised in declaration order.
    DravoTest::TemporaryHome home;
    SettingsStore store { "ZAVROK/Dravo" };
    // The path the store is expected to use: the temporary home's config folder, the two parts of
    // the relative folder, then settings.json.
    juce::File file = home.configFolder().getChildFile ("ZAVROK").getChildFile ("Dravo").getChildFile ("settings.json");

    juce::String text() const { return file.loadFileAsString(); }
    // Creates the folder first, so that content can be planted before the store has ever written.
    void write (const juce::String& content) const
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (content));
    }
};

// Every file and folder below the root is owner-only; lists offenders.
juce::StringArray filesOthersCanReach (const juce::File& root)
{
    juce::StringArray offenders;
    for (const auto& entry :
         juce::RangedDirectoryIterator (root, true, "*", juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles))
    {
        const auto f = entry.getFile();
        // Mask 077 keeps the group and other bits; the walk is recursive and skips hidden entries.
        if ((modeOf (f) & 077) != 0)
            offenders.add (f.getFullPathName());
    }
    return offenders;
}
} // namespace

TEST_F (SettingsFixture, LivesBelowTheProductFolderOfTheUserDataFolderOrTheGivenBase)
{
    EXPECT_EQ (store.getSettingsFile(), file);
    // A leading backslash, a doubled slash and a trailing slash in the relative folder must
    // resolve to the same file.
    EXPECT_EQ (SettingsStore ("\\ZAVROK//Dravo/").getSettingsFile(), file);

    const auto base = home.folder().getChildFile ("elsewhere");
    // With a base folder the relative part goes below it instead, and writing there must not
    // create the default file.
    EXPECT_EQ (SettingsStore ("ZAVROK/Dravo", base).getSettingsFile(), base.getChildFile ("ZAVROK/Dravo").getChildFile ("settings.json"));
    ASSERT_TRUE (SettingsStore ("ZAVROK/Dravo", base).setValue ("ui", "scale", 2));
    EXPECT_TRUE (base.getChildFile ("ZAVROK/Dravo/settings.json").existsAsFile());
    EXPECT_FALSE (file.exists());
}

TEST_F (SettingsFixture, AnEmptyRelativeFolderDisablesTheStoreWithoutTouchingAnyFile)
{
    // An empty relative folder gives a default juce::File. Every call then falls back: sections
    // read as void, numbers give the caller's default, and writes return false. Nothing appears
    // under the config folder.
    SettingsStore disabled ("");
    EXPECT_EQ (disabled.getSettingsFile(), juce::File());
    EXPECT_TRUE (disabled.readSection ("ui").isVoid());
    EXPECT_EQ (disabled.getNumber ("ui", "scale", 7.5), 7.5);
    EXPECT_FALSE (disabled.setValue ("ui", "scale", 1.5));
    EXPECT_FALSE (disabled.writeSection ("ui", object ({ { "scale", 1.5 } })));
    EXPECT_EQ (home.configFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (SettingsFixture, AFirstWriteMakesOwnerOnlyFoldersAndASingleLineFileWithTheSectionBeforeTheSchema)
{
    // The section comes out first and schema is appended after it; the file is 0600, and both
    // folders the store made are 0700.
    ASSERT_TRUE (store.setValue ("ui", "scale", 1.25));
    EXPECT_EQ (text(), "{\"ui\": {\"scale\": 1.25}, \"schema\": 1}");
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700u);
    EXPECT_EQ (modeOf (file.getParentDirectory().getParentDirectory()), 0700u);
    EXPECT_TRUE (filesOthersCanReach (home.configFolder()).isEmpty()) << filesOthersCanReach (home.configFolder()).joinIntoString ("\n");
    EXPECT_EQ (store.getNumber ("ui", "scale", 0), 1.25);
}

TEST_F (SettingsFixture, UnknownMembersSurviveAndKnownOnesKeepTheirPlace)
{
    // Starting from this file, ui is replaced by an object where it stands, and schema is
    // rewritten from 7 to 1 in place. later stays first, updates keeps old and gains
    // latest_version, and the new telemetry section goes last.
    write (R"({"later": [1, {"x": "y"}], "ui": 5, "schema": 7, "updates": {"old": true}})");
    ASSERT_TRUE (store.setValue ("ui", "scale", 1.5));
    ASSERT_TRUE (store.writeSection ("telemetry", object ({ { "telemetry_enabled", true } })));
    ASSERT_TRUE (store.setValue ("updates", "latest_version", "1.4"));
    EXPECT_EQ (text(),
               R"({"later": [1, {"x": "y"}], "ui": {"scale": 1.5}, "schema": 1, )"
               R"("updates": {"old": true, "latest_version": "1.4"}, "telemetry": {"telemetry_enabled": true}})");
}

TEST_F (SettingsFixture, WriteSectionReplacesTheWholeSectionAndRefusesAnythingButAnObject)
{
    ASSERT_TRUE (store.writeSection ("updates", object ({ { "a", 1 }, { "b", 2 } })));
    ASSERT_TRUE (store.writeSection ("updates", object ({ { "c", 3 } })));
    EXPECT_EQ (text(), R"({"updates": {"c": 3}, "schema": 1})");

    // A void, a number, a string that looks like JSON and an array are all refused, and the file
    // keeps its last content.
    const juce::var refused[] = { juce::var(), juce::var (5), juce::var ("{}"), juce::var (juce::Array<juce::var> { 1 }) };
    for (const auto& value : refused)
        EXPECT_FALSE (store.writeSection ("updates", value)) << juce::JSON::toString (value).toStdString();
    EXPECT_EQ (text(), R"({"updates": {"c": 3}, "schema": 1})");
}

// A file the store cannot use reads as empty sections; the next write replaces it, and only the
// sections written since are in it.
TEST_F (SettingsFixture, AnUnusableFileReadsAsEmptyAndIsReplacedByTheNextWrite)
{
    struct Case
    {
        const char* what;
        juce::String content;
    };
    // Each content is planted, then it must read as no section with the fallback -1, and a section
    // write must leave only that section and schema. The mebibyte row's padding alone is
    // maxSettingsFileBytes characters, so with its wrapper the file exceeds the cap.
    std::vector<Case> cases = {
        { "an empty array", "[]" },
        { "text that does not parse", "{\"telemetry\": {\"telemetry_enabled\": tru" },
        { "a scalar", "42" },
        { "a string", "\"telemetry\"" },
        { "an empty file", "" },
        { "invalid UTF-8", juce::String::fromUTF8 ("{\"telemetry\": {\"a\": \"\xff\xfe\"}") + "\xc3" },
        { "more than a mebibyte",
          "{\"telemetry\": {\"pad\": \"" + juce::String::repeatedString ("x", (int) zavrok::maxSettingsFileBytes) + "\"}}" },
    };
    // Only the texts flagged as nested too deeply are used, each as the value of telemetry.
    for (const auto& hostile : DravoTest::hostileJsonTexts())
        if (hostile.nestedTooDeeply)
            cases.push_back ({ hostile.what, "{\"telemetry\": " + hostile.text });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        write (c.content);
        EXPECT_TRUE (store.readSection ("telemetry").isVoid());
        EXPECT_EQ (store.getNumber ("telemetry", "schema", -1), -1);
        ASSERT_TRUE (store.writeSection ("telemetry", object ({ { "schema", 1 } })));
        EXPECT_EQ (text(), R"({"telemetry": {"schema": 1}, "schema": 1})");
    }
}

TEST_F (SettingsFixture, ByteOrderMarkAndBothQuoteKindsAreRead)
{
    // A byte-order mark before the object is skipped, and a single-quoted string holding double
    // quotes is read.
    write (juce::String::charToString (0xfeff) + "{\"ui\": {\"scale\": 1.75, \"name\": 'a \"quoted\" name'}}");
    EXPECT_EQ (store.getNumber ("ui", "scale", 0), 1.75);
    EXPECT_EQ (store.readSection ("ui")["name"].toString(), "a \"quoted\" name");
}

TEST_F (SettingsFixture, ASectionThatIsNoObjectReadsAsMissingAndSetValueMakesItOne)
{
    write (R"({"ui": 5})");
    // A section that is a number counts as missing for reading, and setValue then replaces it with
    // an object.
    EXPECT_TRUE (store.readSection ("ui").isVoid());
    EXPECT_EQ (store.getNumber ("ui", "scale", 3), 3);
    ASSERT_TRUE (store.setValue ("ui", "scale", 1.5));
    EXPECT_EQ (text(), R"({"ui": {"scale": 1.5}, "schema": 1})");
}

TEST_F (SettingsFixture, GetNumberTakesOnlyNumbers)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so both sides of the check round
    // to 9007199254740992; the row shows only that a large integer is taken as a number.
    write (R"({"ui": {"int": 2, "big": 9007199254740993, "float": 2.5, "bool": true, "text": "2", "list": [2], "obj": {}, "null": null}})");
    struct Case
    {
        const char* key;
        double expected;
    };
    // Only numbers count: true, the string "2", [2], {} and null all give the fallback, as do a
    // missing key and a missing section.
    const Case cases[] = {
        { "int", 2.0 },    { "big", 9007199254740993.0 },
        { "float", 2.5 },  { "bool", -1 },
        { "text", -1 },    { "list", -1 },
        { "obj", -1 },     { "null", -1 },
        { "missing", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (store.getNumber ("ui", c.key, -1), c.expected) << c.key;
    EXPECT_EQ (store.getNumber ("nothing", "int", -1), -1);
}

TEST_F (SettingsFixture, EarlierVersionsFilesGoOnlyWithASuccessfulSave)
{
    const char* const legacy[] = { "telemetry.json", "update-check.json", "ui_scale.json" };
    write (R"({"ui": {"scale": 1.25}})");
    const auto folder = file.getParentDirectory();
    for (const auto* name : legacy)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{}"));

    // A write that cannot complete (the file system refuses to grow a file) changes nothing.
    const auto run = DravoTest::runWithFileSizeLimit (
        64, [] { return ! SettingsStore ("ZAVROK/Dravo").setValue ("ui", "pad", juce::String::repeatedString ("x", 4096)); });
    // The lambda builds its own store and returns true only when its 4,096-character write reports
    // failure under a 64-byte file size limit, so succeeded means the write failed as it should.
    if (run == DravoTest::LimitedRun::couldNotLimit)
        GTEST_SKIP() << "cannot limit file sizes here";
    ASSERT_EQ (run, DravoTest::LimitedRun::succeeded) << "the limited write must report failure";
    // The failed save leaves the old text, all three legacy files, and no *.tmp file behind.
    EXPECT_EQ (text(), R"({"ui": {"scale": 1.25}})");
    for (const auto* name : legacy)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0);

    // A save that completes removes every legacy file.
    ASSERT_TRUE (store.setValue ("ui", "scale", 1.5));
    for (const auto* name : legacy)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
}

TEST_F (SettingsFixture, AFolderOrALinkInPlaceOfTheFileIsNeverReplaced)
{
    // A folder at the file's path reads as empty, refuses writes and stays a folder.
    ASSERT_TRUE (file.createDirectory());
    EXPECT_TRUE (store.readSection ("ui").isVoid());
    EXPECT_FALSE (store.setValue ("ui", "scale", 1.5));
    EXPECT_TRUE (file.isDirectory());
    ASSERT_TRUE (file.deleteRecursively());

    const auto elsewhere = home.folder().getChildFile ("elsewhere.json");
    ASSERT_TRUE (elsewhere.replaceWithText (R"({"ui": {"scale": 2}})"));
    // The link is followed for reading but never written through: the target keeps its text and
    // the link stays in place.
    ASSERT_TRUE (elsewhere.createSymbolicLink (file, false));
    EXPECT_EQ (store.getNumber ("ui", "scale", 0), 2);
    EXPECT_FALSE (store.setValue ("ui", "scale", 1.5));
    EXPECT_EQ (elsewhere.loadFileAsString(), R"({"ui": {"scale": 2}})");
    EXPECT_TRUE (file.isSymbolicLink());
}

TEST_F (SettingsFixture, TheLockIsNamedAfterThePathsHashAndALockThatCannotBeTakenFailsTheOperation)
{
    // hash = hash * 101 + code point, 64-bit wrap-around, lower-case hexadecimal.
    const auto expectedName = [] (const juce::String& path) {
        // A worked example for "abc": ((97 * 101 + 98) * 101) + 99 = 999,494, which is f4046 in
        // hexadecimal.
        juce::uint64 hash = 0;
        for (auto p = path.getCharPointer(); ! p.isEmpty();)
            hash = hash * 101 + (juce::uint64) p.getAndAdvance();
        juce::String hex;
        // The do/while loop emits at least one digit, so a hash of zero still gives "0"; each
        // digit is prepended, so the most significant comes first.
        do
            hex = juce::String::charToString ("0123456789abcdef"[hash % 16]) + hex;
        while ((hash /= 16) != 0);
        return "zavrok-settings-" + hex;
    };
    // The third path holds non-ASCII characters, so the expected name follows the code points that
    // getAndAdvance yields.
    const char* const paths[]
        = { "abc", "/home/user/.config/ZAVROK/Dravo/settings.json", "/home/\xc3\xa9l\xc3\xa8ve/.config/ZAVROK/Dravo/settings.json" };
    for (const auto* path : paths)
        EXPECT_EQ (zavrok::settingsLockName (juce::File (juce::String::fromUTF8 (path))),
                   expectedName (juce::File (juce::String::fromUTF8 (path)).getFullPathName()));
    EXPECT_EQ (expectedName ("abc"), "zavrok-settings-f4046");
    // Different relative folders must give different lock names.
    EXPECT_NE (zavrok::settingsLockName (store.getSettingsFile()),
               zavrok::settingsLockName (SettingsStore ("ZAVROK/Other").getSettingsFile()));

    ASSERT_TRUE (store.setValue ("ui", "scale", 1.25));
    // The first write leaves a lock file behind, and it must be owner-only.
    const auto lockFile = zavrok::platform::NamedLock::lockFileFor (zavrok::settingsLockName (file));
    ASSERT_TRUE (lockFile.existsAsFile());
    EXPECT_EQ (modeOf (lockFile), 0600u);

    // A lock file that cannot be opened: nothing runs unlocked.
    ASSERT_TRUE (lockFile.deleteFile());
    // A folder where the lock file should be cannot serve as the lock, so every read falls back,
    // every write fails, and the settings file keeps its text.
    ASSERT_TRUE (lockFile.createDirectory());
    EXPECT_TRUE (store.readSection ("ui").isVoid());
    EXPECT_EQ (store.getNumber ("ui", "scale", 9), 9);
    EXPECT_FALSE (store.setValue ("ui", "scale", 1.5));
    EXPECT_FALSE (store.writeSection ("ui", object ({})));
    EXPECT_EQ (text(), "{\"ui\": {\"scale\": 1.25}, \"schema\": 1}");
}

// A stopped or hung instance in another host that keeps the settings locked: every operation
// gives up after the bounded wait, says the lock kept it out, and changes nothing; once the lock is
// let go, the next call works.
TEST_F (SettingsFixture, AnotherProcessKeepingTheLockFailsEveryOperationWithoutChangingTheFile)
{
    ASSERT_TRUE (store.setValue ("ui", "scale", 1.25));
    const auto before = text();
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
    // The holder takes the lock under the same name the store derives for file, before any call
    // below runs.
    DravoTest::LockHeldElsewhere holder (zavrok::settingsLockName (file));
    ASSERT_TRUE (holder.isHolding());

    struct Outcome
    {
        juce::var section;
        // Each field starts opposite to what the checks expect, so a check passes only if the call
        // itself set the value.
        bool sectionLockedOut = false, numberLockedOut = false, valueSet = true, sectionWritten = true;
        double number = 0;
    };
    // finishesWhileHeld runs the calls while holder keeps the lock and gives an empty optional if
    // they do not finish in that time; a fresh store is used inside.
    const auto outcome = DravoTest::finishesWhileHeld<Outcome> (holder, [this] {
        Outcome o;
        SettingsStore own ("ZAVROK/Dravo");
        o.section = own.readSection ("ui", &o.sectionLockedOut);
        o.number = own.getNumber ("ui", "scale", 9, &o.numberLockedOut);
        o.valueSet = own.setValue ("ui", "scale", 1.5);
        o.sectionWritten = own.writeSection ("telemetry", object ({ { "install_id", "x" } }));
        return o;
    });
    ASSERT_TRUE (outcome.has_value()) << "the store waited for the other process without a limit";
    EXPECT_TRUE (outcome->section.isVoid());
    EXPECT_TRUE (outcome->sectionLockedOut);
    EXPECT_EQ (outcome->number, 9);
    EXPECT_TRUE (outcome->numberLockedOut);
    EXPECT_FALSE (outcome->valueSet);
    EXPECT_FALSE (outcome->sectionWritten);
    EXPECT_EQ (text(), before);

    holder.release();
    // Starts true, so the check shows that readSection clears the flag once the lock is free.
    bool lockedOut = true;
    EXPECT_EQ ((double) store.readSection ("ui", &lockedOut)["scale"], 1.25);
    EXPECT_FALSE (lockedOut);
    EXPECT_TRUE (store.setValue ("ui", "scale", 1.5));
}

TEST_F (SettingsFixture, ThreadsWritingDifferentSectionsNeverLoseEachOthersWrites)
{
    // Four threads make a hundred writes each, each on its own store object and section; a loss
    // can only come from one save overwriting the file with a copy read before another thread's
    // save.
    constexpr int threads = 4, writes = 100;
    std::atomic<int> lost { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t] {
            const auto section = "section" + juce::String (t);
            for (int i = 1; i <= writes; ++i)
            {
                SettingsStore own ("ZAVROK/Dravo");
                // Before write i, the thread's count must still be i - 1, the value of its own
                // last write.
                if (own.getNumber (section, "count", 0) != i - 1)
                    ++lost;
                own.setValue (section, "count", i);
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (lost.load(), 0);
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ (store.getNumber ("section" + juce::String (t), "count", 0), writes);
}

// Each process checks before every write that its own last write is still there; a write that
// read the file before the other process's replacement and saved after it would drop it.
TEST_F (SettingsFixture, TwoProcessesWritingDifferentSectionsBothKeepTheirSectionsAndTheFileIsAlwaysWhole)
{
    constexpr int writes = 1000;
    std::vector<pid_t> children;
    for (const char* section : { "alpha", "beta" })
    {
        // Each child writes only its own section and counts as lost any read that misses its
        // previous write, and any failed setValue. It leaves through _exit, so no atexit handlers
        // or static destructors run in the child.
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            int lost = 0;
            for (int i = 1; i <= writes; ++i)
            {
                SettingsStore own ("ZAVROK/Dravo");
                if (own.getNumber (section, "count", 0) != i - 1)
                    ++lost;
                if (! own.setValue (section, "count", i))
                    ++lost;
            }
            ::_exit (lost == 0 ? 0 : 1);
        }
        children.push_back (child);
    }

    // Meanwhile a reader that takes no lock must always find a whole JSON object.
    int torn = 0, seen = 0;
    std::vector<int> statuses;
    // Polls until both children have been reaped, reading the file between polls.
    while (statuses.size() < children.size())
    {
        // One descriptor: loadFileAsString sizes its read from a second look at the path.
        juce::String content;
        if (zavrok::platform::readTextFileCapped (file, zavrok::maxSettingsFileBytes, content) == zavrok::platform::ReadOutcome::ok)
        {
            ++seen;
            // Any read that parses to something other than an object counts as torn.
            if (juce::JSON::parse (content).getDynamicObject() == nullptr)
                ++torn;
        }
        for (auto& pid : children)
        {
            int status = 0;
            // WNOHANG keeps the reading going; a reaped pid becomes -1, so it is not waited for
            // again.
            if (pid > 0 && ::waitpid (pid, &status, WNOHANG) == pid)
            {
                statuses.push_back (status);
                pid = -1;
            }
        }
    }

    ASSERT_EQ (statuses.size(), 2u);
    for (auto status : statuses)
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "a process lost its own section";
    EXPECT_EQ (torn, 0) << "of " << seen << " reads";
    EXPECT_EQ (store.getNumber ("alpha", "count", 0), writes);
    EXPECT_EQ (store.getNumber ("beta", "count", 0), writes);
    // Exactly one file remains in the folder, so neither process left a temporary file behind.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*"), 1) << "no temporary file is left";
    EXPECT_TRUE (filesOthersCanReach (home.configFolder()).isEmpty());
}
