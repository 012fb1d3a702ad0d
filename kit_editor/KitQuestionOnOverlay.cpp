#include "kit_editor/KitQuestionOnOverlay.h"

#include "views/ConfirmationOverlay.h"

void askOnConfirmationOverlay (ConfirmationOverlay* overlay, const juce::MessageBoxOptions& options,
                               KitEditorBackend::MessageBoxResult onResult)
{
    if (overlay == nullptr)
    {
        if (onResult)
            onResult (0);
        return;
    }

    // Both actions share one copy: the dialog drops them before running the chosen one, and the
    // answer may ask again.
    auto shared = std::make_shared<KitEditorBackend::MessageBoxResult> (std::move (onResult));
    auto answer = [shared] (int result) {
        if (*shared)
            (*shared) (result);
    };
    overlay->showInFooterLayout (
        options.getTitle(), options.getMessage(), options.getButtonText (0), [answer] { answer (1); }, options.getButtonText (1),
        [answer] { answer (0); });
}
