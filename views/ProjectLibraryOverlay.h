#pragma once

#include "kit/ui/FocusFollowingViewport.h"
#include "kit/ui/FocusMark.h"
#include "views/ProjectFiles.h"
#include "views/Utf8ByteLimitFilter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// The in-window panel of saved projects: save the song under a name, browse the saved projects,
// load or delete one (deleting asks inline), open the projects folder. It touches no file: it
// shows the list the window hands it, marks the window's current project and its unsaved
// changes, and reports requests through its four callbacks. Created hidden once and owned by the
// window for its whole life; message thread.
class ProjectLibraryOverlay : public juce::Component
{
public:
    ProjectLibraryOverlay();
    ~ProjectLibraryOverlay() override;

    // Name and description arrive trimmed.
    std::function<void (const juce::String& name, const juce::String& description)> onSaveRequested;
    std::function<void (const juce::File&)> onLoadRequested;
    std::function<void (const juce::File&)> onDeleteRequested;
    std::function<void()> onOpenFolderRequested;

    juce::String title { "Project Library" };
    juce::Label nameLabel { {}, "Name" };
    juce::TextEditor nameField;
    juce::Label descriptionLabel { {}, "Description" };
    juce::TextEditor descriptionField;
    juce::TextButton saveButton;
    zavrok::FocusFollowingViewport list; // the row with the keys stays in view while keys press it
    juce::Component listContent;
    juce::OwnedArray<juce::TextButton> rowButtons;
    juce::OwnedArray<juce::Label> dirtyDots;
    zavrok::MarkedHyperlinkButton folderLink;
    juce::Label emptyLabel;
    juce::TextButton loadButton, deleteButton;
    juce::Label confirmationLabel;
    juce::TextButton confirmButton, cancelButton;
    juce::Label statusLabel;
    juce::TextButton closeButton;

    std::vector<ProjectListEntry> entries;
    int selectedIndex = -1;
    juce::String currentProjectFile;
    Utf8ByteLimitFilter nameLimit { maxProjectNameBytes }, descriptionLimit { maxProjectDescriptionBytes };
    bool currentProjectDirty = false;
    bool confirming = false;
    std::function<void()> pendingConfirmAction;

    // Replaces the list and selects the entry of `fileToSelect` (exact path), or none.
    void setProjects (std::vector<ProjectListEntry> newEntries, const juce::File& fileToSelect);
    void setProjects (const juce::Array<ProjectListEntry>& newEntries, const juce::File& fileToSelect);

    // The window's current project (kept only while it names a plain file) and its unsaved state.
    void setCurrentProject (const juce::File& file, bool dirty);

    void setStatus (const juce::String& text, bool isError);

    // Asks inline; `action` runs on Confirm (button or Return) and replaces any earlier one.
    void showConfirmation (const juce::String& message, const juce::String& confirmText, std::function<void()> action, bool danger);
    void confirm();
    void cancelConfirmation();
    void hide();

    void selectRow (int index);
    void submitSave();
    bool hasValidSelection() const;

    // The card inside the overlay, for the painting, the layout and the tests.
    juce::Rectangle<int> getPanelBounds() const;

    void paint (juce::Graphics&) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;
    // The confirm button's focus mark follows whether the library itself holds the keys.
    void focusGained (FocusChangeType) override { repaint(); }
    void focusLost (FocusChangeType) override { repaint(); }

private:
    void requestLoad();
    void requestDelete();
    void showSelectedEntry();
    void refreshRowColours();
    void layoutRows();
    void updateControls();
    void relayout();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectLibraryOverlay)
};

// Covers the parent, shows the overlay in front with the keyboard focus, lays it out.
void showOverlayFullSize (juce::Component& overlay);
