#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

namespace zavrok::platform
{
// JUCE 7's XML reader appends every entity of an attribute value to a string that it rescans
// from the start each time, so a value of a megabyte of escaped JSON takes seconds. Before such
// text is parsed, long attribute values are cut out (and unescaped in one pass), leaving a short
// placeholder; after parsing they are put back into the elements.
class LongAttributeValues
{
public:
    static constexpr size_t longValueBytes = 4096;

    // Returns the UTF-8 text with every long, well-formed attribute value replaced by a
    // placeholder. Values with anything this reader does not know (an unknown entity, for
    // instance) are left in place for JUCE to judge.
    std::string extract (const std::string& xml);

    // Puts the values back into the attributes that hold their placeholders, in the whole tree.
    void restore (juce::XmlElement& root) const;

private:
    bool unescape (const std::string& raw, std::string& value) const;
    juce::String placeholderFor (size_t index) const;

    juce::String marker { "#long-value-" + juce::Uuid().toString() + "-" };
    std::vector<juce::String> values;
};
} // namespace zavrok::platform
