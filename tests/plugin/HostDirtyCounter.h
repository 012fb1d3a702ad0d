#pragma once
// What a DAW hears of a hosted instance's unsaved changes: JUCE's VST3 hosting turns the plug-in's
// setDirty into a change notice with nonParameterStateChanged, which this counts. Beside it, an MCP
// server's side of the bridge files that waits for its answers with the host's message loop
// running, so that the instance's timers run meanwhile, as in a DAW.

#include "HostedPluginTest.h"

#include <atomic>

class HostDirtyCounter : public juce::AudioProcessorListener
{
public:
    explicit HostDirtyCounter (juce::AudioPluginInstance& plugin) : instance (plugin) { instance.addListener (this); }
    ~HostDirtyCounter() override { instance.removeListener (this); }

    int count() const { return told.load(); }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++told;
    }

private:
    juce::AudioPluginInstance& instance;
    std::atomic<int> told { 0 };
};

class HostedMcpPeer
{
public:
    HostedMcpPeer (const juce::File& home, HeadlessPluginHost& pluginHost)
        : instancesFolder (home.getChildFile (".config/ZAVROK/MCP/bridge/v1/instances")), host (pluginHost)
    {}

    // The one instance of the test, once it has published its presence.
    bool findInstance()
    {
        return HostedPluginTest::processUntil (host, [this] {
            for (const auto& folder : instancesFolder.findChildFiles (juce::File::findDirectories, false))
                if (folder.getChildFile ("presence.json").existsAsFile())
                {
                    instance = folder;
                    return true;
                }
            return false;
        });
    }

    // Writes a request as an MCP server does (write, then rename) and gives the file its answer
    // will be written to.
    juce::File ask (const juce::String& id, const juce::String& operation,
                    std::initializer_list<std::pair<const char*, juce::var>> members = {})
    {
        const auto now = juce::Time::currentTimeMillis();
        auto* request = new juce::DynamicObject();
        request->setProperty ("format", "zavrok-mcp-request");
        request->setProperty ("version", 1);
        request->setProperty ("requestId", id);
        request->setProperty ("instanceId", instance.getFileName());
        request->setProperty ("operation", operation);
        request->setProperty ("createdAtMs", now);
        request->setProperty ("expiresAtMs", now + 60000);
        for (const auto& [key, value] : members)
            request->setProperty (key, value);

        const auto staged = instance.getChildFile ("requests").getChildFile (id + ".json.partial");
        staged.replaceWithText (juce::JSON::toString (juce::var (request)));
        staged.moveFileTo (instance.getChildFile ("requests").getChildFile (id + ".json"));
        return instance.getChildFile ("responses").getChildFile (id + ".json");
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
    juce::File instancesFolder, instance;
    HeadlessPluginHost& host;
    int sent = 0;
};
