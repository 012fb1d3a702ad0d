#include "kit/ui/FocusFollowingViewport.h"

namespace zavrok
{
namespace
{
constexpr int room = 6; // so that the mark does not sit on the view's edge

// The view's top left that shows `area` (in the content's coordinates) after the least move.
juce::Point<int> positionShowing (juce::Rectangle<int> area, juce::Rectangle<int> view)
{
    auto position = view.getPosition();
    // An area taller than the view shows its top.
    if (area.getY() < view.getY() || area.getHeight() > view.getHeight())
        position.y = area.getY();
    else if (area.getBottom() > view.getBottom())
        position.y = area.getBottom() - view.getHeight();
    if (area.getX() < view.getX() || area.getWidth() > view.getWidth())
        position.x = area.getX();
    else if (area.getRight() > view.getRight())
        position.x = area.getRight() - view.getWidth();
    return position;
}

bool movesFocusOrClosesTheCard (const juce::KeyPress& key)
{
    return key.isKeyCode (juce::KeyPress::tabKey) || key.isKeyCode (juce::KeyPress::escapeKey);
}

bool scrollsTheView (const juce::KeyPress& key)
{
    for (const auto code : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey, juce::KeyPress::rightKey,
                             juce::KeyPress::pageUpKey, juce::KeyPress::pageDownKey, juce::KeyPress::homeKey, juce::KeyPress::endKey })
        if (key.isKeyCode (code))
            return true;
    return false;
}
} // namespace

FocusFollowingViewport::FocusFollowingViewport() { juce::Desktop::getInstance().addFocusChangeListener (this); }

FocusFollowingViewport::~FocusFollowingViewport()
{
    guard (nullptr);
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

bool FocusFollowingViewport::isInContent (const juce::Component& control) const
{
    const auto* content = getViewedComponent();
    return content != nullptr && content->isParentOf (&control);
}

void FocusFollowingViewport::scrollToShow (juce::Component& control)
{
    if (! isInContent (control))
        return;
    const auto area = getViewedComponent()->getLocalArea (&control, control.getLocalBounds()).expanded (0, room);
    const auto view = getViewArea();
    if (const auto position = positionShowing (area, view); position != view.getPosition())
        setViewPosition (position);
}

bool FocusFollowingViewport::isInView (juce::Component& control) const
{
    if (! isInContent (control))
        return true;
    const auto area = getViewedComponent()->getLocalArea (&control, control.getLocalBounds());
    const auto view = getViewArea();
    return view.contains (area) || positionShowing (area, view) == view.getPosition();
}

void FocusFollowingViewport::guard (juce::Component* control)
{
    if (guarded.getComponent() == control)
        return;
    if (auto* previous = guarded.getComponent())
        previous->removeKeyListener (&keyGuard);
    guarded = control;
    if (control != nullptr)
        control->addKeyListener (&keyGuard);
}

void FocusFollowingViewport::globalFocusChanged (juce::Component* focused)
{
    // Told after the focus moved (asynchronously); the control may be gone or elsewhere by now.
    if (focused != nullptr && focused == juce::Component::getCurrentlyFocusedComponent() && isInContent (*focused))
    {
        guard (focused);
        scrollToShow (*focused);
        return;
    }
    guard (nullptr);
}

// Called for keys that reach the guarded control (it has the focus), before the control sees them.
bool FocusFollowingViewport::KeyGuard::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    if (origin == nullptr || ! owner.isInContent (*origin) || owner.isInView (*origin) || movesFocusOrClosesTheCard (key))
        return false;
    if (scrollsTheView (key))
        owner.juce::Viewport::keyPressed (key);
    else
        owner.scrollToShow (*origin);
    return true;
}
} // namespace zavrok
