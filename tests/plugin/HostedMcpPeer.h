#pragma once
// An MCP server's side of the bridge files for an instance in a host: it finds the instance by its
// presence file and writes requests as the server does (write, then rename).

#include "HostedPluginTest.h"
#include "HostedSongState.h"

#include <initializer_list>
#include <utility>

// The instance below `home` that has published its presence, or no file yet.
inline juce::File publishedMcpInstance (const juce::File& home)
{
    const auto instances = home.getChildFile (".config/ZAVROK/MCP/bridge/v1/instances");
    for (const auto& folder : instances.findChildFiles (juce::File::findDirectories, false))
        if (folder.getChildFile ("presence.json").existsAsFile())
            return folder;
    return {};
}

// Writes a request into the instance's folder as an MCP server does and gives the file its answer
// will be written to.
inline juce::File writeMcpRequest (const juce::File& instance, const juce::String& id, const juce::String& operation,
                                   std::initializer_list<std::pair<const char*, juce::var>> members = {}, int lifetimeMs = 60000)
{
    const auto now = juce::Time::currentTimeMillis();
    auto* request = new juce::DynamicObject();
    request->setProperty ("format", "zavrok-mcp-request");
    request->setProperty ("version", 1);
    request->setProperty ("requestId", id);
    request->setProperty ("instanceId", instance.getFileName());
    request->setProperty ("operation", operation);
    request->setProperty ("createdAtMs", now);
    request->setProperty ("expiresAtMs", now + lifetimeMs);
    for (const auto& [key, value] : members)
        request->setProperty (key, value);

    const auto staged = instance.getChildFile ("requests").getChildFile (id + ".json.partial");
    staged.replaceWithText (juce::JSON::toString (juce::var (request)));
    staged.moveFileTo (instance.getChildFile ("requests").getChildFile (id + ".json"));
    return instance.getChildFile ("responses").getChildFile (id + ".json");
}

// The server waiting for its answers with the host's message loop running, so that the
// instance's timers run meanwhile, as in a DAW.
class HostedMcpPeer
{
public:
    HostedMcpPeer (const juce::File& homeFolder, HeadlessPluginHost& pluginHost) : home (homeFolder), host (pluginHost) {}

    // The one instance of the test, once it has published its presence.
    bool findInstance()
    {
        return HostedPluginTest::processUntil (host, [this] {
            instance = publishedMcpInstance (home);
            return instance != juce::File();
        });
    }

    juce::File ask (const juce::String& id, const juce::String& operation,
                    std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        return writeMcpRequest (instance, id, operation, members);
    }

    // The answer in that file once it is there; a void var when none came within the wait.
    juce::var answer (const juce::File& response)
    {
        if (! HostedPluginTest::processUntil (host, [&response] { return response.existsAsFile(); }))
            return {};
        return juce::JSON::parse (response.loadFileAsString());
    }

    juce::var send (const juce::String& operation, std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        return answer (ask ("peer-" + juce::String (++sent), operation, members));
    }

    // Reads the song over and over until the instance's timers have surely run a few rounds: the
    // bridge answers each read at its next 100 ms tick, and the instance's timers all run from one
    // queue in the order they come due, so by the fifth answer every timer of a period up to 400 ms
    // has been called since the first read was asked. True when every read was answered.
    bool readSeveralTimes (int reads = 5)
    {
        for (int i = 0; i < reads; ++i)
            if (! (bool) send ("get_json")["ok"])
                return false;
        return true;
    }

private:
    juce::File home, instance;
    HeadlessPluginHost& host;
    int sent = 0;
};

// A hosted instance playing a song of the test's, with an MCP server's side beside it.
class HostedMcpSongTest : public HostedPluginTest
{
protected:
    // Loads the plug-in, finds its bridge, gives it the song and plays from the start until the
    // bridge answers reads.
    void startWithSong (const juce::String& song)
    {
        host = loadDravo();
        ASSERT_NE (host, nullptr);
        peer = std::make_unique<HostedMcpPeer> (getHomeFolder(), *host);
        ASSERT_TRUE (peer->findInstance()) << "the instance never published its presence";
        host->setState (hostStateWithSong (song));
        host->getTransport().setPlaying (true);
        host->getTransport().moveTo (0.0);
        ASSERT_TRUE (peer->readSeveralTimes());
    }

    juce::var read()
    {
        const auto answer = peer->send ("get_json");
        EXPECT_TRUE ((bool) answer["ok"]) << juce::JSON::toString (answer);
        return answer;
    }

    std::unique_ptr<HeadlessPluginHost> host;
    std::unique_ptr<HostedMcpPeer> peer;
};
