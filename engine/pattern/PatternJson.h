#pragma once

#include "engine/pattern/JsonProblem.h"

#include <juce_core/juce_core.h>

// Helpers of the pattern object's JSON form. The reader and writer themselves are
// Dravo::PatternData::fromVar and Dravo::PatternData::toVar. All are pure and thread-safe.
namespace Dravo
{
struct PatternData;

// A missing or null value is valid and reads 1; a finite whole number from 1 to 8 is valid;
// anything else is invalid and reads 1.
bool readRepeatCount (const juce::var& value, int& repeatCount);

// The first error in the pattern object's "probabilities", or an empty string when acceptable.
juce::String validatePatternProbabilities (const juce::var& pattern);

// Validates every object in the tree as a pattern, depth first; the first error, or empty.
juce::String validateAllPatternProbabilities (const juce::var& tree);

// The same checks; on an error `where` also names the refused value, its path counted from the
// value passed in ("probabilities.SN[3]").
juce::String validatePatternProbabilities (const juce::var& pattern, JsonProblem& where);
juce::String validateAllPatternProbabilities (const juce::var& tree, JsonProblem& where);

// A row's code ("BD" to "OH") as the identifier that names it in the JSON forms, made once: every
// row of every pattern is named by one, and an identifier made from text is looked up in JUCE's
// global string pool under a lock. Empty for a row outside 0..5.
const juce::Identifier& instrumentCodeIdentifier (int row);

// The "probabilities" object of PatternData::toVar (chances by row code); void when the pattern
// has none.
juce::var probabilitiesToVar (const PatternData& pattern);

// The text of a value as readers of stored data take it: empty for objects, arrays and
// methods, the decimal text of a number.
juce::String textOfValue (const juce::var& value);

// Names, categories and tags read from outside (song, pattern and user pattern JSON, the host
// state) are cut to this many UTF-8 bytes at a whole character, so that no view is handed a text
// it cannot lay out; the stored text is not changed. Four times the longest name a portable
// project holds (256 bytes): the JSON panel still takes longer names, and a project save then
// says which one to shorten.
inline constexpr size_t maxReadNameBytes = 1024;

// At most this many distinct tags of a pattern are kept; the rest are left out.
inline constexpr size_t maxPatternTags = 64;

// textOfValue cut to maxReadNameBytes.
juce::String nameOfValue (const juce::var& value);

// Whether a pattern object's member of that name is one PatternData::fromVar reads (and toVar may
// write); other members belong to whoever wrote them.
bool isPatternMember (const juce::Identifier& key);

// The integer value of a var as juce::var converts it (digits in a string count, fractions
// are cut toward zero, true is 1), except where that conversion is undefined: numbers beyond
// the int range saturate (infinities too) and NaN reads as the lowest int, so none of them
// passes a range check as 0 would.
int intOfValue (const juce::var& value);

// The number value of a var as juce::var converts it (a string's number text counts), except
// that a string whose exponent is too long for JUCE reads as infinity or zero instead of
// overflowing.
double doubleOfValue (const juce::var& value);
} // namespace Dravo
