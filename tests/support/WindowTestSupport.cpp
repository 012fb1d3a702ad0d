// The display's own connection, to see whether the window has had every event sent to it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "tests/support/WindowTestSupport.h"

namespace DravoTest
{
namespace
{
juce::MouseInputSource mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

// The deepest child that takes clicks at a point, as JUCE's own dispatch finds it. The root itself
// need not be on screen: a test often builds a view without a window.
juce::Component& componentAt (juce::Component& root, juce::Point<float> rootPoint)
{
    // Children are tried from last to first, since JUCE paints later children over earlier ones,
    // and the first one whose getComponentAt hits wins. For example, Parent's child at (40, 30,
    // 20, 10) and the point (45, 35) give the local point (5, 5), a hit on the child.
    for (int i = root.getNumChildComponents(); --i >= 0;)
    {
        auto* child = root.getChildComponent (i);
        if (auto* hit = child->getComponentAt (child->getLocalPoint (&root, rootPoint)))
            return *hit;
    }
    return root;
}

juce::Point<float> localPoint (juce::Component& root, juce::Component& target, juce::Point<float> rootPoint)
{
    return target.getLocalPoint (&root, rootPoint);
}

juce::ModifierKeys withLeftButtonIfNone (juce::ModifierKeys mods)
{
    // A gesture with no button named gets the left one, so isLeftButtonDown holds in the handlers;
    // keyboard modifiers such as shift are kept.
    return mods.isAnyMouseButtonDown() ? mods : mods.withFlags (juce::ModifierKeys::leftButtonModifier);
}
} // namespace

juce::MouseEvent makeEvent (juce::Component& target, juce::Point<float> local, juce::ModifierKeys mods, juce::Point<float> downLocal,
                            juce::Time downTime, int clicks, bool dragged)
{
    // The event and originator components are both target, and its time is now; local and
    // downLocal must already be in target's coordinates.
    return { mouse(),
             local,
             mods,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &target,
             &target,
             juce::Time::getCurrentTime(),
             downLocal,
             downTime,
             clicks,
             dragged };
}

void pumpMessages (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

bool pumpUntil (const std::function<bool()>& condition, int maxMilliseconds)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    // The condition is checked before the loop runs, so one that already holds returns true at
    // once; each round runs the loop for 5 ms.
    while (! condition())
    {
        // The unsigned difference cast to signed becomes non-negative once the deadline has
        // passed, even if the millisecond counter wraps between the two readings.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) >= 0)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool waitForTheDisplaysFocus (juce::Component& window, int maxMilliseconds)
{
    auto* peer = window.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    // With no peer or no display connection, the wait ends at once with false.
    if (peer == nullptr || display == nullptr)
        return false;

    // JUCE asks the display for the keys only once the window is mapped; one asked for before the
    // display mapped it (a busy machine) is never given them, so the request is made again.
    auto askedAt = juce::Time::getMillisecondCounter();
    return pumpUntil (
        [&] {
            if (! peer->isFocused())
            {
                // While the peer is not focused, the focus is asked for again every 250 ms.
                if (juce::Time::getMillisecondCounter() - askedAt >= 250)
                {
                    peer->grabFocus();
                    askedAt = juce::Time::getMillisecondCounter();
                }
                return false;
            }
            // The X lock is held while the connection's queue is inspected and while the wake
            // event is sent.
            const juce::XWindowSystemUtilities::ScopedXLock xLock;
            // An empty queue means every event the display sent has been handled, which ends the
            // wait with true.
            if (x11->xPending (display) == 0)
                return true;
            // Events the connection has read already leave its socket quiet, so the message loop
            // would not look at them until the display sends something else: this is that.
            XEvent wake {};
            // A client message sent to the window itself, with no event mask, gives the message
            // loop something to read from the socket.
            wake.xclient.type = ClientMessage;
            wake.xclient.window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
            wake.xclient.format = 32;
            x11->xSendEvent (display, wake.xclient.window, False, NoEventMask, &wake);
            x11->xFlush (display);
            return false;
        },
        maxMilliseconds);
}

namespace
{
struct ProbeTimer final : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};
} // namespace

bool pumpTimerRounds (int periodMs, int rounds, int maxMilliseconds)
{
    // One millisecond longer, so that a timer due at the same moment as the probe still goes first.
    ProbeTimer probe;
    probe.startTimer (periodMs + 1);
    // The wait ends at the probe's rounds-th callback, and the probe's timer stops when it is
    // destroyed on return.
    return pumpUntil ([&probe, rounds] { return probe.calls >= rounds; }, maxMilliseconds);
}

juce::Component* pumpUntilChildShows (juce::Component& parent, int maxMilliseconds)
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    for (;;)
    {
        // Children are checked before the deadline, so a child that is already visible is returned
        // even when maxMilliseconds is 0.
        for (auto* child : parent.getChildren())
            if (child->isVisible())
                return child;
        if ((juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) >= 0)
            return nullptr;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
}

namespace
{
juce::Component* firstVisibleChild (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (child->isVisible())
            return child;
    return nullptr;
}

// One look for the child, from the message queue; the next look comes from a timer, so that the
// queue does not run looks alone while the display's events wait.
struct ChildProbe
{
    // A SafePointer, so that looks still pending after the parent is deleted do nothing.
    juce::Component::SafePointer<juce::Component> parent;
    std::function<void (juce::Component&)> act;
    // acted tells the waiting caller that act ran; givenUp, set once the caller stops waiting,
    // makes any queued look return without acting.
    bool acted = false, givenUp = false;

    // Each look either runs act once on the first visible child or schedules another look 1 ms
    // later; every pending callback holds the shared probe, which keeps it alive after
    // actOnChildWhenShown has returned.
    static void look (const std::shared_ptr<ChildProbe>& probe)
    {
        if (probe->givenUp || probe->parent == nullptr)
            return;
        if (auto* shown = firstVisibleChild (*probe->parent))
        {
            probe->acted = true;
            probe->act (*shown);
            return;
        }
        juce::Timer::callAfterDelay (1, [probe] { look (probe); });
    }
};
} // namespace

bool actOnChildWhenShown (juce::Component& parent, std::function<void (juce::Component& shown)> act, int maxMilliseconds)
{
    if (auto* shown = firstVisibleChild (parent))
    {
        act (*shown);
        return true;
    }
    auto probe = std::make_shared<ChildProbe>();
    probe->parent = &parent;
    probe->act = std::move (act);
    // callAsync runs the first look after the messages already queued, such as the one that opens
    // the list.
    juce::MessageManager::callAsync ([probe] { ChildProbe::look (probe); });
    // pumpUntil's result is not needed, because probe->acted gives the same answer.
    pumpUntil ([&probe] { return probe->acted; }, maxMilliseconds);
    probe->givenUp = true; // a look still pending touches nothing more
    return probe->acted;
}

juce::Component* findById (juce::Component& root, const juce::String& id)
{
    // Depth first: each child is compared, then its whole subtree is searched before the next
    // sibling; root itself is never compared.
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

void pointerThroughPeer (juce::Component& window, juce::Point<float> at, juce::ModifierKeys buttons, juce::int64& eventTime)
{
    // The display's pointer is moved before the peer handles the event, so a component that asks
    // for the pointer's position finds it at this point.
    juce::Desktop::setMousePosition (window.localPointToGlobal (at).roundToInt());
    // eventTime grows by 20 before it is used, so the first event is 20 ms after the value passed
    // in, and the caller's variable ends at the last event's time.
    window.getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                        juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                        eventTime += 20);
}

void clickThroughPeer (juce::Component& window, juce::Point<float> at, juce::ModifierKeys button, juce::int64& eventTime)
{
    // Only the keyboard part of button goes into the global modifier state for the click, and that
    // state is cleared again afterwards.
    juce::ModifierKeys::currentModifiers = button.withoutMouseButtons();
    pointerThroughPeer (window, at, {}, eventTime);
    // Only the press carries the mouse-button bits; the move before it and the release after it
    // carry no buttons.
    pointerThroughPeer (window, at, button.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers, eventTime);
    pointerThroughPeer (window, at, {}, eventTime);
    juce::ModifierKeys::currentModifiers = {};
}

MouseGesture::MouseGesture (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers)
    : rootComponent (root), targetComponent (&componentAt (root, at)), buttons (withLeftButtonIfNone (modifiers)), downPosition (at),
      lastPosition (at), downTime (juce::Time::getCurrentTime())
{
    // The target is chosen once, at the press point, and it receives the mouseDown straight away
    // with dragged false.
    targetComponent->mouseDown (eventAt (at, buttons, false));
}

MouseGesture::~MouseGesture()
{
    // A gesture that was never released sends its mouseUp when it goes out of scope.
    if (! released)
        release();
}

juce::MouseEvent MouseGesture::eventAt (juce::Point<float> rootPoint, juce::ModifierKeys mods, bool dragged) const
{
    auto& target = *targetComponent;
    // Both points are converted from root to target coordinates at each event, so a target moved
    // since the press gets positions relative to where it is now.
    return makeEvent (target, localPoint (rootComponent, target, rootPoint), mods, localPoint (rootComponent, target, downPosition),
                      downTime, 1, dragged);
}

void MouseGesture::dragTo (juce::Point<float> rootPoint)
{
    lastPosition = rootPoint;
    // wasDragged stays true once any drag has left the press point, even if a later drag comes
    // back to it; a drag to the press point itself leaves it false.
    wasDragged = wasDragged || rootPoint.getDistanceFrom (downPosition) > 0.0f;
    // The SafePointer is null if a handler deleted the target, and then no more events are sent.
    if (targetComponent != nullptr)
        targetComponent->mouseDrag (eventAt (rootPoint, buttons, wasDragged));
}

void MouseGesture::release()
{
    // This is marked first, so the destructor does not send a second mouseUp.
    released = true;
    // The release's modifiers still name the button that went up, as JUCE's own mouseUp does.
    if (targetComponent != nullptr)
        targetComponent->mouseUp (eventAt (lastPosition, buttons, wasDragged));
}

void click (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers, int clicks)
{
    auto& target = componentAt (root, at);
    const auto local = localPoint (root, target, at);
    const auto mods = withLeftButtonIfNone (modifiers);
    // A SafePointer, checked after every handler, because any handler may delete the target.
    juce::Component::SafePointer<juce::Component> safe (&target);
    // Every press shares one point and one down time and carries its number as the click count.
    // With clicks 2 the sequence is down(1), up(1), down(2), up(2) and then mouseDoubleClick(2); a
    // third press gets no double-click.
    for (int n = 1; n <= clicks && safe != nullptr; ++n)
    {
        const auto now = juce::Time::getCurrentTime();
        safe->mouseDown (makeEvent (*safe, local, mods, local, now, n, false));
        if (safe == nullptr)
            break;
        safe->mouseUp (makeEvent (*safe, local, mods, local, now, n, false));
        if (n == 2 && safe != nullptr)
            safe->mouseDoubleClick (makeEvent (*safe, local, mods, local, now, n, false));
    }
}

void hover (juce::Component& root, juce::Point<float> at, juce::ModifierKeys modifiers)
{
    auto& target = componentAt (root, at);
    const auto local = localPoint (root, target, at);
    const auto now = juce::Time::getCurrentTime();
    // Enter, then move, with a click count of 0 and the modifiers exactly as given, with no left
    // button added.
    target.mouseEnter (makeEvent (target, local, modifiers, local, now, 0, false));
    target.mouseMove (makeEvent (target, local, modifiers, local, now, 0, false));
}

void wheel (juce::Component& root, juce::Point<float> at, float deltaY, juce::ModifierKeys modifiers)
{
    auto& target = componentAt (root, at);
    const auto local = localPoint (root, target, at);
    const auto now = juce::Time::getCurrentTime();
    // Only the vertical delta is set; the event is not reversed, not smooth and not inertial.
    juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
    target.mouseWheelMove (makeEvent (target, local, modifiers, local, now, 0, false), details);
}

bool pressKey (juce::Component& root, const juce::KeyPress& key)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    // The walk starts at the focused component only when it is root or lies below root; otherwise
    // root alone is tried.
    auto* start = (focused != nullptr && (focused == &root || root.isParentOf (focused))) ? focused : &root;
    // The walk stops after root and never reaches root's own parents.
    for (auto* c = start; c != nullptr; c = (c == &root ? nullptr : c->getParentComponent()))
        if (c->keyPressed (key))
            return true;
    return false;
}

juce::Image pictureOf (juce::Component& component, float scale)
{
    // The picture is the component's bounds multiplied by scale, so a width of 100 at scale 2
    // gives 200 pixels.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

juce::Colour colourAt (const juce::Image& picture, juce::Point<int> componentPoint, float scale)
{
    // The point is scaled to picture pixels and clamped to its edges; for example, (50, 35) at
    // scale 0.5 reads the pixel at (25, 18).
    const auto x = juce::roundToInt ((float) componentPoint.x * scale);
    const auto y = juce::roundToInt ((float) componentPoint.y * scale);
    return picture.getPixelAt (juce::jlimit (0, picture.getWidth() - 1, x), juce::jlimit (0, picture.getHeight() - 1, y));
}

juce::File writePicture (const juce::Image& picture, const juce::String& name)
{
    const juce::File folder (DRAVO_UI_PICTURES_FOLDER);
    folder.createDirectory();
    auto file = folder.getChildFile (name + ".png");
    // Any old file is deleted first, because FileOutputStream writes at the end of an existing
    // file.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk())
        juce::PNGImageFormat().writeImageToStream (picture, out);
    // The file is returned whether or not writing succeeded, so callers check existsAsFile.
    return file;
}
} // namespace DravoTest
