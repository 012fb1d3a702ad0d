#pragma once

#include "views/OverlayCard.h"

#include <functional>

// The in-window dialog that asks to confirm an action, with a primary button, an optional third
// button and Cancel. Two variants: buttons in the header (the window's deletions) and buttons in a
// footer row, modal, for the kit editor. Every exit drops all three actions before the chosen one
// runs, so an action may show the dialog again. Created hidden once; message thread.
class ConfirmationOverlay : public OverlayCard
{
public:
    ConfirmationOverlay();

    juce::Label messageLabel;
    juce::TextButton primaryButton { "Confirm" };
    juce::TextButton thirdButton { "Write & Continue" };
    std::function<void()> onConfirm;
    std::function<void()> onAlternative;
    std::function<void()> onCancel;
    juce::Component::SafePointer<juce::Component> focusAfterClose;
    bool footerLayout = false;

    // The header variant. The third button shows only when both its text and its action are given.
    void show (const juce::String& newTitle, const juce::String& message, const juce::String& primaryText,
               std::function<void()> primaryAction, const juce::String& thirdText = {}, std::function<void()> thirdAction = {});

    // The footer variant: shown modal with a plain message, the given cancel text and action; the
    // keyboard focus starts on the cancel button and returns, on close, to the component that held
    // it before.
    void showInFooterLayout (const juce::String& newTitle, const juce::String& message, const juce::String& primaryText,
                             std::function<void()> primaryAction, const juce::String& cancelText, std::function<void()> cancelAction);

    void confirm();
    void alternative();
    void cancel();
    void close();

    juce::Rectangle<int> getCardBounds() const override;

    void resized() override;
    bool keyPressed (const juce::KeyPress&) override;

private:
    // The header variant's buttons, right to left, and the room kept between the title and them.
    static constexpr int headerInset = 25, cancelWidth = 82, primaryWidth = 150, thirdWidth = 150, buttonGap = 8, titleGap = 16;

    int headerWidthForTitle() const;
    int getHeaderHeight() const override { return footerLayout ? 46 : 55; }
    float getTitleHeight() const override { return footerLayout ? 21.0f : 23.0f; }
    void dismiss() override { cancel(); }
    bool confirmKeyPressed() override;
    void runAfterClosing (std::function<void()>& action);
    // Whether the primary button shows the focus mark while the card itself has the keys.
    void setReturnDefault (bool primaryPressedByReturn);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmationOverlay)
};
