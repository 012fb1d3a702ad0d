/*
 * Runs the project library overlay: a card centred in the overlay, with a scrollable list of
 * project rows on the left and name, description, action buttons and a status line on the right.
 * setProjects rebuilds the row buttons and their dirty dots from the entries and picks the
 * selection. setCurrentProject and selectRow recolour rows through refreshRowColours. The
 * confirming flag switches the right column between Save/Load/Delete and an inline Confirm/Cancel
 * prompt; updateControls sets visibility from it and resized lays out the matching set, so each
 * change of the flag is followed by both. Save, load, delete and folder requests leave only
 * through the callbacks.
 */
#include "views/ProjectLibraryOverlay.h"

#include "kit/ui/FocusMark.h"

#include "views/EditorPalette.h"

#include "kit_editor/KitEditorStyle.h"
#include "views/OverlayCardLook.h"

namespace
{
// Width of the list column; the PROJECTS caption in paint uses the same width so the two line up.
constexpr int listWidth = 220;
// Rows start 34 px apart but are 28 px tall, leaving a 6 px gap; row i sits at y = 34 * i, so the
// third row (i = 2) starts at 68.
constexpr int rowPitch = 34;
constexpr int rowHeight = 28;
// Rows stop this far short of the list's width so the vertical scroll bar does not cover them;
// with the 220 px list a row is 202 px wide.
constexpr int scrollBarRoom = 18;

const juce::Colour buttonColour (EditorPalette::argb::surface);
const juce::Colour plainText (EditorPalette::argb::text);
const juce::Colour subtext (EditorPalette::argb::subtext);
const juce::Colour teal (EditorPalette::argb::teal);
const juce::Colour red (EditorPalette::argb::red);
const juce::Colour outline (EditorPalette::argb::mutedOutline);

void styleLibraryButton (juce::TextButton& button, const juce::String& text, juce::Colour background)
{
    styleOverlayButton (button, text, background, plainText);
}

void styleCaption (juce::Label& label, juce::Colour colour, juce::Font font)
{
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (font);
}

// A row of the list: the project's name on one line in the list's font, cut with an ellipsis
// when it is longer than the row (the name field shows it whole).
class ProjectRowButton : public juce::TextButton
{
public:
    using juce::TextButton::TextButton;

    // Background comes from the look and feel; the text is drawn on one line, inset textIndent px
    // on each side. The toggle state picks the on or off colour pair for both.
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        auto& look = getLookAndFeel();
        look.drawButtonBackground (g, *this, findColour (getToggleState() ? buttonOnColourId : buttonColourId), highlighted, down);
        g.setFont (look.getTextButtonFont (*this, getHeight()));
        g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId));
        g.drawText (getButtonText(), getLocalBounds().reduced (textIndent, 0), juce::Justification::centred, true);
    }

private:
    static constexpr int textIndent = 8;
};

// The card is the overlay less 80 px on each axis, clamped to 320..700 wide and 300..520 tall,
// then centred. For a 1000 x 600 overlay, pw = 700 and ph = 520, so the card sits at (150, 40). An
// overlay narrower than 320 gives a negative x, so the card overflows equally on both sides.
juce::Rectangle<int> panelFor (int width, int height)
{
    const int pw = juce::jlimit (320, 700, width - 80);
    const int ph = juce::jlimit (300, 520, height - 80);
    return { (width - pw) / 2, (height - ph) / 2, pw, ph };
}
} // namespace

ProjectLibraryOverlay::ProjectLibraryOverlay()
{
    setComponentID ("dravo-project-library");
    // The overlay covers its whole parent, so clicks outside the card stop here instead of
    // reaching the components underneath.
    setInterceptsMouseClicks (true, true);
    // Takes the keys itself so keyPressed sees Escape and Return when no child field has focus.
    setWantsKeyboardFocus (true);

    styleCaption (nameLabel, subtext, juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (nameLabel);

    KitEditorStyle::applyTextEditorStyle (nameField);
    nameField.setComponentID ("project-library-name");
    nameField.setJustification (juce::Justification::centredLeft);
    nameField.setIndents (10, 5);
    // Return in the name field saves like the Save button; submitSave ignores it while a prompt is
    // open.
    nameField.onReturnKey = [this] { submitSave(); };
    nameField.onEscapeKey = [this] { hide(); };
    // The filter is a member the editor does not take ownership of (false).
    nameField.setInputFilter (&nameLimit, false);
    addAndMakeVisible (nameField);

    styleCaption (descriptionLabel, subtext, juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (descriptionLabel);

    KitEditorStyle::applyTextEditorStyle (descriptionField);
    descriptionField.setComponentID ("project-library-description");
    descriptionField.setMultiLine (true, true);
    // Return inserts a newline here, so the description can only be saved through the Save button
    // or Return in the name field.
    descriptionField.setReturnKeyStartsNewLine (true);
    descriptionField.setIndents (10, 6);
    descriptionField.onEscapeKey = [this] { hide(); };
    descriptionField.setInputFilter (&descriptionLimit, false);
    addAndMakeVisible (descriptionField);

    styleLibraryButton (saveButton, "Save", buttonColour);
    saveButton.setComponentID ("project-library-save");
    saveButton.onClick = [this] { submitSave(); };
    addAndMakeVisible (saveButton);

    list.setComponentID ("project-library-list");
    // The viewport does not own listContent (false); the destructor detaches it.
    list.setViewedComponent (&listContent, false);
    // Vertical scroll bar only; row widths already leave scrollBarRoom for it.
    list.setScrollBarsShown (true, false);
    list.setWantsKeyboardFocus (false); // the rows take the keys, each with its mark
    addAndMakeVisible (list);

    folderLink.setButtonText ("Open Projects Folder");
    folderLink.setComponentID ("project-library-folder");
    folderLink.setColour (juce::HyperlinkButton::textColourId, teal);
    folderLink.setFont (juce::Font (11.5f, juce::Font::underlined), false, juce::Justification::centredRight);
    folderLink.setTooltip ("Open the project folder in your file manager");
    // No address: the link's own click opens nothing; the window opens the folder.
    folderLink.onClick = [this] {
        // With no callback set, the click does nothing.
        if (onOpenFolderRequested)
            onOpenFolderRequested();
    };
    addAndMakeVisible (folderLink);

    emptyLabel.setText ("No saved projects", juce::dontSendNotification);
    emptyLabel.setColour (juce::Label::textColourId, subtext.withAlpha (0.72f));
    emptyLabel.setJustificationType (juce::Justification::centred);
    // Added hidden; updateControls shows it only when there are no entries, in place of the list.
    addChildComponent (emptyLabel);

    styleLibraryButton (loadButton, "Load", buttonColour);
    loadButton.setComponentID ("project-library-load");
    loadButton.onClick = [this] { requestLoad(); };
    addAndMakeVisible (loadButton);

    styleLibraryButton (deleteButton, "Delete", buttonColour);
    deleteButton.setComponentID ("project-library-delete");
    // Red text in both toggle states, so Delete stands out from the other buttons whatever its
    // state.
    deleteButton.setColour (juce::TextButton::textColourOffId, red);
    deleteButton.setColour (juce::TextButton::textColourOnId, red);
    deleteButton.onClick = [this] { requestDelete(); };
    addAndMakeVisible (deleteButton);

    styleCaption (confirmationLabel, plainText, juce::Font (13.0f, juce::Font::bold));
    confirmationLabel.setJustificationType (juce::Justification::centredLeft);
    // The prompt controls start hidden and are shown only while confirming.
    addChildComponent (confirmationLabel);

    styleLibraryButton (confirmButton, "Confirm", buttonColour);
    confirmButton.setComponentID ("project-library-confirm");
    confirmButton.onClick = [this] { confirm(); };
    // While the library itself holds the keys, Return confirms: the button shows the focus mark.
    confirmButton.getProperties().set (zavrok::FocusMark::returnDefaultProperty, true);
    addChildComponent (confirmButton);

    styleLibraryButton (cancelButton, "Cancel", buttonColour);
    cancelButton.setComponentID ("project-library-cancel");
    cancelButton.onClick = [this] { cancelConfirmation(); };
    addChildComponent (cancelButton);

    styleCaption (statusLabel, teal, juce::Font (12.0f, juce::Font::bold));
    statusLabel.setComponentID ("project-library-status");
    addAndMakeVisible (statusLabel);

    styleLibraryButton (closeButton, "Close", buttonColour);
    closeButton.setComponentID ("project-library-close");
    closeButton.onClick = [this] { hide(); };
    addAndMakeVisible (closeButton);

    // Starts hidden until showOverlayFullSize; updateControls sets the empty-list state before any
    // projects arrive.
    setVisible (false);
    updateControls();
}

// listContent is declared after list, so it is destroyed first; detaching it here keeps the
// viewport from holding a destroyed component that it does not own.
ProjectLibraryOverlay::~ProjectLibraryOverlay() { list.setViewedComponent (nullptr, false); }

// A negative index converts to a huge size_t, so -1 fails the test, as does any index left beyond
// a shorter list.
bool ProjectLibraryOverlay::hasValidSelection() const { return (size_t) selectedIndex < entries.size(); }

void ProjectLibraryOverlay::setProjects (const juce::Array<ProjectListEntry>& newEntries, const juce::File& fileToSelect)
{
    // Copies into a vector and uses the vector overload.
    setProjects (std::vector<ProjectListEntry> (newEntries.begin(), newEntries.end()), fileToSelect);
}

void ProjectLibraryOverlay::setProjects (std::vector<ProjectListEntry> newEntries, const juce::File& fileToSelect)
{
    entries = std::move (newEntries);
    selectedIndex = -1;
    // An empty path selects nothing; otherwise the first entry whose full path string matches
    // exactly is selected, even if later entries share it.
    if (const auto path = fileToSelect.getFullPathName(); path.isNotEmpty())
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].file.getFullPathName() == path)
            {
                selectedIndex = (int) i;
                break;
            }

    // Clicks capture the row's index, never the button: the next list replaces the buttons.
    listContent.removeAllChildren();
    // Children are removed before the owned arrays delete the old buttons and dots, so listContent
    // never keeps pointers to deleted children.
    rowButtons.clear();
    dirtyDots.clear();
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // entries, rowButtons and dirtyDots stay parallel, index for index; refreshRowColours and
        // layoutRows index all three with the same i.
        auto* row = rowButtons.add (std::make_unique<ProjectRowButton> (entries[i].name));
        row->setComponentID ("project-library-row-" + juce::String ((int) i));
        row->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        row->onClick = [this, index = (int) i] { selectRow (index); };
        listContent.addAndMakeVisible (row);

        // One dot per row, hidden until refreshRowColours marks the current project as dirty; it
        // lets clicks through to its row.
        auto* dot = dirtyDots.add (std::make_unique<juce::Label> (juce::String(), juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x8f"))));
        dot->setColour (juce::Label::textColourId, EditorPalette::peach);
        dot->setFont (juce::Font (14.0f, juce::Font::bold));
        dot->setJustificationType (juce::Justification::centred);
        dot->setBorderSize ({});
        dot->setInterceptsMouseClicks (false, false);
        listContent.addChildComponent (dot);
    }

    // Order matters: colours depend on the new selectedIndex, layout sizes listContent for the new
    // row count, then the fields and the Load/Delete enabled state follow the selection.
    refreshRowColours();
    layoutRows();
    showSelectedEntry();
    updateControls();
}

void ProjectLibraryOverlay::setCurrentProject (const juce::File& file, bool dirty)
{
    // A file that does not exist counts as no current project: no row is marked and dirty is
    // forced to false.
    const auto path = file.existsAsFile() ? file.getFullPathName() : juce::String();
    const bool newDirty = path.isNotEmpty() && dirty;
    // An unchanged state returns before the recolour and relayout.
    if (path == currentProjectFile && newDirty == currentProjectDirty)
        return;

    currentProjectFile = path;
    currentProjectDirty = newDirty;
    refreshRowColours();
    updateControls();
    relayout();
}

// The text stays until the next setStatus; errors are red, other messages teal.
void ProjectLibraryOverlay::setStatus (const juce::String& text, bool isError)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setColour (juce::Label::textColourId, isError ? red : teal);
}

void ProjectLibraryOverlay::showConfirmation (const juce::String& message, const juce::String& confirmText, std::function<void()> action,
                                              bool danger)
{
    confirming = true;
    confirmationLabel.setText (message, juce::dontSendNotification);
    // Restyles the confirm button every time, so a dangerous prompt shows red text and an ordinary
    // one plain text.
    styleOverlayButton (confirmButton, confirmText, buttonColour, danger ? red : plainText);
    // Any earlier pending action is dropped without running.
    pendingConfirmAction = std::move (action);
    setStatus ({}, false);
    updateControls();
    // showOverlayFullSize makes the overlay visible and calls resized, which lays out the prompt
    // row now that confirming is true.
    showOverlayFullSize (*this);
}

void ProjectLibraryOverlay::confirm()
{
    // Taken out first: the action may ask again and store a new one.
    auto action = std::move (pendingConfirmAction);
    pendingConfirmAction = nullptr;
    confirming = false;
    // Controls and layout return to normal before the action runs, so an action that opens a new
    // prompt leaves that prompt on screen.
    updateControls();
    relayout();
    if (action)
        action();
}

void ProjectLibraryOverlay::cancelConfirmation()
{
    confirming = false;
    // The pending action is dropped without being run.
    pendingConfirmAction = nullptr;
    updateControls();
    relayout();
}

void ProjectLibraryOverlay::hide()
{
    confirming = false;
    // A pending prompt does not survive hiding; the next show starts with the normal buttons.
    pendingConfirmAction = nullptr;
    updateControls();
    setVisible (false);
}

void ProjectLibraryOverlay::selectRow (int index)
{
    selectedIndex = index;
    // Choosing any row abandons an open prompt, so a pending delete never stays up while another
    // project is selected.
    cancelConfirmation();
    showSelectedEntry();
    refreshRowColours();
    updateControls();

    // Only this message is taken back by the next choice; the outcome of an action stays.
    static const auto unreadable
        = "Unreadable: not a JSON project, or larger than " + juce::String ((int) (maxProjectFileBytes / (1024 * 1024))) + " MB.";
    // An unreadable entry stays selectable; only the status warns about it.
    if (hasValidSelection() && ! entries[(size_t) index].readable)
        setStatus (unreadable, true);
    else if (statusLabel.getText() == unreadable)
        setStatus ({}, false);
}

void ProjectLibraryOverlay::submitSave()
{
    if (confirming)
        return;

    // The name and description are trimmed; a name of only spaces counts as empty.
    const auto name = nameField.getText().trim();
    if (name.isEmpty())
    {
        setStatus ("Name cannot be empty.", true);
        return;
    }
    // The status is left as it is; the window reports the outcome through setStatus.
    if (onSaveRequested)
        onSaveRequested (name, descriptionField.getText().trim());
}

void ProjectLibraryOverlay::requestLoad()
{
    // Load is ignored while a prompt is open.
    if (confirming)
        return;
    if (! hasValidSelection())
    {
        setStatus ("Choose a project first.", true);
        return;
    }
    if (onLoadRequested)
        onLoadRequested (entries[(size_t) selectedIndex].file);
}

void ProjectLibraryOverlay::requestDelete()
{
    if (confirming)
        return;
    if (! hasValidSelection())
    {
        setStatus ("Choose a project first.", true);
        return;
    }

    // The file is fixed now; the callback is looked up when the user confirms.
    const auto& entry = entries[(size_t) selectedIndex];
    showConfirmation (
        "Delete \"" + entry.name + "\" from the local project library?", "Delete",
        [this, file = entry.file] {
            // Nothing happens on confirm if no delete callback is set by then.
            if (onDeleteRequested)
                onDeleteRequested (file);
        },
        true);
}

void ProjectLibraryOverlay::showSelectedEntry()
{
    if (hasValidSelection())
    {
        // false: filling the fields sends no text-change messages.
        nameField.setText (entries[(size_t) selectedIndex].name, false);
        descriptionField.setText (entries[(size_t) selectedIndex].description, false);
    }
    else
    {
        nameField.setText ({}, false);
        descriptionField.setText ({}, false);
    }
}

void ProjectLibraryOverlay::refreshRowColours()
{
    for (int i = 0; i < rowButtons.size(); ++i)
    {
        // A row is current when its full path string equals the stored path of the window's
        // project; an empty stored path matches no row.
        const bool current = currentProjectFile.isNotEmpty() && currentProjectFile == entries[(size_t) i].file.getFullPathName();
        const bool selected = i == selectedIndex;

        // Current and selected together get the strongest teal tint, current alone a lighter one,
        // selected alone the selected surface, and all others the plain surface.
        const juce::Colour background (current && selected ? EditorPalette::withAlpha (EditorPalette::argb::teal, 0x4c)
                                           : current       ? EditorPalette::withAlpha (EditorPalette::argb::teal, 0x33)
                                           : selected      ? EditorPalette::argb::selectedSurface
                                                           : EditorPalette::argb::surface);
        const juce::Colour text (selected || current ? EditorPalette::argb::highlightedText : EditorPalette::argb::text);
        auto& row = *rowButtons[i];
        row.setColour (juce::TextButton::buttonColourId, background);
        // In the on state a current row shows teal, and any other row keeps its normal background.
        row.setColour (juce::TextButton::buttonOnColourId, current ? EditorPalette::teal.withAlpha ((juce::uint8) 0x5c) : background);
        row.setColour (juce::TextButton::textColourOffId, text);
        row.setColour (juce::TextButton::textColourOnId, text);

        auto& dot = *dirtyDots[i];
        dot.setVisible (current && currentProjectDirty);
        // Keeps the dot above its row button without taking focus.
        dot.toFront (false);
    }
}

void ProjectLibraryOverlay::updateControls()
{
    // An empty list hides the viewport and shows the empty label in its place.
    const bool anyEntries = ! entries.empty();
    list.setVisible (anyEntries);
    emptyLabel.setVisible (! anyEntries);

    saveButton.setVisible (! confirming);
    saveButton.setEnabled (! confirming);
    // The fields are locked while a prompt is open, so the prompt's answer applies to what is
    // shown.
    nameField.setEnabled (! confirming);
    descriptionField.setEnabled (! confirming);

    for (auto* button : { &loadButton, &deleteButton })
    {
        button->setVisible (! confirming);
        // Load and Delete are hidden while confirming and enabled only when a valid row is
        // selected.
        button->setEnabled (hasValidSelection());
    }

    confirmationLabel.setVisible (confirming);
    confirmButton.setVisible (confirming);
    cancelButton.setVisible (confirming);
}

void ProjectLibraryOverlay::relayout()
{
    // Calls resized directly because the layout depends on confirming, which can change while the
    // size stays the same.
    resized();
    repaint();
}

juce::Rectangle<int> ProjectLibraryOverlay::getPanelBounds() const { return panelFor (getWidth(), getHeight()); }

void ProjectLibraryOverlay::paint (juce::Graphics& g)
{
    const auto panel = getPanelBounds();
    OverlayCardLook::paintCard (g, getLocalBounds(), panel, 55, title, 24.0f);

    g.setColour (subtext);
    g.setFont (juce::Font (10.5f));
    // The caption starts 22 px into the card, the same x as the list.
    g.drawText ("PROJECTS", juce::Rectangle<int> (panel.getX() + 22, panel.getY() + 73, listWidth, 16), juce::Justification::centredLeft,
                true);

    g.setColour (outline.withAlpha ((juce::uint8) 0x47));
    // Divider at 252 px into the card, midway between the list's right edge (22 + 220 = 242) and
    // the right column (262).
    g.fillRect (panel.getX() + listWidth + 32, panel.getY() + 78, 1, panel.getHeight() - 100);

    g.setColour (outline);
    g.drawRoundedRectangle (panel.reduced (1).toFloat(), 6.0f, 2.0f);
}

void ProjectLibraryOverlay::resized()
{
    const auto panel = getPanelBounds();
    const int px = panel.getX(), py = panel.getY(), pw = panel.getWidth(), ph = panel.getHeight();

    closeButton.setBounds (px + pw - 89, py + 16, 64, 23);
    folderLink.setBounds (px + 116, py + 73, 126, 24);
    list.setBounds (px + 22, py + 97, listWidth, ph - 115);
    emptyLabel.setBounds (list.getBounds());

    // The right column runs from 262 px into the card to 22 px short of its right edge; a 700 px
    // card gives a 416 px column.
    const int columnX = px + 262, columnWidth = pw - 284;
    nameLabel.setBounds (columnX, py + 77, columnWidth, 18);
    nameField.setBounds (columnX, py + 99, columnWidth, 32);
    descriptionLabel.setBounds (columnX, py + 141, columnWidth, 18);
    // The description field is 88 px shorter while confirming, which frees room for the prompt row
    // above the status line.
    descriptionField.setBounds (columnX, py + 163, columnWidth, confirming ? ph - 299 : ph - 211);
    statusLabel.setBounds (columnX, py + ph - 40, columnWidth, 22);

    if (confirming)
    {
        for (auto* button : { &saveButton, &loadButton, &deleteButton })
            button->setBounds ({});
        // With pw = 700, half = 203: Cancel spans px + 262 to px + 465, and Confirm spans px + 475
        // to px + 678 (203 px wide). That leaves a 10 px gap and ends at the column's right edge.
        const int half = (pw - 294) / 2;
        confirmationLabel.setBounds (columnX, py + ph - 124, columnWidth, 30);
        cancelButton.setBounds (columnX, py + ph - 83, half, 30);
        confirmButton.setBounds (px + 272 + half, py + ph - 83, pw - 294 - half, 30);
    }
    else
    {
        // Top row, right to left: Close at pw - 89, Delete, Load, Save, each about 68 px apart.
        deleteButton.setBounds (px + pw - 165, py + 16, 68, 23);
        loadButton.setBounds (px + pw - 233, py + 16, 60, 23);
        // Save shrinks only on the narrowest cards: at the 320 px minimum it is 54 px wide.
        saveButton.setBounds (px + pw - 301, py + 16, juce::jmin (60, pw - 266), 23);
        for (auto* part : std::initializer_list<juce::Component*> { &confirmationLabel, &confirmButton, &cancelButton })
            part->setBounds ({});
    }

    // The rows depend on the list's new width, so they are laid out after it.
    layoutRows();
}

void ProjectLibraryOverlay::layoutRows()
{
    // Kept at 1 px or more so the rows have a positive width even before the list is laid out.
    const int rowWidth = juce::jmax (1, list.getWidth() - scrollBarRoom);
    for (int i = 0; i < rowButtons.size(); ++i)
    {
        rowButtons[i]->setBounds (0, rowPitch * i, rowWidth, rowHeight);
        dirtyDots[i]->setBounds (rowWidth - 18, rowPitch * i + 2, 16, 16);
    }
    // The content is at least as tall as the viewport; 10 rows need 340 px, including the gap
    // after the last row.
    listContent.setSize (rowWidth, juce::jmax (list.getHeight(), rowPitch * rowButtons.size()));
}

bool ProjectLibraryOverlay::keyPressed (const juce::KeyPress& key)
{
    // Escape first closes an open prompt; only a second Escape hides the overlay.
    if (isPlainOverlayKey (key, juce::KeyPress::escapeKey))
    {
        if (confirming)
            cancelConfirmation();
        else
            hide();
        return true;
    }
    if (confirming && isPlainOverlayKey (key, juce::KeyPress::returnKey))
    {
        confirm();
        return true;
    }
    // Other keys are left unhandled so they pass on up the component tree.
    return false;
}

void showOverlayFullSize (juce::Component& overlay)
{
    if (auto* parent = overlay.getParentComponent())
        overlay.setBounds (0, 0, parent->getWidth(), parent->getHeight());
    overlay.setVisible (true);
    overlay.toFront (true);
    // resized is called explicitly because setBounds triggers it only when the size changes.
    overlay.resized();
    overlay.repaint();
}
