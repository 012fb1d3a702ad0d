/*
 * Exercises SessionModel's handling of device profiles (kits). It covers switching kits and the
 * per-kit note layers kept across switches, and releasing a song's header note choices on a kit
 * switch. It also covers per-row MIDI channels kept in memory, saving and deleting profile files
 * under a named lock with revision checks, reloading from the folder, and concurrent saves from
 * forked processes. Each test starts from a ProfileHome, which gives it a fresh temporary home and
 * its own profiles folder. Helpers write profile files behind the model's back and read back
 * bytes, folder entries and permission bits, so each check looks at what reached the disk.
 */
#include "engine/session/SessionModel.h"

#include "kit/platform/FileReading.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/UserDataFolder.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using DeviceProfiles::DeviceProfile;

namespace
{
using Lock = juce::SpinLock::ScopedLockType;

// A fresh home; the model is built on demand, so that a test can prepare files first.
struct ProfileHome
{
    // The SessionModel is constructed on the first call, so files written earlier through
    // writeFile are already in the folder when it starts; later calls return the same instance.
    SessionModel& model()
    {
        if (built == nullptr)
            built = std::make_unique<SessionModel>();
        return *built;
    }

    // Resolved on each call rather than cached, so it always names the folder of the current
    // temporary home.
    juce::File folder() const { return DeviceProfiles::getProfilesFolder(); }
    // An id maps to a file of the same name plus ".json", e.g. "user_a" to user_a.json; the delete
    // tests show the model expects a kit in exactly that file.
    juce::File fileOf (const juce::String& id) const { return folder().getChildFile (id + ".json"); }

    void createFolder() const
    {
        // The profiles folder and each folder leading to it are created owner-only. A failing
        // ASSERT here returns only from this helper, and the calling test then goes on.
        ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder()).wasOk());
    }

    // Writes a file the way another process would, bypassing the model.
    juce::File writeFile (const juce::String& fileName, const juce::String& text) const
    {
        // The folder must exist before the write, since replaceWithText does not create parent
        // folders.
        createFolder();
        const auto file = folder().getChildFile (fileName);
        // A null line-ending argument writes the text unchanged, so the bytes on disk equal the
        // given string byte for byte. EXPECT rather than ASSERT lets the file still be returned
        // when the write fails.
        EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
        return file;
    }

    juce::File writeProfile (const DeviceProfile& profile) const
    {
        // Writes the same canonical text the model writes on a save, under the id-derived name, so
        // the model sees it as a normal stored kit.
        return writeFile (profile.id + ".json", DeviceProfiles::profileJsonText (profile));
    }

    // Declared before `built`, so on destruction the model goes first while the temporary home
    // still exists.
    DravoTest::TemporaryHome home;
    std::unique_ptr<SessionModel> built;
};

// Each note becomes one variant labelled "Sound N", and only the first is marked default. E.g. {
// 36, 35 } gives 36 (default) and 35, while an empty list gives a mapping with no variants. The
// channel is copied without a range check.
DeviceProfiles::InstrumentMapping mappingOf (std::vector<int> notes, int channel)
{
    DeviceProfiles::InstrumentMapping mapping;
    for (size_t i = 0; i < notes.size(); ++i)
        mapping.variants.push_back ({ notes[i], "Sound " + std::to_string (notes[i]), i == 0 });
    mapping.channel = channel;
    return mapping;
}

// A user kit mapping only rows 0 (BD) and 1 (SN).
DeviceProfile userKit (const juce::String& id, const juce::String& name = "Kit", int channel = 10)
{
    // Other rows keep the defaults of DeviceProfile; channel 10 is the default for both mapped
    // rows.
    DeviceProfile profile;
    profile.id = id;
    profile.name = name;
    profile.isFactory = false;
    profile.instruments[0] = mappingOf ({ 36, 35 }, channel);
    profile.instruments[1] = mappingOf ({ 38, 40 }, channel);
    return profile;
}

std::string contentOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // Any outcome other than ok, such as a missing file or one over the cap, gives an empty
    // string, so the tests read "" as "no readable file".
    if (zavrok::platform::readFileCapped (file, (size_t) DeviceProfiles::maxProfileFileBytes, bytes) != zavrok::platform::ReadOutcome::ok)
        return {};
    return bytes.toString().toStdString();
}

std::string textOf (const DeviceProfile& profile) { return DeviceProfiles::profileJsonText (profile).toStdString(); }

// Every entry of the folder, hidden ones included.
std::vector<std::string> entriesOf (const juce::File& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code overload makes a missing or unreadable folder yield an empty list instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString(), error))
        names.push_back (entry.path().filename().string());
    // Sorted so that the result can be compared with a fixed list regardless of directory order.
    std::sort (names.begin(), names.end());
    return names;
}

int modeOf (const juce::File& file)
{
    struct stat info
    {};
    ::lstat (file.getFullPathName().toRawUTF8(), &info);
    // Only the permission bits are kept, e.g. a folder created 0700 gives 0700.
    return (int) (info.st_mode & 0777);
}

// Goes through the model's lookup, so it reflects the model's in-memory list, not the folder.
bool storeHolds (SessionModel& model, const juce::String& id) { return model.findProfile (id).has_value(); }
} // namespace

// --- Activation and note layers ---------------------------------------------------------------

TEST (SessionModelProfiles, ActivatingAnUnknownIdChangesNothing)
{
    ProfileHome h;
    auto& model = h.model();
    // A live edit on the default kit, so a wrong activation would be visible as a change of
    // layers.
    model.setInstrumentNote (0, 35);
    // A seeded entry lets the test see that a failed activation neither drops existing remembered
    // layers nor adds one for the kit it would have left.
    model.rememberedNoteLayers["tr8s"] = {};
    const auto layers = model.noteLayers;
    const auto baseline = model.baselineNoteLayers;

    // With both flags set, the unknown id is rejected and the default kit gm_standard stays
    // active.
    EXPECT_FALSE (model.activateProfile ("no_such_kit", true, true));
    EXPECT_EQ (model.getActiveProfileId(), "gm_standard");
    EXPECT_EQ (model.noteLayers, layers);
    EXPECT_EQ (model.baselineNoteLayers, baseline);
    ASSERT_EQ (model.rememberedNoteLayers.size(), 1u);
    EXPECT_EQ (model.rememberedNoteLayers.count ("tr8s"), 1u);
}

TEST (SessionModelProfiles, RememberedLayersComeBackOnlyWhenAsked)
{
    ProfileHome h;
    auto& model = h.model();
    const auto gmDefaults = model.noteLayers;
    model.setInstrumentNote (0, 35); // live layers only: the baseline stays on the defaults
    const auto gmLive = model.noteLayers;
    ASSERT_NE (gmLive, gmDefaults);

    // Leaving with rememberCurrent stores gm_standard's live layers under its id. The new kit
    // starts on its defaults, with the baseline equal to the live layers.
    ASSERT_TRUE (model.activateProfile ("tr8s", true, false));
    EXPECT_EQ (model.getActiveProfileId(), "tr8s");
    EXPECT_EQ (model.noteLayers, model.makeDefaultNoteLayers());
    EXPECT_EQ (model.baselineNoteLayers, model.noteLayers);
    ASSERT_EQ (model.rememberedNoteLayers.count ("gm_standard"), 1u);

    // Returning with restoreRemembered brings back both the live layers and the baseline they had,
    // and takes the entry out of the map.
    ASSERT_TRUE (model.activateProfile ("gm_standard", false, true));
    EXPECT_EQ (model.noteLayers, gmLive);
    EXPECT_EQ (model.baselineNoteLayers, gmDefaults);
    EXPECT_EQ (model.rememberedNoteLayers.count ("gm_standard"), 0u);

    // Leaving with rememberCurrent but returning without restoreRemembered: the defaults, and
    // the entry stays for a later return.
    ASSERT_TRUE (model.activateProfile ("tr8s", true, false));
    ASSERT_TRUE (model.activateProfile ("gm_standard"));
    EXPECT_EQ (model.noteLayers, gmDefaults);
    EXPECT_EQ (model.rememberedNoteLayers.count ("gm_standard"), 1u);
}

TEST (SessionModelProfiles, ReactivatingTheActiveProfileResetsUnlessRemembered)
{
    ProfileHome h;
    auto& model = h.model();
    const auto defaults = model.noteLayers;
    model.setInstrumentNote (1, 40);
    const auto edited = model.noteLayers;

    // Reactivating the kit already active with both flags keeps the edited layers and leaves the
    // remembered map empty.
    ASSERT_TRUE (model.activateProfile ("gm_standard", true, true));
    EXPECT_EQ (model.noteLayers, edited);
    EXPECT_TRUE (model.rememberedNoteLayers.empty());

    // The same call with the default flags resets to the kit's defaults.
    ASSERT_TRUE (model.activateProfile ("gm_standard"));
    EXPECT_EQ (model.noteLayers, defaults);
}

// What the row headers store in a pattern is told from notes a song's JSON names for some rows.
TEST (SessionModelProfiles, HeaderRoutingHasANoteForEveryRow)
{
    ProfileHome h;
    auto& model = h.model();
    model.setInstrumentNote (1, 40);
    // After a header edit the live pattern carries a note for every row, the case the first entry
    // below expects to be routing.
    const auto stored = model.getLivePattern();

    const auto fromJson = [] (const char* json) { return Dravo::PatternData::fromVar (juce::JSON::parse (json)); };
    auto mappingMoved = stored;
    // Row 1's mapping no longer equals the first note of its layer.
    mappingMoved.noteMappings[1] = 39;
    auto rowDropped = stored;
    // Dropping row 5 from both maps leaves five of the six rows.
    rowDropped.noteLayers.erase (5);
    rowDropped.noteMappings.erase (5);

    // Read from the cases, routing needs all six rows named, by layers, mappings or both, and a
    // mapping must equal its row's first layer note. A single named row, a moved mapping, a
    // missing row or no notes at all is not routing.
    const std::pair<const char*, Dravo::PatternData> cases[] = {
        { "stored by the headers", stored },
        { "six rows in JSON",
          fromJson (R"({"note_layers": {"BD": [36], "SN": [38, 40], "D1": [43], "D2": [37], "CH": [42], "OH": [46]}})") },
        { "six mappings in JSON", fromJson (R"({"note_mappings": {"BD": 36, "SN": 40, "D1": 43, "D2": 37, "CH": 42, "OH": 46}})") },
        { "one row in JSON", fromJson (R"({"note_layers": {"SN": [40]}})") },
        { "a mapping that is not the first layer note", mappingMoved },
        { "five rows", rowDropped },
        { "no notes", Dravo::PatternData() },
    };
    // Kept in the same order as the cases above.
    const bool expected[] = { true, true, true, false, false, false, false };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (SessionModel::holdsHeaderRouting (cases[i].second), expected[i]) << cases[i].first;
}

// A kit switch releases the header choices stored in the song and in the fill's saved patterns;
// notes named for only some rows stay, and a restore (activateProfile) or a refused switch keeps all.
TEST (SessionModelProfiles, AKitSwitchReleasesTheHeaderChoicesOfTheSong)
{
    ProfileHome h;
    auto& model = h.model();
    model.loadPattern (
        Dravo::PatternData::fromVar (juce::JSON::parse (R"({"name": "Beat", "instruments": {"BD": "x...", "SN": "..x."}})")));
    // Choosing note 40 for row 1 makes the live pattern hold full header routing, taken as
    // `chosen`.
    model.setInstrumentNote (1, 40);
    const auto chosen = model.getLivePattern();
    auto stated = chosen;
    // Only row 1 is named, so this pattern holds notes for some rows and is not routing.
    stated.noteLayers = { { 1, { 40 } } };
    stated.noteMappings = { { 1, 40 } };
    auto plain = chosen;
    plain.noteLayers.clear();
    plain.noteMappings.clear();

    SongMode::SectionedProject song;
    song.sections.resize (2);
    // Section 0 holds all three kinds, and section 1 repeats the routing pattern, so the release
    // must reach every section.
    song.sections[0].sequence.patterns = { chosen, stated, plain };
    song.sections[1].sequence.patterns = { chosen };
    model.setSectionedProject (song);
    // Turning the fill on saves the current pattern, which still holds the routing, as the fill's
    // base.
    ASSERT_TRUE (model.setFillMode (true));
    ASSERT_TRUE (SessionModel::holdsHeaderRouting (*model.getFillBasePattern()));

    // Flattens the layers of all patterns in section order: section 0's three, then section 1's
    // one.
    const auto routingOf = [&model] {
        std::vector<std::map<int, std::vector<int>>> layers;
        for (const auto& section : model.getSectionedProject().sections)
            for (const auto& pattern : section.sequence.patterns)
                layers.push_back (pattern.noteLayers);
        return layers;
    };
    const auto before = routingOf();

    // activateProfile, used when a host restores a kit, leaves the song's choices in place.
    ASSERT_TRUE (model.activateProfile ("tr8s")); // as a host state restores its kit
    EXPECT_EQ (routingOf(), before);
    // A refused switch must not release anything either.
    EXPECT_FALSE (model.switchKit ("no_such_kit"));
    EXPECT_EQ (routingOf(), before);

    // Read before the switch, so the increase checked below comes from the switch alone.
    const auto changes = model.songChangeCount.load();
    ASSERT_TRUE (model.switchKit ("gm_standard"));
    const auto after = routingOf();
    // Three patterns from section 0 plus one from section 1.
    ASSERT_EQ (after.size(), 4u);
    EXPECT_TRUE (after[0].empty());
    // The partial choice of `stated` survives, since it is not routing.
    EXPECT_EQ (after[1], stated.noteLayers);
    EXPECT_TRUE (after[2].empty());
    EXPECT_TRUE (after[3].empty()) << "every section";
    // Mappings of a released pattern are cleared along with its layers.
    EXPECT_TRUE (model.getSectionedProject().sections[0].sequence.patterns[0].noteMappings.empty());
    EXPECT_GT (model.songChangeCount.load(), changes);

    // Turning the fill off loads its saved pattern: the old choice stays gone.
    ASSERT_TRUE (model.setFillMode (false));
    // The fill's saved base pattern was released too, so row 1 shows the kit's default 38, not the
    // 40 chosen before the switch.
    EXPECT_EQ (model.getSelectedNotes (1), std::vector<int> { 38 });
}

// The active kit's notes changed under the same id (another instance saved it): the layers reset,
// and the header choices of the song go with them.
TEST (SessionModelProfiles, AReloadThatChangesTheActiveKitsNotesReleasesHeaderChoices)
{
    ProfileHome h;
    auto kit = userKit ("user_kit");
    h.writeProfile (kit);
    auto& model = h.model();
    ASSERT_TRUE (model.switchKit ("user_kit"));
    // Note 40 is a variant of the kit's row 1, so the live pattern holds full routing.
    model.setInstrumentNote (1, 40);
    SongMode::SectionedProject song;
    song.sections.resize (1);
    song.sections[0].sequence.patterns = { model.getLivePattern() };
    model.setSectionedProject (song);
    ASSERT_TRUE (SessionModel::holdsHeaderRouting (model.getSectionedProject().sections[0].sequence.patterns[0]));

    // Same id, row 1's default moves from 38 to 40, the change another instance could save.
    kit.instruments[1] = mappingOf ({ 40, 38 }, 10);
    h.writeProfile (kit);
    // The rewritten file changes the folder, so the reload reports true and sees new notes for the
    // active kit.
    ASSERT_TRUE (model.reloadProfiles());
    EXPECT_TRUE (model.getSectionedProject().sections[0].sequence.patterns[0].noteLayers.empty());
    // The layers reset to the changed kit, whose row 1 default is now 40.
    EXPECT_EQ (model.getSelectedNotes (1), std::vector<int> { 40 }) << "the changed kit's default";
}

TEST (SessionModelProfiles, SelectedNotesFollowFlagsAndChoices)
{
    ProfileHome h;
    auto& model = h.model();
    auto kit = userKit ("user_sparse");
    kit.instruments[2] = mappingOf ({}, 10); // a mapped row without sounds
    // Pushed straight into the model's list, so it is active without a file on disk.
    model.profileStore.profiles.push_back (kit);
    ASSERT_TRUE (model.activateProfile ("user_sparse"));

    // Flags are matched to the row's variants by position; flags beyond the variant count are
    // ignored.
    model.noteLayers[0] = { true, true, true, true }; // longer than the two choices
    model.noteLayers[1] = { false, true };
    model.noteLayers[2] = { true };
    // Row 3 loses its layer entry altogether.
    model.noteLayers.erase (3);

    const struct
    {
        int row;
        std::vector<int> notes;
    } cases[] = {
        { 0, { 36, 35 } }, { 1, { 40 } }, { 2, {} }, { 3, {} }, { 4, { 42 } }, { 9, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (model.getSelectedNotes (c.row), c.notes) << "row " << c.row;
}

// --- Channels in memory ------------------------------------------------------------------------

TEST (SessionModelProfiles, SettingOneChannelNeedsAValidChannelAndAMappedRow)
{
    ProfileHome h;
    auto& model = h.model();
    // Only rows 0 and 1 are mapped, both on channel 10.
    model.profileStore.profiles.push_back (userKit ("user_two_rows", "Two rows", 10));
    ASSERT_TRUE (model.activateProfile ("user_two_rows"));

    const struct
    {
        int row, channel;
        bool accepted;
        int readBack;
    } cases[] = {
        { 0, 0, false, 10 }, { 0, 17, false, 10 }, { 0, -3, false, 10 }, { 0, 16, true, 16 },
        { 1, 1, true, 1 },   { 3, 5, false, 1 },   { 7, 5, false, 1 },
    };
    for (const auto& c : cases)
    {
        bool accepted;
        {
            // Taken around the setter only, and the inner block lets it go before the read-back
            // below.
            const Lock scoped (model.lock);
            accepted = model.setInstrumentChannel (c.row, c.channel);
        }
        EXPECT_EQ (accepted, c.accepted) << c.row << "/" << c.channel;
        EXPECT_EQ (model.getInstrumentChannel (c.row), c.readBack) << c.row << "/" << c.channel;
    }

    // The stored profile is untouched: channel changes live in memory only.
    EXPECT_FALSE (h.fileOf ("user_two_rows").exists());
}

TEST (SessionModelProfiles, ChannelMapSkipsInvalidEntriesAndReadsAboveSixteenAsOne)
{
    ProfileHome h;
    auto& model = h.model();
    model.profileStore.profiles.push_back (userKit ("user_two_rows", "Two rows", 10));
    ASSERT_TRUE (model.activateProfile ("user_two_rows"));

    // Row 0 takes 5. Row 1's channel 0 is invalid and it keeps 10. Row 3 is unmapped and row 9 is
    // outside the six rows, so both are skipped.
    model.setInstrumentChannels ({ { 0, 5 }, { 1, 0 }, { 3, 7 }, { 9, 2 } });
    // The result always has rows 0 to 5, with unmapped rows on 1.
    EXPECT_EQ (model.getInstrumentChannels(), (std::map<int, int> { { 0, 5 }, { 1, 10 }, { 2, 1 }, { 3, 1 }, { 4, 1 }, { 5, 1 } }));

    // A channel out of range inside the profile itself reads as 1, both singly and in the map.
    model.profileStore.findProfile ("user_two_rows")->instruments[1].channel = 20;
    EXPECT_EQ (model.getInstrumentChannel (1), 1);
    EXPECT_EQ (model.getInstrumentChannels()[1], 1);
}

TEST (SessionModelProfiles, FindProfileCopiesTheFirstWithExactlyThatId)
{
    ProfileHome h;
    auto& model = h.model();
    // The model's findProfile returns a copy as an optional, not a reference into the store.
    const auto found = model.findProfile ("tr8s");
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ (found->id, "tr8s");
    EXPECT_TRUE (found->isFactory);
    // Ids match exactly: a different case or an empty id finds nothing.
    EXPECT_FALSE (model.findProfile ("TR8S").has_value());
    EXPECT_FALSE (model.findProfile ("").has_value());
}

// --- Saving ------------------------------------------------------------------------------------

TEST (SessionModelProfiles, SaveWritesTheCanonicalTextIntoAnOwnerOnlyFolder)
{
    ProfileHome h;
    auto& model = h.model();
    // A name with multi-byte UTF-8 characters and a two-line description check that the written
    // text survives both unchanged.
    auto kit = userKit ("user_a", juce::String::fromUTF8 ("Caf\xc3\xa9 \xf0\x9f\xa5\x81"));
    kit.description = "two\nlines";

    // Set to true so the test sees the save clear it.
    bool conflict = true;
    // Arguments are the kit, the expected stored revision (empty here), the conflict out-parameter
    // and createOnly.
    ASSERT_TRUE (model.saveProfileToStore (kit, {}, &conflict, true));
    EXPECT_FALSE (conflict);

    const auto bytes = contentOf (h.fileOf ("user_a"));
    EXPECT_EQ (bytes, textOf (kit));
    // The text uses CRLF line endings, and the loop checks that no line feed stands alone.
    EXPECT_NE (bytes.find ("\r\n"), std::string::npos);
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '\n')
        {
            ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "bare line feed at " << i;
        }
    // No byte-order mark or trailing newline surrounds the JSON object.
    EXPECT_EQ (bytes.front(), '{');
    EXPECT_EQ (bytes.back(), '}');
    EXPECT_TRUE (DeviceProfiles::matchesStoredRevision (kit, kit.computeRevision()));

    // The profiles folder and its parent are owner-only, and the file has no group or other
    // permission bits.
    EXPECT_EQ (modeOf (h.folder()), 0700);
    EXPECT_EQ (modeOf (h.folder().getParentDirectory()), 0700);
    EXPECT_EQ (modeOf (h.fileOf ("user_a")) & 077, 0);
    // Hidden entries are listed too, so a temporary or lock file left behind by the save would
    // show here.
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "user_a.json" });

    // The save ends in a reload: the model lists the kit as a user profile.
    const auto listed = model.findProfile ("user_a");
    ASSERT_TRUE (listed.has_value());
    EXPECT_FALSE (listed->isFactory);
    EXPECT_EQ (listed->name, kit.name);
    // After the save's reload the stored fingerprint matches the folder, so the next reload sees
    // no change.
    EXPECT_EQ (model.profileStore.folderFingerprint, DeviceProfiles::computeFolderFingerprint());
}

TEST (SessionModelProfiles, SaveChecksRevisionsAndCreateOnly)
{
    ProfileHome h;
    auto& model = h.model();
    const auto original = userKit ("user_a", "Original");
    h.writeProfile (original);
    // The revision of a different content under the same id, standing for what another instance
    // last read.
    const auto stale = userKit ("user_a", "Stale").computeRevision();

    const struct
    {
        const char* what;
        bool deleteFirst;
        juce::String expected;
        bool createOnly;
        bool saved, conflict;
    } cases[] = {
        { "stale revision", false, stale, false, false, true },
        { "revision in upper case", false, original.computeRevision().toUpperCase(), false, true, false },
        { "no revision over an existing file", false, {}, false, true, false },
        { "create-only over an existing file", false, {}, true, false, false },
        { "create-only with the right revision", false, original.computeRevision(), true, false, false },
        { "revision of a file deleted meanwhile", true, original.computeRevision(), false, false, true },
        { "create-only where no file is", true, {}, true, true, false },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the original file, so an earlier case's write cannot leak into the
        // next.
        h.writeProfile (original);
        if (c.deleteFirst)
        {
            ASSERT_TRUE (h.fileOf ("user_a").deleteFile());
        }

        const auto update = userKit ("user_a", "Updated");
        // Starts at the opposite of the expected value, so the case proves the save wrote the
        // out-parameter.
        bool conflict = ! c.conflict;
        EXPECT_EQ (model.saveProfileToStore (update, c.expected, &conflict, c.createOnly), c.saved) << c.what;
        EXPECT_EQ (conflict, c.conflict) << c.what;

        // An unsaved case leaves either no file (read as "") or the original bytes.
        const auto expectedText = c.saved ? textOf (update) : (c.deleteFirst ? std::string() : textOf (original));
        EXPECT_EQ (contentOf (h.fileOf ("user_a")), expectedText) << c.what;
    }
}

TEST (SessionModelProfiles, RefusedIdsNeverReachTheDisk)
{
    ProfileHome h;
    auto& model = h.model();
    h.createFolder();
    const auto before = DeviceProfiles::computeFolderFingerprint();

    // Factory ids, an empty id, a space, path separators and "..", a dot, a non-ASCII character
    // and a 129-character id are all refused.
    const juce::String ids[] = { "gm_standard",
                                 "multi_channel",
                                 "",
                                 "a b",
                                 "../escape",
                                 "sub/kit",
                                 "kit.json",
                                 juce::String::fromUTF8 ("k\xc3\xa9"),
                                 juce::String::repeatedString ("a", 129) };
    for (const auto& id : ids)
    {
        auto kit = userKit (id);
        bool conflict = true;
        // A refused id is not a conflict, on either save or delete.
        EXPECT_FALSE (model.saveProfileToStore (kit, {}, &conflict, false)) << id;
        EXPECT_FALSE (conflict) << id;
        conflict = true;
        EXPECT_FALSE (model.deleteProfileFromStore (id, {}, &conflict)) << id;
        EXPECT_FALSE (conflict) << id;
    }

    EXPECT_TRUE (entriesOf (h.folder()).empty());
    // The "../escape" id must not produce a file next to the profiles folder.
    EXPECT_FALSE (h.folder().getParentDirectory().getChildFile ("escape.json").exists());
    EXPECT_EQ (DeviceProfiles::computeFolderFingerprint(), before);
    // Refusing "gm_standard" leaves the factory kit in the model.
    EXPECT_TRUE (storeHolds (model, "gm_standard"));
}

TEST (SessionModelProfiles, LinksInThePathAreRefused)
{
    ProfileHome h;
    auto& model = h.model();
    // A file outside the profiles folder that a link will point to; its content must stay "keep".
    const auto outside = h.home.folder().getChildFile ("outside.json");
    ASSERT_TRUE (outside.replaceWithText ("keep", false, false, nullptr));

    h.createFolder();
    // JUCE's createSymbolicLink makes the given path a link to `outside`.
    ASSERT_TRUE (outside.createSymbolicLink (h.fileOf ("user_link"), false));
    // Null out-parameters are accepted, and the refusal still happens.
    EXPECT_FALSE (model.saveProfileToStore (userKit ("user_link"), {}, nullptr, false));
    EXPECT_FALSE (model.deleteProfileFromStore ("user_link", {}, nullptr));
    EXPECT_EQ (contentOf (outside), "keep");
    // The link itself is neither followed nor removed by the failed delete.
    EXPECT_TRUE (zavrok::platform::isSymbolicLink (h.fileOf ("user_link")));

    // The profile folder itself replaced by a link to another folder.
    const auto elsewhere = h.home.folder().getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    ASSERT_TRUE (h.folder().deleteRecursively());
    // The whole profiles folder becomes a link, so a write through it would land in `elsewhere`.
    ASSERT_TRUE (elsewhere.createSymbolicLink (h.folder(), false));
    EXPECT_FALSE (model.saveProfileToStore (userKit ("user_a"), {}, nullptr, false));
    EXPECT_TRUE (entriesOf (elsewhere).empty());
}

TEST (SessionModelProfiles, WritesFailWhenTheNamedLockCannotBeEntered)
{
    ProfileHome h;
    auto& model = h.model();
    h.writeProfile (userKit ("user_kept"));
    ASSERT_TRUE (model.reloadProfiles());

    // A folder where the lock file belongs: the lock cannot be opened, so it is not held.
    const auto lockFile = zavrok::platform::NamedLock::lockFileFor (DeviceProfiles::profileStoreLockName);
    // A directory where the lock file belongs keeps the lock from being opened, as the next line
    // confirms.
    ASSERT_TRUE (lockFile.createDirectory());
    ASSERT_FALSE (zavrok::platform::NamedLock (DeviceProfiles::profileStoreLockName).enter());

    // Both writes fail without the lock, leaving the folder and the model's list as they were.
    EXPECT_FALSE (model.saveProfileToStore (userKit ("user_new"), {}, nullptr, false));
    EXPECT_FALSE (model.deleteProfileFromStore ("user_kept", {}, nullptr));
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "user_kept.json" });
    EXPECT_TRUE (storeHolds (model, "user_kept"));
}

// A stopped or hung instance in another host keeps the kits' lock: a save and a delete give up
// after the bounded wait, say so through `busy` (not as a conflict), and leave the folder and
// the model as they were; once the lock is let go, they work.
TEST (SessionModelProfiles, WritesGiveUpAsBusyWhileAnotherProcessKeepsTheNamedLock)
{
    ProfileHome h;
    auto& model = h.model();
    h.writeProfile (userKit ("user_kept"));
    ASSERT_TRUE (model.reloadProfiles());
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
    // Holds the store's named lock from another process until released.
    DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
    ASSERT_TRUE (holder.isHolding());

    struct Outcome
    {
        // Fields start at the opposite of the expected results, so each check proves the call set
        // its out-parameter.
        bool saved = true, saveConflict = true, saveBusy = false;
        bool deleted = true, deleteConflict = true, deleteBusy = false;
    };
    // Per its assertion message, an empty result means the calls did not finish while the lock was
    // still held.
    const auto outcome = DravoTest::finishesWhileHeld<Outcome> (holder, [&] {
        Outcome o;
        o.saved = model.saveProfileToStore (userKit ("user_new"), {}, &o.saveConflict, false, &o.saveBusy);
        o.deleted = model.deleteProfileFromStore ("user_kept", {}, &o.deleteConflict, &o.deleteBusy);
        return o;
    });
    ASSERT_TRUE (outcome.has_value()) << "the store waited for the other process without a limit";
    EXPECT_FALSE (outcome->saved);
    EXPECT_FALSE (outcome->saveConflict);
    // Giving up on the lock reports busy and no conflict, on both save and delete.
    EXPECT_TRUE (outcome->saveBusy);
    EXPECT_FALSE (outcome->deleted);
    EXPECT_FALSE (outcome->deleteConflict);
    EXPECT_TRUE (outcome->deleteBusy);
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "user_kept.json" });
    EXPECT_TRUE (storeHolds (model, "user_kept"));
    EXPECT_FALSE (storeHolds (model, "user_new"));

    // With the lock free, both writes succeed and clear the busy flag set to true before.
    holder.release();
    bool busy = true;
    EXPECT_TRUE (model.saveProfileToStore (userKit ("user_new"), {}, nullptr, false, &busy));
    EXPECT_FALSE (busy);
    EXPECT_TRUE (model.deleteProfileFromStore ("user_kept", {}, nullptr, &busy));
    EXPECT_FALSE (busy);
}

TEST (SessionModelProfiles, OversizedProfileIsNotWrittenOverAReadableOne)
{
    ProfileHome h;
    auto& model = h.model();
    const auto small = userKit ("user_big", "Small");
    ASSERT_TRUE (model.saveProfileToStore (small, {}, nullptr, false));

    auto big = small;
    // A description of maxProfileFileBytes characters alone makes the canonical text exceed the
    // cap.
    big.description = juce::String::repeatedString ("x", (int) DeviceProfiles::maxProfileFileBytes);
    EXPECT_FALSE (model.saveProfileToStore (big, {}, nullptr, false));
    // The refused save leaves the earlier readable file byte for byte, and no partial or temporary
    // file next to it.
    EXPECT_EQ (contentOf (h.fileOf ("user_big")), textOf (small));
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "user_big.json" });
}

TEST (SessionModelProfiles, SavingTheActiveKitTakesItsChannelsOnlyWhenTheyChanged)
{
    ProfileHome h;
    h.writeProfile (userKit ("user_a", "Kit", 10));
    auto& model = h.model();
    ASSERT_TRUE (model.activateProfile ("user_a"));
    // An in-memory channel override for row 0 on the active kit.
    model.setInstrumentChannels ({ { 0, 3 } });

    // Same stored channels: the instance keeps its own.
    ASSERT_TRUE (model.saveProfileToStore (userKit ("user_a", "Renamed", 10), {}, nullptr, false));
    EXPECT_EQ (model.findProfile ("user_a")->name, "Renamed");
    EXPECT_EQ (model.getInstrumentChannel (0), 3);
    EXPECT_EQ (model.getInstrumentChannel (1), 10);

    // New channels: the saved ones replace those in memory.
    ASSERT_TRUE (model.saveProfileToStore (userKit ("user_a", "Renamed", 7), {}, nullptr, false));
    EXPECT_EQ (model.getInstrumentChannel (0), 7);
    EXPECT_EQ (model.getInstrumentChannel (1), 7);

    // Saving another kit keeps the active one's channels.
    model.setInstrumentChannels ({ { 1, 4 } });
    // A save of another kit leaves the active kit, and row 1's override of 4, untouched.
    ASSERT_TRUE (model.saveProfileToStore (userKit ("user_b", "Other", 2), {}, nullptr, false));
    EXPECT_EQ (model.getInstrumentChannel (1), 4);
    EXPECT_EQ (model.getActiveProfileId(), "user_a");
}

TEST (SessionModelProfiles, FactoryKitsKeepSavedVariantsAcrossAnUnrelatedSave)
{
    ProfileHome h;
    auto& model = h.model();
    // A note the default kit lacks becomes a saved variant of its row 0; after the switch, note 77
    // is added to tr8s row 1.
    model.ensureNoteChoices ({ { 0, { 50 } } });
    ASSERT_TRUE (model.activateProfile ("tr8s"));
    model.ensureNoteChoices ({ { 1, { 77 } } });

    // The unrelated save ends in a reload, which must not drop the saved variants of factory kits.
    ASSERT_TRUE (model.saveProfileToStore (userKit ("user_unrelated"), {}, nullptr, false));
    ASSERT_TRUE (storeHolds (model, "user_unrelated"));
    EXPECT_EQ (model.getActiveProfileId(), "tr8s");

    const auto hasVariant = [&] (const char* id, int row, int note) {
        // at() fails on a row the kit lacks, and the found profile is dereferenced without a
        // check.
        const auto& variants = model.findProfile (id)->instruments.at (row).variants;
        return std::any_of (variants.begin(), variants.end(), [&] (const Dravo::NoteChoice& c) {
            // A saved variant is labelled "Saved MIDI N" and is never a default.
            return c.note == note && c.label == "Saved MIDI " + std::to_string (note) && ! c.isDefault;
        });
    };
    EXPECT_TRUE (hasVariant ("gm_standard", 0, 50));
    EXPECT_TRUE (hasVariant ("tr8s", 1, 77));
    // The active kit's choices for row 1 end with the saved note.
    EXPECT_EQ (model.getNoteChoices (1).back().note, 77);
}

// --- Deleting ----------------------------------------------------------------------------------

TEST (SessionModelProfiles, DeleteRemovesTheFileAndFallsBackWhenTheKitWasActive)
{
    ProfileHome h;
    auto& model = h.model();
    const auto kit = userKit ("user_a");
    ASSERT_TRUE (model.saveProfileToStore (kit, {}, nullptr, false));
    ASSERT_TRUE (model.saveProfileToStore (userKit ("user_b"), {}, nullptr, false));
    ASSERT_TRUE (model.activateProfile ("user_a"));
    // An edited layer, to show that falling back drops it.
    model.noteLayers[0] = { false, true };

    bool conflict = true;
    // A revision of other content is a conflict, and the file stays.
    EXPECT_FALSE (model.deleteProfileFromStore ("user_a", userKit ("user_a", "Other").computeRevision(), &conflict));
    EXPECT_TRUE (conflict);
    EXPECT_TRUE (h.fileOf ("user_a").existsAsFile());

    // An upper-case revision matches. Deleting the active kit falls back to gm_standard on its
    // default layers.
    EXPECT_TRUE (model.deleteProfileFromStore ("user_a", kit.computeRevision().toUpperCase(), &conflict));
    EXPECT_FALSE (conflict);
    EXPECT_FALSE (h.fileOf ("user_a").exists());
    EXPECT_FALSE (storeHolds (model, "user_a"));
    EXPECT_EQ (model.getActiveProfileId(), "gm_standard");
    EXPECT_EQ (model.noteLayers, model.makeDefaultNoteLayers());

    // Deleting an inactive kit keeps the active one and its channels.
    ASSERT_TRUE (model.activateProfile ("tr8s"));
    model.setInstrumentChannels ({ { 0, 3 } });
    // An empty revision deletes without a check. The inactive delete leaves the active kit and its
    // row 0 override alone.
    EXPECT_TRUE (model.deleteProfileFromStore ("user_b", {}, nullptr));
    EXPECT_EQ (model.getActiveProfileId(), "tr8s");
    EXPECT_EQ (model.getInstrumentChannel (0), 3);
    // No lock or temporary file remains in the folder after the deletes.
    EXPECT_TRUE (entriesOf (h.folder()).empty());
}

TEST (SessionModelProfiles, DeleteFailsUnlessTheNamedFileHeldTheKit)
{
    ProfileHome h;
    // user_moved lives in a file of another name; user_a.json holds user_b; user_dir.json is a
    // folder while user_dir comes from another file.
    h.writeFile ("moved.json", textOf (userKit ("user_moved")));
    h.writeFile ("user_a.json", textOf (userKit ("user_b")));
    h.writeFile ("a_copy.json", textOf (userKit ("user_a")));
    h.writeFile ("dir_copy.json", textOf (userKit ("user_dir")));
    ASSERT_TRUE (h.fileOf ("user_dir").createDirectory());
    auto& model = h.model();
    const auto listedBefore = model.profileStore.profiles.size();

    // A delete needs id.json to exist as a file holding that very id. A kit stored under another
    // name, a file holding another id, a directory at that path and an id never stored all fail
    // without conflict.
    for (const char* id : { "user_moved", "user_a", "user_dir", "user_never_stored" })
    {
        bool conflict = true;
        EXPECT_FALSE (model.deleteProfileFromStore (id, {}, &conflict)) << id;
        EXPECT_FALSE (conflict) << id;
    }

    EXPECT_EQ (entriesOf (h.folder()),
               (std::vector<std::string> { "a_copy.json", "dir_copy.json", "moved.json", "user_a.json", "user_dir.json" }));
    // Nothing is removed from the model's list either.
    EXPECT_EQ (model.profileStore.profiles.size(), listedBefore);
    for (const char* id : { "user_moved", "user_a", "user_b", "user_dir" })
        EXPECT_TRUE (storeHolds (model, id)) << id;
}

TEST (SessionModelProfiles, DeleteOfAKitStoredTwiceRemovesOnlyItsOwnFile)
{
    ProfileHome h;
    // Two files hold the same id with different names: the one named for the id and a copy.
    h.writeFile ("user_twin.json", textOf (userKit ("user_twin", "First")));
    h.writeFile ("copy.json", textOf (userKit ("user_twin", "Second")));
    auto& model = h.model();

    // Only user_twin.json goes. The reload then finds the kit again in copy.json, now named
    // "Second".
    EXPECT_TRUE (model.deleteProfileFromStore ("user_twin", {}, nullptr));
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "copy.json" });
    ASSERT_TRUE (storeHolds (model, "user_twin"));
    EXPECT_EQ (model.findProfile ("user_twin")->name, "Second");
}

// --- Reloading ---------------------------------------------------------------------------------

TEST (SessionModelProfiles, ReloadWithAnUnchangedFolderLeavesTheModelAlone)
{
    ProfileHome h;
    h.writeProfile (userKit ("user_a"));
    auto& model = h.model();
    // Present only in memory, so a reload that rebuilt the list would drop it.
    model.profileStore.profiles.push_back (userKit ("user_memory_only"));
    model.setInstrumentChannels ({ { 0, 3 } });

    bool changed = true;
    // The second argument is keepChannels. With the folder unchanged since construction the reload
    // returns false and leaves memory alone.
    EXPECT_FALSE (model.reloadProfiles (&changed, false));
    EXPECT_FALSE (changed);
    EXPECT_TRUE (storeHolds (model, "user_memory_only"));
    EXPECT_EQ (model.getInstrumentChannel (0), 3);
}

TEST (SessionModelProfiles, ReloadKeepsOrTakesChannelsAndReportsChanges)
{
    ProfileHome h;
    h.writeProfile (userKit ("user_a", "Kit", 10));
    auto& model = h.model();
    ASSERT_TRUE (model.activateProfile ("user_a"));
    model.noteLayers[0] = { true, true };

    // Another instance renames the kit: same notes, so the layers stay; the instance's channel
    // is written back into the reloaded kit.
    model.setInstrumentChannels ({ { 0, 3 } });
    h.writeProfile (userKit ("user_a", "Renamed", 10));
    bool changed = true;
    // The rename changes the folder, so the reload returns true. Notes and channels of the active
    // kit match, so `changed` is false, and keepChannels puts the override of 3 back.
    ASSERT_TRUE (model.reloadProfiles (&changed, true));
    EXPECT_FALSE (changed);
    EXPECT_EQ (model.findProfile ("user_a")->name, "Renamed");
    EXPECT_EQ (model.getInstrumentChannel (0), 3);
    EXPECT_EQ (model.noteLayers[0], (std::vector<bool> { true, true }));

    // Without keepChannels the file's channels come back: a channel change, same notes.
    h.writeProfile (userKit ("user_a", "Renamed again", 10));
    ASSERT_TRUE (model.reloadProfiles (&changed, false));
    // The file's channel 10 replaces the override, which counts as a change even though the notes
    // stay.
    EXPECT_TRUE (changed);
    EXPECT_EQ (model.getInstrumentChannel (0), 10);
    EXPECT_EQ (model.noteLayers[0], (std::vector<bool> { true, true }));

    // New notes on the active kit: changed, and the layers go back to the kit's defaults.
    auto renoted = userKit ("user_a", "Renamed again", 10);
    // Row 0 gets three notes with 35 as default, so the reset layers become { true, false, false
    // }.
    renoted.instruments[0] = mappingOf ({ 35, 36, 37 }, 10);
    h.writeProfile (renoted);
    ASSERT_TRUE (model.reloadProfiles (&changed, true));
    EXPECT_TRUE (changed);
    EXPECT_EQ (model.noteLayers[0], (std::vector<bool> { true, false, false }));
    EXPECT_EQ (model.baselineNoteLayers, model.noteLayers);

    // The active kit's file disappears: General MIDI takes over.
    ASSERT_TRUE (h.fileOf ("user_a").deleteFile());
    // The active kit's file is gone, so the reload falls back to General MIDI and resets the
    // layers.
    ASSERT_TRUE (model.reloadProfiles (&changed, true));
    EXPECT_TRUE (changed);
    EXPECT_EQ (model.getActiveProfileId(), "gm_standard");
    EXPECT_EQ (model.noteLayers, model.makeDefaultNoteLayers());
}

// --- Several processes -------------------------------------------------------------------------

// Two processes save the same kit with different contents over and over while this one reads
// the file: every read sees one whole version, and the end state is one of them.
TEST (SessionModelProfiles, ConcurrentSavesFromTwoProcessesNeverTearTheFile)
{
    ProfileHome h;
    // Two versions of one id that differ in name and channels, so a torn mix matches neither text.
    const DeviceProfile versions[] = { userKit ("user_shared", "From A", 3), userKit ("user_shared", "From B", 12) };
    const std::string texts[] = { textOf (versions[0]), textOf (versions[1]) };
    constexpr int savesPerChild = 60;

    pid_t children[2] {};
    for (int i = 0; i < 2; ++i)
    {
        // Each child gets its own SessionModel and competes with the other child for the same
        // file.
        children[i] = ::fork();
        ASSERT_GE (children[i], 0);
        if (children[i] == 0)
        {
            SessionModel model;
            int failures = 0;
            for (int n = 0; n < savesPerChild; ++n)
                if (! model.saveProfileToStore (versions[i], {}, nullptr, false))
                    ++failures;
            ::_exit (failures == 0 ? 0 : 1);
        }
    }

    int torn = 0, reads = 0, running = 2;
    int statuses[2] {};
    while (running > 0)
    {
        // An empty read means the file is not there yet or could not be read, and is not counted.
        const auto bytes = contentOf (h.fileOf ("user_shared"));
        if (! bytes.empty())
        {
            ++reads;
            if (bytes != texts[0] && bytes != texts[1])
                ++torn;
        }
        for (int i = 0; i < 2; ++i)
            if (children[i] > 0 && ::waitpid (children[i], &statuses[i], WNOHANG) == children[i])
            {
                children[i] = 0;
                --running;
            }
    }

    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE (WIFEXITED (statuses[i]) && WEXITSTATUS (statuses[i]) == 0) << "child " << i;
    EXPECT_EQ (torn, 0) << "of " << reads << " reads";

    const auto last = contentOf (h.fileOf ("user_shared"));
    EXPECT_TRUE (last == texts[0] || last == texts[1]);
    // No temporary or lock file is left after 120 overlapping saves.
    EXPECT_EQ (entriesOf (h.folder()), std::vector<std::string> { "user_shared.json" });

    // A fresh model reads the folder and must load one whole version.
    SessionModel reader;
    const auto loaded = reader.findProfile ("user_shared");
    ASSERT_TRUE (loaded.has_value());
    EXPECT_TRUE (loaded->name == "From A" || loaded->name == "From B");
}
