// Every reader of the user's text files takes a file written with a UTF-8 byte-order mark exactly
// as the same file without one, as juce::File::loadFileAsString does, while invalid UTF-8 after
// the mark is still caught. Each reading runs a fresh plug-in instance in a fresh home.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/pattern/PatternLibrary.h"

#include "kit/platform/UserDataFolder.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>

namespace
{
const std::string byteOrderMark ("\xef\xbb\xbf");

// Exactly these bytes, an empty file included (juce::File::replaceWithData deletes the file then).
bool writeBytes (const juce::File& file, const std::string& bytes)
{
    std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), (std::streamsize) bytes.size());
    return out.good();
}

void writeUserFile (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (
        zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), file.getParentDirectory()).wasOk());
    ASSERT_TRUE (writeBytes (file, bytes));
}

std::string replaced (std::string text, const std::string& placeholder, const std::string& value)
{
    if (const auto at = text.find (placeholder); at != std::string::npos)
        text.replace (at, placeholder.size(), value);
    return text;
}

// The request "r1" as the MCP server writes it (staged, then renamed into place); "$ID" stands
// for the instance's id. "ok", or the error message the bridge answers with.
std::string answerTo (const std::string& request)
{
    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    auto& bridge = *processor.mcpBridge;
    bridge.timerCallback();
    if (! bridge.isStarted())
        return "bridge not started: " + bridge.getLastError().toStdString();

    const auto requests = bridge.getInstanceFolder().getChildFile ("requests");
    const auto staged = requests.getChildFile ("r1.json.partial");
    const auto bytes = replaced (request, "$ID", processor.getMcpInstanceId().toStdString());
    if (! writeBytes (staged, bytes) || ! staged.moveFileTo (requests.getChildFile ("r1.json")))
        return "request not written";
    bridge.timerCallback();

    const auto response = juce::JSON::parse (bridge.getInstanceFolder().getChildFile ("responses/r1.json").loadFileAsString());
    return (bool) response["ok"] ? "ok" : response["errorMessage"].toString().toStdString();
}

// The profile a new instance starts with.
std::string startupKitFrom (const std::string& bytes)
{
    DravoTest::TemporaryHome home;
    writeUserFile (DeviceProfiles::getProfilesFolder().getChildFile ("startup-kit.txt"), bytes);
    DravoAudioProcessor processor;
    return processor.liveModel.getActiveProfileId().toStdString();
}

// The name under which a new instance lists the kit "user_marked".
std::string userKitFrom (const std::string& bytes)
{
    DravoTest::TemporaryHome home;
    writeUserFile (DeviceProfiles::getProfilesFolder().getChildFile ("user_marked.json"), bytes);
    DravoAudioProcessor processor;
    const auto kit = processor.liveModel.findProfile ("user_marked");
    return kit.has_value() ? kit->name.toStdString() : "(not listed)";
}

// The names of the user patterns in a new instance's library, comma-separated.
std::string userPatternsFrom (const std::string& bytes)
{
    DravoTest::TemporaryHome home;
    writeUserFile (Dravo::getUserPatternsFile(), bytes);
    DravoAudioProcessor processor;
    std::string names;
    for (const int index : processor.liveModel.userPatternIndices)
        names += (names.empty() ? "" : ",") + processor.liveModel.patternLibrary[(size_t) index].name;
    return names;
}

const std::string request = R"({"format":"zavrok-mcp-request","version":1,"requestId":"r1","instanceId":"$ID",)"
                            R"("operation":"get_json","createdAtMs":1,"expiresAtMs":9000000000000000})";

std::string kitNamed (const std::string& name)
{
    return R"({"id":"user_marked","name":")" + name + R"(","instruments":{"BD":{"notes":[36],"channel":10}}})";
}

std::string patternsNamed (const std::string& name)
{
    return R"([{"name":")" + name + R"(","section":"Grooves","instruments":{"BD":"x...x...x...x..."}}])";
}
} // namespace

TEST (TextFileReaders, AByteOrderMarkIsSkippedByEveryReader)
{
    const struct
    {
        const char* reader;
        std::function<std::string (const std::string&)> read;
        std::string content; // written once as it is and once after a byte-order mark
        std::string expected;
    } cases[] {
        { "MCP request", answerTo, request, "ok" },
        { "MCP request", answerTo, "", "Request file is empty" },
        { "MCP request", answerTo, "\xff" + request, "Request is not a JSON object" },

        { "startup kit", startupKitFrom, "tr8s\r\n", "tr8s" },
        { "startup kit", startupKitFrom, "", "gm_standard" },
        { "startup kit", startupKitFrom, "\xfftr8s", "gm_standard" },

        { "user kit", userKitFrom, kitNamed ("Marked Kit"), "Marked Kit" },
        { "user kit", userKitFrom, "", "(not listed)" },
        { "user kit", userKitFrom, "\xff" + kitNamed ("Marked Kit"), "(not listed)" },
        { "user kit", userKitFrom, kitNamed ("Caf\xe9 Kit"), "Caf\xef\xbf\xbd Kit" },

        { "user patterns", userPatternsFrom, patternsNamed ("Mine"), "Mine" },
        { "user patterns", userPatternsFrom, "", "" },
        { "user patterns", userPatternsFrom, "\xff" + patternsNamed ("Mine"), "" },
        { "user patterns", userPatternsFrom, patternsNamed ("Caf\xe9"), "Caf\xef\xbf\xbd" },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (std::string (c.reader) + ", case " + std::to_string (i));
        EXPECT_EQ (c.read (c.content), c.expected) << "without a byte-order mark";
        EXPECT_EQ (c.read (byteOrderMark + c.content), c.expected) << "with a byte-order mark";
    }
}
