/*
 * Turns the engine's per-note note-on counters and held flags into lit audition keys. Each poll
 * compares every counter with the last one seen; a change starts a hold window, and a key stays
 * lit while held or inside that window. reset takes a fresh baseline so earlier notes never light.
 * A changed activity sequence whose note is off-screen makes poll return a base note for the
 * caller to scroll to. The description is rewritten only when its text differs.
 */
#include "kit_editor/HostMidiActivityView.h"

HostMidiActivityView::HostMidiActivityView (AuditionKeyboard& keyboardToShowOn) : keyboard (keyboardToShowOn) {}

void HostMidiActivityView::reset (const KitEditorBackend& backend)
{
    holdUntilMs.fill (0.0);
    // Without an activity callback the snapshot is default-built and the sequence baseline is 0.
    const auto snapshot = backend.getHostMidiActivity ? backend.getHostMidiActivity() : Snapshot {};
    lastNoteOnCount = snapshot.noteOnCount;
    lastActivitySequence = backend.getHostMidiActivity ? snapshot.lastSequence : 0;

    // The window resets on every tick while the kit editor is hidden: the description is rebuilt
    // only when lit keys went dark (every other change of it updates it at once).
    const NoteFlags none {};
    if (keyboard.setHostNotesDown (none))
        updateKeyboardDescription (none);
}

int HostMidiActivityView::poll (const KitEditorBackend& backend, int keyboardBaseNote)
{
    // A cleared clock falls back to JUCE's high-resolution millisecond counter.
    return poll (backend, keyboardBaseNote, clock ? clock() : juce::Time::getMillisecondCounterHiRes());
}

int HostMidiActivityView::poll (const KitEditorBackend& backend, int keyboardBaseNote, double nowMs)
{
    if (! backend.getHostMidiActivity)
        return -1;

    const auto snapshot = backend.getHostMidiActivity();
    NoteFlags flags {};
    for (size_t note = 0; note < flags.size(); ++note)
    {
        if (snapshot.noteOnCount[note] != lastNoteOnCount[note])
        {
            lastNoteOnCount[note] = snapshot.noteOnCount[note];
            // A counter that changed by any amount, including wrap-around, restarts the hold from
            // this poll's time.
            holdUntilMs[note] = nowMs + holdMilliseconds;
        }
        flags[note] = snapshot.held[note] || nowMs < holdUntilMs[note];
    }

    int baseToShow = -1;
    if (snapshot.lastSequence != lastActivitySequence)
    {
        lastActivitySequence = snapshot.lastSequence;
        const auto note = snapshot.lastNote;
        const bool outsideShownKeys = note < keyboardBaseNote || note > keyboardBaseNote + AuditionKeyboard::visibleNotes - 1;
        const bool hostPlaying = backend.isHostPlaying && backend.isHostPlaying();
        // Example: note 75 gives 75 / 12 * 12 - 12 = 60, clamped to 0..highestBaseNote, so the
        // struck note's octave shows one octave up from the base.
        if (note >= 0 && note < AuditionKeyboard::numNotes && outsideShownKeys && keyboard.mouseNote < 0 && ! hostPlaying)
            baseToShow = juce::jlimit (0, AuditionKeyboard::highestBaseNote, note / 12 * 12 - 12);
    }

    if (keyboard.setHostNotesDown (flags))
        updateKeyboardDescription (flags);
    return baseToShow;
}

void HostMidiActivityView::setDescriptionBase (const juce::String& text)
{
    if (text == descriptionBase)
        return;
    descriptionBase = text;
    updateKeyboardDescription (keyboard.hostNotes);
}

void HostMidiActivityView::updateKeyboardDescription (const NoteFlags& flags)
{
    // The hovered note is read from the keyboard at each call, so the text also follows hover
    // changes.
    const auto text = describe (descriptionBase, flags, keyboard.hoveredNote);
    if (text != keyboard.getDescription())
        keyboard.setDescription (text);
}

juce::String HostMidiActivityView::describe (const juce::String& base, const NoteFlags& flags, int hoveredNote)
{
    auto text = base;

    juce::StringArray incoming;
    for (size_t note = 0; note < flags.size(); ++note)
        if (flags[note])
            incoming.add (juce::String ((int) note));
    if (! incoming.isEmpty())
        text << " Incoming MIDI notes: " << incoming.joinIntoString (", ") << ".";

    if (hoveredNote >= 0)
        text << " Hovered MIDI note: " << hoveredNote << ".";
    return text;
}
