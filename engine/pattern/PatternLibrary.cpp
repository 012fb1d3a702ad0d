#include "engine/pattern/PatternLibrary.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/NamedLock.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"
#include "kit/platform/Utf8Text.h"

#include <DravoBinaryData.h>

#include <algorithm>
#include <cmath>

namespace Dravo
{
namespace
{
constexpr int maxDecimalPlaces = 15;
constexpr int maxShownNameCharacters = 40;
const juce::String fileName ("user_patterns.json");

// "entry 3 "Late Night"" for messages: the place counted from 1 and the start of the name.
juce::String describeEntry (int position, const juce::var& entry)
{
    auto description = "entry " + juce::String (position + 1);
    const auto name = textOfValue (entry["name"]).trim();
    if (name.isEmpty())
        return description;
    const auto shown = name.length() > maxShownNameCharacters ? name.substring (0, maxShownNameCharacters) + "..." : name;
    return description + " \"" + shown + "\"";
}

// Whether the reader keeps less of the text than it holds (white space at its ends aside).
bool isCut (const juce::var& value) { return nameOfValue (value).trim() != textOfValue (value).trim(); }

// What PatternData::fromVar leaves out of the entry's texts, as a message; empty when it keeps
// every name, category and distinct tag whole. Blank and repeated tags lose nothing.
juce::String whatReadingCuts (const juce::var& entry, const PatternData& pattern)
{
    const auto limit = juce::String ((int) maxReadNameBytes) + " bytes";
    if (isCut (entry["name"]))
        return "its name is longer than " + limit;
    if (isCut (entry["section"]))
        return "its category is longer than " + limit;
    if (const auto* tags = entry["tags"].getArray())
    {
        for (int i = 0; i < tags->size(); ++i)
        {
            const auto& tag = tags->getReference (i);
            const auto whole = textOfValue (tag).trim();
            if (whole.isEmpty())
                continue;
            if (isCut (tag))
                return "tag " + juce::String (i + 1) + " is longer than " + limit;
            if (std::find (pattern.tags.begin(), pattern.tags.end(), whole.toStdString()) == pattern.tags.end())
                return "it has more than " + juce::String ((int) maxPatternTags) + " different tags";
        }
    }
    return {};
}

// The file as the store reads it: its bytes, its array and where each element lies in the bytes,
// and the entries the library lists from it.
struct StoredList
{
    UserPatternsRead outcome = UserPatternsRead::missing;
    juce::String problem; // why the file must not be rewritten; empty when it may be
    juce::MemoryBlock bytes; // the file as it was read
    zavrok::JsonArrayLayout layout; // the array's brackets and elements, as offsets into `bytes`
    juce::var entries { juce::Array<juce::var>() }; // the file's array; empty for a missing file
    std::vector<PatternData> patterns; // the entries taken, in file order
    std::vector<int> positions; // the place of each in `entries`
};

// The layout of the text as offsets into the file's bytes, which differ from the text's after a
// byte-order mark or an invalid UTF-8 sequence (the text holds U+FFFD for it).
void placeInBytes (zavrok::JsonArrayLayout& layout, const juce::MemoryBlock& bytes)
{
    std::vector<size_t> offsets { layout.open };
    for (const auto& element : layout.elements)
    {
        offsets.push_back (element.start);
        offsets.push_back (element.end);
    }
    offsets.push_back (layout.close);

    const auto content = zavrok::platform::withoutByteOrderMark (bytes.getData(), bytes.getSize());
    const auto skipped = (size_t) (content.data - static_cast<const char*> (bytes.getData()));
    const auto inBytes = zavrok::byteOffsetsOfTextOffsets (content.data, content.size, offsets);

    size_t next = 0;
    layout.open = skipped + inBytes[next++];
    for (auto& element : layout.elements)
    {
        element.start = skipped + inBytes[next++];
        element.end = skipped + inBytes[next++];
    }
    layout.close = skipped + inBytes[next];
}

// Takes the entry when it is a pattern the library lists: an object with valid chances and a
// name that is not blank; a blank category becomes "User".
bool takeEntry (const juce::var& entry, PatternData& pattern)
{
    if (! entry.isObject() || validatePatternProbabilities (entry).isNotEmpty())
        return false;

    pattern = PatternData::fromVar (entry);
    if (zavrok::utf8ToString (pattern.name).trim().isEmpty())
        return false;
    if (zavrok::utf8ToString (pattern.section).trim().isEmpty())
        pattern.section = "User";
    return true;
}

StoredList readStoredList()
{
    StoredList list;
    const auto file = getUserPatternsFile();
    if (file == juce::File() || ! file.existsAsFile())
        return list;

    list.outcome = UserPatternsRead::unreadable;
    const auto read = zavrok::platform::readFileCapped (file, maxUserPatternsFileBytes, list.bytes, false);
    if (read == zavrok::platform::ReadOutcome::tooLarge)
    {
        list.problem = fileName + " is larger than " + juce::String ((int) (maxUserPatternsFileBytes >> 20)) + " MB";
        return list;
    }
    if (read != zavrok::platform::ReadOutcome::ok)
    {
        list.problem = fileName + " cannot be read";
        return list;
    }

    juce::var json;
    const auto parsed = zavrok::parseJsonSafely (zavrok::platform::textOfFileBytes (list.bytes), json, list.layout);
    if (parsed.failed())
    {
        list.problem = fileName + " is not valid JSON (" + parsed.getErrorMessage() + ")";
        return list;
    }
    const auto* entries = json.getArray();
    if (entries == nullptr)
    {
        list.problem = fileName + " does not hold a JSON list";
        return list;
    }

    list.outcome = UserPatternsRead::ok;
    list.entries = json;
    placeInBytes (list.layout, list.bytes);
    for (int i = 0; i < entries->size(); ++i)
    {
        const auto& entry = entries->getReference (i);
        PatternData pattern;
        if (! takeEntry (entry, pattern))
            continue;
        if (list.problem.isEmpty())
        {
            if (const auto cut = whatReadingCuts (entry, pattern); cut.isNotEmpty())
            {
                list.outcome = UserPatternsRead::cut;
                list.problem = describeEntry (i, entry) + ": " + cut;
            }
        }
        list.patterns.push_back (std::move (pattern));
        list.positions.push_back (i);
    }
    return list;
}

// The first listed pattern with that name and category (case ignored) as a place in
// `patterns`, or -1.
int findByName (const StoredList& list, const juce::String& name, const juce::String& category, int except = -1)
{
    for (int i = 0; i < (int) list.patterns.size(); ++i)
        if (i != except && list.patterns[(size_t) i].matchesNameAndCategory (name, category))
            return i;
    return -1;
}

// The listed pattern a save of that name and category (trimmed) writes over, as a place in
// `patterns`, or -1: the first with exactly that name and category, else the first that matches
// when case and outer white space are ignored. A file may hold both "Groove" and "groove".
int findSavedUnder (const StoredList& list, const juce::String& name, const juce::String& category)
{
    const auto exactName = name.toStdString(), exactCategory = category.toStdString();
    for (int i = 0; i < (int) list.patterns.size(); ++i)
        if (list.patterns[(size_t) i].name == exactName && list.patterns[(size_t) i].section == exactCategory)
            return i;
    return findByName (list, name, category);
}

// The listed pattern the place names, as a place in `patterns`; -1 with a problem when the file
// no longer holds it, or holds several with its exact name and category none of them at its place.
int findPlace (const StoredList& list, const UserPatternPlace& place, juce::String& problem)
{
    auto isIt = [&] (int i) { return list.patterns[(size_t) i].name == place.name && list.patterns[(size_t) i].section == place.section; };

    int found = -1, alike = 0;
    for (int i = 0; i < (int) list.patterns.size(); ++i)
    {
        if (! isIt (i))
            continue;
        if (list.positions[(size_t) i] == place.position)
            return i;
        found = i;
        ++alike;
    }
    if (alike == 1)
        return found;

    const auto name = "\"" + zavrok::utf8ToString (place.name).trim() + "\"";
    problem = alike == 0 ? name + " is no longer in " + fileName : fileName + " changed since " + name + " was listed";
    return -1;
}

// The entry's members that patterns do not have, kept in a new entry for the same pattern; the
// members both have stay in the old entry's order, the new ones follow.
juce::var keepOtherMembers (const juce::var& old, const juce::var& fresh)
{
    auto* oldObject = old.getDynamicObject();
    auto* freshObject = fresh.getDynamicObject();
    if (oldObject == nullptr || freshObject == nullptr)
        return fresh;

    auto* merged = new juce::DynamicObject();
    juce::var result (merged);
    for (const auto& member : oldObject->getProperties())
    {
        if (! isPatternMember (member.name))
            merged->setProperty (member.name, member.value);
        else if (freshObject->hasProperty (member.name))
            merged->setProperty (member.name, freshObject->getProperty (member.name));
    }
    for (const auto& member : freshObject->getProperties())
        if (! merged->hasProperty (member.name))
            merged->setProperty (member.name, member.value);
    return result;
}

// JSON has no form for infinities and NaN: the writer would put null in their place.
bool holdsNumberJsonCannotWrite (const juce::var& value)
{
    if (value.isDouble())
        return ! std::isfinite ((double) value);
    if (const auto* array = value.getArray())
        return std::any_of (array->begin(), array->end(), holdsNumberJsonCannotWrite);
    if (auto* object = value.getDynamicObject())
        for (const auto& member : object->getProperties())
            if (holdsNumberJsonCannotWrite (member.value))
                return true;
    return false;
}

UserPatternChange refusal (const juce::String& problem) { return { false, problem, -1 }; }

// Why a name and category (trimmed) cannot be stored: blank, or longer than the reader keeps, so
// that the file would read as cut and refuse every later change. Empty when they can.
juce::String whyNotStorable (const juce::String& name, const juce::String& category)
{
    if (name.isEmpty() || category.isEmpty())
        return "a user pattern needs a name and a category";
    const auto limit = juce::String ((int) maxReadNameBytes) + " bytes";
    if (name.getNumBytesAsUTF8() > maxReadNameBytes)
        return "the name is longer than " + limit;
    if (category.getNumBytesAsUTF8() > maxReadNameBytes)
        return "the category is longer than " + limit;
    return {};
}

// Writes the whole array as one line of JSON over the file; the caller holds the lock.
juce::Result writeEntries (const juce::File& file, const juce::var& entries)
{
    // One line, so the CR LF line ending rule has nothing to convert.
    return zavrok::platform::replaceFileAtomically (file, zavrok::jsonText (entries, true, maxDecimalPlaces));
}

// A change of the file: the bytes from `from` to `to` give way to `text`. Every other byte stays,
// so that entries, members, numbers, escapes and white space the change is not about are kept
// exactly as another program or an older version wrote them.
struct Splice
{
    size_t from = 0, to = 0;
    juce::String text;
};

// The entry as one line of JSON for the array's element at `position`; a problem, naming the
// element as the file holds it, when JSON cannot hold the entry (an infinity from another tool's
// member that a changed entry keeps would become null).
juce::String entryText (int position, const juce::var& element, const juce::var& entry, juce::String& text)
{
    if (holdsNumberJsonCannotWrite (entry))
        return describeEntry (position, element) + " holds a number JSON cannot write back";
    text = zavrok::jsonText (entry, true, maxDecimalPlaces);
    return {};
}

// Puts the entry's text in place of the element at `position`.
juce::String replaceElement (const StoredList& list, int position, const juce::var& entry, Splice& splice)
{
    const auto& span = list.layout.elements[(size_t) position];
    splice = { span.start, span.end, {} };
    return entryText (position, list.entries.getArray()->getReference (position), entry, splice.text);
}

// Adds the entry after the last element, with the separator the file uses between its elements
// (a first element's own white space after the comma when it is alone), or into an empty array,
// or as a new file's array.
juce::String appendElement (const StoredList& list, const juce::var& entry, Splice& splice)
{
    const auto& elements = list.layout.elements;
    juce::String text;
    if (const auto problem = entryText ((int) elements.size(), entry, entry, text); problem.isNotEmpty())
        return problem;

    if (list.outcome == UserPatternsRead::missing)
    {
        splice = { 0, 0, "[" + text + "]" };
        return {};
    }
    const auto* bytes = static_cast<const char*> (list.bytes.getData());
    auto between = [bytes] (size_t from, size_t to) { return zavrok::utf8ToString (bytes + from, to - from); };
    if (elements.empty())
        splice = { list.layout.open + 1, list.layout.open + 1, text };
    else if (elements.size() == 1)
        splice = { elements[0].end, elements[0].end, "," + between (list.layout.open + 1, elements[0].start) + text };
    else
    {
        const auto& last = elements.back();
        splice = { last.end, last.end, between (elements[elements.size() - 2].end, last.start) + text };
    }
    return {};
}

// Takes the element at `position` out with one separator: the one before it, or for the first
// element the one after it; a lone element leaves an empty array.
Splice removeElement (const StoredList& list, int position)
{
    const auto& elements = list.layout.elements;
    if (elements.size() == 1)
        return { list.layout.open + 1, list.layout.close, {} };
    if (position == 0)
        return { elements[0].start, elements[1].start, {} };
    return { elements[(size_t) position - 1].end, elements[(size_t) position].end, {} };
}

// Reads the file, lets `change` say which bytes of it change (returning the changed entry's place,
// -1 for none, or a refusal) and writes it back, all under the user's lock. A file that cannot be
// read whole is never written.
template <typename Change>
UserPatternChange changeStoredList (Change&& change)
{
    const auto file = getUserPatternsFile();
    if (file == juce::File())
        return refusal ("there is no per-user folder for " + fileName);
    if (zavrok::platform::createOwnerOnlyFolders (zavrok::platform::userApplicationDataFolder(), file.getParentDirectory()).failed())
        return refusal ("the folder of " + fileName + " cannot be made");

    // Bounded: a stopped or hung instance in another host that keeps the lock gets a refusal,
    // not a frozen window.
    zavrok::platform::NamedLock lock (userPatternsLockName);
    if (! lock.enter())
    {
        if (! lock.isBusy())
            return refusal (fileName + " cannot be locked against other instances: " + lock.getProblem());
        auto busy = refusal (userPatternsBusyMessage);
        busy.busy = true;
        return busy;
    }

    const auto list = readStoredList();
    if (list.problem.isNotEmpty())
        return refusal (list.problem);

    Splice splice;
    UserPatternChange outcome = change (list, splice);
    if (outcome.problem.isNotEmpty())
        return outcome;

    const auto* bytes = static_cast<const char*> (list.bytes.getData());
    juce::MemoryOutputStream text (list.bytes.getSize() + splice.text.getNumBytesAsUTF8());
    text.write (bytes, splice.from);
    text.write (splice.text.toRawUTF8(), splice.text.getNumBytesAsUTF8());
    text.write (bytes + splice.to, list.bytes.getSize() - splice.to);

    if (const auto written = zavrok::platform::replaceFileAtomically (file, text.getData(), text.getDataSize()); written.failed())
        return refusal (fileName + " cannot be written (" + written.getErrorMessage() + ")");
    outcome.written = true;
    return outcome;
}

} // namespace

bool PatternData::matchesNameAndCategory (const juce::String& givenName, const juce::String& category) const
{
    return zavrok::utf8ToString (name).trim().equalsIgnoreCase (givenName)
        && zavrok::utf8ToString (section).trim().equalsIgnoreCase (category.trim());
}

juce::File getUserPatternsFile()
{
    const auto base = zavrok::platform::userApplicationDataFolder();
    if (base == juce::File())
        return {};
    return base.getChildFile ("ZAVROK").getChildFile ("Dravo").getChildFile (fileName);
}

UserPatternsRead readUserPatterns (std::vector<PatternData>& patterns, std::vector<int>* positions)
{
    auto list = readStoredList();
    patterns = std::move (list.patterns);
    if (positions != nullptr)
        *positions = std::move (list.positions);
    return list.outcome;
}

std::vector<PatternData> loadUserPatterns()
{
    std::vector<PatternData> patterns;
    readUserPatterns (patterns);
    return patterns;
}

bool saveUserPatterns (const std::vector<PatternData>& patterns)
{
    const auto file = getUserPatternsFile();
    const auto base = zavrok::platform::userApplicationDataFolder();
    if (file == juce::File() || zavrok::platform::createOwnerOnlyFolders (base, file.getParentDirectory()).failed())
        return false;

    juce::Array<juce::var> entries;
    for (const auto& pattern : patterns)
        entries.add (PatternData::toVar (pattern, true));

    zavrok::platform::NamedLock lock (userPatternsLockName);
    return lock.enter() && writeEntries (file, juce::var (entries)).wasOk();
}

UserPatternChange storeUserPattern (const PatternData& pattern)
{
    const auto name = zavrok::utf8ToString (pattern.name).trim(), category = zavrok::utf8ToString (pattern.section).trim();
    if (const auto problem = whyNotStorable (name, category); problem.isNotEmpty())
        return refusal (problem);

    return changeStoredList ([&] (const StoredList& list, Splice& splice) -> UserPatternChange {
        auto stored = pattern;
        stored.name = name.toStdString();
        stored.section = category.toStdString();
        const auto fresh = PatternData::toVar (stored, true);
        const auto& entries = *list.entries.getArray();

        const int same = findSavedUnder (list, name, category);
        if (same < 0)
        {
            if (const auto problem = appendElement (list, fresh, splice); problem.isNotEmpty())
                return refusal (problem);
            return { false, {}, entries.size() };
        }
        const int position = list.positions[(size_t) same];
        if (const auto problem = replaceElement (list, position, keepOtherMembers (entries.getReference (position), fresh), splice);
            problem.isNotEmpty())
            return refusal (problem);
        return { false, {}, position };
    });
}

UserPatternChange renameUserPattern (const UserPatternPlace& place, const juce::String& newName, const juce::String& newCategory)
{
    const auto name = newName.trim(), category = newCategory.trim();
    if (const auto problem = whyNotStorable (name, category); problem.isNotEmpty())
        return refusal (problem);

    return changeStoredList ([&] (const StoredList& list, Splice& splice) -> UserPatternChange {
        juce::String problem;
        const int renamed = findPlace (list, place, problem);
        if (renamed < 0)
            return refusal (problem);
        if (const int other = findByName (list, name, category, renamed); other >= 0)
            return refusal ("\"" + zavrok::utf8ToString (list.patterns[(size_t) other].name).trim() + "\" in \""
                            + zavrok::utf8ToString (list.patterns[(size_t) other].section).trim() + "\" is saved already");

        const int position = list.positions[(size_t) renamed];
        const auto copy = list.entries.getArray()->getReference (position).getDynamicObject()->clone();
        copy->setProperty ("name", name);
        copy->setProperty ("section", category);
        if (const auto written = replaceElement (list, position, juce::var (copy.get()), splice); written.isNotEmpty())
            return refusal (written);
        return { false, {}, position };
    });
}

UserPatternChange deleteUserPattern (const UserPatternPlace& place)
{
    return changeStoredList ([&] (const StoredList& list, Splice& splice) -> UserPatternChange {
        juce::String problem;
        const int deleted = findPlace (list, place, problem);
        if (deleted < 0)
            return refusal (problem);
        splice = removeElement (list, list.positions[(size_t) deleted]);
        return {};
    });
}

std::optional<juce::String> storedUserPatternName (const juce::String& name, const juce::String& category)
{
    const auto list = readStoredList();
    const int index = findSavedUnder (list, name.trim(), category.trim());
    if (index < 0)
        return {};
    return zavrok::utf8ToString (list.patterns[(size_t) index].name).trim();
}

std::vector<PatternData> loadFactoryPatterns()
{
    const auto text = zavrok::utf8ToString (DravoBinaryData::patterns_json, (size_t) DravoBinaryData::patterns_jsonSize);
    const auto json = zavrok::parseJsonSafely (text);

    std::vector<PatternData> patterns;
    if (const auto* entries = json.getArray())
        for (const auto& entry : *entries)
            patterns.push_back (PatternData::fromVar (entry));
    return patterns;
}
} // namespace Dravo
