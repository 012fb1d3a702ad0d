#include "kit/mcp/McpCanonicalJson.h"

#include "kit/mcp/McpJsonWriter.h"
#include "kit/platform/Sha256.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

bool McpCanonicalJson::hasSameContent (const juce::var& value, const juce::var& canonical)
{
    if (canonical.isInt() || canonical.isInt64())
        return (value.isInt() || value.isInt64()) && (juce::int64) value == (juce::int64) canonical;
    if (canonical.isString())
    {
        if (! value.isString())
            return false;
        const auto a = value.toString(), b = canonical.toString();
        const auto size = McpJsonWriter::byteCount (b);
        return McpJsonWriter::byteCount (a) == size && std::memcmp (a.toRawUTF8(), b.toRawUTF8(), size) == 0;
    }
    if (canonical.isBool())
        return value.isBool() && (bool) value == (bool) canonical;
    if (canonical.isVoid())
        return value.isVoid();

    if (const auto* expected = canonical.getArray())
    {
        const auto* array = value.getArray();
        if (array == nullptr || array->size() != expected->size())
            return false;
        for (int i = 0; i < expected->size(); ++i)
            if (! hasSameContent (array->getReference (i), expected->getReference (i)))
                return false;
        return true;
    }

    if (auto* expected = canonical.getDynamicObject())
    {
        auto* object = value.getDynamicObject();
        if (object == expected)
            return true;
        if (object == nullptr || object->getProperties().size() != expected->getProperties().size())
            return false;
        // Names are unique and as many on both sides, so finding each expected one is enough.
        const auto& members = expected->getProperties();
        for (int i = 0; i < members.size(); ++i)
        {
            const auto* member = object->getProperties().getVarPointer (members.getName (i));
            if (member == nullptr || ! hasSameContent (*member, members.getValueAt (i)))
                return false;
        }
        return true;
    }

    return false;
}

juce::String McpCanonicalJson::contentRevisionOf (const juce::String& canonicalText)
{
    return platform::sha256Hex (canonicalText.toRawUTF8(), McpJsonWriter::byteCount (canonicalText));
}

juce::String McpCanonicalJson::makeSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                             const McpProjectSnapshot* known)
{
    return snapshotOf (project, false, tooLargeText, snapshot, known);
}

juce::String McpCanonicalJson::adoptSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                              const McpProjectSnapshot* known)
{
    return snapshotOf (project, true, tooLargeText, snapshot, known);
}

juce::String McpCanonicalJson::snapshotOf (const juce::var& project, bool adopt, const juce::String& tooLargeText,
                                           McpProjectSnapshot& snapshot, const McpProjectSnapshot* known)
{
    snapshot = {};
    if (known != nullptr && ! known->isEmpty() && hasSameContent (project, known->project))
    {
        snapshot.project = known->project;
        snapshot.json = known->json;
        snapshot.contentRevision = known->contentRevision;
        return {};
    }

    juce::String text;
    switch (adopt ? McpJsonWriter::makeCanonical (project, text) : McpJsonWriter::writeCanonical (project, text))
    {
        case McpJsonWriter::Refusal::none:              break;
        case McpJsonWriter::Refusal::notJson:           return "Project contains a non-JSON value";
        case McpJsonWriter::Refusal::nonFiniteNumber:   return "Project contains a non-finite number";
        case McpJsonWriter::Refusal::unsupportedObject: return "Project contains an unsupported object";
    }

    if (McpJsonWriter::byteCount (text) > maxTextBytes)
        return tooLargeText;

    juce::var canonical;
    if (adopt)
        canonical = project;
    else if (auto error = sanitise (project, canonical); error.isNotEmpty())
        return error;

    snapshot.contentRevision = contentRevisionOf (text);
    snapshot.project = std::move (canonical);
    snapshot.json = std::move (text);
    return {};
}
} // namespace zavrok
