// The chain JSON ({"sequence": [...]}) and the sections JSON ({"sections": [...]}) of the song.
#include "engine/SongModel.h"

#include "engine/PatternJson.h"
#include "engine/SongJsonKeys.h"
#include "kit/platform/SafeJson.h"

#include <cmath>

namespace SongMode
{
namespace
{
const char* const invalidSyntax = "Invalid JSON syntax.";
const char* const rootNotObject = "Root JSON must be an object.";
const char* const objectUnreadable = "Failed to parse object.";
const char* const patternRepeatInvalid = "Pattern repeatCount must be an integer from 1 to 8.";

constexpr int maxDecimalPlaces = 15;

// A missing key reads as void or undefined; both count as absent.
bool isAbsent (const juce::var& value) { return value.isVoid() || value.isUndefined(); }

// Parses the text and checks that its top level is an object with properties.
bool readRootObject (const juce::String& text, juce::var& root, juce::String& error)
{
    // Unparsable text and scalar roots both report a syntax error; only an array root gets the
    // distinct not-an-object message.
    if (zavrok::parseJsonSafely (text, root).failed() || ! (root.isObject() || root.isArray()))
    {
        error = invalidSyntax;
        return false;
    }
    if (root.isArray())
    {
        error = rootNotObject;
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
                   juce::String& error)
{
    // Entries past the cap are dropped silently rather than reported. The first bad entry stops
    // the read with the patterns already pushed left in the vector, so the callers use local
    // containers and discard them.
    for (int i = 0; i < juce::jmin (entries.size(), maxChainPatterns); ++i)
    {
        const auto& entry = entries.getReference (i);
        if (entry.getDynamicObject() == nullptr)
        {
            error = notObjectError;
            return false;
        }

        int repeat = 1;
        // repeat is only validated here; PatternData::fromVar reads the entry again itself.
        if (! Dravo::readRepeatCount (entry[Keys::repeatCount], repeat))
        {
            error = patternRepeatInvalid;
            return false;
        }

        // A non-empty string from the probability check is the error text.
        if (auto chanceError = Dravo::validatePatternProbabilities (entry); chanceError.isNotEmpty())
        {
            error = chanceError;
            return false;
        }

        patterns.push_back (Dravo::PatternData::fromVar (entry));
    }
    return true;
}

int readSpeed (const juce::var& value)
{
    // An absent speed gives the default index, but NaN gives 0. Other values are rounded and
    // clamped, so 2.6 becomes 3 and -5 becomes 0.
    if (isAbsent (value))
        return defaultSpeedIndex;
    const double speed = (double) value;
    if (std::isnan (speed))
        return 0;
    return (int) juce::jlimit (0.0, (double) maxSpeedIndex, std::round (speed));
}

float readPercent (const juce::var& value)
{
    if (isAbsent (value))
        return 0.0f;
    // JSON holds percentages that are stored as 0..1, so 50 reads as 0.5 and 150 clamps to 1;
    // absent or NaN reads as 0.
    const float amount = (float) (double) value / 100.0f;
    return std::isnan (amount) ? 0.0f : juce::jlimit (0.0f, 1.0f, amount);
}

bool readSection (const juce::var& entry, int position, Section& section, juce::String& error)
{
    if (! entry.isObject())
    {
        error = "Sections array must contain objects.";
        return false;
    }
    if (entry.getDynamicObject() == nullptr)
    {
        error = "Failed to parse section object.";
        return false;
    }

    if (! Dravo::readRepeatCount (entry[Keys::repeatCount], section.repeatCount))
    {
        error = "Section repeatCount must be an integer from 1 to 8.";
        return false;
    }

    section.name = Dravo::textOfValue (entry[Keys::name]).trim();
    // A blank or whitespace-only name becomes "Section N" with N counted from 1, since the caller
    // passes i + 1.
    if (section.name.isEmpty())
        section.name = "Section " + juce::String (position);

    section.speed = readSpeed (entry[Keys::speed]);
    section.humanize = readPercent (entry[Keys::humanize]);
    section.drift = readPercent (entry[Keys::drift]);
    section.chaos = readPercent (entry[Keys::chaos]);

    // A section without a sequence array is an error, not an empty chain.
    const auto* sequence = entry[Keys::sequence].getArray();
    if (sequence == nullptr)
    {
        error = "Section sequence must be an array.";
        return false;
    }
    return readPatterns (*sequence, "Section sequence must contain pattern objects.", section.sequence.patterns, error);
}

juce::var patternArray (const SongChain& chain, bool includeNoteLayers)
{
    juce::Array<juce::var> patterns;
    for (const auto& pattern : chain.patterns)
        patterns.add (Dravo::PatternData::toVar (pattern, includeNoteLayers));
    return patterns;
}

juce::var sectionObject (const Section& section, bool includeNoteLayers)
{
    auto result = sectionSettingsObject (section);
    result.getDynamicObject()->setProperty (Keys::sequence, patternArray (section.sequence, includeNoteLayers));
    return result;
}
} // namespace

juce::var sectionSettingsObject (const Section& section)
{
    auto* object = new juce::DynamicObject();
    juce::var result (object);
    object->setProperty (Keys::name, section.name);
    // repeatCount is written only when it differs from 1.
    if (section.repeatCount != 1)
        object->setProperty (Keys::repeatCount, section.repeatCount);
    // The speed is clamped on write, so an out-of-range value in memory still produces a readable
    // file.
    object->setProperty (Keys::speed, juce::jlimit (0, maxSpeedIndex, section.speed));
    object->setProperty (Keys::humanize, toPercent (section.humanize));
    object->setProperty (Keys::drift, toPercent (section.drift));
    object->setProperty (Keys::chaos, toPercent (section.chaos));
    return result;
}

juce::String SongChain::toJson() const
{
    auto* object = new juce::DynamicObject();
    juce::var root (object);
    object->setProperty (Keys::sequence, patternArray (*this, true));
    // A chain always includes its note layers. The false argument asks for multi-line output, and
    // numbers keep up to 15 decimal places.
    return juce::JSON::toString (root, false, maxDecimalPlaces);
}

juce::String SectionedProject::toJson (bool includeNoteLayers) const
{
    auto* object = new juce::DynamicObject();
    juce::var root (object);
    object->setProperty (Keys::activeSectionIndex, activeSectionIndex);
    // Any mode other than advanceSections is written as "loopSection".
    object->setProperty (Keys::sectionPlaybackMode, sectionPlaybackMode == advanceSections ? "advanceSections" : "loopSection");

    juce::Array<juce::var> sectionObjects;
    for (const auto& section : sections)
        sectionObjects.add (sectionObject (section, includeNoteLayers));
    object->setProperty (Keys::sections, sectionObjects);

    return juce::JSON::toString (root, false, maxDecimalPlaces);
}

bool parseSectionPlaybackMode (const juce::var& value, int& mode)
{
    // An absent mode means loopSection. A non-string or an unknown string fails and leaves mode
    // unchanged.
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

bool parseSongChain (SongChain& out, const juce::String& text, juce::String& error)
{
    juce::var root;
    if (! readRootObject (text, root, error))
        return false;

    const auto* sequence = root[Keys::sequence].getArray();
    if (sequence == nullptr)
    {
        error = "Missing or invalid 'sequence' array.";
        return false;
    }

    // Parsed into a local chain so that out is assigned only on success and stays untouched on
    // failure.
    SongChain chain;
    if (! readPatterns (*sequence, "Sequence array must contain full pattern objects.", chain.patterns, error))
        return false;

    out = std::move (chain);
    return true;
}

bool parseSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error)
{
    juce::var root;
    if (! readRootObject (text, root, error))
        return false;
    return readSectionedProject (out, root, error);
}

bool readSectionedProject (SectionedProject& out, const juce::var& root, juce::String& error)
{
    SectionedProject project;
    if (! parseSectionPlaybackMode (root[Keys::sectionPlaybackMode], project.sectionPlaybackMode))
    {
        error = "Unknown sectionPlaybackMode.";
        return false;
    }

    const auto* sections = root[Keys::sections].getArray();
    if (sections == nullptr)
    {
        error = "Missing or invalid 'sections' array.";
        return false;
    }

    // The first invalid section aborts the whole read, and out stays as it was.
    for (int i = 0; i < sections->size(); ++i)
    {
        Section section;
        if (! readSection (sections->getReference (i), i + 1, section, error))
            return false;
        project.sections.push_back (std::move (section));
    }

    const auto index = root[Keys::activeSectionIndex];
    // An absent index reads as 0, and any other value is taken as given; normalise then runs on
    // the whole project before it is moved into out.
    project.activeSectionIndex = isAbsent (index) ? 0 : Dravo::intOfValue (index);
    project.normalise();

    out = std::move (project);
    return true;
}
} // namespace SongMode
