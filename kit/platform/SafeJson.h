#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zavrok
{
// juce::JSON::parse recurses once per nesting level with no limit, so a text of a few hundred
// thousand '[' overflows the stack, and its number reader overflows on long integers and
// exponents. Text from outside goes through this reader instead. It accepts exactly what
// juce::JSON::parse accepts and gives the same value, fails with the same "line:column: error:"
// text, and differs only where JUCE itself breaks:
// - nesting deeper than maxJsonDepth fails with jsonNestedTooDeeplyMessage, never recursing further;
// - a text whose members have more than maxJsonMemberNames different names fails with
//   jsonTooManyNamesMessage as soon as the name after the last one allowed is read: every name
//   becomes a juce::Identifier, which JUCE keeps in one sorted array that grows by insertion, so
//   that hundreds of thousands of them would cost seconds. No file or state of this system comes
//   near it (they use a few dozen names);
// - objects are built in time that grows with their size, where JUCE's search per member makes
//   an object of n members cost n * n; the result is the same (members in the order of their
//   first appearance, a repeated name with its later value unless the two are equal and of one
//   type);
// - an integer beyond the 64-bit range reads as a double, and exponents far outside the double
//   range read as infinity or zero, instead of overflowing;
// - '-' must be followed (after white space) by a digit; JUCE takes any character there as one;
// - a NUL character written as an escape ("\u0000", which no text of this system can hold) fails
//   with jsonNulCharacterMessage at its backslash, where JUCE reports the end of the text;
// - a character beyond U+FFFF written as two \u escapes (as JUCE's and most other writers write
//   it) reads as that one character, where JUCE keeps its two UTF-16 halves as two characters
//   that no UTF-8 text can hold; a half without its partner reads as U+FFFD.
// Pure and thread-safe.
inline constexpr int maxJsonDepth = 256;
inline constexpr const char* jsonNestedTooDeeplyMessage = "JSON is nested too deeply";
inline constexpr int maxJsonMemberNames = 10000;
inline constexpr const char* jsonNulCharacterMessage = "NUL character (\\u0000) in string constant";
inline constexpr const char* jsonTooManyNamesMessage = "JSON has more than 10000 different member names";

// Parses JSON text; on failure `result` is void and the returned Result carries the reason.
// An empty or all-white-space text fails with "JSON text is empty".
juce::Result parseJsonSafely (const juce::String& text, juce::var& result);

// The different member names of several texts read as one whole, such as the payloads of one
// host state. Parsed one by one, each text may have maxJsonMemberNames names of its own, and a
// value kept from one holds its names in JUCE's pool while the next is read: many texts would
// build a pool so large that the sorted insertion of each new name costs the square of their
// number again. With a budget the limit holds for all the texts together. Not thread-safe: one
// budget belongs to one reading thread.
class JsonNameBudget
{
public:
    // The names of the texts that parsed with this budget.
    size_t size() const { return names.size(); }
    bool contains (std::string_view name) const { return names.count (std::string (name)) != 0; }
    void add (std::string_view name) { names.emplace (name); }

private:
    std::unordered_set<std::string> names;
};
inline constexpr const char* jsonTooManyNamesTogetherMessage = "JSON texts have more than 10000 different member names together";

// parseJsonSafely counting the text's names against the budget: a text whose names would take
// the texts that parsed with the budget beyond maxJsonMemberNames fails (with
// jsonTooManyNamesTogetherMessage when the budget already held names) and leaves the budget as it
// was; a text that parses adds its names.
juce::Result parseJsonSafely (const juce::String& text, juce::var& result, JsonNameBudget& budget);

// parseJsonSafely for a reader that needs only the values near the root of a large text (the
// project list reads an envelope's name and id, not its song): the whole text is checked alike
// and fails alike, but objects and lists nested more than `keptDepth` levels deep (1: the root
// alone) read as void, and texts inside them are not built.
juce::Result parseJsonTopSafely (const juce::String& text, juce::var& result, int keptDepth);

// Where the elements of a text's top-level array lie, as byte offsets into the text's UTF-8 form:
// for a writer that changes one element and keeps every other byte of the text as it was.
struct JsonArrayLayout
{
    struct Span
    {
        size_t start = 0, end = 0; // the element's first byte and the one after its last
    };
    size_t open = 0, close = 0; // the '[' and the ']'
    std::vector<Span> elements; // in order, one per element of the array
};

// parseJsonSafely that also records the layout of the top-level array; the layout has no
// elements when the text is not a readable array.
juce::Result parseJsonSafely (const juce::String& text, juce::var& result, JsonArrayLayout& layout);

// Convenience form: the parsed value, or void when the text does not parse.
juce::var parseJsonSafely (const juce::String& text);

// juce::String::getDoubleValue with the same results, except that an exponent too long for
// JUCE's int reads as infinity or zero instead of overflowing. For number texts from outside
// (a number given as a JSON string, an XML attribute).
double readDoubleSafely (const juce::String& text);
} // namespace zavrok
