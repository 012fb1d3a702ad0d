// Where every child of the two pages sits, and what the overlay paints beneath them. Each split of
// a remaining length gives a part the smaller of its wanted size and what remains, so a small
// window shrinks parts instead of overlapping them.

#include "kit_editor/DeviceProfileOverlay.h"

#include "views/EditorPalette.h"

namespace
{
// These chip sizes drive how many note chips fit in an instrument tab.
constexpr int chipWidth = 28, chipGap = 4, countWidth = 50;

// Takes up to `wanted` from what remains.
int take (int& remaining, int wanted)
{
    // Negative remaining or wanted values give 0. Example: remaining 10 and wanted 16 returns 10
    // and leaves 0.
    const int part = juce::jmax (0, juce::jmin (wanted, remaining));
    remaining -= part;
    return part;
}
} // namespace

int DeviceProfileOverlay::panelHeight() const { return isLibraryPage() ? libraryPanelHeight : editorPanelHeight; }

void DeviceProfileOverlay::resized()
{
    // The panel is centred; L and T go negative when the window is smaller than the panel.
    const int L = (getWidth() - panelWidth) / 2;
    const int T = (getHeight() - panelHeight()) / 2;
    const int headerY = T + 14, headerH = 27;
    const bool library = isLibraryPage();

    closeButton.setBounds (L + 712, headerY, 68, headerH);
    if (library)
    {
        deleteButton.setBounds (L + 628, headerY, 76, headerH);
        // Empty bounds keep the Save button out of the library header.
        saveButton.setBounds ({});
        loadButton.setBounds (L + 524, headerY, 88, headerH);
        editButton.setBounds (L + 432, headerY, 84, headerH);
        newKitButton.setBounds (L + 328, headerY, 96, headerH);
        titleLabel.setBounds (L + 20, headerY, 308, headerH);

        nameBoxArea = {};
        kitNameEditor.setBounds ({});
        // A visible status label takes the browser's bottom 30 px. The browser ends at T+380 and
        // the label fills T+384 to T+410, where the browser alone would end.
        if (statusLabel.isVisible())
        {
            statusLabel.setBounds (L + 20, T + 384, 760, 26);
            browser.setBounds (L + 20, T + 65, 760, 315);
        }
        else
        {
            statusLabel.setBounds ({});
            browser.setBounds (L + 20, T + 65, 760, 345);
        }
        return;
    }

    saveButton.setBounds (L + 628, headerY, 76, headerH);
    redoButton.setBounds (L + 588, headerY, 28, headerH);
    undoButton.setBounds (L + 556, headerY, 28, headerH);
    titleLabel.setBounds (L + 20, headerY, 536, headerH);

    // nameBoxArea is kept for paint, which outlines it.
    nameBoxArea = { L + 20, T + 65, 760, 40 };
    kitNameEditor.setBounds (L + 32, T + 71, 728, 28);
    statusLabel.setBounds ({});

    // The keyboard block at the bottom of the space below the name box.
    const int h0 = 381;
    // h0 is fixed, so the keyboard is always 78 high, with its bottom at T+496.
    const int keyboardHeight = juce::jmin (h0, 78);
    const int keyboardY = T + 115 + h0 - keyboardHeight;
    const auto oldKeyboardBounds = keyboard.getBounds();
    keyboard.setBounds (L + 20, keyboardY, 732, keyboardHeight);
    // (78-4)/2 = 37 is capped at 28. The two octave buttons stack around the keyboard's middle
    // with a 4 px gap.
    const int octaveHeight = juce::jmin ((keyboardHeight - 4) / 2, 28);
    octaveUpButton.setBounds (L + 756, keyboardY + keyboardHeight / 2 - octaveHeight - 2, 24, octaveHeight);
    octaveDownButton.setBounds (L + 756, keyboardY + keyboardHeight / 2 + 2, 24, octaveHeight);
    if (! juce::approximatelyEqual (keyboard.getKeyWidth(), AuditionKeyboard::standardKeyWidth))
        keyboard.setKeyWidth (AuditionKeyboard::standardKeyWidth);
    // When the keyboard moves or resizes, the hovered key no longer lies under the mouse, so the
    // hover is cleared.
    if (keyboard.getBounds() != oldKeyboardBounds)
        clearHover();

    const int belowName = h0 - keyboardHeight;
    // An 8 px gap is kept above the keyboard: 381-78 = 303, leaving 295 for both panels.
    const int panelsHeight = belowName - juce::jmin (belowName, 8);
    instrumentsPanelArea = { L + 20, T + 115, 300, panelsHeight };
    soundsPanelArea = { L + 334, T + 115, 446, panelsHeight };

    // Sounds panel.
    const int x0 = L + 348;
    // The panel loses 10 px of padding at top and bottom, so 295 gives t = 275.
    int t = juce::jmax (0, panelsHeight - 20);
    // A 26 px slot is reserved only while the prompt or the status shows.
    const int P = capturePrompt.isVisible() || statusLabel.isVisible() ? juce::jmin (t, 26) : 0;
    const juce::Rectangle<int> promptSlot (x0, T + 115 + panelsHeight - 10 - P, 418, P);
    // The hint, the prompt and the status all share the same slot near the panel's bottom.
    editorHintLabel.setBounds (promptSlot);
    capturePrompt.setBounds (promptSlot);
    if (statusLabel.isVisible())
        statusLabel.setBounds (promptSlot);
    t -= P;

    // Example with the prompt shown: t = 249, then header 16, channel 24, gap 8, section 24 and
    // gap 4 leave 173 px for the sound list.
    int y = T + 125;
    const int headerHeight = take (t, 16);
    soundsHeader.setBounds (x0, y, 418, headerHeight);
    y += headerHeight;
    const int c = take (t, 24);
    channelLabel.setBounds (x0, y, 356, c);
    // Only the selected row's channel box gets bounds here.
    for (int r = 0; r < numRows; ++r)
        if (r == session.selectedInstrument)
            rows[(size_t) r].channelBox.setBounds (L + 712, y, 54, c);
    y += c;
    y += take (t, 8);
    const int sectionHeight = take (t, 24);
    soundSectionLabel.setBounds (x0, y, 418, sectionHeight);
    y += sectionHeight;
    y += take (t, 4);
    soundList.setBounds (x0, y, 418, t);
    // Cards are laid out after the list's width is final, because their width follows it.
    layoutSoundCards();

    // Instruments panel.
    const int X = L + 20, Y = T + 115;
    // The instruments panel starts from 275 px as well. After the 18 px label and a 6 px gap, each
    // row takes up to 38 px plus a 4 px gap, and rows past the space get zero height.
    int remaining = juce::jmax (0, panelsHeight - 20);
    instrumentsLabel.setBounds (X + 10, Y + 10, 280, take (remaining, 18));
    take (remaining, 6);
    int rowY = Y + 34;
    for (int r = 0; r < numRows; ++r)
    {
        const int K = juce::jmin (remaining, 38);
        remaining -= K;
        rowAreas[(size_t) r] = { X + 10, rowY, 280, K };
        auto& row = rows[(size_t) r];
        // The jmax keeps the button heights from going negative when a row has less than 6 px.
        row.selectButton.setBounds (X + 15, rowY + 3, 241, juce::jmax (K - 6, 0));
        row.auditionButton.setBounds (X + 256, rowY + 3, 29, juce::jmax (K - 6, 0));
        // The tab's chips need the select button's width, so they are laid out after it.
        layoutInstrumentTab (r);
        rowY += K + take (remaining, 4);
    }
}

void DeviceProfileOverlay::layoutSoundCards()
{
    const auto* mapping = draftRow (session.selectedInstrument);
    const int n = mapping != nullptr ? (int) mapping->variants.size() : 0;
    const int listWidth = soundList.getWidth();
    // The content leaves 10 px for the scrollbar; a list narrower than 11 px gives zero width.
    const int CW = listWidth < 11 ? 0 : listWidth - 10;
    // Cards sit 40 px apart (36 px card, 4 px gap), and the 48 px add row follows the last one.
    // Example: 3 sounds give a content height of 168 and the add row at y 120.
    soundListContent.setSize (CW, n * 40 + 48);
    addSoundRow.setBounds (0, n * 40, CW, 48);

    for (int i = 0; i < n && i < (int) soundCards.size(); ++i)
    {
        auto& c = *soundCards[(size_t) i];
        const int cardY = i * 40;
        c.setBounds (0, cardY, CW, 36);

        const int w = CW - 12;
        int remaining = juce::jmax (0, w);
        const int partY = cardY + (36 - 24) / 2;
        int right = 6 + remaining;
        bool first = true;
        // Buttons fill right to left from the card's right edge, each 28 wide with 4 px between,
        // 124 px in all.
        for (auto* button : { &c.removeButton, &c.recordButton, &c.auditionButton, &c.defaultButton })
        {
            if (! first)
                right -= take (remaining, 4);
            first = false;
            const int width = take (remaining, 28);
            right -= width;
            button->setBounds (right, partY, width, 24);
        }
        take (remaining, 8);

        const int G = take (remaining, 30);
        // The 30 px chip is centred in its slot and shifts left when the slot is narrower.
        c.noteChip.setBounds (6 + (G - 30) / 2, cardY + 11, 30, 14);
        const int gap = take (remaining, 6);
        const int nameX = 6 + G + gap;
        // The name gets what is left. Example: CW 398 gives w 386; buttons 124, gap 8, chip 30 and
        // gap 6 leave 218 px at x 42.
        c.nameLabel.setBounds (nameX, partY, remaining, 24);
        c.nameEditor.setBounds (nameX, partY, remaining, 24);
    }
}

void DeviceProfileOverlay::layoutInstrumentTab (int r)
{
    auto& row = rows[(size_t) r];
    const int B = row.selectButton.getWidth();
    const int lw = juce::jmax (B - 12, 0);
    const int countW = juce::jmin (lw, countWidth);
    row.noteCountLabel.setBounds (6, 18, countW, 14);
    int rest = lw - countW;
    // Example: a 241 px button gives lw 229, a 50 px count label, rest 179 and 175 px for chips.
    const int A = rest - juce::jmin (rest, chipGap);

    // Every chip is hidden first, so chips of notes the row no longer lists stay hidden.
    for (auto& chip : row.noteChips)
        if (chip != nullptr)
            chip->setVisible (false);

    const int N = (int) row.chipNotes.size();
    // N chips fit when N*28 + (N-1)*4 <= A, that is N <= (A+4)/32. A = 175 fits 5.
    const bool allFit = N <= juce::jmax ((A + chipGap) / (chipWidth + chipGap), 0);
    // Otherwise 30 px is kept for the overflow chip, with at least one chip shown: (175-30)/32 =
    // 4.
    const int shownCount = allFit ? N : juce::jmax ((A - 30) / (chipWidth + chipGap), 1);

    std::vector<int> shown (row.chipNotes.begin(), row.chipNotes.begin() + juce::jmin (N, shownCount));
    const bool currentListed = std::find (row.chipNotes.begin(), row.chipNotes.end(), row.currentNote) != row.chipNotes.end();
    // A listed current note that was cut off takes the last shown slot, so its chip stays visible.
    if (currentListed && ! shown.empty() && std::find (shown.begin(), shown.end(), row.currentNote) == shown.end())
        shown.back() = row.currentNote;

    int x = 6 + countW + juce::jmin (rest, chipGap);
    int remaining = A;
    for (const int note : shown)
    {
        auto* chip = row.noteChips[(size_t) note].get();
        if (chip == nullptr)
            continue;
        const int width = take (remaining, chipWidth);
        chip->setBounds (x, 18, width, 14);
        // Chips stay hidden on the library page even though they are positioned.
        chip->setVisible (! isLibraryPage());
        x += width;
        x += take (remaining, chipGap);
    }

    // Example: 7 listed notes with 4 shown give "+3", and the description lists the 3 hidden
    // notes.
    const int hiddenCount = N - (int) shown.size();
    row.overflowChip.setVisible (hiddenCount > 0 && ! isLibraryPage());
    if (hiddenCount > 0)
    {
        juce::StringArray hidden;
        for (const int note : row.chipNotes)
            if (std::find (shown.begin(), shown.end(), note) == shown.end())
                hidden.add (juce::String (note));
        row.overflowChip.setText ("+" + juce::String (hiddenCount), juce::dontSendNotification);
        row.overflowChip.setTitle (juce::String (hiddenCount) + " more MIDI notes");
        row.overflowChip.setDescription ("MIDI notes: " + hidden.joinIntoString (", ") + ".");
        row.overflowChip.setTooltip ("Select this instrument to explore " + juce::String (hiddenCount) + " more notes");
        // The overflow chip is capped at what remains of the tab's width.
        row.overflowChip.setBounds (x, 18, juce::jmin (remaining, 30), 14);
    }
}

void DeviceProfileOverlay::paint (juce::Graphics& g)
{
    // The scrim covers the whole component behind the panel.
    g.fillAll (EditorPalette::scrim);

    const int PH = panelHeight();
    const int L = (getWidth() - panelWidth) / 2;
    const int T = (getHeight() - PH) / 2;
    const auto header = EditorPalette::windowBackground;
    const auto border = EditorPalette::mutedOutline;

    g.setColour (EditorPalette::card);
    g.fillRoundedRectangle ((float) L, (float) T, (float) panelWidth, (float) PH, 6.0f);
    g.setColour (header);
    g.fillRoundedRectangle ((float) L, (float) T, (float) panelWidth, 55.0f, 6.0f);
    // The rect squares off the header's lower corners, so only its top corners stay rounded.
    g.fillRect (L, T + 6, panelWidth, 49);
    g.setColour (border);
    // The half-pixel offset centres the 1 px outline on pixel boundaries.
    g.drawRoundedRectangle ((float) L + 0.5f, (float) T + 0.5f, 799.0f, (float) juce::jmax (PH - 1, 0), 6.0f, 1.0f);

    // The library page has no name box or sub-panels to draw.
    if (isLibraryPage())
        return;

    // The name box outline still uses the border colour set above.
    g.drawRoundedRectangle (nameBoxArea.toFloat(), 6.0f, 1.0f);
    g.setColour (header);
    g.fillRoundedRectangle (soundsPanelArea.toFloat(), 4.0f);
    g.fillRoundedRectangle (instrumentsPanelArea.toFloat(), 4.0f);
    for (int r = 0; r < numRows; ++r)
    {
        const bool selected = r == session.selectedInstrument;
        const auto area = rowAreas[(size_t) r].toFloat();
        // The selected row is tinted and outlined in its row colour; the other rows get the header
        // fill and the overlay outline.
        g.setColour (selected ? kitRowColour (r).withAlpha ((juce::uint8) 0x21) : header);
        g.fillRoundedRectangle (area, 5.0f);
        g.setColour (selected ? kitRowColour (r) : EditorPalette::overlay);
        g.drawRoundedRectangle (area, 5.0f, 1.0f);
    }
}
