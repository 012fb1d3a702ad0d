#include "kit/platform/SafeJson.h"

namespace zavrok
{
int jsonNestingDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }

        if (c == '"') inString = true;
        else if (c == '[' || c == '{') deepest = juce::jmax (deepest, ++depth);
        else if (c == ']' || c == '}') depth = juce::jmax (0, depth - 1);
    }

    return deepest;
}

juce::Result parseJsonSafely (const juce::String& text, juce::var& result)
{
    result = juce::var();
    if (text.trim().isEmpty())
        return juce::Result::fail ("JSON text is empty");
    if (jsonNestingDepth (text) > maxJsonDepth)
        return juce::Result::fail ("JSON is nested too deeply");

    auto parsed = juce::JSON::parse (text, result);
    if (parsed.failed())
        result = juce::var();
    return parsed;
}

juce::var parseJsonSafely (const juce::String& text)
{
    juce::var result;
    if (parseJsonSafely (text, result).failed())
        return {};
    return result;
}
} // namespace zavrok
