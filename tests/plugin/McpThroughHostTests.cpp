#include "HostedMcpPeer.h"

namespace
{
// The outside MCP server's side of the files for an instance in another process: it waits for the
// answers by the clock.
class McpPeer
{
public:
    explicit McpPeer (const juce::File& homeFolder) : home (homeFolder) {}

    bool waitForInstance()
    {
        return pollUntil ([this] {
            instance = publishedMcpInstance (home);
            return instance != juce::File();
        });
    }

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto response = writeMcpRequest (instance, "peer-" + juce::String (++sent), operation, members, 30000);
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

    juce::File home, instance;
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
