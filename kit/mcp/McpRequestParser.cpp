#include "kit/mcp/McpRequestParser.h"

#include "kit/platform/SafeJson.h"

namespace zavrok
{
namespace
{
const char* const productOperations[]
    = { "dravo_list_output_profiles",  "dravo_get_output_profile",    "dravo_validate_output_profile",  "dravo_create_output_profile",
        "dravo_update_output_profile", "dravo_delete_output_profile", "dravo_set_active_output_profile" };

const char* const bridgeOperations[]
    = { "get_json", "validate_json",          "set_json",         "undo", "prepare_set", "commit", "finalize",
        "rollback", "get_transaction_status", "abort_transaction" };

bool isOneOf (const juce::String& text, std::initializer_list<const char*> names)
{
    for (auto* name : names)
        if (text == name)
            return true;
    return false;
}

// Only a string value is accepted. A missing member reads as void and fails. On failure `out` is
// left unchanged.
bool readStringProperty (const juce::var& object, const char* name, juce::String& out)
{
    const auto& value = object[name];
    if (! value.isString())
        return false;
    out = value.toString();
    return true;
}

// Only integer values are accepted. A number written with a fraction or exponent, even 1.0, fails.
bool readIntegerProperty (const juce::var& object, const char* name, juce::int64& out)
{
    const auto& value = object[name];
    if (! (value.isInt() || value.isInt64()))
        return false;
    out = static_cast<juce::int64> (value);
    return true;
}

// Expects an object: parse calls it only after checking at its start that `parsed` is an object.
bool has (const juce::var& object, const char* name) { return object.getDynamicObject()->hasProperty (name); }

// Holds references to the caller's code and message and always returns false, so `return fail
// (...)` records the error and fails the parse in one step.
struct Failure
{
    juce::String& code;
    juce::String& message;

    bool operator() (const char* c, const char* m) const
    {
        code = c;
        message = m;
        return false;
    }
};

// A member that is absent is accepted and leaves `out` unchanged. A member that is present must be
// a string that is a valid bridge id.
bool readOptionalId (const juce::var& parsed, const char* name, juce::String& out)
{
    if (! has (parsed, name))
        return true;
    return readStringProperty (parsed, name, out) && McpRequestParser::isValidBridgeId (out);
}

// Stands in for a NUL while the text is read again to find the NUL's place: a noncharacter, which
// no request of a client holds.
constexpr juce::juce_wchar nulStandIn = 0xfdd0;

// The text with every "\u0000" escape inside a string written as the stand-in instead. Works on
// the UTF-8 bytes: quotes and escapes are ASCII, which no byte of a longer character can be.
juce::String withNulsStoodIn (const juce::String& text, bool& found)
{
    auto bytes = text.toStdString();
    char quote = 0; // the quote that opened the string read now (JUCE takes either kind), else 0
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        const char c = bytes[i];
        if (quote == 0)
            quote = c == '"' || c == '\'' ? c : 0;
        else if (c == quote)
            quote = 0;
        else if (c == '\\' && i + 1 < bytes.size())
        {
            if (bytes.compare (i + 1, 5, "u0000") == 0)
            {
                bytes.replace (i + 1, 5, "ufdd0");
                found = true;
            }
            ++i; // the escaped character, a quote or a backslash included
        }
    }
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String joinedPath (const juce::String& path, const juce::String& key)
{
    // Names made only of ASCII letters, digits and underscores are joined with a dot. Other names
    // go in brackets as a quoted JSON string. Example: path "a" with key "b" gives "a.b"; with key
    // "x y" it gives a["x y"]; an empty path with key "b" gives just "b".
    const auto shown = key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") && key.isNotEmpty()
        ? key
        : "[" + juce::JSON::toString (key.replaceCharacter (nulStandIn, ' ')) + "]";
    return path.isEmpty() || shown.startsWithChar ('[') ? path + shown : path + "." + shown;
}

// The place of the first stand-in, depth first: "a.b[2]" for a text, "a.b" plus `inName` when it
// is in a member's name. False when the tree holds none.
bool findStandIn (const juce::var& value, const juce::String& path, juce::String& where, bool& inName)
{
    if (value.isString())
    {
        if (! value.toString().containsChar (nulStandIn))
            return false;
        where = path;
        return true;
    }
    if (auto* object = value.getDynamicObject())
    {
        for (const auto& property : object->getProperties())
        {
            const auto key = property.name.toString();
            if (key.containsChar (nulStandIn))
            {
                where = path;
                inName = true;
                return true;
            }
            if (findStandIn (property.value, joinedPath (path, key), where, inName))
                return true;
        }
        return false;
    }
    if (const auto* array = value.getArray())
        for (int i = 0; i < array->size(); ++i)
            if (findStandIn (array->getReference (i), path + "[" + juce::String (i) + "]", where, inName))
                return true;
    return false;
}
} // namespace

juce::String McpRequestParser::describeNulCharacter (const juce::String& text)
{
    bool found = false;
    const auto stoodIn = withNulsStoodIn (text, found);
    juce::var tree;
    if (! found || parseJsonSafely (stoodIn, tree).failed())
        return {};

    juce::String where;
    bool inName = false;
    if (! findStandIn (tree, {}, where, inName))
        return {};
    // Example: a NUL in a top-level member name gives "a member name"; one in a name inside "a"
    // gives "a member name in a".
    const auto place = inName ? (where.isEmpty() ? juce::String ("a member name") : "a member name in " + where) : where;
    return "Request text holds a NUL character (\\u0000) in " + place + "; no text may hold one";
}

// Accepts 1 to 128 characters of ASCII letters, digits, '-' and '_'. It is also used for file
// stems and for error codes supplied by the product.
bool McpRequestParser::isValidBridgeId (const juce::String& id)
{
    if (id.isEmpty() || id.length() > 128)
        return false;
    return id.containsOnly ("-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

bool McpRequestParser::isProductResourceOperation (const juce::String& operation)
{
    for (auto* name : productOperations)
        if (operation == name)
            return true;
    return false;
}

// Accepts the bridge operations and the product resource operations alike.
bool McpRequestParser::isKnownOperation (const juce::String& operation)
{
    for (auto* name : bridgeOperations)
        if (operation == name)
            return true;
    return isProductResourceOperation (operation);
}

bool McpRequestParser::parse (const juce::var& parsed, const juce::String& stem, const juce::String& bridgeInstanceId,
                              const std::function<juce::int64()>& clock, McpBridgeRequest& request, juce::String& errorCode,
                              juce::String& errorMessage)
{
    const Failure fail { errorCode, errorMessage };

    if (parsed.getDynamicObject() == nullptr)
        return fail ("INVALID_REQUEST", "Request is not a JSON object");

    juce::String format;
    if (! readStringProperty (parsed, "format", format) || format != "zavrok-mcp-request")
        return fail ("UNSUPPORTED_FORMAT", "Unsupported MCP request format");

    juce::int64 version = 0;
    if (! readIntegerProperty (parsed, "version", version) || version != 1)
        return fail ("UNSUPPORTED_VERSION", "Unsupported MCP request version");

    juce::String requestId;
    if (! readStringProperty (parsed, "requestId", requestId) || ! isValidBridgeId (requestId))
        return fail ("INVALID_REQUEST", "Request ID is invalid");

    // requestId is stored before the filename check, so the refusal goes out under the id the
    // request gave.
    request.requestId = requestId;
    if (requestId != stem)
        return fail ("INVALID_REQUEST", "Request filename must match requestId");

    juce::String instanceId;
    const bool hasInstanceId = readStringProperty (parsed, "instanceId", instanceId);
    if (hasInstanceId)
        request.instanceId = instanceId;
    // A request without instanceId is refused in the same way as one that targets another
    // instance.
    if (! hasInstanceId || instanceId != bridgeInstanceId)
        return fail ("WRONG_INSTANCE", "Request targets a different plugin instance");

    // A missing or non-string operation leaves the operation empty, and the known-operation check
    // below then refuses it.
    readStringProperty (parsed, "operation", request.operation);
    if (! isKnownOperation (request.operation))
        return fail ("UNSUPPORTED_OPERATION", "Unsupported MCP operation");

    // createdAtMs must be at least 1, and expiresAtMs must be strictly later than createdAtMs.
    if (! readIntegerProperty (parsed, "createdAtMs", request.createdAtMs)
        || ! readIntegerProperty (parsed, "expiresAtMs", request.expiresAtMs) || request.createdAtMs < 1
        || request.expiresAtMs <= request.createdAtMs)
        return fail ("INVALID_REQUEST", "Request timestamps are invalid");

    const auto now = clock();
    // Up to 5000 ms of clock skew is tolerated. Example: with now at 1000, a createdAtMs of 6000
    // passes and 6001 fails. A request whose expiresAtMs equals now counts as expired.
    if (request.createdAtMs > now + 5000)
        return fail ("INVALID_REQUEST", "Request creation time is in the future");
    if (now >= request.expiresAtMs)
        return fail ("REQUEST_EXPIRED", "Request has expired");

    if (has (parsed, "expectedRevision"))
    {
        if (! readIntegerProperty (parsed, "expectedRevision", request.expectedRevision) || request.expectedRevision < 1)
            return fail ("INVALID_REQUEST", "expectedRevision is invalid");
        request.hasExpectedRevision = true;
    }

    // Any value is taken here. Only validate_json, set_json and prepare_set require it to be an
    // object, which is checked below.
    if (has (parsed, "project"))
        request.project = parsed["project"];

    if (has (parsed, "payload"))
    {
        if (parsed["payload"].getDynamicObject() == nullptr)
            return fail ("INVALID_REQUEST", "payload must be a JSON object");
        request.payload = parsed["payload"];
    }

    if (! readOptionalId (parsed, "transactionId", request.transactionId))
        return fail ("INVALID_REQUEST", "transactionId is invalid");
    if (! readOptionalId (parsed, "changeId", request.changeId))
        return fail ("INVALID_REQUEST", "changeId is invalid");

    const auto& op = request.operation;
    // These requirements depend on the operation and run last, after all fields have been read.
    if (isOneOf (op, { "validate_json", "set_json", "prepare_set" }) && request.project.getDynamicObject() == nullptr)
        return fail ("INVALID_REQUEST", "This operation requires a project object");
    if (isOneOf (op, { "set_json", "undo", "prepare_set" }) && ! request.hasExpectedRevision)
        return fail ("INVALID_REQUEST", "This operation requires expectedRevision");
    if (isOneOf (op, { "prepare_set", "commit", "finalize", "rollback", "abort_transaction" }) && request.transactionId.isEmpty())
        return fail ("INVALID_REQUEST", "This operation requires transactionId");
    if (isOneOf (op, { "set_json", "undo", "prepare_set" }) && request.changeId.isEmpty())
        return fail ("INVALID_REQUEST", "This operation requires changeId");
    if (isProductResourceOperation (op) && request.payload.getDynamicObject() == nullptr)
        return fail ("INVALID_REQUEST", "This operation requires a payload object");

    return true;
}
} // namespace zavrok
