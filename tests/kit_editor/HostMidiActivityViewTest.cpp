// Notes arriving at a real processor's MIDI input, block by block, light the audition keyboard's
// keys through the kit editor's backend: the hold after each note-on, held notes, a fresh baseline,
// where the keyboard moves to show a new note, and the keyboard's description.
#include "kit_editor/HostMidiActivityView.h"

#include "kit_editor/ProcessorKitBackend.h"
#include "tests/kit_editor/KitTestSupport.h"
#include "tests/support/PictureColours.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// Samples per block fed to the processor for each step.
constexpr int blockSize = 512;
// Step times are offsets from this value. The 160 ms hold in the cases is measured on this clock,
// not on the audio blocks.
constexpr double start = 50000.0; // the poll clock, in milliseconds

juce::MidiMessage on (int note, int channel = 1) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int note, int channel = 1) { return juce::MidiMessage::noteOff (channel, note); }

// The host starts stopped, because the keyboard may only move to a new note while it is stopped.
// onKeyPressed is set to do nothing, so mouse presses on the keyboard have no further effect.
struct HostInputFixture : ::testing::Test
{
    HostInputFixture()
    {
        harness.playHead.playing = false;
        backend = makeProcessorKitBackend (*harness.processor);
        keyboard.setBounds (0, 0, 732, 78);
        keyboard.onKeyPressed = [] (int) {};
    }

    void block (const std::vector<juce::MidiMessage>& input = {}) { KitTest::playBlockWithInput (harness, blockSize, input); }

    // Collects the notes whose host light is on, across all of the keyboard's notes.
    std::set<int> lit() const
    {
        std::set<int> notes;
        for (int note = 0; note < AuditionKeyboard::numNotes; ++note)
            if (keyboard.hostNotes[(size_t) note])
                notes.insert (note);
        return notes;
    }

    DravoTest::Harness harness;
    KitEditorBackend backend;
    juce::MidiKeyboardState state;
    AuditionKeyboard keyboard { state };
    HostMidiActivityView view { keyboard };
};

// Each step plays its input as one block, then polls at pollAt and expects exactly the notes in
// lit to be on.
struct Step
{
    std::vector<juce::MidiMessage> input; // one block at the plug-in's MIDI input
    double pollAt; // milliseconds after the start
    std::set<int> lit;
};

struct TimelineCase
{
    const char* what;
    std::vector<Step> steps;
};
} // namespace

namespace
{
// A desktop window that records the areas its components ask to repaint.
struct RepaintRecordingWindow : juce::Component
{
    // Overrides repaint to record each dirty area instead of drawing, so a test can see which
    // parts of the keyboard asked to be redrawn.
    struct Peer : DravoTest::FocusedHeadlessPeer
    {
        Peer (juce::Component& owner, int windowStyle, std::vector<juce::Rectangle<int>>& areas)
            : FocusedHeadlessPeer (owner, windowStyle), repainted (areas)
        {}
        void repaint (const juce::Rectangle<int>& dirty) override { repainted.push_back (dirty); }
        std::vector<juce::Rectangle<int>>& repainted;
    };

    // The window is sized to its content and put on the desktop, so the content's repaints reach
    // the recording peer.
    explicit RepaintRecordingWindow (juce::Component& content)
    {
        setBounds (0, 0, content.getWidth(), content.getHeight());
        addAndMakeVisible (content);
        addToDesktop (0);
        setVisible (true);
    }
    ~RepaintRecordingWindow() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int windowStyle, void*) override { return new Peer (*this, windowStyle, repainted); }

    std::vector<juce::Rectangle<int>> repainted;
};
} // namespace

// Traced from the cases, a note-on lights its key for 160 ms and goes dark at 160. A held note
// stays lit until its note-off, however long that takes. In the several-channel case, 36 goes dark
// at 200 because its hold from time 0 ended at 160, while 49, struck at 100, stays lit until 260.
// Note 50 stays lit while either of its two channels still holds it.
TEST_F (HostInputFixture, KeysLightWhileHeldAndForTheHoldAfterEachNoteOn)
{
    const TimelineCase cases[] = {
        { "a pad's note-on and note-off in one block", { { { on (38), off (38) }, 0, { 38 } }, { {}, 159, { 38 } }, { {}, 160, {} } } },
        { "a held note until its note-off", { { { on (40) }, 0, { 40 } }, { {}, 5000, { 40 } }, { { off (40) }, 5001, {} } } },
        { "each note-on restarts the hold",
          { { { on (38), off (38) }, 0, { 38 } }, { { on (38), off (38) }, 100, { 38 } }, { {}, 259, { 38 } }, { {}, 260, {} } } },
        { "several notes on several channels, each with its own hold",
          { { { on (36, 1), on (42, 10) }, 0, { 36, 42 } },
            { { off (36, 1), on (49, 3), off (49, 3) }, 100, { 36, 42, 49 } },
            { {}, 200, { 42, 49 } },
            { { off (42, 10) }, 300, {} } } },
        { "all notes off on the channel darkens its held notes",
          { { { on (45, 2), on (47, 2) }, 0, { 45, 47 } }, { { juce::MidiMessage::allNotesOff (2) }, 1000, {} } } },
        { "a note held on two channels stays lit until both are let go",
          { { { on (50, 1), on (50, 2) }, 0, { 50 } }, { { off (50, 1) }, 500, { 50 } }, { { off (50, 2) }, 501, {} } } },
        { "a note-on of velocity 0 is a note-off",
          { { { on (51) }, 0, { 51 } }, { { juce::MidiMessage::noteOn (1, 51, (juce::uint8) 0) }, 400, {} } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        view.reset (backend);
        for (const auto& step : c.steps)
        {
            SCOPED_TRACE ("at " + juce::String (step.pollAt) + " ms");
            block (step.input);
            // Every note here lies between 36 and 71, on the keys shown from base 36, so no poll
            // asks to move the keyboard.
            EXPECT_EQ (view.poll (backend, 36, start + step.pollAt), -1) << "every note is on the shown keys or already seen";
            EXPECT_EQ (lit(), step.lit);
        }
        // Leave nothing held at the input for the next case.
        for (int channel = 1; channel <= 16; ++channel)
            block ({ juce::MidiMessage::allNotesOff (channel) });
    }
}

// reset takes a baseline, and notes struck before it never light. A note still held at the input,
// 40 here, shows as held after the reset, while the reset itself darkens the keys at once.
TEST_F (HostInputFixture, NotesReceivedBeforeAFreshBaselineNeverLight)
{
    block ({ on (38), off (38), on (60), off (60) });
    view.reset (backend);
    view.poll (backend, 36, start);
    EXPECT_EQ (lit(), std::set<int> {}) << "struck before the baseline";
    EXPECT_EQ (view.poll (backend, 36, start + 1), -1) << "and not shown by moving the keyboard either";

    // A note still held at the input is held now, baseline or not; one struck after it lights.
    block ({ on (40) });
    view.poll (backend, 36, start + 10);
    view.reset (backend);
    EXPECT_EQ (lit(), std::set<int> {}) << "the reset clears the keys at once";
    block ({ on (38), off (38) });
    view.poll (backend, 36, start + 20);
    EXPECT_EQ (lit(), (std::set<int> { 38, 40 }));
}

// The new base is one octave below the note's octave, limited to 0 to 96. Note 30 is in the octave
// at 24, giving 12. Note 127 gives 108, limited to 96. Note 5 gives -12, limited to 0. With base
// 36, 71 is still shown and 72 is not.
TEST_F (HostInputFixture, ANewNoteOutsideTheShownKeysMovesTheKeyboardOnlyWhileTheHostIsStoppedAndNoKeyIsHeld)
{
    struct Case
    {
        const char* what;
        int base;
        int note;
        bool hostPlays;
        bool mouseHoldsKey;
        int newBase;
    };
    const Case cases[] = {
        { "below the shown keys: one octave below the note's octave", 36, 30, false, false, 12 },
        { "above them", 36, 72, false, false, 60 },
        { "the highest note: the highest base", 36, 127, false, false, 96 },
        { "the lowest notes: base 0", 36, 5, false, false, 0 },
        { "from the top down", 96, 20, false, false, 0 },
        { "on the shown keys it stays", 36, 71, false, false, -1 },
        { "the shown keys' lowest", 36, 36, false, false, -1 },
        { "while the host plays it stays", 36, 30, true, false, -1 },
        { "while a key is held with the mouse it stays", 36, 30, false, true, -1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        harness.playHead.playing = c.hostPlays;
        block();
        view.reset (backend);
        if (c.mouseHoldsKey)
        {
            // The gesture presses key 50 with the mouse and keeps it down until the block ends, so
            // mouseNote is set during the poll.
            RepaintRecordingWindow window (keyboard);
            DravoTest::MouseGesture gesture (window, keyboard.getRectangleForKey (50).getCentre());
            ASSERT_EQ (keyboard.mouseNote, 50);
            block ({ on (c.note), off (c.note) });
            EXPECT_EQ (view.poll (backend, c.base, start), c.newBase);
        }
        else
        {
            block ({ on (c.note), off (c.note) });
            EXPECT_EQ (view.poll (backend, c.base, start), c.newBase);
        }
        // The key lights whether or not the keyboard moves.
        EXPECT_EQ (lit(), std::set<int> { c.note }) << "lit wherever the keyboard shows it";
        // A second poll for the same note returns -1, so a note moves the keyboard at most once.
        EXPECT_EQ (view.poll (backend, c.base, start + 1), -1) << "a note is followed once";
    }
}

// Incoming notes are added after the base text in ascending order, 38 then 42, although 42 arrived
// first. The hovered note comes after them. After the note-offs and with the hold over at 500 ms,
// the incoming part is dropped.
TEST_F (HostInputFixture, TheDescriptionNamesTheIncomingAndHoveredNotesAndChangesOnlyWithThem)
{
    view.reset (backend);
    view.setDescriptionBase ("Audition keyboard, MIDI 36 to 71.");
    EXPECT_EQ (keyboard.getDescription(), "Audition keyboard, MIDI 36 to 71.");

    block ({ on (42), on (38) });
    view.poll (backend, 36, start);
    EXPECT_EQ (keyboard.getDescription(), "Audition keyboard, MIDI 36 to 71. Incoming MIDI notes: 38, 42.");

    keyboard.setHoveredNote (40);
    // Hovering alone does not refresh the description here; the test calls
    // updateKeyboardDescription itself.
    view.updateKeyboardDescription (keyboard.hostNotes);
    EXPECT_EQ (keyboard.getDescription(), "Audition keyboard, MIDI 36 to 71. Incoming MIDI notes: 38, 42. Hovered MIDI note: 40.");

    block ({ off (42), off (38) });
    view.poll (backend, 36, start + 500);
    EXPECT_EQ (keyboard.getDescription(), "Audition keyboard, MIDI 36 to 71. Hovered MIDI note: 40.");
}

TEST_F (HostInputFixture, ThePollRepaintsOnlyTheKeysWhoseLightChanged)
{
    RepaintRecordingWindow window (keyboard);
    view.reset (backend);
    const auto areaOf = [&] (int note) { return keyboard.getRectangleForKey (note).getSmallestIntegerContainer(); };

    window.repainted.clear();
    block ({ on (40) });
    view.poll (backend, 36, start);
    ASSERT_FALSE (window.repainted.empty());
    for (const auto& area : window.repainted)
        EXPECT_TRUE (areaOf (40).contains (area)) << area.toString();

    // Blocks with nothing new: the keyboard is left alone, its description too.
    window.repainted.clear();
    const auto described = keyboard.getDescription();
    for (int n = 1; n <= 3; ++n)
    {
        block();
        view.poll (backend, 36, start + 1000 * n);
    }
    EXPECT_TRUE (window.repainted.empty());
    EXPECT_EQ (keyboard.getDescription(), described);

    block ({ off (40), on (61) });
    view.poll (backend, 36, start + 5000);
    ASSERT_FALSE (window.repainted.empty());
    for (const auto& area : window.repainted)
        EXPECT_TRUE (areaOf (40).contains (area) || areaOf (61).contains (area)) << area.toString();
}

TEST_F (HostInputFixture, ALitKeyShowsTheTealInputMarkInThePicture)
{
    view.reset (backend);
    block ({ on (38), off (38), on (61) });
    view.poll (backend, 36, start);

    const auto picture = DravoTest::pictureOf (keyboard);
    DravoTest::writePicture (picture, "audition-keyboard-host-input");
    const auto markOf = [&] (int note) {
        const auto key = keyboard.getRectangleForKey (note);
        // Samples the mark near the top of the key, 8 pixels down at its horizontal centre.
        return picture.getPixelAt (juce::roundToInt (key.getCentreX()), 8);
    };
    EXPECT_TRUE (DravoTest::colourNear (markOf (38), juce::Colour (0xff8bd5ca), "white key 38"));
    EXPECT_TRUE (DravoTest::colourNear (markOf (61), juce::Colour (0xff8bd5ca), "black key 61"));
    EXPECT_FALSE (DravoTest::colourNear (markOf (40), juce::Colour (0xff8bd5ca), "key 40 got nothing"));

    // At 200 ms the hold of 38 is over, since its note-off came in the same block, so its mark
    // takes the other colour; 61 is still held.
    view.poll (backend, 36, start + 200);
    const auto later = DravoTest::pictureOf (keyboard);
    const auto key38 = keyboard.getRectangleForKey (38);
    EXPECT_TRUE (DravoTest::colourNear (later.getPixelAt (juce::roundToInt (key38.getCentreX()), 8), juce::Colour (0xffcad3f5),
                                        "38 after the hold"));
}
