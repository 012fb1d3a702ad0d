#pragma once

#include "engine/kits/DeviceProfile.h"
#include "kit/ui/FocusFollowingViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The kit library list of the "MIDI Kits" overlay: three collection tabs, a search box and a
// two-column list of kit entries, each with a startup-favourite star. The owner feeds it the kits,
// the selection and the favourite and answers its four callbacks; the browser never reads or writes
// kits or files. Every callback is copied before it is called, so it may rebuild the list or
// replace itself. Message thread.
class DeviceProfileBrowser : public juce::Component, public juce::KeyListener
{
public:
    // A tab: the look's text button, plus a focus ring while it or a child has the keyboard focus.
    class FocusButton : public juce::TextButton
    {
    public:
        using juce::TextButton::TextButton;
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
    };

    // An entry's star.
    class FavoriteButton : public juce::TextButton
    {
    public:
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        bool keyPressed (const juce::KeyPress&) override;
    };

    // One kit of the list; its toggle state marks the selected kit.
    class KitButton : public juce::TextButton
    {
    public:
        KitButton();

        void setSelected (bool selected);
        void setStartupFavorite (bool favourite);

        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        void resized() override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void mouseDoubleClick (const juce::MouseEvent&) override;
        void focusGained (FocusChangeType) override;
        void focusLost (FocusChangeType) override;
        // The entry wears the ring while its star has the keys too: redrawn when that ends.
        void focusOfChildComponentChanged (FocusChangeType) override;

        std::function<void()> onFavoriteClicked;
        std::function<void()> onDoubleClicked;
        std::function<void (juce::Rectangle<int> screenArea)> onMenuRequested;
        FavoriteButton favoriteButton;
        juce::String kitId;
        bool isIncluded = false;
    };

    DeviceProfileBrowser();
    ~DeviceProfileBrowser() override;

    // Copies the kits and selects the id (no notification, no first entry chosen).
    void setKits (std::vector<DeviceProfiles::DeviceProfile> newKits, const juce::String& selectedId);
    // Marks the entry of the id as selected; an id no entry has clears the selection.
    void setSelectedKitId (const juce::String& id);
    // Empty means "gm_standard", the kit new instances fall back to.
    void setStartupFavoriteId (const juce::String& id);
    void scrollSelectedIntoView();
    void rebuildKitList (bool notify, bool selectFirstIfNone);
    void activateFocusedKit();
    // A tab's click: shows the collection and reports a selection it filtered away.
    void showCategory (int newCategory);

    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    std::function<void (const juce::String& id)> onStartupFavoriteChanged;
    std::function<void (const juce::String& id)> onKitSelected;
    std::function<void (const juce::String& id)> onKitActivated;
    std::function<void (const juce::String& id, juce::Rectangle<int> screenArea)> onKitMenuRequested;

    std::vector<DeviceProfiles::DeviceProfile> kits;
    juce::String selectedKitId;
    juce::String activeKitId; // keeps a legacy included kit listed while it is the active one
    int selectedIndex = -1;
    int category = 0; // 0 all, 1 my kits, 2 included
    FocusButton allButton { "All" }, userButton { "My kits" }, includedButton { "Included" };
    juce::String startupFavoriteId { "gm_standard" };
    juce::TextEditor searchBox;
    juce::Component listContent;
    zavrok::FocusFollowingViewport listViewport; // the entry with the keys stays in view while keys press it
    std::vector<std::unique_ptr<KitButton>> kitButtons;
    juce::Label emptyLabel;

    void updateCategoryToggles();

private:
    void setupCategoryButton (FocusButton& button, const juce::String& componentId, const juce::String& tooltip, int connectedEdges,
                              int buttonCategory);
    bool keeps (const DeviceProfiles::DeviceProfile& kit, const juce::StringArray& words) const;
    std::unique_ptr<KitButton> makeKitButton (const DeviceProfiles::DeviceProfile& kit);
    void layoutKitButtons();
    void scrollEntryIntoView (const juce::Component& entry);
    int focusedEntryIndex() const;
    void moveSelection (const juce::KeyPress& key, bool fromSearchBox);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceProfileBrowser)
};
