#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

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
    // An object whose text this writer has already made at indent 0 (a snapshot's canonical
    // text). Wherever that very object turns up again, the text is copied in, indented to its
    // depth, instead of being written anew: the bridge's answers carry projects of a megabyte.
    struct KnownText
    {
        const juce::DynamicObject* object = nullptr;
        juce::String text;
    };

    // What stops a canonical text (see writeCanonical).
    enum class Refusal
    {
        none,
        notJson, // undefined, a method or binary data
        nonFiniteNumber,
        unsupportedObject // an object that is not a juce::DynamicObject
    };

    static juce::String toMultiLineText (const juce::var& value);
    static juce::String toMultiLineText (const juce::var& value, const std::vector<KnownText>& known);

    // The same text written into `bytes` from its start (without a terminating zero), which keep
    // their size for the next text; gives the number of bytes written.
    static size_t writeMultiLine (const juce::var& value, const std::vector<KnownText>& known, std::vector<char>& bytes);

    // The canonical text of the value without building the canonical value: each object's
    // members sorted by code point, whole floating-point numbers in the 64-bit range written as
    // integers (-0.0 as 0), other numbers as they are. The first refusal met in that order (depth
    // first, members sorted) ends the text, which is then empty.
    static Refusal writeCanonical (const juce::var& value, juce::String& text);

    // The same, and the value itself is put into the canonical form on the way: its objects'
    // members reordered, its whole floating-point numbers replaced by integers. For a tree that
    // the caller holds alone; after a refusal it may be partly reordered.
    static Refusal makeCanonical (const juce::var& value, juce::String& text);

    // The bytes a juce::String holds: the size of its UTF-8 as it is written to a file or hashed.
    // juce::String::getNumBytesAsUTF8 decodes every character to count them, a millisecond for a
    // large project's text.
    static size_t byteCount (const juce::String& text) { return std::strlen (text.toRawUTF8()); }
};
} // namespace zavrok
