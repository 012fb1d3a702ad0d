/*
 * Draws and drives the kit editor's audition keyboard on top of the framework's MIDI keyboard.
 * Mouse handling goes through the base's key hooks, which turn a left-button press or drag into
 * onKeyPressed and record mouseNote. Every exit, release, focus loss or move off a key goes
 * through releaseMouseNote. Painting lets the base draw each key, then layers row stripes, the row
 * bar, the host-input mark and the hovered number from the public arrays the setters fill. Setters
 * repaint only keys whose look changes, and followVisibility runs the base's pressed-key timer
 * only while the keyboard can be seen.
 */
#include "kit_editor/AuditionKeyboard.h"

#include "views/EditorPalette.h"

#include "kit_editor/KitRowColours.h"

namespace
{
constexpr juce::uint32 whiteKeyColour = EditorPalette::argb::text;
constexpr juce::uint32 blackKeyColour = EditorPalette::argb::surface;
constexpr juce::uint32 separatorColour = EditorPalette::argb::overlay;
constexpr juce::uint32 labelColour = EditorPalette::argb::card;
constexpr juce::uint32 darkText = EditorPalette::argb::card;
constexpr juce::uint32 lightText = EditorPalette::argb::text;

constexpr int whiteOffsets[] = { 0, 2, 4, 5, 7, 9, 11 };
constexpr int blackOffsets[] = { 1, 3, 6, 8, 10 };

// Only the row bits mean anything; others are ignored rather than drawn in a made-up colour.
static_assert (AuditionKeyboard::numRows < 8, "a row's bit in a note's marks");
// Has the low numRows bits set; the static_assert above keeps the mask within the eight bits of a
// mark.
constexpr uint8_t rowBitsMask = (uint8_t) ((1u << AuditionKeyboard::numRows) - 1u);

// Guards every index into the 128-entry note arrays; -1, used for "none", fails it.
bool isValidNote (int note) { return note >= 0 && note < AuditionKeyboard::numNotes; }
} // namespace

AuditionKeyboard::AuditionKeyboard (juce::MidiKeyboardState& shownState) : juce::MidiKeyboardComponent (shownState, horizontalKeyboard)
{
    setComponentID ("profile-audition-keyboard");
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    clearKeyMappings();
    setScrollButtonsVisible (false);
    setColour (whiteNoteColourId, juce::Colour (whiteKeyColour));
    setColour (blackNoteColourId, juce::Colour (blackKeyColour));
    setColour (keySeparatorLineColourId, juce::Colour (separatorColour));
    setColour (textLabelColourId, juce::Colour (labelColour));
    setColour (mouseOverKeyOverlayColourId, EditorPalette::teal.withAlpha (0.2f));
    setColour (keyDownOverlayColourId, EditorPalette::teal.withAlpha (0.4f));
    // 36 + 36 - 1 = 71, so MIDI notes 36 to 71 show: three octaves from C, with 21 white keys of
    // standardKeyWidth each.
    setAvailableRange (36, 36 + visibleNotes - 1);
    setKeyWidth (standardKeyWidth);
    // A new component is not yet visible, so this stops the timer the base started until the
    // keyboard is shown.
    followVisibility();
}

// The framework makes the keyboard opaque whenever its white colour is; the rounded corners leave
// the parent's pixels showing, which an opaque component would leave undrawn.
void AuditionKeyboard::colourChanged()
{
    juce::MidiKeyboardComponent::colourChanged();
    setOpaque (false);
}

bool AuditionKeyboard::setHostNotesDown (const NoteFlags& newFlags)
{
    if (newFlags == hostNotes)
        return false;

    // The old flags are read while comparing, so the loop must run before the assignment. The
    // method returns true only when some flag differs.
    for (int note = 0; note < numNotes; ++note)
        if (newFlags[(size_t) note] != hostNotes[(size_t) note])
            repaintKey (note);
    hostNotes = newFlags;
    return true;
}

// Copies a plain array of 128 flags and returns what the other overload returns.
bool AuditionKeyboard::setHostNotesDown (const bool (&newFlags)[numNotes])
{
    NoteFlags copy;
    std::copy (std::begin (newFlags), std::end (newFlags), copy.begin());
    return setHostNotesDown (copy);
}

void AuditionKeyboard::setRowMarks (const RowMarks& marks)
{
    // No early return is needed: identical marks repaint nothing.
    for (int note = 0; note < numNotes; ++note)
        if (marks[(size_t) note] != rowMarks[(size_t) note])
            repaintKey (note);
    rowMarks = marks;
}

// Names appear only in tooltips, so nothing repaints.
void AuditionKeyboard::setRowNames (const std::array<juce::String, numRows>& names) { rowNames = names; }

void AuditionKeyboard::setDefaultNote (int note)
{
    if (note == defaultNote)
        return;
    // Both the old and the new key repaint; repaintKey ignores -1 on either side.
    repaintKey (defaultNote);
    defaultNote = note;
    repaintKey (defaultNote);
}

void AuditionKeyboard::setHoveredNote (int note)
{
    if (note == hoveredNote)
        return;
    repaintKey (hoveredNote);
    hoveredNote = note;
    repaintKey (hoveredNote);
}

void AuditionKeyboard::repaintKey (int note)
{
    // Notes outside the visible range, including -1, repaint nothing.
    if (note >= getRangeStart() && note <= getRangeEnd())
        repaint (getRectangleForKey (note).getSmallestIntegerContainer());
}

void AuditionKeyboard::followVisibility()
{
    bool visible = true;
    // Walks up from the keyboard and stops at the first hidden component. A keyboard without a
    // parent counts as visible when it is visible itself.
    for (const juce::Component* c = this; c != nullptr && visible; c = c->getParentComponent())
        visible = c->isVisible();

    // The framework starts this timer when the keyboard is built and never stops it, so a hidden
    // kit editor would wake the message thread 20 times a second. The Timer base is private: an
    // explicit cast is the one way C++ gives to reach it. Pressed keys that change while it is
    // stopped are drawn by the repaint that showing the keyboard brings.
    auto& pressedKeyTimer = (juce::Timer&) *this;
    // Nothing to do when the timer's state already matches.
    if (visible == pressedKeyTimer.isTimerRunning())
        return;
    if (visible)
        pressedKeyTimer.startTimerHz (20);
    else
        pressedKeyTimer.stopTimer();
}

bool AuditionKeyboard::refreshesPressedKeys() const { return ((const juce::Timer&) *this).isTimerRunning(); }

void AuditionKeyboard::visibilityChanged()
{
    juce::MidiKeyboardComponent::visibilityChanged();
    followVisibility();
}

void AuditionKeyboard::parentHierarchyChanged()
{
    juce::MidiKeyboardComponent::parentHierarchyChanged();
    followVisibility();
}

void AuditionKeyboard::releaseMouseNote()
{
    if (mouseNote < 0)
        return;

    // mouseNote is cleared before the base runs, so a re-entrant call during the base's reset or
    // the callback finds nothing held and returns at the guard.
    mouseNote = -1;
    // JUCE 7 keeps resetAnyKeysInUse private; the base's focusLost is its one public route.
    juce::MidiKeyboardComponent::focusLost (focusChangedDirectly);
    if (onKeyReleased)
        onKeyReleased();
}

int AuditionKeyboard::keyAt (juce::Point<float> localPoint) const
{
    // A point inside the bounds but in no key rectangle also gives -1.
    if (! getLocalBounds().toFloat().contains (localPoint))
        return -1;

    // Black keys lie over the white keys, so they are asked first.
    for (const bool black : { true, false })
        for (int note = getRangeStart(); note <= getRangeEnd(); ++note)
            if (juce::MidiMessage::isMidiNoteBlack (note) == black && getRectangleForKey (note).contains (localPoint))
                return note;
    return -1;
}

void AuditionKeyboard::updateHoveredKey (const juce::MouseEvent& e)
{
    if (! onKeyHovered)
        return;
    onKeyHovered (keyAt (e.getEventRelativeTo (this).position));
}

bool AuditionKeyboard::mouseDownOnKey (int note, const juce::MouseEvent& e)
{
    // Returning false tells the base not to press the key. Right clicks, a missing onKeyPressed
    // and notes past 127 therefore leave the shown state alone.
    if (! e.mods.isLeftButtonDown() || ! onKeyPressed || note >= numNotes)
        return false;

    if (onKeyHovered)
        onKeyHovered (note);
    mouseNote = note;
    onKeyPressed (note);
    return true;
}

bool AuditionKeyboard::mouseDraggedToKey (int note, const juce::MouseEvent& e)
{
    // Letting go of the left button or reaching an invalid key ends the held audition and clears
    // the hover, instead of moving them.
    if (! e.mods.isLeftButtonDown() || ! onKeyPressed || note >= numNotes)
    {
        releaseMouseNote();
        if (onKeyHovered)
            onKeyHovered (-1);
        return false;
    }

    if (onKeyHovered)
        onKeyHovered (note);
    // Staying on the same key keeps it pressed without starting the note again.
    if (note == mouseNote)
        return true;

    // From key to key the new note starts without a release in between.
    mouseNote = note;
    onKeyPressed (note);
    return true;
}

void AuditionKeyboard::mouseDrag (const juce::MouseEvent& e)
{
    updateHoveredKey (e);
    // Off every key, in a gap or outside the keyboard, the held note ends here and the base is not
    // asked to find a key.
    if (! e.mods.isLeftButtonDown() || keyAt (e.getEventRelativeTo (this).position) < 0)
    {
        releaseMouseNote();
        return;
    }
    juce::MidiKeyboardComponent::mouseDrag (e);
}

void AuditionKeyboard::mouseMove (const juce::MouseEvent& e)
{
    updateHoveredKey (e);
    // A held note with the left button up is stale, so it ends here.
    if (! e.mods.isLeftButtonDown())
        releaseMouseNote();
    juce::MidiKeyboardComponent::mouseMove (e);
}

void AuditionKeyboard::mouseEnter (const juce::MouseEvent& e)
{
    updateHoveredKey (e);
    juce::MidiKeyboardComponent::mouseEnter (e);
    // A drag begun elsewhere and carried onto the keyboard goes through mouseDrag, so the key
    // under the pointer starts at once.
    if (e.mods.isLeftButtonDown())
        mouseDrag (e);
}

void AuditionKeyboard::mouseUp (const juce::MouseEvent& e)
{
    // The base ends its own press first. The hover is then reported again, since the pointer may
    // still lie over a key.
    juce::MidiKeyboardComponent::mouseUp (e);
    releaseMouseNote();
    updateHoveredKey (e);
}

void AuditionKeyboard::mouseExit (const juce::MouseEvent& e)
{
    juce::MidiKeyboardComponent::mouseExit (e);
    releaseMouseNote();
    if (onKeyHovered)
        onKeyHovered (-1);
}

void AuditionKeyboard::focusLost (FocusChangeType cause)
{
    juce::MidiKeyboardComponent::focusLost (cause);
    releaseMouseNote();
}

void AuditionKeyboard::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    juce::Path outline;
    // The corner radius is at most 5 and at most half the size, so a keyboard 8 px tall gets
    // radius 4.
    outline.addRoundedRectangle (0.0f, 0.0f, width, height, juce::jmin (width / 2.0f, 5.0f), juce::jmin (height / 2.0f, 5.0f));
    {
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (outline);
        // Background, then per octave its white keys and then its black keys.
        juce::MidiKeyboardComponent::paint (g);
    }

    g.setColour (juce::Colour (separatorColour));
    // Inset by half a pixel, so the 1 px border lies on pixel centres along the edge.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (width - 1.0f, 0.0f), juce::jmax (height - 1.0f, 0.0f), 5.0f, 1.0f);
}

void AuditionKeyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                      juce::Colour lineColour, juce::Colour textColour)
{
    // The framework's label would sit under the marks; the hovered number is drawn over them instead.
    juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour.withAlpha (0.0f));
    drawKeyMarks (note, g, area, false);
}

void AuditionKeyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                                      juce::Colour noteFillColour)
{
    juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
    drawKeyMarks (note, g, area, true);
}

// Only the hovered white key gets text, and drawWhiteNote draws that text fully transparent.
juce::String AuditionKeyboard::getWhiteNoteText (int note) { return note == hoveredNote ? juce::String (note) : juce::String(); }

void AuditionKeyboard::drawKeyMarks (int note, juce::Graphics& g, juce::Rectangle<float> key, bool blackKey)
{
    // Guards the hostNotes lookup below. Later marks cover earlier ones: stripes, then bar, then
    // host mark, then number.
    if (! isValidNote (note))
        return;
    drawRowStripes (note, g, key, blackKey);
    drawRowMarkerBar (note, g, key);
    drawHostInputMark (note, g, key);
    drawHoveredNoteNumber (note, g, key, blackKey);
}

int AuditionKeyboard::markedRowCount (int note) const
{
    if (! isValidNote (note))
        return 0;
    int count = 0;
    // Only bits below numRows count, so marks 0b101 give 2 and higher bits add nothing.
    for (int bit = 0; bit < numRows; ++bit)
        count += (rowMarks[(size_t) note] >> bit) & 1;
    return count;
}

void AuditionKeyboard::drawRowStripes (int note, juce::Graphics& g, juce::Rectangle<float> key, bool blackKey)
{
    const auto count = markedRowCount (note);
    if (count == 0)
        return;

    const bool hovered = note == hoveredNote;
    const auto innerHeight = juce::jmax (key.getHeight() - 1.0f, 0.0f);
    // Unhovered stripes stop 16 px short of the bottom, leaving the bar and number on the bare
    // key. A hovered key's stripes fill it and turn opaque.
    const auto stripeHeight = hovered ? innerHeight : juce::jmax (innerHeight - 16.0f, 0.0f);
    // Each marked row gets an equal share: a 34.86 px key with two marks has 33.86 px inside, so
    // each stripe is 16.93 px.
    const auto stripeWidth = juce::jmax (key.getWidth() - 1.0f, 0.0f) / (float) count;
    const auto alpha = (juce::uint8) (hovered ? 255 : (blackKey ? 46 : 36));

    int k = 0;
    for (int bit = 0; bit < numRows; ++bit)
    {
        if (((rowMarks[(size_t) note] & rowBitsMask) >> bit & 1) == 0)
            continue;
        g.setColour (kitRowColour (bit).withAlpha (alpha));
        g.fillRect (key.getX() + 0.5f + (float) k * stripeWidth, key.getY() + 0.5f, stripeWidth, stripeHeight);
        ++k;
    }
}

void AuditionKeyboard::drawRowMarkerBar (int note, juce::Graphics& g, juce::Rectangle<float> key)
{
    const auto count = markedRowCount (note);
    if (count == 0)
        return;

    const bool isDefault = note == defaultNote;
    // The default note's bar is 8 px instead of 5 and later gets a dark outline. Both heights are
    // capped at the key's height.
    const auto barHeight = juce::jmin (key.getHeight(), isDefault ? 8.0f : 5.0f);
    const juce::Rectangle<float> bar (key.getX() + 2.0f, key.getBottom() - barHeight, juce::jmax (key.getWidth() - 4.0f, 0.0f), barHeight);

    {
        juce::Path rounded;
        rounded.addRoundedRectangle (bar.getX(), bar.getY(), bar.getWidth(), bar.getHeight(), juce::jmin (bar.getWidth() / 2.0f, 1.5f),
                                     juce::jmin (barHeight / 2.0f, 1.5f));
        const juce::Graphics::ScopedSaveState clip (g);
        // One rounded clip around the whole bar gives the joined segments shared rounded ends,
        // instead of each segment rounding its own corners.
        g.reduceClipRegion (rounded);

        const auto segmentWidth = bar.getWidth() / (float) count;
        int k = 0;
        for (int bit = 0; bit < numRows; ++bit)
        {
            if (((rowMarks[(size_t) note] & rowBitsMask) >> bit & 1) == 0)
                continue;
            g.setColour (kitRowColour (bit));
            g.fillRect (bar.getX() + (float) k * segmentWidth, bar.getY(), segmentWidth, barHeight);
            ++k;
        }
    }

    if (isDefault)
    {
        g.setColour (juce::Colour (darkText));
        g.drawRoundedRectangle (bar.getX() + 0.5f, bar.getY() + 0.5f, juce::jmax (bar.getWidth() - 1.0f, 0.0f),
                                juce::jmax (barHeight - 1.0f, 0.0f), 1.0f, 1.0f);
    }
}

void AuditionKeyboard::drawHostInputMark (int note, juce::Graphics& g, juce::Rectangle<float> key)
{
    if (! hostNotes[(size_t) note])
        return;

    g.setColour (EditorPalette::teal);
    // A 14 px teal band at the top, plus a 2 px teal outline around the whole key.
    g.fillRoundedRectangle (key.getX() + 1.5f, key.getY() + 1.0f, juce::jmax (key.getWidth() - 3.0f, 0.0f), 14.0f, 2.0f);
    g.drawRoundedRectangle (key.getX() + 1.0f, key.getY() + 1.0f, juce::jmax (key.getWidth() - 2.0f, 0.0f),
                            juce::jmax (key.getHeight() - 2.0f, 0.0f), 2.0f, 2.0f);
}

void AuditionKeyboard::drawHoveredNoteNumber (int note, juce::Graphics& g, juce::Rectangle<float> key, bool blackKey)
{
    if (note != hoveredNote)
        return;

    // Light text is used only on a black key without stripes. Marked keys show opaque stripes when
    // hovered, so dark text reads on them, as it does on white keys.
    const bool unmarkedBlackKey = blackKey && markedRowCount (note) == 0;
    g.setColour (juce::Colour (unmarkedBlackKey ? lightText : darkText));
    // The font height is 55% of the key width, capped at 12: a 34.86 px key gives 19.2, so 12.
    g.setFont (juce::Font (juce::jmin (key.getWidth() * 0.55f, 12.0f), juce::Font::bold));
    // The text box ends 9 px above the key's bottom, clear of the bar of at most 8 px, and is at
    // most 15 px tall.
    const auto bottom = juce::jmax (key.getHeight() - 9.0f, 0.0f);
    const auto textHeight = juce::jmin (bottom, 15.0f);
    g.drawText (juce::String (note), juce::Rectangle<float> (key.getX(), key.getY() + bottom - textHeight, key.getWidth(), textHeight),
                juce::Justification::centred, false);
}

juce::String AuditionKeyboard::tooltipForNote (int note) const
{
    if (! isValidNote (note))
        return {};

    juce::StringArray names;
    // Bits are read only below numRows, and each set bit adds that row's name in bit order.
    for (int bit = 0; bit < numRows; ++bit)
        if ((rowMarks[(size_t) note] >> bit) & 1)
            names.add (rowNames[(size_t) bit]);

    return "MIDI " + juce::String (note) + (hostNotes[(size_t) note] ? " (host input)" : "") + ": "
        + (names.isEmpty() ? juce::String ("Unassigned") : names.joinIntoString (", "));
}

// Uses the note the base finds under the mouse; any note outside 0..127 gives an empty tooltip.
juce::String AuditionKeyboard::getTooltip() { return tooltipForNote (getNoteAndVelocityAtPosition (getMouseXYRelative().toFloat()).note); }
