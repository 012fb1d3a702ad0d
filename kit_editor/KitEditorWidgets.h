#pragma once

#include "kit_editor/KitRowColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The small widgets of the "MIDI Kits" overlay. They hold no kit data; their owner sets their
// texts, colours and callbacks. Message thread.

// The last entry of the sound list: "+ Add sound", or "Cancel" while a sound is being added. Its
// accent is its textColourOffId.
class KitAddSoundRow : public juce::TextButton
{
public:
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A square button that draws one of six icons.
class KitIconButton : public juce::Button
{
public:
    enum Kind
    {
        undo,
        redo,
        defaultStar,
        play,
        record,
        remove
    };

    explicit KitIconButton (Kind kind);

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    const Kind kind;
};

// A sound's name on its card: a click, Return, F2 or the accessibility press opens its rename.
class KitSoundNameLabel : public juce::Label
{
public:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    // A label does not redraw on focus by itself; the name shows its mark while it has the keys.
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onActivate;
    bool hovered = false;

private:
    void activate();
};

// A MIDI note as a small pill in its row's colour (textColourId).
class KitNoteChip : public juce::Label
{
public:
    void paint (juce::Graphics&) override;

    bool selected = false;
    bool highlighted = false;
};

// An instrument tab: the instrument's name; its note count and chips lie inside it.
class KitSoundSelectButton : public juce::Button
{
public:
    KitSoundSelectButton() : juce::Button ({}) {}
    void paintButton (juce::Graphics&, bool highlighted, bool down) override;
};

// A name field whose Ctrl+Z and Ctrl+Shift+Z undo and redo kit edits instead of the text.
class KitDraftNameEditor : public juce::TextEditor
{
public:
    KitDraftNameEditor() : juce::TextEditor ({}, 0) {}
    bool keyPressed (const juce::KeyPress&) override;

    std::function<bool (const juce::KeyPress&)> undoRedoKeyHandler;
};

// The overlay's tooltips, shown after 500 ms, for the components the owner allows only.
class KitTooltipWindow : public juce::TooltipWindow
{
public:
    explicit KitTooltipWindow (juce::Component* parent);
    ~KitTooltipWindow() override;

    juce::String getTipFor (juce::Component&) override;

    std::function<bool (juce::Component&)> showsTipFor;

private:
    std::unique_ptr<juce::LookAndFeel_V4> look;
};
