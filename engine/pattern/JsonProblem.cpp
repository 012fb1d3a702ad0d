/*
 * Builds the location and value parts of a JSON reading failure and joins them to a reader's
 * message. The failing reader records the refused value with setValue or setValueAt. Each
 * enclosing reader then calls prependKey or prependIndex as the failure returns upward, so the
 * path grows from the leaf to the root. describe formats the path, the value and the detail into
 * one sentence.
 */
#include "engine/pattern/JsonProblem.h"

namespace Dravo
{
namespace
{
constexpr int maxShownCharacters = 40;

bool isPlainKey (const juce::String& key)
{
    // A key that starts with a digit or holds any other character is written in brackets as a JSON
    // string, so 1st becomes ["1st"].
    return key.isNotEmpty() && key.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
        && ! juce::CharacterFunctions::isDigit (key[0]);
}

juce::String joined (const juce::String& head, const juce::String& tail)
{
    // No dot goes before an index or at the end. Joining "sections" with "[1].sequence" gives
    // "sections[1].sequence".
    if (tail.isEmpty() || tail.startsWithChar ('['))
        return head + tail;
    return head + "." + tail;
}
} // namespace

void JsonProblem::prependKey (const juce::String& key)
{
    // Keys longer than 40 characters are cut and given "...". Plainness is judged on the full key,
    // while the cut text is the one shown.
    const auto shown = key.length() > maxShownCharacters ? key.substring (0, maxShownCharacters) + "..." : key;
    path = isPlainKey (key) ? joined (shown, path) : joined ("[" + juce::JSON::toString (shown) + "]", path);
}

void JsonProblem::prependIndex (int index) { path = joined ("[" + juce::String (index) + "]", path); }

void JsonProblem::setValue (const juce::var& refused)
{
    missing = false;

    // Containers are only named: the whole text of a large one would bury the message.
    if (refused.isVoid() || refused.isUndefined())
        value = "null";
    else if (refused.isArray())
        value = "[...]";
    else if (refused.isObject())
        value = "{...}";
    else if (refused.isString())
    {
        const auto text = refused.toString();
        if (text.length() <= maxShownCharacters)
            value = juce::JSON::toString (text);
        else
            value = juce::JSON::toString (text.substring (0, maxShownCharacters)).dropLastCharacters (1) + "...\"";
    }
    else
        value = juce::JSON::toString (refused, true);
}

void JsonProblem::setValueAt (const juce::var& object, const juce::Identifier& key)
{
    auto* dynamicObject = object.getDynamicObject();
    const auto* held = dynamicObject != nullptr ? dynamicObject->getProperties().getVarPointer (key) : nullptr;
    if (held != nullptr)
        setValue (*held);
    else
    {
        missing = true;
        // Clears any earlier value so describe prints "is missing" rather than a stale value.
        value = {};
    }
    prependKey (key.toString());
}

juce::String JsonProblem::describe (const juce::String& message) const
{
    juce::String where;
    if (path.isNotEmpty())
        where = path + (missing ? " is missing" : " is " + value);
    else if (! missing && value.isNotEmpty())
        where = "The text is " + value;

    if (detail.isNotEmpty())
        where += (where.isEmpty() ? "" : "; ") + detail;

    if (where.isEmpty())
        return message;
    // A period is added only when the text does not already end in one, so a detail that closes a
    // sentence is not given two.
    return message + " " + where + (where.endsWithChar ('.') ? "" : ".");
}
} // namespace Dravo
