#pragma once

#include "engine/pattern/PatternData.h"
#include "engine/song/SongModel.h"

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

// The portable project: the strict JSON form of the song that the MCP bridge and the editor's
// project files exchange. It carries only musical content, never output routing. Every function
// here is pure, takes no lock and may run on any thread (the message thread in practice).
namespace SongMode
{
// The project object. Does not normalise: callers normalise a copy of the song first.
juce::var buildPortableProjectVar (const SectionedProject& project);

// Rewrites in place a tree that passed the checks into the form the writer gives `project`, the
// song read from it: what the tree left to its default is written out, and a repeat count of 1
// and chances of 100 are left out, as the writer does. Everything else stays as the tree has it.
// Says whether it changed the tree.
bool matchPortableForm (const SectionedProject& project, const juce::var& tree);

// Whether the writer would give `project` exactly as `tree`, a canonical tree (whole numbers as
// integers): the same members, integers of the same value, texts of the same bytes. Walks both
// without writing the project out; where it cannot tell cheaply it says false.
bool writesAs (const SectionedProject& project, const juce::var& tree);

// The first failure's fixed message, or an empty string when the candidate passes. Reads the
// var only, never recurses into it and never changes it.
juce::String validatePortableProjectShape (const juce::var& candidate);

// For a person: the shape check's first failure followed by its place and value ("Each Dravo
// pattern requires a valid name sections[0].sequence[1].name is \"\"; a pattern name is ..."); `message`
// when the shape passes (a later check found the failure).
juce::String describePortableProjectProblem (const juce::var& candidate, const juce::String& message);

// True when any object at any depth has a property named after output routing. Walks the tree
// with its own stack, so no nesting depth can overflow the thread's stack.
bool containsRoutingKeys (const juce::var& tree);

// For a person: the routing refusal followed by the place of the first routing key found, in the
// order containsRoutingKeys searches ("... routing sections[0].sequence[1].note_layers is {...}.");
// empty when there is none.
juce::String findRoutingKey (const juce::var& tree);

// True when the var holds a juce::DynamicObject whose every property name is in `allowed`
// (exact, case-sensitive); false for any other var.
bool hasOnlyAllowedKeys (const juce::var& object, const juce::StringArray& allowed);

// Empty when the object's property is of integer type (int or int64) from 0 to `maximum`;
// otherwise "<property> must be an integer from 0 to <maximum>." (also for a missing property).
juce::String makeIntegerRangeError (const juce::var& object, const char* property, juce::int64 maximum);

// Empties the clock divisions, note layers and note mappings; names, rows, chances and repeat
// counts stay.
void stripRouting (Dravo::PatternData& pattern);
void stripRouting (SongChain& chain);
void stripRouting (SectionedProject& project);

using RoutingNotes = std::map<int, std::vector<int>>;

// Appends, per row, the notes of the note layers (rows ascending) and then the mapped notes
// (rows ascending); for a project, every pattern of every section in order. Nothing is sorted
// or de-duplicated.
void collectRoutingNotes (const Dravo::PatternData& pattern, RoutingNotes& target);
void collectRoutingNotes (const SectionedProject& project, RoutingNotes& target);
} // namespace SongMode

namespace Dravo
{
// Steps of a strict step string (UTF-8 bytes): single characters ".xXaAgG" or digits 2 to 9,
// or bracket groups of 1 to 9 of ".xXaAgG". 0 for an empty string; -1 for a string longer
// than 256 bytes or one that breaks the form.
int countStrictRowSteps (const std::string& steps);
} // namespace Dravo
