#pragma once

#include "views/OverlayCard.h"
#include "views/ProjectFiles.h"
#include "views/Utf8ByteLimitFilter.h"

#include <functional>

// The in-window dialog shown when another project is to be loaded while the song has unsaved
// changes: save in place and load, save a copy under a new name and load, discard and load, or
// cancel. It only collects the choice and the copy's name and description; the window's actions
// do the work, and the two saving ones return an error text that stays in the card. Created
// hidden once; message thread.
class ProjectDirtyOverlay : public OverlayCard
{
public:
    ProjectDirtyOverlay();

    bool saveAsForm = false;
    bool canSaveInPlace = false;
    juce::String copyName { "Untitled Project" };
    juce::String copyDescription;

    // The choice.
    juce::Label messageLabel;
    juce::TextButton saveAndLoadButton { "Save & Load" };
    juce::TextButton saveAsButton { "Save As..." };
    juce::TextButton discardButton { "Discard & Load" };
    // The Save As form.
    juce::Label nameLabel { {}, "Name" };
    juce::TextEditor nameField;
    juce::Label descriptionLabel { {}, "Description" };
    juce::TextEditor descriptionField;
    juce::TextButton saveCopyButton { "Save Copy & Load" };
    // Both: what the last save refused.
    juce::Label errorLabel;

    // Each returns an error text, empty on success.
    std::function<juce::String()> onSaveAndLoad;
    std::function<juce::String (const juce::String& name, const juce::String& description)> onSaveCopyAndLoad;
    std::function<void()> onDiscardAndLoad;

    void show (const juce::String& currentName, bool canSaveCurrentInPlace, const juce::String& proposedCopyName,
               const juce::String& proposedCopyDescription, std::function<juce::String()> saveAndLoad,
               std::function<juce::String (const juce::String&, const juce::String&)> saveCopyAndLoad, std::function<void()> discardAndLoad,
               bool reloadsCurrent = false);

    void close();
    void showSaveAsForm();
    void submitCopy();
    void clearFormError();

    juce::Rectangle<int> getCardBounds() const override;

    void resized() override;

private:
    Utf8ByteLimitFilter nameLimit { maxProjectNameBytes }, descriptionLimit { maxProjectDescriptionBytes };
    void dismiss() override { close(); }
    bool confirmKeyPressed() override;
    void saveAndLoad();
    void discardAndLoad();
    void showResult (const juce::String& error);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectDirtyOverlay)
};
