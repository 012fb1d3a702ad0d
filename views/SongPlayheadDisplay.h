#pragma once

class DravoAudioProcessor;
class SongRowComponent;
class SectionStripComponent;

// What the audio thread last published about the song's playhead, each atomic read once.
struct SongPlayheadReading
{
    bool playing = false;
    int section = -1;
    int slot = -1;
    float slotProgress = 0.0f;
    float sectionProgress = 0.0f;
};

SongPlayheadReading readSongPlayhead (const DravoAudioProcessor& processor);

// The window's timer hands each tick's reading to the song views. The chain row shows the slot
// only while the host plays the section being edited (`editedSection`, the live model's active
// section); the strip shows the played section and its progress while the host plays.
// Message thread.
void showChainPlayhead (SongRowComponent& row, const SongPlayheadReading& reading, int editedSection);
void showSectionPlayhead (SectionStripComponent& strip, const SongPlayheadReading& reading);
