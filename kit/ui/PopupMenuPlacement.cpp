#include "kit/ui/PopupMenuPlacement.h"

namespace zavrok::PopupMenuPlacement
{
namespace
{
constexpr int margin = 4;
constexpr int minimumRoom = 48;
// How far the anchor reaches into the host from the control's edge. JUCE 7 clips the anchor to
// the host's area less the menu's border (2 pixels in its look-and-feels) and, when nothing is
// left, drops the anchor and opens the menu at the host's left edge, far from the control.
constexpr int anchorDepth = 5;

Host* findHostNear (juce::Component* target)
{
    for (auto* level = target; level != nullptr; level = level->getParentComponent())
        for (auto* child : level->getChildren())
            if (auto* host = dynamic_cast<Host*> (child))
                return host;
    return nullptr;
}

// Pulls the target inside the safe area: clipped to its size, then moved so that it starts no
// earlier than the margin and, where it fits, ends no later than the area's far side.
juce::Rectangle<int> constrainTarget (juce::Rectangle<int> target, juce::Rectangle<int> safe)
{
    const auto clampStart = [] (int start, int length, int areaStart, int areaLength) {
        return juce::jlimit (areaStart, areaStart + juce::jmax (0, areaLength - length), start);
    };

    return { clampStart (target.getX(), target.getWidth(), safe.getX(), safe.getWidth()),
             clampStart (target.getY(), target.getHeight(), safe.getY(), safe.getHeight()), juce::jmin (target.getWidth(), safe.getWidth()),
             juce::jmin (target.getHeight(), safe.getHeight()) };
}
} // namespace

Host::Host()
{
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
}

juce::PopupMenu::Options placePopupMenu (juce::PopupMenu::Options options)
{
    auto* target = options.getTargetComponent();
    if (target == nullptr)
        return options;

    auto* host = findHostNear (target);
    if (host == nullptr)
        return options;

    auto* confining = host->getParentComponent();
    if (confining == nullptr)
        return options;

    const juce::Rectangle<int> safe (margin, margin, juce::jmax (0, confining->getWidth() - 2 * margin),
                                     juce::jmax (0, confining->getHeight() - 2 * margin));

    // Coordinate conversions go through the component tree, so a scaling transform on the
    // confining component is honoured.
    const auto targetArea = constrainTarget (confining->getLocalArea (nullptr, options.getTargetScreenArea()), safe);

    const bool upwards = targetArea.getY() + targetArea.getHeight() / 2 > safe.getY() + safe.getHeight() / 2;

    const auto roomTop = upwards ? safe.getY() : targetArea.getBottom();
    const auto roomBottom = upwards ? targetArea.getY() : safe.getBottom();
    const juce::Rectangle<int> room (safe.getX(), roomTop, safe.getWidth(), juce::jmax (0, roomBottom - roomTop));

    host->setBounds (room.getHeight() >= minimumRoom ? room : safe);
    host->toFront (false);

    // The anchor starts on the line next to the control and reaches into the host, never
    // beyond it: outside the safe area it covers at most that one line.
    const auto& hostArea = host->getBounds();
    const auto depth
        = juce::jlimit (1, anchorDepth, upwards ? targetArea.getY() - hostArea.getY() : hostArea.getBottom() - targetArea.getBottom());
    const juce::Rectangle<int> anchor (targetArea.getX(), upwards ? targetArea.getY() - depth : targetArea.getBottom(),
                                       juce::jmax (1, targetArea.getWidth()), depth);

    using Direction = juce::PopupMenu::Options::PopupDirection;
    return options.withParentComponent (host)
        .withTargetScreenArea (confining->localAreaToGlobal (anchor))
        .withPreferredPopupDirection (upwards ? Direction::upwards : Direction::downwards)
        .withItemThatMustBeVisible (0);
}
} // namespace zavrok::PopupMenuPlacement
