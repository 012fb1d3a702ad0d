// The strict shape check of portable projects, the strict step count and the routing-key search.
#include "engine/exchange/PortableProject.h"

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternJson.h"
#include "engine/song/SongJsonKeys.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace
{
namespace Keys = SongMode::Keys;

// Limits of the portable form; the error texts below state the same numbers, e.g. 1 to 32 sections
// and 1 to 16 patterns, so a change here must be made there too.
constexpr int maxSections = 32;
constexpr int maxSectionPatterns = 16;
constexpr int maxNameBytes = 256;
// Longer strings are refused before parsing, which bounds the work per row.
constexpr size_t maxStrictRowBytes = 256;
constexpr int maxGroupCharacters = 9;
// A portable row must count exactly this many steps; a bracket group counts as one.
constexpr int portableRowSteps = 16;

const juce::StringArray projectKeys { "activeSectionIndex", "sectionPlaybackMode", "sections" };
// name, then each knob id in the order of SongMode::sectionKnobs, then sequence and repeatCount;
// built once when this file's statics are initialised.
const juce::StringArray sectionKeys = [] {
    juce::StringArray keys { "name" };
    for (const auto& knob : SongMode::sectionKnobs)
        keys.add (knob.id);
    keys.addArray ({ "sequence", "repeatCount" });
    return keys;
}();
const juce::StringArray patternKeys { "name", "instruments", "repeatCount", "probabilities" };
// The first numInstrumentRows codes of Dravo::instrumentCodes; any other row name fails
// checkInstrumentRows.
const juce::StringArray rowCodes (Dravo::instrumentCodes, Dravo::numInstrumentRows);
// Members that would change output routing; containsRoutingKeys and findRoutingKey look for them
// at any depth.
const juce::StringArray routingKeys { "clock_divisions", "note_layers",     "note_mappings", "midi_channels",
                                      "deviceProfile",   "deviceProfileId", "octaveOffset" };

// Identifiers are pooled: comparing them compares their text, without building a String for each
// of the song's thousands of member names.
bool isRoutingKey (const juce::Identifier& name)
{
    // A function-local static, built once on first call with initialisation made thread-safe by
    // the language.
    static const auto identifiers = [] {
        std::vector<juce::Identifier> made;
        for (const auto& key : routingKeys)
            made.emplace_back (key);
        return made;
    }();
    return std::find (identifiers.begin(), identifiers.end(), name) != identifiers.end();
}

bool isGroupCharacter (char c) { return c == '.' || c == 'x' || c == 'X' || c == 'a' || c == 'A' || c == 'g' || c == 'G'; }

// Digits 2 to 9 are steps only outside a group; 0, 1 and any digit inside brackets fail.
bool isSingleStepCharacter (char c) { return isGroupCharacter (c) || (c >= '2' && c <= '9'); }

// The position just after the group that opens at `open`, or npos when the group is broken.
size_t endOfGroup (const std::string& steps, size_t open)
{
    // The first ']' after `open` closes the group, so a nested '[' inside is a bad character:
    // "[x[a]" fails, while "[xa]" at position 0 returns 4.
    const auto close = steps.find (']', open + 1);
    if (close == std::string::npos)
        return std::string::npos;

    const auto inner = close - open - 1;
    // 1 to 9 characters; "[]" has none inside and fails.
    if (inner < 1 || inner > (size_t) maxGroupCharacters)
        return std::string::npos;

    for (auto i = open + 1; i < close; ++i)
        if (! isGroupCharacter (steps[i]))
            return std::string::npos;

    return close + 1;
}

bool isIntegerValue (const juce::var& value) { return value.isInt() || value.isInt64(); }

bool isArrayOfSize (const juce::var& value, int minimum, int maximum)
{
    const auto* array = value.getArray();
    return array != nullptr && array->size() >= minimum && array->size() <= maximum;
}

// A key the song file may leave out is absent: not there, or null as the sections reader takes it.
bool isAbsent (const juce::var& object, const juce::Identifier& key)
{
    auto* dynamicObject = object.getDynamicObject();
    const auto* value = dynamicObject != nullptr ? dynamicObject->getProperties().getVarPointer (key) : nullptr;
    return value == nullptr || value->isVoid() || value->isUndefined();
}

// E.g. with three sections 2 passes and 3 fails; 2.0 stored as a double fails too.
bool hasValidActiveIndex (const juce::var& project, int numSections)
{
    if (isAbsent (project, Keys::activeSectionIndex))
        return true; // the first section
    const auto index = project[Keys::activeSectionIndex];
    if (! isIntegerValue (index))
        return false;
    const auto value = (juce::int64) index;
    return value >= 0 && value < numSections;
}

bool hasValidPlaybackMode (const juce::var& project)
{
    // Only whether the song reader accepts the value matters; the parsed mode is discarded.
    int mode = SongMode::loopSection;
    return SongMode::parseSectionPlaybackMode (project[Keys::sectionPlaybackMode], mode);
}

bool hasValidRepeatCount (const juce::var& object)
{
    // As above: the reader's own rule decides, and the value read is discarded.
    int repeat = 1;
    return Dravo::readRepeatCount (object[Keys::repeatCount], repeat);
}

// E.g. " Intro" fails because trimming changes it, and "Init" fails only as the first section; the
// byte limit counts UTF-8 bytes, not characters.
bool isCanonicalSectionName (const juce::var& value, int index)
{
    if (! value.isString())
        return false;

    const auto name = value.toString();
    const auto trimmed = name.trim();
    if (trimmed.isEmpty() || trimmed != name || (int) name.getNumBytesAsUTF8() > maxNameBytes)
        return false;

    return ! (index == 0 && name == "Init");
}

// A pattern without a name, left out or written as the empty text the song file gives it, is
// allowed; a name that is only white space is not.
bool isValidPatternName (const juce::var& value)
{
    if (value.isVoid() || value.isUndefined())
        return true;
    if (! value.isString())
        return false;

    const auto name = value.toString();
    // E.g. "" passes and "   " fails; the 256 limit counts UTF-8 bytes, so a name of few
    // characters can still exceed it.
    return (name.isEmpty() || name.trim().isNotEmpty()) && (int) name.getNumBytesAsUTF8() <= maxNameBytes;
}

// Rows are left out, or an object (empty for a pattern that plays nothing).
bool hasInstrumentRows (const juce::var& instruments)
{
    // An array or a text fails; only a missing value or an object passes.
    return instruments.isVoid() || instruments.isUndefined() || instruments.getDynamicObject() != nullptr;
}

bool isStrictPortableRow (const juce::var& value)
{
    // toStdString gives UTF-8, so the byte limit inside countStrictRowSteps applies to UTF-8
    // bytes.
    return value.isString() && Dravo::countStrictRowSteps (value.toString().toStdString()) == portableRowSteps;
}

// Records where a check failed, relative to the object it looked at; the callers prepend their
// own place on the way up.
void locate (Dravo::JsonProblem* where, const juce::var& object, const char* key, const juce::String& rule = {})
{
    // Callers pass null when only the message is wanted, so nothing about the place is recorded.
    if (where == nullptr)
        return;
    where->path = {};
    where->setValueAt (object, key);
    where->detail = rule;
}

// Names the first key outside `allowed`, or the value itself when it is no object.
void locateUnsupported (Dravo::JsonProblem* where, const juce::var& object, const juce::StringArray& allowed)
{
    if (where == nullptr)
        return;
    where->path = {};
    where->detail = "allowed: " + allowed.joinIntoString (", ");
    // A value that is no object was refused for that alone, so the value itself is shown;
    // otherwise the first key not allowed is named with its value.
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr)
    {
        where->setValue (object);
        return;
    }
    for (const auto& property : dynamicObject->getProperties())
        if (! allowed.contains (property.name.toString()))
        {
            where->setValue (property.value);
            where->prependKey (property.name.toString());
            return;
        }
}

juce::String checkInstrumentRows (const juce::var& instruments, Dravo::JsonProblem* where)
{
    // checkPattern calls this only after it has seen an object, so getDynamicObject is not null
    // here. The first failing row in property order is reported, an unknown code before a bad step
    // string.
    for (const auto& entry : instruments.getDynamicObject()->getProperties())
    {
        const auto code = entry.name.toString();
        juce::String error;
        if (! rowCodes.contains (code))
            error = "Dravo instrument must be " + Dravo::instrumentCodeList ("or");
        else if (! isStrictPortableRow (entry.value))
            error = "Each Dravo instrument row must contain exactly 16 valid steps";
        if (error.isEmpty())
            continue;
        // The code is prepended before "instruments", so the place ends in instruments and then
        // the code.
        if (where != nullptr)
        {
            where->path = {};
            where->setValue (entry.value);
            where->prependKey (code);
            where->prependKey ("instruments");
        }
        return error;
    }
    return {};
}

juce::String checkPattern (const juce::var& pattern, Dravo::JsonProblem* where)
{
    // The order of checks decides which failure is reported: keys, repeat count, name, chances,
    // then rows.
    if (! SongMode::hasOnlyAllowedKeys (pattern, patternKeys))
    {
        locateUnsupported (where, pattern, patternKeys);
        return "Dravo pattern contains unsupported fields";
    }
    if (! hasValidRepeatCount (pattern))
    {
        locate (where, pattern, "repeatCount");
        return "Pattern repeatCount must be an integer from 1 to 8";
    }
    if (! isValidPatternName (pattern[Keys::name]))
    {
        locate (where, pattern, "name", "a pattern name is a text that is not blank, of at most 256 bytes");
        return "Each Dravo pattern requires a valid name";
    }
    // The chance check comes from the pattern JSON code; the problem record is passed only when a
    // place is wanted.
    const auto chanceError
        = where != nullptr ? Dravo::validatePatternProbabilities (pattern, *where) : Dravo::validatePatternProbabilities (pattern);
    if (chanceError.isNotEmpty())
        return chanceError;

    const auto instruments = pattern[Keys::instruments];
    if (! hasInstrumentRows (instruments))
    {
        locate (where, pattern, "instruments");
        return "Each Dravo pattern requires instrument rows";
    }
    // Rows left out are allowed, so nothing more is checked.
    if (instruments.getDynamicObject() == nullptr)
        return {};
    return checkInstrumentRows (instruments, where);
}

juce::String checkSectionSettings (const juce::var& section, Dravo::JsonProblem* where)
{
    // A knob that is absent or null is skipped before makeIntegerRangeError, which would refuse a
    // null it finds; a present knob must be an integer from 0 to the stored value of its maximum.
    for (size_t k = 0; k < SongMode::numSectionKnobs; ++k)
        if (const char* key = SongMode::sectionKnobs[k].id; isAbsent (section, key))
            continue; // the song file's default
        else if (auto error
                 = SongMode::makeIntegerRangeError (section, key, SongMode::storedKnobValue (k, SongMode::sectionKnobs[k].maximum));
                 error.isNotEmpty())
        {
            locate (where, section, key);
            return error;
        }
    return {};
}

juce::String checkSection (const juce::var& section, int index, Dravo::JsonProblem* where)
{
    // Checks run in this order: keys, repeat count, name when present, knobs, sequence size, then
    // each pattern. `index` is zero-based but the message counts from 1, e.g. index 2 reads
    // section 3.
    if (! SongMode::hasOnlyAllowedKeys (section, sectionKeys))
    {
        locateUnsupported (where, section, sectionKeys);
        return "Dravo section " + juce::String (index + 1) + " contains unsupported fields";
    }
    if (! hasValidRepeatCount (section))
    {
        locate (where, section, "repeatCount");
        return "Section repeatCount must be an integer from 1 to 8";
    }
    // A name left out or null is allowed.
    if (! isAbsent (section, Keys::name) && ! isCanonicalSectionName (section[Keys::name], index))
    {
        locate (where, section, "name", "a section name is a text of 1 to 256 bytes without surrounding whitespace");
        return "Each Dravo section requires a canonical name without surrounding whitespace; the first section cannot be named Init";
    }
    if (auto error = checkSectionSettings (section, where); error.isNotEmpty())
        return error;

    const auto sequence = section[Keys::sequence];
    if (! isArrayOfSize (sequence, 1, maxSectionPatterns))
    {
        locate (where, section, "sequence");
        return "Each Dravo section requires 1 to 16 patterns";
    }

    // The first failing pattern stops the check; its index and "sequence" are prepended so the
    // place starts at the section.
    for (int i = 0; i < sequence.getArray()->size(); ++i)
        if (auto error = checkPattern (sequence.getArray()->getReference (i), where); error.isNotEmpty())
        {
            if (where != nullptr)
            {
                where->prependIndex (i);
                where->prependKey ("sequence");
            }
            return error;
        }
    return {};
}

// Sections are checked before the active index, since the index must be below the section count.
juce::String checkProjectShape (const juce::var& candidate, Dravo::JsonProblem* where)
{
    if (! SongMode::hasOnlyAllowedKeys (candidate, projectKeys))
    {
        locateUnsupported (where, candidate, projectKeys);
        return "Portable Dravo project contains unsupported fields";
    }

    const auto sections = candidate[Keys::sections];
    if (! isArrayOfSize (sections, 1, maxSections))
    {
        locate (where, candidate, "sections");
        return "Portable Dravo projects require 1 to 32 sections";
    }

    // The array exists here, as isArrayOfSize has passed.
    const auto& sectionList = *sections.getArray();
    if (! hasValidActiveIndex (candidate, sectionList.size()))
    {
        locate (where, candidate, "activeSectionIndex");
        return "Portable Dravo activeSectionIndex is invalid";
    }
    if (! hasValidPlaybackMode (candidate))
    {
        locate (where, candidate, "sectionPlaybackMode");
        return "Portable Dravo sectionPlaybackMode is invalid";
    }

    for (int i = 0; i < sectionList.size(); ++i)
        if (auto error = checkSection (sectionList.getReference (i), i, where); error.isNotEmpty())
        {
            // Prepending the index and then "sections" gives a place that starts at the project's
            // section list.
            if (where != nullptr)
            {
                where->prependIndex (i);
                where->prependKey ("sections");
            }
            return error;
        }
    return {};
}
} // namespace

namespace SongMode
{
bool hasOnlyAllowedKeys (const juce::var& object, const juce::StringArray& allowed)
{
    // An empty object passes.
    auto* dynamicObject = object.getDynamicObject();
    if (dynamicObject == nullptr)
        return false;

    for (const auto& property : dynamicObject->getProperties())
        if (! allowed.contains (property.name.toString()))
            return false;
    return true;
}

juce::String makeIntegerRangeError (const juce::var& object, const char* property, juce::int64 maximum)
{
    const auto* dynamicObject = object.getDynamicObject();
    const juce::Identifier key (property);
    // A present null fails as a non-integer; checkSectionSettings skips nulls before calling. E.g.
    // property "p" with maximum 8 and value 9 gives "p must be an integer from 0 to 8."
    if (dynamicObject != nullptr && dynamicObject->hasProperty (key))
    {
        const auto value = dynamicObject->getProperty (key);
        if (isIntegerValue (value) && (juce::int64) value >= 0 && (juce::int64) value <= maximum)
            return {};
    }
    return juce::String (property) + " must be an integer from 0 to " + juce::String (maximum) + ".";
}

bool containsRoutingKeys (const juce::var& tree)
{
    // Depth-first over an explicit stack of pointers into the tree; all of an object's own keys
    // are checked before any child is visited, and children are pushed in reverse so they are
    // taken in order. Texts and numbers are leaves.
    std::vector<const juce::var*> pending { &tree };
    while (! pending.empty())
    {
        const auto* value = pending.back();
        pending.pop_back();

        if (auto* object = value->getDynamicObject())
        {
            const auto& properties = object->getProperties();
            for (const auto& property : properties)
                if (isRoutingKey (property.name))
                    return true;
            for (int i = properties.size(); --i >= 0;)
                pending.push_back (properties.getVarPointerAt (i));
        }
        else if (const auto* array = value->getArray())
        {
            for (int i = array->size(); --i >= 0;)
                pending.push_back (&array->getReference (i));
        }
    }
    return false;
}

// Passes no problem record, so only the message is built.
juce::String validatePortableProjectShape (const juce::var& candidate) { return checkProjectShape (candidate, nullptr); }

juce::String findRoutingKey (const juce::var& tree)
{
    // Each node remembers the node it was found in and its key or index there, so that only the
    // path of the hit is ever written out; the walk keeps its own stack, as above.
    struct Node
    {
        const juce::var* value;
        int parent;
        juce::String key; // empty for an array element
        int index;
    };
    // Nodes refer to their parent by index, not pointer, because pushing onto the vector may move
    // its elements; the root has parent -1.
    std::vector<Node> nodes { { &tree, -1, {}, 0 } };
    std::vector<int> pending { 0 };
    int hit = -1;
    // The walk stops at the first hit, found in the same order as containsRoutingKeys.
    while (! pending.empty() && hit < 0)
    {
        const int at = pending.back();
        pending.pop_back();
        const auto* value = nodes[(size_t) at].value;
        if (auto* object = value->getDynamicObject())
        {
            const auto& properties = object->getProperties();
            // An object's own keys are searched before its children are queued; once a key is
            // found no child is pushed.
            for (int i = 0; i < properties.size() && hit < 0; ++i)
                if (isRoutingKey (properties.getName (i)))
                {
                    nodes.push_back ({ properties.getVarPointerAt (i), at, properties.getName (i).toString(), 0 });
                    hit = (int) nodes.size() - 1;
                }
            for (int i = properties.size(); --i >= 0 && hit < 0;)
            {
                nodes.push_back ({ properties.getVarPointerAt (i), at, properties.getName (i).toString(), 0 });
                pending.push_back ((int) nodes.size() - 1);
            }
        }
        else if (const auto* array = value->getArray())
        {
            for (int i = array->size(); --i >= 0;)
            {
                nodes.push_back ({ &array->getReference (i), at, {}, i });
                pending.push_back ((int) nodes.size() - 1);
            }
        }
    }
    if (hit < 0)
        return {};

    Dravo::JsonProblem where;
    where.setValue (*nodes[(size_t) hit].value);
    // At most 24 steps are named, counted from the hit upward; e.g. a hit 30 steps deep shows
    // "..." and then the 24 steps nearest the hit.
    constexpr int maxShownSteps = 24;
    int shown = 0;
    for (int at = hit; nodes[(size_t) at].parent >= 0; at = nodes[(size_t) at].parent)
    {
        if (++shown > maxShownSteps)
        {
            where.path = "..." + where.path; // a place that deep is named by its last steps
            break;
        }
        const auto& node = nodes[(size_t) at];
        if (node.key.isNotEmpty())
            where.prependKey (node.key);
        else
            where.prependIndex (node.index);
    }
    return where.describe ("Portable Dravo projects cannot change output routing");
}

juce::String describePortableProjectProblem (const juce::var& candidate, const juce::String& message)
{
    Dravo::JsonProblem where;
    // Reruns the shape check with a problem record so the place of the failure can be named.
    const auto error = checkProjectShape (candidate, &where);
    return error.isNotEmpty() ? where.describe (error) : message;
}
} // namespace SongMode

namespace Dravo
{
int countStrictRowSteps (const std::string& steps)
{
    // Refused before parsing, so a longer string never counts even if its steps are valid.
    if (steps.size() > maxStrictRowBytes)
        return -1;

    int count = 0;
    // `count` grows once per step, whether a single character or a whole group; e.g. "x.[xa]2"
    // counts x, ., the group and 2 for 4, and sixteen dots count 16.
    for (size_t position = 0; position < steps.size(); ++count)
    {
        const char c = steps[position];
        if (c == '[')
            position = endOfGroup (steps, position);
        else if (isSingleStepCharacter (c))
            ++position;
        else
            return -1;

        // endOfGroup gives npos for a broken group, which ends the count with -1.
        if (position == std::string::npos)
            return -1;
    }
    return count;
}
} // namespace Dravo
