/*
 * Fills an empty showMessageBox with one that opens the framework's asynchronous alert window and
 * passes its result to onResult; a slot that is already filled is left as it is.
 */
#include "kit_editor/KitEditorBackend.h"

void installDefaultMessageBox (KitEditorBackend& backend)
{
    if (backend.showMessageBox)
        return;

    backend.showMessageBox = [] (juce::MessageBoxOptions options, KitEditorBackend::MessageBoxResult onResult) {
        juce::AlertWindow::showAsync (options, juce::ModalCallbackFunction::create ([onResult = std::move (onResult)] (int result) {
                                          if (onResult)
                                              onResult (result);
                                      }));
    };
}
