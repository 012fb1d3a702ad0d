#pragma once

#include "engine/pattern/PatternData.h"
#include "engine/processor/HostStateBlock.h"
#include "engine/song/SongModel.h"

#include <juce_core/juce_core.h>

// What the JSON import overlay makes of a text the user typed or pasted: a whole song (key
// "sections"), one section's chain (key "sequence") or a single pattern, read with the engine's
// readers, or the message that says why not. The text is only ever parsed, with the engine's
// nesting limit, and a text larger than any song a host state may carry is not parsed at all.
// Pure functions; message thread in practice.

// Above this the text is refused unread: the same bound as a host state, which carries the song.
inline constexpr size_t maxSongJsonBytes = Dravo::maxHostStateBytes;

struct SongJsonReading
{
    enum class Kind
    {
        refused,
        project,
        chain,
        pattern
    };

    Kind kind = Kind::refused;
    juce::String error; // the message for the status label when refused
    SongMode::SectionedProject project;
    SongMode::SongChain chain;
    Dravo::PatternData pattern;
    juce::String name; // the root's "section", trimmed; for a chain and a pattern
};

// The text as the readers take it: one leading byte-order mark dropped (an encoding mark that
// editors put in front of copied files, not part of the JSON).
juce::String withoutByteOrderMark (const juce::String& text);

// The Apply rules: "sections" first, then "sequence", else the object is one pattern.
SongJsonReading readSongJson (const juce::String& text);

// JUCE 7's word-wrapping text field lays out an unbroken run of characters in time that grows
// with the square of its length (a 100,000-letter word holds the window for seconds), so what is
// pasted into the panel keeps every run within this. Names the readers keep (1,024 bytes) fit even
// as JSON escapes.
inline constexpr int maxUnbrokenRunCharacters = 4096;

// The length in characters of the text's longest run without white space. Linear.
int longestUnbrokenRun (const juce::String& text);

// Pasted text as the panel's field takes it: the text itself when every run fits; else, when it is
// JSON, the same value written out on lines (one-line JSON from other tools is one long run); else,
// or when a run is still too long (a name or string of thousands of letters), empty text.
juce::String pastedTextForField (const juce::String& text);

// The message for a paste that pastedTextForField refuses.
juce::String unbrokenRunRefusal();

// The paste rules: a song with at least one section, a chain with at least one entry, or a
// pattern whose "instruments" object gives at least one row; the first key present decides.
bool isRecognisedSongJson (const juce::String& text);
