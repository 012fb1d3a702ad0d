#include "kit/platform/SafeXml.h"

#include <gtest/gtest.h>

using namespace zavrok::platform;

namespace
{
// The same document read by JUCE directly and through the long-value path must be equal.
void expectSameAsJuce (const juce::String& text)
{
    const auto direct = juce::XmlDocument::parse (text);
    const auto safe = parseXmlSafely (text);
    ASSERT_EQ (direct == nullptr, safe == nullptr) << text.substring (0, 80);
    if (direct != nullptr)
    {
        EXPECT_TRUE (safe->isEquivalentTo (direct.get(), false)) << text.substring (0, 80);
    }
}

juce::String longJson (int repeats)
{
    juce::String json = "{\"name\": \"Caf\xc3\xa9 & <tags> 'quoted'\", \"rows\": [";
    for (int i = 0; i < repeats; ++i)
        json << "\"x...x...x...x...\", ";
    return json + "\"end\"]}";
}
} // namespace

TEST (SafeXml, LongAttributeValuesReadAsJuceReadsThem)
{
    juce::XmlElement root ("DravoState");
    root.setAttribute ("short", "a \"b\" & c");
    auto* payload = root.createNewChildElement ("SectionedProject");
    payload->setAttribute ("jsonPayload", longJson (2000));
    root.createNewChildElement ("Empty");
    const auto written = root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());

    expectSameAsJuce (written);
    const auto parsed = parseXmlSafely (written);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (parsed->getChildByName ("SectionedProject")->getStringAttribute ("jsonPayload"), longJson (2000));

    const auto filler = juce::String::repeatedString ("abc ", 2000);
    for (const juce::String& text : {
             "<a v='" + filler + "&#233;&#x263A;&apos;&gt;' w=\"1\">text &amp; more</a>", // single quotes, numeric entities
             "<a v=\"" + filler + "&unknown;\"/>",                                       // left for JUCE to refuse
             "<a v=\"" + filler + "\"><!-- <b v=\"" + filler + "\"> --><![CDATA[ \"" + filler + "\" ]]></a>",
             "<a v=\"" + filler + "> inside\" x=\"y\"/>",
             "<a v=\"" + filler, // unterminated
         })
        expectSameAsJuce (text);
}
