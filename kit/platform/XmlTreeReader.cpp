#include "kit/platform/XmlTreeReader.h"

#include "kit/platform/Utf8Text.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zavrok::platform
{
namespace
{
bool isXmlSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bytes that can belong to a name; the whole name is then checked as juce::XmlElement checks it.
bool isNameByte (char c)
{
    const auto b = (unsigned char) c;
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_' || b == '-' || b == '.' || b == ':'
        || b >= 0x80;
}

// C0 controls other than tab, LF and CR are not XML characters; JUCE writes them as references.
bool isForbiddenControl (char c)
{
    const auto b = (unsigned char) c;
    return b < 0x20 && b != '\t' && b != '\n' && b != '\r';
}

char asciiLower (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; }

juce::String stringOf (std::string_view utf8) { return juce::String::fromUTF8 (utf8.data(), (int) utf8.size()); }

void appendUtf8 (std::string& out, juce::juce_wchar codePoint)
{
    char bytes[8] = {};
    juce::CharPointer_UTF8 (bytes).write (codePoint);
    out.append (bytes, juce::CharPointer_UTF8::getBytesRequiredFor (codePoint));
}

int digitValue (char c, bool hexadecimal)
{
    if (hexadecimal)
        return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
} // namespace

std::unique_ptr<juce::XmlElement> XmlTreeReader::read (const char* utf8, size_t numBytes)
{
    if (utf8 == nullptr)
        return {};
    XmlTreeReader reader (utf8, numBytes);
    return reader.readDocument();
}

std::unique_ptr<juce::XmlElement> XmlTreeReader::readDocument()
{
    if (startsWith ("\xef\xbb\xbf"))
        position += 3;

    if (! skipMisc())
        return {};
    if (startsWith ("<!DOCTYPE") && ! (skipDoctype() && skipMisc()))
        return {};

    auto root = readRootElement();
    if (root == nullptr || ! skipMisc() || position != end)
        return {};
    return root;
}

std::unique_ptr<juce::XmlElement> XmlTreeReader::readRootElement()
{
    bool isEmptyElement = false;
    std::string_view name;
    auto root = readStartTag (isEmptyElement, name);
    if (root == nullptr || isEmptyElement)
        return root;

    std::vector<OpenElement> open;
    open.push_back ({ std::move (root), name, {} });

    std::unique_ptr<juce::XmlElement> finished;
    while (finished == nullptr)
        if (! readContentItem (open, finished))
            return {};
    return finished;
}

// One item of the innermost open element's content. Every call consumes input or fails, so the
// loop above ends; the stack never grows beyond maxDepth.
bool XmlTreeReader::readContentItem (std::vector<OpenElement>& open, std::unique_ptr<juce::XmlElement>& root)
{
    const bool afterInstruction = std::exchange (followsInstruction, false);

    if (startsWith ("</"))
    {
        auto closed = std::move (open.back());
        open.pop_back();
        if (! readEndTag (closed.name))
            return false;

        // Prepending is constant time; appending walks the whole list of children.
        for (auto child = closed.children.rbegin(); child != closed.children.rend(); ++child)
            closed.element->prependChildElement (child->release());

        if (open.empty())
            root = std::move (closed.element);
        else
            open.back().children.push_back (std::move (closed.element));
        return true;
    }

    if (startsWith ("<![CDATA["))
    {
        auto text = readCData();
        if (text == nullptr)
            return false;
        open.back().children.push_back (std::move (text));
        return true;
    }

    // A processing instruction is skipped; it ends the text before it, as in JUCE.
    if (startsWith ("<?"))
    {
        position += 2;
        followsInstruction = true;
        return skipPast ("?>");
    }

    if (startsWith ("<") && ! startsWith ("<!--"))
    {
        if ((int) open.size() >= maxDepth)
            return false;

        bool isEmptyElement = false;
        std::string_view name;
        auto element = readStartTag (isEmptyElement, name);
        if (element == nullptr)
            return false;

        if (isEmptyElement)
            open.back().children.push_back (std::move (element));
        else
            open.push_back ({ std::move (element), name, {} });
        return true;
    }

    bool hadReference = false;
    if (! readTextRun (scratch, hadReference))
        return false;

    // JUCE 7 loops for ever on text after a processing instruction (it skips the instruction,
    // finds text, goes back to before the instruction and stops there); such text is refused
    // rather than read in a way JUCE never did.
    const auto text = stringOf (scratch);
    const bool isKept = text.containsNonWhitespaceChars();
    if (afterInstruction && (isKept || hadReference))
        return false;

    if (isKept)
    {
        if (! countNode())
            return false;
        open.back().children.emplace_back (juce::XmlElement::createTextElement (text));
    }
    return true;
}

std::unique_ptr<juce::XmlElement> XmlTreeReader::readStartTag (bool& isEmptyElement, std::string_view& name)
{
    if (! startsWith ("<"))
        return {};
    ++position;

    name = readName();
    const auto tag = stringOf (name);
    if (! juce::XmlElement::isValidXmlName (tag) || ! countNode())
        return {};

    auto element = std::make_unique<juce::XmlElement> (tag);
    std::vector<juce::Identifier> attributeNames;

    for (;;)
    {
        const bool spaced = skipSpaces();
        if (startsWith ("/>"))
        {
            position += 2;
            isEmptyElement = true;
            return element;
        }
        if (startsWith (">"))
        {
            ++position;
            isEmptyElement = false;
            return element;
        }
        if (! spaced || ! readAttribute (*element, attributeNames))
            return {};
    }
}

bool XmlTreeReader::readEndTag (std::string_view expectedName)
{
    position += 2;
    if (readName() != expectedName)
        return false;
    skipSpaces();
    if (! startsWith (">"))
        return false;
    ++position;
    return true;
}

bool XmlTreeReader::readAttribute (juce::XmlElement& element, std::vector<juce::Identifier>& namesSoFar)
{
    const auto name = stringOf (readName());
    if (! juce::XmlElement::isValidXmlName (name) || ! countNode())
        return false;

    skipSpaces();
    if (! startsWith ("="))
        return false;
    ++position;
    skipSpaces();
    if (! readAttributeValue (scratch))
        return false;

    // At most maxNodes names per element, each compared as a pooled pointer.
    const juce::Identifier identifier (name);
    if (std::find (namesSoFar.begin(), namesSoFar.end(), identifier) != namesSoFar.end())
        return false;
    namesSoFar.push_back (identifier);

    // The value is valid UTF-8 without a zero byte (the block was checked, references are
    // written whole, a zero is refused): its bytes are copied as they are, where JUCE's
    // constructors decode every character, twice.
    juce::String value;
    value.appendCharPointer (juce::CharPointer_UTF8 (scratch.data()), juce::CharPointer_UTF8 (scratch.data() + scratch.size()));
    element.setAttribute (identifier, value);
    return true;
}

bool XmlTreeReader::readAttributeValue (std::string& value)
{
    value.clear();
    if (position == end || (*position != '"' && *position != '\''))
        return false;
    const char quote = *position++;

    // References only shorten the text, so its closing quote bounds its length: one allocation.
    if (const auto* close = static_cast<const char*> (std::memchr (position, quote, (size_t) (end - position))))
        value.reserve ((size_t) (close - position));

    while (position != end)
    {
        const char c = *position;
        if (c == quote)
        {
            ++position;
            return true;
        }
        if (c == '&')
        {
            if (! readReference (value))
                return false;
            continue;
        }
        if (c == '<' || isForbiddenControl (c))
            return false;

        const auto* start = position;
        while (position != end && *position != quote && *position != '&' && *position != '<' && ! isForbiddenControl (*position))
            ++position;
        value.append (start, (size_t) (position - start));
    }
    return false;
}

// Character data up to the next markup other than a comment; comments inside it are skipped, as
// JUCE skips them.
bool XmlTreeReader::readTextRun (std::string& text, bool& hadReference)
{
    text.clear();
    while (position != end)
    {
        const char c = *position;
        if (c == '<')
        {
            if (! startsWith ("<!--"))
                return true;
            position += 4;
            if (! skipPast ("-->"))
                return false;
            continue;
        }
        if (c == '&')
        {
            hadReference = true;
            if (! readReference (text))
                return false;
            continue;
        }
        if (c == '\r')
        {
            text += '\n';
            ++position;
            if (position != end && *position == '\n')
                ++position;
            continue;
        }
        if (isForbiddenControl (c))
            return false;

        const auto* start = position;
        while (position != end && *position != '<' && *position != '&' && *position != '\r' && ! isForbiddenControl (*position))
            ++position;
        text.append (start, (size_t) (position - start));
    }
    return false; // the text ends inside an element
}

// "#" and the digits of a character reference up to its ';', read past it. False for a reference
// without digits, with a digit of the wrong kind, without its ';', or beyond U+10FFFF.
bool XmlTreeReader::readCharacterReference (juce::uint32& codePoint)
{
    ++position; // the '#'
    const bool hexadecimal = startsWith ("x") || startsWith ("X");
    if (hexadecimal)
        ++position;

    const auto* digits = position;
    codePoint = 0;
    for (; position != end && *position != ';'; ++position)
    {
        const int digit = digitValue (*position, hexadecimal);
        if (digit < 0)
            return false;
        codePoint = codePoint * (hexadecimal ? 16u : 10u) + (juce::uint32) digit;
        if (codePoint > 0x10ffff)
            return false;
    }
    if (position == end || position == digits)
        return false;
    ++position;
    return true;
}

bool XmlTreeReader::readReference (std::string& out)
{
    ++position; // the ampersand

    if (startsWith ("#"))
    {
        juce::uint32 codePoint = 0;
        if (! readCharacterReference (codePoint) || codePoint == 0)
            return false;

        // States written before names were read whole hold a character beyond U+FFFF as two
        // references, one to each UTF-16 half ("&#55358;&#56641;"): the pair is that character,
        // and a half without its partner is U+FFFD, so such a state stays readable.
        if (isSurrogate (codePoint))
        {
            const auto* afterHalf = position;
            const auto half = codePoint;
            codePoint = (juce::uint32) replacementCharacter;
            if (isHighSurrogate (half) && startsWith ("&#"))
            {
                ++position;
                juce::uint32 low = 0;
                if (readCharacterReference (low) && isLowSurrogate (low))
                    codePoint = (juce::uint32) joinSurrogates (half, low);
                else
                    position = afterHalf; // whatever follows is read on its own
            }
        }

        appendUtf8 (out, (juce::juce_wchar) codePoint);
        return true;
    }

    // The quote first: a state's JSON payloads are full of them.
    static constexpr std::pair<std::string_view, char> predefined[]
        = { { "quot;", '"' }, { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "apos;", '\'' } };
    for (const auto& [name, character] : predefined)
    {
        if ((size_t) (end - position) < name.size())
            continue;
        if (std::equal (name.begin(), name.end(), position, [] (char a, char b) { return a == asciiLower (b); }))
        {
            position += name.size();
            out += character;
            return true;
        }
    }
    return false; // no other entity is known: a DTD is never read
}

std::unique_ptr<juce::XmlElement> XmlTreeReader::readCData()
{
    position += 9;
    const std::string_view rest (position, (size_t) (end - position));
    const auto close = rest.find ("]]>");
    if (close == std::string_view::npos || ! countNode())
        return {};

    const auto content = rest.substr (0, close);
    if (std::any_of (content.begin(), content.end(), isForbiddenControl))
        return {};

    position += close + 3;
    return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (stringOf (content)));
}

// Whitespace, comments and processing instructions between the parts of the document.
bool XmlTreeReader::skipMisc()
{
    for (;;)
    {
        skipSpaces();
        if (startsWith ("<!--"))
        {
            position += 4;
            if (! skipPast ("-->"))
                return false;
        }
        else if (startsWith ("<?"))
        {
            position += 2;
            if (! skipPast ("?>"))
                return false;
        }
        else
            return true;
    }
}

// The DOCTYPE with its internal subset, up to its matching '>'; quoted literals and comments
// inside it may hold angle brackets.
bool XmlTreeReader::skipDoctype()
{
    position += 9;
    for (int depth = 1; position != end;)
    {
        const char c = *position;
        if (c == '"' || c == '\'')
        {
            const auto* close = std::find (position + 1, end, c);
            if (close == end)
                return false;
            position = close + 1;
            continue;
        }
        if (startsWith ("<!--"))
        {
            position += 4;
            if (! skipPast ("-->"))
                return false;
            continue;
        }

        ++position;
        if (c == '<')
            ++depth;
        else if (c == '>' && --depth == 0)
            return true;
    }
    return false;
}

bool XmlTreeReader::skipPast (std::string_view marker)
{
    const auto found = std::string_view (position, (size_t) (end - position)).find (marker);
    if (found == std::string_view::npos)
        return false;
    position += found + marker.size();
    return true;
}

bool XmlTreeReader::skipSpaces()
{
    const auto* start = position;
    while (position != end && isXmlSpace (*position))
        ++position;
    return position != start;
}

std::string_view XmlTreeReader::readName()
{
    const auto* start = position;
    while (position != end && isNameByte (*position))
        ++position;
    return { start, (size_t) (position - start) };
}

bool XmlTreeReader::startsWith (std::string_view marker) const
{
    return (size_t) (end - position) >= marker.size() && std::memcmp (position, marker.data(), marker.size()) == 0;
}

bool XmlTreeReader::countNode() { return ++nodes <= maxNodes; }
} // namespace zavrok::platform
