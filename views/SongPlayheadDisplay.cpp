/*
 * Carries the processor's playhead to the song views. readSongPlayhead loads each published value
 * once, independently and relaxed, so the five fields may come from different audio blocks. The
 * show functions then either pass the position on or send slot or section -1 with zero progress,
 * which clears the view's marker.
 */
#include "views/SongPlayheadDisplay.h"

#include "engine/processor/DravoAudioProcessor.h"
#include "views/SectionStripComponent.h"
#include "views/SongRowComponent.h"

SongPlayheadReading readSongPlayhead (const DravoAudioProcessor& processor)
{
    SongPlayheadReading reading;
    reading.playing = processor.hostPlaying.load (std::memory_order_relaxed);
    reading.section = processor.playheadSection.load (std::memory_order_relaxed);
    reading.slot = processor.playheadSlot.load (std::memory_order_relaxed);
    reading.slotProgress = processor.slotProgress.load (std::memory_order_relaxed);
    reading.sectionProgress = processor.sectionProgress.load (std::memory_order_relaxed);
    return reading;
}

void showChainPlayhead (SongRowComponent& row, const SongPlayheadReading& reading, int editedSection)
{
    // A section or slot below zero means nothing is published. The row shows the slot only for the
    // section it is editing; any other section clears its marker.
    if (reading.playing && reading.section == editedSection && reading.section >= 0 && reading.slot >= 0)
        row.setPlaybackPosition (reading.slot, reading.slotProgress);
    else
        row.setPlaybackPosition (-1, 0.0f);
}

void showSectionPlayhead (SectionStripComponent& strip, const SongPlayheadReading& reading)
{
    if (reading.playing)
        strip.setPlaybackPosition (reading.section, reading.sectionProgress);
    else
        strip.setPlaybackPosition (-1, 0.0f);
}
