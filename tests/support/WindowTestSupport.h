#pragma once
// Driving components as a user would, for the window tests: mouse gestures and keys at points of a
// root component (delivered to the deepest child there, as a real click would be), pumping the
// message loop, and pictures with their colours. Message thread only.
#include "tests/support/JucePrinters.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace DravoTest
{
// A mouse event of the main mouse source at `local` in `target`, as JUCE would deliver it.
juce::MouseEvent makeEvent (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods, juce::Point<float> downLocal,
                            juce::Time downTime, int clicks, bool dragged);

// Runs the message loop for the given time. A test waits for the state it expects instead (with
// pumpUntil, pumpTimerRounds or handlePostedMessages): a loaded machine runs timers, repaints and
// async calls late, so a time that is usually long enough is not a wait.
void pumpMessages (int milliseconds);

// Runs the message loop until `condition` holds, for at most about `maxMilliseconds`; true when it
// held. A loaded machine runs timers, repaints and async calls late, so a test waits for what it
// expects instead of for a time that is usually long enough.
bool pumpUntil (const std::function<bool()>& condition, int maxMilliseconds = 20000);

// Runs the message loop until the display has given `window` the keyboard focus and the window has
// handled every event the display sent it so far; true when that happened within about
// `maxMilliseconds`. The display tells a window that it has the focus in an event of its own, which
// a loaded machine handles late: JUCE then gives the focus to the window itself, away from
// whatever a test has focused meanwhile (an open card's controls).
bool waitForTheDisplaysFocus (juce::Component& window, int maxMilliseconds = 20000);

// Runs the message loop until every message already posted has been handled and every timer
// running now with a period of at most `periodMs` has called back `rounds` times since; true when
// that happened within about `maxMilliseconds`. JUCE calls all timers from one queue in the order
// they come due, so a probe timer with a longer period comes due after each of them.
bool pumpTimerRounds (int periodMs, int rounds = 1, int maxMilliseconds = 20000);

// The first visible child of `parent` as soon as the message loop has shown one, or nullptr when
// none showed within about `maxMilliseconds`. The loop runs in 1 ms slices and returns at once: an
// open menu closes itself at its next timer tick when no window of the process holds the keyboard
// focus (which a shared display does not promise), so the caller presses its keys right away.
juce::Component* pumpUntilChildShows (juce::Component& parent, int maxMilliseconds = 20000);

// Runs `act` on the first visible child of `parent` (an open menu) as soon as one shows: at once
// when one is there, else in the first message after those already posted (the press that opens
// a combo box's list posts the opening), then every millisecond until one shows; true when `act`
// ran within about `maxMilliseconds`. For a menu that opens from the message queue, where
// pumpUntilChildShows may never see it: a menu of a process none of whose windows holds the X
// keyboard focus closes itself at the first tick of its 50 ms mouse timer (JUCE's PopupMenu asks
// Process::isForegroundProcess), and JUCE's Linux queue runs every message posted meanwhile in
// the same pass, so on a busy machine the menu can open and close between two looks. `act`
// presses its keys without running the message loop, so the menu gets them before that tick.
bool actOnChildWhenShown (juce::Component& parent, std::function<void (juce::Component& shown)> act, int maxMilliseconds = 20000);

// Moves the display's pointer into the screen's far corner, off every window a test opens, so a
// window does not open under the spot where an earlier test left it (and show that spot's hover).
// Inline, so that the hosted plug-in's window tests use it without the rest of this support.
inline void parkPointer()
{
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
}

// The first component below `root` (depth first) with that component id, or nullptr.
juce::Component* findById (juce::Component& root, const juce::String& id);

// One pointer event at a point of a window on the display, delivered through its peer as the
// display delivers a user's: buttons, hover listeners and the drag machinery all see it. The
// display's pointer moves there too, since buttons ask it whether the pointer is still over them.
// Each event is 20 ms after the one before on `eventTime`.
void pointerThroughPeer (juce::Component& window, juce::Point<float> at, juce::ModifierKeys buttons, juce::int64& eventTime);

// Press and release of `button` at a window point through its peer; keyboard modifiers in `button`
// are held for the click as the display's key state holds them.
void clickThroughPeer (juce::Component& window, juce::Point<float> at, juce::ModifierKeys button, juce::int64& eventTime);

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

// Runs the message loop until everything posted so far has been handled (the queue keeps its
// order), `rounds` times over, for reactions that post a message of their own: a menu's answer
// arrives in a posted message, and a combo box or the clipboard answers it with another.
inline void handlePostedMessages (int rounds = 1)
{
    for (int round = 0; round < rounds; ++round)
    {
        auto handled = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([handled] { *handled = true; });
        while (! *handled)
            pumpMessages (1);
    }
}
} // namespace DravoTest
