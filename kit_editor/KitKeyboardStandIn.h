#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

// The kit editor's on-screen keyboard until the audition keyboard takes its place: the framework's
// keyboard with the audition keyboard's three callbacks and its release of the key held with the
// mouse, so that the overlay wires the same callbacks either way. It draws no row marks. Message
// thread.
class KitKeyboardStandIn : public juce::MidiKeyboardComponent
{
public:
    explicit KitKeyboardStandIn (juce::MidiKeyboardState& keyboardState)
        : juce::MidiKeyboardComponent (keyboardState, juce::KeyboardComponentBase::horizontalKeyboard)
    {
    }

    // A press with the left button on a key starts that key.
    bool mouseDownOnKey (int note, const juce::MouseEvent& e) override
    {
        if (! e.mods.isLeftButtonDown() || onKeyPressed == nullptr || note > 127)
            return false;
        if (onKeyHovered)
            onKeyHovered (note);
        mouseNote = note;
        onKeyPressed (note);
        return true;
    }

    // Dragging onto another key starts it without a release in between.
    bool mouseDraggedToKey (int note, const juce::MouseEvent& e) override
    {
        if (! e.mods.isLeftButtonDown() || onKeyPressed == nullptr || note > 127)
        {
            releaseMouseNote();
            if (onKeyHovered)
                onKeyHovered (-1);
            return false;
        }
        if (onKeyHovered)
            onKeyHovered (note);
        if (note != mouseNote)
        {
            mouseNote = note;
            onKeyPressed (note);
        }
        return true;
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        juce::MidiKeyboardComponent::mouseUp (e);
        releaseMouseNote();
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        juce::MidiKeyboardComponent::mouseExit (e);
        releaseMouseNote();
        if (onKeyHovered)
            onKeyHovered (-1);
    }

    void focusLost (FocusChangeType cause) override
    {
        juce::MidiKeyboardComponent::focusLost (cause);
        releaseMouseNote();
    }

    // The keys carry no octave names.
    juce::String getWhiteNoteText (int) override { return {}; }

    void releaseMouseNote()
    {
        if (mouseNote < 0)
            return;
        mouseNote = -1;
        // The framework's only public route to let go of the keys it shows down.
        juce::MidiKeyboardComponent::focusLost (juce::Component::focusChangedDirectly);
        if (onKeyReleased)
            onKeyReleased();
    }

    std::function<void (int note)> onKeyPressed;
    std::function<void (int note)> onKeyHovered;
    std::function<void()> onKeyReleased;
    int mouseNote = -1;
};
