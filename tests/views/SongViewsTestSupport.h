#pragma once
// What the song row and section strip tests share: menus caught instead of shown, read back as
// text, and the drag and button modifiers.
#include "views/PopupMenuPresenter.h"

#include "tests/support/WindowTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DravoTest
{
// Each menu a view opens, kept with its options and the function that would get the chosen id.
struct CaughtMenus
{
    struct Menu
    {
        juce::PopupMenu menu;
        juce::PopupMenu::Options options;
        std::function<void (int)> onResult;
    };

    PopupMenuPresenter presenter()
    {
        return [this] (juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void (int)> onResult) {
            shown.push_back ({ std::move (menu), std::move (options), std::move (onResult) });
        };
    }

    // The last menu's answer, as the menu would give it later.
    void choose (int id)
    {
        auto onResult = shown.back().onResult;
        onResult (id);
    }

    std::vector<Menu> shown;
};

// One line per item: "id text", then " [off]" when disabled and " [x]" when ticked; "---" for a
// separator, "# text" for a header, "> text" for a submenu whose lines follow indented.
inline std::vector<std::string> menuLines (const juce::PopupMenu& menu, const std::string& indent = {})
{
    std::vector<std::string> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back (indent + "---");
        else if (item.isSectionHeader)
            lines.push_back (indent + "# " + item.text.toStdString());
        else if (item.subMenu != nullptr)
        {
            lines.push_back (indent + "> " + item.text.toStdString());
            for (auto& line : menuLines (*item.subMenu, indent + "  "))
                lines.push_back (line);
        }
        else
            lines.push_back (indent + std::to_string (item.itemID) + " " + item.text.toStdString() + (item.isEnabled ? "" : " [off]")
                             + (item.isTicked ? " [x]" : ""));
    }
    return lines;
}

inline juce::ModifierKeys leftButton() { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier); }
inline juce::ModifierKeys rightButton() { return juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier); }

// Opens the view's menu with a right click at `at`, deletes the view while the menu is open, then
// chooses `item`. Returns whether the menu opened; what the item would have done must not happen.
template <typename View>
bool chooseAfterTheViewIsGone (std::unique_ptr<View> view, juce::Point<float> at, int item)
{
    CaughtMenus caught;
    view->menuPresenter = caught.presenter();
    click (*view, at, rightButton());
    if (caught.shown.size() != 1)
        return false;
    view.reset();
    caught.choose (item);
    return true;
}
} // namespace DravoTest
