#pragma once
// Driving components as a user would, for the window tests: mouse gestures and keys at points of a
// root component (delivered to the deepest child there, as a real click would be), pumping the
// message loop, and pictures with their colours. Message thread only.
#include <juce_gui_basics/juce_gui_basics.h>

namespace DravoTest
{
// Runs the message loop for the given time, so timers, callAsync and async menus get their turn.
void pumpMessages (int milliseconds);

// One press-drag-release of the left button (or of the buttons in `modifiers`), from a point of
// `root`. The events go to the component that a real press there would reach, in its own
// coordinates; drags and the release go to the same component.
class MouseGesture
{
public:
    MouseGesture (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers = {});
    ~MouseGesture();

    void dragTo (juce::Point<float> rootPoint);
    void release();
    juce::Component* target() const { return targetComponent.getComponent(); }

private:
    juce::MouseEvent eventAt (juce::Point<float> rootPoint, juce::ModifierKeys mods, bool dragged) const;

    juce::Component& rootComponent;
    juce::Component::SafePointer<juce::Component> targetComponent;
    juce::ModifierKeys buttons;
    juce::Point<float> downPosition, lastPosition;
    juce::Time downTime;
    bool wasDragged = false, released = false;
};

// Presses and releases at one point; `clicks` 2 makes the second a double-click.
void click (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers = {}, int clicks = 1);
// Moves the pointer onto a point with no button down (hover hints, tooltips).
void hover (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers = {});
// One wheel step; positive deltaY is the wheel turned up (away from the user).
void wheel (juce::Component& root, juce::Point<float> at, float deltaY, juce::ModifierKeys modifiers = {});
// Sends a key to the component that has the keyboard focus below `root`, or to `root`, the way JUCE
// delivers it: to the focused component first, then up through its parents until one takes it.
bool pressKey (juce::Component& root, const juce::KeyPress& key);

// The component drawn at `scale` (1 = its own size), without a window on screen.
juce::Image pictureOf (juce::Component& component, float scale = 1.0f);
// The colour of a picture at a point given in the component's own coordinates, at the picture's scale.
juce::Colour colourAt (const juce::Image& picture, juce::Point<int> componentPoint, float scale = 1.0f);
// Writes a picture as "<build folder>/pictures/<name>.png" to look at, and gives the file.
juce::File writePicture (const juce::Image& picture, const juce::String& name);
} // namespace DravoTest
