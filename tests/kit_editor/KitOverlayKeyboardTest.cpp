// The audition keyboard of the open "MIDI Kits" overlay in the real window: it shows the draft's
// row marks and the selected row's default note, a key pressed with the mouse is heard at the
// next block on the selected row's channel, and a note at the plug-in's MIDI input lights its key
// until the hold after it ends.

#include "kit_editor/KitRowColours.h"
#include "tests/kit_editor/KitOverlayWindow.h"
#include "tests/support/PictureColours.h"

#include <set>

using namespace KitOverlayTest;

namespace
{
// Expected pixel colours for a white key's face, a black key's face and the host input mark. The
// samples below compare against these, and against mixes of them, through DravoTest::colourNear.
constexpr juce::uint32 white = 0xffcad3f5, black = 0xff24273a, teal = 0xff8bd5ca;
// The Kick row's channel, as openKeyboardKit writes it. The Kick is the row selected when the kit
// page opens, so mouse presses are expected on this channel.
constexpr int kickChannel = 4;

// The colour expected where a row stripe is drawn translucent over a key: colour at alpha out of
// 255, laid over base. For example, over (white, kick, 36) is the Kick colour at 36/255 over a
// white face.
juce::Colour over (juce::Colour base, juce::uint32 colour, int alpha)
{
    return base.overlaidWith (juce::Colour (colour).withAlpha ((juce::uint8) alpha));
}

class KitOverlayKeyboard : public KitOverlayWindowTest
{
protected:
    // Kick: 40, 41 (default), 42 on channel 4. Snare 61. Drum 1: 37 (default), 39. Drum 2: 39
    // (default), 51. Hi-hats 64 and 65. The keyboard's clock is the test's.
    void openKeyboardKit (double scale = 1.0)
    {
        // Both drums list 39, so that key carries one stripe for the two of them. 41 is the Kick's
        // default through both its flag and defaultIndex.
        auto kit = KitTest::userKit ("user_keys", "Keys");
        kit.instruments[0].variants = { { 40, "A", false }, { 41, "B", true }, { 42, "C", false } };
        kit.instruments[0].defaultIndex = 1;
        kit.instruments[0].channel = kickChannel;
        kit.instruments[2].variants = { { 37, "Low", true }, { 39, "Mid", false } };
        kit.instruments[3].variants = { { 39, "Mid", true }, { 51, "High", false } };
        KitTest::writeKitFile (kit);
        openWindow (scale);
        openKitEditor();
        editKit ("user_keys");
        // The keyboard reads its time from now, so the hold after a note-off runs only as far as a
        // test moves now, not with the wall clock.
        overlay->hostActivity.clock = [this] { return now; };
        pointer ({ 2.0f, 2.0f }, {}); // off the keyboard: no hovered key
    }

    // A point of a key, from its top left in the keyboard's units, in window pixels.
    juce::Point<float> onKey (int note, juce::Point<float> offset)
    {
        // getRectangleForKey works in the keyboard's own coordinates. getLocalPoint carries the
        // point into the editor's coordinates, which pixel then reads from the window's picture.
        const auto key = overlay->keyboard.getRectangleForKey (note);
        return editor->getLocalPoint (&overlay->keyboard, key.getTopLeft() + offset);
    }

    // On a white key below the black keys, on a black key its middle.
    juce::Point<float> pressPointOf (int note)
    {
        const auto key = overlay->keyboard.getRectangleForKey (note);
        // A white key is pressed mid-width, 12 units above its bottom edge, below where black keys
        // overlap it. A black key is pressed at its centre.
        return onKey (note,
                      juce::MidiMessage::isMidiNoteBlack (note) ? key.getCentre() - key.getTopLeft()
                                                                : juce::Point<float> (key.getWidth() / 2.0f, key.getHeight() - 12.0f));
    }

    juce::Colour pixel (const juce::Image& picture, juce::Point<float> at) { return picture.getPixelAt ((int) at.x, (int) at.y); }

    // The notes whose hostNotes flag is set, meaning the keys currently lit for MIDI input. They
    // are kept in ascending order so each step can compare them with its std::set.
    std::set<int> litKeys()
    {
        std::set<int> notes;
        for (int note = 0; note < AuditionKeyboard::numNotes; ++note)
            if (overlay->keyboard.hostNotes[(size_t) note])
                notes.insert (note);
        return notes;
    }

    // Runs one processing block with input at the plug-in's MIDI input and returns what the block
    // emitted. Each message unpacks as (sample, on, channel, note, velocity).
    std::vector<DravoTest::Message> nextBlock (const std::vector<juce::MidiMessage>& input = {})
    {
        return KitTest::playBlockWithInput (harness, blockSize, input);
    }

    // The keyboard's time in milliseconds. It moves only when a test adds to it, as the steps'
    // msLater values do.
    double now = 1.0e6;
};

struct Sample
{
    const char* what;
    int note;
    juce::Point<float> offset; // from the key's top left, in canvas units
    juce::Colour colour;
    bool everyScale = true; // a bar's height is checked where a pixel is a canvas unit or less
};
} // namespace

// Each scale opens a fresh window and samples the picture with the Kick selected, then again after
// choosing Drum 1, saving both pictures by name.
TEST_F (KitOverlayKeyboard, TheKeyboardShowsTheDraftsRowMarksTheSelectedRowsDefaultAndTheHostInputAtEveryScale)
{
    const auto blackFace = juce::Colour (black).brighter(); // the framework's lit face inside the key's border
    // Rows 0 to 2 give the Kick, Snare and drum colours; Drum 1 and Drum 2 are checked against the
    // one drums colour.
    const auto kick = kitRowColours[0], snare = kitRowColours[1], drums = kitRowColours[2];
    // With the Kick selected, only its default 41 shows Kick colour at 71.5. 40's bar starts lower
    // (white at 70, Kick at 75.5), and 37, Drum 1's default, shows plain black face at 48.
    const std::vector<Sample> kickSelected = {
        { "the Kick stripe of 40", 40, { 17.0f, 30.0f }, over (juce::Colour (white), kick, 36) },
        { "the Kick bar of 40", 40, { 17.0f, 75.5f }, juce::Colour (kick) },
        { "above 40's bar", 40, { 17.0f, 70.0f }, juce::Colour (white) },
        { "the Kick's default 41 has the tall bar", 41, { 17.0f, 71.5f }, juce::Colour (kick), false },
        { "Drum 1 and Drum 2 share 39's stripe", 39, { 12.0f, 20.0f }, over (blackFace, drums, 46) },
        { "and its bar", 39, { 12.0f, 52.0f }, juce::Colour (drums) },
        { "the Snare's black key 61", 61, { 12.0f, 52.0f }, juce::Colour (snare) },
        { "37 is not the default while the Kick is selected", 37, { 12.0f, 48.0f }, juce::Colour (black), false },
        { "no row lists 43", 43, { 17.0f, 30.0f }, juce::Colour (white) },
        { "no bar on 43", 43, { 17.0f, 75.5f }, juce::Colour (white) },
        { "the host input mark of 45", 45, { 17.0f, 8.0f }, juce::Colour (teal) },
        { "no mark on 43", 43, { 17.0f, 8.0f }, juce::Colour (white) },
    };
    // After choosing Drum 1, the tall bar moves to 37, and 41 keeps only its lower Kick bar
    // because the Kick still lists it.
    const std::vector<Sample> drumSelected = {
        { "Drum 1's default 37 has the tall bar", 37, { 12.0f, 48.0f }, juce::Colour (drums), false },
        { "41 has the plain bar now", 41, { 17.0f, 71.5f }, juce::Colour (white), false },
        { "and its bar still", 41, { 17.0f, 75.5f }, juce::Colour (kick) },
    };

    for (const double scale : { 0.5, 1.0, 2.0 })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        openKeyboardKit (scale);
        ASSERT_TRUE (overlay->keyboard.isShowing());
        // The note reaches the keyboard only at the window's tick, which must come before the
        // pictures so that 45 shows its teal mark.
        noteAtMidiInput (45);
        tick();
        const auto percent = juce::String (juce::roundToInt (scale * 100));

        for (const auto& [phase, samples] :
             { std::pair { "Kick selected", &kickSelected }, std::pair { "Drum 1 selected", &drumSelected } })
        {
            SCOPED_TRACE (phase);
            // The phases run in order on one window, so the Drum 1 phase sees the state the Kick
            // phase left behind.
            if (samples == &drumSelected)
            {
                click (overlay->rows[2].selectButton);
                // The click left the pointer over the tab; moving it off keeps hover from
                // colouring the sampled keys.
                pointer ({ 2.0f, 2.0f }, {});
            }
            const auto picture = DravoTest::pictureOf (*editor);
            DravoTest::writePicture (picture, juce::String ("kit-overlay-keyboard-") + (samples == &drumSelected ? "drum-" : "") + percent);
            for (const auto& s : *samples)
            {
                if (s.everyScale || scale >= 1.0)
                {
                    EXPECT_TRUE (DravoTest::colourNear (pixel (picture, onKey (s.note, s.offset)), s.colour, s.what));
                }
            }
        }
        TearDown();
    }
}

TEST_F (KitOverlayKeyboard, AKeyPressedWithTheMouseIsHeardOnTheSelectedRowsChannelUntilItIsLetGo)
{
    struct Case
    {
        const char* what;
        int note;
        juce::ModifierKeys button;
        std::vector<std::pair<int, int>> heard; // (channel, note) at the next block
    };
    const Case cases[] = {
        { "a white key", 50, juce::ModifierKeys::leftButtonModifier, { { kickChannel, 50 } } },
        { "a black key over the white keys", 49, juce::ModifierKeys::leftButtonModifier, { { kickChannel, 49 } } },
        { "the right button plays nothing", 50, juce::ModifierKeys::rightButtonModifier, {} },
    };

    openKeyboardKit();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto at = pressPointOf (c.note);
        pointer (at, {});
        pointer (at, c.button);
        const auto held = nextBlock();
        EXPECT_EQ (KitTest::noteOnsOf (held), c.heard);
        EXPECT_EQ (overlay->keyboardState.isNoteOn (kickChannel, c.note), ! c.heard.empty()) << "the key shows down";
        EXPECT_TRUE (KitTest::noteOnsOf (nextBlock()).empty()) << "one note-on per press";

        // Returning to no button at the same point releases the key. The next block must then
        // carry its note-off on the Kick channel.
        pointer (at, {});
        const auto released = nextBlock();
        const bool noteOff = std::any_of (released.begin(), released.end(), [&] (const DravoTest::Message& m) {
            const auto& [sample, on, channel, note, velocity] = m;
            return ! on && channel == kickChannel && note == c.note;
        });
        EXPECT_EQ (noteOff, ! c.heard.empty()) << "letting go ends the note";
        EXPECT_FALSE (overlay->keyboardState.isNoteOn (kickChannel, c.note));
        pointer ({ 2.0f, 2.0f }, {});
    }
    EXPECT_EQ (soundNotesOf (0), (std::vector<int> { 40, 41, 42 })) << "auditions change no sound";
}

// Letting go of a key ends its note even when the audition queue is full at that moment.
TEST_F (KitOverlayKeyboard, AKeyLetGoWhileTheAuditionQueueIsFullStillEndsItsNote)
{
    openKeyboardKit();
    const auto at = pressPointOf (50);
    pointer (at, {});
    pointer (at, juce::ModifierKeys::leftButtonModifier);
    ASSERT_EQ (KitTest::noteOnsOf (nextBlock()), (std::vector<std::pair<int, int>> { { kickChannel, 50 } }));

    int queued = 0;
    // Pushes until the queue refuses. At least one push must fit, or this loop would not have
    // filled the queue.
    while (processor().auditionQueue.push (Dravo::AuditionQueue::Kind::oneShot, 60, 2))
        ++queued;
    ASSERT_GT (queued, 0);

    // The release happens with no room left in the queue, yet the next block still ends the held
    // note and the queue no longer reports a held note.
    pointer (at, {});
    const auto released = nextBlock();
    EXPECT_TRUE (std::any_of (released.begin(), released.end(), [] (const DravoTest::Message& m) {
        return ! std::get<1> (m) && std::get<2> (m) == kickChannel && std::get<3> (m) == 50;
    })) << "the held note ends at the next block";
    EXPECT_FALSE (processor().auditionQueue.isHoldingNote());
    EXPECT_FALSE (overlay->keyboardState.isNoteOn (kickChannel, 50));
}

TEST_F (KitOverlayKeyboard, ANoteAtTheMidiInputLightsItsKeyUntilTheHoldAfterItEnds)
{
    struct Step
    {
        std::vector<juce::MidiMessage> input; // blocks at the plug-in's MIDI input, one message each
        double msLater; // the keyboard's clock moves on before the window's tick
        std::set<int> lit;
    };
    struct Case
    {
        const char* what;
        std::vector<Step> steps;
    };
    const auto on = [] (int note) { return juce::MidiMessage::noteOn (1, note, (juce::uint8) 100); };
    const auto off = [] (int note) { return juce::MidiMessage::noteOff (1, note); };
    // Case one: 38, switched on then off, is still lit 159 ms later and dark at 160. Case two: a
    // held 40 stays lit for 5000 ms and goes dark on its note-off with no wait. Case three: 61 is
    // dark 160 ms after its note-off. Every case ends dark, since all cases share one window.
    const Case cases[] = {
        { "a pad's note-on and note-off", { { { on (38), off (38) }, 0, { 38 } }, { {}, 159, { 38 } }, { {}, 1, {} } } },
        { "a held note stays lit past the hold until its note-off",
          { { { on (40) }, 0, { 40 } }, { {}, 5000, { 40 } }, { { off (40) }, 0, {} } } },
        { "a black key", { { { on (61), off (61) }, 0, { 61 } }, { {}, 160, {} } } },
    };

    openKeyboardKit();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        for (const auto& step : c.steps)
        {
            // Each message is its own block, so the note-on and note-off arrive in separate blocks
            // before the tick.
            for (const auto& message : step.input)
                nextBlock ({ message });
            now += step.msLater;
            tick();
            EXPECT_EQ (litKeys(), step.lit);

            const auto picture = DravoTest::pictureOf (*editor);
            // The mark is sampled 8 units down, at the middle of each key. It must be teal on
            // exactly the lit keys, for white and black keys alike.
            for (const int note : { 38, 40, 61 })
            {
                const auto mark = pixel (picture, onKey (note, { overlay->keyboard.getRectangleForKey (note).getWidth() / 2.0f, 8.0f }));
                EXPECT_EQ (DravoTest::colourNear (mark, juce::Colour (teal)), (bool) step.lit.count (note)) << "key " << note;
            }
            const auto description = overlay->keyboard.getDescription();
            // The accessible description mentions incoming notes only while some key is lit.
            EXPECT_EQ (description.contains ("Incoming MIDI notes:"), ! step.lit.empty()) << description;
        }
    }
}
