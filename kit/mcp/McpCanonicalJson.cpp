#include "kit/mcp/McpCanonicalJson.h"

#include "kit/mcp/McpJsonWriter.h"

#include <juce_cryptography/juce_cryptography.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>

namespace zavrok
{
juce::String McpCanonicalJson::sanitise (const juce::var& value, juce::var& canonical)
{
    canonical = juce::var();

    if (value.isUndefined() || value.isBinaryData() || value.isMethod())
        return "Project contains a non-JSON value";
    if (value.isDouble())
        return sanitiseNumber (static_cast<double> (value), canonical);
    if (auto* array = value.getArray())
        return sanitiseArray (*array, canonical);
    if (value.isObject())
    {
        if (auto* object = value.getDynamicObject())
            return sanitiseObject (*object, canonical);
        return "Project contains an unsupported object";
    }

    canonical = value;
    return {};
}

juce::String McpCanonicalJson::sanitiseNumber (double number, juce::var& canonical)
{
    if (! std::isfinite (number))
        return "Project contains a non-finite number";

    constexpr double twoToThe63 = 9223372036854775808.0;
    if (std::trunc (number) == number && number >= -twoToThe63 && number < twoToThe63)
        canonical = (juce::int64) number;
    else
        canonical = number;
    return {};
}

juce::String McpCanonicalJson::sanitiseArray (const juce::Array<juce::var>& array, juce::var& canonical)
{
    juce::Array<juce::var> elements;
    elements.ensureStorageAllocated (array.size());

    for (const auto& element : array)
    {
        juce::var clean;
        if (auto error = sanitise (element, clean); error.isNotEmpty())
            return error;
        elements.add (clean);
    }

    canonical = std::move (elements);
    return {};
}

juce::String McpCanonicalJson::sanitiseObject (juce::DynamicObject& object, juce::var& canonical)
{
    const auto& properties = object.getProperties();
    std::vector<juce::Identifier> names;
    names.reserve ((size_t) properties.size());
    for (int i = 0; i < properties.size(); ++i)
        names.push_back (properties.getName (i));

    std::sort (names.begin(), names.end(), [] (const juce::Identifier& a, const juce::Identifier& b)
               { return a.toString().compare (b.toString()) < 0; });

    auto result = std::make_unique<juce::DynamicObject>();
    for (const auto& name : names)
    {
        juce::var clean;
        if (auto error = sanitise (properties[name], clean); error.isNotEmpty())
            return error;
        result->setProperty (name, clean);
    }

    canonical = result.release();
    return {};
}

juce::String McpCanonicalJson::contentRevisionOf (const juce::String& canonicalText)
{
    // A tick exports and hashes the same project several times (before the operation, after an
    // apply, for the presence file), and SHA-256 of a large project costs milliseconds each time:
    // the last few texts are remembered, compared byte for byte, with their revisions. The texts
    // are shared with the snapshots that hold them, so this keeps little memory of its own.
    struct Remembered
    {
        juce::String text, revision;
    };
    static std::mutex mutex;
    static std::array<Remembered, 4> recent;
    static size_t next = 0;

    const auto* bytes = canonicalText.toRawUTF8();
    const auto size = canonicalText.getNumBytesAsUTF8();
    {
        const std::lock_guard<std::mutex> guard (mutex);
        for (const auto& entry : recent)
            if (entry.revision.isNotEmpty() && entry.text.getNumBytesAsUTF8() == size && std::memcmp (entry.text.toRawUTF8(), bytes, size) == 0)
                return entry.revision;
    }

    const juce::SHA256 digest (bytes, size);
    const auto revision = digest.toHexString().toLowerCase();

    const std::lock_guard<std::mutex> guard (mutex);
    recent[next++ % recent.size()] = { canonicalText, revision };
    return revision;
}

juce::String McpCanonicalJson::makeSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot)
{
    snapshot = {};
    juce::var canonical;
    if (auto error = sanitise (project, canonical); error.isNotEmpty())
        return error;

    auto text = McpJsonWriter::toMultiLineText (canonical);
    if (text.getNumBytesAsUTF8() > maxTextBytes)
        return tooLargeText;

    snapshot.contentRevision = contentRevisionOf (text);
    snapshot.project = std::move (canonical);
    snapshot.json = std::move (text);
    return {};
}
} // namespace zavrok
