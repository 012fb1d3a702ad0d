#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Keeps a text field's text within a number of UTF-8 bytes, the unit the readers of stored names
// count in: typed or pasted text is cut at a whole character where it would go past the limit.
// Text set by the program is not filtered; callers hand such text over already within the limit.
class Utf8ByteLimitFilter : public juce::TextEditor::InputFilter
{
public:
    explicit Utf8ByteLimitFilter (size_t maxBytes) : limit (maxBytes) {}

    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override;

private:
    size_t limit;
};
