// The chain JSON ({"sequence": [...]}) and the sections JSON ({"sections": [...]}) of the song.
#include "engine/song/SongModel.h"

#include "engine/pattern/PatternJson.h"
#include "engine/song/SongJsonKeys.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"

#include <cmath>

namespace SongMode
{
namespace
{
// Messages handed back through `error`; the JsonProblem, when asked for, tells where they arose.
const char* const invalidSyntax = "Invalid JSON syntax.";
const char* const rootNotObject = "Root JSON must be an object.";
const char* const objectUnreadable = "Failed to parse object.";
const char* const patternRepeatInvalid = "Pattern repeatCount must be an integer from 1 to 8.";

// Used for the chain's text only; the sectioned project writes with jsonDecimalPlaces.
constexpr int maxDecimalPlaces = 15;

// Void and undefined both count as absent, so readers give them the default instead of an error.
bool isAbsent (const juce::var& value) { return value.isVoid() || value.isUndefined(); }

// Names the value `object` holds under `key` (a null, or that the key is missing) for a reader's
// caller that asked where (`where` may be null).
void locate (Dravo::JsonProblem* where, const juce::var& object, const juce::Identifier& key, const juce::String& detail = {})
{
    // Without a caller asking where, the error text alone is returned.
    if (where == nullptr)
        return;
    where->setValueAt (object, key);
    where->detail = detail;
}

// JUCE's parser says "3:15: error: Unexpected ..."; shown as "line 3, column 15: Unexpected ...".
juce::String readableParserReason (const juce::String& message)
{
    const auto line = message.upToFirstOccurrenceOf (":", false, false);
    const auto afterLine = message.fromFirstOccurrenceOf (":", false, false);
    const auto column = afterLine.upToFirstOccurrenceOf (":", false, false);
    const auto reason = afterLine.fromFirstOccurrenceOf (":", false, false).trim();
    if (line.isEmpty() || column.isEmpty() || ! line.containsOnly ("0123456789") || ! column.containsOnly ("0123456789"))
        return message;
    return "line " + line + ", column " + column + ": " + (reason.startsWith ("error:") ? reason.substring (6).trim() : reason);
}

// Parses the text and checks that its top level is an object with properties.
bool readRootObject (const juce::String& text, juce::var& root, juce::String& error, Dravo::JsonProblem* where)
{
    // A parse failure and a bare scalar both give invalidSyntax, and only the detail tells them
    // apart. An array root is caught just after with its own message and the array as the
    // location.
    const auto parsed = zavrok::parseJsonSafely (text, root);
    if (parsed.failed() || ! (root.isObject() || root.isArray()))
    {
        error = invalidSyntax;
        if (where != nullptr)
            where->detail = parsed.failed() ? readableParserReason (parsed.getErrorMessage())
                                            : juce::String ("the text is a single value, not an object");
        return false;
    }
    if (root.isArray())
    {
        error = rootNotObject;
        if (where != nullptr)
            where->setValue (root);
        return false;
    }
    if (root.getDynamicObject() == nullptr)
    {
        error = objectUnreadable;
        return false;
    }
    return true;
}

// Reads at most the first 16 entries of a pattern array; entries beyond are not looked at.
bool readPatterns (const juce::Array<juce::var>& entries, const char* notObjectError, std::vector<Dravo::PatternData>& patterns,
                   juce::String& error, Dravo::JsonProblem* where, bool chancesChecked = false)
{
    // The lambda records the message and puts the entry's index in front of the location; the
    // caller then adds the array's key, giving a path such as sequence[2].
    for (int i = 0; i < juce::jmin (entries.size(), maxChainPatterns); ++i)
    {
        const auto& entry = entries.getReference (i);
        const auto refuse = [&] (const juce::String& message) {
            error = message;
            if (where != nullptr)
                where->prependIndex (i);
            return false;
        };

        if (entry.getDynamicObject() == nullptr)
        {
            if (where != nullptr)
                where->setValue (entry);
            return refuse (notObjectError);
        }

        // The repeat count is checked before the entry is built, so a bad one names its key
        // instead of reaching fromCheckedVar.
        int repeat = 1;
        if (! Dravo::readRepeatCount (entry[Keys::repeatCount], repeat))
        {
            locate (where, entry, Keys::repeatCount);
            return refuse (patternRepeatInvalid);
        }

        // Skipped when the caller has already validated the probabilities
        // (readCheckedSectionedProject passes true).
        if (! chancesChecked)
        {
            const auto chanceError
                = where != nullptr ? Dravo::validatePatternProbabilities (entry, *where) : Dravo::validatePatternProbabilities (entry);
            if (chanceError.isNotEmpty())
                return refuse (chanceError);
        }

        // Only entries that passed every check above are built.
        patterns.push_back (Dravo::PatternData::fromCheckedVar (entry));
    }
    return true;
}

// A knob's stored number: a step, rounded into the range, or an amount in percents. Missing gives
// the knob's default; anything not a number gives 0.
float readKnob (const juce::var& value, const SectionKnob& knob)
{
    // Examples: Speed 2.6 rounds to 3, and -1 gives 0. An amount of 35 gives 0.35, and 250 gives
    // 2.5, which is clamped to 1. 1e40 is cut to 1000 first and ends at 1.
    if (isAbsent (value))
        return knob.defaultValue;
    const double number = Dravo::doubleOfValue (value);
    if (std::isnan (number))
        return 0.0f;
    if (knob.wholeSteps)
        return (float) juce::jlimit (0.0, (double) knob.maximum, std::round (number));
    // Limited before the conversion to float, which is undefined for a double beyond its range.
    const float amount = (float) juce::jlimit (-1000.0, 1000.0, number) / 100.0f;
    return juce::jlimit (0.0f, knob.maximum, amount);
}

// Checks run in a fixed order (object, repeat count, name, knobs, sequence), so the first fault is
// the one reported. `position` is 1-based and names an unnamed section, e.g. "Section 2".
bool readSection (const juce::var& entry, int position, Section& section, juce::String& error, Dravo::JsonProblem* where,
                  bool chancesChecked)
{
    if (! entry.isObject())
    {
        error = "Sections array must contain objects.";
        if (where != nullptr)
            where->setValue (entry);
        return false;
    }
    if (entry.getDynamicObject() == nullptr)
    {
        error = "Failed to parse section object.";
        return false;
    }

    // Read straight into the section, so a section that fails here is discarded by the caller.
    if (! Dravo::readRepeatCount (entry[Keys::repeatCount], section.repeatCount))
    {
        error = "Section repeatCount must be an integer from 1 to 8.";
        locate (where, entry, Keys::repeatCount);
        return false;
    }

    // A name that is empty or only spaces gets the default from its position.
    section.name = Dravo::nameOfValue (entry[Keys::name]).trim();
    if (section.name.isEmpty())
        section.name = "Section " + juce::String (position);

    // Knob keys come in the table's order, and readKnob never fails, so a bad knob value becomes a
    // default or 0 rather than an error.
    for (size_t k = 0; k < numSectionKnobs; ++k)
        section.knobs[k] = readKnob (entry[Keys::knobs[k]], sectionKnobs[k]);

    const auto* sequence = entry[Keys::sequence].getArray();
    if (sequence == nullptr)
    {
        error = "Section sequence must be an array.";
        locate (where, entry, Keys::sequence, "expected an array of pattern objects");
        return false;
    }
    if (! readPatterns (*sequence, "Section sequence must contain pattern objects.", section.sequence.patterns, error, where,
                        chancesChecked))
    {
        // Turns a location within the sequence into one under the section, e.g. sequence[1].
        if (where != nullptr)
            where->prependKey (Keys::sequence.toString());
        return false;
    }
    return true;
}

void writePatternArray (zavrok::JsonEvents& out, const SongChain& chain, bool includeNoteLayers)
{
    out.beginArray();
    for (const auto& pattern : chain.patterns)
        Dravo::PatternData::writeJson (pattern, out, includeNoteLayers);
    out.endArray();
}

// Settings come first, then the sequence, in one object.
void writeSection (zavrok::JsonEvents& out, const Section& section, bool includeNoteLayers)
{
    out.beginObject();
    writeSectionSettings (out, section);
    out.key (Keys::sequence);
    writePatternArray (out, section.sequence, includeNoteLayers);
    out.endObject();
}
} // namespace

void writeSectionSettings (zavrok::JsonEvents& out, const Section& section)
{
    out.key (Keys::name);
    out.string (section.name);
    // A count of 1 is left out of the text.
    if (section.repeatCount != 1)
    {
        out.key (Keys::repeatCount);
        out.integer (section.repeatCount);
    }
    // Knobs are written as stored whole numbers, so a section at 0.35 writes 35, which readKnob
    // reads back as 0.35.
    const auto stored = section.storedKnobs();
    for (size_t k = 0; k < numSectionKnobs; ++k)
    {
        out.key (Keys::knobs[k]);
        out.integer (stored[k]);
    }
}

juce::var sectionSettingsObject (const Section& section)
{
    // The same settings as a section writes, without its sequence.
    return zavrok::buildJsonTree ([&section] (zavrok::JsonEvents& out) {
        out.beginObject();
        writeSectionSettings (out, section);
        out.endObject();
    });
}

juce::String SongChain::toJson() const
{
    // The chain always includes note layers.
    const auto root = zavrok::buildJsonTree ([this] (zavrok::JsonEvents& out) {
        out.beginObject();
        out.key (Keys::sequence);
        writePatternArray (out, *this, true);
        out.endObject();
    });
    return zavrok::jsonText (root, false, maxDecimalPlaces);
}

juce::String SectionedProject::toJson (bool includeNoteLayers) const
{
    return zavrok::jsonText (toVar (includeNoteLayers), false, jsonDecimalPlaces);
}

juce::var SectionedProject::toVar (bool includeNoteLayers) const
{
    return zavrok::buildJsonTree ([&] (zavrok::JsonEvents& out) { writeJson (out, includeNoteLayers); });
}

void SectionedProject::writeJson (zavrok::JsonEvents& out, bool includeNoteLayers) const
{
    out.beginObject();
    out.key (Keys::activeSectionIndex);
    out.integer (activeSectionIndex);
    out.key (Keys::sectionPlaybackMode);
    // Any mode other than advanceSections is written as "loopSection".
    out.string (juce::String (sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection"));
    out.key (Keys::sections);
    out.beginArray();
    for (const auto& section : sections)
        writeSection (out, section, includeNoteLayers);
    out.endArray();
    out.endObject();
}

bool parseSectionPlaybackMode (const juce::var& value, int& mode)
{
    // Missing gives loopSection. A non-string or an unknown name fails and leaves `mode` as it
    // was.
    if (isAbsent (value))
    {
        mode = loopSection;
        return true;
    }
    if (! value.isString())
        return false;
    if (value.toString() == "loopSection")
        mode = loopSection;
    else if (value.toString() == "advanceSections")
        mode = advanceSections;
    else
        return false;
    return true;
}

namespace
{
bool readChainObject (SongChain& out, const juce::var& root, juce::String& error, Dravo::JsonProblem* where)
{
    const auto* sequence = root[Keys::sequence].getArray();
    if (sequence == nullptr)
    {
        error = "Missing or invalid 'sequence' array.";
        locate (where, root, Keys::sequence, "expected an array of pattern objects");
        return false;
    }

    // Built in a local chain so that `out` is left untouched on failure.
    SongChain chain;
    if (! readPatterns (*sequence, "Sequence array must contain full pattern objects.", chain.patterns, error, where))
    {
        if (where != nullptr)
            where->prependKey (Keys::sequence.toString());
        return false;
    }

    out = std::move (chain);
    return true;
}

bool readSongChain (SongChain& out, const juce::String& text, juce::String& error, Dravo::JsonProblem* where)
{
    juce::var root;
    if (! readRootObject (text, root, error, where))
        return false;
    return readChainObject (out, root, error, where);
}

bool readProjectObject (SectionedProject& out, const juce::var& root, juce::String& error, Dravo::JsonProblem* where,
                        bool chancesChecked = false)
{
    // Mode, then sections, then index; the index is read only after every section has passed.
    SectionedProject project;
    if (! parseSectionPlaybackMode (root[Keys::sectionPlaybackMode], project.sectionPlaybackMode))
    {
        error = "Unknown sectionPlaybackMode.";
        locate (where, root, Keys::sectionPlaybackMode,
                "allowed: \"loopSection\" or \"advanceSections\" (no key or null: \"loopSection\")");
        return false;
    }

    const auto* sections = root[Keys::sections].getArray();
    if (sections == nullptr)
    {
        error = "Missing or invalid 'sections' array.";
        locate (where, root, Keys::sections, "expected an array of section objects");
        return false;
    }

    for (int i = 0; i < sections->size(); ++i)
    {
        Section section;
        // A failing section adds its index and then the "sections" key in front of the location.
        if (! readSection (sections->getReference (i), i + 1, section, error, where, chancesChecked))
        {
            if (where != nullptr)
            {
                where->prependIndex (i);
                where->prependKey (Keys::sections.toString());
            }
            return false;
        }
        project.sections.push_back (std::move (section));
    }

    const auto index = root[Keys::activeSectionIndex];
    // A missing index gives 0; any other value is turned into a whole number here and left to
    // normalise().
    project.activeSectionIndex = isAbsent (index) ? 0 : Dravo::intOfValue (index);
    project.normalise();

    // `out` is replaced only once the whole project has been read.
    out = std::move (project);
    return true;
}

bool readSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error, Dravo::JsonProblem* where)
{
    juce::var root;
    if (! readRootObject (text, root, error, where))
        return false;
    return readProjectObject (out, root, error, where);
}
} // namespace

bool parseSongChain (SongChain& out, const juce::String& text, juce::String& error) { return readSongChain (out, text, error, nullptr); }

bool parseSongChain (SongChain& out, const juce::String& text, juce::String& error, Dravo::JsonProblem& where)
{
    return readSongChain (out, text, error, &where);
}

bool readSongChain (SongChain& out, const juce::var& root, juce::String& error)
{
    // A var tree has no parser text, so only the object check is made here, without a location.
    if (root.getDynamicObject() == nullptr)
    {
        error = objectUnreadable;
        return false;
    }
    return readChainObject (out, root, error, nullptr);
}

bool readSectionedProject (SectionedProject& out, const juce::var& root, juce::String& error)
{
    return readProjectObject (out, root, error, nullptr);
}

bool readCheckedSectionedProject (SectionedProject& out, const juce::var& root, juce::String& error)
{
    // Passes true so the pattern probabilities are not validated again.
    return readProjectObject (out, root, error, nullptr, true);
}

bool parseSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error)
{
    return readSectionedProject (out, text, error, nullptr);
}

bool parseSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error, Dravo::JsonProblem& where)
{
    return readSectionedProject (out, text, error, &where);
}
} // namespace SongMode
