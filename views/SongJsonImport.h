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

// JUCE 7's text field lays its whole text out again at every change, and a long line costs it
// more than its length: with word wrap on, a word longer than a line is broken up in time that
// grows with the square of its length (a 100,000-letter word holds the window for seconds);
// with it off, every line in view is drawn whole. So what is pasted or typed into the panel keeps
// every line within this, and the whole text within maxPanelTextCharacters. Names the readers keep
// (1,024 bytes) fit on a line even as JSON escapes.
inline constexpr int maxLineCharacters = 4096;

// The panel's text at most. The largest song a project holds, as the window shows it (written out
// on lines), has about 1.3 million characters; each change costs the field a few passes over its
// words, a fraction of a second at this size however the words are cut.
inline constexpr int maxPanelTextCharacters = 2 * 1024 * 1024;

// Up to this size the field wraps its lines. With every line within maxLineCharacters, breaking up
// the words longer than a line then costs at most what four of the longest cost; a larger text
// is shown unwrapped (long lines scroll sideways), where a word costs only its length.
inline constexpr int maxWrappedTextCharacters = 4 * maxLineCharacters;

// The text with "\n" for every "\r\n". JUCE's JSON writer ends its lines with "\r\n", and JUCE 7's
// field, taking text in at the caret, rebuilds the whole text once for each "\r\n" it replaces.
// Linear.
juce::String withLineFeedEndings (const juce::String& text);

// The length in characters of the text's longest line; "\n" and "\r" end a line, as in the
// field. Linear.
int longestLine (const juce::String& text);

// Pasted text as the panel's field takes it, with "\n" line ends: the text itself when every line
// fits; else, when it is JSON, the same value written out on lines (one-line JSON from other
// tools is one long line); else, or when a line is still too long (a name or string of thousands
// of letters), empty text.
juce::String pastedTextForField (const juce::String& text);

// The messages for a paste or a typed character that the panel does not take: one that leaves a
// line longer than maxLineCharacters, and one that makes the text longer than
// maxPanelTextCharacters.
juce::String longLineRefusal();
juce::String panelSizeRefusal();

// The paste rules: a song with at least one section, a chain with at least one entry, or a
// pattern whose "instruments" object gives at least one row; the first key present decides.
bool isRecognisedSongJson (const juce::String& text);
