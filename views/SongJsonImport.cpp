#include "views/SongJsonImport.h"

#include "engine/pattern/PatternJson.h"
#include "engine/song/SongJsonKeys.h"
#include "kit/platform/JsonWriting.h"
#include "kit/platform/SafeJson.h"

namespace
{
const juce::Identifier sectionKey { "section" };

constexpr juce::juce_wchar byteOrderMark = 0xfeff;

// The text within the size bound, parsed with the bounded reader; void when it is too large, does
// not parse or is the JSON value null.
juce::var parseBounded (const juce::String& text)
{
    if (text.getNumBytesAsUTF8() > maxSongJsonBytes)
        return {};
    return zavrok::parseJsonSafely (text);
}

// True for a text that holds one JSON value other than an object, array or null (a number, a
// string, true or false). JUCE's reader takes only an object or an array at the top, so such a
// text fails to parse, yet it is valid JSON whose root is simply not an object.
bool isSingleScalarValue (const juce::String& text)
{
    const auto wrapped = zavrok::parseJsonSafely ("[" + text + "\n]");
    const auto* values = wrapped.getArray();
    return values != nullptr && values->size() == 1 && ! values->getReference (0).isVoid() && ! values->getReference (0).isObject()
        && ! values->getReference (0).isArray();
}

SongJsonReading refusal (const juce::String& message)
{
    SongJsonReading reading;
    reading.error = message;
    return reading;
}

juce::String nameOf (const juce::var& root) { return Dravo::nameOfValue (root[sectionKey]).trim(); }

bool hasKey (const juce::var& root, const juce::Identifier& key) { return root.getDynamicObject()->hasProperty (key); }
} // namespace

juce::String withoutByteOrderMark (const juce::String& text) { return text[0] == byteOrderMark ? text.substring (1) : text; }

SongJsonReading readSongJson (const juce::String& typed)
{
    const auto text = withoutByteOrderMark (typed);
    const auto root = parseBounded (text);
    if (root.isVoid())
    {
        const bool readable = text.getNumBytesAsUTF8() <= maxSongJsonBytes && isSingleScalarValue (text);
        return refusal (readable ? "Root JSON must be an object." : "Invalid JSON syntax.");
    }
    if (root.getDynamicObject() == nullptr)
        return refusal ("Root JSON must be an object.");

    SongJsonReading reading;
    juce::String error;
    if (hasKey (root, SongMode::Keys::sections))
    {
        if (! SongMode::readSectionedProject (reading.project, root, error))
            return refusal ("Project Error: " + error);
        reading.kind = SongJsonReading::Kind::project;
        return reading;
    }

    reading.name = nameOf (root);
    if (hasKey (root, SongMode::Keys::sequence))
    {
        if (! SongMode::parseSongChain (reading.chain, text, error))
            return refusal ("Sequence Error: " + error);
        reading.kind = SongJsonReading::Kind::chain;
        return reading;
    }

    // Any other object is one pattern: the pattern reader never fails and leaves out what it
    // cannot use, so only the chances can refuse it.
    if (const auto chanceError = Dravo::validatePatternProbabilities (root); chanceError.isNotEmpty())
        return refusal (chanceError);
    reading.pattern = Dravo::PatternData::fromVar (root);
    reading.kind = SongJsonReading::Kind::pattern;
    return reading;
}

bool isRecognisedSongJson (const juce::String& pasted)
{
    const auto text = withoutByteOrderMark (pasted);
    const auto root = parseBounded (text);
    if (root.getDynamicObject() == nullptr)
        return false;

    juce::String error;
    if (hasKey (root, SongMode::Keys::sections))
    {
        // The reader gives every song a first section; the text itself must hold one.
        const auto* sections = root[SongMode::Keys::sections].getArray();
        SongMode::SectionedProject project;
        return sections != nullptr && ! sections->isEmpty() && SongMode::readSectionedProject (project, root, error);
    }
    if (hasKey (root, SongMode::Keys::sequence))
    {
        SongMode::SongChain chain;
        return SongMode::parseSongChain (chain, text, error) && ! chain.patterns.empty();
    }
    return root[SongMode::Keys::instruments].getDynamicObject() != nullptr && Dravo::validatePatternProbabilities (root).isEmpty()
        && ! Dravo::PatternData::fromVar (root).instruments.empty();
}

juce::String withLineFeedEndings (const juce::String& text)
{
    if (! text.containsChar ('\r'))
        return text;

    juce::MemoryOutputStream out ((size_t) text.getNumBytesAsUTF8());
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c == '\r' && p[1] == '\n')
            continue;
        out.appendUTF8Char (c);
    }
    return out.toUTF8();
}

int longestLine (const juce::String& text)
{
    int longest = 0, line = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        line = (c == '\n' || c == '\r') ? 0 : line + 1;
        longest = juce::jmax (longest, line);
    }
    return longest;
}

juce::String pastedTextForField (const juce::String& pasted)
{
    const auto text = withLineFeedEndings (pasted);
    if (longestLine (text) <= maxLineCharacters)
        return text;

    const auto value = parseBounded (withoutByteOrderMark (text));
    if (value.isVoid())
        return {};
    const auto onLines = withLineFeedEndings (zavrok::jsonText (value, false, 15));
    return longestLine (onLines) <= maxLineCharacters ? onLines : juce::String();
}

juce::String longLineRefusal()
{
    return "Not added: a line of the text would be longer than " + juce::String (maxLineCharacters) + " characters.";
}

juce::String panelSizeRefusal()
{
    return "Not added: the text would be longer than " + juce::String (maxPanelTextCharacters) + " characters.";
}
