#pragma once

#include "engine/pattern/JsonProblem.h"
#include "engine/pattern/PatternData.h"
#include "engine/song/SectionKnobs.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// The song: sections, each playing a chain of patterns. Plain values without locks; the session
// model keeps the song of an instance behind its own lock and hands out normalised copies.
namespace SongMode
{
inline constexpr int maxChainPatterns = 16;
inline constexpr int minRepeatCount = 1;
inline constexpr int maxRepeatCount = 8;

inline constexpr int loopSection = 0;
inline constexpr int advanceSections = 1;

struct SongChain
{
    std::vector<Dravo::PatternData> patterns;

    // Appends unless the chain is full or its last pattern equals the new one.
    void append (const Dravo::PatternData& pattern);

    // The chain JSON text: {"sequence": [pattern, ...]} with note layers, multi-line.
    juce::String toJson() const;

    bool operator== (const SongChain& other) const { return patterns == other.patterns; }
    bool operator!= (const SongChain& other) const { return ! (*this == other); }
};

struct Section
{
    juce::String name { "Section 1" };
    // Speed, Humanize, Drift and Chaos: a value per row of sectionKnobs, in its order and units.
    SectionKnobValues knobs = defaultKnobValues();
    SongChain sequence;
    int repeatCount = 1;
    // Which section this is, kept with it through copies, undo steps and the Revert baseline, so
    // that a drag, an insert or a delete cannot make it another: 0 until the song is normalised.
    // Not part of its value (==) and never written out; a song read from text gets fresh ones.
    std::uint64_t id = 0;

    // The knob's value within its range (the stored one may be outside until the song is normalised).
    float knob (size_t which) const { return clampedKnobValue (which, knobs[which]); }
    // Stores a value of the knob, rounded into its range as the section keeps it.
    void setKnob (size_t which, float value) { knobs[which] = clampedKnobValue (which, value); }
    // Speed as a step of the speed table.
    int speedIndex() const { return storedKnobValue (speedKnob, knobs[speedKnob]); }
    // The knobs as files hold them: equal here is equal in a file, a host state and an undo step.
    std::array<int, numSectionKnobs> storedKnobs() const;

    bool operator== (const Section& other) const;
    bool operator!= (const Section& other) const { return ! (*this == other); }
};

struct SectionedProject
{
    std::vector<Section> sections;
    int activeSectionIndex = 0;
    int sectionPlaybackMode = loopSection;

    // At least one section, indices and values clamped, a first section never named "Init", and
    // every section an id of its own (a new one where it had none or an earlier section's).
    void normalise();

    // The name the section at `index` has once the song is normalised.
    static juce::String normalisedName (size_t index, const juce::String& name);

    // -1 without sections; otherwise the stored index clamped into the list. Changes nothing.
    int clampedActiveSectionIndex() const;

    // The sections JSON text, multi-line; the stored index is written as it is.
    juce::String toJson (bool includeNoteLayers) const;
    // The tree that text is written from, by juce::JSON with jsonDecimalPlaces.
    juce::var toVar (bool includeNoteLayers) const;
    // The same tree handed to `out` piece by piece, for writers that build none.
    void writeJson (zavrok::JsonEvents& out, bool includeNoteLayers) const;
    static constexpr int jsonDecimalPlaces = 15;

    bool operator== (const SectionedProject& other) const;
    bool operator!= (const SectionedProject& other) const { return ! (*this == other); }
};

// An id no section has had before in this process.
std::uint64_t newSectionId();

// Readers of the two JSON texts. On success `out` is replaced whole (the sections reader
// normalises it); on failure `out` is untouched and `error` holds the reason.
bool parseSongChain (SongChain& out, const juce::String& text, juce::String& error);
bool parseSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error);
// The two readers on a tree already parsed (a JSON object): the same checks and messages after
// the text's own, without writing the tree out as text and parsing it again.
bool readSongChain (SongChain& out, const juce::var& root, juce::String& error);
bool readSectionedProject (SectionedProject& out, const juce::var& root, juce::String& error);
// readSectionedProject for a tree whose patterns' chances Dravo::validateAllPatternProbabilities
// has passed (a host state's payloads are all checked before any is read): not checked again.
bool readCheckedSectionedProject (SectionedProject& out, const juce::var& root, juce::String& error);

// The same readers; on failure `where` also names the refused value and its path in the text
// ("sections[0].sequence[1].repeatCount"), for messages that must point at it.
bool parseSongChain (SongChain& out, const juce::String& text, juce::String& error, Dravo::JsonProblem& where);
bool parseSectionedProject (SectionedProject& out, const juce::String& text, juce::String& error, Dravo::JsonProblem& where);

// Missing or null: 0; "loopSection": 0; "advanceSections": 1; anything else is refused and
// leaves `mode` as it was.
bool parseSectionPlaybackMode (const juce::var& value, int& mode);

// A section's object in the sections JSON and the portable project, before its "sequence": "name",
// "repeatCount" (only when not 1), "speed", then "humanize", "drift" and "chaos" as percents.
juce::var sectionSettingsObject (const Section& section);
// That object's members, handed to `out` as an open object's keys and values.
void writeSectionSettings (zavrok::JsonEvents& out, const Section& section);

// 0..1 to a whole percent, rounded half away from zero.
int toPercent (float amount);

// Every pattern repeat lasts one 4/4 bar, whatever its step count.
double sectionLengthInBeats (const Section& section);

// A file-name-safe name for a section: trimmed, without characters that files may not hold,
// and "Section <index + 1>" when nothing is left.
juce::String sectionDisplayName (const juce::String& name, int index);
} // namespace SongMode
