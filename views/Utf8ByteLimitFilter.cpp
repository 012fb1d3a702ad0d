#include "views/Utf8ByteLimitFilter.h"

#include "kit/platform/Utf8Text.h"

juce::String Utf8ByteLimitFilter::filterNewText (juce::TextEditor& editor, const juce::String& newInput)
{
    // The selection is replaced by the new text, so its bytes are free again.
    const auto kept = editor.getText().getNumBytesAsUTF8() - editor.getHighlightedText().getNumBytesAsUTF8();
    return zavrok::withinUtf8Bytes (newInput, limit - juce::jmin (limit, kept));
}
