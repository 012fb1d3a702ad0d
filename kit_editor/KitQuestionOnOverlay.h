#pragma once

#include "kit_editor/KitEditorBackend.h"

class ConfirmationOverlay;

// The window's answer to the kit editor's questions: its in-window confirmation dialog in the
// footer variant, modal, with the first button's text on the confirming button (reports 1) and the
// second button's text on the cancel button (reports 0; empty text when the question has one
// button). Without a dialog the answer is no, at once. Message thread.
void askOnConfirmationOverlay (ConfirmationOverlay* overlay, const juce::MessageBoxOptions& options,
                               KitEditorBackend::MessageBoxResult onResult);
