#include "kit/mcp/McpPluginBridge.h"

#include "kit/mcp/McpCanonicalJson.h"

#include <limits>
#include <vector>

namespace zavrok
{
namespace
{
juce::String shownValue (const juce::var* value)
{
    if (value == nullptr)
        return "absent";
    if (value->isArray())
        return "an array of " + juce::String (value->getArray()->size());
    if (value->isObject())
        return "an object";
    const auto text = juce::JSON::toString (*value, true);
    return text.length() > 40 ? text.substring (0, 40) + "..." : text;
}

// Where two canonical values first differ, depth first in their sorted member order, as a path
// with both values ("sections[0].repeatCount: applied absent, candidate 1"); empty when they are
// alike. Walks with its own stack, so no depth of a client's tree can overflow the thread's.
juce::String firstDifference (const juce::var& applied, const juce::var& candidate)
{
    struct Pending
    {
        const juce::var* a;
        const juce::var* b;
        juce::String path;
    };
    std::vector<Pending> pending { { &applied, &candidate, {} } };
    const auto describe = [] (const juce::String& path, const juce::var* a, const juce::var* b) {
        return (path.isEmpty() ? juce::String ("the project") : path) + ": applied " + shownValue (a) + ", candidate " + shownValue (b);
    };
    while (! pending.empty())
    {
        const auto [a, b, path] = pending.back();
        pending.pop_back();
        auto* objectA = a->getDynamicObject();
        auto* objectB = b->getDynamicObject();
        if (objectA != nullptr && objectB != nullptr)
        {
            // Both sorted by name: walk them side by side, the first name missing on one side wins.
            const auto& x = objectA->getProperties();
            const auto& y = objectB->getProperties();
            std::vector<Pending> inside;
            int i = 0, j = 0;
            while (i < x.size() || j < y.size())
            {
                const int order = i >= x.size() ? 1 : j >= y.size() ? -1 : x.getName (i).toString().compare (y.getName (j).toString());
                const auto name = order <= 0 ? x.getName (i).toString() : y.getName (j).toString();
                const auto at = path.isEmpty() ? name : path + "." + name;
                if (order < 0)
                    return describe (at, x.getVarPointerAt (i), nullptr);
                if (order > 0)
                    return describe (at, nullptr, y.getVarPointerAt (j));
                inside.push_back ({ x.getVarPointerAt (i++), y.getVarPointerAt (j++), at });
            }
            pending.insert (pending.end(), inside.rbegin(), inside.rend());
            continue;
        }
        const auto* arrayA = a->getArray();
        const auto* arrayB = b->getArray();
        if (arrayA != nullptr && arrayB != nullptr)
        {
            if (arrayA->size() != arrayB->size())
                return describe (path, a, b);
            for (int i = arrayA->size(); --i >= 0;)
                pending.push_back ({ &arrayA->getReference (i), &arrayB->getReference (i), path + "[" + juce::String (i) + "]" });
            continue;
        }
        if (objectA != nullptr || objectB != nullptr || arrayA != nullptr || arrayB != nullptr
            || juce::JSON::toString (*a, true) != juce::JSON::toString (*b, true))
            return describe (path, a, b);
    }
    return {};
}
} // namespace

juce::String McpPluginBridge::exportSnapshot (McpProjectSnapshot& snapshot, const McpProjectSnapshot* expected)
{
    const auto value = config.exportJson();
    if (value.getDynamicObject() == nullptr)
        return "exportJson must return a JSON object";
    // An export with the content of the project held (or just applied) shares its value, text and
    // content revision: no copy of the product's tree, no text and no hash of a megabyte.
    const auto* known = expected != nullptr ? expected : &current;
    return McpCanonicalJson::makeSnapshot (value, "Exported project exceeds the 4 MB limit", snapshot, known);
}

// The project of a request is the request's own tree, parsed from its file and held nowhere
// else: it becomes the candidate's value itself instead of being copied.
juce::String McpPluginBridge::prepareCandidate (const juce::var& project, McpProjectSnapshot& candidate)
{
    return McpCanonicalJson::adoptSnapshot (project, "Project exceeds the 4 MB limit", candidate, &current);
}

// Exports the product's project; a change of content since the last refresh, by anyone, moves
// the revision on by one. A product with a stamp is exported again only once the stamp has moved:
// the snapshot stays as it is for as long as the stamp says nothing changed. On failure `current`
// and the counter stay as they were.
juce::String McpPluginBridge::refreshSnapshot()
{
    std::optional<juce::uint64> stamp;
    if (config.projectStamp)
    {
        stamp = config.projectStamp();
        if (! current.isEmpty() && currentStamp == stamp)
            return {};
    }

    const auto edits = readEditStamp();
    McpProjectSnapshot fresh;
    if (auto error = exportSnapshot (fresh, nullptr); error.isNotEmpty())
        return error;
    if (auto error = updateCurrent (std::move (fresh), edits); error.isNotEmpty())
        return error;
    currentStamp = stamp;
    return {};
}

bool McpPluginBridge::editedSince (juce::int64 revision, const juce::String& contentRevision) const
{
    return config.editStamp ? current.revision != revision : current.contentRevision != contentRevision;
}

std::optional<juce::uint64> McpPluginBridge::readEditStamp() const
{
    return config.editStamp ? std::optional<juce::uint64> (config.editStamp()) : std::nullopt;
}

// After an apply the export is the proof that the product took the project, so it is made
// whatever the stamp says.
juce::String McpPluginBridge::refreshAfterApply (const McpProjectSnapshot& expected)
{
    const auto stamp = config.projectStamp ? std::optional<juce::uint64> (config.projectStamp()) : std::nullopt;
    const auto edits = readEditStamp();

    McpProjectSnapshot fresh;
    if (auto error = exportSnapshot (fresh, &expected); error.isNotEmpty())
    {
        currentStamp.reset(); // the product changed, but `current` does not show it yet
        return error;
    }
    if (auto error = updateCurrent (std::move (fresh), edits); error.isNotEmpty())
    {
        currentStamp.reset();
        return error;
    }
    currentStamp = stamp;
    return {};
}

// The revision counts the changes of content that are edits: with an edit stamp, a change seen
// while the stamp stayed where it was at the last export is a move that is no edit, and keeps it.
juce::String McpPluginBridge::updateCurrent (McpProjectSnapshot fresh, std::optional<juce::uint64> edits)
{
    auto revision = revisionCounter;
    const bool edited = ! edits.has_value() || ! currentEdits.has_value() || *edits != *currentEdits;
    if (current.isEmpty())
        revision = 1;
    else if (fresh.contentRevision != current.contentRevision && edited)
    {
        if (revision == std::numeric_limits<juce::int64>::max())
            return "MCP project revision is exhausted";
        ++revision;
    }

    fresh.revision = revision;
    current = std::move (fresh);
    revisionCounter = revision;
    currentEdits = edits;
    return {};
}

juce::String McpPluginBridge::carryMovesInto (const McpProjectSnapshot& kept, const juce::String& movedSince, McpProjectSnapshot& carried,
                                              bool candidate)
{
    carried = kept;
    if (! config.carryMoves || current.contentRevision == movedSince)
        return {};
    // A deep copy: the kept value is shared with other snapshots and answers.
    auto copy = kept.project.clone();
    if (! config.carryMoves (copy, candidate))
        return {};
    McpProjectSnapshot fresh;
    if (auto error = McpCanonicalJson::adoptSnapshot (copy, "Project exceeds the 4 MB limit", fresh, &current); error.isNotEmpty())
        return error;
    fresh.revision = kept.revision;
    carried = std::move (fresh);
    return {};
}

bool McpPluginBridge::restoreProject (const McpProjectSnapshot& previous)
{
    if (config.applyJson (previous.project).failed())
        return false;
    return refreshAfterApply (previous).isEmpty() && current.contentRevision == previous.contentRevision;
}

// Applies the candidate and verifies it by exporting again; on any failure it puts `previous`
// back and says through the code whether that worked ("APPLY_FAILED", "EXPORT_FAILED",
// "APPLY_MISMATCH") or not ("ROLLBACK_FAILED"). Returns the message, empty on success.
juce::String McpPluginBridge::applyCandidate (const McpProjectSnapshot& candidate, const McpProjectSnapshot& previous,
                                              McpProjectSnapshot& applied, juce::String& errorCode)
{
    // A refused change that put back the very content held before it leaves the revision where
    // it was: no client saw what lay between (this all runs in one step of the message thread),
    // and a client that quotes the revision it read must not be sent back to read it again.
    // Otherwise every writer racing with a failing one would lose its change to a conflict.
    const auto contentBefore = current.contentRevision;
    const auto revisionBefore = revisionCounter;
    const auto keepRevisionIfRestored = [&] {
        if (! contentBefore.isEmpty() && current.contentRevision == contentBefore)
            current.revision = revisionCounter = revisionBefore;
    };

    const auto applyResult = config.applyJson (candidate.project);
    const auto refreshError = refreshAfterApply (candidate);

    if (applyResult.failed())
    {
        const bool intact = (refreshError.isEmpty() && current.contentRevision == previous.contentRevision) || restoreProject (previous);
        if (intact)
        {
            keepRevisionIfRestored();
            errorCode = "APPLY_FAILED";
            return applyResult.getErrorMessage();
        }
        errorCode = "ROLLBACK_FAILED";
        return "Apply failed and the previous project could not be restored: " + applyResult.getErrorMessage();
    }

    if (refreshError.isNotEmpty())
    {
        if (restoreProject (previous))
        {
            keepRevisionIfRestored();
            errorCode = "EXPORT_FAILED";
            return refreshError;
        }
        errorCode = "ROLLBACK_FAILED";
        return "Project applied, but its state could not be verified or restored";
    }

    if (current.contentRevision != candidate.contentRevision)
    {
        const auto mismatch = firstDifference (current.project, candidate.project);
        if (restoreProject (previous))
        {
            keepRevisionIfRestored();
            errorCode = "APPLY_MISMATCH";
            return "Applied project differs from the validated candidate"
                + juce::String (mismatch.isNotEmpty() ? " at " + mismatch : juce::String());
        }
        errorCode = "ROLLBACK_FAILED";
        return "Applied project differed from the candidate and rollback failed";
    }

    applied = current;
    return {};
}

void McpPluginBridge::notifyProjectChanged (const juce::String& changeId)
{
    if (config.onProjectChanged)
        config.onProjectChanged (changeId);
}

juce::var McpPluginBridge::refuseCandidate (const McpBridgeRequest& request, const juce::String& error)
{
    return makeErrorResponse (request, error.contains ("4 MB") ? "MESSAGE_TOO_LARGE" : "INVALID_PROJECT", error);
}

juce::var McpPluginBridge::checkCandidate (const McpBridgeRequest& request, McpProjectSnapshot& candidate)
{
    if (current.revision != request.expectedRevision)
        return makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    juce::String reason;
    if (! checkWritable (reason))
        return makeErrorResponse (request, readOnlyErrorCode (reason), reason);

    if (auto error = prepareCandidate (request.project, candidate); error.isNotEmpty())
        return refuseCandidate (request, error);

    // Settled before the check, so that the check sees (once) what will be applied; fingerprinted
    // again, so that the project applied and verified is the settled one.
    if (config.settleCandidate && config.settleCandidate (current.project, candidate.project))
    {
        const auto settled = candidate.project;
        if (auto error = prepareCandidate (settled, candidate); error.isNotEmpty())
            return refuseCandidate (request, error);
    }
    if (auto result = config.validateJson (candidate.project); result.failed())
        return makeErrorResponse (request, "VALIDATION_FAILED", result.getErrorMessage());

    return {};
}

juce::var McpPluginBridge::handleSetJson (const McpBridgeRequest& request)
{
    if (transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (usedChangeIds.contains (request.changeId))
        return makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");
    McpProjectSnapshot candidate;
    if (auto refusal = checkCandidate (request, candidate); ! refusal.isVoid())
        return refusal;

    const auto previous = current;
    if (candidate.contentRevision == current.contentRevision)
    {
        usedChangeIds.remember (request.changeId);
        return makeSuccess (request, false, request.changeId, current.project);
    }

    McpProjectSnapshot applied;
    juce::String code;
    if (auto error = applyCandidate (candidate, previous, applied, code); error.isNotEmpty())
        return makeErrorResponse (request, code, error);

    if (undo.has_value())
        retiredProjects.push_back (std::move (undo->before.project));
    undo = McpUndoEntry { previous, applied.contentRevision, {}, applied.revision };
    usedChangeIds.remember (request.changeId);
    notifyProjectChanged (request.changeId);
    publishPresence();
    return makeSuccess (request, true, request.changeId, applied.project);
}

juce::var McpPluginBridge::handleUndo (const McpBridgeRequest& request)
{
    if (transaction.has_value())
        return makeErrorResponse (request, "TRANSACTION_BUSY", "Another MCP transaction is active");
    if (usedChangeIds.contains (request.changeId))
        return makeErrorResponse (request, "DUPLICATE_CHANGE", "changeId has already been used");

    juce::String reason;
    if (! checkWritable (reason))
        return makeErrorResponse (request, readOnlyErrorCode (reason), reason);

    if (! undo.has_value())
        return makeErrorResponse (request, "NO_UNDO", "No MCP change is available to undo");
    // Only an edit since the change stands in the way; a move that is no edit is carried into
    // the project the undo returns to.
    if (editedSince (undo->afterRevision, undo->afterContentRevision))
        return makeErrorResponse (request, "UNDO_CONFLICT", "Project changed after the MCP update");
    if (current.revision != request.expectedRevision)
        return makeErrorResponse (request, "REVISION_CONFLICT", "Project revision has changed");

    McpProjectSnapshot before;
    if (auto error = carryMovesInto (undo->before, undo->afterContentRevision, before); error.isNotEmpty())
        return refuseCandidate (request, error);
    const auto previous = current;
    McpProjectSnapshot applied;
    juce::String code;
    if (auto error = applyCandidate (before, previous, applied, code); error.isNotEmpty())
        return makeErrorResponse (request, code, error);

    undo.reset();
    usedChangeIds.remember (request.changeId);
    notifyProjectChanged (request.changeId);
    publishPresence();
    return makeSuccess (request, true, request.changeId, applied.project);
}
} // namespace zavrok
