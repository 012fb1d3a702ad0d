/*
 * Checks xmlFromBinaryBlock, the capped reader of XML state blocks, against three kinds of input.
 * The first is a table of hostile texts, each of which must be refused or read into one exact
 * tree. The second is a set of inputs that hit the depth, node-count and size bounds. The third is
 * well-formed documents whose tree must match juce::XmlDocument::parse. readBlock turns each text
 * into a block and reads it with a 64 MiB cap, while describe prints a tree so that adjacent text
 * elements stay distinct. The last test feeds in the block form written by
 * AudioProcessor::copyXmlToBinary and checks that a lowered cap, a changed first byte or a
 * truncated block is refused.
 */
#include "kit/platform/SafeXml.h"

#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

#include <string>

using namespace zavrok::platform;
using namespace std::string_literals;

namespace
{
// The cap is 64 MiB, or 67,108,864 bytes. The largest text below is about 4.2 MB, so under this
// cap a refusal in readBlock comes from the text and not from the block's size.
constexpr size_t maxBlockBytes = 64 * 1024 * 1024;

using DravoTest::stateBlockOfText;

// Every text of the tables goes through here: it is wrapped into a state block by the support
// helper and read back with the 64 MiB cap, so a null result means the reader refused the text.
std::unique_ptr<juce::XmlElement> readBlock (const std::string& text)
{
    const auto block = stateBlockOfText (text);
    return xmlFromBinaryBlock (block.getData(), block.getSize(), maxBlockBytes);
}

// A compact picture of a tree that shows what toString() hides: where one text element ends and
// the next begins. Elements as tag[name=value ...](children), text elements quoted.
std::string describe (const juce::XmlElement& element)
{
    // Text elements print quoted and childless, so two adjacent text children show as 'x','y'
    // where toString() would run them together as xy.
    if (element.isTextElement())
        return "'" + element.getText().toStdString() + "'";

    auto text = element.getTagName().toStdString();
    // Attributes print in stored order, separated by spaces; an element a with x=1, a child b and
    // the text t prints as a[x=1](b(),'t').
    if (element.getNumAttributes() > 0)
    {
        text += "[";
        for (int i = 0; i < element.getNumAttributes(); ++i)
            text += (i > 0 ? " " : "") + element.getAttributeName (i).toStdString() + "=" + element.getAttributeValue (i).toStdString();
        text += "]";
    }
    text += "(";
    bool first = true;
    // Each child is described recursively and the results are joined by commas, so the output
    // nests exactly as deeply as the tree.
    for (const auto* child : element.getChildIterator())
    {
        text += (first ? "" : ",") + describe (*child);
        first = false;
    }
    return text + ")";
}

// Writes depth opening tags, then as many closing tags; each <a> is three characters, so nested
// ("a", 2) is <a><a></a></a> and the innermost opening tag ends at offset depth * 3.
std::string nested (const std::string& tag, int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<" + tag + ">";
    for (int i = 0; i < depth; ++i)
        text += "</" + tag + ">";
    return text;
}

// Appends code points 1 to 127 in order; zero is left out, since a zero character would end a
// juce::String.
juce::String everyAsciiCharacter()
{
    juce::String text;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        text += juce::String::charToString (c);
    return text;
}

// One row of the hostile table: description feeds SCOPED_TRACE, text is the whole document, and
// expected is compared with describe() of the tree that is read.
struct HostileBlock
{
    const char* description;
    std::string text;
    const char* expected; // describe() of the tree, or null when the block is refused
};

// Rows are grouped by what they probe. A row that is accepted fixes the tree down to its text
// boundaries, attribute values and decoded characters, not only whether parsing succeeds.
const HostileBlock hostileBlocks[] = {
    // JUCE 7 loops for ever on text after a processing instruction inside an element.
    { "instruction then text", "<DravoState><?x?>b</DravoState>", nullptr },
    { "instruction, whitespace, text", "<DravoState><?x?> \r\n b</DravoState>", nullptr },
    { "instruction, comment, text", "<DravoState><?x?><!-- c -->b</DravoState>", nullptr },
    { "instruction then a reference", "<DravoState><?x?>&amp;</DravoState>", nullptr },
    { "instruction then a reference to a space", "<DravoState><?x?>&#32;<a/></DravoState>", nullptr },
    { "two instructions then text", "<DravoState><?x?><?y?>b</DravoState>", nullptr },
    { "nested instructions", "<DravoState><?x <?y?> ?>b</DravoState>", nullptr },
    { "instruction then text in a child", "<DravoState><a><?x?>b</a></DravoState>", nullptr },
    { "unterminated instruction", "<DravoState><?x b</DravoState>", nullptr },
    { "text, instruction, whitespace", "<DravoState>b<?x?> \n </DravoState>", "DravoState('b')" },
    { "instruction, whitespace, element, text", "<DravoState><?x?> <a/>b</DravoState>", "DravoState(a(),'b')" },
    { "instructions around the root", "<?x?><?xml version=\"1.0\"?><DravoState/><?y?>", "DravoState()" },

    // References JUCE reads past the end of its text or into garbage.
    { "&#x at the end", "<DravoState>&#x", nullptr },
    { "&# at the end of an attribute", "<DravoState a=\"&#", nullptr },
    { "& at the end", "<DravoState>&", nullptr },
    { "hexadecimal reference without digits", "<DravoState>&#x;</DravoState>", nullptr },
    { "decimal reference without digits", "<DravoState>&#;</DravoState>", nullptr },
    { "reference to zero", "<DravoState>&#0;</DravoState>", nullptr },

    // JUCE's writer names each UTF-16 half of a character beyond U+FFFF that a string holds: states
    // written while names were read as two halves hold such pairs. A half alone is U+FFFD.
    { "reference to a surrogate", "<DravoState>&#xD800;</DravoState>", "DravoState('\xef\xbf\xbd')" },
    { "references to the two halves of a character", "<DravoState a=\"Intro &#55358;&#56641;\">&#xD83E;&#xdd41;!</DravoState>",
      "DravoState[a=Intro \xf0\x9f\xa5\x81]('\xf0\x9f\xa5\x81!')" },
    { "the halves the wrong way round", "<DravoState a=\"&#56641;&#55358;\"/>", "DravoState[a=\xef\xbf\xbd\xef\xbf\xbd]()" },
    { "a high half before a character", "<DravoState a=\"&#55358;&#65;&#55358;&amp;\"/>",
      "DravoState[a=\xef\xbf\xbd"
      "A\xef\xbf\xbd&]()" },
    { "a high half before a malformed reference", "<DravoState a=\"&#55358;&#x;\"/>", nullptr },
    { "a high half before a reference beyond Unicode", "<DravoState>&#55358;&#x110000;</DravoState>", nullptr },
    { "a high half at the end", "<DravoState>&#55358;", nullptr },
    { "reference beyond Unicode", "<DravoState>&#x110000;</DravoState>", nullptr },
    { "reference that overflows", "<DravoState>&#99999999999999999999999;</DravoState>", nullptr },
    { "reference with a letter", "<DravoState>&#12a;</DravoState>", nullptr },
    { "reference without its semicolon", "<DravoState a=\"&amp\"/>", nullptr },
    { "unknown entity", "<DravoState>&nbsp;</DravoState>", nullptr },
    { "entity declared in the DTD", "<!DOCTYPE a [<!ENTITY e \"<b/>\">]><DravoState>&e;</DravoState>", nullptr },
    { "entity declared in the DTD, in an attribute", "<!DOCTYPE a [<!ENTITY e \"x\">]><DravoState a=\"&e;\"/>", nullptr },
    { "DTD that is never used", "<!DOCTYPE a [<!ENTITY e \"<b>\">]><DravoState>x</DravoState>", "DravoState('x')" },

    // Constructs that end with the text.
    { "unterminated comment in an element", "<DravoState><!-- x</DravoState>", nullptr },
    { "unterminated comment before the root", "<!--<DravoState/>", nullptr },
    { "unterminated CDATA", "<DravoState><![CDATA[x</DravoState>", nullptr },
    { "unterminated attribute", "<DravoState a=\"x/>", nullptr },
    { "attribute closed by the other quote", "<DravoState a='x\"/>", nullptr },
    { "unterminated DOCTYPE", "<!DOCTYPE a [ <DravoState/>", nullptr },
    { "unterminated start tag", "<DravoState a=\"1\"", nullptr },
    { "unclosed element", "<DravoState><a/>", nullptr },
    { "empty text", "", nullptr },
    { "only whitespace", " \r\n\t", nullptr },

    // Text that is not UTF-8, and the byte-order mark.
    { "invalid UTF-8 in an attribute", "<DravoState a=\"\xff\xfe\"/>", nullptr },
    { "overlong UTF-8", "<DravoState>\xc0\xaf</DravoState>", nullptr },
    { "UTF-8 cut off at the end", "<DravoState/>\xe2\x82", nullptr },
    { "encoded surrogate", "<DravoState>\xed\xa0\x80</DravoState>", nullptr },
    { "byte-order mark", "\xef\xbb\xbf<DravoState a=\"1\"/>", "DravoState[a=1]()" },
    { "byte-order mark after whitespace", " \xef\xbb\xbf<DravoState/>", nullptr },
    { "zero byte ends the text", "<DravoState/>\0<junk"s, "DravoState()" },

    // Malformed structure that JUCE lets through.
    { "end tag of another element", "<DravoState><a></b></DravoState>", nullptr },
    { "text after the root", "<DravoState/>x", nullptr },
    { "second root", "<DravoState/><DravoState/>", nullptr },
    { "text before the root", "x<DravoState/>", nullptr },
    { "attributes without a space between", "<DravoState a=\"1\"b=\"2\"/>", nullptr },
    { "duplicate attribute", "<DravoState a=\"1\" a=\"2\"/>", nullptr },
    { "unquoted attribute", "<DravoState a=1/>", nullptr },
    { "space after <", "< DravoState/>", nullptr },
    { "name starting with a digit", "<1DravoState/>", nullptr },
    { "< in an attribute", "<DravoState a=\"<b/>\"/>", nullptr },
    { "control character in text", "<DravoState>\x01</DravoState>", nullptr },
    { "control character in an attribute", "<DravoState a=\"\x1b\"/>", nullptr },
    { "markup declaration inside an element", "<DravoState><!ELEMENT a ANY></DravoState>", nullptr },
    { "comment inside a tag", "<DravoState <!-- c --> a=\"1\"/>", nullptr },
    { "names beyond ASCII, which JUCE reads only in some locales", "<caf\xc3\xa9 \xc3\xa9t\xc3\xa9=\"\xe2\x98\xba\"/>",
      "caf\xc3\xa9[\xc3\xa9t\xc3\xa9=\xe2\x98\xba]()" },
    { "whitespace and comments only", "<DravoState> <!-- c --> \n</DravoState>", "DravoState()" },
};
} // namespace

TEST (SafeXml, HostileBlocksGiveNullOrAWellDefinedTree)
{
    // Each row is read on its own, and SCOPED_TRACE tags any failure with the row's description.
    for (const auto& hostile : hostileBlocks)
    {
        SCOPED_TRACE (hostile.description);
        const auto xml = readBlock (hostile.text);
        // gtest evaluates the streamed describe (*xml) only when the expectation fails, which is
        // exactly when xml is not null, so the dereference is reached only when there is a tree to
        // print.
        if (hostile.expected == nullptr)
            EXPECT_EQ (xml, nullptr) << describe (*xml);
        else if (xml == nullptr)
            ADD_FAILURE() << "refused; expected " << hostile.expected;
        else
            EXPECT_EQ (describe (*xml), hostile.expected);
    }
}

TEST (SafeXml, HugeAndDeepInputsAreBounded)
{
    // 100,000 levels is far beyond the limit; the next two lines pin the limit itself, with
    // maxXmlDepth levels read and one more refused.
    EXPECT_EQ (readBlock (nested ("a", 100000)), nullptr) << "100,000 levels";
    EXPECT_EQ (readBlock (nested ("a", maxXmlDepth + 1)), nullptr) << "one level too deep";
    EXPECT_NE (readBlock (nested ("a", maxXmlDepth)), nullptr) << "as deep as allowed";
    // Offset maxXmlDepth * 3 lies just after the innermost opening tag, so the inserted <b/> sits
    // one level below the deepest allowed element; for a depth of 2 the text becomes
    // <a><a><b/></a></a>.
    EXPECT_EQ (readBlock (nested ("a", maxXmlDepth).insert ((size_t) maxXmlDepth * 3, "<b/>")), nullptr)
        << "an empty element one level too deep";

    // The outer <a> plus maxNodes - 1 children makes exactly maxNodes elements, which must be
    // accepted; appending one more <b/> goes one over.
    std::string siblings = "<a>";
    for (int i = 1; i < XmlTreeReader::maxNodes; ++i)
        siblings += "<b/>";
    EXPECT_NE (readBlock (siblings + "</a>"), nullptr) << "as many elements as allowed";
    EXPECT_EQ (readBlock (siblings + "<b/></a>"), nullptr) << "one element more than allowed";

    // Distinct names in falling order: each one is pooled at the front of JUCE's sorted pool.
    std::string attributes = "<a";
    // A single element carries maxNodes attributes, named from n followed by maxNodes down to n1,
    // each with an empty value.
    for (int i = XmlTreeReader::maxNodes; i > 0; --i)
        attributes += " n" + std::to_string (i) + "=''";
    EXPECT_EQ (readBlock (attributes + "/>"), nullptr) << "more attributes than allowed";

    // Four megabytes of references in one attribute, the way escaped JSON travels in a state.
    std::string quotes;
    // 700,000 six-byte &quot; references make 4,200,000 bytes of attribute text, well under the 64
    // MiB cap, and they must decode to exactly 700,000 quote characters.
    for (int i = 0; i < 700000; ++i)
        quotes += "&quot;";
    const auto huge = readBlock ("<DravoState jsonPayload=\"" + quotes + "\"/>");
    ASSERT_NE (huge, nullptr);
    EXPECT_EQ (huge->getStringAttribute ("jsonPayload"), juce::String::repeatedString ("\"", 700000));
}

TEST (SafeXml, ReadsWellFormedDocumentsAsJuceDoes)
{
    // The written tree mixes every ASCII character, non-ASCII text, text around a child, an empty
    // element and a long JSON-like attribute, so its serialised forms exercise escaping both in
    // attributes and in text.
    juce::XmlElement written ("DravoState");
    written.setAttribute ("every", everyAsciiCharacter());
    written.setAttribute ("other", juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x98\xba \xf0\x9d\x84\x9e"));
    written.createNewChildElement ("Text")->addTextElement (everyAsciiCharacter());
    auto* mixed = written.createNewChildElement ("Mixed");
    mixed->addTextElement ("before ");
    mixed->createNewChildElement ("Inner")->setAttribute ("jsonPayload", "{\"name\": \"a & b <c> 'd'\", \"rows\": [1, 2]}");
    mixed->addTextElement (juce::String::fromUTF8 (" after \xe2\x98\xba"));
    written.createNewChildElement ("Empty");

    // 2,000 rows of 20 characters each add 40,000 characters of text that needs escaping.
    auto longPayload = juce::String::fromUTF8 ("{\"name\": \"Caf\xc3\xa9 & <tags> 'quoted'\", \"rows\": [");
    for (int i = 0; i < 2000; ++i)
        longPayload << "\"x...x...x...x...\", ";
    written.createNewChildElement ("SectionedProject")->setAttribute ("jsonPayload", longPayload + "\"end\"]}");

    // The single-line form without a header; documents also holds toString() with its header and
    // indentation.
    const auto blockText = written.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    // The hand-written rows cover entity names in mixed case, decimal, hexadecimal and zero-padded
    // references, CDATA, comments and instructions next to text, CR and CRLF line ends, names with
    // colons, dots and hyphens, and 200 levels of nesting.
    const juce::String documents[] = {
        written.toString(),
        blockText,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- before --><a b='1' c = \"2\" d='\"' e=\"'\"><!-- x --><d/>"
        " text &AMP; &Lt; &gT; &QUOT; &Apos; &#65;&#x42;&#X43;&#0065; <![CDATA[<raw & data>]]><?pi ?></a><!-- after --> <?end?>",
        "<!DOCTYPE a [<!ELEMENT a ANY>]><a>x</a>",
        "<!-- c --><!DOCTYPE a><!-- d --><a/>",
        "<a>line 1\r\nline 2\rline 3\n</a>",
        "<a>\r\n  <b/>\r\n  <c>  </c>\r\n</a>",
        "<a b=\"x > y\r\n\tz\"></a >",
        "<a><![CDATA[]]><![CDATA[ ]]></a>",
        "<a>&#32;&#10;<b/>&#9;</a>",
        "<a>x<!-- c -->y<!-- d --> <b/>z<?p?></a>",
        "<a>x<?p?><b/><?q?> <!-- c --> </a>",
        "<a:b c.d=\"1\" e-f=\"2\" _g=\"3\" h:i='4' />",
        juce::String::fromUTF8 ("<a b=\"Caf\xc3\xa9 \xe2\x98\xba\">\xf0\x9d\x84\x9e \xc2\xa0</a>"),
        juce::String (nested ("a", 200)),
    };

    for (const auto& document : documents)
    {
        // Only the first 120 characters label a failure, since some rows run to tens of kilobytes.
        SCOPED_TRACE (document.substring (0, 120).toStdString());
        const auto juceTree = juce::XmlDocument::parse (document);
        const auto ourTree = readBlock (document.toStdString());
        // A null tree from JUCE would mean the row is not a document JUCE reads, and the
        // comparison below would then prove nothing.
        ASSERT_NE (juceTree, nullptr) << "JUCE reads every document of this table";
        ASSERT_NE (ourTree, nullptr);
        EXPECT_EQ (ourTree->toString(), juceTree->toString());
        // Comparing describe() as well as toString() catches text that the two parsers split into
        // different text elements.
        EXPECT_EQ (describe (*ourTree), describe (*juceTree));
    }
}

// The block comes from copyXmlToBinary rather than the test helper, so this checks the wrapper
// format JUCE itself produces.
TEST (SafeXml, ReadsTheBlockFormJuceWrites)
{
    juce::XmlElement written ("DravoState");
    written.setAttribute ("every", everyAsciiCharacter());
    written.createNewChildElement ("Text")->addTextElement (everyAsciiCharacter());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (written, block);

    const auto juceTree = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    const auto ourTree = xmlFromBinaryBlock (block.getData(), block.getSize(), maxBlockBytes);
    ASSERT_NE (juceTree, nullptr);
    ASSERT_NE (ourTree, nullptr);
    EXPECT_EQ (ourTree->toString(), juceTree->toString());
    EXPECT_EQ (ourTree->getStringAttribute ("every"), everyAsciiCharacter());

    // A cap one byte below the block's size must refuse it, so the cap applies to the whole block.
    EXPECT_EQ (xmlFromBinaryBlock (block.getData(), block.getSize(), block.getSize() - 1), nullptr) << "above the size limit";
    auto badMagic = block;
    // Changing only the first byte must be enough for the block to be refused.
    badMagic[0] = 0;
    EXPECT_EQ (xmlFromBinaryBlock (badMagic.getData(), badMagic.getSize(), maxBlockBytes), nullptr);
    auto cut = block;
    // Keeping only the first half of the bytes must be refused rather than read as a shorter tree.
    cut.setSize (block.getSize() / 2);
    EXPECT_EQ (xmlFromBinaryBlock (cut.getData(), cut.getSize(), maxBlockBytes), nullptr) << "cut in half";
}
