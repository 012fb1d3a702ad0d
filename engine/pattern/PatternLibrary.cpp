#include "engine/pattern/PatternLibrary.h"

#include "engine/pattern/PatternJson.h"
#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/FileReading.h"
#include "kit/platform/SafeJson.h"
#include "kit/platform/UserDataFolder.h"
#include "kit/platform/Utf8Text.h"

#include <DravoBinaryData.h>

namespace Dravo
{
namespace
{
constexpr int maxDecimalPlaces = 15;

bool isLongerThanReadName (const juce::var& value) { return textOfValue (value).getNumBytesAsUTF8() > maxReadNameBytes; }

// True when PatternData::fromVar keeps less of the entry's texts than it holds: a name, category
// or tag cut to maxReadNameBytes, or tags left out beyond maxPatternTags.
bool readCutsTexts (const juce::var& entry, const PatternData& pattern)
{
    if (isLongerThanReadName (entry["name"]) || isLongerThanReadName (entry["section"]))
        return true;
    if (const auto* tags = entry["tags"].getArray())
    {
        if (tags->size() > (int) maxPatternTags && pattern.tags.size() >= maxPatternTags)
            return true;
        for (const auto& tag : *tags)
            if (isLongerThanReadName (tag))
                return true;
    }
    return false;
}

// Appends the entry when it is taken; `cut` is set when a text of a taken entry was cut.
void appendUserEntry (const juce::var& entry, std::vector<PatternData>& patterns, bool& cut)
{
    if (! entry.isObject() || validatePatternProbabilities (entry).isNotEmpty())
        return;

    auto pattern = PatternData::fromVar (entry);
    if (zavrok::utf8ToString (pattern.name).trim().isEmpty())
        return;
    if (zavrok::utf8ToString (pattern.section).trim().isEmpty())
        pattern.section = "User";
    cut = cut || readCutsTexts (entry, pattern);
    patterns.push_back (std::move (pattern));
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
    return base.getChildFile ("ZAVROK").getChildFile ("Dravo").getChildFile ("user_patterns.json");
}

UserPatternsRead readUserPatterns (std::vector<PatternData>& patterns)
{
    patterns.clear();
    const auto file = getUserPatternsFile();
    if (file == juce::File() || ! file.existsAsFile())
        return UserPatternsRead::missing;

    juce::String text;
    if (zavrok::platform::readTextFileCapped (file, maxUserPatternsFileBytes, text, false) != zavrok::platform::ReadOutcome::ok)
        return UserPatternsRead::unreadable;

    const auto json = zavrok::parseJsonSafely (text);
    const auto* entries = json.getArray();
    if (entries == nullptr)
        return UserPatternsRead::unreadable;

    bool cut = false;
    for (const auto& entry : *entries)
        appendUserEntry (entry, patterns, cut);
    return cut ? UserPatternsRead::cut : UserPatternsRead::ok;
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

    // One line, so the CR LF line ending rule has nothing to convert.
    const auto text = juce::JSON::toString (juce::var (entries), true, maxDecimalPlaces);
    return zavrok::platform::replaceFileAtomically (file, text).wasOk();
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
