/*
 * Tests the portable project exchange of the audio processor: validating a JSON candidate,
 * applying it to a processor, and exporting the project back. Candidates start from one sample
 * song in the exporter's own form, and each test changes one spot of it. Checks go through
 * `validationMessage`, which turns a result into its refusal text, and `saysFirst`, which compares
 * that text with the expected refusal. `Harness` owns one processor in a temporary home.
 * `ProcessorSnapshot` records what a failed apply must leave unchanged. `DeepValue` builds values
 * nested 100000 levels deep and takes them apart without recursion.
 */
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/processor/ParameterIds.h"
#include "engine/exchange/PortableProject.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"

#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Fixed refusals from the two checks that run before any shape check, shared by several tables
// below.
const char* const notAnObject = "Portable Dravo project must be an object";
const char* const routingRefused = "Portable Dravo projects cannot change output routing";

// Three sections in the exporter's own form: its key order, no repeat count of 1, integer
// percentages, rows in row order.
const char* const threeSectionsText = R"({
  "activeSectionIndex": 1,
  "sectionPlaybackMode": "loopSection",
  "sections": [
    { "name": "Intro", "speed": 1, "humanize": 29, "drift": 0, "chaos": 100,
      "sequence": [ { "name": "Count-in", "instruments": { "CH": "x.x.x.x.x.x.x.x." } } ] },
    { "name": "Verse \u00e9\u266a", "repeatCount": 2, "speed": 4, "humanize": 10, "drift": 55, "chaos": 3,
      "sequence": [
        { "name": "  Groove  ", "repeatCount": 3,
          "instruments": { "BD": "x...x...x...x...", "SN": "....x.......x...", "D2": "x[xx]x2..g.G.a.A..." },
          "probabilities": { "SN": [100,100,100,100,50,100,100,100,100,100,100,100,0,100,100,100] } },
        { "name": "Turn", "instruments": { "OH": "[aga]..........[x.x]...." } } ] },
    { "name": "Init", "repeatCount": 8, "speed": 0, "humanize": 100, "drift": 100, "chaos": 0,
      "sequence": [ { "name": "Out", "instruments": { "BD": "a..............." } } ] } ]
})";

// A parse failure only records a non-fatal failure and shows the text; the caller then gets the
// void var that was left in `result`.
juce::var parse (const juce::String& text)
{
    juce::var result;
    EXPECT_TRUE (juce::JSON::parse (text, result).wasOk()) << text;
    return result;
}

// With the default mode the value is unchanged, so its exported text can be compared one-to-one
// with this sample.
juce::var threeSections (const juce::String& mode = "loopSection")
{
    auto project = parse (threeSectionsText);
    project.getDynamicObject()->setProperty ("sectionPlaybackMode", mode);
    return project;
}

// Renders with `allOnOneLine` false and up to 15 decimal places, so two values compare equal as
// text only when their keys, key order and numbers all match.
juce::String textOf (const juce::var& value) { return juce::JSON::toString (value, false, 15); }

// An empty string stands for a passed check, so a table can hold valid and invalid cases side by
// side.
juce::String validationMessage (const juce::var& candidate)
{
    const auto result = DravoAudioProcessor::validatePortableProject (candidate);
    return result.wasOk() ? juce::String() : result.getErrorMessage();
}

// A refusal is its check's fixed message, then (from a check that looks into the project) the
// place it found.
bool saysFirst (const juce::String& message, const juce::String& expected)
{
    // An expected "" matches only an empty message, so a valid case cannot pass by prefix. A
    // non-empty expectation matches the same text, or that text followed by a space and more. For
    // example, "Each Dravo section requires 1 to 16 patterns" matches that text with a place after
    // it, but not "...patternsX".
    return message == expected || (expected.isNotEmpty() && message.startsWith (expected + " "));
}

// Bytes from outside, read the way the bridge and the project files read them.
juce::String validationMessageOfBytes (const std::string& bytes)
{
    // These bytes take the same route as any other candidate, so every input that does not parse
    // to an object must end in the not-an-object refusal.
    return validationMessage (zavrok::parseJsonSafely (zavrok::utf8ToString (bytes)));
}

// A chain of `depth` nested arrays or objects. The framework frees nested values recursively,
// so the chain is taken apart link by link before it goes.
struct DeepValue
{
    // Each pass wraps the current head in one more container: an object under key "a", or a
    // one-element array. For example, depth 2 with objects gives {"a": {"a": innermost}}.
    DeepValue (int depth, bool objects, const juce::var& innermost)
    {
        head = innermost;
        for (int i = 0; i < depth; ++i)
        {
            if (objects)
            {
                auto* object = new juce::DynamicObject();
                object->setProperty ("a", head);
                head = juce::var (object);
            }
            else
            {
                head = juce::Array<juce::var> { head };
            }
        }
    }

    // Each container gives up its only child and is cleared before `link` moves on. When the last
    // reference to a container goes, it is already empty, so freeing it never goes down the chain.
    ~DeepValue()
    {
        auto link = head;
        // Clears `head` so that `link` is the only reference to the outermost container here.
        head = juce::var();
        // The walk ends at the innermost value. An object there with no "a" property yields a void
        // `next` and ends it as well.
        while (link.isObject() || link.isArray())
        {
            juce::var next;
            if (auto* object = link.getDynamicObject())
            {
                next = object->getProperty ("a");
                object->clear();
            }
            else if (auto* array = link.getArray())
            {
                next = array->getFirst();
                array->clear();
            }
            link = next;
        }
    }

    juce::var head;
};

// One processor with a fresh home.
struct Harness
{
    // The processor is made in the body, after `home` exists. Members are destroyed in reverse
    // order, so the processor goes before its home.
    Harness() { processor = std::make_unique<DravoAudioProcessor>(); }

    // Returns the normalised 0..1 value, not the value in the parameter's own units.
    float parameterValue (const char* id) { return processor->parameters.getParameter (id)->getValue(); }

    // Uses the notifying setter, so the value is set the way a host change would set it.
    void setParameter (const char* id, float normalised) { processor->parameters.getParameter (id)->setValueNotifyingHost (normalised); }

    DravoTest::TemporaryHome home;
    std::unique_ptr<DravoAudioProcessor> processor;
};

// What an apply must leave alone when it fails.
struct ProcessorSnapshot
{
    explicit ProcessorSnapshot (Harness& h)
    {
        auto& p = *h.processor;
        song = p.liveModel.getSectionedProject();
        livePattern = p.liveModel.getLivePattern();
        // A fixed order of ids, so two snapshots compare their vectors position by position.
        for (const char* id : { "humanize", "drift", "chaos", "speed", "fillMode" })
            parameters.push_back (h.parameterValue (id));
        section = p.sectionParameter->getValue();
        counter = p.stateChangeCounter.load();
        // Editor and playhead members of several types become strings, so one array comparison
        // covers them all. Flags become "0" or "1".
        selection = { p.selectedSectionName,
                      juce::String (p.selectedPatternIndex),
                      juce::String (p.selectedChainSlot),
                      juce::String ((int) p.projectEdited),
                      juce::String ((int) p.dirtyProjectBaseline.has_value()),
                      juce::String (p.playheadSection.load()),
                      juce::String (p.playheadSlot.load()) };
    }

    // The change counter is compared too, so a failed apply that only bumps `stateChangeCounter`
    // still counts as a change.
    bool operator== (const ProcessorSnapshot& other) const
    {
        return song == other.song && livePattern == other.livePattern && parameters == other.parameters && section == other.section
            && counter == other.counter && selection == other.selection;
    }

    SongMode::SectionedProject song;
    Dravo::PatternData livePattern;
    std::vector<float> parameters;
    float section = 0.0f;
    juce::int64 counter = 0;
    juce::StringArray selection;
};
} // namespace

TEST (ProjectValidation, RefusesInOrderWithTheFirstFailure)
{
    auto withNestedRouting = threeSections();
    // A routing key inside a pattern of an otherwise valid song, so only the routing check can
    // refuse it.
    withNestedRouting["sections"][1]["sequence"][0].getDynamicObject()->setProperty ("note_layers", parse (R"({"BD": [36]})"));

    auto withShapeError = threeSections();
    // Valid except for a speed one above the 0..4 range, so the shape check gives the first
    // refusal.
    withShapeError["sections"][2].getDynamicObject()->setProperty ("speed", 5);

    // Order matters here. The malformed object with a routing key shows that the routing check
    // runs before the shape checks, and "no sections" shows that the section count is checked once
    // routing has passed.
    const struct
    {
        const char* what;
        juce::var candidate;
        juce::String message;
    } cases[] = {
        { "an array", parse ("[{}]"), notAnObject },
        { "nothing", juce::var(), notAnObject },
        { "a string", juce::var ("{}"), notAnObject },
        { "a number", juce::var (3), notAnObject },
        { "routing in a malformed object", parse (R"({"tempo": 1, "x": [{"octaveOffset": 2}]})"), routingRefused },
        { "routing at the top", parse (R"({"deviceProfileId": "gm_standard"})"), routingRefused },
        { "routing inside a pattern", withNestedRouting, routingRefused },
        { "a shape error", withShapeError, "speed must be an integer from 0 to 4." },
        { "no sections", parse (R"({"activeSectionIndex": 0})"), "Portable Dravo projects require 1 to 32 sections" },
        { "a valid project", threeSections(), "" },
        { "a valid project advancing", threeSections ("advanceSections"), "" },
    };

    // The predicate form prints both the message and the expectation when a case fails.
    for (const auto& c : cases)
        EXPECT_PRED2 (saysFirst, validationMessage (c.candidate), c.message) << c.what;
}

// A routing key is refused first, wherever it stands, even in a project that is otherwise valid.
TEST (ProjectValidation, RoutingIsRefusedWhereverItStandsInAValidProject)
{
    // Each place returns the object that will receive a routing key.
    const auto at = [] (const char* what, std::function<juce::DynamicObject*(juce::var&)> place) { return std::make_pair (what, place); };
    const std::vector<std::pair<const char*, std::function<juce::DynamicObject*(juce::var&)>>> places {
        at ("the project", [] (juce::var& p) { return p.getDynamicObject(); }),
        at ("a section", [] (juce::var& p) { return p["sections"][2].getDynamicObject(); }),
        at ("a pattern", [] (juce::var& p) { return p["sections"][1]["sequence"][1].getDynamicObject(); }),
        at ("the rows", [] (juce::var& p) { return p["sections"][1]["sequence"][0]["instruments"].getDynamicObject(); }),
        at ("the chances", [] (juce::var& p) { return p["sections"][1]["sequence"][0]["probabilities"].getDynamicObject(); }),
        at ("a chance",
            [] (juce::var& p) {
                // Swaps the first SN chance for an object, so the key sits where only a number
                // belongs and the routing refusal still comes first.
                auto* inside = new juce::DynamicObject();
                p["sections"][1]["sequence"][0]["probabilities"]["SN"].getArray()->set (0, inside);
                return inside;
            }),
        at ("a name",
            [] (juce::var& p) {
                // Same for a name: the section name becomes an object that holds the key.
                auto* inside = new juce::DynamicObject();
                p["sections"][0].getDynamicObject()->setProperty ("name", inside);
                return inside;
            }),
    };
    // Every key listed counts as routing for the check, wherever it stands.
    const char* const keys[]
        = { "clock_divisions", "note_layers", "note_mappings", "midi_channels", "deviceProfile", "deviceProfileId", "octaveOffset" };

    for (const auto& [where, place] : places)
        for (const auto* key : keys)
        {
            // A fresh sample for each place and key, so one case never carries the key of another.
            auto project = threeSections();
            // The key's value is void, so the refusal rests on the key's presence alone.
            place (project)->setProperty (key, juce::var());
            EXPECT_PRED2 (saysFirst, validationMessage (project), routingRefused) << key << " in " << where;
        }
}

TEST (ProjectValidation, TextFromOutsideNeverCrashes)
{
    const std::string valid = threeSectionsText;
    // Replaces the first occurrence of `from`. Each string passed here occurs in the sample; for
    // example, "a..............." is found only in the Init section's row.
    const auto replaced = [&valid] (const std::string& from, const std::string& to) {
        auto text = valid;
        text.replace (text.find (from), from.size(), to);
        return text;
    };
    // 8 MiB of 'n', to show that size alone gives a shape refusal and does not fail in another
    // way.
    const std::string hugeName (8 * 1024 * 1024, 'n');

    const struct
    {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        { "empty text", "", notAnObject },
        { "bytes that are no UTF-8", "\xff\xfe\x80\xc0\xaf", notAnObject },
        { "a truncated text", valid.substr (0, valid.size() / 2), notAnObject },
        { "100000 nested arrays", std::string (100000, '['), notAnObject },
        { "100000 nested objects",
          [] {
              std::string text;
              for (int i = 0; i < 100000; ++i)
                  text += "{\"a\":";
              return text;
          }(),
          notAnObject },
        { "16 KiB of bytes that are no UTF-8", std::string (16 * 1024, '\x9f'), notAnObject },
        { "a zero byte ends the text", valid.substr (0, 40) + std::string (1, '\0') + valid.substr (40), notAnObject },
        { "invalid bytes in a pattern name", replaced ("Count-in", "Count\xff\xc3-in"), "" },
        { "invalid bytes in a row", replaced ("x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x.\xc3\x28"),
          "Each Dravo instrument row must contain exactly 16 valid steps" },
        { "an 8 MiB section name", replaced ("\"Intro\"", "\"" + hugeName + "\""),
          "Each Dravo section requires a canonical name without surrounding whitespace; the first section cannot be named Init" },
        { "an 8 MiB pattern name", replaced ("\"Turn\"", "\"" + hugeName + "\""), "Each Dravo pattern requires a valid name" },
        { "an 8 MiB row", replaced ("a...............", std::string (8 * 1024 * 1024, '.')),
          "Each Dravo instrument row must contain exactly 16 valid steps" },
        { "a huge index", replaced ("\"activeSectionIndex\": 1", "\"activeSectionIndex\": 99999999999999999999999"),
          "Portable Dravo activeSectionIndex is invalid" },
    };

    for (const auto& c : cases)
        EXPECT_PRED2 (saysFirst, validationMessageOfBytes (c.bytes), c.message) << c.what;
}

TEST (ProjectValidation, DeeplyNestedValuesAreRefusedWithoutRecursion)
{
    // Deep enough that a recursive walk of the validator or of the framework's value freeing could
    // exhaust the stack.
    constexpr int depth = 100000;
    {
        // The routing key sits at the bottom of 100000 objects, and `containsRoutingKeys` must
        // still find it.
        DeepValue routing (depth, true, parse (R"({"octaveOffset": 0})"));
        EXPECT_TRUE (SongMode::containsRoutingKeys (routing.head));
        EXPECT_PRED2 (saysFirst, validationMessage (routing.head), routingRefused);
    }
    {
        // Without routing, the top object holds only "a", which is reported as an unsupported
        // field.
        DeepValue objects (depth, true, juce::var (1));
        EXPECT_FALSE (SongMode::containsRoutingKeys (objects.head));
        EXPECT_PRED2 (saysFirst, validationMessage (objects.head), "Portable Dravo project contains unsupported fields");
    }
    {
        DeepValue arrays (depth, false, juce::var (1));
        auto candidate = parse (R"({"activeSectionIndex": 0})");
        // The deep array chain is placed as the one section, so the refusal names section 1 and
        // does not treat it as a top-level shape.
        candidate.getDynamicObject()->setProperty ("sections", juce::Array<juce::var> { arrays.head });
        EXPECT_PRED2 (saysFirst, validationMessage (candidate), "Dravo section 1 contains unsupported fields");
        EXPECT_PRED2 (saysFirst, validationMessage (arrays.head), notAnObject);
    }
}

TEST (ProjectExchange, ExportValidateApplyExportGivesTheSameProject)
{
    Harness h;
    auto& processor = *h.processor;

    // Both playback modes must survive a full round trip.
    for (const char* mode : { "loopSection", "advanceSections" })
    {
        const auto candidate = threeSections (mode);
        ASSERT_TRUE (processor.validatePortableProject (candidate).wasOk()) << mode;
        ASSERT_TRUE (processor.applyPortableProject (candidate).wasOk()) << mode;
        // The first export must equal the candidate text, since the sample is already in exporter
        // form.
        EXPECT_EQ (textOf (processor.exportPortableProject()), textOf (candidate)) << mode;

        // A second round from the export itself must reproduce that export exactly.
        const auto exported = processor.exportPortableProject();
        ASSERT_TRUE (processor.validatePortableProject (exported).wasOk());
        ASSERT_TRUE (processor.applyPortableProject (exported).wasOk());
        EXPECT_EQ (textOf (processor.exportPortableProject()), textOf (exported)) << mode;
    }
}

TEST (ProjectExchange, ExportOfAFreshInstanceAndOfAnEmptyChain)
{
    Harness h;
    auto& processor = *h.processor;

    const auto fresh = processor.exportPortableProject();
    // The fresh instance's project: one section at speed 2 with one empty Init pattern, in the
    // exporter's key order.
    EXPECT_EQ (
        juce::JSON::toString (fresh, true),
        R"({"activeSectionIndex": 0, "sectionPlaybackMode": "loopSection", "sections": [{"name": "Section 1", "speed": 2, "humanize": 0, "drift": 0, "chaos": 0, )"
        R"("sequence": [{"name": "Init", "instruments": {"BD": "................"}}]}]})");
    EXPECT_TRUE (processor.validatePortableProject (fresh).wasOk());

    // With the chain emptied, export still gives a section with zero patterns, and validation
    // refuses it. Export can produce what apply would not take.
    processor.liveModel.setActiveSectionPatterns ({});
    const auto empty = processor.exportPortableProject();
    EXPECT_EQ (empty["sections"][0]["sequence"].size(), 0);
    EXPECT_PRED2 (saysFirst, validationMessage (empty), "Each Dravo section requires 1 to 16 patterns");
}

TEST (ProjectExchange, ApplySetsSongPatternParametersAndEditorMembers)
{
    // Both modes keep active section index 1, but the section parameter reads 1 in loopSection and
    // 3 in advanceSections.
    const struct
    {
        const char* mode;
        int sectionIndex;
    } cases[] = { { "loopSection", 1 }, { "advanceSections", 3 } };

    for (const auto& c : cases)
    {
        Harness h;
        auto& processor = *h.processor;
        // Every member set here starts away from the value apply should leave, so each check below
        // shows a reset.
        h.setParameter (Dravo::ParameterIds::fillMode, 1.0f);
        processor.selectedPatternIndex = 7;
        processor.selectedChainSlot = 2;
        processor.projectEdited = true;
        processor.dirtyProjectBaseline = processor.liveModel.getSectionedProject();
        processor.playheadSection = 0;
        processor.playheadSlot = 0;
        processor.slotProgress = 0.5f;
        for (auto* model : { &processor.liveModel, &processor.playbackModel })
            model->previewNotes[2] = 40 | (3 << 8);
        const auto counterBefore = processor.stateChangeCounter.load();

        ASSERT_TRUE (processor.applyPortableProject (threeSections (c.mode)).wasOk()) << c.mode;

        EXPECT_EQ (processor.liveModel.getNumSections(), 3);
        EXPECT_EQ (processor.liveModel.getActiveSectionIndex(), 1);
        // With the sample's 3 sections, the section parameter is expected to have 33 steps.
        EXPECT_EQ (processor.sectionParameter->getNumSteps(), 33);
        EXPECT_EQ (processor.sectionParameter->getIndex(), c.sectionIndex) << c.mode;

        const auto live = processor.liveModel.getLivePattern();
        EXPECT_EQ (live.name, "  Groove  ");
        EXPECT_EQ (live.repeatCount, 3);
        EXPECT_EQ (live.instruments.size(), 3u);
        // The sample's SN chances have 50 at step 4; row 1 is expected to hold them.
        EXPECT_EQ (processor.liveModel.getInstrumentRow (1).chance[4], 50);
        EXPECT_TRUE (processor.liveModel.clockDivisions.empty());
        EXPECT_TRUE (processor.liveModel.baselineClockDivisions.empty());

        // Section speed 4 is the top of the 0..4 range, so the normalised value is 1.0 and the raw
        // value 4.
        EXPECT_EQ (h.parameterValue (Dravo::ParameterIds::speed), 1.0f);
        // Humanize 10 in the sample becomes 0.10 normalised; drift 55 and chaos 3 become 0.55 and
        // 0.03 in the same way.
        EXPECT_NEAR (h.parameterValue (Dravo::ParameterIds::humanize), 0.10f, 1e-6f);
        EXPECT_NEAR (h.parameterValue (Dravo::ParameterIds::drift), 0.55f, 1e-6f);
        EXPECT_NEAR (h.parameterValue (Dravo::ParameterIds::chaos), 0.03f, 1e-6f);
        EXPECT_NEAR (processor.parameters.getRawParameterValue (Dravo::ParameterIds::speed)->load(), 4.0f, 1e-6f);
        EXPECT_EQ (h.parameterValue (Dravo::ParameterIds::fillMode), 0.0f);

        for (auto* model : { &processor.liveModel, &processor.playbackModel })
            for (const auto& preview : model->previewNotes)
                EXPECT_EQ (preview.load(), 0);

        EXPECT_EQ (processor.selectedSectionName, juce::String::fromUTF8 ("Verse \xc3\xa9\xe2\x99\xaa"));
        EXPECT_EQ (processor.selectedPatternIndex, -1);
        EXPECT_EQ (processor.selectedChainSlot, 0);
        EXPECT_FALSE (processor.projectEdited);
        EXPECT_FALSE (processor.dirtyProjectBaseline.has_value());
        EXPECT_EQ (processor.playheadSection.load(), -1);
        EXPECT_EQ (processor.playheadSlot.load(), -1);
        EXPECT_EQ (processor.slotProgress.load(), 0.0f);
        // One apply bumps the state change counter by exactly one.
        EXPECT_EQ (processor.stateChangeCounter.load(), counterBefore + 1);
    }
}

TEST (ProjectExchange, ApplyKeepsTheInstanceRouting)
{
    Harness h;
    auto& processor = *h.processor;
    // Sets a device profile, an octave offset, channels and note layers before the apply, so each
    // one can be checked for being kept.
    ASSERT_TRUE (processor.activateDeviceProfile ("tr8s", false, false));
    processor.liveModel.setOctaveOffset (-3);
    processor.liveModel.setInstrumentChannels ({ { 0, 10 }, { 4, 12 } });
    auto layers = processor.liveModel.getNoteLayers();
    ASSERT_GE (layers[0].size(), 2u);
    // Every entry of layer 0 is set true, so the kept layers can be told apart from the ones read
    // before the change.
    layers[0] = std::vector<bool> (layers[0].size(), true);
    processor.liveModel.setNoteLayers (layers);
    // Unlike the rest of the routing, clock divisions are expected to be cleared by the apply.
    processor.liveModel.clockDivisions[0] = 3;
    const auto channels = processor.liveModel.getInstrumentChannels();

    ASSERT_TRUE (processor.applyPortableProject (threeSections()).wasOk());

    EXPECT_EQ (processor.liveModel.getActiveProfileId(), "tr8s");
    EXPECT_EQ (processor.liveModel.octaveOffset.load(), -3);
    EXPECT_EQ (processor.liveModel.getNoteLayers(), layers);
    EXPECT_EQ (processor.liveModel.getInstrumentChannels(), channels);
    EXPECT_EQ (processor.liveModel.getInstrumentChannel (0), 10);
    EXPECT_TRUE (processor.liveModel.clockDivisions.empty());
    // The playback model must report the same profile as the live model.
    EXPECT_EQ (processor.playbackModel.getActiveProfileId(), "tr8s");
}

TEST (ProjectExchange, ApplyStripsRoutingStoredInTheSong)
{
    Harness h;
    auto& processor = *h.processor;
    ASSERT_TRUE (processor.applyPortableProject (threeSections()).wasOk());

    const auto song = processor.liveModel.getSectionedProject();
    SongMode::RoutingNotes notes;
    // After apply, the stored song must hold no routing notes and no clock divisions in any
    // pattern.
    SongMode::collectRoutingNotes (song, notes);
    EXPECT_TRUE (notes.empty());
    for (const auto& section : song.sections)
        for (const auto& pattern : section.sequence.patterns)
            EXPECT_TRUE (pattern.clockDivisions.empty());
}

TEST (ProjectExchange, FailedApplyChangesNothing)
{
    Harness h;
    auto& processor = *h.processor;
    ASSERT_TRUE (processor.applyPortableProject (threeSections()).wasOk());
    // Non-default editor and playhead state, so the snapshot would show any reset a failed apply
    // made.
    processor.selectedPatternIndex = 4;
    processor.projectEdited = true;
    processor.dirtyProjectBaseline = processor.liveModel.getSectionedProject();
    processor.playheadSection = 1;
    processor.playheadSlot = 0;
    const ProcessorSnapshot before (h);

    auto badShape = threeSections ("advanceSections");
    // A one-step BD row in the last section fails only the shape check.
    badShape["sections"][2]["sequence"][0]["instruments"].getDynamicObject()->setProperty ("BD", "x");
    auto routing = threeSections ("advanceSections");
    // A top-level routing key makes the refusal come from the routing check.
    routing.getDynamicObject()->setProperty ("octaveOffset", 2);

    const struct
    {
        const char* what;
        juce::var candidate;
        const char* message;
    } cases[] = {
        { "an array", parse ("[]"), notAnObject },
        { "routing", routing, routingRefused },
        { "a short row", badShape, "Each Dravo instrument row must contain exactly 16 valid steps" },
    };

    // All cases compare against the one snapshot, so a failure that changed something would also
    // break the cases after it.
    for (const auto& c : cases)
    {
        const auto result = processor.applyPortableProject (c.candidate);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_PRED2 (saysFirst, result.getErrorMessage(), c.message) << c.what;
        EXPECT_TRUE (ProcessorSnapshot (h) == before) << c.what;
    }
}

// An assistant's change of nothing but names keeps the place that plays; a repeat count is no name:
// it changes how long the section plays, so the song starts again from the host's position and
// holds the new count.
TEST (ProjectExchange, AnAssistantsRepeatCountChangeStartsTheSectionAfreshWhereARenameKeepsItsPlace)
{
    const struct
    {
        const char* what;
        std::function<void (juce::var&)> change;
        bool keepsPlace;
    } cases[] = {
        { "the section renamed", [] (juce::var& p) { p["sections"][1].getDynamicObject()->setProperty ("name", "Renamed"); }, true },
        { "the section repeated 3 times", [] (juce::var& p) { p["sections"][1].getDynamicObject()->setProperty ("repeatCount", 3); },
          false },
        { "its first pattern repeated 4 times",
          [] (juce::var& p) { p["sections"][1]["sequence"][0].getDynamicObject()->setProperty ("repeatCount", 4); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness h;
        auto& processor = *h.processor;
        ASSERT_TRUE (processor.applyPortableProject (threeSections()).wasOk());
        processor.playheadSection = 1;
        processor.playheadSlot = 1;
        processor.slotProgress = 0.5f;

        // Starts from the current export, so the candidate differs from the song only in the one
        // changed field.
        auto changed = processor.exportPortableProject();
        c.change (changed);
        // The assistant-change kind of apply is used here; the expected result depends on which
        // field changed.
        ASSERT_TRUE (processor.applyPortableProject (changed, DravoAudioProcessor::ProjectApply::assistantChange).wasOk());

        // A kept place leaves section 1, slot 1 and progress 0.5. Otherwise the playhead resets to
        // -1 and the progress to 0.
        EXPECT_EQ (processor.playheadSection.load(), c.keepsPlace ? 1 : -1);
        EXPECT_EQ (processor.playheadSlot.load(), c.keepsPlace ? 1 : -1);
        EXPECT_EQ (processor.slotProgress.load(), c.keepsPlace ? 0.5f : 0.0f);
        // The exported song must hold the changed field whether or not the place is kept.
        EXPECT_EQ (textOf (processor.exportPortableProject()), textOf (changed)) << "the song holds the change";
    }
}
