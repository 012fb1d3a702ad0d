// The overlay's side of the audition keyboard, the hover highlight that the keyboard shares with
// the note chips and sound cards, and the poll that the window's 33 ms timer runs first on every
// tick. What the notes at the plug-in's MIDI input light is the HostMidiActivityView's.

#include "kit_editor/DeviceProfileOverlay.h"

// --- The keyboard's callbacks ----------------------------------------------------------------

void DeviceProfileOverlay::keyboardKeyPressed (int note)
{
    if (isLibraryPage() || note < 0 || note > 127)
        return;

    // The MIDI channel is the selected instrument row's channel box selection, read as its item
    // ID. A JUCE ComboBox gives 0 when nothing is chosen.
    const int channel = rows[(size_t) session.selectedInstrument].channelBox.getSelectedId();
    // queued starts true, so a backend without startAuditionNote shows no error. The press still
    // goes on to feed a running capture.
    bool queued = true;
    if (backend.startAuditionNote)
        queued = backend.startAuditionNote (note, channel);

    // While a capture runs, the pressed key becomes the captured note, and applyCapturedNote
    // refreshes the controls itself. Otherwise only the controls are refreshed.
    if (isCapturing())
        applyCapturedNote (note);
    else
        updateControls();

    // The error is shown last because applyCapturedNote clears the status. An error set before
    // that call would be wiped at once.
    if (! queued)
        showError ("Could not queue the MIDI audition. Try again.");
}

void DeviceProfileOverlay::keyboardKeyHovered (int note)
{
    // A negative note means the mouse left the keyboard. It is ignored while a chip or card holds
    // the hover, so leaving the keys does not erase a highlight set elsewhere.
    if (note < 0 && (hoveredChipRow >= 0 || hoveredCardIndex >= 0))
        return;
    // Values above 127 count as no key.
    if (note > 127)
        note = -1;
    // Keyboard hover always takes over from chip or card hover, even for the same note. Example:
    // chip row 2 hovers note 36 and key 36 is hovered; hoveredChipRow is still 2, so the row index
    // is cleared and highlights are redrawn.
    if (note != hoveredNote || hoveredChipRow >= 0 || hoveredCardIndex >= 0)
    {
        hoveredNote = note;
        hoveredChipRow = hoveredCardIndex = -1;
        refreshNoteHighlights();
    }
}

void DeviceProfileOverlay::keyboardKeyReleased()
{
    // No note number is passed; the backend is only asked to stop, and only when it provides
    // stopAuditionNote.
    if (backend.stopAuditionNote)
        backend.stopAuditionNote();
}

void DeviceProfileOverlay::setKeyboardBaseNote (int note)
{
    // The hover and any held mouse note are dropped before the keys shift. Otherwise a highlight
    // or a sounding note would stay on a key that now stands for another note.
    clearHover();
    keyboard.releaseMouseNote();

    const int base = juce::jlimit (0, AuditionKeyboard::highestBaseNote, note);
    keyboardBaseNote = base;
    // The top key is capped at 127, so a base near the top of the range shows fewer keys than
    // visibleNotes.
    const int highest = juce::jmin (base + AuditionKeyboard::visibleNotes - 1, 127);
    // The range is set only when it differs from the keyboard's current range.
    if (keyboard.getRangeStart() != base || keyboard.getRangeEnd() != highest)
        keyboard.setAvailableRange (base, highest);

    // The octave buttons are disabled at the two ends of the clamped base range.
    octaveDownButton.setEnabled (base > 0);
    octaveUpButton.setEnabled (base < AuditionKeyboard::highestBaseNote);
}

// --- Hover -----------------------------------------------------------------------------------------

void DeviceProfileOverlay::clearHover()
{
    // When nothing is hovered there is nothing to redraw, so the refresh is skipped.
    if (hoveredNote < 0 && hoveredChipRow < 0 && hoveredCardIndex < 0)
        return;
    hoveredNote = hoveredChipRow = hoveredCardIndex = -1;
    refreshNoteHighlights();
}

void DeviceProfileOverlay::updateHoverFromMouse (const juce::MouseEvent& e)
{
    if (isLibraryPage())
        return;

    // setHover redraws only on a real change, so mouse moves inside the same chip or card cost
    // nothing.
    auto setHover = [this] (int note, int chipRow, int cardIndex) {
        if (note == hoveredNote && chipRow == hoveredChipRow && cardIndex == hoveredCardIndex)
            return;
        hoveredNote = note;
        hoveredChipRow = chipRow;
        hoveredCardIndex = cardIndex;
        refreshNoteHighlights();
    };

    auto* source = e.eventComponent;
    // Events from outside the sound list are matched against each row's select button. Events from
    // any other component leave the hover as it is.
    if (source != &soundListContent && ! soundListContent.isParentOf (source))
    {
        for (int r = 0; r < numRows; ++r)
        {
            auto& row = rows[(size_t) r];
            if (source != &row.selectButton)
                continue;

            // Chip bounds are compared in the select button's coordinate space, so the mouse
            // position is converted into it.
            const auto at = e.getEventRelativeTo (&row.selectButton).position.toInt();
            for (const int note : row.chipNotes)
            {
                // noteChips is indexed by note number; a listed note may still have a null or
                // hidden chip, and such chips are skipped.
                const auto& chip = row.noteChips[(size_t) note];
                if (chip != nullptr && chip->isVisible() && chip->getBounds().contains (at))
                {
                    if (note > 127)
                        setHover (-1, -1, -1);
                    else
                        setHover (note, r, -1);
                    return;
                }
            }
            // Over the select button but not over a visible chip, the hover clears.
            clearHover();
            return;
        }
        return;
    }

    // Only points within the viewport's maximum visible width count. This keeps a vertical
    // scrollbar strip from hovering the card beneath it.
    const auto inList = e.getEventRelativeTo (&soundList).position.toInt();
    if (soundList.getLocalBounds().withWidth (soundList.getMaximumVisibleWidth()).contains (inList))
    {
        // Card bounds are in the scrolled content's coordinates.
        const auto at = e.getEventRelativeTo (&soundListContent).position.toInt();
        for (int i = 0; i < (int) soundCards.size(); ++i)
        {
            const auto& c = *soundCards[(size_t) i];
            if (! c.isVisible() || ! c.getBounds().contains (at))
                continue;
            const auto text = c.noteChip.getText().trim();
            // The note is parsed from the chip text, and only 1 to 3 digits count. "60" gives 60,
            // while "", "C3" or "1000" give -1.
            const int note = text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3 ? text.getIntValue() : -1;
            // Three-digit text above 127, such as "200", clears the hover instead of hovering the
            // card.
            if (note >= 0 && note <= 127)
                setHover (note, -1, i);
            else
                setHover (-1, -1, -1);
            return;
        }
    }
    // A point beyond the visible width, or over no visible card, clears the hover.
    clearHover();
}

void DeviceProfileOverlay::refreshNoteHighlights()
{
    auto chipNoteOf = [] (const KitSoundCard& c) {
        const auto text = c.noteChip.getText().trim();
        return text.isNotEmpty() && text.containsOnly ("0123456789") && text.length() <= 3 ? text.getIntValue() : -1;
    };

    // A card hover is dropped when the card is gone or hidden, or its chip text no longer parses
    // to the hovered note. Example: the card under the mouse changes from 60 to 62.
    if (hoveredCardIndex >= 0)
    {
        const auto* c = card (hoveredCardIndex);
        if (c == nullptr || ! c->isVisible() || chipNoteOf (*c) != hoveredNote)
            hoveredNote = hoveredCardIndex = -1;
    }
    // A chip hover is dropped when the row no longer lists the note or its chip is missing or
    // hidden. The bounds check guards the 128-slot index.
    if (hoveredChipRow >= 0)
    {
        const auto& row = rows[(size_t) hoveredChipRow];
        const bool listed = std::find (row.chipNotes.begin(), row.chipNotes.end(), hoveredNote) != row.chipNotes.end();
        const bool chipShown = hoveredNote >= 0 && hoveredNote < 128 && row.noteChips[(size_t) hoveredNote] != nullptr
            && row.noteChips[(size_t) hoveredNote]->isVisible();
        if (! listed || ! chipShown)
            hoveredNote = hoveredChipRow = -1;
    }

    // The keyboard gets the hover only after these checks, so a stale hover never lights a key.
    keyboard.setHoveredNote (hoveredNote);

    for (auto& row : rows)
    {
        bool hiddenHighlight = false;
        for (int note = 0; note < 128; ++note)
        {
            auto* chip = row.noteChips[(size_t) note].get();
            if (chip == nullptr)
                continue;
            const bool listed = std::find (row.chipNotes.begin(), row.chipNotes.end(), note) != row.chipNotes.end();
            const bool lit = note == hoveredNote && listed;
            // A hovered note that the row lists but whose chip did not fit lights the row's
            // overflow chip instead. Example: the row lists 36, 38, 40 and 42 but shows three
            // chips; hovering 42 lights "+1".
            if (lit && ! chip->isVisible())
                hiddenHighlight = true;
            // Each chip repaints only when its lit state changes.
            if (chip->highlighted != lit)
            {
                chip->highlighted = lit;
                chip->repaint();
            }
        }
        if (row.overflowChip.highlighted != hiddenHighlight)
        {
            row.overflowChip.highlighted = hiddenHighlight;
            row.overflowChip.repaint();
        }
    }

    for (auto& c : soundCards)
    {
        const bool lit = hoveredNote >= 0 && c->noteChip.isVisible() && chipNoteOf (*c) == hoveredNote;
        if (c->noteChip.highlighted != lit)
        {
            c->noteChip.highlighted = lit;
            c->noteChip.repaint();
        }
        // The card body lights only when both its note chip matches and the card itself is
        // visible.
        const bool cardLit = lit && c->isVisible();
        if (c->highlighted != cardLit)
        {
            c->highlighted = cardLit;
            c->repaint();
        }
    }

    // Every highlight pass ends by passing the keyboard's hostNotes to the host activity view's
    // description.
    hostActivity.updateKeyboardDescription (keyboard.hostNotes);
}

// --- Host MIDI activity ------------------------------------------------------------------------------

void DeviceProfileOverlay::resetHostMidiActivity() { hostActivity.reset (backend); }

void DeviceProfileOverlay::poll()
{
    bool shown = true;
    // isVisible checks only a component's own flag, so the whole parent chain is walked. shown is
    // true only if the overlay and all its ancestors are visible.
    for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        shown = shown && c->isVisible();

    if (! shown)
    {
        // Once on hiding; after that only a capture still running has to end (the full refresh
        // then). An idle window with the overlay hidden does nothing here.
        if (! hiddenAtLastPoll)
        {
            hiddenAtLastPoll = true;
            keyboard.followVisibility();
            clearHover();
            keyboard.releaseMouseNote();
            resetHostMidiActivity();
            // Previews are cleared both in the draft and in the backend, so nothing keeps playing
            // behind the hidden overlay.
            session.draft.clearPreviews();
            if (backend.clearPreviewNotes)
                backend.clearPreviewNotes();
        }
        // Each hidden poll during a capture cancels it with the usual announcement.
        if (isCapturing())
            cancelNoteCapture (true);
        return;
    }

    // Notes that arrived while hidden never light a key.
    if (hiddenAtLastPoll)
    {
        hiddenAtLastPoll = false;
        keyboard.followVisibility();
        resetHostMidiActivity();
    }

    // Each tick compares the backend's active kit with the last one seen. On a change the mouse
    // note is released, previews are stopped only if any was on, and a running capture ends.
    if (const auto activeId = backend.getActiveKitId(); activeId != session.draft.activeKitIdSeen)
    {
        keyboard.releaseMouseNote();
        session.draft.activeKitIdSeen = activeId;
        const auto& previews = session.draft.previews.active;
        if (std::any_of (previews.begin(), previews.end(), [] (bool on) { return on; }))
        {
            session.draft.clearPreviews();
            if (backend.clearPreviewNotes)
                backend.clearPreviewNotes();
        }
        if (isCapturing())
        {
            // adding is read before the capture ends, because it decides which message to show.
            const bool adding = session.captureTargetSound < 0;
            // The cancel runs without its own status, so the kit-change error below is the message
            // the user sees.
            cancelNoteCapture (false);
            showError (adding ? "The active kit changed. Click Add sound again when you're ready."
                              : "The active kit changed. Click Record again when you're ready.");
        }
        updateControls();
    }

    // hostActivity.poll returns a new base note when the keyboard should move. A negative result
    // leaves the keyboard where it is.
    if (! isLibraryPage() && backend.getHostMidiActivity)
        if (const int base = hostActivity.poll (backend, keyboardBaseNote); base >= 0)
            setKeyboardBaseNote (base);

    // With a zero token the backend is never asked, so only keyboard presses can supply the
    // captured note. An empty result means no note has arrived yet.
    if (isCapturing() && session.captureToken != 0 && backend.takeCapturedNote)
        if (const auto note = backend.takeCapturedNote (session.captureToken))
            applyCapturedNote (*note);
}
