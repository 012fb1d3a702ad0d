// A synced ~/.config or ~/.config/ZAVROK is a symbolic link to a folder elsewhere: every writer
// works through it, while links at the bridge's own folders and at the profile folder and files
// are still refused.
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/pattern/PatternLibrary.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

namespace
{
// A fresh home whose ~/.config, or ~/.config/ZAVROK, is a link to the folder "synced".
struct LinkedHome
{
    // An empty name links ~/.config itself, since getChildFile with an empty path returns the
    // folder. Any folder already there is removed so the link can take its place.
    explicit LinkedHome (const char* linked)
    {
        const auto link = home.configFolder().getChildFile (linked);
        EXPECT_TRUE (synced.createDirectory());
        if (link.isDirectory())
        {
            EXPECT_TRUE (link.deleteRecursively());
        }
        // Makes link point at synced, without overwriting anything at link's path.
        EXPECT_TRUE (synced.createSymbolicLink (link, false));
    }

    // A link at `place` below ~/.config (through the linked folder) to an empty folder elsewhere.
    juce::File linkAt (const juce::String& place)
    {
        // The path follows the linked folder, so its parents are created inside synced. The new
        // link points at elsewhere, which later checks expect to find still empty.
        const auto link = home.configFolder().getChildFile (place);
        EXPECT_TRUE (link.getParentDirectory().createDirectory());
        EXPECT_TRUE (elsewhere.createDirectory());
        EXPECT_TRUE (elsewhere.createSymbolicLink (link, false));
        return link;
    }

    DravoTest::TemporaryHome home;
    juce::File synced = home.folder().getChildFile ("synced");
    juce::File elsewhere = home.folder().getChildFile ("elsewhere");
};

juce::var request (DravoAudioProcessor& processor, const juce::String& id, const juce::String& operation)
{
    // The returned var takes ownership of the DynamicObject through its reference count.
    auto* object = new juce::DynamicObject();
    object->setProperty ("format", "zavrok-mcp-request");
    object->setProperty ("version", 1);
    object->setProperty ("requestId", id);
    object->setProperty ("instanceId", processor.getMcpInstanceId());
    object->setProperty ("operation", operation);
    object->setProperty ("createdAtMs", juce::Time::currentTimeMillis());
    // The request stays valid for 60 seconds after it is created.
    object->setProperty ("expiresAtMs", juce::Time::currentTimeMillis() + 60000);
    return juce::var (object);
}

// Sends one request through the processor's bridge as the MCP server would and gives the answer.
juce::var send (DravoAudioProcessor& processor, const juce::String& id, const juce::String& operation)
{
    auto& bridge = *processor.mcpBridge;
    const auto requests = bridge.getInstanceFolder().getChildFile ("requests");
    // The request is written under a .partial name and then moved into place, so the bridge never
    // reads a half-written file.
    const auto staged = requests.getChildFile (id + ".json.partial");
    staged.replaceWithText (juce::JSON::toString (request (processor, id, operation)));
    staged.moveFileTo (requests.getChildFile (id + ".json"));
    // Runs the bridge's poll directly, so the response file exists when this call returns.
    bridge.timerCallback();
    return juce::JSON::parse (bridge.getInstanceFolder().getChildFile ("responses").getChildFile (id + ".json").loadFileAsString());
}

DeviceProfiles::DeviceProfile userKit (const juce::String& id)
{
    DeviceProfiles::DeviceProfile kit;
    kit.id = id;
    kit.name = "Synced Kit";
    kit.isFactory = false;
    kit.instruments[0].variants.push_back ({ 36, "Kick", true });
    kit.instruments[0].channel = 10;
    return kit;
}

Dravo::PatternData userPattern()
{
    Dravo::PatternData pattern;
    pattern.name = "Synced Groove";
    pattern.section = "Mine";
    pattern.instruments[0] = "x...x...x...x...";
    return pattern;
}
} // namespace

TEST (LinkedConfigFolder, TheBridgePatternsAndKitsWorkThroughALinkAbove)
{
    // Links ~/.config itself first, then only ~/.config/ZAVROK.
    for (const char* linked : { "", "ZAVROK" }) // ~/.config itself, then ~/.config/ZAVROK
    {
        SCOPED_TRACE (juce::String ("linked: ~/.config/") + linked);
        LinkedHome h (linked);
        DravoAudioProcessor processor;

        auto& bridge = *processor.mcpBridge;
        // The bridge starts from its timer, and one direct call starts it without waiting.
        bridge.timerCallback();
        ASSERT_TRUE (bridge.isStarted()) << bridge.getLastError();
        EXPECT_TRUE ((bool) send (processor, "r1", "get_json")["ok"]);
        EXPECT_TRUE (bridge.getInstanceFolder().getChildFile ("presence.json").existsAsFile());

        ASSERT_TRUE (Dravo::saveUserPatterns ({ userPattern() }));
        const auto patterns = Dravo::loadUserPatterns();
        ASSERT_EQ (patterns.size(), 1u);
        EXPECT_EQ (patterns[0].name, "Synced Groove");

        ASSERT_TRUE (processor.liveModel.saveProfileToStore (userKit ("user_synced"), {}, nullptr, true));
        // A fresh model reloads from disk, showing that the kit reached the store.
        SessionModel reopened;
        ASSERT_TRUE (reopened.findProfile ("user_synced").has_value());
        EXPECT_EQ (reopened.findProfile ("user_synced")->name, "Synced Kit");

        // The files went into the linked folder; the link is still a link.
        const auto zavrok = juce::String (*linked == 0 ? "ZAVROK" : "");
        EXPECT_TRUE (h.synced.getChildFile (zavrok).getChildFile ("Dravo/user_patterns.json").existsAsFile());
        EXPECT_TRUE (h.synced.getChildFile (zavrok).getChildFile ("Dravo/profiles/user_synced.json").existsAsFile());
        EXPECT_TRUE (h.home.configFolder().getChildFile (linked).isSymbolicLink());
    }
}

TEST (LinkedConfigFolder, LinksAtTheBridgeAndProfileFoldersAreStillRefused)
{
    {
        SCOPED_TRACE ("the bridge's root folder");
        LinkedHome h ("ZAVROK");
        // A link at the bridge's instances folder stops the bridge from starting. The error names
        // that path, and nothing is written through the link.
        const auto root = h.linkAt ("ZAVROK/MCP/bridge/v1/instances");
        DravoAudioProcessor processor;
        processor.mcpBridge->timerCallback();
        EXPECT_FALSE (processor.mcpBridge->isStarted());
        EXPECT_EQ (processor.mcpBridge->getLastError(), "MCP bridge path is not a real directory: " + root.getFullPathName());
        EXPECT_EQ (h.elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    {
        SCOPED_TRACE ("the profile folder");
        LinkedHome h ("ZAVROK");
        // A link at the profile folder makes the save fail, and nothing lands in the folder it
        // points to.
        h.linkAt ("ZAVROK/Dravo/profiles");
        SessionModel model;
        EXPECT_FALSE (model.saveProfileToStore (userKit ("user_synced"), {}, nullptr, true));
        EXPECT_EQ (h.elsewhere.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }
    {
        SCOPED_TRACE ("a profile file");
        LinkedHome h ("ZAVROK");
        const auto outside = h.home.folder().getChildFile ("outside.json");
        ASSERT_TRUE (outside.replaceWithText ("keep"));
        const auto file = h.home.configFolder().getChildFile ("ZAVROK/Dravo/profiles/user_synced.json");
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Here the profile file itself links to a file outside. The save is refused, the outside
        // file still holds "keep", and the link is not replaced.
        ASSERT_TRUE (outside.createSymbolicLink (file, false));
        SessionModel model;
        EXPECT_FALSE (model.saveProfileToStore (userKit ("user_synced"), {}, nullptr, false));
        EXPECT_EQ (outside.loadFileAsString(), "keep");
        EXPECT_TRUE (file.isSymbolicLink());
    }
}
