#pragma once

#include "kit_editor/AuditionKeyboard.h"
#include "kit_editor/KitEditorBackend.h"

#include <array>
#include <cstdint>
#include <functional>

// Shows on the audition keyboard the notes arriving at the plug-in's MIDI input, from the engine's
// activity snapshot that the kit editor's backend hands out: a key lights while the note is held at
// the input and for a short hold after each note-on, so a pad's note-on and note-off in one block
// still shows. Also keeps the keyboard's accessible description, which names those notes and the
// hovered one. Message thread; the snapshot's fields are the audio thread's atomics, read without a lock.
class HostMidiActivityView
{
public:
    using Snapshot = Dravo::HostMidiNoteActivity::Snapshot;
    using NoteFlags = AuditionKeyboard::NoteFlags;

    // How long a key stays lit after a note-on, in milliseconds.
    static constexpr double holdMilliseconds = 160.0;

    explicit HostMidiActivityView (AuditionKeyboard& keyboard);

    // A fresh baseline: notes received before it never light a key. Clears the keyboard's marks.
    // Run when the kit editor opens, hides or switches page.
    void reset (const KitEditorBackend& backend);

    // One look at the input, on the editor page (nothing when the backend has no activity slot).
    // Lights and darkens keys, touching the keyboard only when the lit set changes. Returns the base
    // note that would bring a newly struck note outside the shown keys into view (one octave below
    // its octave), or -1: the keyboard stays put while a key is held with the mouse or the host plays.
    int poll (const KitEditorBackend& backend, int keyboardBaseNote, double nowMs);
    // The same at the time the clock tells.
    int poll (const KitEditorBackend& backend, int keyboardBaseNote);

    // High-resolution milliseconds; a test sets its own so that the hold ends when it says, not
    // when the machine gets round to it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

    // The text the keyboard describes itself with before the incoming and hovered notes.
    void setDescriptionBase (const juce::String& text);

    // Sets the keyboard's accessible description from the flags and its hovered note, only when the
    // text changes.
    void updateKeyboardDescription (const NoteFlags& flags);

    static juce::String describe (const juce::String& base, const NoteFlags& flags, int hoveredNote);

private:
    AuditionKeyboard& keyboard;
    std::array<int32_t, AuditionKeyboard::numNotes> lastNoteOnCount {};
    std::array<double, AuditionKeyboard::numNotes> holdUntilMs {};
    int32_t lastActivitySequence = 0;
    juce::String descriptionBase;
};
