#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

// The checks a host state block passes before the plug-in reads anything from it. The plug-in's
// state reader and the headless host (which explains a refusal to its user) share them, so both
// refuse exactly the same blocks. Pure functions: any thread.
namespace Dravo
{
// Far above any real state (a full song of 32 sections is well under a megabyte); a block above
// it is refused instead of being parsed.
inline constexpr size_t maxHostStateBytes = 64 * 1024 * 1024;

inline constexpr const char* hostStateTag = "DravoState";

// The root element of a block the plug-in accepts: JUCE's binary XML form (magic number, length,
// UTF-8 text) within maxHostStateBytes, XML that parses safely, a "DravoState" root and no refused
// "jsonPayload" (findRefusedPayload). Null when refused; `reason` then says why, for a person.
std::unique_ptr<juce::XmlElement> readHostStateElement (const void* data, size_t size, juce::String& reason);

// The payloads the check above parsed, by the element that holds them (only those that parsed,
// their chances checked), so that a reader takes each text once, and takes as absent every
// payload the check did.
using ParsedPayloads = std::map<const juce::XmlElement*, juce::var>;
std::unique_ptr<juce::XmlElement> readHostStateElement (const void* data, size_t size, juce::String& reason, ParsedPayloads& parsed);

// Why the safe reader (zavrok::platform::xmlFromBinaryBlock) refused a block in JUCE's binary XML
// form, in words for a person: empty, above maxBytes, no magic number, a bad length, text that is
// not UTF-8, nested too deeply or not well-formed.
juce::String describeUnreadableBlock (const void* data, size_t size, size_t maxBytes);

// Why the plug-in refuses some "jsonPayload" at or below the element (JSON nested too deeply, or
// chances that fail the pattern check anywhere in it), or empty when every payload is acceptable.
// Text that is no JSON passes: the reader of that payload falls back to its default later. The
// payloads share one budget of member names (zavrok::JsonNameBudget): a payload whose names
// would take them beyond it is no JSON here either, and is left out of `parsed`, which readers
// therefore take their payloads from.
juce::String findRefusedPayload (const juce::XmlElement& element, ParsedPayloads* parsed = nullptr);
} // namespace Dravo
