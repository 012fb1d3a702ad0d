/*
 * Asks the user to confirm an action in a card over the window, in one of two layouts. In the
 * header layout the primary, optional third and cancel buttons sit in the header. In the footer
 * layout the card is modal, with the message above a row holding cancel and primary. show resets
 * the state on every call; showInFooterLayout runs show and then switches to the footer layout,
 * remembering the focused component so it can be given focus back. Each button goes through
 * runAfterClosing, which clears every callback and restores focus in close before running the
 * chosen one.
 */
#include "views/ConfirmationOverlay.h"

#include "kit/ui/FocusMark.h"
#include "views/EditorPalette.h"

#include "views/OverlayCardLook.h"

namespace
{
// Each setter is called only when the value differs from what the label already has.
void setMessageFont (juce::Label& label, const juce::Font& font, float minimumScale)
{
    if (label.getFont() != font)
        label.setFont (font);
    if (label.getMinimumHorizontalScale() != minimumScale)
        label.setMinimumHorizontalScale (minimumScale);
}
} // namespace

ConfirmationOverlay::ConfirmationOverlay() : OverlayCard ("Confirm")
{
    setComponentID ("dravo-confirmation");
    // Makes the card a keyboard focus container, so Tab traversal stays among the card's own
    // buttons.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    messageLabel.setComponentID ("confirmation-message");
    messageLabel.setColour (juce::Label::textColourId, EditorPalette::text);
    messageLabel.setFont (juce::Font (14.0f, juce::Font::bold));
    messageLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (messageLabel);

    primaryButton.setComponentID ("confirmation-primary");
    styleOverlayDangerButton (primaryButton, "Confirm");
    addCardButton (primaryButton, [this] { confirm(); });

    styleOverlayActionButton (thirdButton, "Write & Continue");
    addCardButton (
        thirdButton, [this] { alternative(); }, false);

    cancelButton.setComponentID ("confirmation-cancel");
}

void ConfirmationOverlay::show (const juce::String& newTitle, const juce::String& message, const juce::String& primaryText,
                                std::function<void()> primaryAction, const juce::String& thirdText, std::function<void()> thirdAction)
{
    // Clears anything left by an earlier footer-layout show, so the header layout starts with no
    // cancel action and no focus to restore.
    footerLayout = false;
    onCancel = nullptr;
    focusAfterClose = nullptr;
    cancelButton.setButtonText ("Cancel");
    setMessageFont (messageLabel, juce::Font (14.0f, juce::Font::bold), 0.7f);
    title = newTitle;
    messageLabel.setText (message, juce::dontSendNotification);
    primaryButton.setButtonText (primaryText);
    thirdButton.setButtonText (thirdText);
    // The third button appears only when it has both a text and an action; otherwise resized and
    // headerWidthForTitle leave out its width.
    thirdButton.setVisible (thirdText.isNotEmpty() && thirdAction != nullptr);
    onConfirm = std::move (primaryAction);
    onAlternative = std::move (thirdAction);
    // With the keys on the card itself, Return confirms: the primary button shows the mark.
    setReturnDefault (true);
    showOverParent (*this);
}

void ConfirmationOverlay::showInFooterLayout (const juce::String& newTitle, const juce::String& message, const juce::String& primaryText,
                                              std::function<void()> primaryAction, const juce::String& cancelText,
                                              std::function<void()> cancelAction)
{
    // The focused component is captured before show and the focus grab below move focus, so that
    // close can return focus to it.
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    show (newTitle, message, primaryText, std::move (primaryAction));

    footerLayout = true;
    // Here Return presses only the focused button, and Cancel takes the keys.
    setReturnDefault (false);
    focusAfterClose = focused;
    onCancel = std::move (cancelAction);
    if (cancelButton.getButtonText() != cancelText)
        cancelButton.setButtonText (cancelText);
    setMessageFont (messageLabel, juce::Font (14.0f), 1.0f);
    setName (newTitle);
    // The layout depends on footerLayout, which is set only after show returns, so it is laid out
    // again here.
    resized();
    enterModalState (true);
    if (isShowing())
        cancelButton.grabKeyboardFocus();
    repaint();
}

void ConfirmationOverlay::setReturnDefault (bool primaryPressedByReturn)
{
    // The flag goes on the button's properties under FocusMark's key, and the repaint redraws the
    // mark at once.
    primaryButton.getProperties().set (zavrok::FocusMark::returnDefaultProperty, primaryPressedByReturn);
    primaryButton.repaint();
}

void ConfirmationOverlay::runAfterClosing (std::function<void()>& action)
{
    // The action is moved out before close clears every callback. Running it after close means
    // that a callback which reopens this overlay keeps its new callbacks.
    auto chosen = std::move (action);
    action = nullptr;
    close();
    if (chosen)
        chosen();
}

void ConfirmationOverlay::confirm() { runAfterClosing (onConfirm); }

void ConfirmationOverlay::alternative() { runAfterClosing (onAlternative); }

void ConfirmationOverlay::cancel() { runAfterClosing (onCancel); }

void ConfirmationOverlay::close()
{
    // Only the footer layout enters a modal state, so the header layout skips exitModalState.
    if (isCurrentlyModal (false))
        exitModalState (0);
    setVisible (false);
    onConfirm = nullptr;
    onAlternative = nullptr;
    onCancel = nullptr;
    footerLayout = false;

    auto target = focusAfterClose;
    focusAfterClose = nullptr;
    // Focus goes back only when the saved component is still reachable and on screen.
    if (auto* component = target.getComponent(); component != nullptr && component->isShowing())
        component->grabKeyboardFocus();
}

// The header variant's title runs left of its buttons: the card grows (up to the margins) until
// the whole title fits before them, so a long one is never drawn under the primary button.
int ConfirmationOverlay::headerWidthForTitle() const
{
    const int buttons = cancelWidth + buttonGap + primaryWidth + (thirdButton.isVisible() ? thirdWidth + buttonGap : 0);
    const auto titleWidth = juce::Font (getTitleHeight(), juce::Font::bold).getStringWidthFloat (title);
    return OverlayCardLook::titleInset + (int) std::ceil (titleWidth) + titleGap + buttons + headerInset;
}

juce::Rectangle<int> ConfirmationOverlay::getCardBounds() const
{
    // The footer layout tops out at 480. The header layout tops out at 500, or 690 with the third
    // button, or wider if the title needs it. A 1000 px window with a short title and no third
    // button gives min(920,500) = 500.
    const int maxWidth = footerLayout ? 480 : juce::jmax (thirdButton.isVisible() ? 690 : 500, headerWidthForTitle());
    const int width = juce::jmin (juce::jmax (getWidth() - 80, 340), maxWidth);
    const int height = juce::jmin (juce::jmax (getHeight() - 80, 170), footerLayout ? 216 : 190);
    return OverlayCardLook::centredCard (getLocalBounds(), width, height);
}

void ConfirmationOverlay::resized()
{
    auto card = getCardBounds();

    if (! footerLayout)
    {
        auto header = card.removeFromTop (juce::jmin (getHeaderHeight(), card.getHeight()));
        auto buttonRow = header.reduced (headerInset, 16);
        cancelButton.setBounds (buttonRow.removeFromRight (cancelWidth));
        buttonRow.removeFromRight (buttonGap);
        if (thirdButton.isVisible())
        {
            thirdButton.setBounds (buttonRow.removeFromRight (thirdWidth));
            buttonRow.removeFromRight (buttonGap);
        }
        primaryButton.setBounds (buttonRow.removeFromRight (primaryWidth));

        auto body = card.reduced (25, 18);
        body.removeFromTop (18);
        messageLabel.setBounds (body.removeFromTop (54));
        return;
    }

    card.removeFromTop (juce::jmin (getHeaderHeight(), card.getHeight()));
    auto body = card.reduced (25, 18);
    auto footer = body.removeFromBottom (30);
    // Primary texts longer than 8 characters get 154 px: "Delete" gets 96, while "Discard changes"
    // gets 154.
    primaryButton.setBounds (footer.removeFromRight (primaryButton.getButtonText().length() > 8 ? 154 : 96));
    footer.removeFromRight (10);
    cancelButton.setBounds (footer.removeFromRight (120));
    body.removeFromBottom (16);
    messageLabel.setBounds (body);
}

bool ConfirmationOverlay::confirmKeyPressed()
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // A focused child of the primary button also counts as the primary.
    const bool onPrimary = focused != nullptr && (focused == &primaryButton || primaryButton.isParentOf (focused));
    // In the header layout Return always confirms. In the footer layout it confirms only from the
    // primary and cancels in every other case, including when nothing is focused.
    if (! footerLayout || onPrimary)
        confirm();
    else
        cancel();
    return true;
}

// Returning true here keeps those keys from reaching the components behind the modal card, while
// Tab is left to move focus between the buttons.
bool ConfirmationOverlay::keyPressed (const juce::KeyPress& key)
{
    // The footer variant is modal: keys other than Tab stop here.
    return OverlayCard::keyPressed (key) || (footerLayout && key.getKeyCode() != juce::KeyPress::tabKey);
}
