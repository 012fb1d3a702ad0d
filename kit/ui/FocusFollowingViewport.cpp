#include "kit/ui/FocusFollowingViewport.h"

namespace zavrok
{
namespace
{
constexpr int room = 6; // so that the mark does not sit on the view's edge
} // namespace

FocusFollowingViewport::FocusFollowingViewport() { juce::Desktop::getInstance().addFocusChangeListener (this); }

FocusFollowingViewport::~FocusFollowingViewport() { juce::Desktop::getInstance().removeFocusChangeListener (this); }

void FocusFollowingViewport::scrollToShow (juce::Component& control)
{
    auto* content = getViewedComponent();
    if (content == nullptr || ! content->isParentOf (&control))
        return;

    const auto area = content->getLocalArea (&control, control.getLocalBounds()).expanded (0, room);
    const auto view = getViewArea();
    auto position = view.getPosition();
    // A control taller than the view shows its top.
    if (area.getY() < view.getY() || area.getHeight() > view.getHeight())
        position.y = area.getY();
    else if (area.getBottom() > view.getBottom())
        position.y = area.getBottom() - view.getHeight();
    if (area.getX() < view.getX() || area.getWidth() > view.getWidth())
        position.x = area.getX();
    else if (area.getRight() > view.getRight())
        position.x = area.getRight() - view.getWidth();
    if (position != view.getPosition())
        setViewPosition (position);
}

void FocusFollowingViewport::globalFocusChanged (juce::Component* focused)
{
    // Told after the focus moved (asynchronously); the control may be gone or elsewhere by now.
    if (focused != nullptr && focused == juce::Component::getCurrentlyFocusedComponent())
        scrollToShow (*focused);
}
} // namespace zavrok
