#pragma once

#include "engine/pattern/DrumTables.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cstdint>
#include <functional>

// The kit editor's on-screen keyboard of 36 keys: a key held with the mouse is a held audition,
// stripes and bars show which instrument rows list a note, and a teal mark shows the notes arriving
// at the plug-in's MIDI input. Its MidiKeyboardState only shows pressed keys and feeds nothing; the
// owner plays through the three callbacks. It never takes the keyboard focus, so the framework's
// computer-key note mapping never acts. Message thread.
class AuditionKeyboard : public juce::MidiKeyboardComponent, public juce::TooltipClient
{
public:
    static constexpr int numNotes = 128;
    static constexpr int numRows = Dravo::numInstrumentRows;
    static constexpr int visibleNotes = 36;
    static constexpr int highestBaseNote = 96;
    // Three octaves of white keys over the keyboard's 732 px.
    static constexpr float standardKeyWidth = 732.0f / 21.0f;

    using NoteFlags = std::array<bool, numNotes>;
    using RowMarks = std::array<uint8_t, numNotes>;

    explicit AuditionKeyboard (juce::MidiKeyboardState& shownState);

    // A key was pressed, or the held key moved to another key.
    std::function<void (int note)> onKeyPressed;
    // The key under the mouse, -1 for none. Reported on every move, changed or not.
    std::function<void (int note)> onKeyHovered;
    // The key held with the mouse was let go.
    std::function<void()> onKeyReleased;

    // Bit r set when instrument row r lists the note; Drum 1 and Drum 2 (rows 2 and 3) both use bit 2.
    RowMarks rowMarks {};
    // Held at, or just received at, the host MIDI input.
    NoteFlags hostNotes {};
    // The name of each mark bit, for tooltips.
    std::array<juce::String, numRows> rowNames;
    int defaultNote = -1;
    int hoveredNote = -1;
    // The key held with the mouse; -1 for none.
    int mouseNote = -1;

    // Setters that repaint only the keys that change.
    bool setHostNotesDown (const NoteFlags& flags);
    bool setHostNotesDown (const bool (&flags)[numNotes]);
    void setRowMarks (const RowMarks& marks);
    void setRowNames (const std::array<juce::String, numRows>& names);
    void setDefaultNote (int note);
    void setHoveredNote (int note);

    // Ends a held audition: the key shows up again and onKeyReleased runs. Nothing when none is held.
    void releaseMouseNote();

    // Runs the framework's 20 Hz pressed-key refresh only while the keyboard and every parent are
    // visible. Its own visibility and parent changes call it; the owner calls it when it hides or
    // shows itself or sees a parent do so.
    void followVisibility();
    bool refreshesPressedKeys() const;

    // "MIDI 38 (host input): Drums", "MIDI 40: Unassigned"; empty outside 0..127.
    juce::String tooltipForNote (int note) const;
    // The visible key whose drawn rectangle holds the point (black keys first), -1 for none.
    int keyAt (juce::Point<float> localPoint) const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void focusLost (FocusChangeType) override;
    void colourChanged() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

    juce::String getTooltip() override;

    void drawWhiteNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver, juce::Colour lineColour,
                        juce::Colour textColour) override;
    void drawBlackNote (int note, juce::Graphics&, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;
    bool mouseDownOnKey (int note, const juce::MouseEvent&) override;
    bool mouseDraggedToKey (int note, const juce::MouseEvent&) override;
    juce::String getWhiteNoteText (int note) override;

private:
    void updateHoveredKey (const juce::MouseEvent&);
    void drawKeyMarks (int note, juce::Graphics&, juce::Rectangle<float> key, bool blackKey);
    void drawRowStripes (int note, juce::Graphics&, juce::Rectangle<float> key, bool blackKey);
    void drawRowMarkerBar (int note, juce::Graphics&, juce::Rectangle<float> key);
    void drawHostInputMark (int note, juce::Graphics&, juce::Rectangle<float> key);
    void drawHoveredNoteNumber (int note, juce::Graphics&, juce::Rectangle<float> key, bool blackKey);
    void repaintKey (int note);
    int markedRowCount (int note) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuditionKeyboard)
};
