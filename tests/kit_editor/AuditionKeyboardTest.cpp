// The kit editor's audition keyboard on a headless canvas, driven by the mouse: held auditions and
// how they end, the hovered key, tooltips naming the rows, and the pictures of its marks at the
// window's scales.
#include "kit_editor/AuditionKeyboard.h"

#include "kit_editor/KitRowColours.h"
#include "tests/support/PictureColours.h"
#include "tests/support/WindowTestSupport.h"
#include "tests/views/OverlayTestHost.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
// The ARGB colours the pictures are sampled against: white and black keys, the teal of host input
// and held keys, the outline, and the dark label text.
constexpr juce::uint32 white = 0xffcad3f5, black = 0xff24273a, teal = 0xff8bd5ca, separator = 0xff494d64, dark = 0xff11111b;
constexpr juce::uint32 canvasColour = 0xff181926;

// Rows as the kit editor marks them: Kick bit 0, Snare bit 1, Drums (Drum 1 and Drum 2) bit 2,
// Hi-hat bit 4, Cymbal bit 5.
const std::array<juce::String, AuditionKeyboard::numRows> rowNames { "Kick", "Snare", "Drums", "Drums", "Hi-hat", "Cymbal" };

// The keyboard where the kit editor's editor page puts it on the 960 x 518 canvas, with the three
// callbacks writing what they were told.
struct KeyboardCanvas : juce::Component
{
    // The callbacks record "press N", "release" and hovered notes in order, so each test can
    // compare whole sequences.
    KeyboardCanvas()
    {
        setSize (960, 518);
        addAndMakeVisible (keyboard);
        keyboard.setBounds (100, 424, 732, 78);
        keyboard.onKeyPressed = [this] (int note) { played.add ("press " + juce::String (note)); };
        keyboard.onKeyReleased = [this] { played.add ("release"); };
        keyboard.onKeyHovered = [this] (int note) { hovers.push_back (note); };
    }

    // The canvas fill is what shows through the keyboard's rounded corner in the picture test.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (canvasColour)); }

    // A point of a key on the canvas: on a white key below the black keys, on a black key its middle.
    juce::Point<float> pointOn (int note) const
    {
        // On a white key the point is 12 units above its bottom, below the black keys, so the
        // press can't land on a black neighbour. The key's rectangle is local to the keyboard, so
        // the keyboard's position is added.
        const auto key = keyboard.getRectangleForKey (note);
        const auto local
            = juce::MidiMessage::isMidiNoteBlack (note) ? key.getCentre() : juce::Point<float> (key.getCentreX(), key.getBottom() - 12.0f);
        return local + keyboard.getPosition().toFloat();
    }

    // This point is 20 units above the keyboard's top (y 404 for a keyboard at 424), which is off
    // the keyboard but still on the canvas.
    juce::Point<float> aboveKeyboard (int note) const { return { pointOn (note).x, (float) keyboard.getY() - 20.0f }; }

    // A key counts as shown down when the shared state has its note on on channel 1.
    bool shownDown (int note) const { return state.isNoteOn (1, note); }

    juce::MidiKeyboardState state;
    AuditionKeyboard keyboard { state };
    juce::StringArray played;
    std::vector<int> hovers;
};

// The canvas on a desktop peer that keeps the focus: the framework's keyboard takes a press only
// where a window shows it, and the display's pointer can be put on a key.
struct KeyboardWindow : KeyboardCanvas
{
    KeyboardWindow()
    {
        setTopLeftPosition (0, 0);
        // The canvas gets its own desktop peer at the screen's origin. Its peer comes from the
        // createNewPeer override below.
        addToDesktop (0);
        setVisible (true);
    }
    ~KeyboardWindow() override { removeFromDesktop(); }

    juce::ComponentPeer* createNewPeer (int style, void*) override { return new DravoTest::FocusedHeadlessPeer (*this, style); }
};

// Builds an event at a point local to the target, with the given buttons, for calling the
// keyboard's mouse handlers directly.
juce::MouseEvent eventAt (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods = {})
{
    return DravoTest::makeEvent (target, local, mods, local, juce::Time::getCurrentTime(), 0, false);
}

const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);

// A step of a gesture: drag to a key, or (note -1) to a point above the keyboard.
struct DragStep
{
    int note;
    // Used only when note is negative: the x column of this key, taken above the keyboard.
    int offKeyboardAt = -1;
};

struct GestureCase
{
    const char* what;
    int pressAt;
    juce::ModifierKeys button;
    std::vector<DragStep> drags;
    juce::StringArray playedBeforeRelease;
    int heldBeforeRelease; // the key shown down and held, -1 none
    juce::StringArray playedAfterRelease;
};
} // namespace

// Each case presses on a key, drags through its steps, and checks the played sequence and the held
// key before the gesture ends. The expectations after the inner block show that the release
// happens when the gesture is destroyed at the block's end. The loops over 36 to 71 check that
// only the held key, if any, is shown down.
TEST (AuditionKeyboard, MouseGesturesHoldOneNoteAtATimeAndEndItOnRelease)
{
    const GestureCase cases[] = {
        { "a click", 60, leftButton, {}, { "press 60" }, 60, { "press 60", "release" } },
        { "a black key over the white keys", 61, leftButton, {}, { "press 61" }, 61, { "press 61", "release" } },
        { "a drag within the key", 60, leftButton, { { 60 }, { 60 } }, { "press 60" }, 60, { "press 60", "release" } },
        { "a drag from key to key starts each note without a release",
          60,
          leftButton,
          { { 62 }, { 63 }, { 64 } },
          { "press 60", "press 62", "press 63", "press 64" },
          64,
          { "press 60", "press 62", "press 63", "press 64", "release" } },
        { "a drag off the keyboard ends the note, back on starts one",
          48,
          leftButton,
          { { -1, 48 }, { 50 } },
          { "press 48", "release", "press 50" },
          50,
          { "press 48", "release", "press 50", "release" } },
        { "a drag off the keyboard and a release there",
          48,
          leftButton,
          { { -1, 50 } },
          { "press 48", "release" },
          -1,
          { "press 48", "release" } },
        { "the right button plays nothing", 60, rightButton, { { 62 } }, {}, -1, {} },
        { "the lowest and highest keys",
          36,
          leftButton,
          { { 71 } },
          { "press 36", "press 71" },
          71,
          { "press 36", "press 71", "release" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyboardWindow canvas;
        {
            DravoTest::MouseGesture gesture (canvas, canvas.pointOn (c.pressAt), c.button);
            // Without this, a press that missed the keyboard would make every later expectation
            // fail for an unrelated reason.
            ASSERT_EQ (gesture.target(), &canvas.keyboard);
            for (const auto& step : c.drags)
                gesture.dragTo (step.note >= 0 ? canvas.pointOn (step.note) : canvas.aboveKeyboard (step.offKeyboardAt));

            EXPECT_EQ (canvas.played, c.playedBeforeRelease);
            EXPECT_EQ (canvas.keyboard.mouseNote, c.heldBeforeRelease);
            for (int note = 36; note <= 71; ++note)
                EXPECT_EQ (canvas.shownDown (note), note == c.heldBeforeRelease) << "key " << note;
        }
        EXPECT_EQ (canvas.played, c.playedAfterRelease);
        EXPECT_EQ (canvas.keyboard.mouseNote, -1);
        for (int note = 36; note <= 71; ++note)
            EXPECT_FALSE (canvas.shownDown (note)) << "key " << note;
    }
}

// Each of these ways ends a held note with exactly one release. The later mouse release and a
// second releaseMouseNote call must add nothing.
TEST (AuditionKeyboard, AHeldAuditionEndsOnceWhateverEndsIt)
{
    struct Case
    {
        const char* what;
        std::function<void (KeyboardCanvas&)> end;
    };
    const Case cases[] = {
        { "the keyboard loses the focus", [] (KeyboardCanvas& c) { c.keyboard.focusLost (juce::Component::focusChangedByMouseClick); } },
        { "the owner releases it (hover reset, base note or kit change)", [] (KeyboardCanvas& c) { c.keyboard.releaseMouseNote(); } },
        { "the mouse leaves the keyboard",
          [] (KeyboardCanvas& c) {
              // The exit comes 30 units above the keyboard while the left button is still held.
              c.keyboard.mouseExit (eventAt (c.keyboard, { 10.0f, -30.0f }, leftButton));
          } },
        { "a move with no button down (the release was lost)",
          [] (KeyboardCanvas& c) { c.keyboard.mouseMove (eventAt (c.keyboard, c.keyboard.getLocalPoint (&c, c.pointOn (60)))); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KeyboardWindow canvas;
        // The gesture holds note 60 until the case ends it, and it is released explicitly
        // afterwards.
        DravoTest::MouseGesture gesture (canvas, canvas.pointOn (60));
        ASSERT_TRUE (canvas.shownDown (60));

        c.end (canvas);
        EXPECT_EQ (canvas.played, juce::StringArray ({ "press 60", "release" }));
        EXPECT_EQ (canvas.keyboard.mouseNote, -1);
        EXPECT_FALSE (canvas.shownDown (60));

        gesture.release();
        canvas.keyboard.releaseMouseNote();
        EXPECT_EQ (canvas.played, juce::StringArray ({ "press 60", "release" })) << "no second release";
    }
}

// With no press callback, a click neither holds a note nor shows the key down.
TEST (AuditionKeyboard, WithoutAPressCallbackAPressPlaysNothing)
{
    KeyboardWindow canvas;
    canvas.keyboard.onKeyPressed = nullptr;
    DravoTest::click (canvas, canvas.pointOn (60));
    EXPECT_EQ (canvas.keyboard.mouseNote, -1);
    EXPECT_TRUE (canvas.played.isEmpty());
    EXPECT_FALSE (canvas.shownDown (60));
}

TEST (AuditionKeyboard, HoverReportsTheKeyUnderTheMouseBlackKeysFirstAndNoneOnExit)
{
    KeyboardWindow canvas;
    const auto& keyboard = canvas.keyboard;
    // At 3 units below the keyboard's top, the point lies in the band where black keys overlap the
    // white keys' rectangles.
    const auto top = (float) keyboard.getY() + 3.0f;
    // Gives the canvas x at a fraction of a key rectangle's width. With 0.1 on a black key, the
    // point is also inside a white neighbour's rectangle.
    const auto x = [&] (int note, float fraction) {
        const auto key = keyboard.getRectangleForKey (note);
        return (float) keyboard.getX() + key.getX() + key.getWidth() * fraction;
    };

    struct Case
    {
        const char* what;
        juce::Point<float> at;
        int reported;
    };
    const Case cases[] = {
        { "a black key", canvas.pointOn (61), 61 },
        { "the top of a black key, over its white neighbours' rectangles", { x (63, 0.1f), top }, 63 },
        { "a white key below the black keys", canvas.pointOn (62), 62 },
        { "the top of a white key beside the black keys", { x (60, 0.2f), top }, 60 },
        { "the last white key's right edge", { x (71, 0.95f), top }, 71 },
        { "the first white key", canvas.pointOn (36), 36 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        canvas.hovers.clear();
        DravoTest::hover (canvas, c.at);
        ASSERT_FALSE (canvas.hovers.empty());
        EXPECT_EQ (canvas.hovers.back(), c.reported);
        EXPECT_TRUE (canvas.played.isEmpty()) << "hovering plays nothing";
    }

    // Leaving the keyboard reports -1 for no key.
    canvas.keyboard.mouseExit (eventAt (canvas.keyboard, { -5.0f, 10.0f }));
    EXPECT_EQ (canvas.hovers.back(), -1);

    // A press reports its key before it plays; a drag above the keyboard reports none.
    canvas.hovers.clear();
    // The press reports its key exactly once. The drag above the keyboard then reports -1.
    DravoTest::MouseGesture gesture (canvas, canvas.pointOn (64));
    EXPECT_EQ (canvas.hovers, std::vector<int> { 64 });
    gesture.dragTo (canvas.aboveKeyboard (64));
    EXPECT_EQ (canvas.hovers.back(), -1);
}

TEST (AuditionKeyboard, TooltipsNameTheRowsOfTheKeyUnderThePointer)
{
    DravoTest::parkPointer();
    KeyboardWindow window;
    auto& keyboard = window.keyboard;
    // Bit i of a note's mark names row i. Note 49 sets bits 1, 5 and 2 but is named Snare, Drums,
    // Cymbal in bit order. Note 38 is named Drums once, even though two row names are Drums.
    AuditionKeyboard::RowMarks marks {};
    marks[36] = 1 << 0;
    marks[38] = 1 << 2; // listed by Drum 1 and Drum 2: one bit
    marks[42] = 1 << 4;
    marks[49] = (1 << 1) | (1 << 5) | (1 << 2);
    keyboard.setRowMarks (marks);
    keyboard.setRowNames (rowNames);
    AuditionKeyboard::NoteFlags host {};
    // A host-down note adds "(host input)" to its tooltip. A key with no marks reads "Unassigned",
    // and a point off the keyboard gives no tooltip.
    host[42] = true;
    keyboard.setHostNotesDown (host);

    struct Case
    {
        juce::Point<float> at;
        juce::String tooltip;
    };
    const Case cases[] = {
        { window.pointOn (36), "MIDI 36: Kick" },
        { window.pointOn (38), "MIDI 38: Drums" },
        { window.pointOn (42), "MIDI 42 (host input): Hi-hat" },
        { window.pointOn (49), "MIDI 49: Snare, Drums, Cymbal" },
        { window.pointOn (40), "MIDI 40: Unassigned" },
        { window.aboveKeyboard (40), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.tooltip);
        // The pointer is moved on the display, and the tooltip is read only once the window
        // reports the pointer at that point.
        juce::Desktop::setMousePosition (window.localPointToGlobal (c.at).toInt());
        ASSERT_TRUE (DravoTest::pumpUntil ([&] { return window.getMouseXYRelative() == c.at.toInt(); }));
        EXPECT_EQ (keyboard.getTooltip(), c.tooltip);
    }
    DravoTest::parkPointer();
}

namespace
{
// The keyboard with marks of every kind, in a window whose canvas is scaled as the plug-in's is.
struct ScaledKeyboard
{
    // The window has the scaled size and holds the canvas at that scale. The marks give one key of
    // every kind: two stripes with the default note's bar (36), a black key (39), the hovered note
    // (43), host input alone (38) and host input over a stripe (45).
    explicit ScaledKeyboard (float scale)
    {
        window.setSize (juce::roundToInt (960 * scale), juce::roundToInt (518 * scale));
        window.addAndMakeVisible (canvas);
        canvas.setTransform (juce::AffineTransform::scale (scale));

        AuditionKeyboard::RowMarks marks {};
        marks[36] = (1 << 0) | (1 << 2); // Kick and Drums: two stripes, the default note's bar
        marks[39] = 1 << 1; // a black key of the Snare
        marks[43] = 1 << 4; // the hovered note
        marks[45] = 1 << 5;
        canvas.keyboard.setRowMarks (marks);
        canvas.keyboard.setRowNames (rowNames);
        canvas.keyboard.setDefaultNote (36);
        canvas.keyboard.setHoveredNote (43);
        AuditionKeyboard::NoteFlags host {};
        host[38] = host[45] = true;
        canvas.keyboard.setHostNotesDown (host);
    }

    juce::Component window;
    KeyboardWindow canvas;
};

struct Sample
{
    const char* what;
    // The keyboard's corner is used for the outline and for the rounded corner.
    int note; // the key the point is measured from, -1: the keyboard's corner
    juce::Point<float> offset; // from the key's top left, in canvas units
    juce::Colour colour;
    // At scale 0.5 a canvas unit is half a pixel, so these samples are skipped there.
    bool everyScale = true; // thin lines and corners are checked where a pixel is a canvas unit or less
};

// Lays a colour over a base at an alpha from 0 to 255, as a translucent stripe is expected to
// look. The Kick stripe uses 36, for example.
juce::Colour over (juce::uint32 base, juce::uint32 colour, int alpha)
{
    return juce::Colour (base).overlaidWith (juce::Colour (colour).withAlpha ((juce::uint8) alpha));
}
} // namespace

TEST (AuditionKeyboard, PicturesShowRowStripesBarsTheDefaultAndHoveredNotesAndHostInput)
{
    const auto kick = kitRowColours[0], snare = kitRowColours[1], drums = kitRowColours[2], hihat = kitRowColours[4],
               cymbal = kitRowColours[5];
    const auto blackFace = juce::Colour (black).brighter(); // the framework's lit face inside the key's border
    const std::vector<Sample> samples = {
        { "an unmarked white key", 40, { 17.0f, 65.0f }, juce::Colour (white) },
        { "an unmarked black key", 37, { 12.0f, 30.0f }, blackFace },
        { "the Kick stripe of note 36", 36, { 8.0f, 57.0f }, over (white, kick, 36) },
        { "the Drums stripe of note 36", 36, { 26.0f, 57.0f }, over (white, drums, 36) },
        { "below the stripes, above the bar", 36, { 8.0f, 65.0f }, juce::Colour (white) },
        { "the default note's bar, Kick half", 36, { 9.0f, 74.0f }, juce::Colour (kick) },
        { "the default note's bar, Drums half", 36, { 26.0f, 74.0f }, juce::Colour (drums) },
        { "the default note's bar is 8 high", 36, { 9.0f, 71.5f }, juce::Colour (kick), false },
        { "a black key's stripe", 39, { 12.0f, 20.0f }, blackFace.overlaidWith (juce::Colour (snare).withAlpha ((juce::uint8) 46)) },
        { "a black key's bar", 39, { 12.0f, 52.0f }, juce::Colour (snare) },
        { "the hovered note's stripe is opaque", 43, { 15.0f, 20.0f }, juce::Colour (hihat) },
        { "the hovered note's stripe runs the full height", 43, { 4.0f, 66.0f }, juce::Colour (hihat) },
        { "a plain bar is 5 high", 45, { 17.0f, 75.0f }, juce::Colour (cymbal) },
        { "above a plain bar", 45, { 17.0f, 71.0f }, juce::Colour (white) },
        { "the host input mark of note 38", 38, { 17.0f, 8.0f }, juce::Colour (teal) },
        { "the host input mark over a stripe", 45, { 17.0f, 8.0f }, juce::Colour (teal) },
        { "below the host input mark", 38, { 17.0f, 40.0f }, juce::Colour (white) },
        { "the host input frame", 38, { 0.5f, 65.0f }, juce::Colour (teal), false },
        { "the outline", -1, { 0.0f, 39.0f }, juce::Colour (separator), false },
        { "the rounded corner shows the canvas", -1, { 0.0f, 0.0f }, juce::Colour (canvasColour), false },
    };

    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        SCOPED_TRACE ("scale " + juce::String (scale));
        ScaledKeyboard scene (scale);
        const auto picture = DravoTest::pictureOf (scene.window);
        // Each picture is written under the scale in percent, for example audition-keyboard-50.
        DravoTest::writePicture (picture, "audition-keyboard-" + juce::String (juce::roundToInt (scale * 100)));

        for (const auto& s : samples)
        {
            if (! s.everyScale && scale < 1.0f)
                continue;
            const auto& keyboard = scene.canvas.keyboard;
            const auto keyTopLeft = s.note >= 0 ? keyboard.getRectangleForKey (s.note).getTopLeft() : juce::Point<float>();
            // The sample point is the key's top left plus the offset, moved by the keyboard's
            // position into canvas units. It is then multiplied by the scale and truncated to a
            // window pixel.
            const auto onCanvas = keyTopLeft + s.offset + keyboard.getPosition().toFloat();
            const auto onWindow = (onCanvas * scale).toInt();
            EXPECT_TRUE (DravoTest::colourNear (picture.getPixelAt (onWindow.x, onWindow.y), s.colour, s.what));
        }
    }
}

TEST (AuditionKeyboard, TheHoveredNumberAndTheHeldKeyAreDrawnOnTheKey)
{
    KeyboardWindow canvas;
    auto& keyboard = canvas.keyboard;
    // Counts dark label pixels in the key with 48 units trimmed from the top and 8 from the
    // bottom, the band where a hovered number is expected.
    const auto darkPixelsOf = [&] (int note) {
        const auto picture = DravoTest::pictureOf (canvas);
        const auto key = keyboard.getRectangleForKey (note).toNearestInt() + keyboard.getPosition();
        return DravoTest::countPixelsNear (picture, key.withTrimmedTop (48).withTrimmedBottom (8), juce::Colour (dark));
    };

    EXPECT_EQ (darkPixelsOf (48), 0) << "no label while nothing is hovered";
    keyboard.setHoveredNote (48);
    EXPECT_GT (darkPixelsOf (48), 4) << "the hovered number";
    // Only the hovered key gets its number as text. Other white keys, such as 60, get none.
    EXPECT_EQ (keyboard.getWhiteNoteText (48), "48");
    EXPECT_EQ (keyboard.getWhiteNoteText (60), "");

    // Held with the mouse: the key-down teal over the mouse-over teal over white.
    DravoTest::MouseGesture gesture (canvas, canvas.pointOn (60));
    const auto picture = DravoTest::pictureOf (canvas);
    // The held key's expected colour is white under the mouse-over teal at 0.4, then the key-down
    // teal at 0.2 on top.
    const auto at = canvas.pointOn (60).toInt();
    EXPECT_TRUE (DravoTest::colourNear (
        picture.getPixelAt (at.x, at.y),
        juce::Colour (white).overlaidWith (juce::Colour (teal).withAlpha (0.4f)).overlaidWith (juce::Colour (teal).withAlpha (0.2f)),
        "held key"));
}
