#include "kit/mcp/McpPluginBridge.h"

#include "kit/mcp/McpBridgeFiles.h"
#include "kit/mcp/McpJsonWriter.h"
#include "kit/platform/LockWaitBudget.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"

#include <algorithm>
#include <optional>

namespace zavrok
{
namespace
{
juce::var emptyObject() { return new juce::DynamicObject(); }

juce::Array<juce::File> requestFilesInNameOrder (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    std::sort (files.begin(), files.end(),
               [] (const juce::File& a, const juce::File& b) { return a.getFileName().compare (b.getFileName()) < 0; });
    return files;
}
} // namespace

void McpPluginBridge::handleRequestFiles()
{
    const auto files = requestFilesInNameOrder (requestsFolder);
    const int count = juce::jmin (files.size(), requestsPerTick);
    for (int i = 0; i < count; ++i)
        handleRequestFile (files.getReference (i));
}

// Answers one request file, or leaves it for a later tick when its answer cannot be written yet.
// The request file is deleted only once an answer for its id is on disk; response files are never
// deleted here. An executed request is cached before its write, so a failed write never runs the
// operation a second time.
void McpPluginBridge::handleRequestFile (const juce::File& file)
{
    refreshSnapshot();

    const auto stem = file.getFileNameWithoutExtension();
    const bool stemIsId = McpRequestParser::isValidBridgeId (stem);
    const auto responseId = stemIsId ? stem : newRandomId();

    if (platform::isSymbolicLink (file))
    {
        McpBridgeRequest request;
        request.requestId = responseId;
        const auto response = makeErrorResponse (request, "INVALID_REQUEST", "Request files cannot be symbolic links");
        if (writeResponse (responseId, response).isEmpty())
            file.deleteFile();
        return;
    }

    if (stemIsId && responsesFolder.getChildFile (stem + ".json").existsAsFile())
    {
        file.deleteFile();
        return;
    }

    if (const auto* cached = responseCache.find (responseId))
    {
        if (McpBridgeFiles::writeJsonTextAtomically (responsesFolder.getChildFile (responseId + ".json"), cached->data(), cached->size(),
                                                     McpBridgeFiles::responseByteLimit)
                .isEmpty())
            file.deleteFile();
        return;
    }

    McpBridgeRequest request;
    request.requestId = responseId;
    request.instanceId = instanceId;

    std::optional<platform::LockWaitBudget> oneAction;
    oneAction.emplace(); // every lock the request takes shares one bounded wait
    auto response = readAndExecute (file, stem, request);
    oneAction.reset();
    if (response.isVoid())
        return;

    // An answer too large to write would otherwise stay unanswered and be rebuilt every tick:
    // it is replaced by a small error under the same id, and that is what the cache keeps.
    auto size = writeResponseText (response);
    if (auto tooLarge = McpBridgeFiles::checkOutputSize (size, McpBridgeFiles::responseByteLimit); tooLarge.isNotEmpty())
    {
        response = makeErrorResponse (request, "MESSAGE_TOO_LARGE", tooLarge);
        size = writeResponseText (response);
    }

    // Kept whether or not the write succeeds, but copied only once the answer is on disk: the
    // server need not wait for the copy.
    const auto key = request.requestId;
    const auto writeError = McpBridgeFiles::writeJsonTextAtomically (responsesFolder.getChildFile (key + ".json"), responseBytes.data(),
                                                                     size, McpBridgeFiles::responseByteLimit);
    responseCache.add (key, responseBytes.data(), size);
    // What the request let go of (a project no snapshot holds any more) is freed after its answer.
    retiredProjects.clear();
    if (writeError.isNotEmpty())
    {
        setLastError (writeError);
        return;
    }

    file.deleteFile();
    clearLastError();
}

juce::var McpPluginBridge::readAndExecute (const juce::File& file, const juce::String& stem, McpBridgeRequest& request)
{
    const auto fail
        = [&] (const char* code, const char* message) { return makeResponse (request, false, false, {}, {}, code, message, {}); };

    // A file that cannot be read as a plain file (a pipe, a device, a read error) is answered as
    // text that does not parse; one that is gone was taken back by the server and is not answered.
    juce::String text;
    switch (McpBridgeFiles::readRequestText (file, text))
    {
    case McpBridgeFiles::ReadOutcome::vanished:
        if (! file.exists() && ! platform::isSymbolicLink (file))
            return {};
        break;
    case McpBridgeFiles::ReadOutcome::failed:
        break;
    case McpBridgeFiles::ReadOutcome::empty:
        return fail ("INVALID_REQUEST", "Request file is empty");
    case McpBridgeFiles::ReadOutcome::tooLarge:
        return fail ("MESSAGE_TOO_LARGE", "Request exceeds the 4 MB limit");
    case McpBridgeFiles::ReadOutcome::ok:
        break;
    }

    juce::String code, message;
    juce::var parsed;
    const auto parseResult = parseJsonSafely (text, parsed);
    if (! McpRequestParser::parse (
            parsed, stem, instanceId, [this] { return now(); }, request, code, message))
    {
        // The one character JSON can carry and no text here can hold: its place, not "not an object".
        if (parseResult.getErrorMessage().contains (jsonNulCharacterMessage))
            if (const auto nul = McpRequestParser::describeNulCharacter (text); nul.isNotEmpty())
                message = nul;
        return makeResponse (request, false, false, {}, {}, code, message, {});
    }

    return executeRequest (request);
}

juce::var McpPluginBridge::executeRequest (const McpBridgeRequest& request)
{
    if (McpRequestParser::isProductResourceOperation (request.operation))
        return handleProductResource (request);

    if (auto error = refreshSnapshot(); error.isNotEmpty())
        return makeErrorResponse (request, error.contains ("4 MB") ? "MESSAGE_TOO_LARGE" : "EXPORT_FAILED", error);

    const auto& op = request.operation;
    if (op == "get_json")
        return handleGetJson (request);
    if (op == "validate_json")
        return handleValidateJson (request);
    if (op == "set_json")
        return handleSetJson (request);
    if (op == "undo")
        return handleUndo (request);
    if (op == "prepare_set")
        return handlePrepareSet (request);
    if (op == "commit")
        return handleCommit (request);
    if (op == "finalize")
        return handleFinalize (request);
    if (op == "rollback")
        return handleRollback (request);
    if (op == "abort_transaction")
        return handleRollback (request);
    if (op == "get_transaction_status")
        return handleTransactionStatus (request);

    return makeErrorResponse (request, "UNSUPPORTED_OPERATION", "Unsupported MCP operation");
}

juce::var McpPluginBridge::handleGetJson (const McpBridgeRequest& request)
{
    if (config.onProjectRead)
        config.onProjectRead();
    return makeSuccess (request, false, {}, current.project);
}

juce::var McpPluginBridge::handleValidateJson (const McpBridgeRequest& request)
{
    McpProjectSnapshot candidate;
    if (auto error = prepareCandidate (request.project, candidate); error.isNotEmpty())
        return refuseCandidate (request, error);

    if (auto result = config.validateJson (candidate.project); result.failed())
        return makeErrorResponse (request, "VALIDATION_FAILED", result.getErrorMessage());

    return makeSuccess (request, false, {}, candidate.project);
}

juce::var McpPluginBridge::handleProductResource (const McpBridgeRequest& request)
{
    if (! config.productResource)
        return makeErrorResponse (request, "UNSUPPORTED_OPERATION", "Product resource operations are not supported by this plugin");

    ProductResourceResponse response;
    const auto result = config.productResource (request.operation, request.payload, response);

    if (! response.payload.isVoid() && response.payload.getDynamicObject() == nullptr)
        return makeErrorResponse (request, "INVALID_PRODUCT_RESOURCE_RESPONSE", "Product resource response payload must be a JSON object");

    const auto payload = response.payload.isVoid() ? emptyObject() : response.payload;
    if (result.failed())
    {
        const auto code
            = McpRequestParser::isValidBridgeId (response.errorCode) ? response.errorCode : juce::String ("PRODUCT_RESOURCE_FAILED");
        return makeResponse (request, false, false, {}, {}, code, result.getErrorMessage(), payload);
    }

    return makeResponse (request, true, response.contentChanged, {}, {}, {}, {}, payload);
}

juce::var McpPluginBridge::makeResponse (const McpBridgeRequest& request, bool ok, bool contentChanged, const juce::String& changeId,
                                         const juce::var& project, const juce::String& errorCode, const juce::String& errorMessage,
                                         const juce::var& payload) const
{
    auto response = std::make_unique<juce::DynamicObject>();
    response->setProperty ("format", "zavrok-mcp-response");
    response->setProperty ("version", 1);
    response->setProperty ("requestId", request.requestId);
    response->setProperty ("instanceId", instanceId);
    response->setProperty ("operation", request.operation);
    response->setProperty ("ok", ok);
    response->setProperty ("revision", revisionCounter);
    response->setProperty ("contentRevision", current.contentRevision);
    response->setProperty ("contentChanged", contentChanged);
    response->setProperty ("changeId", changeId);
    // Projects are the bridge's own canonical values, never changed once made: shared, not copied.
    response->setProperty ("project", project.getDynamicObject() != nullptr ? project : juce::var());
    response->setProperty ("payload", payload.getDynamicObject() != nullptr ? payload.clone() : emptyObject());
    response->setProperty ("errorCode", errorCode);
    response->setProperty ("errorMessage", errorMessage);
    return response.release();
}

juce::var McpPluginBridge::makeErrorResponse (const McpBridgeRequest& request, const juce::String& code, const juce::String& message) const
{
    return makeResponse (request, false, false, request.changeId, {}, code, message, {});
}

juce::var McpPluginBridge::makeSuccess (const McpBridgeRequest& request, bool contentChanged, const juce::String& changeId,
                                        const juce::var& project) const
{
    return makeResponse (request, true, contentChanged, changeId, project, {}, {}, {});
}

juce::String McpPluginBridge::writeResponse (const juce::String& requestId, const juce::var& response)
{
    const auto size = writeResponseText (response);
    return McpBridgeFiles::writeJsonTextAtomically (responsesFolder.getChildFile (requestId + ".json"), responseBytes.data(), size,
                                                    McpBridgeFiles::responseByteLimit);
}

size_t McpPluginBridge::writeResponseText (const juce::var& response)
{
    std::vector<McpJsonWriter::KnownText> known;
    const auto add = [&known] (const McpProjectSnapshot& snapshot) {
        if (auto* object = snapshot.project.getDynamicObject(); object != nullptr && snapshot.json.isNotEmpty())
            known.push_back ({ object, snapshot.json });
    };

    add (current);
    if (transaction.has_value())
    {
        add (transaction->base);
        add (transaction->candidate);
        add (transaction->committed);
    }
    for (const auto& record : completedTransactions)
    {
        add (record.base);
        add (record.committed);
    }
    if (undo.has_value())
        add (undo->before);

    return McpJsonWriter::writeMultiLine (response, known, responseBytes);
}
} // namespace zavrok
