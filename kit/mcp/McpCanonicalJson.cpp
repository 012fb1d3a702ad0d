/*
 * Turns a project var into a canonical tree, canonical text and a content revision. snapshotOf
 * reuses a known snapshot outright when the project has its content; otherwise it writes canonical
 * text through McpJsonWriter, refuses text above maxTextBytes, hashes the text with SHA-256 for
 * the revision and builds the tree. The tree comes from sanitiseSharing, which recurses through
 * arrays and objects, turns whole doubles into 64-bit integers and, given a reference tree, reuses
 * the reference's subtrees wherever content is unchanged. hasSameContent is the content comparison
 * behind both kinds of reuse.
 */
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
    // No reference is given, so nothing is reused and the sameness flag is discarded.
    bool same = false;
    return sanitiseSharing (value, nullptr, canonical, same);
}

juce::String McpCanonicalJson::sanitiseSharing (const juce::var& value, const juce::var* reference, juce::var& canonical, bool& same)
{
    // The outputs are reset first, so after an error canonical is void and same is false.
    canonical = juce::var();
    same = false;

    // Values JSON cannot hold are refused before the type tests below could treat them as scalars.
    if (value.isUndefined() || value.isBinaryData() || value.isMethod())
        return "Project contains a non-JSON value";
    if (value.isDouble())
    {
        if (auto error = sanitiseNumber (static_cast<double> (value), canonical); error.isNotEmpty())
            return error;
    }
    else if (auto* array = value.getArray())
        return sanitiseArray (*array, reference, canonical, same);
    else if (value.isObject())
    {
        if (auto* object = value.getDynamicObject())
            return sanitiseObject (*object, reference, canonical, same);
        return "Project contains an unsupported object";
    }
    else
        canonical = value;

    // Scalars are compared after conversion, so a double 3.0 against a reference integer 3 counts
    // as the same.
    same = reference != nullptr && hasSameContent (canonical, *reference);
    return {};
}

juce::String McpCanonicalJson::sanitiseNumber (double number, juce::var& canonical)
{
    if (! std::isfinite (number))
        return "Project contains a non-finite number";

    // 2^63 is exact as a double; whole numbers from -2^63 up to, but not including, 2^63 fit an
    // int64, so the cast is defined. Example: 5.0 becomes the integer 5, while 5.5 and 1e19 stay
    // doubles.
    constexpr double twoToThe63 = 9223372036854775808.0;
    if (std::trunc (number) == number && number >= -twoToThe63 && number < twoToThe63)
        canonical = (juce::int64) number;
    else
        canonical = number;
    return {};
}

// While every element so far has the reference's content, nothing is built; at the first that
// differs, the new array starts with the reference's own elements before it.
juce::String McpCanonicalJson::sanitiseArray (const juce::Array<juce::var>& array, const juce::var* reference, juce::var& canonical,
                                              bool& same)
{
    const auto* referenceArray = reference != nullptr ? reference->getArray() : nullptr;
    // Reuse needs a reference array of equal length; otherwise building starts at once, with no
    // reference elements copied.
    bool allSame = referenceArray != nullptr && referenceArray->size() == array.size();
    juce::Array<juce::var> elements;

    const auto startBuilding = [&] (int upTo) {
        elements.ensureStorageAllocated (array.size());
        for (int i = 0; i < upTo; ++i)
            elements.add (referenceArray->getReference (i));
    };
    if (! allSame)
        startBuilding (0);

    for (int i = 0; i < array.size(); ++i)
    {
        // A reference element is offered by index even when the lengths differ, so an unchanged
        // element still takes the reference's var.
        const auto* referenceElement
            = referenceArray != nullptr && i < referenceArray->size() ? &referenceArray->getReference (i) : nullptr;
        juce::var clean;
        bool elementSame = false;
        if (auto error = sanitiseSharing (array.getReference (i), referenceElement, clean, elementSame); error.isNotEmpty())
            return error;

        if (allSame && ! elementSame)
        {
            allSame = false;
            // Example: with reference [1,2,3] and input [1,9,3], the switch at index 1 copies the
            // reference's 1, then adds the clean 9, then the reference's 3.
            startBuilding (i);
        }
        if (! allSame)
            elements.add (elementSame ? *referenceElement : clean);
    }

    same = allSame;
    // When every element matched, the reference var itself is the result and no new array is made.
    canonical = allSame ? *reference : juce::var (std::move (elements));
    return {};
}

juce::String McpCanonicalJson::sanitiseObject (juce::DynamicObject& object, const juce::var* reference, juce::var& canonical, bool& same)
{
    // The members themselves are sorted, not copies of their names: a copied identifier costs an
    // atomic count, and a song has thousands of members.
    const auto& properties = object.getProperties();
    std::vector<const juce::NamedValueSet::NamedValue*> members;
    members.reserve ((size_t) properties.size());
    for (const auto& member : properties)
        members.push_back (&member);

    // Sorted by comparing the names' characters, so the rebuilt object holds its members in name
    // order whatever the input's order.
    std::sort (members.begin(), members.end(),
               [] (const auto* a, const auto* b) { return a->name.getCharPointer().compare (b->name.getCharPointer()) < 0; });

    auto* referenceObject = reference != nullptr ? reference->getDynamicObject() : nullptr;
    // As with arrays, reuse needs an equal member count; the lookup by name below then decides
    // member by member.
    bool allSame = referenceObject != nullptr && referenceObject->getProperties().size() == properties.size();
    std::unique_ptr<juce::DynamicObject> result;

    const auto startBuilding = [&] (size_t upTo) {
        result = std::make_unique<juce::DynamicObject>();
        for (size_t i = 0; i < upTo; ++i)
            result->setProperty (members[i]->name, referenceObject->getProperty (members[i]->name));
    };
    if (! allSame)
        startBuilding (0);

    for (size_t i = 0; i < members.size(); ++i)
    {
        const auto& name = members[i]->name;
        const auto* referenceMember = referenceObject != nullptr ? referenceObject->getProperties().getVarPointer (name) : nullptr;
        juce::var clean;
        bool memberSame = false;
        if (auto error = sanitiseSharing (members[i]->value, referenceMember, clean, memberSame); error.isNotEmpty())
            return error;

        if (allSame && ! memberSame)
        {
            allSame = false;
            startBuilding (i);
        }
        if (! allSame)
            result->setProperty (name, memberSame ? *referenceMember : clean);
    }

    same = allSame;
    // The new object is released into the var, which takes ownership of it.
    canonical = allSame ? *reference : juce::var (result.release());
    return {};
}

// Compares typed content: integers of either width compare as int64, strings by their UTF-8 bytes,
// booleans and voids by kind and value, arrays by position and objects by name. A canonical double
// matches nothing, so subtrees holding doubles are rebuilt rather than reused.
bool McpCanonicalJson::hasSameContent (const juce::var& value, const juce::var& canonical)
{
    if (canonical.isInt() || canonical.isInt64())
        return (value.isInt() || value.isInt64()) && (juce::int64) value == (juce::int64) canonical;
    if (canonical.isString())
    {
        if (! value.isString())
            return false;
        const auto a = value.toString(), b = canonical.toString();
        // The byte lengths are compared before the bytes, so a string that is a prefix of the
        // other never matches.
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
        // The very same object is equal without walking its members.
        if (object == expected)
            return true;
        if (object == nullptr || object->getProperties().size() != expected->getProperties().size())
            return false;
        // Names are unique and as many on both sides, so finding each expected one is enough.
        for (const auto& expectedMember : expected->getProperties())
        {
            const auto* member = object->getProperties().getVarPointer (expectedMember.name);
            if (member == nullptr || ! hasSameContent (*member, expectedMember.value))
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
    // A project whose content equals a non-empty known snapshot takes that snapshot's tree, text
    // and revision, skipping writing, size checking and hashing.
    if (known != nullptr && ! known->isEmpty() && hasSameContent (project, known->project))
    {
        snapshot.project = known->project;
        snapshot.json = known->json;
        snapshot.contentRevision = known->contentRevision;
        return {};
    }

    juce::String text;
    // adopt selects makeCanonical and, below, takes the project var itself as the tree; otherwise
    // writeCanonical runs and the tree is sanitised against the known snapshot.
    switch (adopt ? McpJsonWriter::makeCanonical (project, text) : McpJsonWriter::writeCanonical (project, text))
    {
    case McpJsonWriter::Refusal::none:
        break;
    case McpJsonWriter::Refusal::notJson:
        return "Project contains a non-JSON value";
    case McpJsonWriter::Refusal::nonFiniteNumber:
        return "Project contains a non-finite number";
    case McpJsonWriter::Refusal::unsupportedObject:
        return "Project contains an unsupported object";
    }

    // The limit applies to the canonical text and is checked before any tree is built.
    if (McpJsonWriter::byteCount (text) > maxTextBytes)
        return tooLargeText;

    // An export that differs from the snapshot held in a few places shares its other subtrees.
    juce::var canonical;
    bool same = false;
    if (adopt)
        canonical = project;
    else if (auto error = sanitiseSharing (project, known != nullptr && ! known->isEmpty() ? &known->project : nullptr, canonical, same);
             error.isNotEmpty())
        return error;

    // The revision is taken from the text before the text is moved into the snapshot.
    snapshot.contentRevision = contentRevisionOf (text);
    snapshot.project = std::move (canonical);
    snapshot.json = std::move (text);
    return {};
}
} // namespace zavrok
