/*
 * Tests how the profile store reads the kits on disk. loadProfileStore merges the factory profiles
 * with user .json files from the profile folder, and computeFolderFingerprint hashes that folder's
 * names and contents. The store also answers lookups, the active profile and the startup kit.
 * Factory profiles come first and are never shadowed, unreadable or oversized user files are
 * skipped, and matchesStoredRevision checks an edit's revision against the parsed stored file.
 * Each test runs in a temporary home, so the folder starts absent or empty.
 */
#include "engine/kits/ProfileStore.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

using namespace DeviceProfiles;

namespace
{
// A per-test home with an existing profile folder.
struct ProfileFolder
{
    // Creates the profile folder with owner-only access, so each test starts with an existing,
    // empty folder.
    ProfileFolder()
    {
        folder = getProfilesFolder();
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder);
    }

    juce::File write (const juce::String& fileName, const juce::String& text) const
    {
        auto file = folder.getChildFile (fileName);
        file.replaceWithText (text, false, false, nullptr);
        return file;
    }

    // Builds minimal profile JSON with one BD row on note 36, channel 10; the id and name are
    // inserted without escaping.
    static juce::String profileText (const juce::String& id, const juce::String& name)
    {
        return "{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"instruments\":{\"BD\":{\"notes\":[36],\"channel\":10}}}";
    }

    DravoTest::TemporaryHome home;
    juce::File folder;
};

// Counts by id, because duplicate user ids are both kept, and a single findProfile would hide
// that.
size_t countOf (const ProfileStore& store, const juce::String& id)
{
    return (size_t) std::count_if (store.profiles.begin(), store.profiles.end(), [&] (const DeviceProfile& p) { return p.id == id; });
}
} // namespace

TEST (ProfileStore, WithoutAFolderHoldsTheFactoryProfilesInOrder)
{
    DravoTest::TemporaryHome home;
    const auto store = loadProfileStore();

    // 28 factory profiles and no user files.
    ASSERT_EQ (store.profiles.size(), 28u);
    EXPECT_EQ (store.profiles[0].id, "gm_standard");
    EXPECT_EQ (store.profiles[1].id, "multi_channel");
    // The first two profiles keep fixed places; from index 2 on, names are sorted ignoring case.
    for (size_t i = 3; i < store.profiles.size(); ++i)
        EXPECT_LE (store.profiles[i - 1].name.compareIgnoreCase (store.profiles[i].name), 0) << store.profiles[i].name;
    for (const auto& p : store.profiles)
        EXPECT_TRUE (p.isFactory);
    // With no folder, the fingerprint is the word "missing".
    EXPECT_EQ (store.folderFingerprint, "missing");
    EXPECT_EQ (store.activeProfileId, "gm_standard");
    EXPECT_EQ (store.getActiveProfile()->id, "gm_standard");
}

TEST (ProfileStore, LoadsUserFilesButNeverLetsThemShadowFactoryProfiles)
{
    ProfileFolder f;
    // A user file that reuses a factory id is dropped, so the factory "General MIDI" stays.
    f.write ("my.json", ProfileFolder::profileText ("gm_standard", "Fake GM"));
    f.write ("a.json", ProfileFolder::profileText ("user_twin", "Twin A"));
    f.write ("b.json", ProfileFolder::profileText ("user_twin", "Twin B"));
    f.write ("noid.json", "{\"name\":\"No id\"}");
    f.write ("broken.json", "{\"id\":");
    f.write ("null.json", "null");
    f.write ("empty.json", "");
    // Half a million open brackets: a deeply nested file must be skipped without failing the load.
    f.write ("deep.json", juce::String::repeatedString ("[", 500000));
    f.write ("binary.json", juce::String::fromUTF8 ("\xff\xfe{\"id\":\"x\"}"));
    f.write ("upper.JSON", ProfileFolder::profileText ("user_upper", "Upper"));
    f.write ("notes.txt", ProfileFolder::profileText ("user_txt", "Text"));
    f.folder.getChildFile ("folder.json").createDirectory();
    // link.json points at a valid profile in target.txt, yet user_linked is not loaded.
    f.write ("target.txt", ProfileFolder::profileText ("user_linked", "Linked"))
        .createSymbolicLink (f.folder.getChildFile ("link.json"), false);

    const auto store = loadProfileStore();
    // 28 factory kits plus both user_twin files; every other file is skipped.
    EXPECT_EQ (store.profiles.size(), 30u);
    EXPECT_EQ (countOf (store, "gm_standard"), 1u);
    EXPECT_EQ (store.findProfile ("gm_standard")->name, "General MIDI");
    EXPECT_EQ (countOf (store, "user_twin"), 2u);
    for (const char* skipped : { "user_upper", "user_txt", "user_linked", "x" })
        EXPECT_EQ (countOf (store, skipped), 0u) << skipped;
    EXPECT_FALSE (store.findProfile ("user_twin")->isFactory);
    EXPECT_NE (store.folderFingerprint, "missing");
}

TEST (ProfileStore, SizeLimitAndFingerprint)
{
    ProfileFolder f;
    const auto profile = ProfileFolder::profileText ("user_big", "Big");
    const auto padded = [&] (int size) { return profile + juce::String::repeatedString (" ", size - profile.length()); };

    // 4194304 bytes is exactly 4 MiB, which is still read; one byte more is not.
    f.write ("big.json", padded (4194304));
    EXPECT_NE (loadProfileStore().findProfile ("user_big"), nullptr) << "exactly 4 MiB is read";

    const auto atLimit = computeFolderFingerprint();
    f.write ("big.json", padded (4194305));
    EXPECT_EQ (loadProfileStore().findProfile ("user_big"), nullptr);
    const auto overLimit = computeFolderFingerprint();
    EXPECT_NE (overLimit, atLimit);

    // Only the name of an oversized file counts: changing its content changes nothing.
    f.write ("big.json", padded (4194306));
    EXPECT_EQ (computeFolderFingerprint(), overLimit);

    const auto file = f.write ("kit.json", profile);
    const auto before = computeFolderFingerprint();
    // Modification time is not part of the fingerprint, but a rename is.
    file.setLastModificationTime (juce::Time (2001, 1, 1, 0, 0));
    EXPECT_EQ (computeFolderFingerprint(), before);
    ASSERT_TRUE (file.moveFileTo (f.folder.getChildFile ("kit2.json")));
    EXPECT_NE (computeFolderFingerprint(), before);
}

TEST (ProfileStore, FingerprintHashesSortedNamesAndContents)
{
    ProfileFolder f;
    f.write ("b.json", "B");
    f.write ("a.json", "A");

    // FNV-1a from the fixed start value over "a.json\0A" then "b.json\0B".
    juce::uint64 h = 0x14650fb0739d0383ull;
    // Each part is the name, a NUL byte, then the content. a.json is hashed first although b.json
    // was written first, so names are sorted.
    for (const auto& part : { std::string ("a.json\0A", 8), std::string ("b.json\0B", 8) })
        for (char c : part)
            h = (h ^ (unsigned char) c) * 0x100000001b3ull;
    // The 64-bit result is formatted as hex.
    EXPECT_EQ (computeFolderFingerprint(), juce::String::toHexString ((juce::int64) h));

    f.folder.deleteRecursively();
    const auto elsewhere = f.home.folder().getChildFile ("real-profiles");
    elsewhere.createDirectory();
    // A profile folder that is a symbolic link counts as missing.
    ASSERT_TRUE (elsewhere.createSymbolicLink (f.folder, false));
    EXPECT_EQ (computeFolderFingerprint(), "missing");
}

TEST (ProfileStore, StartupKit)
{
    ProfileFolder f;
    struct Case
    {
        juce::String text;
        juce::String id;
    };
    // Surrounding whitespace is trimmed, and an unknown id gives empty. An over-long file also
    // gives empty, even though trimming would leave a valid id.
    const Case cases[] = {
        { " tr8s\r\n", "tr8s" },
        { "gm_standard", "gm_standard" },
        { "no_such_kit", "" },
        { "", "" },
        { "tr8s" + juce::String::repeatedString (" ", 1100), "" },
    };

    auto store = loadProfileStore();
    ASSERT_NE (store.findProfile ("tr8s"), nullptr);
    EXPECT_EQ (store.readStartupProfileId(), "") << "no file";

    for (const auto& c : cases)
    {
        f.write (startupKitFileName, c.text);
        EXPECT_EQ (store.readStartupProfileId(), c.id) << c.text.substring (0, 20);
    }

    f.folder.getChildFile (startupKitFileName).deleteFile();
    // A directory in place of the startup file reads as no startup kit.
    f.folder.getChildFile (startupKitFileName).createDirectory();
    EXPECT_EQ (store.readStartupProfileId(), "");
}

TEST (ProfileStore, OrderIdsAndLookups)
{
    DeviceProfile gm, multi, alpha, beta;
    gm.id = "gm_standard", gm.name = "Zzz";
    multi.id = "multi_channel", multi.name = "Aaa";
    alpha.id = "a", alpha.name = "alpha";
    beta.id = "b", beta.name = "Beta";
    // gm_standard sorts before multi_channel, and both sort before every other profile whatever
    // the names. The rest compare names ignoring case, and a profile is never less than itself.
    EXPECT_TRUE (profileOrderLess (gm, multi));
    EXPECT_FALSE (profileOrderLess (multi, gm));
    EXPECT_TRUE (profileOrderLess (multi, alpha));
    EXPECT_TRUE (profileOrderLess (alpha, beta));
    EXPECT_FALSE (profileOrderLess (alpha, alpha));

    // These cases show ids of ASCII letters, digits, hyphen and underscore, from 1 to 128
    // characters, passing. Empty ids, spaces, path parts, non-ASCII text and 129 characters fail.
    for (const char* valid : { "a", "user_0123456789abcdef", "A-b_C" })
        EXPECT_TRUE (isValidProfileId (valid)) << valid;
    for (const auto& invalid : { juce::String(), juce::String ("has space"), juce::String ("../x"), juce::String ("caf\xc3\xa9"),
                                 juce::String::repeatedString ("a", 129) })
        EXPECT_FALSE (isValidProfileId (invalid)) << invalid;
    EXPECT_TRUE (isValidProfileId (juce::String::repeatedString ("a", 128)));

    DravoTest::TemporaryHome home;
    auto store = loadProfileStore();
    // An unknown id is refused, and the active id stays as it was.
    EXPECT_FALSE (store.setActiveProfileId ("nope"));
    EXPECT_EQ (store.activeProfileId, "gm_standard");
    ASSERT_TRUE (store.setActiveProfileId ("multi_channel"));
    EXPECT_EQ (store.getActiveProfile()->id, "multi_channel");
    store.activeProfileId = "vanished";
    EXPECT_EQ (store.getActiveProfile()->id, "gm_standard") << "falls back to the first profile";
    // An empty store has no active profile and reports channel 1 for row 0.
    EXPECT_EQ (ProfileStore().getActiveProfile(), nullptr);
    EXPECT_EQ (ProfileStore().getInstrumentChannel (0), 1);
}

TEST (ProfileStore, SavedNoteVariantsOnlyExtendTheActiveFactoryProfile)
{
    DravoTest::TemporaryHome home;
    auto store = loadProfileStore();
    const auto countNote = [&store] (int note) {
        const auto& variants = store.findProfile ("gm_standard")->instruments.at (3).variants;
        return std::count_if (variants.begin(), variants.end(), [note] (const Dravo::NoteChoice& c) { return c.note == note; });
    };
    ASSERT_EQ (countNote (99), 0);
    const auto before = store.findProfile ("gm_standard")->instruments.at (3).variants;
    const auto defaultBefore = store.findProfile ("gm_standard")->instruments.at (3).defaultIndex;

    // Of 99, 99, 200, -1 and a note the row already holds, only one 99 is added: repeats,
    // out-of-range notes and existing notes are all dropped.
    store.addSavedNoteVariants (3, { 99, 99, 200, -1, before.front().note });
    const auto& variants = store.findProfile ("gm_standard")->instruments.at (3).variants;
    ASSERT_EQ (variants.size(), before.size() + 1);
    EXPECT_EQ (countNote (99), 1);
    EXPECT_EQ (store.findProfile ("gm_standard")->instruments.at (3).defaultIndex, defaultBefore);
    EXPECT_EQ (variants.back().note, 99);
    // An added variant gets a generated label and never becomes the default.
    EXPECT_EQ (variants.back().label, "Saved MIDI 99");
    EXPECT_FALSE (variants.back().isDefault);

    DeviceProfile user;
    user.id = "user_x";
    user.isFactory = false;
    store.profiles.push_back (user);
    store.activeProfileId = "user_x";
    store.addSavedNoteVariants (0, { 40 });
    // With a user kit active nothing is added, not even a row.
    EXPECT_TRUE (store.findProfile ("user_x")->instruments.empty());
}

TEST (ProfileStore, StoredRevisionMatchesTheParsedFile)
{
    ProfileFolder f;
    auto profile = DeviceProfile::fromVar (juce::JSON::parse (ProfileFolder::profileText ("user_kit", "Kit")));
    const auto revision = profile.computeRevision();

    // No file named after the id exists yet, so no revision matches.
    EXPECT_FALSE (matchesStoredRevision (profile, revision)) << "no file yet";
    f.write ("user_kit.json", ProfileFolder::profileText ("user_kit", "Kit")); // another layout, same content
    EXPECT_TRUE (matchesStoredRevision (profile, revision));
    // The revision comparison ignores case, and a wrong 64-digit revision fails.
    EXPECT_TRUE (matchesStoredRevision (profile, revision.toUpperCase()));
    EXPECT_FALSE (matchesStoredRevision (profile, juce::String::repeatedString ("0", 64)));

    f.write ("user_kit.json", ProfileFolder::profileText ("user_other", "Kit"));
    EXPECT_FALSE (matchesStoredRevision (profile, revision)) << "the file holds another id";

    // outside.json holds a matching profile, yet the id ../outside is still refused.
    f.write ("outside.json", ProfileFolder::profileText ("../outside", "Kit"));
    profile.id = "../outside";
    EXPECT_FALSE (matchesStoredRevision (profile, profile.computeRevision())) << "ids never name paths";
}
