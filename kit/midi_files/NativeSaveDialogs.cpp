/*
 * Builds the native backend for the save flow, whose three lambdas share one slot through a
 * shared_ptr, so copies of the backend still track a single set of open dialogs. The chooser and
 * the replace question each first close whatever the slot holds and then open their own dialog in
 * a fresh NativeDialogs. Dismissing moves the dialogs out of the slot, ends a modal alert and
 * deletes them on a later turn of the message loop.
 */
#include "kit/midi_files/MidiFileSaveController.h"

namespace zavrok
{
namespace
{
// The dialogs one backend has open. Destroyed on a later turn of the message loop, so that a
// dialog is never deleted from inside its own callback.
struct NativeDialogs
{
    ~NativeDialogs()
    {
        // The look-and-feel is declared last and so would be destroyed first; detaching it and
        // destroying the alert here, in the body, keeps the alert from ever pointing at a
        // destroyed look-and-feel.
        if (alert != nullptr)
            alert->setLookAndFeel (nullptr);
        alert.reset();
        chooser.reset();
    }

    std::unique_ptr<juce::FileChooser> chooser;
    std::unique_ptr<juce::AlertWindow> alert;
    juce::LookAndFeel_V4 lookAndFeel;
};

using DialogSlot = std::shared_ptr<std::unique_ptr<NativeDialogs>>;

void dismissDialogsIn (const DialogSlot& slot)
{
    // Moving the dialogs out first empties the slot, so a second call, or a call with nothing
    // open, returns at once.
    auto dialogs = std::move (*slot);
    if (dialogs == nullptr)
        return;

    if (dialogs->alert != nullptr)
    {
        // Exits with 0, the code of the Cancel button, so an answer delivered for this exit reads
        // as a refusal.
        dialogs->alert->exitModalState (0);
        dialogs->alert->setVisible (false);
    }

    // Released rather than reset here, because this may run inside the chooser's or alert's own
    // callback.
    auto* holder = dialogs.release();
    juce::MessageManager::callAsync ([holder] { delete holder; });
}
} // namespace

MidiFileSaveController::Backend MidiFileSaveController::defaultBackend()
{
    auto slot = std::make_shared<std::unique_ptr<NativeDialogs>>();
    Backend backend;

    backend.chooser
        = [slot] (juce::Component&, const juce::File& initialFile, const juce::String& title, std::function<void (juce::File)> onChosen) {
              dismissDialogsIn (slot);
              *slot = std::make_unique<NativeDialogs>();
              auto& chooser = (*slot)->chooser;
              // Filters for "*.mid", asks for the native box and uses no preview component.
              chooser = std::make_unique<juce::FileChooser> (title, initialFile, "*.mid", true, false, nullptr);
              // No overwrite warning of the chooser's own: the flow asks before it replaces a file.
              chooser->launchAsync (juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                                    [onChosen] (const juce::FileChooser& fc) { onChosen (fc.getResult()); });
          };

    backend.confirmReplace = [slot] (juce::Component& parent, const juce::File& file, std::function<void (bool)> onAnswer) {
        dismissDialogsIn (slot);
        *slot = std::make_unique<NativeDialogs>();
        auto& dialogs = **slot;

        dialogs.alert = std::make_unique<juce::AlertWindow> ("Replace MIDI file?", "A file already exists at:\n" + file.getFullPathName(),
                                                             juce::MessageBoxIconType::QuestionIcon);
        auto& alert = *dialogs.alert;
        // Styled with the NativeDialogs' own look-and-feel, which lives exactly as long as the
        // alert.
        alert.setLookAndFeel (&dialogs.lookAndFeel);
        alert.addButton ("Replace", 1);
        alert.addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
        alert.centreAroundComponent (&parent, alert.getWidth(), alert.getHeight());
        alert.setAlwaysOnTop (true);
        // Takes focus, and is not deleted when dismissed because the slot owns it; button 1 is
        // Replace, while Cancel and Escape give 0, so only Replace answers true.
        alert.enterModalState (true, juce::ModalCallbackFunction::create ([onAnswer] (int result) { onAnswer (result == 1); }), false);
    };

    backend.dismissDialogs = [slot] { dismissDialogsIn (slot); };
    return backend;
}
} // namespace zavrok
