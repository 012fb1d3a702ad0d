#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <vector>

class SessionModel;

// The MIDI clip of a section: the score as written (every hit of every pattern repeat of every
// section repeat) with the output profile's notes and channels and the octave offset, laid out at
// 960 ticks per quarter note and written as a Standard MIDI File of format 1 with one track.
namespace Dravo
{
inline constexpr int clipTicksPerQuarterNote = 960;
inline constexpr int clipTicksPerStep = 240; // a sixteenth note
inline constexpr int clipTicksPerPatternRepeat = 16 * clipTicksPerStep; // one 4/4 bar
inline constexpr int allClipRows = -1;

// One note of the clip.
struct ExportEvent
{
    int startTick = 0;
    int endTick = 0; // the last tick of the note's own gate
    int channel = 1; // 1..16
    int note = 0; // 0..127
    int velocity = 0; // 1..127

    bool operator== (const ExportEvent& other) const
    {
        return startTick == other.startTick && endTick == other.endTick && channel == other.channel && note == other.note
            && velocity == other.velocity;
    }
};

using ExportEvents = std::vector<ExportEvent>;

// --- Rendering (the thread that owns the models; each getter takes the model's lock) ----------

// Appends one row of the pattern the model holds, starting at startTick: every hit of the row's
// stepCount steps, one event per selected note. Returns the row's step count.
int renderPatternRowsForExport (int ticksPerStep, SessionModel& model, int row, int startTick, ExportEvents& events);

// Appends the events of the live model's active section (row −1 for all rows, else 0..5) and
// returns the clip length in ticks. Builds a session model of its own, which reads the profile
// store and the pattern library from disk; the live model is only read.
int renderActiveSectionForExport (SessionModel& liveModel, int row, ExportEvents& events);

// --- Ordering and writing (pure) ---------------------------------------------------------------

// By startTick, then channel, then note.
bool exportEventOrderLess (const ExportEvent& a, const ExportEvent& b);

// Sorts, then folds events of equal startTick, channel and note into one with the greater
// velocity and the greater endTick.
void sortAndMergeExportEvents (ExportEvents& events);

// Held gates: each note sounds until the next note of its pitch and channel, the last ones until
// the clip length (or one tick past the last start when that is later).
void addExportEventsToSequence (juce::MidiMessageSequence& sequence, ExportEvents events, int clipLength);

// Own gates: each note ends at the later of startTick + 1 and endTick.
void addExportEventsWithOwnGates (juce::MidiMessageSequence& sequence, ExportEvents events);

// The whole file: the notes, End of Track at the clip length or the last event when later, the
// pairs matched, at 960 ticks per quarter note.
juce::MidiFile buildMidiClip (const ExportEvents& events, int clipLength, bool heldGates);

// --- Files --------------------------------------------------------------------------------------

// "<section display name>.mid", or "<section display name> - <row name>.mid" for one row; the row
// name is cut before its first " (". The section display name is expected already cleaned.
juce::String midiClipFileName (const juce::String& sectionDisplayName, int row);

// The file called fileName directly inside folder, built without path parsing so that no name can
// point elsewhere. An empty File when the folder is empty, or the name is empty, ".", "..", or
// holds a path separator or a NUL.
juce::File midiClipFileInFolder (const juce::File& folder, const juce::String& fileName);

// Replaces the target with the file (type 1), written beside it and renamed over it. Any thread.
// False when the temporary file cannot be created or written or the rename fails, and when the
// target is a folder, a link or not a plain file; the previous file is then left as it was and no
// temporary file remains.
bool writeMidiClipFile (const juce::MidiFile& clip, const juce::File& target);
} // namespace Dravo
