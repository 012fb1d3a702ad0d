#pragma once

#include "kit/mcp/McpProjectSnapshot.h"

namespace zavrok
{
// The canonical form through which the bridge compares projects without looking inside them:
// object members sorted by code point, whole floating-point numbers turned into integers, and
// the multi-line text of McpJsonWriter. Pure functions; any thread.
class McpCanonicalJson
{
public:
    // Largest canonical text in UTF-8 bytes: 4 MB less 4096.
    static constexpr size_t maxTextBytes = 4190208;

    // Builds the canonical value; an empty text means success. Failure texts:
    // "Project contains a non-JSON value", "Project contains a non-finite number",
    // "Project contains an unsupported object".
    static juce::String sanitise (const juce::var& value, juce::var& canonical);

    // 64 lower-case hexadecimal digits of SHA-256 over the text's UTF-8 bytes.
    static juce::String contentRevisionOf (const juce::String& canonicalText);

    // Sanitises, copies and hashes a project into a snapshot of revision 0; `tooLargeText` is the
    // failure text used when the canonical text exceeds maxTextBytes. When `known` has the very
    // same canonical text, the snapshot shares its value and content revision instead of copying
    // and hashing the project again (the bridge passes the project it holds or has just applied).
    static juce::String makeSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                      const McpProjectSnapshot* known = nullptr);

private:
    static juce::String sanitiseNumber (double number, juce::var& canonical);
    static juce::String sanitiseArray (const juce::Array<juce::var>& array, juce::var& canonical);
    static juce::String sanitiseObject (juce::DynamicObject& object, juce::var& canonical);
};
} // namespace zavrok
