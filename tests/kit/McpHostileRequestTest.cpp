// Request files made to crash or confuse the bridge's JSON reading: deep nesting hidden behind
// quotes of either kind or minus signs, and numbers beyond every range. Each is answered with the
// bridge's ordinary refusal.
#include "tests/kit/McpTestSupport.h"

#include <gtest/gtest.h>

#include <map>

using namespace DravoTest;

namespace
{
// A request's text with every member written out, so that a test can put any raw JSON in place
// of a member's value; `extra` members follow the usual ones.
juce::String requestText (McpBridgeHarness& h, const juce::String& id, const juce::String& operation,
                          const std::map<juce::String, juce::String>& replaced, const juce::String& extra = {})
{
    // The members every valid request needs, written in this order: quoted text for the format,
    // ids and operation, and bare numbers for the version and both timestamps. The expiry lies
    // 60000 ms after the harness's clock, so a request that replaces nothing is never refused as
    // expired.
    const std::pair<const char*, juce::String> members[] = {
        { "format", "\"zavrok-mcp-request\"" },
        { "version", "1" },
        { "requestId", "\"" + id + "\"" },
        { "instanceId", "\"" + h.bridge().getInstanceId() + "\"" },
        { "operation", "\"" + operation + "\"" },
        { "createdAtMs", juce::String (h.now) },
        { "expiresAtMs", juce::String (h.now + 60000) },
    };

    // A member's value comes from `replaced` when that map holds its name, so a test can put raw
    // text there that is no valid JSON value. A name in `replaced` that none of these members
    // carries is ignored.
    juce::StringArray parts;
    for (const auto& [name, value] : members)
    {
        const auto found = replaced.find (name);
        parts.add ("\"" + juce::String (name) + "\":" + (found != replaced.end() ? found->second : value));
    }
    // `extra` is added as raw text after a comma, so it must read as one or more whole
    // "name":value pairs, or as the junk a case wants.
    if (extra.isNotEmpty())
        parts.add (extra);
    return "{" + parts.joinIntoString (",") + "}";
}
} // namespace

TEST (McpHostileRequests, DeepNestingBehindQuotesOrMinusSignsIsNotAJsonObject)
{
    StartedBridge h;
    // The 100000 opening brackets are never closed. Every text built on them is therefore no valid
    // JSON, whatever stands before the run.
    const auto deep = juce::String::repeatedString ("[", 100000);

    // The first five cases are bare texts that are no object. The last two are full requests whose
    // project member follows a note whose value is a single-quoted double quote or a lone minus
    // sign before a quote.
    const std::pair<const char*, juce::String> cases[] = {
        { "single-quoted-double-quote", "['\"', " + deep },
        { "double-quoted-single-quote", "[\"'\", " + deep },
        { "minus-before-a-quote", "[-\",[[[[" + deep },
        { "minus-signs-closing-arrays", "[" + juce::String::repeatedString ("[-],", 100000) + "]" },
        { "deep-objects", juce::String::repeatedString ("{\"a\":", 100000) },
        { "stray-quote-before-a-deep-project",
          requestText (h, "stray-quote-before-a-deep-project", "validate_json", {}, "\"note\":'\"[', \"project\":" + deep) },
        { "minus-before-a-deep-project",
          requestText (h, "minus-before-a-deep-project", "validate_json", {}, "\"note\":-\", \"project\":" + deep) },
    };

    // Every file is written before a single tick, so that one tick must answer all of them.
    for (const auto& [id, text] : cases)
        h.writeRequestText (juce::String (id) + ".json", text);
    h.tick();

    for (const auto& [id, text] : cases)
    {
        const auto response = h.readResponse (id);
        EXPECT_EQ (response["errorCode"].toString(), "INVALID_REQUEST") << id;
        EXPECT_EQ (response["errorMessage"].toString(), "Request is not a JSON object") << id;
    }
    // No request file is left behind, including the refused ones.
    EXPECT_EQ (h.requestsFolder().getNumberOfChildFiles (juce::File::findFiles), 0);

    const auto after = h.send (h.makeRequest (h.nextId(), "get_json"));
    EXPECT_EQ (after["ok"], juce::var (true)) << "the bridge still answers";
}

TEST (McpHostileRequests, NumbersBeyondEveryRangeAreRefusedAsInvalid)
{
    StartedBridge h;
    // One past the largest int64, one past the smallest, and an exponent no double can hold. Each
    // stays raw text until the bridge reads it.
    const juce::String aboveInt64 = "9223372036854775808", belowInt64 = "-9223372036854775809", huge = "1E4001111111";

    const struct
    {
        const char* id;
        const char* operation;
        std::map<juce::String, juce::String> replaced;
        juce::String extra;
        const char* code;
        const char* message;
    } cases[] = {
        { "version-above-int64", "get_json", { { "version", aboveInt64 } }, {}, "UNSUPPORTED_VERSION", "Unsupported MCP request version" },
        { "version-huge-exponent", "get_json", { { "version", huge } }, {}, "UNSUPPORTED_VERSION", "Unsupported MCP request version" },
        { "version-tiny-exponent",
          "get_json",
          { { "version", "1E-4001111111" } },
          {},
          "UNSUPPORTED_VERSION",
          "Unsupported MCP request version" },
        { "created-huge-exponent", "get_json", { { "createdAtMs", huge } }, {}, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "created-below-int64", "get_json", { { "createdAtMs", belowInt64 } }, {}, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "expires-above-int64", "get_json", { { "expiresAtMs", aboveInt64 } }, {}, "INVALID_REQUEST", "Request timestamps are invalid" },
        { "revision-above-int64", "get_json", {}, "\"expectedRevision\":" + aboveInt64, "INVALID_REQUEST", "expectedRevision is invalid" },
        { "revision-huge-exponent", "get_json", {}, "\"expectedRevision\":" + huge, "INVALID_REQUEST", "expectedRevision is invalid" },
        { "project-huge-exponent",
          "set_json",
          {},
          "\"expectedRevision\":1,\"changeId\":\"c1\",\"project\":{\"x\":" + huge + "}",
          "INVALID_PROJECT",
          "Project contains a non-finite number" },
        { "project-minus-huge-exponent",
          "validate_json",
          {},
          "\"project\":{\"x\":[-" + huge + "]}",
          "INVALID_PROJECT",
          "Project contains a non-finite number" },
    };

    // Each case gets its own tick, so its response is read before the next file is written.
    for (const auto& c : cases)
    {
        h.writeRequestText (juce::String (c.id) + ".json", requestText (h, c.id, c.operation, c.replaced, c.extra));
        h.tick();
        const auto response = h.readResponse (c.id);
        EXPECT_EQ (response["errorCode"].toString(), juce::String (c.code)) << c.id;
        EXPECT_EQ (response["errorMessage"].toString(), juce::String (c.message)) << c.id;
    }
    // The project-huge-exponent case is a set_json with expectedRevision 1 and a changeId. A
    // revision still at 1 shows it was refused before anything was applied.
    EXPECT_EQ (h.currentRevision(), 1) << "nothing was applied";
}

// A NUL written as "\u0000" is the one character JSON can carry that no text here can hold: the
// refusal names the member and the character, wherever it hides (an escaped backslash before
// "u0000" is no NUL, and a request whose text is broken elsewhere too stays "not a JSON object").
TEST (McpHostileRequests, ANulCharacterIsNamedWithItsPlace)
{
    StartedBridge h;
    // These messages hold the six characters backslash, u, 0, 0, 0, 0, not a NUL itself.
    const juce::String nul = "NUL character (\\u0000)";
    const struct
    {
        const char* id;
        juce::String extra;
        juce::String message;
    } cases[] = {
        { "in-a-name", R"("project": {"sections": [{"name": "Verse\u0000", "sequence": []}]})",
          "Request text holds a " + nul + " in project.sections[0].name; no text may hold one" },
        { "in-single-quotes", R"("project": {"sections": [{"name": 'a\u0000'}]})",
          "Request text holds a " + nul + " in project.sections[0].name; no text may hold one" },
        { "in-a-member-name", R"("project": {"sections": [{"na\u0000me": 1}]})",
          "Request text holds a " + nul + " in a member name in project.sections[0]; no text may hold one" },
        { "in-an-odd-key", R"("project": {"two words": ["x", "\u0000"]})",
          "Request text holds a " + nul + R"( in project["two words"][1]; no text may hold one)" },
        { "broken-elsewhere-too", R"("project": {"name": "\u0000"}, ])", "Request is not a JSON object" },
    };

    for (const auto& c : cases)
        h.writeRequestText (juce::String (c.id) + ".json", requestText (h, c.id, "validate_json", {}, c.extra));
    h.tick();

    for (const auto& c : cases)
    {
        const auto response = h.readResponse (c.id);
        EXPECT_EQ (response["errorCode"].toString(), "INVALID_REQUEST") << c.id;
        EXPECT_EQ (response["errorMessage"].toString(), c.message) << c.id;
    }

    // An escaped backslash followed by "u0000" is plain text: the project is read and checked.
    const auto plain = h.send (h.makeRequest (h.nextId(), "get_json"));
    // A plain get_json first shows the bridge still answers after the refused NUL requests.
    EXPECT_EQ (plain["ok"], juce::var (true));
    // The raw text holds two backslashes, which JSON reads as one backslash followed by the plain
    // letters "u0000".
    h.writeRequestText ("escaped-backslash.json",
                        requestText (h, "escaped-backslash", "validate_json", {}, R"("project": {"name": "a\\u0000"})"));
    h.tick();
    // Only a refusal as an invalid request is ruled out; the project's own checks may still give
    // another answer.
    EXPECT_NE (h.readResponse ("escaped-backslash")["errorCode"].toString(), "INVALID_REQUEST");
}
