#pragma once

#include "kit/ui/FocusMark.h"
#include "views/OverlayCard.h"
#include "views/Utf8ByteLimitFilter.h"

#include <functional>

// The in-window dialog that asks for a name (renaming a chain pattern or a section) or for a name
// and a category (saving or renaming a user pattern) and hands the trimmed text on. Created hidden
// once as a child of the window's canvas; each show sets the texts and the caller sets the callback
// first. Message thread.
class ChainNameOverlay : public OverlayCard
{
public:
    ChainNameOverlay();

    std::function<void (const juce::String& name)> onNameEntered;
    std::function<void (const juce::String& name, const juce::String& category)> onUserPatternEntered;
    juce::String caption { "PATTERN" };
    bool userPatternMode = false;

    juce::Label categoryLabel { {}, "Category" };
    zavrok::MarkedComboBox categoryBox;
    juce::Label nameLabel { {}, "Name" };
    juce::TextEditor nameField;
    juce::Label errorLabel;
    juce::TextButton submitButton { "Add" };

    void showRename (const juce::String& newTitle, const juce::String& buttonText, const juce::String& fieldLabel,
                     const juce::String& currentName);
    void showSaveUserPattern (const juce::String& newTitle, const juce::String& buttonText, const juce::String& currentName,
                              const juce::String& currentCategory, const juce::StringArray& categories);

    // The submit step: refuses a blank name (or, for a user pattern, a blank category) with a
    // message in the card; otherwise hides the overlay and calls the callback of its mode.
    void validate();

    juce::Rectangle<int> getCardBounds() const override;

    void resized() override;

private:
    void showCommon();
    float getTitleHeight() const override { return 24.0f; }
    void paintCardContent (juce::Graphics&, juce::Rectangle<int> card) override;
    void dismiss() override { setVisible (false); }
    bool confirmKeyPressed() override;

    // A name typed here fits in a saved project (256 bytes, as the portable project's names).
    Utf8ByteLimitFilter nameLimit { 256 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChainNameOverlay)
};
