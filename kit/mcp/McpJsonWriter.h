#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// Writes a juce::var as JUCE's multi-line JSON layout (juce::JSON::toString with all-on-one-line
// false): two spaces of indent per level, "key": value, members in the order the object holds
// them, "\r\n" after every opening bracket and member, "[]" for an empty array and "{" "\r\n"
// indent "}" for an empty object. Characters outside printable ASCII are written as \uXXXX
// (lower-case hexadecimal, surrogate pairs above U+FFFF), so the text is pure ASCII.
// Where JUCE 7 would write text that is not JSON, this writer stays valid: U+0007 is \u0007
// (JUCE writes \a), and non-finite numbers, undefined values, methods, binary data and objects
// that are not juce::DynamicObjects are written as null. Any thread; recursion is as deep as
// the value.
class McpJsonWriter
{
public:
    static juce::String toMultiLineText (const juce::var& value);

private:
    static void write (juce::MemoryOutputStream& out, const juce::var& value, int indent);
    static void writeArray (juce::MemoryOutputStream& out, const juce::Array<juce::var>& array, int indent);
    static void writeObject (juce::MemoryOutputStream& out, juce::DynamicObject& object, int indent);
    static void writeString (juce::MemoryOutputStream& out, const juce::String& text);
    static void writeNumber (juce::MemoryOutputStream& out, const juce::var& value);
};
} // namespace zavrok
