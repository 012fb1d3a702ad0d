// The MCP bridge's output-profile operations: list, read and validate kits, create user kits,
// update and delete them against the revision of their stored file, and switch the active kit.
// Message thread (the bridge's timer). Reads copy what they need under the live model's lock;
// writes go through the live model's store operations, which take the named profile-store lock
// (a delete takes it itself, before it switches away from the kit it removes).
#include "engine/processor/DravoAudioProcessor.h"

#include "engine/kits/ProfileValidator.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"

#include <algorithm>
#include <initializer_list>
#include <utility>

namespace
{
using DeviceProfiles::DeviceProfile;
using Response = zavrok::McpPluginBridge::ProductResourceResponse;
using Lock = juce::SpinLock::ScopedLockType;

constexpr int idAttempts = 4;

const char* const profileIdRequired = "profileId is required";
const char* const profileNotFound = "Output profile does not exist";
const char* const revisionConflict = "Output profile changed after it was read";

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    for (const auto& [key, value] : members)
        object->setProperty (key, value);
    return juce::var (object);
}

juce::Result fail (Response& response, const char* code, const juce::String& message, const juce::var& payload = {})
{
    response.errorCode = code;
    response.payload = payload;
    response.contentChanged = false;
    return juce::Result::fail (message);
}

juce::Result succeed (Response& response, const juce::var& payload, bool contentChanged)
{
    response.errorCode = {};
    response.payload = payload;
    response.contentChanged = contentChanged;
    return juce::Result::ok();
}

const juce::DynamicObject* membersOf (const juce::var& payload) { return payload.getDynamicObject(); }

bool hasMember (const juce::var& payload, const char* key)
{
    const auto* members = membersOf (payload);
    return members != nullptr && members->hasProperty (key);
}

// A missing flag reads as false; a present one of any other type than boolean (JSON null
// included) is refused.
bool readOptionalFlag (const juce::var& payload, const char* key, bool& flag)
{
    flag = false;
    if (! hasMember (payload, key))
        return true;
    const auto& value = payload[key];
    if (! value.isBool())
        return false;
    flag = (bool) value;
    return true;
}

// The trimmed "profileId"; empty when it is missing, not a string or blank.
juce::String readProfileId (const juce::var& payload)
{
    const auto& value = payload["profileId"];
    return value.isString() ? value.toString().trim() : juce::String();
}

juce::String newUserProfileId() { return "user_" + juce::Uuid().toString(); }

// The profile that the user kit's own file (<id>.json) holds, read as the store's revision check
// reads it; empty when that file is missing, unreadable or holds another id, or when the id
// could not name a file inside the profile folder.
std::optional<DeviceProfile> readOwnFile (const DeviceProfile& listed)
{
    const auto folder = DeviceProfiles::getProfilesFolder();
    if (folder == juce::File() || ! DeviceProfiles::isValidProfileId (listed.id))
        return std::nullopt;

    juce::String text;
    const auto file = folder.getChildFile (listed.id + ".json");
    if (zavrok::platform::readTextFileCapped (file, (size_t) DeviceProfiles::maxProfileFileBytes, text)
        != zavrok::platform::ReadOutcome::ok)
        return std::nullopt;

    const auto json = zavrok::parseJsonSafely (text);
    if (! json.isObject())
        return std::nullopt;

    auto stored = DeviceProfile::fromVar (json);
    if (stored.id != listed.id)
        return std::nullopt;
    stored.isFactory = false;
    return stored;
}

// A factory kit as listed; a user kit as its own file holds it, else as listed (a kit loaded from
// a file of another name, which the store can neither rewrite nor remove).
DeviceProfile storedFormOf (const DeviceProfile& listed)
{
    if (listed.isFactory)
        return listed;
    return readOwnFile (listed).value_or (listed);
}

// How many profiles of the live model's list carry exactly this id (two user files may).
size_t countListed (SessionModel& model, const juce::String& id)
{
    const Lock scoped (model.lock);
    const auto& profiles = model.profileStore.profiles;
    return (size_t) std::count_if (profiles.begin(), profiles.end(), [&id] (const DeviceProfile& p) { return p.id == id; });
}

// Refuses a malformed "expectedRevision" and one that differs from the stored kit's revision.
juce::Result checkExpectedRevision (Response& response, const juce::var& payload, const DeviceProfile& stored)
{
    const auto& value = payload["expectedRevision"];
    if (! value.isString() || ! DeviceProfiles::isRevisionString (value.toString()))
        return fail (response, "EXPECTED_REVISION_REQUIRED", "expectedRevision must be a SHA-256 revision");
    if (! stored.computeRevision().equalsIgnoreCase (value.toString()))
        return fail (response, "REVISION_CONFLICT", revisionConflict);
    return juce::Result::ok();
}

juce::Result failValidation (Response& response, const std::vector<DeviceProfiles::ProfileValidationError>& errors)
{
    return fail (response, "VALIDATION_FAILED", errors.front().message, DeviceProfiles::makeValidationResultVar (errors));
}

// The message of a failed write, naming the lock's file when that was what failed.
juce::String withLockProblem (const char* message)
{
    const auto lockProblem = zavrok::platform::NamedLock::lastProblemOnThisThread();
    return lockProblem.isEmpty() ? juce::String (message) : juce::String (message) + ": " + lockProblem;
}

// The tools, each called after the reload of changed profile files.
struct ProfileTools
{
    DravoAudioProcessor& processor;
    const juce::var& payload;
    Response& response;

    SessionModel& live() { return processor.liveModel; }

    // Another instance kept the kits' lock past the store's bounded wait; nothing was changed.
    juce::Result failBusy() { return fail (response, "OUTPUT_PROFILE_STORE_BUSY", DeviceProfiles::profileStoreBusyMessage); }

    juce::var entryOf (const DeviceProfile& profile) { return DeviceProfiles::makeProfileEntryVar (profile, live().getActiveProfileId()); }

    juce::var storedEntryOf (const DeviceProfile& fallback)
    {
        return entryOf (processor.findStoredDeviceProfile (fallback.id).value_or (fallback));
    }

    juce::Result list()
    {
        const auto activeId = live().getActiveProfileId();
        std::vector<DeviceProfile> profiles;
        {
            const Lock scoped (live().lock);
            profiles = live().profileStore.profiles;
        }

        juce::Array<juce::var> entries;
        for (const auto& profile : profiles)
            entries.add (DeviceProfiles::makeProfileEntryVar (storedFormOf (profile), activeId));

        return succeed (response, makeObject ({ { "activeProfileId", activeId }, { "profiles", entries } }), false);
    }

    juce::Result get()
    {
        const auto id = readProfileId (payload);
        if (id.isEmpty())
            return fail (response, "INVALID_REQUEST", profileIdRequired);

        const auto stored = processor.findStoredDeviceProfile (id);
        if (! stored.has_value())
            return fail (response, "OUTPUT_PROFILE_NOT_FOUND", profileNotFound);

        return succeed (response, entryOf (*stored), false);
    }

    juce::Result validate()
    {
        return succeed (response, DeviceProfiles::makeValidationResultVar (DeviceProfiles::validateProfileVar (payload["profile"])), false);
    }

    juce::String findUnusedId()
    {
        for (int attempt = 0; attempt < idAttempts; ++attempt)
            if (const auto id = newUserProfileId(); ! live().findProfile (id).has_value())
                return id;
        return {};
    }

    juce::Result create()
    {
        if (const auto errors = DeviceProfiles::validateProfileVar (payload["profile"]); ! errors.empty())
            return failValidation (response, errors);

        bool activate = false;
        if (! readOptionalFlag (payload, "activate", activate))
            return fail (response, "INVALID_REQUEST", "activate must be a boolean");

        const auto id = findUnusedId();
        if (id.isEmpty())
            return fail (response, "OUTPUT_PROFILE_ID_CONFLICT", "Could not generate a unique output profile ID");

        const auto profile = DeviceProfiles::profileFromVarWithId (payload["profile"], id);
        bool busy = false;
        zavrok::platform::NamedLock::forgetLastProblemOnThisThread();
        if (! live().saveProfileToStore (profile, {}, nullptr, false, &busy))
            return busy ? failBusy()
                        : fail (response, "OUTPUT_PROFILE_WRITE_FAILED", withLockProblem ("Could not save the output profile"));
        processor.playbackModel.reloadProfiles (nullptr, true);

        if (activate && ! processor.activateDeviceProfile (id, false, false))
        {
            live().deleteProfileFromStore (id, {});
            processor.playbackModel.reloadProfiles (nullptr, true);
            return fail (response, "OUTPUT_PROFILE_ACTIVATION_FAILED", "Profile was created but could not be activated");
        }

        processor.notifyDeviceProfilesChanged (activate);
        return succeed (
            response,
            makeObject (
                { { "activeProfileId", live().getActiveProfileId() }, { "profile", storedEntryOf (profile) }, { "contentChanged", true } }),
            true);
    }

    // The user kit that an update or a delete names, as stored, once the request's id, the kit's
    // kind and the expected revision have passed; otherwise the failure, already in the response.
    juce::Result findChangeableKit (const char* factoryRefusal, std::optional<DeviceProfiles::DeviceProfile>& stored)
    {
        const auto id = readProfileId (payload);
        if (id.isEmpty())
            return fail (response, "INVALID_REQUEST", profileIdRequired);

        stored = processor.findStoredDeviceProfile (id);
        if (! stored.has_value())
            return fail (response, "OUTPUT_PROFILE_NOT_FOUND", profileNotFound);
        if (stored->isFactory)
            return fail (response, "FACTORY_PROFILE_READ_ONLY", factoryRefusal);

        return checkExpectedRevision (response, payload, *stored);
    }

    juce::Result update()
    {
        std::optional<DeviceProfiles::DeviceProfile> stored;
        if (const auto found = findChangeableKit ("Factory output profiles cannot be changed", stored); found.failed())
            return found;
        const auto id = stored->id;

        if (const auto errors = DeviceProfiles::validateProfileVar (payload["profile"]); ! errors.empty())
            return failValidation (response, errors);

        const auto updated = DeviceProfiles::profileFromVarWithId (payload["profile"], id);
        if (updated.computeRevision() == stored->computeRevision())
            return succeed (
                response,
                makeObject (
                    { { "activeProfileId", live().getActiveProfileId() }, { "profile", entryOf (*stored) }, { "contentChanged", false } }),
                false);

        // The store writes <id>.json: for a kit read from another file that would list it twice.
        if (! readOwnFile (*stored).has_value())
            return fail (response, "OUTPUT_PROFILE_WRITE_FAILED", "Could not update the output profile");

        const bool wasActive = id == live().getActiveProfileId();
        bool conflict = false, busy = false;
        zavrok::platform::NamedLock::forgetLastProblemOnThisThread();
        if (! live().saveProfileToStore (updated, payload["expectedRevision"].toString(), &conflict, false, &busy))
            return conflict ? fail (response, "REVISION_CONFLICT", revisionConflict)
                : busy      ? failBusy()
                            : fail (response, "OUTPUT_PROFILE_WRITE_FAILED", withLockProblem ("Could not update the output profile"));

        processor.playbackModel.reloadProfiles (nullptr, false);
        processor.notifyDeviceProfilesChanged (wasActive);
        return succeed (
            response,
            makeObject (
                { { "activeProfileId", live().getActiveProfileId() }, { "profile", storedEntryOf (updated) }, { "contentChanged", true } }),
            true);
    }

    // A deleted kit's note choices, kept while it was being deleted, are never taken back.
    void forgetNoteChoicesOf (const juce::String& id)
    {
        for (auto* model : { &processor.liveModel, &processor.playbackModel })
        {
            const Lock scoped (model->lock);
            model->rememberedNoteLayers.erase (id);
        }
    }

    // The trimmed "replacementProfileId" (empty for none); false when it is not a string.
    bool readReplacementId (juce::String& replacement)
    {
        replacement = {};
        if (! hasMember (payload, "replacementProfileId"))
            return true;
        const auto& value = payload["replacementProfileId"];
        if (! value.isString())
            return false;
        replacement = value.toString().trim();
        return true;
    }

    juce::Result remove()
    {
        std::optional<DeviceProfiles::DeviceProfile> stored;
        if (const auto found = findChangeableKit ("Factory output profiles cannot be deleted", stored); found.failed())
            return found;
        const auto id = stored->id;

        const auto activeId = live().getActiveProfileId();
        juce::String replacement;
        if (! readReplacementId (replacement))
            return fail (response, "INVALID_REQUEST", "replacementProfileId must be a string");
        if (replacement == id)
            return fail (response, "INVALID_REPLACEMENT_PROFILE", "Replacement profile must differ from the deleted profile");
        if (replacement.isNotEmpty() && ! live().findProfile (replacement).has_value())
            return fail (response, "OUTPUT_PROFILE_NOT_FOUND", "Replacement output profile does not exist");

        const bool wasActive = id == activeId;
        if (wasActive && replacement.isEmpty())
            return fail (response, "OUTPUT_PROFILE_REPLACEMENT_REQUIRED",
                         "This output profile is active; select a replacement before deleting it");

        // Only <id>.json can be removed; a kit read from another file, or also from another file,
        // would stay listed after a reported delete.
        if (! readOwnFile (*stored).has_value() || countListed (live(), id) != 1)
            return fail (response, "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");

        // Nothing switches before the delete holds the kits' lock and knows the removal will go
        // ahead: while another instance keeps the lock, or the file has changed, the refusal
        // leaves the kit, its note choices and what plays as they were.
        const zavrok::platform::ScopedNamedLock storeLock (DeviceProfiles::profileStoreLockName);
        if (! storeLock.isLocked())
            return storeLock.isBusy()
                ? failBusy()
                : fail (response, "OUTPUT_PROFILE_DELETE_FAILED", withLockProblem ("Could not delete the output profile"));

        const auto expectedRevision = payload["expectedRevision"].toString();
        bool conflict = false;
        if (! live().deleteProfileHoldingStoreLock (storeLock, id, expectedRevision, true, &conflict))
            return conflict ? fail (response, "REVISION_CONFLICT", revisionConflict)
                            : fail (response, "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");

        // The kit's note choices are kept under its id, for a removal that still fails after the
        // switch (the file system refusing what it allowed a moment before).
        if (wasActive && ! processor.activateDeviceProfile (replacement, true, false))
            return fail (response, "OUTPUT_PROFILE_ACTIVATION_FAILED", "Could not activate the replacement output profile");

        if (! live().deleteProfileHoldingStoreLock (storeLock, id, expectedRevision, false, &conflict))
        {
            if (wasActive)
                processor.activateDeviceProfile (id, false, true);
            return conflict ? fail (response, "REVISION_CONFLICT", revisionConflict)
                            : fail (response, "OUTPUT_PROFILE_DELETE_FAILED", "Could not delete the output profile");
        }
        if (wasActive)
            forgetNoteChoicesOf (id);

        processor.playbackModel.reloadProfiles (nullptr, true);
        processor.notifyDeviceProfilesChanged (wasActive);
        return succeed (response,
                        makeObject ({ { "activeProfileId", live().getActiveProfileId() },
                                      { "profileId", id },
                                      { "deleted", true },
                                      { "contentChanged", true } }),
                        true);
    }

    juce::Result setActive()
    {
        const auto id = readProfileId (payload);
        if (id.isEmpty())
            return fail (response, "INVALID_REQUEST", profileIdRequired);
        if (! live().findProfile (id).has_value())
            return fail (response, "OUTPUT_PROFILE_NOT_FOUND", profileNotFound);

        bool preserveForRollback = false, restoreSavedNoteLayers = false;
        if (! readOptionalFlag (payload, "preserveForRollback", preserveForRollback)
            || ! readOptionalFlag (payload, "restoreSavedNoteLayers", restoreSavedNoteLayers))
            return fail (response, "INVALID_REQUEST", "profile activation flags must be booleans");

        const bool changes = id != live().getActiveProfileId();
        if (changes && ! processor.activateDeviceProfile (id, preserveForRollback, restoreSavedNoteLayers))
            return fail (response, "OUTPUT_PROFILE_ACTIVATION_FAILED", "Could not activate the output profile");

        if (changes)
            processor.notifyDeviceProfilesChanged (true);
        return succeed (response, makeObject ({ { "activeProfileId", id }, { "contentChanged", changes } }), changes);
    }
};
} // namespace

std::optional<DeviceProfiles::DeviceProfile> DravoAudioProcessor::findStoredDeviceProfile (const juce::String& id)
{
    const auto listed = liveModel.findProfile (id);
    if (! listed.has_value())
        return std::nullopt;
    return storedFormOf (*listed);
}

juce::Result DravoAudioProcessor::handleProductResource (const juce::String& operation, const juce::var& payload,
                                                         zavrok::McpPluginBridge::ProductResourceResponse& response)
{
    response = {};
    reloadDeviceProfilesIfChanged();

    ProfileTools tools { *this, payload, response };
    if (operation == "dravo_list_output_profiles")
        return tools.list();
    if (operation == "dravo_get_output_profile")
        return tools.get();
    if (operation == "dravo_validate_output_profile")
        return tools.validate();
    if (operation == "dravo_create_output_profile")
        return tools.create();
    if (operation == "dravo_update_output_profile")
        return tools.update();
    if (operation == "dravo_delete_output_profile")
        return tools.remove();
    if (operation == "dravo_set_active_output_profile")
        return tools.setActive();
    return fail (response, "UNSUPPORTED_OPERATION", "Unsupported Dravo output profile operation");
}
