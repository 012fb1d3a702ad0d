#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Opens a popup menu asynchronously and later reports the chosen id (0 when dismissed). Views keep
// one, empty by default, which shows the menu through JUCE; a test puts its own in to read the
// built menu and its options and to answer with an id as the menu would, without a menu window.
using PopupMenuPresenter = std::function<void (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult)>;

// Places the options through the kit's popup placement, then shows the menu through `presenter`,
// or through juce::PopupMenu::showMenuAsync when it is empty. Message thread.
void presentPopupMenu (const PopupMenuPresenter& presenter, juce::PopupMenu menu, const juce::PopupMenu::Options& options,
                       std::function<void (int)> onResult);
