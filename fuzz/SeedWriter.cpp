// Writes the seed inputs of the fuzz targets with the project's own writers, so that every seed
// is a form the plug-in itself produces:  dravo_fuzz_seed_writer <folder>  (fuzz/corpus).
// The checked-in seeds are its output; run it again when a format changes.
#include "fuzz/FuzzSupport.h"

#include "engine/kits/FactoryProfiles.h"
#include "engine/processor/ParameterIds.h"
#include "engine/pattern/PatternLibrary.h"
#include "engine/exchange/PortableProject.h"
#include "engine/kits/ProfileStore.h"
#include "kit/platform/Utf8Text.h"

#include <cstdio>
#include <vector>

namespace
{
constexpr int maxDecimalPlaces = 15;

juce::File corpus;

void write (const char* target, const char* name, const void* data, size_t size)
{
    const auto file = corpus.getChildFile (target).getChildFile (name);
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        DravoFuzz::fail ("could not write a seed", file.getFullPathName());
}

void write (const char* target, const char* name, const juce::String& text)
{
    write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String oneLine (const juce::var& value) { return juce::JSON::toString (value, true, maxDecimalPlaces); }

Dravo::PatternData pattern (const char* name, std::map<int, std::string> rows)
{
    Dravo::PatternData p;
    p.name = name;
    p.section = "Seeds";
    p.instruments = std::move (rows);
    return p;
}

// A pattern that uses every part of the pattern object: tags, chances, note layers, mapped
// notes, clock divisions, ratchets, sub-hits, 32 steps and a repeat count.
// The strict form of a portable project takes rows of exactly 16 steps; the lenient readers
// take 16 to 32.
Dravo::PatternData fullPattern (bool strict = false)
{
    auto p = pattern ("Everything",
                      { { 0, strict ? "x...a...x..gx..." : "x...a...x..gx...x...a...x..gx..." },
                        { 1, "....x..3....x[xg].." },
                        { 4, "x.x.x.x.x.x.x.x." } });
    p.tags = { "Seed", "Ratchets" };
    p.probabilities[4] = { 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 50, 100, 0 };
    p.noteLayers[0] = { 36, 35 };
    p.noteMappings[4] = 42;
    p.clockDivisions[4] = 3;
    p.repeatCount = 2;
    return p;
}

SongMode::SectionedProject twoSections (bool strict = false)
{
    SongMode::Section intro, verse;
    intro.name = "Intro";
    intro.sequence.patterns = { pattern ("Kicks", { { 0, "x...x...x...x..." } }) };
    verse.name = "Verse";
    verse.speed = 3;
    verse.humanize = 0.25f;
    verse.drift = 0.1f;
    verse.chaos = 0.05f;
    verse.repeatCount = 2;
    verse.sequence.patterns = { fullPattern (strict), pattern ("Snare", { { 1, "....x.......x..." }, { 5, "..............a." } }) };

    SongMode::SectionedProject song;
    song.sections = { intro, verse };
    song.activeSectionIndex = 1;
    song.sectionPlaybackMode = SongMode::advanceSections;
    return song;
}

void writePatternSeeds()
{
    auto factory = Dravo::loadFactoryPatterns();
    factory.resize (3);
    factory.push_back (fullPattern());
    if (! Dravo::saveUserPatterns (factory))
        DravoFuzz::fail ("could not save user patterns");
    juce::MemoryBlock bytes;
    Dravo::getUserPatternsFile().loadFileAsData (bytes);
    write ("pattern_json", "user_patterns.json", bytes.getData(), bytes.getSize());
    write ("pattern_json", "live_pattern.json", oneLine (Dravo::PatternData::toVar (fullPattern(), true)));
}

void writeSongSeeds()
{
    const auto song = twoSections();
    write ("song_json", "sections.json", song.toJson (true));
    write ("song_json", "sections_without_note_layers.json", song.toJson (false));
    write ("song_json", "chain.json", song.sections[1].sequence.toJson());
}

void writePortableSeeds()
{
    auto song = twoSections (true);
    SongMode::stripRouting (song);
    write ("portable_project", "two_sections.json", oneLine (SongMode::buildPortableProjectVar (song)));

    SongMode::SectionedProject one;
    one.sections = { song.sections[0] };
    write ("portable_project", "one_section.json", oneLine (SongMode::buildPortableProjectVar (one)));
}

void writeKitSeeds()
{
    const auto factory = DeviceProfiles::loadFactoryProfiles();
    for (const auto* id : { "gm_standard", "multi_channel" })
    {
        for (auto profile : factory)
        {
            if (profile.id != id)
                continue;
            profile.id = "fuzz_kit";
            profile.isFactory = false;
            write ("kit_file", (juce::String (id) + ".json").toRawUTF8(), DeviceProfiles::profileJsonText (profile));
        }
    }
}

void writeStateSeeds()
{
    auto& processor = DravoFuzz::sharedProcessor();
    if (processor.applyPortableProject (SongMode::buildPortableProjectVar (twoSections (true))).failed())
        DravoFuzz::fail ("the seed song does not apply");
    processor.liveModel.loadPattern (fullPattern());
    if (auto* mute = processor.parameters.getParameter (Dravo::ParameterIds::muteOH))
        mute->setValueNotifyingHost (1.0f);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    write ("host_state", "state_block.bin", block.getData(), block.getSize());

    // The framed form: the XML text alone, which the target frames as a block.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    write ("host_state", "state.xml", xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    DravoFuzz::restoreInitialState();
    const auto& initial = DravoFuzz::initialState();
    const auto initialXml = juce::AudioProcessor::getXmlFromBinary (initial.getData(), (int) initial.getSize());
    write ("host_state", "initial_state.xml", initialXml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

juce::var request (int index, const char* operation, std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty ("format", "zavrok-mcp-request");
    object->setProperty ("version", 1);
    object->setProperty ("requestId", "r" + juce::String (index));
    object->setProperty ("instanceId", "@INSTANCE@");
    object->setProperty ("operation", operation);
    object->setProperty ("createdAtMs", (juce::int64) 1'699'999'999'000);
    object->setProperty ("expiresAtMs", (juce::int64) 1'700'000'600'000);
    for (const auto& [name, value] : members)
        object->setProperty (name, value);
    return result;
}

juce::var object (std::initializer_list<std::pair<const char*, juce::var>> members)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    for (const auto& [name, value] : members)
        o->setProperty (name, value);
    return result;
}

void writeRequests (const char* name, const std::vector<juce::var>& requests)
{
    juce::StringArray texts;
    for (const auto& r : requests)
        texts.add (juce::JSON::toString (r, false, maxDecimalPlaces));
    write ("mcp_request", name, texts.joinIntoString ("\n----\n"));
}

void writeMcpSeeds()
{
    auto song = twoSections (true);
    SongMode::stripRouting (song);
    const auto project = SongMode::buildPortableProjectVar (song);

    writeRequests ("get_json.json", { request (1, "get_json", {}) });
    writeRequests ("set_json_then_undo.json",
                   { request (1, "set_json", { { "project", project }, { "expectedRevision", 1 }, { "changeId", "c1" } }),
                     request (2, "undo", { { "expectedRevision", 2 }, { "changeId", "c2" } }) });
    writeRequests ("transaction.json",
                   { request (1, "prepare_set",
                              { { "project", project }, { "expectedRevision", 1 }, { "transactionId", "t1" }, { "changeId", "c1" } }),
                     request (2, "commit", { { "transactionId", "t1" } }), request (3, "get_transaction_status", {}),
                     request (4, "rollback", { { "transactionId", "t1" } }) });

    DeviceProfiles::DeviceProfile kit;
    for (const auto& profile : DeviceProfiles::loadFactoryProfiles())
        if (profile.id == "multi_channel")
            kit = profile;
    auto kitObject = kit.toVar();
    kitObject.getDynamicObject()->removeProperty ("id");
    writeRequests (
        "kits.json",
        { request (1, "dravo_list_output_profiles", { { "payload", object ({}) } }),
          request (2, "dravo_create_output_profile", { { "payload", object ({ { "profile", kitObject }, { "activate", true } }) } }),
          request (3, "dravo_set_active_output_profile", { { "payload", object ({ { "profileId", "gm_standard" } }) } }),
          request (4, "dravo_validate_output_profile", { { "payload", object ({ { "profile", kitObject } }) } }) });
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    DravoFuzz::usePrivateHome();
    writePatternSeeds();
    writeSongSeeds();
    writePortableSeeds();
    writeKitSeeds();
    writeStateSeeds();
    writeMcpSeeds();
    return 0;
}
