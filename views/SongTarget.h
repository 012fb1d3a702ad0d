#pragma once

#include "engine/song/SongModel.h"

#include <juce_core/juce_core.h>

// What a card or a menu was opened for: one section of the song or one entry of a chain, as it was
// when it opened. The song may change while it is open (a host restores a state, an assistant
// applies JSON): the answer finds its target again by name and content, at its old place when it
// is still there, else at the only place that holds it, and acts on nothing when it is gone or
// could be more than one. Pure; message thread in practice.
struct SongTarget
{
    // Section `index` of the song: its name and its chain. Knobs and repeat counts do not count,
    // since the host moves the active section's knobs while a card is open.
    static SongTarget section (const SongMode::Section& section, int index);
    static SongTarget section (const SongMode::SectionedProject& song, int index);

    // Entry `slot` of the chain of a section with that name; its content with its repeat count.
    static SongTarget entry (const juce::String& sectionName, const SongMode::SongChain& chain, int slot);
    static SongTarget entry (const juce::String& sectionName, const Dravo::PatternData& pattern, int slot);

    // Where a section target is in the song now, or -1.
    int findSection (const SongMode::SectionedProject& song) const;

    // Where an entry target is in the song's active chain now, or -1. The active section must
    // still carry the name the entry's section had; `anySection` skips that for callers that know
    // only the chain they showed.
    int findEntryInActiveChain (const SongMode::SectionedProject& song, bool anySection = false) const;

    // Where an entry target is in this chain now, or -1.
    int findEntry (const SongMode::SongChain& chain) const;

    bool isValid() const { return index >= 0; }

    int index = -1; // the section's index, or the entry's slot
    juce::String sectionName;
    juce::String content; // the section's chain, or the entry, as JSON text
};
