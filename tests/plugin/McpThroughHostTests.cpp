#include "HostedPluginTest.h"

namespace
{
// The outside MCP server's side of the files: it finds the running instance through its presence
// file, writes requests with write-then-rename and waits for the answers.
class McpPeer
{
public:
    explicit McpPeer (const juce::File& home) : instancesFolder (home.getChildFile (".config/ZAVROK/MCP/bridge/v1/instances")) {}

    bool waitForInstance()
    {
        return pollUntil ([this] {
            for (const auto& folder : instancesFolder.findChildFiles (juce::File::findDirectories, false))
                if (folder.getChildFile ("presence.json").existsAsFile())
                {
                    instance = folder;
                    return true;
                }
            return false;
        });
    }

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto id = "peer-" + juce::String (++sent);
        const auto now = juce::Time::currentTimeMillis();
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "zavrok-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", id);
        request->setProperty ("instanceId", instance.getFileName());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", now);
        request->setProperty ("expiresAtMs", now + 30000);
        for (const auto& [key, value] : members)
            request->setProperty (key, value);

        const auto staged = instance.getChildFile ("requests").getChildFile (id + ".json.partial");
        staged.replaceWithText (juce::JSON::toString (juce::var (request)));
        staged.moveFileTo (instance.getChildFile ("requests").getChildFile (id + ".json"));

        const auto response = instance.getChildFile ("responses").getChildFile (id + ".json");
        pollUntil ([&response] { return response.existsAsFile(); });
        return juce::JSON::parse (response.loadFileAsString());
    }

private:
    // Polls every 25 ms for up to 30 s of the clock: a loaded machine starts the host late.
    static bool pollUntil (const std::function<bool()>& condition)
    {
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 30000;
        while (! condition())
        {
            if ((juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) >= 0)
                return false;
            juce::Thread::sleep (25);
        }
        return true;
    }

    juce::File instancesFolder, instance;
    int sent = 0;
};

using McpThroughHostTest = HostedPluginTest;

// The plug-in runs in the headless host at the speed of the clock while this test, acting as the
// MCP server, gives its song a kick pattern; the host then plays it.
TEST_F (McpThroughHostTest, AnAssistantChangesWhatARunningInstancePlays)
{
    juce::ChildProcess host;
    ASSERT_TRUE (
        host.start (juce::StringArray { DRAVO_HOST_TOOL, "--realtime", "--tempo", "240", "--bars", "12" }, juce::ChildProcess::wantStdOut));

    McpPeer peer (getHomeFolder());
    ASSERT_TRUE (peer.waitForInstance()) << "the instance never published its presence";

    const auto read = peer.send ("get_json");
    ASSERT_TRUE ((bool) read["ok"]) << juce::JSON::toString (read);

    auto project = juce::JSON::parse (juce::JSON::toString (read["project"]));
    auto* pattern = project["sections"][0]["sequence"][0].getDynamicObject();
    ASSERT_NE (pattern, nullptr);
    auto* rows = new juce::DynamicObject();
    rows->setProperty ("BD", "x...x...x...x...");
    pattern->setProperty ("instruments", juce::var (rows));

    const auto written
        = peer.send ("set_json", { { "project", project }, { "expectedRevision", read["revision"] }, { "changeId", "kick" } });
    ASSERT_TRUE ((bool) written["ok"]) << juce::JSON::toString (written);

    const auto output = juce::StringArray::fromLines (host.readAllProcessOutput());
    ASSERT_TRUE (host.waitForProcessToFinish (60000));
    EXPECT_EQ (host.getExitCode(), 0u);

    int kicks = 0;
    for (const auto& line : output)
        kicks += line.contains ("note-on ch=10 note=36") ? 1 : 0;
    EXPECT_GT (kicks, 0) << output.joinIntoString ("\n");
}
} // namespace
