/*
 * Runs one plugin instance's side of a file-based bridge. It owns a per-instance folder under the
 * app-data root, holding requests and responses folders and a presence file. Construction tries to
 * start only on the message thread. Otherwise, or after a failure, timerCallback retries no sooner
 * than startRetryMs later. Once started, each tick expires completed transactions, rolls back
 * overdue commits, handles request files and republishes presence when due. The last error text is
 * guarded by a spin lock, so it can be read from other threads.
 */
#include "kit/mcp/McpPluginBridge.h"

#include "kit/mcp/AppDataPath.h"
#include "kit/mcp/McpBridgeFiles.h"
#include "kit/mcp/McpJsonWriter.h"

namespace zavrok
{
namespace
{
bool isOnMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

juce::var makePresence (const juce::String& instanceId, const McpPluginBridge::Description& d, const McpProjectSnapshot& current,
                        juce::int64 time)
{
    // Revision and content revision come from the snapshot that publishPresence refreshed just
    // before, and the lease runs presenceLeaseMs past updatedAtMs.
    auto presence = std::make_unique<juce::DynamicObject>();
    presence->setProperty ("format", "zavrok-mcp-instance");
    presence->setProperty ("version", 1);
    presence->setProperty ("instanceId", instanceId);
    presence->setProperty ("product", d.product);
    presence->setProperty ("pluginVersion", d.pluginVersion);
    presence->setProperty ("displayName", d.displayName);
    presence->setProperty ("instanceName", d.instanceName);
    presence->setProperty ("roleId", d.roleId);
    presence->setProperty ("instrumentId", d.instrumentId);
    presence->setProperty ("activeSectionName", d.activeSectionName);
    presence->setProperty ("sectionCount", d.sectionCount);
    presence->setProperty ("writable", d.writable);
    presence->setProperty ("readOnlyReason", d.readOnlyReason);
    presence->setProperty ("revision", current.revision);
    presence->setProperty ("contentRevision", current.contentRevision);
    presence->setProperty ("updatedAtMs", time);
    presence->setProperty ("leaseUntilMs", time + McpPluginBridge::presenceLeaseMs);
    return presence.release();
}
} // namespace

McpPluginBridge::McpPluginBridge (Config configToUse, Clock clockToUse, Ticking ticking)
    : config (std::move (configToUse)), clock (std::move (clockToUse)), instanceId (newRandomId())
{
    // The paths are set before any start attempt, because startBridge and the destructor both
    // depend on them.
    rootFolder = appDataPath ("ZAVROK/MCP/bridge/v1/instances");
    instanceFolder = rootFolder.getChildFile (instanceId);
    presenceFile = instanceFolder.getChildFile ("presence.json");
    requestsFolder = instanceFolder.getChildFile ("requests");
    responsesFolder = instanceFolder.getChildFile ("responses");

    // Off the message thread nothing starts here, and the start attempts are left to
    // timerCallback.
    if (isOnMessageThread())
    {
        if (auto error = startBridge(); error.isEmpty())
            started = true;
        else
        {
            setLastError (error);
            nextStartAttemptMs = now() + startRetryMs;
        }
    }

    // With any other ticking, timerCallback runs only when it is called from outside.
    if (ticking == Ticking::byTimer)
        startTimer (tickIntervalMs);
}

// Removes the instance folder only when it is exactly <root>/<instance id>, without following
// links inside it; no callback is called.
McpPluginBridge::~McpPluginBridge()
{
    stopTimer();

    const bool ownFolder
        = rootFolder != juce::File() && instanceFolder.getParentDirectory() == rootFolder && instanceFolder.getFileName() == instanceId;
    if (ownFolder)
        instanceFolder.deleteRecursively (false);
}

// A supplied clock replaces wall time, so ticks can be driven with chosen times.
juce::int64 McpPluginBridge::now() const { return clock ? clock() : juce::Time::currentTimeMillis(); }

// A lower-case dashed UUID; its first 8 characters appear in default display names.
juce::String McpPluginBridge::newRandomId() const { return juce::Uuid().toDashedString().toLowerCase(); }

juce::String McpPluginBridge::getLastError() const
{
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    return lastError;
}

void McpPluginBridge::setLastError (const juce::String& text)
{
    const juce::SpinLock::ScopedLockType lock (lastErrorLock);
    lastError = text;
}

void McpPluginBridge::clearLastError() { setLastError ({}); }

void McpPluginBridge::timerCallback()
{
    const auto time = now();

    if (! started)
    {
        // Before the retry time nothing happens, so a failing start is retried at most once per
        // startRetryMs.
        if (time < nextStartAttemptMs)
            return;
        if (auto error = startBridge(); error.isNotEmpty())
        {
            setLastError (error);
            nextStartAttemptMs = time + startRetryMs;
            return;
        }
        started = true;
        // A successful start clears the text of the previous failure.
        clearLastError();
    }

    dropExpiredCompletedTransactions (time);
    rollBackExpiredCommit (time);
    handleRequestFiles();

    if (time >= nextPresenceMs)
        publishPresence();
}

// Checks the callbacks, makes the four owner-only folders, takes the first snapshot and writes
// the presence file; the first failure's text is returned and nothing is answered until a later
// attempt succeeds.
juce::String McpPluginBridge::startBridge()
{
    if (! config.exportJson)
        return "Missing MCP exportJson callback";
    if (! config.validateJson)
        return "Missing MCP validateJson callback";
    if (! config.applyJson)
        return "Missing MCP applyJson callback";
    if (! config.describe)
        return "Missing MCP describe callback";

    for (const auto& folder : { rootFolder, instanceFolder, requestsFolder, responsesFolder })
        if (auto error = McpBridgeFiles::prepareBridgeFolder (folder); error.isNotEmpty())
            return error;

    if (auto error = refreshSnapshot(); error.isNotEmpty())
        return error;

    publishPresence();

    // publishPresence reports only through lastError, which it always sets or clears, so this
    // reads the result of the publish just made.
    if (auto error = getLastError(); error.isNotEmpty())
        return error;
    if (! presenceFile.existsAsFile())
        return "Could not publish MCP instance presence";
    return {};
}

void McpPluginBridge::publishPresence()
{
    // A snapshot failure leaves nextPresenceMs unchanged, so the next tick tries to publish again
    // at once.
    if (auto error = refreshSnapshot(); error.isNotEmpty())
    {
        setLastError (error);
        return;
    }

    const auto description = describeInstance();
    const auto time = now();
    const auto presence = makePresence (instanceId, description, current, time);

    if (auto error = writeJsonFileAtomically (presenceFile, presence, McpBridgeFiles::presenceByteLimit); error.isNotEmpty())
        setLastError (error);
    else
        clearLastError();

    // This is set even when the write failed, so a failing write is retried only after
    // presenceIntervalMs.
    nextPresenceMs = time + presenceIntervalMs;
}

McpPluginBridge::Description McpPluginBridge::describeInstance()
{
    auto d = config.describe();
    d.sectionCount = juce::jmax (0, d.sectionCount);

    // Builds a fallback name. For example, product "Keys" with section "Verse" gives "Keys - Verse
    // - " followed by the id's first 8 characters.
    if (d.displayName.trim().isEmpty())
    {
        auto name = d.product.trim();
        if (name.isEmpty())
            name = "Plugin";
        if (const auto section = d.activeSectionName.trim(); section.isNotEmpty())
            name << " - " << section;
        name << " - " << instanceId.substring (0, 8);
        d.displayName = name;
    }

    // A writable instance never reports a reason, and a read-only one always has one.
    if (d.writable)
        d.readOnlyReason = {};
    else if (d.readOnlyReason.isEmpty())
        d.readOnlyReason = "INSTANCE_READ_ONLY";

    return d;
}

bool McpPluginBridge::checkWritable (juce::String& reason)
{
    const auto d = describeInstance();
    if (d.writable)
        return true;
    reason = d.readOnlyReason;
    return false;
}

juce::String McpPluginBridge::readOnlyErrorCode (const juce::String& reason)
{
    // Takes the reason's first word, cut at a space and then at a colon, so "INSTANCE_LOCKED:
    // busy" gives INSTANCE_LOCKED. An empty code, one over 128 characters, one with other
    // characters or one without the INSTANCE_ prefix becomes INSTANCE_READ_ONLY.
    const auto code = reason.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (":", false, false).trim();

    const bool usable = code.isNotEmpty() && code.length() <= 128 && code.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        && code.startsWith ("INSTANCE_");
    return usable ? code : juce::String ("INSTANCE_READ_ONLY");
}

juce::String McpPluginBridge::writeJsonFileAtomically (const juce::File& target, const juce::var& value, size_t byteLimit)
{
    // Written in held member order, not canonical order, with byteLimit passed on to the atomic
    // write.
    return McpBridgeFiles::writeJsonTextAtomically (target, McpJsonWriter::toMultiLineText (value), byteLimit);
}
} // namespace zavrok
