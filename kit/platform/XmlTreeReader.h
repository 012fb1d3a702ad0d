#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zavrok::platform
{
// Reads XML text into the juce::XmlElement tree that juce::XmlDocument builds for the same
// well-formed text, without juce::XmlDocument: in JUCE 7 a processing instruction followed by text
// inside an element makes it loop for ever, "&#x" at the end of the text makes it read past the
// end, entities declared in a DTD are parsed again as elements, and entity-heavy attribute values
// take quadratic time. This reader makes one forward pass with its own stack of open elements, so
// no text can make it loop, recurse or rescan.
//
// What it takes, as JUCE reads it: an XML declaration, comments and processing instructions
// anywhere (skipped), one DOCTYPE before the root (skipped, never expanded), attributes in either
// quote kind, the five predefined entities in any case, decimal and hexadecimal character
// references (two to the UTF-16 halves of one character read as that character, one half alone
// as U+FFFD), CDATA sections as text elements, text with CR LF read as LF, and text that is only
// whitespace left out. A leading UTF-8 byte-order mark is skipped. Everything else gives null:
// any other entity, a malformed tag, reference or end tag, a control character, text outside the
// root, a duplicate attribute, text right after a processing instruction inside an element (which
// JUCE cannot read), and documents beyond the limits below.
class XmlTreeReader
{
public:
    // Deepest element nesting taken (the root counts as 1).
    static constexpr int maxDepth = 256;

    // Elements, attributes and text elements taken in all. juce::XmlElement finds an attribute by
    // walking its list and pools every distinct name in a sorted array, both quadratic in the
    // count; this keeps them to a few milliseconds. A host state holds about a hundred.
    static constexpr int maxNodes = 4096;

    // `utf8` must be valid UTF-8 (checked by the caller); it needs no terminator.
    static std::unique_ptr<juce::XmlElement> read (const char* utf8, size_t numBytes);

private:
    struct OpenElement
    {
        std::unique_ptr<juce::XmlElement> element;
        std::string_view name;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    XmlTreeReader (const char* utf8, size_t numBytes) : position (utf8), end (utf8 + numBytes) {}

    std::unique_ptr<juce::XmlElement> readDocument();
    std::unique_ptr<juce::XmlElement> readRootElement();
    bool readContentItem (std::vector<OpenElement>& open, std::unique_ptr<juce::XmlElement>& root);

    std::unique_ptr<juce::XmlElement> readStartTag (bool& isEmptyElement, std::string_view& name);
    bool readEndTag (std::string_view expectedName);
    bool readAttribute (juce::XmlElement& element, std::vector<juce::Identifier>& namesSoFar);
    bool readAttributeValue (std::string& value);
    bool readTextRun (std::string& text, bool& hadReference);
    bool readReference (std::string& out);
    bool readCharacterReference (juce::uint32& codePoint);
    std::unique_ptr<juce::XmlElement> readCData();

    bool skipMisc();
    bool skipDoctype();
    bool skipPast (std::string_view marker);
    bool skipSpaces();
    std::string_view readName();

    bool startsWith (std::string_view marker) const;
    bool countNode();

    const char* position;
    const char* const end;
    int nodes = 0;
    bool followsInstruction = false;
    std::string scratch;
};
} // namespace zavrok::platform
