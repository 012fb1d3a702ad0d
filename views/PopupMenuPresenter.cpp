/*
 * Routes a popup menu, after kit placement of its options, to the injected presenter when one is
 * set, or else to JUCE's asynchronous display.
 */
#include "views/PopupMenuPresenter.h"

#include "kit/ui/PopupMenuPlacement.h"

void presentPopupMenu (const PopupMenuPresenter& presenter, juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                       std::function<void (int)> onResult)
{
    const auto placed = zavrok::PopupMenuPlacement::placePopupMenu (options);
    if (presenter)
    {
        presenter (std::move (menu), placed, std::move (onResult));
        return;
    }
    menu.showMenuAsync (placed, std::move (onResult));
}
