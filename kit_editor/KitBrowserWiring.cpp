/*
 * Wires the kit browser both ways with lambdas. The view's browser members hold a SafePointer, so
 * after the browser is deleted its setters do nothing and the id getter returns an empty string.
 * The browser's callbacks hold a raw session pointer and call its select, open and favourite
 * actions. The kit menu is built by the session, shown asynchronously on the target, and a choice
 * is passed back only if the session and target still exist.
 */
#include "kit_editor/KitBrowserWiring.h"

#include "kit/ui/PopupMenuPlacement.h"

void attachBrowserToView (KitEditorView& view, DeviceProfileBrowser& browser)
{
    juce::Component::SafePointer<DeviceProfileBrowser> b (&browser);
    view.setBrowserKits = [b] (const std::vector<DeviceProfiles::DeviceProfile>& kits, const juce::String& selectedId) {
        if (b != nullptr)
            b->setKits (kits, selectedId);
    };
    view.setBrowserSelectedKitId = [b] (const juce::String& id) {
        if (b != nullptr)
            b->setSelectedKitId (id);
    };
    view.getBrowserSelectedKitId = [b] { return b != nullptr ? b->selectedKitId : juce::String(); };
    view.scrollBrowserSelectionIntoView = [b] {
        if (b != nullptr)
            b->scrollSelectedIntoView();
    };
    view.setStartupFavouriteMark = [b] (const juce::String& id) {
        if (b != nullptr)
            b->setStartupFavoriteId (id);
    };
}

void connectBrowserToSession (DeviceProfileBrowser& browser, KitEditorSession& session, juce::Component& menuTarget)
{
    auto* s = &session;
    browser.onKitSelected = [s] (const juce::String& id) { s->selectKit (id); };
    browser.onKitActivated = [s] (const juce::String& id) {
        // Activation selects the kit before opening it, so the selection matches the opened kit.
        s->selectKit (id);
        s->openKit (id, false);
    };
    browser.onStartupFavoriteChanged = [s] (const juce::String& id) { s->changeStartupFavourite (id); };

    juce::Component::SafePointer<juce::Component> target (&menuTarget);
    browser.onKitMenuRequested = [s, target] (const juce::String& id, juce::Rectangle<int> screenArea) {
        auto menu = s->buildKitMenu (id);
        // An empty menu is never shown.
        if (menu.getNumItems() == 0 || target == nullptr)
            return;

        // The menu uses the target's look and feel.
        menu.setLookAndFeel (&target->getLookAndFeel());
        const auto options = zavrok::PopupMenuPlacement::placePopupMenu (juce::PopupMenu::Options()
                                                                             .withTargetComponent (target.getComponent())
                                                                             .withTargetScreenArea (screenArea)
                                                                             .withMinimumWidth (140));

        // By the time the async result arrives, the session is checked through a WeakReference and
        // the target through its SafePointer; item 0, a dismissed menu, and a hidden target do
        // nothing.
        juce::WeakReference<KitEditorSession> alive (s);
        menu.showMenuAsync (options, [alive, target, id] (int item) {
            if (item != 0 && alive != nullptr && target != nullptr && target->isVisible())
                alive->kitMenuChosen (id, item);
        });
    };
}
