/*
 * Checks a parsed profile var against a fixed shape and collects every finding as a path and a
 * message, rather than stopping at the first one. validateProfileVar checks the top-level keys and
 * strings, then passes each instrument code from the drum tables to validateRow, which checks that
 * row's notes, labels, default index and channel. A last pass reports any key that names no row.
 * makeValidationResultVar and makeProfileEntryVar build the JSON replies, and isRevisionString
 * checks the form of a revision text. The helpers read members through the dynamic object, so a
 * non-object reads every member as void.
 */
#include "engine/kits/ProfileValidator.h"

#include "engine/pattern/DrumTables.h"

#include <set>

namespace DeviceProfiles
{
namespace
{
using Dravo::instrumentCodes;

using Errors = std::vector<ProfileValidationError>;

void add (Errors& errors, const juce::String& path, const char* message) { errors.push_back ({ path, message }); }

// A double is not an integer here, so a note the JSON text writes as 36.0 is refused.
bool isInteger (const juce::var& v) { return v.isInt() || v.isInt64(); }

bool isIntegerIn (const juce::var& v, juce::int64 low, juce::int64 high)
{
    // The casts run only after the integer check succeeds, so a string or a double never reaches
    // the comparisons.
    return isInteger (v) && (juce::int64) v >= low && (juce::int64) v <= high;
}

// Arrays count as objects without members here.
bool isObjectLike (const juce::var& v) { return v.getDynamicObject() != nullptr || v.isArray(); }

// An array has no dynamic object, so it is refused here before the property loop can read through
// a null pointer. An empty object passes.
bool hasOnlyKeys (const juce::var& v, std::initializer_list<const char*> allowed)
{
    if (v.isArray())
        return false;
    for (const auto& property : v.getDynamicObject()->getProperties())
        if (std::none_of (allowed.begin(), allowed.end(), [&] (const char* key) { return property.name.toString() == key; }))
            return false;
    return true;
}

// Returns void both for a missing key and for any non-object, so it cannot tell a left-out key
// from an explicit null; hasMember is the check for presence.
juce::var memberOf (const juce::var& object, const char* key)
{
    auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr ? dynamic->getProperty (key) : juce::var();
}

bool hasMember (const juce::var& object, const juce::String& key)
{
    auto* dynamic = object.getDynamicObject();
    return dynamic != nullptr && dynamic->hasProperty (key);
}

bool isStringOfAtMost (const juce::var& v, int maxBytes) { return v.isString() && (int) v.toString().getNumBytesAsUTF8() <= maxBytes; }

void validateNotes (const juce::var& notes, const juce::String& base, Errors& errors)
{
    const auto* array = notes.getArray();
    // A bad count is reported once under .notes. The elements of a too-long array are still
    // checked one by one.
    if (array == nullptr || array->isEmpty() || array->size() > 128)
        add (errors, base + ".notes", "notes must contain 1 to 128 unique MIDI notes from 0 to 127");

    if (array == nullptr || array->isEmpty())
        return;

    std::set<juce::int64> seen;
    for (int i = 0; i < array->size(); ++i)
    {
        const auto& note = array->getReference (i);
        const auto path = base + ".notes[" + juce::String (i) + "]";
        if (! isIntegerIn (note, 0, 127))
            add (errors, path, "MIDI note must be an integer from 0 to 127");
        else if (! seen.insert ((juce::int64) note).second)
            add (errors, path, "MIDI notes must be unique within an instrument");
    }
}

void validateLabels (const juce::var& labels, const juce::var& notes, const juce::String& base, Errors& errors)
{
    const auto* labelArray = labels.getArray();
    const auto* noteArray = notes.getArray();
    // This also fires when notes is not an array, even if labels itself is well formed.
    if (labelArray == nullptr || noteArray == nullptr || labelArray->size() != noteArray->size())
        add (errors, base + ".labels", "labels must contain one entry for each MIDI note");

    if (labelArray == nullptr)
        return;

    for (int i = 0; i < labelArray->size(); ++i)
    {
        const auto& label = labelArray->getReference (i);
        // Only emptiness is judged after trimming; the 256-byte limit counts the untrimmed UTF-8
        // text.
        if (! label.isString() || label.toString().trim().isEmpty() || (int) label.toString().getNumBytesAsUTF8() > 256)
            add (errors, base + ".labels[" + juce::String (i) + "]", "label must be a non-empty string of at most 256 bytes");
    }
}

// A missing key or a non-object value ends this row's checks, because every later check reads
// members of the row. An array row passes isObjectLike, fails hasOnlyKeys, and then reads each
// member as void.
void validateRow (const juce::var& instruments, const char* code, Errors& errors)
{
    const auto base = juce::String ("$.instruments.") + code;
    if (! hasMember (instruments, code))
    {
        add (errors, base, "instrument mapping is required");
        return;
    }

    const auto row = memberOf (instruments, code);
    if (! isObjectLike (row))
    {
        add (errors, base, "instrument mapping must be an object");
        return;
    }

    if (! hasOnlyKeys (row, { "notes", "labels", "default_index", "channel" }))
        add (errors, base, "instrument mapping contains unsupported fields");

    const auto notes = memberOf (row, "notes");
    validateNotes (notes, base, errors);
    validateLabels (memberOf (row, "labels"), notes, base, errors);

    const auto* noteArray = notes.getArray();
    const auto defaultIndex = memberOf (row, "default_index");
    // The range comes from the notes array even when validateNotes refused it. With three notes,
    // default_index must be 0, 1 or 2. An empty array gives the range 0 to -1, which no value
    // meets.
    if (noteArray == nullptr || ! isIntegerIn (defaultIndex, 0, (juce::int64) noteArray->size() - 1))
        add (errors, base + ".default_index", "default_index must select an available MIDI note");

    if (! isIntegerIn (memberOf (row, "channel"), 1, 16))
        add (errors, base + ".channel", "channel must be an integer from 1 to 16");
}

bool isRowCode (const juce::String& name)
{
    return std::any_of (std::begin (instrumentCodes), std::end (instrumentCodes), [&] (const char* code) { return name == code; });
}
} // namespace

std::vector<ProfileValidationError> validateProfileVar (const juce::var& profile)
{
    Errors errors;
    // An array passes this check and is then reported by the later checks, since each of its
    // members reads as void.
    if (! isObjectLike (profile))
    {
        add (errors, "$", "Profile must be a JSON object");
        return errors;
    }

    if (! hasOnlyKeys (profile, { "name", "vendor", "description", "instruments" }))
        add (errors, "$", "Profile contains unsupported fields");

    const auto name = memberOf (profile, "name");
    // Surrounding whitespace is refused rather than trimmed, so " Kit" fails. The limit counts
    // UTF-8 bytes, so 256 bytes may hold fewer than 256 characters.
    if (! name.isString() || name.toString().trim().isEmpty() || name.toString().trim() != name.toString()
        || (int) name.toString().getNumBytesAsUTF8() > 256)
        add (errors, "$.name", "name must be a trimmed string from 1 to 256 bytes");

    // Vendor and description are both required, because a missing key reads as void, which is not
    // a string.
    if (! isStringOfAtMost (memberOf (profile, "vendor"), 256))
        add (errors, "$.vendor", "vendor must be a string of at most 256 bytes");

    if (! isStringOfAtMost (memberOf (profile, "description"), 2048))
        add (errors, "$.description", "description must be a string of at most 2048 bytes");

    const auto instruments = memberOf (profile, "instruments");
    // Unlike the profile itself, an array is refused here. Validation stops because each row check
    // reads members of this object.
    if (instruments.getDynamicObject() == nullptr)
    {
        add (errors, "$.instruments", "instruments must be an object");
        return errors;
    }

    auto& members = instruments.getDynamicObject()->getProperties();
    if (members.size() != Dravo::numInstrumentRows)
        add (errors, "$.instruments", ("instruments must contain exactly " + Dravo::instrumentCodeList ("and")).c_str());

    // Rows are checked in table order, so row findings come before any unsupported-key finding.
    for (const char* code : instrumentCodes)
        validateRow (instruments, code, errors);

    for (const auto& member : members)
        if (! isRowCode (member.name.toString()))
            add (errors, "$.instruments." + member.name.toString(), "unsupported instrument key");

    return errors;
}

juce::var makeValidationResultVar (const std::vector<ProfileValidationError>& errors)
{
    juce::Array<juce::var> list;
    for (const auto& error : errors)
    {
        // Each new DynamicObject is owned by the reference-counted var that wraps it.
        auto* entry = new juce::DynamicObject();
        entry->setProperty ("path", error.path);
        entry->setProperty ("message", error.message);
        list.add (juce::var (entry));
    }

    auto* result = new juce::DynamicObject();
    // Derived from the list alone, so valid is true exactly when errors is empty.
    result->setProperty ("valid", errors.empty());
    result->setProperty ("errors", list);
    return juce::var (result);
}

juce::var makeProfileEntryVar (const DeviceProfile& profile, const juce::String& activeId)
{
    auto written = profile.toVar();
    // The id is removed here because it travels separately as profileId.
    if (auto* object = written.getDynamicObject())
        object->removeProperty ("id");

    auto* entry = new juce::DynamicObject();
    entry->setProperty ("profileId", profile.id);
    entry->setProperty ("revision", profile.computeRevision());
    entry->setProperty ("isFactory", profile.isFactory);
    entry->setProperty ("isActive", profile.id == activeId);
    entry->setProperty ("profile", written);
    return juce::var (entry);
}

// Checks length and character set only: 64 characters, each a hexadecimal digit, with case not
// normalised.
bool isRevisionString (const juce::String& text) { return text.length() == 64 && text.containsOnly ("0123456789abcdefABCDEF"); }
} // namespace DeviceProfiles
