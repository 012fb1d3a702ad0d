/*
 * Turns the live model's active section into a MIDI clip. renderActiveSectionForExport builds a
 * private SessionModel, loads every pattern repeat into it in turn and appends ExportEvents row by
 * row at fixed tick offsets. sortAndMergeExportEvents folds notes that start together on one
 * pitch. buildMidiClip turns the events into a one-track file with either held or own gates, and
 * writeMidiClipFile replaces the target file with it.
 */
#include "engine/exchange/MidiClipExport.h"

#include "engine/pattern/DrumTables.h"
#include "engine/session/SessionModel.h"
#include "kit/platform/AtomicFileWriter.h"
#include "kit/platform/UserTemporaryFolder.h"

#include <algorithm>

namespace Dravo
{
namespace
{
// Bounds for the octave offset that the export model is given, whatever the live model holds.
constexpr int minOctaveOffset = -4;
constexpr int maxOctaveOffset = 4;

// One sounding hit of a step, relative to the pattern repeat's start.
struct Hit
{
    int startTick = 0;
    int endTick = 0;
    int velocity = 0;
};

int exportVelocity (int row, int velocity)
{
    if (! isHiHatRow (row))
        return velocity;
    // Hi-hat velocities are scaled by hiHatVelocityShare and clamped to 1..127, so scaling can
    // never produce a velocity of 0, which would read as a note-off.
    return juce::jlimit (1, 127, juce::roundToInt ((float) velocity * hiHatVelocityShare));
}

void appendHitsOfStep (const InstrumentRow& parsed, int step, int ticksPerStep, std::vector<Hit>& hits)
{
    const int stepStart = step * ticksPerStep;
    const auto& subHits = parsed.subHits[step];

    // A step with zero or one sub-hit sounds once for the whole step at the step's velocity; for
    // example step 3 at 240 ticks per step spans ticks 720..959.
    if (subHits.size() < 2)
    {
        hits.push_back ({ stepStart, stepStart + ticksPerStep - 1, parsed.velocity[step] });
        return;
    }

    // A ratchet splits the step evenly. With 3 sub-hits at 240 ticks the spacing is 80 and the
    // gate 79, giving hits at 0, 80 and 160 into the step. When there are more sub-hits than ticks
    // the spacing is 0, max keeps the gate at 0 rather than -1, and the hits all land on
    // stepStart, where the merge folds them together.
    const int spacing = ticksPerStep / (int) subHits.size();
    const int gate = std::max (spacing, 1) - 1;
    for (size_t i = 0; i < subHits.size(); ++i)
    {
        // A sub-hit of velocity 0 is a rest inside the ratchet, as in playback.
        if (subHits[i] <= 0)
            continue;
        const int start = stepStart + (int) i * spacing;
        hits.push_back ({ start, start + gate, subHits[i] });
    }
}

std::vector<Hit> hitsOfRow (const InstrumentRow& parsed, int ticksPerStep)
{
    std::vector<Hit> hits;
    // The step count is clamped to the row's array size. Only steps with a velocity above 0
    // produce hits, so the sub-hits of a silent step are never read.
    const int stepCount = juce::jlimit (0, maxRowSteps, parsed.stepCount);
    for (int step = 0; step < stepCount; ++step)
        if (parsed.velocity[step] > 0)
            appendHitsOfStep (parsed, step, ticksPerStep, hits);
    return hits;
}

bool sameSlot (const ExportEvent& a, const ExportEvent& b)
{
    return a.startTick == b.startTick && a.channel == b.channel && a.note == b.note;
}

bool samePitch (const ExportEvent& a, const ExportEvent& b) { return a.channel == b.channel && a.note == b.note; }

// Channels 1..16 map to status nibbles 0..15; out-of-range channels clamp to the nearest end.
int channelNibble (int channel) { return juce::jlimit (0, 15, channel - 1); }

juce::MidiMessage noteOnAt (const ExportEvent& event, int tick)
{
    // The velocity is clamped to at least 1 because a note-on with velocity 0 would act as a
    // note-off.
    return juce::MidiMessage (0x90 | channelNibble (event.channel), juce::jlimit (0, 127, event.note),
                              juce::jlimit (1, 127, event.velocity), (double) tick);
}

juce::MidiMessage noteOffAt (const ExportEvent& event, int tick)
{
    return juce::MidiMessage (0x80 | channelNibble (event.channel), juce::jlimit (0, 127, event.note), 0, (double) tick);
}

// Loads one pattern into the export model the way playback loads it into its own copy.
void loadPatternForExport (SessionModel& exportModel, const PatternData& pattern, const SessionModel::NoteLayerMap& liveLayers,
                           const SessionModel::RowNotes& liveChoiceNotes)
{
    exportModel.loadPattern (pattern);
    // A pattern that carries neither note layers nor note mappings of its own falls back to the
    // live model's layers and choice notes.
    if (pattern.noteLayers.empty() && pattern.noteMappings.empty())
        exportModel.setNoteLayersFromNotes (liveLayers, liveChoiceNotes);
}

void renderPatternRepeat (SessionModel& exportModel, const PatternData& pattern, int row, int startTick, ExportEvents& events)
{
    for (int r = 0; r < numInstrumentRows; ++r)
    {
        // With allClipRows every row is rendered; otherwise only the requested one.
        if (row != allClipRows && r != row)
            continue;
        // Rows that the pattern does not define add no events.
        if (pattern.instruments.find (r) == pattern.instruments.end())
            continue;
        renderPatternRowsForExport (clipTicksPerStep, exportModel, r, startTick, events);
    }
}

juce::String rowFileLabel (int row)
{
    const auto found = instrumentDisplayNames.find (row);
    // A row with no display name gets an empty label, so midiClipFileName adds no suffix for it.
    if (found == instrumentDisplayNames.end())
        return {};
    const auto name = juce::String::fromUTF8 (found->second.c_str());
    return name.upToFirstOccurrenceOf (" (", false, false).trim();
}
} // namespace

int renderPatternRowsForExport (int ticksPerStep, SessionModel& model, int row, int startTick, ExportEvents& events)
{
    const auto parsed = model.getInstrumentRow (row);
    const auto notes = model.getSelectedNotes (row);
    // The octave offset moves every note by 12 semitones per step and the result is clamped to
    // 0..127; for example note 36 at offset -4 gives -12, which becomes 0.
    const int octaveOffset = model.octaveOffset.load (std::memory_order_relaxed);
    const int channel = model.getInstrumentChannel (row);

    for (const auto& hit : hitsOfRow (parsed, ticksPerStep))
        for (int note : notes)
            events.push_back ({ startTick + hit.startTick, startTick + hit.endTick, channel,
                                juce::jlimit (0, 127, note + 12 * octaveOffset), exportVelocity (row, hit.velocity) });

    // The step count is returned as the model reports it, not clamped like the one hitsOfRow uses.
    return parsed.stepCount;
}

int renderActiveSectionForExport (SessionModel& liveModel, int row, ExportEvents& events)
{
    const int octaveOffset = liveModel.octaveOffset.load (std::memory_order_relaxed);
    const auto channels = liveModel.getInstrumentChannels();
    const auto liveLayers = liveModel.getNoteLayers();
    const auto section = liveModel.getActiveSection();
    const auto profileId = liveModel.getActiveProfileId();
    const auto liveChoiceNotes = liveModel.getNoteChoiceNotes();

    SessionModel exportModel;
    exportModel.setOctaveOffset (juce::jlimit (minOctaveOffset, maxOctaveOffset, octaveOffset));
    // The profile is activated first, and the live model's channels are applied on top of it
    // afterwards.
    exportModel.activateProfile (profileId, false, false);
    exportModel.ensureNoteChoices (liveChoiceNotes);
    exportModel.setInstrumentChannels (channels);

    int tick = 0;
    // Section and pattern repeat counts are clamped to the song's repeat range before looping.
    const int sectionRepeats = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, section.repeatCount);
    for (int pass = 0; pass < sectionRepeats; ++pass)
    {
        for (const auto& pattern : section.sequence.patterns)
        {
            const int patternRepeats = juce::jlimit (SongMode::minRepeatCount, SongMode::maxRepeatCount, pattern.repeatCount);
            for (int repeat = 0; repeat < patternRepeats; ++repeat)
            {
                // Time advances by a fixed one-bar repeat regardless of the pattern's step count.
                // A section played once with two patterns repeated twice each is 4 × 3840 = 15360
                // ticks long.
                loadPatternForExport (exportModel, pattern, liveLayers, liveChoiceNotes);
                renderPatternRepeat (exportModel, pattern, row, tick, events);
                tick += clipTicksPerPatternRepeat;
            }
        }
    }
    // The final tick is the clip length; a section with no patterns yields 0.
    return tick;
}

bool exportEventOrderLess (const ExportEvent& a, const ExportEvent& b)
{
    if (a.startTick != b.startTick)
        return a.startTick < b.startTick;
    if (a.channel != b.channel)
        return a.channel < b.channel;
    return a.note < b.note;
}

void sortAndMergeExportEvents (ExportEvents& events)
{
    std::sort (events.begin(), events.end(), exportEventOrderLess);

    ExportEvents merged;
    merged.reserve (events.size());
    for (const auto& event : events)
    {
        // The sort key matches sameSlot, so equal slots end up adjacent and a single pass folds
        // them.
        if (merged.empty() || ! sameSlot (merged.back(), event))
        {
            merged.push_back (event);
            continue;
        }
        auto& kept = merged.back();
        kept.velocity = std::max (kept.velocity, event.velocity);
        kept.endTick = std::max (kept.endTick, event.endTick);
    }
    events = std::move (merged);
}

void addExportEventsToSequence (juce::MidiMessageSequence& sequence, ExportEvents events, int clipLength)
{
    sortAndMergeExportEvents (events);

    ExportEvents sounding;
    for (const auto& event : events)
    {
        // With held gates, a new note on a sounding pitch and channel ends the earlier one at the
        // new start. After the merge, no two events of one pitch share a start, so the note-off
        // always precedes the new note-on in time.
        const auto restruck
            = std::find_if (sounding.begin(), sounding.end(), [&event] (const ExportEvent& s) { return samePitch (s, event); });
        if (restruck != sounding.end())
        {
            sequence.addEvent (noteOffAt (*restruck, event.startTick));
            sounding.erase (restruck);
        }
        sequence.addEvent (noteOnAt (event, event.startTick));
        sounding.push_back (event);
    }

    // Notes still sounding end at the clip length, or one tick past the last start when that is
    // later; for example a clip of 3840 ticks whose last note starts at 3900 ends at 3901.
    const int endTick = events.empty() ? clipLength : std::max (clipLength, events.back().startTick + 1);
    for (const auto& event : sounding)
        sequence.addEvent (noteOffAt (event, endTick));
}

void addExportEventsWithOwnGates (juce::MidiMessageSequence& sequence, ExportEvents events)
{
    sortAndMergeExportEvents (events);
    for (const auto& event : events)
    {
        sequence.addEvent (noteOnAt (event, event.startTick));
        // With own gates, each note-off falls on the event's endTick, and a zero-length gate is
        // stretched to one tick.
        sequence.addEvent (noteOffAt (event, std::max (event.startTick + 1, event.endTick)));
    }
}

juce::MidiFile buildMidiClip (const ExportEvents& events, int clipLength, bool heldGates)
{
    juce::MidiMessageSequence sequence;
    if (heldGates)
        addExportEventsToSequence (sequence, events, clipLength);
    else
        addExportEventsWithOwnGates (sequence, events);

    // End of Track goes at the clip length unless a note event lies later.
    const double endOfTrack = std::max ((double) clipLength, sequence.getEndTime());
    sequence.addEvent (juce::MidiMessage::endOfTrack().withTimeStamp (endOfTrack));
    // Links each note-on to its note-off within the sequence.
    sequence.updateMatchedPairs();

    juce::MidiFile clip;
    clip.setTicksPerQuarterNote (clipTicksPerQuarterNote);
    clip.addTrack (sequence);
    return clip;
}

juce::String midiClipFileName (const juce::String& sectionDisplayName, int row)
{
    auto name = sectionDisplayName;
    if (row != allClipRows)
        if (const auto label = rowFileLabel (row); label.isNotEmpty())
            name << " - " << label;
    return name + ".mid";
}

juce::File midiClipFileInFolder (const juce::File& folder, const juce::String& fileName)
{
    return zavrok::platform::fileDirectlyInside (folder, fileName);
}

bool writeMidiClipFile (const juce::MidiFile& clip, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    // Serialised to memory first as format 1, so nothing touches the disk when serialisation
    // fails.
    if (! clip.writeTo (bytes, 1))
        return false;

    // Written beside the target and renamed over it: a failed export leaves the previous clip
    // of that name whole. In a private folder (the exports folder that drags and the clipboard
    // hand out) the clip is private too; in a folder the user chose it gets the usual mode.
    const auto mode = zavrok::platform::isFolderClosedToOthers (target.getParentDirectory()) ? zavrok::platform::NewFileMode::ownerOnly
                                                                                             : zavrok::platform::NewFileMode::likeTheUsers;
    return zavrok::platform::replaceFileAtomically (target, bytes.getData(), bytes.getDataSize(), mode).wasOk();
}
} // namespace Dravo
