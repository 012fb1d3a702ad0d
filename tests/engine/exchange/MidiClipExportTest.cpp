/*
 * Tests MIDI clip export from end to end: a section's pattern chain is rendered into ExportEvents,
 * sorted and merged, built into a one-track Standard MIDI File, named, and written into a folder.
 * The file's own small reader, SmfReader, parses the written bytes without using JUCE. notesOf and
 * notesReadByJuce then reduce both readings to Note tuples that can be compared. Golden-byte cases
 * fix the exact file layout. Rendering tests call renderActiveSectionForExport on a bare
 * SessionModel, while file tests go through DravoAudioProcessor::exportMidiFile. Every fixture
 * holds a TemporaryHome, so files land in a throwaway folder.
 */
#include "engine/processor/DravoAudioProcessor.h"
#include "engine/exchange/MidiClipExport.h"
#include "engine/session/SessionModel.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <tuple>
#include <utility>

namespace Dravo
{
// GoogleTest prints ExportEvent values in failure messages through this overload; it sits in
// namespace Dravo so argument-dependent lookup finds it.
void PrintTo (const ExportEvent& e, std::ostream* os)
{
    *os << "{start " << e.startTick << ", end " << e.endTick << ", ch " << e.channel << ", note " << e.note << ", vel " << e.velocity
        << "}";
}
} // namespace Dravo

namespace
{
using Bytes = std::vector<uint8_t>;
using Dravo::ExportEvent;
using Dravo::ExportEvents;

// {tick, note-on, channel 1..16, note, velocity}
using Note = std::tuple<int, bool, int, int, int>;

// --- A Standard MIDI File reader of the test's own, sharing nothing with JUCE's ----------------
struct SmfEvent
{
    // Absolute tick: the running sum of every delta time since the start of the track.
    int tick = 0;
    int status = 0; // 0xFF for a meta event
    int data1 = 0; // the meta type for a meta event
    int data2 = 0; // the data length for a meta event
};

// The header fields stay -1 until read fills them. tracks holds one event list per MTrk chunk, in
// file order.
struct SmfFile
{
    int format = -1;
    int numTracks = -1;
    int division = -1;
    std::vector<std::vector<SmfEvent>> tracks;
};

// Walks the buffer with a single cursor, pos. Every helper returns false rather than reading past
// the end. The reader keeps only a reference to the byte vector, so the vector must outlive it.
class SmfReader
{
public:
    explicit SmfReader (const Bytes& b) : bytes (b) {}

    // Fails on anything but a well-formed file whose every track ends with End of Track exactly
    // at the end of its chunk.
    bool read (SmfFile& out)
    {
        uint32_t length = 0, format = 0, tracks = 0, division = 0;
        // The header chunk length must be exactly 6, so a header that carries extra fields is
        // rejected rather than skipped.
        if (! tag ("MThd") || ! bigEndian (4, length) || length != 6)
            return false;
        if (! bigEndian (2, format) || ! bigEndian (2, tracks) || ! bigEndian (2, division))
            return false;
        out.format = (int) format;
        out.numTracks = (int) tracks;
        out.division = (int) division;

        // Reads as many MTrk chunks as the header declares. Any bytes left after them make the
        // final pos == size check fail.
        for (uint32_t t = 0; t < tracks; ++t)
        {
            out.tracks.emplace_back();
            if (! readTrack (out.tracks.back()))
                return false;
        }
        return pos == bytes.size();
    }

private:
    // Advances pos only on success, so a failed read leaves the cursor at the end of the buffer.
    bool byte (int& out)
    {
        if (pos >= bytes.size())
            return false;
        out = bytes[pos++];
        return true;
    }

    // Each character is cast to uint8_t so it compares against the unsigned byte value.
    bool tag (const char* text)
    {
        for (int i = 0; i < 4; ++i)
        {
            int b = 0;
            if (! byte (b) || b != (uint8_t) text[i])
                return false;
        }
        return true;
    }

    // Most significant byte first; for example, 0x01 0x00 read as two bytes gives 256.
    bool bigEndian (int numBytes, uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < numBytes; ++i)
        {
            int b = 0;
            if (! byte (b))
                return false;
            out = (out << 8) | (uint32_t) b;
        }
        return true;
    }

    // Each byte adds its low 7 bits and a set high bit means another byte follows, so 0x81 0x00
    // gives 128. A fourth byte that still has its high bit set fails, which caps the value at 28
    // bits.
    bool variableLength (uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < 4; ++i)
        {
            int b = 0;
            if (! byte (b))
                return false;
            out = (out << 7) | (uint32_t) (b & 0x7f);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    // Program change (0xC0) and channel pressure (0xD0) carry one data byte; every other channel
    // message carries two.
    static int dataBytesOf (int status) { return ((status & 0xf0) == 0xc0 || (status & 0xf0) == 0xd0) ? 1 : 2; }

    // Events are checked only up to the chunk's declared end. The loop may overshoot it, because a
    // meta payload is skipped blindly, and the pos == end check then catches that.
    bool readTrack (std::vector<SmfEvent>& events)
    {
        uint32_t length = 0;
        if (! tag ("MTrk") || ! bigEndian (4, length))
            return false;
        // The end position is fixed from the declared length before any event is read, so a length
        // that is too short or too long shows up as a mismatch here rather than as a misparse.
        const size_t end = pos + length;
        int tick = 0, runningStatus = 0;

        while (pos < end)
        {
            uint32_t delta = 0;
            int first = 0;
            if (! variableLength (delta) || ! byte (first))
                return false;
            tick += (int) delta;
            SmfEvent event;
            event.tick = tick;

            // Meta event: data1 takes the meta type and data2 takes the payload length. The
            // payload itself is skipped, not stored.
            if (first == 0xff)
            {
                uint32_t size = 0;
                if (! byte (event.data1) || ! variableLength (size))
                    return false;
                event.status = 0xff;
                event.data2 = (int) size;
                pos += size;
                // After a meta event running status is cleared, so a data byte that follows it
                // fails the status check below.
                runningStatus = 0;
            }
            else
            {
                // A first byte below 0x80 is data, so it reuses the previous status (running
                // status) and is itself the first data byte.
                const bool running = first < 0x80;
                event.status = running ? runningStatus : first;
                // Rejects a missing running status and every system or SysEx status from 0xF0 up,
                // since the export never writes them.
                if (event.status < 0x80 || event.status >= 0xf0)
                    return false;
                if (running)
                    event.data1 = first;
                else if (! byte (event.data1))
                    return false;
                if (dataBytesOf (event.status) == 2 && ! byte (event.data2))
                    return false;
                runningStatus = event.status;
            }
            events.push_back (event);
        }

        // Requires End of Track to be the last event and the track to end exactly at the chunk's
        // end.
        const bool endsWithEndOfTrack = ! events.empty() && events.back().status == 0xff && events.back().data1 == 0x2f;
        return pos == end && endsWithEndOfTrack;
    }

    const Bytes& bytes;
    size_t pos = 0;
};

// Keeps only note-on and note-off events, in file order.
std::vector<Note> notesOf (const std::vector<SmfEvent>& track)
{
    std::vector<Note> notes;
    for (const auto& e : track)
    {
        // A note-on with velocity 0 counts as a release, as the MIDI standard allows. The channel
        // is shifted from 0..15 to 1..16 to match JUCE's getChannel.
        const int kind = e.status & 0xf0;
        if (kind == 0x90 || kind == 0x80)
            notes.emplace_back (e.tick, kind == 0x90 && e.data2 > 0, (e.status & 0x0f) + 1, e.data1, e.data2);
    }
    return notes;
}

// Reads the file through JUCE's MidiFile, as a second opinion on the bytes. It returns no notes
// when the file cannot be opened, cannot be parsed, or is not type 1.
std::vector<Note> notesReadByJuce (const juce::File& file, int& ticksPerQuarterNote, int& numTracks)
{
    juce::FileInputStream in (file);
    juce::MidiFile midi;
    int fileType = -1;
    if (! in.openedOk() || ! midi.readFrom (in, false, &fileType) || fileType != 1)
        return {};

    // Timestamps are left in file ticks (no conversion to seconds is asked for), so they are
    // rounded to int for comparison with notesOf.
    ticksPerQuarterNote = midi.getTimeFormat();
    numTracks = midi.getNumTracks();
    std::vector<Note> notes;
    // Only the first track is read; the tests separately check that there is exactly one.
    for (const auto* holder : *midi.getTrack (0))
    {
        const auto& m = holder->message;
        if (m.isNoteOnOrOff())
            notes.emplace_back (juce::roundToInt (m.getTimeStamp()), m.isNoteOn(), m.getChannel(), m.getNoteNumber(),
                                (int) m.getVelocity());
    }
    return notes;
}

// An unreadable file gives an empty vector, which then fails any byte comparison instead of
// crashing.
Bytes bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    if (! file.loadFileAsData (block))
        return {};
    const auto* data = static_cast<const uint8_t*> (block.getData());
    return Bytes (data, data + block.getSize());
}

// Two hex digits per byte, separated by spaces, so a failed EXPECT_EQ shows a readable
// byte-by-byte difference.
std::string hexOf (const Bytes& bytes)
{
    juce::String text;
    for (auto b : bytes)
        text << juce::String::toHexString ((int) b).paddedLeft ('0', 2) << " ";
    return text.trimEnd().toStdString();
}

// --- Songs ---------------------------------------------------------------------------------------
Dravo::PatternData patternOf (std::map<int, std::string> rows, int repeatCount = 1)
{
    // rows maps an instrument row index to its step string. Every pattern built here has the same
    // name, P.
    Dravo::PatternData pattern;
    pattern.name = "P";
    pattern.instruments = std::move (rows);
    pattern.repeatCount = repeatCount;
    return pattern;
}

// The default name "Section 1" is what the expected file names in the tests are built from.
SongMode::Section sectionOf (std::vector<Dravo::PatternData> patterns, int repeatCount = 1, const juce::String& name = "Section 1")
{
    SongMode::Section section;
    section.name = name;
    section.sequence.patterns = std::move (patterns);
    section.repeatCount = repeatCount;
    return section;
}

// Replaces the whole project with this single section, which becomes the one the export renders.
void useSection (SessionModel& model, const SongMode::Section& section)
{
    SongMode::SectionedProject project;
    project.sections = { section };
    model.setSectionedProject (project);
}

// Defaults to rendering every row and discards the clip length that renderActiveSectionForExport
// returns.
ExportEvents render (SessionModel& model, int row = Dravo::allClipRows)
{
    ExportEvents events;
    Dravo::renderActiveSectionForExport (model, row, events);
    return events;
}

std::vector<int> startsOf (const ExportEvents& events)
{
    std::vector<int> starts;
    for (const auto& e : events)
        starts.push_back (e.startTick);
    return starts;
}

// home is declared first, so it is constructed before the model and destroyed after it.
struct FreshModel
{
    DravoTest::TemporaryHome home;
    SessionModel model;
};

// Member order matters: folder is initialized from home, which is declared before it. The
// directory is created in the constructor body, once both exist.
struct FreshProcessor
{
    FreshProcessor() { folder.createDirectory(); }

    DravoTest::TemporaryHome home;
    DravoAudioProcessor processor;
    // Every export in the processor tests goes into this subfolder, so the test can check that
    // nothing appears beside it.
    juce::File folder { home.folder().getChildFile ("exports") };
};

// General MIDI percussion channel, and below it the General MIDI bass drum, snare and closed
// hi-hat note numbers.
constexpr int gmChannel = 10;
constexpr int kick = 36, snare = 38, closedHiHat = 42;
} // namespace

// --- Golden bytes ------------------------------------------------------------------------------

TEST (MidiClipExport, WritesTheExactBytesOfEachClip)
{
    // One expected file per case: the device profile (empty means gm_standard), the section, the
    // row (-1 for every row), whether gates are held, the file name, and the exact bytes.
    struct Case
    {
        const char* what;
        juce::String profile;
        SongMode::Section section;
        int row;
        bool heldGates;
        const char* fileName;
        Bytes bytes;
    };

    const auto twoKicks = sectionOf ({ patternOf ({ { 0, "x.......x......." } }) });
    // A kick on step 0 of row 0 and an accented hit on step 4 of row 1.
    const auto kickAndSnare = sectionOf ({ patternOf ({ { 0, "x..." }, { 1, "....a" } }) });
    // Two rows hit on the same step, so their events share a tick and the writer can use running
    // status between them.
    const auto together = sectionOf ({ patternOf ({ { 0, "x" }, { 1, "x" } }) });

    const std::vector<Case> cases {
        { "all rows, own gates", "", twoKicks, -1, false, "Section 1.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01,
                                                                             0x00, 0x01, 0x03, 0xc0, //
                                                                             0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x18, //
                                                                             0x00, 0x99, 0x24, 0x6e, 0x81, 0x6f, 0x89, 0x24, 0x00, 0x8d,
                                                                             0x11, 0x99, 0x24, 0x6e, //
                                                                             0x81, 0x6f, 0x89, 0x24, 0x00, 0x8d, 0x11, 0xff, 0x2f, 0x00 } },
        { "all rows, held gates", "", twoKicks, -1, true, "Section 1.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00,
                                                                             0x01, 0x00, 0x01, 0x03, 0xc0, //
                                                                             0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x16, //
                                                                             0x00, 0x99, 0x24, 0x6e, 0x8f, 0x00, 0x89, 0x24, 0x00,
                                                                             0x00, 0x99, 0x24, 0x6e, //
                                                                             0x8f, 0x00, 0x89, 0x24, 0x00, 0x00, 0xff, 0x2f, 0x00 } },
        { "one row, own gates", "", kickAndSnare, 1, false, "Section 1 - Snare.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06,
                                                                                       0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
                                                                                       0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x0f, //
                                                                                       0x87, 0x40, 0x99, 0x26, 0x7f, 0x81, 0x6f, 0x89,
                                                                                       0x26, 0x00, 0x94, 0x51, 0xff, 0x2f, 0x00 } },
        { "one row, held gates", "", kickAndSnare, 1, true, "Section 1 - Snare.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06,
                                                                                       0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
                                                                                       0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x0e, //
                                                                                       0x87, 0x40, 0x99, 0x26, 0x7f, 0x96, 0x40, 0x89,
                                                                                       0x26, 0x00, 0x00, 0xff, 0x2f, 0x00 } },
        { "running status at equal ticks", "", together, -1, false, "Section 1.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06,
                                                                                       0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
                                                                                       0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x14, //
                                                                                       0x00, 0x99, 0x24, 0x6e, 0x00, 0x26, 0x6e, 0x81,
                                                                                       0x6f, 0x89, 0x24, 0x00, //
                                                                                       0x00, 0x26, 0x00, 0x9c, 0x11, 0xff, 0x2f, 0x00 } },
        { "closed hi-hat ratchet of three",
          "",
          sectionOf ({ patternOf ({ { 4, "3" } }) }, 1, "Groove"),
          -1,
          false,
          "Groove.mid",
          { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
            0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x1d, //
            0x00, 0x99, 0x2a, 0x5e, 0x4f, 0x89, 0x2a, 0x00, 0x01, 0x99, 0x2a, 0x5e, //
            0x4f, 0x89, 0x2a, 0x00, 0x01, 0x99, 0x2a, 0x5e, 0x4f, 0x89, 0x2a, 0x00, //
            0x9c, 0x11, 0xff, 0x2f, 0x00 } },
        { "open hi-hat on its own channel",
          "multi_channel",
          sectionOf ({ patternOf ({ { 0, "x" }, { 5, "a" } }) }),
          5,
          true,
          "Section 1 - Open Hi-Hat.mid",
          { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
            0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x0d, //
            0x00, 0x95, 0x3c, 0x6c, 0x9e, 0x00, 0x85, 0x3c, 0x00, 0x00, 0xff, 0x2f, 0x00 } },
        { "empty chain", "", sectionOf ({}), -1, false, "Section 1.mid", { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00,
                                                                           0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
                                                                           0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00,
                                                                           0x04, 0x00, 0xff, 0x2f, 0x00 } },
    };

    // A single processor serves every case, so each case activates its profile and replaces the
    // section again before exporting.
    FreshProcessor f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (f.processor.activateDeviceProfile (c.profile.isEmpty() ? "gm_standard" : c.profile, false, false));
        useSection (f.processor.liveModel, c.section);

        // exportMidiFile returns an empty File on failure, which ASSERT_NE turns into an immediate
        // stop for that case.
        const auto file = f.processor.exportMidiFile (f.folder, c.row, c.heldGates);
        ASSERT_NE (file, juce::File());
        EXPECT_EQ (file, f.folder.getChildFile (c.fileName));
        // The whole file is compared as hex, which checks the header, the chunk length, the delta
        // times and End of Track together.
        EXPECT_EQ (hexOf (bytesOf (file)), hexOf (c.bytes));
    }
}

TEST (MidiClipExport, AnExistingFileOfTheSameNameIsReplacedWhole)
{
    FreshProcessor f;
    useSection (f.processor.liveModel, sectionOf ({ patternOf ({ { 0, "x" } }) }));
    const auto target = f.folder.getChildFile ("Section 1.mid");
    // 100 copies of the 9-character text make a 900-byte file, far longer than the new clip. A
    // leftover tail from the old content would therefore break the exact match below.
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("old clip ", 100)));

    const auto file = f.processor.exportMidiFile (f.folder, -1, true);
    ASSERT_EQ (file, target);
    const Bytes expected { 0x4d, 0x54, 0x68, 0x64, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x01, 0x03, 0xc0, //
                           0x4d, 0x54, 0x72, 0x6b, 0x00, 0x00, 0x00, 0x0d, //
                           0x00, 0x99, 0x24, 0x6e, 0x9e, 0x00, 0x89, 0x24, 0x00, 0x00, 0xff, 0x2f, 0x00 };
    EXPECT_EQ (hexOf (bytesOf (file)), hexOf (expected));
}

// --- Reading back ------------------------------------------------------------------------------

TEST (MidiClipExport, IndependentReadersReadBackTheRenderedNotes)
{
    FreshProcessor f;
    // The first pattern plays twice and the second once, and the section repeats twice: 2 * 3
    // pattern bars. Row 1 holds a bracket ratchet and row 4 starts with a ratchet of three.
    useSection (f.processor.liveModel,
                sectionOf ({ patternOf ({ { 0, "x...x...x...x..." }, { 1, "....a..g....[xgx].." }, { 4, "3.x.x.x.x.x.x.x." } }, 2),
                             patternOf ({ { 2, "x..x..x." }, { 5, "..a...a...a...a." } }) },
                           2));
    ExportEvents events;
    // The clip length is the number of pattern bars times clipTicksPerPatternRepeat, and it is
    // asserted before any file is read.
    const int clipLength = Dravo::renderActiveSectionForExport (f.processor.liveModel, -1, events);
    ASSERT_EQ (clipLength, 2 * 3 * Dravo::clipTicksPerPatternRepeat);
    // The events are sorted and merged into the same order the writer uses, so the onsets in the
    // file can be matched one by one below.
    Dravo::sortAndMergeExportEvents (events);

    // Both gate modes must produce a file that both readers accept with the same notes.
    for (const bool held : { false, true })
    {
        SCOPED_TRACE (held ? "held gates" : "own gates");
        const auto file = f.processor.exportMidiFile (f.folder, -1, held);
        ASSERT_TRUE (file.existsAsFile());

        SmfFile parsed;
        const auto bytes = bytesOf (file);
        // On a parse failure the whole file is printed as hex to show where it went wrong.
        ASSERT_TRUE (SmfReader (bytes).read (parsed)) << hexOf (bytes);
        EXPECT_EQ (parsed.format, 1);
        EXPECT_EQ (parsed.numTracks, 1);
        // 960 ticks per quarter note; with 3840 ticks per bar, that is four quarters to a bar.
        EXPECT_EQ (parsed.division, 960);
        ASSERT_EQ (parsed.tracks.size(), 1u);

        // No tempo, time-signature or track-name events: the only meta event is End of Track.
        int metaEvents = 0;
        for (const auto& e : parsed.tracks[0])
            metaEvents += e.status == 0xff ? 1 : 0;
        EXPECT_EQ (metaEvents, 1);
        // End of Track lands exactly at the clip length, so a looped clip keeps its full bar
        // count.
        EXPECT_EQ (parsed.tracks[0].back().tick, clipLength);

        const auto ours = notesOf (parsed.tracks[0]);
        int juceTicks = 0, juceTracks = 0;
        const auto theirs = notesReadByJuce (file, juceTicks, juceTracks);
        EXPECT_EQ (juceTicks, 960);
        EXPECT_EQ (juceTracks, 1);
        // JUCE's reader puts note-offs first among events of one tick; the multiset is the same.
        auto oursSorted = ours, theirsSorted = theirs;
        std::sort (oursSorted.begin(), oursSorted.end());
        std::sort (theirsSorted.begin(), theirsSorted.end());
        EXPECT_EQ (oursSorted, theirsSorted);

        // Every rendered note appears as a note-on at its start with its velocity.
        std::vector<Note> onsets;
        for (const auto& n : ours)
            if (std::get<1> (n))
                onsets.push_back (n);
        // One note-on per merged event, in the same order, confirms that the file keeps the
        // sortAndMerge ordering.
        ASSERT_EQ (onsets.size(), events.size());
        for (size_t i = 0; i < events.size(); ++i)
            EXPECT_EQ (onsets[i], Note (events[i].startTick, true, events[i].channel, events[i].note, events[i].velocity)) << i;

        // Every note-on has exactly one release.
        EXPECT_EQ (ours.size(), 2 * onsets.size());
        if (! held)
        {
            // With own gates a note is released at its end tick, but never earlier than one tick
            // after its start, so an event with end equal to start still lasts one tick.
            std::vector<Note> releases;
            for (const auto& e : events)
                releases.emplace_back (std::max (e.startTick + 1, e.endTick), false, e.channel, e.note, 0);
            std::vector<Note> offs;
            for (const auto& n : ours)
                if (! std::get<1> (n))
                    offs.push_back (n);
            std::sort (releases.begin(), releases.end());
            std::sort (offs.begin(), offs.end());
            EXPECT_EQ (offs, releases);
        }
    }
}

// --- Rendering ---------------------------------------------------------------------------------

TEST (MidiClipExport, EachPatternRepeatTakesOneBarInChainAndSectionOrder)
{
    FreshModel f;
    // Pattern A plays twice and then pattern B once, and this three-bar chain is repeated three
    // times.
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "x" } }, 2), patternOf ({ { 1, "x" } }, 1) }, 3));

    ExportEvents events;
    // 3 passes * 3 bars * 3840 ticks = 34560.
    EXPECT_EQ (Dravo::renderActiveSectionForExport (f.model, -1, events), 34560);

    ExportEvents expected;
    // Kicks fall on bars 0, 1, 3, 4, 6 and 7; each hit lasts one 240-tick step minus a tick, hence
    // the end at start + 239.
    for (int start : { 0, 3840, 11520, 15360, 23040, 26880 })
        expected.push_back ({ start, start + 239, gmChannel, kick, 110 });
    for (int start : { 7680, 19200, 30720 })
        expected.push_back ({ start, start + 239, gmChannel, snare, 110 });
    // Both lists are sorted and merged, so the comparison does not depend on the order in which
    // rendering emits events.
    Dravo::sortAndMergeExportEvents (expected);
    Dravo::sortAndMergeExportEvents (events);
    EXPECT_EQ (events, expected);
}

TEST (MidiClipExport, RepeatCountsAreClampedToOneToEight)
{
    FreshModel f;
    auto section = sectionOf ({ patternOf ({ { 0, "x" } }, 0), patternOf ({ { 0, "x" } }, 20) }, -3);
    f.model.project.sections = { section }; // stored as it is, as a lenient state reader might leave it
    // The counts clamp to 1, 8 and 1: one pass of 1 + 8 bars, with one kick per bar, gives 9
    // events.
    EXPECT_EQ (render (f.model).size(), 9u);
}

TEST (MidiClipExport, RatchetsSpreadTheirSubHitsOverTheStep)
{
    // Each step is 240 ticks. A ratchet of n spreads n sub-hits over it at 240 / n ticks apart,
    // each held one tick less than the spacing: for 3, starts 0, 80 and 160 with a gate of 79.
    // Nine sub-hits use 240 / 9 = 26 (integer division), so the gate is 25.
    const struct
    {
        const char* steps;
        std::vector<int> starts;
        int gate;
        std::vector<int> velocities;
    } cases[] {
        { "3", { 0, 80, 160 }, 79, { 110, 110, 110 } },
        { "[xxxxxxxxx]", { 0, 26, 52, 78, 104, 130, 156, 182, 208 }, 25, std::vector<int> (9, 110) },
        { ".2", { 240, 360 }, 119, { 110, 110 } },
        { "[gxa]", { 0, 80, 160 }, 79, { 70, 110, 127 } },
        { "[x.a]", { 0, 160 }, 79, { 110, 127 } }, // a rest inside the ratchet sounds nothing
        { "[.x]", {}, 0, {} }, // a step of velocity 0 is no hit
        { "[x]", { 0 }, 239, { 110 } },
    };

    // The same model is reused; useSection replaces the section for every case.
    FreshModel f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.steps);
        useSection (f.model, sectionOf ({ patternOf ({ { 0, c.steps } }) }));
        const auto events = render (f.model);
        EXPECT_EQ (startsOf (events), c.starts);
        // Bounded by both lists, so an empty case checks only the start list.
        for (size_t i = 0; i < events.size() && i < c.velocities.size(); ++i)
        {
            EXPECT_EQ (events[i].endTick - events[i].startTick, c.gate);
            EXPECT_EQ (events[i].velocity, c.velocities[i]);
        }
    }
}

TEST (MidiClipExport, HiHatRowsPlaySofter)
{
    const struct
    {
        int row;
        const char* step;
        int velocity;
    } cases[] { { 4, "a", 108 }, { 4, "x", 94 },  { 4, "g", 60 }, { 5, "a", 108 },
                { 5, "g", 60 },  { 0, "a", 127 }, { 1, "g", 70 }, { 3, "x", 110 } };

    FreshModel f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.row) + " " + c.step);
        useSection (f.model, sectionOf ({ patternOf ({ { c.row, c.step } }) }));
        const auto events = render (f.model);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].velocity, c.velocity);
    }
}

TEST (MidiClipExport, OctaveOffsetTransposesAndClamps)
{
    const struct
    {
        int storedOffset;
        int row;
        int note;
        int expected;
    } cases[] {
        { 2, 0, kick, 60 }, { -4, 0, kick, 0 }, { 4, 2, 87, 127 }, { 0, 4, closedHiHat, closedHiHat },
        { 7, 0, kick, 84 }, // an offset stored out of range counts as 4
    };

    FreshModel f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.storedOffset);
        auto pattern = patternOf ({ { c.row, "x" } });
        // Gives the row a single explicit note, so the transposition starts from a known value.
        pattern.noteLayers[c.row] = { c.note };
        useSection (f.model, sectionOf ({ pattern }));
        // Stored directly into the atomic, so a value outside the accepted range reaches the
        // renderer unchecked.
        f.model.octaveOffset.store (c.storedOffset);
        const auto events = render (f.model);
        ASSERT_EQ (events.size(), 1u);
        EXPECT_EQ (events[0].note, c.expected);
    }
}

TEST (MidiClipExport, OnlyRowsThePatternHasAreRendered)
{
    FreshModel f;
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "x" } }), patternOf ({ { 1, "x" } }) }));

    const struct
    {
        int row;
        std::vector<int> starts;
    } cases[] { { -1, { 0, 3840 } }, { 0, { 0 } }, { 1, { 3840 } }, { 2, {} } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.row);
        ExportEvents events;
        // The clip length counts every pattern bar of the chain, even when the chosen row plays in
        // only one of them. Row 2, which appears in no pattern, renders nothing.
        EXPECT_EQ (Dravo::renderActiveSectionForExport (f.model, c.row, events), 2 * 3840);
        EXPECT_EQ (startsOf (events), c.starts);
    }
}

TEST (MidiClipExport, TheClipIsTheScoreWithoutPerformanceSettings)
{
    FreshModel f;
    // Hits on steps 0 and 4, which land at ticks 0 and 4 * 240 = 960.
    auto pattern = patternOf ({ { 0, "x...x..." } });
    // Probability 0 on every step, a clock division of 5, full humanize, drift and chaos knobs,
    // speed 0 and a preview note are all set. The export must ignore every one of them.
    pattern.probabilities[0] = std::vector<int> (16, 0);
    pattern.clockDivisions[0] = 5;
    auto section = sectionOf ({ pattern });
    section.knobs[SongMode::humanizeKnob] = section.knobs[SongMode::driftKnob] = section.knobs[SongMode::chaosKnob] = 1.0f;
    section.knobs[SongMode::speedKnob] = 0;
    useSection (f.model, section);
    f.model.previewNotes[0].store ((50 + 1) | (3 << 8));

    EXPECT_EQ (render (f.model), (ExportEvents { { 0, 239, gmChannel, kick, 110 }, { 960, 1199, gmChannel, kick, 110 } }));
}

TEST (MidiClipExport, NotesAndChannelsFollowTheLiveModel)
{
    FreshModel f;
    // Sets row 1's live note to 40 and sends row 0 on channel 3; every other row stays on the GM
    // channel.
    f.model.setInstrumentNote (1, 40);
    f.model.setInstrumentChannels ({ { 0, 3 } });

    auto withLayers = patternOf ({ { 1, "x" } });
    withLayers.noteLayers[1] = { 39 };
    auto withMapping = patternOf ({ { 1, "x" } });
    withMapping.noteMappings[1] = 37;
    // The three patterns show the order of precedence: a pattern without its own notes uses the
    // live selection, and a pattern's noteLayers or noteMappings take over from it.
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "x" }, { 1, "x" } }), withLayers, withMapping }));

    EXPECT_EQ (render (f.model),
               (ExportEvents { { 0, 239, 3, kick, 110 },
                               { 0, 239, gmChannel, 40, 110 }, // the live selection
                               { 3840, 4079, gmChannel, 39, 110 }, // the pattern's own layers
                               { 7680, 7919, gmChannel, 37, 110 } }));
}

TEST (MidiClipExport, ARowWithoutSelectedNotesIsSilent)
{
    FreshModel f;
    // Both note layers of row 0 are turned off, so its four hits produce nothing and only row 1's
    // snare remains.
    f.model.setNoteLayers ({ { 0, { false, false } } });
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "xxxx" }, { 1, "x" } }) }));
    EXPECT_EQ (render (f.model), (ExportEvents { { 0, 239, gmChannel, snare, 110 } }));
}

TEST (MidiClipExport, ExportLeavesTheLiveModelAsItWas)
{
    FreshModel f;
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "x" } }), patternOf ({ { 3, "xx" } }) }));
    // Snapshots of the live pattern, the note layers and the song, taken before rendering, must
    // compare equal to the state afterwards.
    const auto pattern = f.model.getLivePattern();
    const auto layers = f.model.getNoteLayers();
    const auto song = f.model.getSectionedProject();
    render (f.model);
    EXPECT_EQ (f.model.getLivePattern(), pattern);
    EXPECT_EQ (f.model.getNoteLayers(), layers);
    EXPECT_EQ (f.model.getSectionedProject(), song);
}

TEST (MidiClipExport, StepsBeyondTheBarSpillPastTheClipAndEndOfTrackFollowsThem)
{
    FreshModel f;
    // The kick sits on step 19, at 19 * 240 = 4560, which is past the 3840-tick bar.
    useSection (f.model, sectionOf ({ patternOf ({ { 0, "...................x" } }) }));
    ExportEvents events;
    const int clipLength = Dravo::renderActiveSectionForExport (f.model, -1, events);
    ASSERT_EQ (clipLength, 3840);
    ASSERT_EQ (events, (ExportEvents { { 4560, 4799, gmChannel, kick, 110 } }));

    const struct
    {
        bool held;
        int noteOff;
    } cases[] { { false, 4799 }, { true, 4561 } };

    for (const auto& c : cases)
    {
        juce::MemoryOutputStream out;
        // writeTo's second argument is the MIDI file type, matching the type-1 files that the
        // exports produce.
        ASSERT_TRUE (Dravo::buildMidiClip (events, clipLength, c.held).writeTo (out, 1));
        const auto* data = static_cast<const uint8_t*> (out.getData());
        SmfFile parsed;
        ASSERT_TRUE (SmfReader (Bytes (data, data + out.getDataSize())).read (parsed));
        const auto& track = parsed.tracks.at (0);
        EXPECT_EQ (notesOf (track), (std::vector<Note> { { 4560, true, gmChannel, kick, 110 }, { c.noteOff, false, gmChannel, kick, 0 } }));
        // End of Track follows the last release even when that release lies past the clip length.
        EXPECT_EQ (track.back().tick, c.noteOff);
    }
}

// --- Ordering, merging and gates ---------------------------------------------------------------

TEST (MidiClipExport, EventsSortByStartThenChannelThenNoteAndDuplicatesMerge)
{
    // Six events with duplicates: events that share a start, channel and note merge into one,
    // keeping the highest velocity and the latest end. So {0,239,64} and {0,100,120} on note 36
    // become {0,239,120}.
    ExportEvents events { { 240, 479, 1, 36, 100 }, { 0, 239, 2, 36, 90 }, { 0, 119, 1, 38, 127 },
                          { 0, 239, 1, 38, 70 },    { 0, 239, 1, 36, 64 }, { 0, 100, 1, 36, 120 } };
    Dravo::sortAndMergeExportEvents (events);
    EXPECT_EQ (events, (ExportEvents { { 0, 239, 1, 36, 120 }, { 0, 239, 1, 38, 127 }, { 0, 239, 2, 36, 90 }, { 240, 479, 1, 36, 100 } }));

    // The order compares start, then channel, then note. End tick and velocity never decide it, so
    // two events with an equal key are not less than each other.
    EXPECT_TRUE (Dravo::exportEventOrderLess ({ 0, 9, 16, 127, 1 }, { 1, 0, 1, 0, 1 }));
    EXPECT_TRUE (Dravo::exportEventOrderLess ({ 5, 9, 1, 127, 1 }, { 5, 0, 2, 0, 1 }));
    EXPECT_TRUE (Dravo::exportEventOrderLess ({ 5, 9, 2, 40, 1 }, { 5, 0, 2, 41, 1 }));
    EXPECT_FALSE (Dravo::exportEventOrderLess ({ 5, 9, 2, 41, 127 }, { 5, 0, 2, 41, 1 }));
}

TEST (MidiClipExport, RowsOnTheSameNoteAndChannelBecomeOneNote)
{
    FreshModel f;
    // Rows 1 and 2 both map to note 37. Row 2's ratchet gives an accented sub-hit at 0 and a plain
    // one at 120, each 119 ticks long.
    auto pattern = patternOf ({ { 1, "g" }, { 2, "[ax]" } });
    pattern.noteLayers[1] = { 37 };
    pattern.noteLayers[2] = { 37 };
    useSection (f.model, sectionOf ({ pattern }));

    auto events = render (f.model);
    Dravo::sortAndMergeExportEvents (events);
    // The two hits at tick 0 merge into velocity 127 with the later end, 239; the sub-hit at 120
    // stays separate.
    EXPECT_EQ (events, (ExportEvents { { 0, 239, gmChannel, 37, 127 }, { 120, 239, gmChannel, 37, 110 } }));
}

TEST (MidiClipExport, HeldGatesEndANoteWhereItsPitchIsStruckAgain)
{
    juce::MidiMessageSequence sequence;
    // The events are given unsorted, with a clip length of 3840, so held gates end either where
    // the same pitch starts again or at the clip's end.
    Dravo::addExportEventsToSequence (sequence, { { 1920, 2159, 10, 38, 70 }, { 1920, 2000, 10, 36, 100 }, { 0, 239, 10, 36, 110 } }, 3840);

    std::vector<Note> written;
    for (const auto* holder : sequence)
    {
        const auto& m = holder->message;
        written.emplace_back (juce::roundToInt (m.getTimeStamp()), m.isNoteOn(), m.getChannel(), m.getNoteNumber(), (int) m.getVelocity());
    }
    // At one tick, a release comes before the note-ons, so the re-struck note 36 does not overlap
    // itself.
    EXPECT_EQ (written,
               (std::vector<Note> { { 0, true, 10, 36, 110 },
                                    { 1920, false, 10, 36, 0 }, // the re-struck note ends before it starts again
                                    { 1920, true, 10, 36, 100 },
                                    { 1920, true, 10, 38, 70 },
                                    { 3840, false, 10, 36, 0 },
                                    { 3840, false, 10, 38, 0 } }));
}

TEST (MidiClipExport, WrittenBytesStayInsideMidiRanges)
{
    // Channel 0 and 17 clamp to the first and last channel; velocity 200 is written as 127.
    const ExportEvents events { { 0, 239, 0, 36, 200 }, { 0, 239, 17, 40, 64 } };
    juce::MemoryOutputStream out;
    // A 240-tick clip with own gates, so both releases land at tick 239.
    ASSERT_TRUE (Dravo::buildMidiClip (events, 240, false).writeTo (out, 1));
    const auto* data = static_cast<const uint8_t*> (out.getData());
    SmfFile parsed;
    ASSERT_TRUE (SmfReader (Bytes (data, data + out.getDataSize())).read (parsed));
    EXPECT_EQ (
        notesOf (parsed.tracks.at (0)),
        (std::vector<Note> { { 0, true, 1, 36, 127 }, { 0, true, 16, 40, 64 }, { 239, false, 1, 36, 0 }, { 239, false, 16, 40, 0 } }));
}

// --- File names and places ---------------------------------------------------------------------

TEST (MidiClipExport, FileNamesJoinSectionAndRow)
{
    // Row indices 0..5 name the rows, and row -1 leaves the section name alone.
    const struct
    {
        const char* section;
        int row;
        const char* expected;
    } cases[] {
        { "Section 1", -1, "Section 1.mid" },      { "Section 1", 1, "Section 1 - Snare.mid" }, { "Verse", 0, "Verse - Kick Drum.mid" },
        { "Verse", 2, "Verse - Drum 1.mid" },      { "Verse", 3, "Verse - Drum 2.mid" },        { "Verse", 4, "Verse - Closed Hi-Hat.mid" },
        { "Verse", 5, "Verse - Open Hi-Hat.mid" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Dravo::midiClipFileName (c.section, c.row), c.expected);
}

TEST (MidiClipExport, AFileNameNeverPointsOutsideTheFolder)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("exports");

    const struct
    {
        const char* name;
        bool accepted;
    } cases[] {
        { "Section 1.mid", true },
        { "~x.mid", true },
        { "~.mid", true },
        { "...mid", true },
        { ".hidden.mid", true },
        { "", false },
        { ".", false },
        { "..", false },
        { "/", false },
        { "a/b.mid", false },
        { "../x.mid", false },
        { "/etc/x.mid", false },
        { "..\\x.mid", false },
        { "~/x.mid", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = Dravo::midiClipFileInFolder (folder, c.name);
        if (! c.accepted)
        {
            EXPECT_EQ (file, juce::File());
            continue;
        }
        EXPECT_EQ (file.getParentDirectory(), folder);
        EXPECT_EQ (file.getFileName(), juce::String (c.name));
    }

    // A null folder is refused as well, whatever the name.
    EXPECT_EQ (Dravo::midiClipFileInFolder (juce::File(), "Section 1.mid"), juce::File());
}

TEST (MidiClipExport, SectionNamesFromOutsideCannotMoveTheFile)
{
    FreshProcessor f;
    const struct
    {
        const char* sectionName;
        const char* fileName;
    } cases[] {
        { "..", "...mid" },
        { ".", "..mid" },
        { "/", "Section 1.mid" },
        { "~x", "~x.mid" },
        { "~", "~.mid" },
        { "~/x", "~x.mid" },
        { "../../escape", "....escape.mid" },
        { "a\\..\\b", "a..b.mid" },
        { "", "Section 1.mid" },
        { "   ", "Section 1.mid" },
        { "#@:", "Section 1.mid" },
        { " Verse ", "Verse.mid" },
    };

    // Also checks that no file of the expected name appears in the working directory, where a
    // relative path would have landed.
    const auto cwd = juce::File::getCurrentWorkingDirectory().getFullPathName();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sectionName);
        useSection (f.processor.liveModel, sectionOf ({ patternOf ({ { 0, "x" } }) }, 1, c.sectionName));
        for (int row : { -1, 1 })
        {
            const auto file = f.processor.exportMidiFile (f.folder, row, false);
            // Row 1 clips take the section's file name without its .mid and append the snare
            // suffix.
            const juce::String expected
                = row < 0 ? juce::String (c.fileName) : juce::String (c.fileName).dropLastCharacters (4) + " - Snare.mid";
            EXPECT_EQ (file.getParentDirectory(), f.folder);
            EXPECT_EQ (file.getFileName(), expected);
            EXPECT_TRUE (file.existsAsFile());
            EXPECT_FALSE (juce::File (cwd + "/" + expected).exists());
        }
    }

    // Nothing appeared beside the folder.
    juce::StringArray beside;
    // Hidden entries are skipped, and the sorted listing must be exactly exports and tmp.
    for (const auto& entry : f.home.folder().findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        beside.add (entry.getFileName());
    beside.sort (false);
    EXPECT_EQ (beside.joinIntoString (","), "exports,tmp");
}

// --- Failures ----------------------------------------------------------------------------------

TEST (MidiClipExport, FailuresGiveAnEmptyFile)
{
    FreshProcessor f;
    useSection (f.processor.liveModel, sectionOf ({ patternOf ({ { 0, "x" } }) }));
    // A directory called Taken.mid sits where the Taken section's clip would be written.
    ASSERT_TRUE (f.folder.getChildFile ("Taken.mid").createDirectory());

    const struct
    {
        const char* what;
        juce::File folder;
        int row;
        juce::String sectionName;
    } cases[] {
        { "missing folder", f.folder.getChildFile ("missing"), -1, "Section 1" },
        { "no folder", juce::File(), -1, "Section 1" },
        { "a folder where the file goes", f.folder, -1, "Taken" },
        { "row below -1", f.folder, -2, "Section 1" },
        { "row above 5", f.folder, 6, "Section 1" },
    };
    // A missing folder, a null folder, an occupied target and rows outside -1..5 all give an empty
    // File.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        useSection (f.processor.liveModel, sectionOf ({ patternOf ({ { 0, "x" } }) }, 1, c.sectionName));
        EXPECT_EQ (f.processor.exportMidiFile (c.folder, c.row, false), juce::File());
    }
    // None of the failed cases leaves a clip behind in the folder.
    EXPECT_FALSE (f.folder.getChildFile ("Section 1.mid").exists());
}

TEST (MidiClipExport, AFailedWriteLeavesThePreviousClipWholeAndNoTemporaryFile)
{
    DravoTest::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("exports");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("clip.mid");
    // Writes a first, short clip, whose bytes must survive the failed write below.
    ASSERT_TRUE (Dravo::writeMidiClipFile (Dravo::buildMidiClip ({ { 0, 239, 10, 36, 110 } }, 3840, false), target));
    juce::MemoryBlock previous;
    ASSERT_TRUE (target.loadFileAsData (previous));
    ASSERT_GT (previous.getSize(), 20u);

    // The new clip cannot be written past 20 bytes, a full disk in small.
    const auto clip = Dravo::buildMidiClip ({ { 0, 239, 10, 36, 110 }, { 240, 479, 10, 38, 110 } }, 3840, false);
    // The limited run must report failed rather than succeeding or crashing.
    EXPECT_EQ (DravoTest::runWithFileSizeLimit (20, [&] { return Dravo::writeMidiClipFile (clip, target); }),
               DravoTest::LimitedRun::failed);

    juce::MemoryBlock after;
    ASSERT_TRUE (target.loadFileAsData (after));
    EXPECT_EQ (after, previous);
    // The folder holds only the target afterwards, so no partly written temporary file is left.
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"), juce::Array<juce::File> { target });

    // Without the limit the same clip replaces it.
    ASSERT_TRUE (Dravo::writeMidiClipFile (clip, target));
    // The two-note clip is longer than the one-note clip it replaced.
    EXPECT_GT (target.getSize(), (juce::int64) previous.getSize());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

// A row clip's file name may be as long as the file system takes (255 bytes): the export is
// staged under a short temporary name, so that nothing on the way is longer than the clip's own.
TEST (MidiClipExport, ARowClipWhoseNameIsAsLongAsTheFileSystemTakesIsWritten)
{
    FreshProcessor f;
    const juce::String drum = juce::CharPointer_UTF8 ("\xe9\xbc\x93"); // one CJK character, 3 bytes
    // The suffix length is measured rather than written in, so the section name can be sized to
    // make the whole name exactly nameBytes long.
    const auto suffixBytes = (int) Dravo::midiClipFileName ({}, 0).getNumBytesAsUTF8(); // " - <row>.mid"

    for (const int nameBytes : { 255, 254, 253, 221 })
    {
        // Whole 3-byte characters plus 0 to 2 single-byte x's fill the remaining bytes. With a
        // 16-byte suffix and 255 bytes, that gives 79 characters (237 bytes) and 2 x's: 239 + 16 =
        // 255.
        auto sectionName = juce::String::repeatedString (drum, (nameBytes - suffixBytes) / 3);
        sectionName << juce::String::repeatedString ("x", (nameBytes - suffixBytes) % 3);
        SCOPED_TRACE (juce::String (nameBytes) + " bytes");
        useSection (f.processor.liveModel, sectionOf ({ patternOf ({ { 0, "x..." } }) }, 1, sectionName));

        const auto clip = f.processor.exportMidiFile (f.folder, 0, false);
        ASSERT_NE (clip, juce::File()) << "the row's export failed";
        EXPECT_EQ ((int) clip.getFileName().getNumBytesAsUTF8(), nameBytes);
        EXPECT_GT (clip.getSize(), 20);
        // The folder must hold only the clip, so any staging file has been renamed or removed.
        EXPECT_EQ (f.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file is left";
        ASSERT_TRUE (clip.deleteFile());
    }
}

TEST (MidiClipExport, ATargetThatIsADeviceIsAFailure)
{
    // /dev/full is a device whose writes report a full disk. Systems without it skip the test.
    const juce::File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full";
    const auto clip = Dravo::buildMidiClip ({ { 0, 239, 10, 36, 110 } }, 3840, false);
    EXPECT_FALSE (Dravo::writeMidiClipFile (clip, full));
}

TEST (MidiClipExport, AClipInAPrivateFolderIsPrivateAndInAnOpenFolderGetsTheUsualMode)
{
    FreshProcessor f;
    // Returns the permission bits, or 0 when stat fails, so a missing file never matches an
    // expected mode.
    const auto modeOf = [] (const juce::File& file) {
        struct stat info
        {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 0777) : 0u;
    };
    // Fixes the umask at 022 so the open-folder case expects 0644 whatever the environment's own
    // mask is.
    const auto previousMask = ::umask (022);
    // A folder closed to everyone but the owner (0700) gives an owner-only file (0600); an open
    // folder (0755) gives the usual 0644.
    for (const auto& [folderMode, fileMode] : { std::pair<mode_t, mode_t> { 0700, 0600 }, { 0755, 0644 } })
    {
        ASSERT_EQ (::chmod (f.folder.getFullPathName().toRawUTF8(), folderMode), 0);
        const auto file = f.processor.exportMidiFile (f.folder, 0, false);
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (modeOf (file), fileMode) << std::oct << folderMode;
        file.deleteFile();
    }
    ::umask (previousMask);
}
