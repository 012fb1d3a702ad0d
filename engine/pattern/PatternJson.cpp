/*
 * Converts pattern objects between juce::var JSON trees and PatternData, and checks their
 * "probabilities" member before anything reads it. Reading runs a fixed chain of member readers
 * into one PatternData, and later readers see what earlier ones stored: note mappings look at note
 * layers, and chances are padded to the instrument rows already read. Writing sends events to a
 * zavrok::JsonEvents sink, and every per-row object is keyed by the row's code identifier.
 * Validation walks a tree depth first and builds the path to a refused value only while returning
 * from the failure.
 */
#include "engine/pattern/PatternJson.h"

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternData.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/Utf8Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Dravo
{
namespace Keys
{
// The member names a pattern object may hold; isPatternMember accepts exactly these nine, and
// writeJson writes under no other keys.
static const juce::Identifier repeatCount { "repeatCount" };
static const juce::Identifier name { "name" };
static const juce::Identifier section { "section" };
static const juce::Identifier tags { "tags" };
static const juce::Identifier instruments { "instruments" };
static const juce::Identifier probabilities { "probabilities" };
static const juce::Identifier noteLayers { "note_layers" };
static const juce::Identifier noteMappings { "note_mappings" };
static const juce::Identifier clockDivisions { "clock_divisions" };
} // namespace Keys

namespace
{
// readProbabilities and validateTree treat any non-empty returned text as a failure, so each of
// these messages must stay non-empty.
const char* const probabilitiesNotObject = "probabilities must be an instrument object.";
const char* const probabilitiesRowUnknown = "probabilities must name an existing canonical instrument row.";
const char* const probabilitiesWrongLength = "probabilities must contain one percentage per step.";
const char* const chanceOutOfRange = "Chance must be an integer from 0 to 100 in steps of 5.";

// intOfValue reads NaN as the lowest int, so a NaN note fails this range check instead of passing
// as 0.
bool isMidiNote (int note) { return note >= 0 && note <= 127; }

// The row a token names, or -1.
int rowOfToken (const juce::String& token)
{
    // Codes and aliases are both keys here, so an alias and its code give the same row, which
    // readInstruments then merges.
    const auto found = instrumentTokens.find (token.toStdString());
    return found != instrumentTokens.end() ? found->second : -1;
}

std::string stepTextWithoutBlanks (const juce::var& value)
{
    // Rows seldom hold a blank: copied once instead of first rebuilt without them.
    const auto text = textOfValue (value);
    // Only plain spaces are removed; tabs and other white space stay in the step text.
    return text.containsChar (' ') ? text.removeCharacters (" ").toStdString() : text.toStdString();
}

// A property that holds a method counts as absent.
bool hasDataProperty (const juce::DynamicObject& object, const juce::Identifier& key)
{
    return object.hasProperty (key) && ! object.getProperty (key).isMethod();
}

void readTags (const juce::var& value, PatternData& pattern)
{
    if (const auto* array = value.getArray())
    {
        for (const auto& element : *array)
        {
            // Checked before each element, so reading stops once maxPatternTags distinct tags are
            // kept; blanks and repeats before that point don't count toward the limit.
            if (pattern.tags.size() >= maxPatternTags)
                break;
            const auto tag = nameOfValue (element).trim().toStdString();
            // Repeats are compared by exact bytes after trimming, so "Funk" and "funk" are both
            // kept.
            if (tag.empty() || std::find (pattern.tags.begin(), pattern.tags.end(), tag) != pattern.tags.end())
                continue;
            pattern.tags.push_back (tag);
        }
    }
}

// A row named twice (a code and an alias) keeps, step by step, the louder hit; ties keep the
// row that came first.
std::string mergeRows (const std::string& stored, const std::string& incoming)
{
    // Example with equal lengths: stored velocities 100, 0, 60 and incoming 80, 90, 60 give 100,
    // 90, 60; the third step keeps the stored sub hits, because the comparison below is strict.
    auto merged = parseInstrumentRow (stored);
    const auto next = parseInstrumentRow (incoming);
    merged.stepCount = std::max (merged.stepCount, next.stepCount);

    for (int step = 0; step < merged.stepCount; ++step)
    {
        if (next.velocity[step] > merged.velocity[step])
        {
            merged.velocity[step] = next.velocity[step];
            merged.subHits[step] = next.subHits[step];
        }
    }

    return formatInstrumentRow (merged);
}

void readInstruments (const juce::var& value, PatternData& pattern)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const auto token = property.name.toString();
        const int row = rowOfToken (token);
        // Unknown tokens are skipped without an error.
        if (row < 0)
            continue;

        const auto steps = stepTextWithoutBlanks (property.value);

        // Only alias tokens carry a note; readNoteLayers and readNoteMappings run later and may
        // overwrite this mapping.
        if (const auto alias = aliasTokenNotes.find (token.toStdString()); alias != aliasTokenNotes.end())
            pattern.noteMappings[row] = alias->second;

        auto stored = pattern.instruments.find (row);
        // The first text for a row is kept as read, minus spaces; only a second naming of the row
        // sends it through parse and format.
        if (stored == pattern.instruments.end())
            pattern.instruments[row] = steps;
        else
            stored->second = mergeRows (stored->second, steps);
    }
}

void readClockDivisions (const juce::var& value, PatternData& pattern)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const int row = rowOfToken (property.name.toString());
        // The value must match a known division name exactly; a number is looked up by its decimal
        // text, and unknown rows or names are dropped.
        const auto division = clockDivisionIndices.find (textOfValue (property.value).toStdString());
        if (row >= 0 && division != clockDivisionIndices.end())
            pattern.clockDivisions[row] = division->second;
    }
}

void readNoteLayers (const juce::var& value, PatternData& pattern)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const int row = rowOfToken (property.name.toString());
        const auto* notes = property.value.getArray();
        if (row < 0 || notes == nullptr)
            continue;

        std::vector<int> layer;
        // Notes outside 0..127 are dropped. Example: [200, 36, 38] keeps [36, 38] and sets the
        // row's mapping to 36; a list with no valid note leaves the row untouched.
        for (const auto& element : *notes)
            if (const int note = intOfValue (element); isMidiNote (note))
                layer.push_back (note);

        if (layer.empty())
            continue;

        pattern.noteMappings[row] = layer.front();
        pattern.noteLayers[row] = std::move (layer);
    }
}

void readNoteMappings (const juce::var& value, PatternData& pattern)
{
    auto* object = value.getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const int row = rowOfToken (property.name.toString());
        const int note = intOfValue (property.value);
        if (row < 0 || ! isMidiNote (note))
            continue;

        // Runs after readNoteLayers, so a mapping overrides the layer's first note but keeps its
        // layer. Example: layers [36, 38] with mapping 40 give mapping 40 and layer [36, 38];
        // without layers the row gets the layer [40].
        if (pattern.noteLayers.find (row) == pattern.noteLayers.end())
            pattern.noteLayers[row] = { note };
        pattern.noteMappings[row] = note;
    }
}

void readProbabilities (const juce::var& patternObject, PatternData& pattern, bool alreadyChecked)
{
    // All or nothing: if any entry fails validation, the pattern gets no chances at all, and every
    // row plays every step.
    if (! alreadyChecked && validatePatternProbabilities (patternObject).isNotEmpty())
        return;

    auto* object = patternObject[Keys::probabilities].getDynamicObject();
    if (object == nullptr)
        return;

    for (const auto& property : object->getProperties())
    {
        const int row = rowOfToken (property.name.toString());
        const auto* elements = property.value.getArray();
        if (row < 0 || elements == nullptr)
            continue;

        std::vector<int> chances;
        // Values go through intOfValue, which matches what validation accepted (whole numbers
        // 0..100).
        for (const auto& element : *elements)
            chances.push_back (intOfValue (element));

        // A row named by its code and by an alias is merged into the longer of the two, while its
        // chances were checked against the code's own steps. The steps beyond them always play,
        // and the pattern is written back with one chance per step, as this reader requires.
        if (const auto steps = pattern.instruments.find (row); steps != pattern.instruments.end())
            chances.resize (std::max (chances.size(), (size_t) countInstrumentRowSteps (steps->second)), 100);

        // A row whose chances are all 100 is not stored, so it reads the same as a row with no
        // entry and is not written back.
        if (std::any_of (chances.begin(), chances.end(), [] (int c) { return c != 100; }))
            pattern.probabilities[row] = std::move (chances);
    }
}

// An object of one member per row, named by its code; rows without a code are left out.
template <typename Value, typename WriteValue>
void writeRowObject (zavrok::JsonEvents& out, const std::map<int, Value>& byRow, WriteValue&& writeValue)
{
    // std::map iterates in ascending row order, so rows are always written from the lowest row up.
    out.beginObject();
    for (const auto& [row, value] : byRow)
    {
        const auto& code = instrumentCodeIdentifier (row);
        // Rows outside 0..numInstrumentRows-1 get the invalid identifier and are skipped.
        if (code.isValid())
        {
            out.key (code);
            writeValue (value);
        }
    }
    out.endObject();
}

void writeIntArray (zavrok::JsonEvents& out, const std::vector<int>& values)
{
    out.beginArray();
    for (int v : values)
        out.integer (v);
    out.endArray();
}

void writeProbabilities (zavrok::JsonEvents& out, const PatternData& pattern)
{
    writeRowObject (out, pattern.probabilities, [&out] (const std::vector<int>& chances) { writeIntArray (out, chances); });
}

// What parseInstrumentRow (stepTextWithoutBlanks (value)).stepCount gives, counted on the text
// itself: this check runs for every row of every pattern each time a song is read, and building
// a row and two copies of its text for a count made most of the reading's cost. Text outside
// ASCII takes the long way, so that JUCE's handling of it stays exactly as it was.
int stepCountOf (const juce::var& value)
{
    const auto text = textOfValue (value);
    const char* p = text.toRawUTF8();
    for (const char* q = p; *q != 0; ++q)
        if ((unsigned char) *q >= 0x80)
            return parseInstrumentRow (stepTextWithoutBlanks (value)).stepCount;

    const auto nextNonBlank = [&p] {
        while (*p == ' ')
            ++p;
        return *p;
    };

    int step = 0;
    // Each non-space character is one step, and a bracketed group counts as a single step.
    // Example: "x [x x] -" counts 3, then the result is raised to at least minRowSteps; counting
    // stops at maxRowSteps.
    while (nextNonBlank() != 0 && step < maxRowSteps)
    {
        if (*p++ == '[')
        {
            // Spaces inside a bracket are skipped the same way; an unclosed bracket takes the rest
            // of the text as one step.
            while (nextNonBlank() != 0 && *p != ']')
                ++p;
            if (*p != 0)
                ++p; // past the ']'
        }
        ++step;
    }
    return std::max (step, minRowSteps);
}

// Only the six row codes name chances (each is the token of its own row; the other tokens are
// aliases); identifiers are compared by their pooled text.
bool isRowCode (const juce::Identifier& name)
{
    for (int row = 0; row < numInstrumentRows; ++row)
        if (instrumentCodeIdentifier (row) == name)
            return true;
    return false;
}

juce::String validateProbabilityEntry (const juce::NamedValueSet::NamedValue& entry, const juce::var& instruments, JsonProblem* where)
{
    const auto* instrumentObject = instruments.getDynamicObject();
    const auto key = entry.name.toString();

    // The key must be one of the six codes, and "instruments" must hold that same key: a row
    // present only under an alias does not count.
    if (! isRowCode (entry.name) || instrumentObject == nullptr || ! instrumentObject->hasProperty (entry.name))
    {
        if (where != nullptr)
        {
            where->setValue (key);
            where->detail = "allowed: BD, SN, D1, D2, CH or OH, each only for a row that \"instruments\" holds under the same key";
        }
        return probabilitiesRowUnknown;
    }

    // Counted on the code's own text, not on the merged row, which is why readProbabilities pads
    // rows that merging lengthened.
    const int stepCount = stepCountOf (instrumentObject->getProperty (entry.name));
    const auto* chances = entry.value.getArray();
    if (chances == nullptr || chances->size() != stepCount)
    {
        if (where != nullptr)
        {
            where->setValue (entry.value);
            where->detail = "row " + key + " has " + juce::String (stepCount) + " steps"
                + (chances != nullptr ? ", the list " + juce::String (chances->size()) + " values" : juce::String());
        }
        return probabilitiesWrongLength;
    }

    for (int i = 0; i < chances->size(); ++i)
    {
        const auto& chance = chances->getReference (i);
        // Only int and int64 values count as whole, so 50.0 is refused while 50 passes. Example:
        // 55 passes, 42 fails the step of 5, and 105 fails the range.
        const bool isWhole = chance.isInt() || chance.isInt64();
        const auto percent = isWhole ? (juce::int64) chance : 0;
        if (! isWhole || percent < 0 || percent > 100 || percent % 5 != 0)
        {
            if (where != nullptr)
            {
                where->setValue (chance);
                where->prependIndex (i);
            }
            return chanceOutOfRange;
        }
    }

    return {};
}

juce::String validateProbabilities (const juce::var& pattern, JsonProblem* where)
{
    auto* object = pattern.getDynamicObject();
    // A missing member, or one holding a method, is accepted.
    if (object == nullptr || ! hasDataProperty (*object, Keys::probabilities))
        return {};

    // A null is left out, as for every other key a pattern may leave out: every row always plays.
    const auto probabilitiesValue = object->getProperty (Keys::probabilities);
    if (probabilitiesValue.isVoid() || probabilitiesValue.isUndefined())
        return {};
    auto* probabilities = probabilitiesValue.getDynamicObject();
    if (probabilities == nullptr)
    {
        if (where != nullptr)
        {
            where->setValue (probabilitiesValue);
            where->prependKey (Keys::probabilities.toString());
        }
        return probabilitiesNotObject;
    }

    const auto instruments = object->getProperty (Keys::instruments);
    // Reports only the first failing entry, in the object's member order.
    for (const auto& entry : probabilities->getProperties())
    {
        if (auto error = validateProbabilityEntry (entry, instruments, where); error.isNotEmpty())
        {
            if (where != nullptr)
            {
                where->prependKey (entry.name.toString());
                where->prependKey (Keys::probabilities.toString());
            }
            return error;
        }
    }

    return {};
}

// The path of a failure is built only on the way back up, so a tree that passes costs nothing.
juce::String validateTree (const juce::var& tree, JsonProblem* where)
{
    // Every object met in the tree is checked as a pattern, including objects nested inside other
    // patterns.
    if (auto* object = tree.getDynamicObject())
    {
        if (auto error = validateProbabilities (tree, where); error.isNotEmpty())
            return error;

        for (const auto& property : object->getProperties())
        {
            // Chances that passed hold rows of whole numbers only: nothing in them to walk.
            if (property.name == Keys::probabilities && property.value.getDynamicObject() != nullptr)
                continue;
            if (auto error = validateTree (property.value, where); error.isNotEmpty())
            {
                // Each level prepends its own key or index, so the finished path runs from the
                // value passed in down to the refused value.
                if (where != nullptr)
                    where->prependKey (property.name.toString());
                return error;
            }
        }

        return {};
    }

    if (const auto* array = tree.getArray())
    {
        for (int i = 0; i < array->size(); ++i)
        {
            if (auto error = validateTree (array->getReference (i), where); error.isNotEmpty())
            {
                if (where != nullptr)
                    where->prependIndex (i);
                return error;
            }
        }
    }

    return {};
}
} // namespace

const juce::Identifier& instrumentCodeIdentifier (int row)
{
    // Built once on the first call; C++ guarantees that a function-local static is initialised
    // only once, even when threads race.
    static const auto identifiers = [] {
        std::array<juce::Identifier, numInstrumentRows> made;
        for (int i = 0; i < numInstrumentRows; ++i)
            made[(size_t) i] = juce::Identifier (instrumentCode (i));
        return made;
    }();
    static const juce::Identifier none;
    // The shared invalid identifier fails isValid(), which writeRowObject relies on to leave the
    // row out.
    return row >= 0 && row < numInstrumentRows ? identifiers[(size_t) row] : none;
}

juce::var probabilitiesToVar (const PatternData& pattern)
{
    if (pattern.probabilities.empty())
        return {};
    // Uses the same writer as writeJson, so the result matches the "probabilities" member of
    // toVar.
    return zavrok::buildJsonTree ([&pattern] (zavrok::JsonEvents& out) { writeProbabilities (out, pattern); });
}

juce::String textOfValue (const juce::var& value)
{
    // Void and undefined also read as empty, so a missing member and an empty string give the same
    // text.
    if (value.isObject() || value.isArray() || value.isMethod() || value.isVoid() || value.isUndefined())
        return {};
    return value.toString();
}

juce::String nameOfValue (const juce::var& value) { return zavrok::withinUtf8Bytes (textOfValue (value), maxReadNameBytes); }

bool isPatternMember (const juce::Identifier& key)
{
    // Compared against each of the nine keys in turn.
    for (const auto* known : { &Keys::repeatCount, &Keys::name, &Keys::section, &Keys::tags, &Keys::instruments, &Keys::probabilities,
                               &Keys::noteLayers, &Keys::noteMappings, &Keys::clockDivisions })
        if (key == *known)
            return true;
    return false;
}

int intOfValue (const juce::var& value)
{
    // Example: 3.9 reads 3, -3.9 reads -3, 1e20 and infinity read the highest int, and NaN reads
    // the lowest.
    if (value.isDouble())
    {
        const double d = (double) value;
        if (std::isnan (d))
            return std::numeric_limits<int>::min();
        return (int) juce::jlimit<double> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), std::trunc (d));
    }
    if (value.isInt64())
        return (int) juce::jlimit<juce::int64> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), (juce::int64) value);
    // Ints, strings and booleans go through juce::var's own conversion.
    return (int) value;
}

double doubleOfValue (const juce::var& value) { return value.isString() ? zavrok::readDoubleSafely (value.toString()) : (double) value; }

bool readRepeatCount (const juce::var& value, int& repeatCount)
{
    // Set first, so every refused value leaves 1; readPatternObject ignores the result and keeps
    // that 1.
    repeatCount = 1;

    if (value.isVoid() || value.isUndefined())
        return true;

    // Strings are refused even when they hold digits: "2" is invalid.
    if (! (value.isInt() || value.isInt64() || value.isDouble()))
        return false;

    const double number = (double) value;
    // Example: 3.0 gives 3, while 2.5, 0, 9 and infinity are all refused.
    if (! std::isfinite (number) || number < 1.0 || number > 8.0 || std::floor (number) != number)
        return false;

    repeatCount = (int) number;
    return true;
}

juce::String validatePatternProbabilities (const juce::var& pattern) { return validateProbabilities (pattern, nullptr); }

juce::String validatePatternProbabilities (const juce::var& pattern, JsonProblem& where) { return validateProbabilities (pattern, &where); }

juce::String validateAllPatternProbabilities (const juce::var& tree) { return validateTree (tree, nullptr); }

juce::String validateAllPatternProbabilities (const juce::var& tree, JsonProblem& where) { return validateTree (tree, &where); }

namespace
{
PatternData readPatternObject (const juce::var& object, bool chancesChecked)
{
    PatternData pattern;
    // Missing members read as defaults: an empty name or section, and no tags or rows.
    readRepeatCount (object[Keys::repeatCount], pattern.repeatCount);
    pattern.name = nameOfValue (object[Keys::name]).toStdString();
    pattern.section = nameOfValue (object[Keys::section]).toStdString();
    readTags (object[Keys::tags], pattern);
    // Runs before the note readers, so layers and explicit mappings override an alias's note.
    readInstruments (object[Keys::instruments], pattern);
    readClockDivisions (object[Keys::clockDivisions], pattern);
    readNoteLayers (object[Keys::noteLayers], pattern);
    readNoteMappings (object[Keys::noteMappings], pattern);
    // Must come after readInstruments, because padding uses the step counts of the rows read
    // there.
    readProbabilities (object, pattern, chancesChecked);
    return pattern;
}
} // namespace

PatternData PatternData::fromVar (const juce::var& object) { return readPatternObject (object, false); }

// Skips the probabilities check, so the caller must already have validated the object; otherwise
// its chances are read as they stand.
PatternData PatternData::fromCheckedVar (const juce::var& object) { return readPatternObject (object, true); }

juce::var PatternData::toVar (const PatternData& pattern, bool withNoteLayers)
{
    return zavrok::buildJsonTree ([&] (zavrok::JsonEvents& out) { writeJson (pattern, out, withNoteLayers); });
}

void PatternData::writeJson (const PatternData& pattern, zavrok::JsonEvents& out, bool withNoteLayers)
{
    out.beginObject();

    // A count of 1 is left out; any other count is clamped to 1..8 when written.
    if (pattern.repeatCount != 1)
    {
        out.key (Keys::repeatCount);
        out.integer (juce::jlimit (1, 8, pattern.repeatCount));
    }

    // The name and the instruments object are always written, even when empty; the other members
    // appear only when they hold something.
    out.key (Keys::name);
    out.string (pattern.name);

    if (! pattern.section.empty())
    {
        out.key (Keys::section);
        out.string (pattern.section);
    }

    if (! pattern.tags.empty())
    {
        out.key (Keys::tags);
        out.beginArray();
        for (const auto& tag : pattern.tags)
            out.string (tag);
        out.endArray();
    }

    out.key (Keys::instruments);
    writeRowObject (out, pattern.instruments, [&out] (const std::string& steps) { out.string (steps); });

    if (! pattern.probabilities.empty())
    {
        out.key (Keys::probabilities);
        writeProbabilities (out, pattern);
    }

    // Note layers are written only when the caller asks for them, while note mappings are always
    // written when present.
    if (withNoteLayers && ! pattern.noteLayers.empty())
    {
        out.key (Keys::noteLayers);
        writeRowObject (out, pattern.noteLayers, [&out] (const std::vector<int>& notes) { writeIntArray (out, notes); });
    }

    if (! pattern.noteMappings.empty())
    {
        out.key (Keys::noteMappings);
        writeRowObject (out, pattern.noteMappings, [&out] (int note) { out.integer (note); });
    }

    if (! pattern.clockDivisions.empty())
    {
        out.key (Keys::clockDivisions);
        writeRowObject (out, pattern.clockDivisions, [&out] (int index) {
            const auto* name = findClockDivisionName (index);
            // An index with no known division name is written as "1/16".
            out.string (name != nullptr ? *name : std::string ("1/16"));
        });
    }

    out.endObject();
}
} // namespace Dravo
