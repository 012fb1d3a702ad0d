/*
 * Drives the output-profile (MIDI kit) tools through DravoAudioProcessor::handleProductResource
 * the way the MCP bridge calls them, and checks each answer's result, error code, payload keys and
 * contentChanged flag. Each test builds a Tools fixture that gives the processor a fresh temporary
 * home, so the user profiles folder does not exist until a write creates it. Tests then call list,
 * get, validate, create, update, delete and set-active. Writes are checked against disk (the file
 * text, and its SHA-256, which is the revision), against the live and playback models, and against
 * kitChangeCounter. Later tests play blocks through processBlock to show which notes and channels
 * are heard after an activation, and after a refused or accepted delete.
 */
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/kits/ProfileValidator.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/HostDirtyCounter.h"
#include "tests/support/LockHeldElsewhere.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <atomic>
#include <initializer_list>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

using DeviceProfiles::DeviceProfile;
using Response = zavrok::McpPluginBridge::ProductResourceResponse;

namespace
{
// Operation names the tools answer to; UnknownOperationsAreUnsupported shows they are matched
// exactly, with no trimming and no case folding.
const char* const listOp = "dravo_list_output_profiles";
const char* const getOp = "dravo_get_output_profile";
const char* const validateOp = "dravo_validate_output_profile";
const char* const createOp = "dravo_create_output_profile";
const char* const updateOp = "dravo_update_output_profile";
const char* const deleteOp = "dravo_delete_output_profile";
const char* const setActiveOp = "dravo_set_active_output_profile";

// Builds a JSON-like object from key/value pairs. The var takes a reference to the
// reference-counted DynamicObject, and properties keep the order given, which the keysOf
// comparisons depend on.
juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        o->setProperty (key, value);
    return juce::var (o);
}

// The value that a JSON null parses to. It lets a payload carry an explicit null member, as a JSON
// client would send it, rather than leaving the key out.
juce::var jsonNull() { return juce::JSON::parse ("{\"v\": null}")["v"]; }

// A profile object the validator accepts; the kick row plays kickNote on kickChannel.
juce::var kitVar (const juce::String& name, int kickNote = 36, int kickChannel = 1)
{
    // Six rows, each with one note and one label. Only BD takes kickNote and kickChannel; every
    // other row plays on channel 1. For example, kitVar ("K", 40, 7) gives BD notes [40], label
    // "Sound 40" and channel 7.
    const std::pair<const char*, int> rows[] = { { "BD", kickNote }, { "SN", 38 }, { "D1", 45 }, { "D2", 50 }, { "CH", 42 }, { "OH", 46 } };
    auto* instruments = new juce::DynamicObject();
    for (const auto& [code, note] : rows)
        instruments->setProperty (code,
                                  object ({ { "notes", juce::Array<juce::var> { note } },
                                            { "labels", juce::Array<juce::var> { juce::String ("Sound ") + juce::String (note) } },
                                            { "default_index", 0 },
                                            { "channel", juce::String (code) == "BD" ? kickChannel : 1 } }));
    // The description is empty and there is no id field; ValidateAlwaysSucceeds shows that adding
    // an id makes the profile fail as an unsupported field.
    return object ({ { "name", name }, { "vendor", "Test" }, { "description", "" }, { "instruments", juce::var (instruments) } });
}

// Property names in stored order, or an empty array for anything that is not an object. Tests
// compare the result so that both the set and the order of payload keys are pinned.
juce::StringArray keysOf (const juce::var& value)
{
    juce::StringArray keys;
    if (auto* o = value.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    return keys;
}

// A kit's revision is the SHA-256 hex of its file's bytes, so tests use this to tie a reported
// revision to what is on disk.
juce::String sha256OfFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::SHA256 (bytes).toHexString();
}

// Pairs the juce::Result the handler returns with the response it filled, so helpers can check
// both together.
struct Outcome
{
    juce::Result result;
    Response response;
};

// One processor in a fresh home, talking to the tools as the MCP bridge does.
struct Tools
{
    // Seeds the response with a non-empty errorCode and contentChanged set to true before the
    // call. expectFailure and expectSuccess then catch a handler that leaves either field as it
    // was instead of writing it.
    Outcome call (const juce::String& operation, const juce::var& payload = {})
    {
        Response response;
        response.errorCode = "stale";
        response.contentChanged = true;
        auto result = processor.handleProductResource (operation, payload, response);
        return { result, response };
    }

    // Creates a user kit and returns its id.
    juce::String create (const juce::String& name, bool activate = false, int kickNote = 36, int kickChannel = 1)
    {
        // Always sends activate as a boolean. A failed create is recorded as a test failure, but
        // the calling test keeps running with whatever id the payload yields.
        const auto outcome = call (createOp, object ({ { "profile", kitVar (name, kickNote, kickChannel) }, { "activate", activate } }));
        EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
        return outcome.response.payload["profile"]["profileId"].toString();
    }

    // Reads the revision back through the get tool, so it is what the tools report, not a hash
    // taken from the file directly.
    juce::String revisionOf (const juce::String& id)
    {
        return call (getOp, object ({ { "profileId", id } })).response.payload["revision"].toString();
    }

    // The tools store a kit they create as <id>.json in the profiles folder.
    // AKitWhoseFileCannotBeRemovedIsNotReportedDeleted writes a kit under another file name to
    // show that the store still finds it by the id inside.
    juce::File fileOf (const juce::String& id) const { return DeviceProfiles::getProfilesFolder().getChildFile (id + ".json"); }

    // Plays the part of another writer: it creates the folder chain from the user application data
    // folder, then writes the text without going through the tools, so the processor has not seen
    // it.
    void writeFileBypassingTools (const juce::String& fileName, const juce::String& text) const
    {
        const auto folder = DeviceProfiles::getProfilesFolder();
        ASSERT_TRUE (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), folder).wasOk());
        ASSERT_TRUE (folder.getChildFile (fileName).replaceWithText (text, false, false, nullptr));
    }

    // Counts only *.json files, so the lock file or other entries in the folder do not count.
    int profileFileCount() const { return DeviceProfiles::getProfilesFolder().getNumberOfChildFiles (juce::File::findFiles, "*.json"); }

    // home is declared before processor, so it is constructed first and the processor starts under
    // the temporary home; destruction runs in reverse, processor first.
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
};

// Every refusal must leave the payload void and contentChanged false. VALIDATION_FAILED answers
// carry a payload, so tests check those by hand instead.
void expectFailure (const Outcome& outcome, const char* code, const char* message)
{
    EXPECT_TRUE (outcome.result.failed());
    EXPECT_EQ (outcome.result.getErrorMessage(), message);
    EXPECT_EQ (outcome.response.errorCode, code);
    EXPECT_TRUE (outcome.response.payload.isVoid());
    EXPECT_FALSE (outcome.response.contentChanged);
}

// When the call failed, ASSERT returns from this helper only, not from the calling test. Payload
// contents are left to the caller to check.
void expectSuccess (const Outcome& outcome, bool contentChanged)
{
    ASSERT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    EXPECT_TRUE (outcome.response.errorCode.isEmpty());
    EXPECT_EQ (outcome.response.contentChanged, contentChanged);
}
} // namespace

TEST (ProfileTools, UnknownOperationsAreUnsupported)
{
    Tools t;
    // Near misses of real names: empty, a singular form, upper case, another product's operation,
    // and a leading space. All get the same refusal.
    for (const char* operation :
         { "", "dravo_list_output_profile", "DRAVO_LIST_OUTPUT_PROFILES", "dravo_get_project", " dravo_get_output_profile" })
    {
        SCOPED_TRACE (operation);
        // The profileId is a real kit, so the refusal can only come from the operation name.
        expectFailure (t.call (operation, object ({ { "profileId", "gm_standard" } })), "UNSUPPORTED_OPERATION",
                       "Unsupported Dravo output profile operation");
    }
}

TEST (ProfileTools, ListGivesEveryEntryInStoreOrderWithTheActiveId)
{
    Tools t;
    const auto outcome = t.call (listOp);
    expectSuccess (outcome, false);
    const auto& payload = outcome.response.payload;
    // Exactly these two keys, in this order.
    EXPECT_EQ (keysOf (payload), juce::StringArray ({ "activeProfileId", "profiles" }));
    EXPECT_EQ (payload["activeProfileId"].toString(), "gm_standard");

    const auto* entries = payload["profiles"].getArray();
    ASSERT_NE (entries, nullptr);
    // Each entry is compared with what makeProfileEntryVar builds from the store's own load, so
    // the listed order must follow store order.
    const auto store = DeviceProfiles::loadProfileStore();
    ASSERT_EQ ((size_t) entries->size(), store.profiles.size());
    for (size_t i = 0; i < store.profiles.size(); ++i)
    {
        const auto& entry = entries->getReference ((int) i);
        EXPECT_EQ (juce::JSON::toString (entry),
                   juce::JSON::toString (DeviceProfiles::makeProfileEntryVar (store.profiles[i], "gm_standard")));
    }
    // In a fresh home gm_standard is active and is the store's first entry; the second entry is
    // not active.
    EXPECT_TRUE ((bool) entries->getReference (0)["isActive"]);
    EXPECT_FALSE ((bool) entries->getReference (1)["isActive"]);
}

TEST (ProfileTools, GetTrimsTheIdAndAnswersTheEntry)
{
    Tools t;
    // Spaces and a tab around the id are trimmed, and an unknown payload key is ignored.
    const auto outcome = t.call (getOp, object ({ { "profileId", "  multi_channel \t" }, { "unknownKey", 5 } }));
    expectSuccess (outcome, false);
    // The payload is exactly the entry for the kit, built with gm_standard as the active id.
    const auto expected = DeviceProfiles::makeProfileEntryVar (*t.processor.liveModel.findProfile ("multi_channel"), "gm_standard");
    EXPECT_EQ (juce::JSON::toString (outcome.response.payload), juce::JSON::toString (expected));
    EXPECT_EQ (keysOf (outcome.response.payload), juce::StringArray ({ "profileId", "revision", "isFactory", "isActive", "profile" }));
}

TEST (ProfileTools, ProfileIdMustBeANonBlankStringAndAListedKit)
{
    Tools t;
    // Absent, empty, blank, a number, a boolean, an explicit null and an array all give the same
    // INVALID_REQUEST. A void id means the key is omitted entirely.
    const juce::var badIds[] = { juce::var(), "", "   ", 42, true, jsonNull(), juce::Array<juce::var> { "gm_standard" } };
    for (const char* operation : { getOp, updateOp, deleteOp, setActiveOp })
    {
        SCOPED_TRACE (operation);
        for (const auto& id : badIds)
        {
            const auto payload = id.isVoid() ? object ({}) : object ({ { "profileId", id } });
            expectFailure (t.call (operation, payload), "INVALID_REQUEST", "profileId is required");
        }
        expectFailure (t.call (operation, object ({ { "profileId", "no_such_kit" } })), "OUTPUT_PROFILE_NOT_FOUND",
                       "Output profile does not exist");
        // Lookup is case-sensitive; trimming is the only normalisation applied to the id.
        expectFailure (t.call (operation, object ({ { "profileId", "GM_STANDARD" } })), "OUTPUT_PROFILE_NOT_FOUND",
                       "Output profile does not exist");
    }
}

TEST (ProfileTools, ValidateAlwaysSucceedsAndCreateRefusesWhatItRefuses)
{
    Tools t;
    // Two faults at once: a name with a leading space and an extra id field.
    auto invalid = kitVar (" Padded");
    invalid.getDynamicObject()->setProperty ("id", "mine");

    const auto valid = t.call (validateOp, object ({ { "profile", kitVar ("Fine") } }));
    expectSuccess (valid, false);
    // A valid profile gives the same payload as a validation result with no errors.
    EXPECT_EQ (juce::JSON::toString (valid.response.payload), juce::JSON::toString (DeviceProfiles::makeValidationResultVar ({})));

    const auto expected = DeviceProfiles::makeValidationResultVar (DeviceProfiles::validateProfileVar (invalid));
    const auto checked = t.call (validateOp, object ({ { "profile", invalid } }));
    expectSuccess (checked, false);
    // Validate answers ok even for invalid input; the errors travel in the payload, not as a
    // failed result.
    EXPECT_FALSE ((bool) checked.response.payload["valid"]);
    EXPECT_EQ (juce::JSON::toString (checked.response.payload), juce::JSON::toString (expected));

    // With no profile key at all, the first error says the profile must be a JSON object.
    const auto missing = t.call (validateOp, object ({}));
    expectSuccess (missing, false);
    EXPECT_EQ (missing.response.payload["errors"][0]["message"].toString(), "Profile must be a JSON object");

    // Create answers with the same validation payload as validate and uses the unsupported-fields
    // error as its message. It writes nothing: even with activate set, the profiles folder is
    // never created.
    const auto created = t.call (createOp, object ({ { "profile", invalid }, { "activate", true } }));
    EXPECT_TRUE (created.result.failed());
    EXPECT_EQ (created.response.errorCode, "VALIDATION_FAILED");
    EXPECT_EQ (created.result.getErrorMessage(), "Profile contains unsupported fields");
    EXPECT_EQ (juce::JSON::toString (created.response.payload), juce::JSON::toString (expected));
    EXPECT_FALSE (DeviceProfiles::getProfilesFolder().exists());
}

TEST (ProfileTools, CreateWritesTheWrittenFormUnderANewUserId)
{
    Tools t;
    const auto counter = t.processor.kitChangeCounter.load();
    const auto outcome = t.call (createOp, object ({ { "profile", kitVar ("Studio kit", 40, 7) } }));
    expectSuccess (outcome, true);

    const auto& payload = outcome.response.payload;
    // Exactly these keys, in this order; contentChanged is reported in the payload as well as on
    // the response.
    EXPECT_EQ (keysOf (payload), juce::StringArray ({ "activeProfileId", "profile", "contentChanged" }));
    EXPECT_EQ (payload["activeProfileId"].toString(), "gm_standard");
    EXPECT_TRUE ((bool) payload["contentChanged"]);

    const auto id = payload["profile"]["profileId"].toString();
    // The new id is "user_" followed by 32 lowercase hex digits: 5 + 32 = 37 characters.
    EXPECT_TRUE (id.startsWith ("user_"));
    EXPECT_EQ (id.length(), 37);
    EXPECT_TRUE (id.substring (5).containsOnly ("0123456789abcdef"));
    EXPECT_FALSE ((bool) payload["profile"]["isFactory"]);
    EXPECT_FALSE ((bool) payload["profile"]["isActive"]);
    // The profile echoed back equals the input, so the answer does not add an id to it.
    EXPECT_EQ (juce::JSON::toString (payload["profile"]["profile"]), juce::JSON::toString (kitVar ("Studio kit", 40, 7)));

    const auto file = t.fileOf (id);
    // The file holds the canonical text of the profile with the new id, not the request's JSON,
    // and its hash is the reported revision.
    const auto expectedProfile = DeviceProfiles::profileFromVarWithId (kitVar ("Studio kit", 40, 7), id);
    EXPECT_EQ (file.loadFileAsString(), DeviceProfiles::profileJsonText (expectedProfile));
    EXPECT_EQ (sha256OfFile (file), payload["profile"]["revision"].toString());
    // One create raises the change counter exactly once.
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);

    // Both models learn the new kit, and a create without activate leaves gm_standard active.
    for (auto* model : { &t.processor.liveModel, &t.processor.playbackModel })
    {
        EXPECT_TRUE (model->findProfile (id).has_value());
        EXPECT_EQ (model->getActiveProfileId(), "gm_standard");
    }
    // A second create with the same name gets a different id; names need not be unique.
    EXPECT_NE (t.create ("Studio kit"), id);
}

TEST (ProfileTools, CreateChecksTheActivateFlagAfterValidation)
{
    Tools t;
    // Only a real boolean is accepted: text, a number and null are each refused.
    for (const auto& flag : { juce::var ("yes"), juce::var (1), jsonNull() })
    {
        expectFailure (t.call (createOp, object ({ { "profile", kitVar ("Kit") }, { "activate", flag } })), "INVALID_REQUEST",
                       "activate must be a boolean");
        // With both the profile and the flag bad, VALIDATION_FAILED wins, so the profile is
        // validated before the flag is checked.
        EXPECT_EQ (t.call (createOp, object ({ { "profile", juce::var() }, { "activate", flag } })).response.errorCode,
                   "VALIDATION_FAILED");
    }
    EXPECT_FALSE (DeviceProfiles::getProfilesFolder().exists());

    const auto counter = t.processor.kitChangeCounter.load();
    // Creating with activate applies the kit at once. Row 0, the kick, takes channel 7 in the live
    // model and note 40 in the playback model, and the create plus the activation count as one
    // change.
    const auto id = t.create ("Active kit", true, 40, 7);
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), id);
    EXPECT_EQ (t.processor.playbackModel.getActiveProfileId(), id);
    EXPECT_EQ (t.processor.liveModel.getInstrumentChannel (0), 7);
    EXPECT_EQ (t.processor.playbackModel.getSelectedNotes (0), std::vector<int> { 40 });
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);
}

TEST (ProfileTools, CreateReportsAFolderItCannotWrite)
{
    Tools t;
    // Writing a placeholder makes the folder chain exist, so only the profiles folder itself is
    // then swapped for a plain file of the same name.
    t.writeFileBypassingTools ("placeholder.json", "{}");
    const auto folder = DeviceProfiles::getProfilesFolder();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("not a folder"));
    expectFailure (t.call (createOp, object ({ { "profile", kitVar ("Kit") } })), "OUTPUT_PROFILE_WRITE_FAILED",
                   "Could not save the output profile");
}

// A kits' lock that cannot be used (a folder or a link where its file belongs) is named in the
// error, and nothing is written.
TEST (ProfileTools, WritesNameAKitsLockThatCannotBeUsed)
{
    struct Case
    {
        const char* extension;
        bool folder;
        const char* message;
    };
    // Both cases use the same lock file name; only what occupies its path differs.
    const Case cases[] = {
        { ".lock", true, "Could not save the output profile: the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a folder" },
        { ".lock", false, "Could not save the output profile: the lock file \"zavrok-dravo-device-profile-store-v1.lock\" is a link" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // A fresh Tools for each case gives each case its own temporary home.
        Tools t;
        const auto lockName = juce::String (DeviceProfiles::profileStoreLockName);
        // The lock's file path comes from NamedLock, and its parent folder is created so that the
        // obstruction can be placed at that path.
        const auto part = zavrok::platform::NamedLock::lockFileFor (lockName);
        ASSERT_TRUE (part.getParentDirectory().createDirectory());
        // Puts either a directory at the lock path or a symbolic link there that points at the
        // home folder.
        ASSERT_TRUE (c.folder ? part.createDirectory().wasOk() : t.home.folder().createSymbolicLink (part, false));
        expectFailure (t.call (createOp, object ({ { "profile", kitVar ("Kit") } })), "OUTPUT_PROFILE_WRITE_FAILED", c.message);
        // No kit file is written when the lock cannot be used.
        EXPECT_EQ (t.profileFileCount(), 0);
    }
}

// An instance of an older version (it writes no holding count) keeps the kits' lock in holdings
// back to back, longer than one wait limit in all. Its holdings look like one: a create meanwhile
// either gets in between two of them or answers busy and writes nothing; once that instance is
// done, the next create gets in.
TEST (ProfileTools, AnOlderInstanceTakingTheKitsLockBackToBackKeepsOutNoLaterWrite)
{
    Tools t;
    DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (300));
    // If the arguments are the count and length of the holdings, 4 × 150 ms makes 600 ms in all,
    // twice the 300 ms wait set above, so a create can only get in during a gap between holdings.
    DravoTest::OlderInstanceTakingItBackToBack older (DeviceProfiles::profileStoreLockName, 4, std::chrono::milliseconds (150));
    ASSERT_TRUE (older.isRunning());
    const auto meanwhile = t.call (createOp, object ({ { "profile", kitVar ("First") } }));
    // Either outcome is allowed, but a failure must be the busy refusal.
    if (meanwhile.result.failed())
        expectFailure (meanwhile, "OUTPUT_PROFILE_STORE_BUSY", "Another Dravo instance is saving MIDI kits - try again");
    // Once finish reports the other instance done, the next create must succeed.
    EXPECT_TRUE (older.finish());
    const auto outcome = t.call (createOp, object ({ { "profile", kitVar ("Second") } }));
    EXPECT_TRUE (outcome.result.wasOk()) << outcome.result.getErrorMessage();
    // Two files if the first create got in, otherwise only the second.
    EXPECT_EQ (t.profileFileCount(), meanwhile.result.wasOk() ? 2 : 1);
}

// A stopped or hung instance in another host keeps the kits' lock: create, update and delete
// answer, after the bounded wait, with an error that names the busy lock, and change nothing
// (the delete of the active kit switches back from its replacement).
TEST (ProfileTools, WritesWhileAnotherInstanceKeepsTheKitsLockFailAsBusyAndChangeNothing)
{
    Tools t;
    const auto id = t.create ("Kit", true);
    const auto other = t.create ("Other");
    // The revision and file hash are taken before the lock is held elsewhere, so the changes can
    // be compared after the refusals.
    const auto revision = t.revisionOf (id);
    const auto hash = sha256OfFile (t.fileOf (id));
    {
        // A 100 ms wait keeps the refusals quick; the lock is held elsewhere only inside this
        // block.
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (100));
        DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
        ASSERT_TRUE (holder.isHolding());

        const char* const busy = "Another Dravo instance is saving MIDI kits - try again";
        // Create with activate, update, and a delete of the active kit that names a replacement:
        // each answers busy.
        expectFailure (t.call (createOp, object ({ { "profile", kitVar ("New") }, { "activate", true } })), "OUTPUT_PROFILE_STORE_BUSY",
                       busy);
        expectFailure (
            t.call (updateOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitVar ("Changed") } })),
            "OUTPUT_PROFILE_STORE_BUSY", busy);
        expectFailure (
            t.call (deleteOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "replacementProfileId", other } })),
            "OUTPUT_PROFILE_STORE_BUSY", busy);
    }
    // Outside the block: still two kits, the file byte-identical, and the same kit active in both
    // models, so the delete left no switch to the replacement in place.
    EXPECT_EQ (t.profileFileCount(), 2);
    EXPECT_EQ (sha256OfFile (t.fileOf (id)), hash);
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), id);
    EXPECT_EQ (t.processor.playbackModel.getActiveProfileId(), id);
}

TEST (ProfileTools, UpdateChecksTheRevisionBeforeTheProfile)
{
    Tools t;
    const auto id = t.create ("Kit");
    const auto revision = t.revisionOf (id);
    const auto idPayload = [&] (const juce::var& expected, const juce::var& profile) {
        return object ({ { "profileId", id }, { "expectedRevision", expected }, { "profile", profile } });
    };

    // The factory kit is refused as read-only, even with a well-formed revision and a valid
    // profile.
    expectFailure (
        t.call (updateOp, object ({ { "profileId", "gm_standard" }, { "expectedRevision", revision }, { "profile", kitVar ("X") } })),
        "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be changed");

    // Missing, one hex digit short, one digit extra, a non-hex first character, null, and a
    // number. Each is refused as not a SHA-256 revision while the profile itself is valid.
    const juce::var malformed[]
        = { juce::var(), revision.dropLastCharacters (1), revision + "0", revision.replaceSection (0, 1, "g"), jsonNull(), 12 };
    for (const auto& expected : malformed)
        expectFailure (t.call (updateOp, idPayload (expected, kitVar ("New"))), "EXPECTED_REVISION_REQUIRED",
                       "expectedRevision must be a SHA-256 revision");

    // A well-formed revision of different content for the same id. The profile is void, yet the
    // answer is a conflict, so the revision is checked before the profile.
    const auto stale = DeviceProfiles::profileFromVarWithId (kitVar ("Older"), id).computeRevision();
    expectFailure (t.call (updateOp, idPayload (stale, juce::var())), "REVISION_CONFLICT", "Output profile changed after it was read");

    // Right revision, bad name: the message is the name rule, the payload is the validation
    // result, and the stored revision does not move.
    const auto invalid = t.call (updateOp, idPayload (revision, kitVar (" Bad")));
    EXPECT_EQ (invalid.response.errorCode, "VALIDATION_FAILED");
    EXPECT_EQ (invalid.result.getErrorMessage(), "name must be a trimmed string from 1 to 256 bytes");
    EXPECT_FALSE ((bool) invalid.response.payload["valid"]);
    EXPECT_EQ (t.revisionOf (id), revision);
}

TEST (ProfileTools, UpdateWritesANewRevisionAndAnUnchangedProfileWritesNothing)
{
    Tools t;
    const auto id = t.create ("Kit", true);
    const auto revision = t.revisionOf (id);
    auto counter = t.processor.kitChangeCounter.load();

    // Sending the stored profile back answers ok but writes nothing: the revision is the same,
    // contentChanged is false and the counter is unchanged.
    const auto same = t.call (updateOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitVar ("Kit") } }));
    expectSuccess (same, false);
    EXPECT_EQ (keysOf (same.response.payload), juce::StringArray ({ "activeProfileId", "profile", "contentChanged" }));
    EXPECT_FALSE ((bool) same.response.payload["contentChanged"]);
    EXPECT_EQ (same.response.payload["profile"]["revision"].toString(), revision);
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter);

    // A padded id and an upper-case revision are accepted, so ids are trimmed and revisions are
    // compared regardless of case.
    const auto changed = t.call (
        updateOp,
        object (
            { { "profileId", " " + id + " " }, { "expectedRevision", revision.toUpperCase() }, { "profile", kitVar ("Renamed", 41, 9) } }));
    expectSuccess (changed, true);
    const auto& payload = changed.response.payload;
    EXPECT_EQ (payload["activeProfileId"].toString(), id);
    EXPECT_TRUE ((bool) payload["contentChanged"]);
    EXPECT_EQ (payload["profile"]["profile"]["name"].toString(), "Renamed");
    EXPECT_TRUE ((bool) payload["profile"]["isActive"]);
    EXPECT_EQ (sha256OfFile (t.fileOf (id)), payload["profile"]["revision"].toString());
    EXPECT_NE (payload["profile"]["revision"].toString(), revision);
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);
    // The kit is active, so both models pick up the new kick note and channel.
    for (auto* model : { &t.processor.liveModel, &t.processor.playbackModel })
    {
        EXPECT_EQ (model->getInstrumentChannel (0), 9);
        EXPECT_EQ (model->getSelectedNotes (0), std::vector<int> { 41 });
    }

    // After the write, the old revision is stale.
    expectFailure (t.call (updateOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitVar ("Again") } })),
                   "REVISION_CONFLICT", "Output profile changed after it was read");
}

TEST (ProfileTools, AnotherWritersChangeIsAConflictUntilReadAgain)
{
    Tools t;
    const auto id = t.create ("Kit");
    const auto revision = t.revisionOf (id);

    // Same id, different content, written straight to disk as another instance would write it.
    auto other = DeviceProfiles::profileFromVarWithId (kitVar ("Changed elsewhere"), id);
    t.writeFileBypassingTools (id + ".json", DeviceProfiles::profileJsonText (other));
    const auto payload = [&] (const juce::String& expected) {
        return object ({ { "profileId", id }, { "expectedRevision", expected }, { "profile", kitVar ("Mine") } });
    };
    // The update compares against the file on disk, not against what the processor last wrote.
    expectFailure (t.call (updateOp, payload (revision)), "REVISION_CONFLICT", "Output profile changed after it was read");
    // A fresh get reports the other writer's revision, and an update that uses it succeeds.
    EXPECT_EQ (t.revisionOf (id), other.computeRevision());
    expectSuccess (t.call (updateOp, payload (t.revisionOf (id))), true);
}

// Row-header channel changes live in memory only; the tools report and check the kit as stored,
// so a client that reads and then writes always succeeds.
TEST (ProfileTools, InMemoryChannelChangesDoNotBreakReadThenWrite)
{
    Tools t;
    const auto id = t.create ("Kit", true);
    const auto storedRevision = t.revisionOf (id);
    {
        // setInstrumentChannel is called with the live model's SpinLock held for the duration of
        // the call.
        const juce::SpinLock::ScopedLockType scoped (t.processor.liveModel.lock);
        ASSERT_TRUE (t.processor.liveModel.setInstrumentChannel (0, 9));
    }
    EXPECT_EQ (t.processor.liveModel.getInstrumentChannel (0), 9);

    // List and get report the stored revision, and channel 1 from the file, not the in-memory
    // channel 9.
    const auto listed = t.call (listOp).response.payload["profiles"];
    int matches = 0;
    for (const auto& entry : *listed.getArray())
    {
        if (entry["profileId"].toString() != id)
            continue;
        ++matches;
        EXPECT_EQ (entry["revision"].toString(), storedRevision);
    }
    // The kit appears exactly once in the list.
    EXPECT_EQ (matches, 1);
    const auto got = t.call (getOp, object ({ { "profileId", id } })).response.payload;
    EXPECT_EQ (got["revision"].toString(), storedRevision);
    EXPECT_EQ (got["revision"].toString(), sha256OfFile (t.fileOf (id)));
    EXPECT_EQ ((int) got["profile"]["instruments"]["BD"]["channel"], 1);

    // Writing with the revision just read succeeds even though memory differs from disk.
    const auto updated
        = t.call (updateOp, object ({ { "profileId", id }, { "expectedRevision", got["revision"] }, { "profile", kitVar ("Renamed") } }));
    expectSuccess (updated, true);

    const auto reread = t.revisionOf (id);
    EXPECT_EQ (reread, updated.response.payload["profile"]["revision"].toString());
    // The kit is active, so the delete names a replacement along with the reread revision.
    const auto deleted
        = t.call (deleteOp, object ({ { "profileId", id }, { "expectedRevision", reread }, { "replacementProfileId", "gm_standard" } }));
    expectSuccess (deleted, true);
    EXPECT_FALSE (t.fileOf (id).exists());
}

TEST (ProfileTools, DeleteRefusalsChangeNothing)
{
    Tools t;
    const auto active = t.create ("Active", true);
    const auto revision = t.revisionOf (active);
    // Builds a delete of the active kit with its right revision. An undefined replacement omits
    // the key; any other value is sent as given.
    const auto payload = [&] (const juce::var& replacement) {
        auto p = object ({ { "profileId", active }, { "expectedRevision", revision } });
        if (! replacement.isUndefined())
            p.getDynamicObject()->setProperty ("replacementProfileId", replacement);
        return p;
    };

    struct Case
    {
        juce::var replacement;
        const char* code;
        const char* message;
    };
    // Missing and blank replacements count as absent; non-strings are request errors; a
    // replacement that trims to the deleted id is refused; an unknown one is not found. After each
    // refusal the file and the active kit stay in place.
    const Case cases[] = {
        { juce::var::undefined(), "OUTPUT_PROFILE_REPLACEMENT_REQUIRED",
          "This output profile is active; select a replacement before deleting it" },
        { "   ", "OUTPUT_PROFILE_REPLACEMENT_REQUIRED", "This output profile is active; select a replacement before deleting it" },
        { 5, "INVALID_REQUEST", "replacementProfileId must be a string" },
        { jsonNull(), "INVALID_REQUEST", "replacementProfileId must be a string" },
        { " " + active, "INVALID_REPLACEMENT_PROFILE", "Replacement profile must differ from the deleted profile" },
        { "no_such_kit", "OUTPUT_PROFILE_NOT_FOUND", "Replacement output profile does not exist" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        expectFailure (t.call (deleteOp, payload (c.replacement)), c.code, c.message);
        EXPECT_TRUE (t.fileOf (active).existsAsFile());
        EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), active);
    }

    // This request has no replacement and carries another kit's revision, yet the answer is
    // read-only, so the factory check comes first.
    expectFailure (t.call (deleteOp, object ({ { "profileId", "gm_standard" }, { "expectedRevision", revision } })),
                   "FACTORY_PROFILE_READ_ONLY", "Factory output profiles cannot be deleted");
    // A malformed revision is reported ahead of the missing replacement.
    expectFailure (t.call (deleteOp, object ({ { "profileId", active }, { "expectedRevision", "abc" } })), "EXPECTED_REVISION_REQUIRED",
                   "expectedRevision must be a SHA-256 revision");
    // A well-formed revision, expected here not to be the kit's, is a conflict even with a valid
    // replacement.
    expectFailure (t.call (deleteOp,
                           object ({ { "profileId", active },
                                     { "expectedRevision", juce::String::repeatedString ("0", 64) },
                                     { "replacementProfileId", "gm_standard" } })),
                   "REVISION_CONFLICT", "Output profile changed after it was read");
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), active);
}

TEST (ProfileTools, DeleteSwitchesOnlyWhenTheKitIsActive)
{
    Tools t;
    const auto active = t.create ("Active", true);
    const auto inactive = t.create ("Inactive");

    auto counter = t.processor.kitChangeCounter.load();
    // Deleting an inactive kit ignores the named replacement; the active id stays put.
    const auto first = t.call (
        deleteOp,
        object (
            { { "profileId", inactive }, { "expectedRevision", t.revisionOf (inactive) }, { "replacementProfileId", "multi_channel" } }));
    expectSuccess (first, true);
    // Exactly these keys, in this order; profileId echoes the deleted kit.
    EXPECT_EQ (keysOf (first.response.payload), juce::StringArray ({ "activeProfileId", "profileId", "deleted", "contentChanged" }));
    EXPECT_EQ (first.response.payload["activeProfileId"].toString(), active);
    EXPECT_EQ (first.response.payload["profileId"].toString(), inactive);
    EXPECT_TRUE ((bool) first.response.payload["deleted"]);
    EXPECT_FALSE (t.fileOf (inactive).exists());
    // Both models forget the kit, and the counter rises by one.
    EXPECT_FALSE (t.processor.liveModel.findProfile (inactive).has_value());
    EXPECT_FALSE (t.processor.playbackModel.findProfile (inactive).has_value());
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);

    // An upper-case revision and a padded replacement are accepted; deleting the active kit
    // switches both models to the replacement.
    const auto second = t.call (deleteOp,
                                object ({ { "profileId", active },
                                          { "expectedRevision", t.revisionOf (active).toUpperCase() },
                                          { "replacementProfileId", " multi_channel " } }));
    expectSuccess (second, true);
    EXPECT_EQ (second.response.payload["activeProfileId"].toString(), "multi_channel");
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), "multi_channel");
    EXPECT_EQ (t.processor.playbackModel.getActiveProfileId(), "multi_channel");
    EXPECT_FALSE (t.fileOf (active).exists());
}

// The store can only remove the file named after the id; a kit it cannot remove is not reported
// as deleted, and an active one stays active.
TEST (ProfileTools, AKitWhoseFileCannotBeRemovedIsNotReportedDeleted)
{
    Tools t;
    // An id in the user form, written under the file name misnamed.json.
    const auto id = juce::String ("user_0123456789abcdef0123456789abcdef");
    const auto profile = DeviceProfiles::profileFromVarWithId (kitVar ("Misnamed"), id);
    t.writeFileBypassingTools ("misnamed.json", DeviceProfiles::profileJsonText (profile));
    // The store finds the kit by the id inside the file, so it can be made active.
    expectSuccess (t.call (setActiveOp, object ({ { "profileId", id } })), true);

    const auto revision = t.revisionOf (id);
    // The reported revision is the hash of the canonical text just written.
    EXPECT_EQ (revision, profile.computeRevision());
    // The store removes only <id>.json, which does not exist here, so the delete fails. The update
    // fails as well, and the kit stays active and listed.
    expectFailure (
        t.call (deleteOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "replacementProfileId", "gm_standard" } })),
        "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");
    expectFailure (t.call (updateOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "profile", kitVar ("New") } })),
                   "OUTPUT_PROFILE_WRITE_FAILED", "Could not update the output profile");
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), id);
    EXPECT_TRUE (t.processor.liveModel.findProfile (id).has_value());

    // A second copy under the id's own file name: removing it would leave the kit listed.
    t.writeFileBypassingTools (id + ".json", DeviceProfiles::profileJsonText (profile));
    // Two files now hold the kit. Removing <id>.json would leave misnamed.json still listing it,
    // so the delete is refused and the file is kept.
    expectFailure (
        t.call (deleteOp, object ({ { "profileId", id }, { "expectedRevision", revision }, { "replacementProfileId", "gm_standard" } })),
        "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");
    EXPECT_TRUE (t.fileOf (id).existsAsFile());
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), id);
}

TEST (ProfileTools, SetActiveChecksFlagsAndChangesOnlyWhenNeeded)
{
    Tools t;
    const auto id = t.create ("Kit");
    // Both flags accept only booleans; a string, a number and null are refused for each.
    for (const auto& flag : { juce::var ("true"), juce::var (1), jsonNull() })
        for (const char* key : { "preserveForRollback", "restoreSavedNoteLayers" })
            expectFailure (t.call (setActiveOp, object ({ { "profileId", id }, { key, flag } })), "INVALID_REQUEST",
                           "profile activation flags must be booleans");

    auto counter = t.processor.kitChangeCounter.load();
    // Activating the kit that is already active answers ok with no change and no counter bump.
    const auto same = t.call (setActiveOp, object ({ { "profileId", "gm_standard" } }));
    expectSuccess (same, false);
    EXPECT_EQ (keysOf (same.response.payload), juce::StringArray ({ "activeProfileId", "contentChanged" }));
    EXPECT_EQ (same.response.payload["activeProfileId"].toString(), "gm_standard");
    EXPECT_FALSE ((bool) same.response.payload["contentChanged"]);
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter);

    const auto switched
        = t.call (setActiveOp, object ({ { "profileId", id }, { "preserveForRollback", true }, { "restoreSavedNoteLayers", false } }));
    expectSuccess (switched, true);
    EXPECT_EQ (switched.response.payload["activeProfileId"].toString(), id);
    EXPECT_TRUE ((bool) switched.response.payload["contentChanged"]);
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);
    EXPECT_EQ (t.processor.liveModel.rememberedNoteLayers.count ("gm_standard"), 1u);

    // Switching back with restoreSavedNoteLayers uses up that remembered entry, leaving none.
    expectSuccess (t.call (setActiveOp, object ({ { "profileId", "gm_standard" }, { "restoreSavedNoteLayers", true } })), true);
    EXPECT_EQ (t.processor.liveModel.rememberedNoteLayers.count ("gm_standard"), 0u);
}

TEST (ProfileTools, FilesWrittenByAnotherInstanceAreSeenFirst)
{
    Tools t;
    // A kit file that no tool call has seen.
    const auto profile = DeviceProfiles::profileFromVarWithId (kitVar ("From elsewhere"), "user_elsewhere");
    t.writeFileBypassingTools ("user_elsewhere.json", DeviceProfiles::profileJsonText (profile));

    const auto counter = t.processor.kitChangeCounter.load();
    // The get reloads the store first: it finds the kit, raises the change counter once, and the
    // playback model learns the kit.
    const auto got = t.call (getOp, object ({ { "profileId", "user_elsewhere" } }));
    expectSuccess (got, false);
    EXPECT_EQ (got.response.payload["revision"].toString(), profile.computeRevision());
    EXPECT_EQ (t.processor.kitChangeCounter.load(), counter + 1);
    EXPECT_TRUE (t.processor.playbackModel.findProfile ("user_elsewhere").has_value());
}

namespace
{
// Reports 120 bpm and playing at whatever ppq the caller has set; the caller advances ppq after
// each block.
class StillPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (120.0);
        info.setIsPlaying (true);
        info.setPpqPosition (ppq);
        return info;
    }
    double ppq = 0.0;
};

// One section whose one pattern strikes the kick on every beat.
void playKicksOnTheBeats (DravoAudioProcessor& processor)
{
    SongMode::SectionedProject song;
    SongMode::Section section;
    section.name = "A";
    Dravo::PatternData kicks;
    kicks.name = "kicks";
    // Row 0 hits on steps 0, 4, 8 and 12 of 16, one hit per beat, so one beat from the start holds
    // exactly one kick.
    kicks.instruments = { { 0, "x...x...x...x..." } };
    section.sequence.patterns = { kicks };
    song.sections = { section };
    processor.liveModel.setSectionedProject (song);
}

// Plays blocks of 500 samples at 120 bpm and 48 kHz from the start of the song, as the audio
// thread does, while `keepGoing (samplesPlayed)` holds; every note-on's {channel, note} goes to
// `heard`.
template <typename KeepGoing, typename Heard>
void playFromTheStart (DravoAudioProcessor& processor, StillPlayHead& playHead, KeepGoing keepGoing, Heard heard)
{
    constexpr int blockSize = 500;
    // At 48 kHz and 120 bpm a beat lasts 48000 × 60 / 120 = 24000 samples, so each 500-sample
    // block moves ppq by 500 / 24000 ≈ 0.0208.
    constexpr int samplesPerBeat = 24000;
    // Resetting ppq makes every call start at the top of the song.
    playHead.ppq = 0.0;
    // prepareToPlay here and releaseResources at the end bracket each run as a host would.
    processor.prepareToPlay (48000.0, blockSize);
    for (int played = 0; keepGoing (played); played += blockSize)
    {
        juce::AudioBuffer<float> audio (2, blockSize);
        juce::MidiBuffer midi;
        processor.processBlock (audio, midi);
        // Only note-ons from the MIDI the processor wrote into the buffer are passed to heard.
        for (const auto meta : midi)
            if (meta.getMessage().isNoteOn())
                heard (std::pair<int, int> { meta.getMessage().getChannel(), meta.getMessage().getNoteNumber() });
        playHead.ppq += (double) blockSize / samplesPerBeat;
    }
    processor.releaseResources();
}

// {channel, note} of every note-on in one beat of playback from the start of the song.
std::vector<std::pair<int, int>> playOneBeat (DravoAudioProcessor& processor, StillPlayHead& playHead)
{
    std::vector<std::pair<int, int>> ons;
    playFromTheStart (
        processor, playHead, [] (int played) { return played < 24000; }, [&] (auto on) { ons.push_back (on); });
    return ons;
}
} // namespace

TEST (ProfileTools, ActivationChangesTheNotesAndChannelsPlayed)
{
    Tools t;
    // Created inactive, so the first beat is still played by gm_standard.
    const auto id = t.create ("Kit", false, 40, 7);

    playKicksOnTheBeats (t.processor);

    StillPlayHead playHead;
    t.processor.setPlayHead (&playHead);
    t.processor.setRateAndBufferSizeDetails (48000.0, 500);
    // gm_standard plays the kick as channel 10, note 36.
    EXPECT_EQ (playOneBeat (t.processor, playHead), (std::vector<std::pair<int, int>> { { 10, 36 } }));

    expectSuccess (t.call (setActiveOp, object ({ { "profileId", id } })), true);
    // After activation the kit's kick note and channel are what is heard.
    EXPECT_EQ (playOneBeat (t.processor, playHead), (std::vector<std::pair<int, int>> { { 7, 40 } }));
    t.processor.setPlayHead (nullptr);
}

namespace
{
// A kit whose every row plays on one channel; the kick offers kickNotes, the first by default.
juce::var kitOnChannel (const juce::String& name, int channel, const std::vector<int>& kickNotes)
{
    // Starts from kitVar, sets every row's channel, then replaces the kick's notes and labels.
    // default_index stays 0, so the first note in kickNotes is the default.
    auto kit = kitVar (name);
    for (const auto& row : kit["instruments"].getDynamicObject()->getProperties())
        row.value.getDynamicObject()->setProperty ("channel", channel);
    juce::Array<juce::var> notes, labels;
    for (const int note : kickNotes)
    {
        notes.add (note);
        labels.add ("Kick " + juce::String (note));
    }
    auto* kick = kit["instruments"]["BD"].getDynamicObject();
    kick->setProperty ("notes", notes);
    kick->setProperty ("labels", labels);
    return kit;
}

// Plays block after block on from the start of the song, as the audio thread does beside the
// message thread, until `done` is set (or a minute has passed); the distinct {channel, note}
// of every note-on.
std::set<std::pair<int, int>> playUntil (DravoAudioProcessor& processor, StillPlayHead& playHead, const std::atomic<bool>& done)
{
    std::set<std::pair<int, int>> ons;
    // The 60-second cap ends playback if done is never set, so a delete that hangs fails the test
    // instead of hanging it.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    playFromTheStart (
        processor, playHead, [&] (int) { return ! done.load() && std::chrono::steady_clock::now() < giveUp; },
        [&] (auto on) { ons.insert (on); });
    return ons;
}
} // namespace

// An assistant deletes the active kit, naming a replacement that plays on channel 5, while a
// stopped instance in another host keeps the kits' lock. Nothing switches while the delete waits
// for the lock, and its refusal leaves the kit, the kick's chosen sound and its channel as they
// were, and tells nobody; once the lock is free the same delete switches.
TEST (ProfileTools, ARefusedDeleteOfTheActiveKitChangesNothingWhileItWaitsOrAfter)
{
    Tools t;
    // The kit offers kick notes 36 then 35 on channel 10; the replacement plays 36 on channel 5,
    // so each kit's output can be told apart.
    const auto created = t.call (createOp, object ({ { "profile", kitOnChannel ("Kit", 10, { 36, 35 }) }, { "activate", true } }));
    expectSuccess (created, true);
    const auto kit = created.response.payload["profile"]["profileId"].toString();
    const auto madeReplacement = t.call (createOp, object ({ { "profile", kitOnChannel ("Replacement", 5, { 36 }) } }));
    expectSuccess (madeReplacement, true);
    const auto replacement = madeReplacement.response.payload["profile"]["profileId"].toString();

    playKicksOnTheBeats (t.processor);

    // A state whose kick chose the kit's second sound.
    t.processor.liveModel.setInstrumentNote (0, 35);
    // Saving with 35, moving to 36, then restoring shows that the state carries the chosen sound
    // back: the kick is on 35 again.
    juce::MemoryBlock state;
    t.processor.getStateInformation (state);
    t.processor.liveModel.setInstrumentNote (0, 36);
    t.processor.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (t.processor.liveModel.getSelectedNotes (0), std::vector<int> { 35 });

    StillPlayHead playHead;
    t.processor.setPlayHead (&playHead);
    t.processor.setRateAndBufferSizeDetails (48000.0, 500);
    const std::vector<std::pair<int, int>> kitsKick { { 10, 35 } };
    // The restored choice is what plays: channel 10, note 35.
    EXPECT_EQ (playOneBeat (t.processor, playHead), kitsKick);

    const auto remove
        = object ({ { "profileId", kit }, { "expectedRevision", t.revisionOf (kit) }, { "replacementProfileId", replacement } });
    // Counts what the processor tells the host, to show that a refused delete reports no change.
    HostDirtyCounter told (t.processor);
    const auto kitChanges = t.processor.kitChangeCounter.load();
    {
        // A 1 s bounded wait, long enough for many blocks to play while the delete waits.
        DravoTest::ShortLockWait shortWait (std::chrono::milliseconds (1000));
        DravoTest::LockHeldElsewhere holder (DeviceProfiles::profileStoreLockName);
        ASSERT_TRUE (holder.isHolding());

        // The delete runs on a thread of its own (the message thread's part) while blocks play.
        std::atomic<bool> done { false };
        std::optional<Outcome> refused;
        // refused is written only by this thread and read only after join, which orders the write
        // before the read.
        std::thread deleting ([&] {
            refused = t.call (deleteOp, remove);
            done.store (true);
        });
        const auto playedMeanwhile = playUntil (t.processor, playHead, done);
        deleting.join();

        ASSERT_TRUE (refused.has_value());
        expectFailure (*refused, "OUTPUT_PROFILE_STORE_BUSY", "Another Dravo instance is saving MIDI kits - try again");
        // Every note-on heard while waiting is the kit's kick, so the replacement never sounded,
        // not even briefly.
        EXPECT_EQ (playedMeanwhile, (std::set<std::pair<int, int>> { { 10, 35 } })) << "while the delete waited for the lock";
    }
    // After the lock is released the kit file, the active id in both models and the chosen kick
    // note are as they were.
    EXPECT_TRUE (t.fileOf (kit).existsAsFile());
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), kit);
    EXPECT_EQ (t.processor.playbackModel.getActiveProfileId(), kit);
    EXPECT_EQ (t.processor.liveModel.getSelectedNotes (0), std::vector<int> { 35 });
    EXPECT_EQ (playOneBeat (t.processor, playHead), kitsKick) << "after the refusal";
    // Flushes pending notices to the host; none are sent, and the kit change counter has not
    // moved.
    t.processor.tellHostOfStateChanges();
    EXPECT_EQ (told.count(), 0);
    EXPECT_EQ (t.processor.kitChangeCounter.load(), kitChanges);

    // The same request succeeds once the lock is free: the file is gone, both models use the
    // replacement, and the kick is heard on channel 5, note 36.
    expectSuccess (t.call (deleteOp, remove), true);
    EXPECT_FALSE (t.fileOf (kit).exists());
    EXPECT_EQ (t.processor.liveModel.getActiveProfileId(), replacement);
    EXPECT_EQ (t.processor.playbackModel.getActiveProfileId(), replacement);
    EXPECT_EQ (playOneBeat (t.processor, playHead), (std::vector<std::pair<int, int>> { { 5, 36 } }));
    // Neither model keeps remembered note layers for the deleted kit.
    EXPECT_EQ (t.processor.liveModel.rememberedNoteLayers.count (kit), 0u);
    EXPECT_EQ (t.processor.playbackModel.rememberedNoteLayers.count (kit), 0u);
    t.processor.setPlayHead (nullptr);
}
