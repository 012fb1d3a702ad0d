// The portable project's writer and the helpers on the routing data of patterns.
#include "engine/exchange/PortableProject.h"

#include "engine/pattern/DrumTables.h"
#include "engine/pattern/PatternJson.h"
#include "engine/song/SongJsonKeys.h"
#include "kit/platform/Utf8Text.h"

#include <cstring>

namespace SongMode
{
namespace
{
// Sixteen '.' steps: the row written when a pattern has no row with a valid code, so the
// instruments object is never empty; writesRowsAs expects exactly this text then.
const char* const emptyRow = "................";

juce::var instrumentsObject (const Dravo::PatternData& pattern)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership of the new object at once; `object` is used only while
    // `result` keeps it alive.
    juce::var result (object);

    for (const auto& [row, steps] : pattern.instruments)
    {
        const auto& code = Dravo::instrumentCodeIdentifier (row);
        if (code.isValid())
            object->setProperty (code, zavrok::utf8ToString (steps));
    }

    // E.g. a pattern with no rows, or whose rows all have invalid codes, is written with the
    // single placeholder member BD.
    if (object->getProperties().isEmpty())
        object->setProperty ("BD", emptyRow);

    return result;
}

// Always writes name and instruments, repeatCount only when it is not 1 and probabilities only
// when there are any, so a pattern has 2 to 4 members, the count writesPatternAs checks.
juce::var patternObject (const Dravo::PatternData& pattern)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty (Keys::name, zavrok::utf8ToString (pattern.name));
    if (pattern.repeatCount != 1)
        object->setProperty (Keys::repeatCount, pattern.repeatCount);
    object->setProperty (Keys::instruments, instrumentsObject (pattern));
    if (! pattern.probabilities.empty())
        object->setProperty (Keys::probabilities, Dravo::probabilitiesToVar (pattern));

    return result;
}

// Starts from the section's settings object and adds the sequence, so a section carries the
// settings' members plus one; writesSectionAs relies on that count.
juce::var sectionObject (const Section& section)
{
    auto result = sectionSettingsObject (section);
    auto* object = result.getDynamicObject();

    juce::Array<juce::var> patterns;
    for (const auto& pattern : section.sequence.patterns)
        patterns.add (patternObject (pattern));
    object->setProperty (Keys::sequence, patterns);

    return result;
}
} // namespace

// The root always has exactly three members: the clamped active index, the playback mode and the
// sections in order. writesAs refuses a root of any other size.
juce::var buildPortableProjectVar (const SectionedProject& project)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);

    object->setProperty (Keys::activeSectionIndex, project.clampedActiveSectionIndex());
    object->setProperty (Keys::sectionPlaybackMode, project.sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection");

    juce::Array<juce::var> sections;
    for (const auto& section : project.sections)
        sections.add (sectionObject (section));
    object->setProperty (Keys::sections, sections);

    return result;
}

namespace
{
// Missing, void and undefined all count as absent; only such members are ever filled in, so a
// value the tree already has, even of a wrong type, is kept.
bool isAbsent (const juce::var* value) { return value == nullptr || value->isVoid() || value->isUndefined(); }

bool isNumberOne (const juce::var* value)
{
    // 1 stored as int, int64 or double (1.0) counts; a text "1" does not, so it stays in the tree.
    return value != nullptr && (value->isInt() || value->isInt64() || value->isDouble()) && (double) *value == 1.0;
}

// Puts `value` under `key` where the object has no value there; says whether it did.
bool fillIn (juce::DynamicObject& object, const juce::Identifier& key, const juce::var& value)
{
    if (! isAbsent (object.getProperties().getVarPointer (key)))
        return false;
    object.setProperty (key, value);
    return true;
}

// A repeat count of 1 is the one the writer leaves out.
bool dropRepeatOfOne (juce::DynamicObject& object)
{
    const auto* repeat = object.getProperties().getVarPointer (Keys::repeatCount);
    // The member is removed when it equals 1 or is present but void or undefined; a missing member
    // reports no change, and any other value such as 3 stays.
    if (! isNumberOne (repeat) && ! (repeat != nullptr && isAbsent (repeat)))
        return false;
    object.removeProperty (Keys::repeatCount);
    return true;
}

// Whether the tree's chances are the pattern's, row by row: the reader keeps only the rows that
// hold a chance below 100.
bool sameChances (const juce::var* tree, const Dravo::PatternData& pattern)
{
    // An empty chance map matches only a tree with no probabilities member; a probabilities member
    // matches only a pattern with chances.
    if (tree == nullptr || pattern.probabilities.empty())
        return tree == nullptr && pattern.probabilities.empty(); // the writer leaves out no chances
    auto* object = tree->getDynamicObject();
    if (object == nullptr)
        return false;
    // Equal sizes plus a hit for every pattern row mean the tree holds no extra rows, e.g. a tree
    // with three rows against a pattern with two fails here.
    if (object->getProperties().size() != (int) pattern.probabilities.size())
        return false;
    for (const auto& [row, chances] : pattern.probabilities)
    {
        const auto* values = object->getProperties().getVarPointer (Dravo::instrumentCodeIdentifier (row));
        const auto* array = values != nullptr ? values->getArray() : nullptr;
        if (array == nullptr || array->size() != (int) chances.size())
            return false;
        for (int i = 0; i < array->size(); ++i)
        {
            const auto& chance = array->getReference (i);
            // Each chance must be an integer of the same value; 50.0 stored as a double fails, and
            // matchPattern then rewrites the member.
            if (! (chance.isInt() || chance.isInt64()) || (juce::int64) chance != chances[(size_t) i])
                return false;
        }
    }
    return true;
}

// Fills a missing name, drops a repeat count of 1, writes rows when missing or empty and replaces
// chances that differ; a non-empty rows object is kept as the tree has it.
bool matchPattern (const Dravo::PatternData& pattern, juce::DynamicObject& object)
{
    bool changed = fillIn (object, Keys::name, zavrok::utf8ToString (pattern.name));
    // The call stands first in each || so it always runs; written as changed || call, a true
    // changed would skip the call.
    changed = dropRepeatOfOne (object) || changed;
    const auto* rows = object.getProperties().getVarPointer (Keys::instruments);
    // An empty rows object is replaced too, since the writer never gives one: with no rows it
    // writes the BD placeholder.
    if (isAbsent (rows) || (rows->getDynamicObject() != nullptr && rows->getDynamicObject()->getProperties().isEmpty()))
    {
        object.setProperty (Keys::instruments, instrumentsObject (pattern));
        changed = true;
    }
    if (! sameChances (object.getProperties().getVarPointer (Keys::probabilities), pattern))
    {
        // With no chances the writer's form has no probabilities member, so the tree's member is
        // removed rather than set to an empty map.
        if (pattern.probabilities.empty())
            object.removeProperty (Keys::probabilities);
        else
            object.setProperty (Keys::probabilities, Dravo::probabilitiesToVar (pattern));
        changed = true;
    }
    return changed;
}

// Fills the name and each knob from the section's settings only where absent, then matches
// patterns pair by pair up to the shorter list; extra patterns on either side and entries that are
// no object are left alone.
bool matchSection (const Section& section, juce::DynamicObject& object)
{
    const auto settings = sectionSettingsObject (section);
    bool changed = false;
    changed = fillIn (object, Keys::name, settings[Keys::name]) || changed;
    for (const auto& key : Keys::knobs)
        changed = fillIn (object, key, settings[key]) || changed;
    changed = dropRepeatOfOne (object) || changed;

    const auto* patterns = object.getProperty (Keys::sequence).getArray();
    for (int i = 0; patterns != nullptr && i < patterns->size() && i < (int) section.sequence.patterns.size(); ++i)
        if (auto* pattern = patterns->getReference (i).getDynamicObject())
            changed = matchPattern (section.sequence.patterns[(size_t) i], *pattern) || changed;
    return changed;
}
} // namespace

// A tree that is no object gives false and is left alone. A var shares its object, so edits made
// through the pointer reach the caller's tree although it is passed as const.
bool matchPortableForm (const SectionedProject& project, const juce::var& tree)
{
    auto* object = tree.getDynamicObject();
    if (object == nullptr)
        return false;
    bool changed = fillIn (*object, Keys::activeSectionIndex, project.clampedActiveSectionIndex());
    changed
        = fillIn (*object, Keys::sectionPlaybackMode, project.sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection")
        || changed;
    const auto* sections = object->getProperty (Keys::sections).getArray();
    for (int i = 0; sections != nullptr && i < sections->size() && i < (int) project.sections.size(); ++i)
        if (auto* section = sections->getReference (i).getDynamicObject())
            changed = matchSection (project.sections[(size_t) i], *section) || changed;
    return changed;
}

namespace
{
// Only int and int64 count, so 3.0 stored as a double does not match 3.
bool sameInteger (const juce::var& value, juce::int64 expected)
{
    return (value.isInt() || value.isInt64()) && (juce::int64) value == expected;
}

// Byte counts are compared before memcmp, so memcmp never reads past either text; a var that is no
// text never matches.
bool sameBytes (const juce::var& value, const char* bytes, size_t numBytes)
{
    if (! value.isString())
        return false;
    const auto text = value.toString();
    return text.getNumBytesAsUTF8() == numBytes && std::memcmp (text.toRawUTF8(), bytes, numBytes) == 0;
}

// A text of the writer's is the UTF-8 of the stored bytes; bytes that are already a JUCE string's
// UTF-8 are written unchanged.
bool sameBytes (const juce::var& value, const std::string& bytes) { return sameBytes (value, bytes.data(), bytes.size()); }

bool sameScalar (const juce::var& value, const juce::var& expected)
{
    // Only integer and text values can be expected; any other kind, such as a double or a bool,
    // yields false, the cheap answer writesAs allows.
    if (expected.isInt() || expected.isInt64())
        return sameInteger (value, (juce::int64) expected);
    if (expected.isString())
    {
        const auto text = expected.toString();
        return sameBytes (value, text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    return false;
}

const juce::var* memberOf (juce::DynamicObject& object, const juce::Identifier& key) { return object.getProperties().getVarPointer (key); }

// Mirrors instrumentsObject: each row with a valid code must be present with the same bytes and no
// other member may exist; with no valid row the object must hold only the BD placeholder.
bool writesRowsAs (const Dravo::PatternData& pattern, const juce::var* tree)
{
    auto* object = tree != nullptr ? tree->getDynamicObject() : nullptr;
    if (object == nullptr)
        return false;
    int written = 0;
    for (const auto& [row, steps] : pattern.instruments)
    {
        const auto& code = Dravo::instrumentCodeIdentifier (row);
        if (! code.isValid())
            continue;
        ++written;
        const auto* value = memberOf (*object, code);
        if (value == nullptr || ! sameBytes (*value, steps))
            return false;
    }
    if (written == 0)
    {
        const auto* value = memberOf (*object, "BD");
        return object->getProperties().size() == 1 && value != nullptr && sameBytes (*value, emptyRow, std::strlen (emptyRow));
    }
    // Every counted row was found, so an equal size leaves no room for a member the writer would
    // not give, e.g. two valid rows need exactly two members.
    return object->getProperties().size() == written;
}

bool writesChancesAs (const Dravo::PatternData& pattern, const juce::var* tree)
{
    auto* object = tree != nullptr ? tree->getDynamicObject() : nullptr;
    if (object == nullptr)
        return false;
    int written = 0;
    for (const auto& [row, chances] : pattern.probabilities)
    {
        const auto& code = Dravo::instrumentCodeIdentifier (row);
        if (! code.isValid())
            continue;
        ++written;
        const auto* value = memberOf (*object, code);
        const auto* array = value != nullptr ? value->getArray() : nullptr;
        if (array == nullptr || array->size() != (int) chances.size())
            return false;
        for (int i = 0; i < array->size(); ++i)
            if (! sameInteger (array->getReference (i), chances[(size_t) i]))
                return false;
    }
    return object->getProperties().size() == written;
}

bool writesPatternAs (const Dravo::PatternData& pattern, const juce::var& tree)
{
    auto* object = tree.getDynamicObject();
    if (object == nullptr)
        return false;
    const bool repeats = pattern.repeatCount != 1;
    const bool chances = ! pattern.probabilities.empty();
    if (object->getProperties().size() != 2 + (repeats ? 1 : 0) + (chances ? 1 : 0))
        return false;
    const auto* name = memberOf (*object, Keys::name);
    if (name == nullptr || ! sameBytes (*name, pattern.name))
        return false;
    if (repeats)
    {
        const auto* repeat = memberOf (*object, Keys::repeatCount);
        if (repeat == nullptr || ! sameInteger (*repeat, pattern.repeatCount))
            return false;
    }
    return writesRowsAs (pattern, memberOf (*object, Keys::instruments))
        && (! chances || writesChancesAs (pattern, memberOf (*object, Keys::probabilities)));
}

// Every settings member must be present with an equal integer or text, and the sequence must pair
// one for one with the section's patterns, with no extra patterns on either side.
bool writesSectionAs (const Section& section, const juce::var& tree)
{
    auto* object = tree.getDynamicObject();
    if (object == nullptr)
        return false;
    const auto settings = sectionSettingsObject (section);
    const auto& expected = settings.getDynamicObject()->getProperties();
    if (object->getProperties().size() != expected.size() + 1)
        return false;
    for (const auto& member : expected)
    {
        const auto* value = memberOf (*object, member.name);
        if (value == nullptr || ! sameScalar (*value, member.value))
            return false;
    }
    const auto* sequence = memberOf (*object, Keys::sequence);
    const auto* patterns = sequence != nullptr ? sequence->getArray() : nullptr;
    if (patterns == nullptr || patterns->size() != (int) section.sequence.patterns.size())
        return false;
    for (int i = 0; i < patterns->size(); ++i)
        if (! writesPatternAs (section.sequence.patterns[(size_t) i], patterns->getReference (i)))
            return false;
    return true;
}
} // namespace

// The root is checked first (three members, active index, mode) before the sections are walked in
// order; the first difference returns false.
bool writesAs (const SectionedProject& project, const juce::var& tree)
{
    auto* object = tree.getDynamicObject();
    if (object == nullptr || object->getProperties().size() != 3)
        return false;
    const auto* active = memberOf (*object, Keys::activeSectionIndex);
    const auto* mode = memberOf (*object, Keys::sectionPlaybackMode);
    if (active == nullptr || ! sameInteger (*active, project.clampedActiveSectionIndex()) || mode == nullptr
        || ! sameScalar (*mode, project.sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection"))
        return false;
    const auto* sectionsValue = memberOf (*object, Keys::sections);
    const auto* sections = sectionsValue != nullptr ? sectionsValue->getArray() : nullptr;
    if (sections == nullptr || sections->size() != (int) project.sections.size())
        return false;
    for (int i = 0; i < sections->size(); ++i)
        if (! writesSectionAs (project.sections[(size_t) i], sections->getReference (i)))
            return false;
    return true;
}

void stripRouting (Dravo::PatternData& pattern)
{
    pattern.clockDivisions.clear();
    pattern.noteLayers.clear();
    pattern.noteMappings.clear();
}

// The overloads for a chain and a project only forward to each pattern, so all three clear the
// same fields.
void stripRouting (SongChain& chain)
{
    for (auto& pattern : chain.patterns)
        stripRouting (pattern);
}

void stripRouting (SectionedProject& project)
{
    for (auto& section : project.sections)
        stripRouting (section.sequence);
}

// Adds to `target` without clearing it, so calling twice with the same target lists the notes
// twice; a row with an empty layer still gets an entry.
void collectRoutingNotes (const Dravo::PatternData& pattern, RoutingNotes& target)
{
    for (const auto& [row, notes] : pattern.noteLayers)
    {
        auto& collected = target[row];
        collected.insert (collected.end(), notes.begin(), notes.end());
    }

    for (const auto& [row, note] : pattern.noteMappings)
        target[row].push_back (note);
}

void collectRoutingNotes (const SectionedProject& project, RoutingNotes& target)
{
    for (const auto& section : project.sections)
        for (const auto& pattern : section.sequence.patterns)
            collectRoutingNotes (pattern, target);
}
} // namespace SongMode
