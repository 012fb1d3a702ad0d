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

    // True only when the value's canonical text is that of `canonical`, a canonical value (as
    // sanitise makes it), found by walking both instead of writing the text: the same members,
    // integers of the same value, byte-equal texts. Where that walk cannot tell (floating-point
    // numbers, anything sanitise refuses) it says false, and the text has to decide.
    static bool hasSameContent (const juce::var& value, const juce::var& canonical);

    // 64 lower-case hexadecimal digits of SHA-256 over the text's UTF-8 bytes.
    static juce::String contentRevisionOf (const juce::String& canonicalText);

    // Sanitises, copies and hashes a project into a snapshot of revision 0; `tooLargeText` is the
    // failure text used when the canonical text exceeds maxTextBytes. When the project has the
    // content of `known` (hasSameContent), the snapshot shares its value, text and content
    // revision instead of writing, copying and hashing the project again (the bridge passes the
    // project it holds or has just applied).
    static juce::String makeSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                      const McpProjectSnapshot* known = nullptr);

    // The same for a project that the caller hands over and nothing else holds (a request's own
    // tree): the tree itself is put into the canonical form and becomes the snapshot's value,
    // instead of being copied.
    static juce::String adoptSnapshot (const juce::var& project, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                       const McpProjectSnapshot* known = nullptr);

private:
    // sanitise, taking over whole subtrees of `reference` (a canonical value, or none) wherever
    // they have the same content; `same` tells whether the whole value has.
    static juce::String sanitiseSharing (const juce::var& value, const juce::var* reference, juce::var& canonical, bool& same);
    static juce::String sanitiseNumber (double number, juce::var& canonical);
    static juce::String sanitiseArray (const juce::Array<juce::var>& array, const juce::var* reference, juce::var& canonical, bool& same);
    static juce::String sanitiseObject (juce::DynamicObject& object, const juce::var* reference, juce::var& canonical, bool& same);
    static juce::String snapshotOf (const juce::var& project, bool adopt, const juce::String& tooLargeText, McpProjectSnapshot& snapshot,
                                    const McpProjectSnapshot* known);
};
} // namespace zavrok
