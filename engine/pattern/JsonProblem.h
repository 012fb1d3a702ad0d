#pragma once

#include <juce_core/juce_core.h>

// Where a reader of stored JSON found what it refuses, so that a message for a person can name
// the place and the value next to the reader's own fixed text ("Chance must be ...").
namespace Dravo
{
struct JsonProblem
{
    juce::String path; // from the root: "sections[1].sequence[0].probabilities.SN[3]"; empty for the whole text
    juce::String value; // the refused value as JSON text, shortened ("null" for a null); empty when the key is missing
    bool missing = false;
    juce::String detail; // what the fixed text leaves out: the words allowed, or the parser's reason

    // Puts a key or an index in front of the path while a failure travels up to the root.
    void prependKey (const juce::String& key);
    void prependIndex (int index);

    // Records the refused value at the path found so far (relative to the reader that refuses it).
    // A void value is one the text holds: JUCE reads a JSON null as void.
    void setValue (const juce::var& refused);
    // Records the value `object` holds under `key`, or that the key is missing, and puts the key in
    // front of the path: a null and a left-out key read alike as vars, and the message tells them apart.
    void setValueAt (const juce::var& object, const juce::Identifier& key);

    // The reader's message followed by the place, the value and the detail, as one sentence:
    // "Chance must be ... steps of 5. sections[0].sequence[0].probabilities.SN[2] is 33."
    juce::String describe (const juce::String& message) const;
};
} // namespace Dravo
