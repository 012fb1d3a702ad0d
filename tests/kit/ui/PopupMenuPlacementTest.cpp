// Popup menus open inside the window: the host found near the target, its room above or below
// the target, the anchor line, and real menus shown into it at every window scale.
#include "kit/ui/PopupMenuPlacement.h"

#include "tests/support/WindowTestSupport.h"

#include <gtest/gtest.h>

using zavrok::PopupMenuPlacement::Host;
using zavrok::PopupMenuPlacement::placePopupMenu;
using Direction = juce::PopupMenu::Options::PopupDirection;

namespace
{
// A desktop window whose content is the confining component: the targets, then the host.
struct MenuWindow
{
    MenuWindow (int width, int height, float scale = 1.0f)
    {
        // The window is sized in screen pixels (width and height times scale), while the content
        // keeps the unscaled size and is scaled by its transform. Local coordinates therefore stay
        // in unscaled units. For example, 400 x 300 at scale 2 gives an 800 x 600 window holding a
        // 400 x 300 content. The window sits at 60, 40, so screen and local coordinates always
        // differ.
        window.setBounds (60, 40, juce::roundToInt (width * scale), juce::roundToInt (height * scale));
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        window.addAndMakeVisible (content);
        content.setBounds (0, 0, width, height);
        content.setTransform (juce::AffineTransform::scale (scale));
    }

    ~MenuWindow()
    {
        // Menus shown by a test are dismissed, and posted messages are handled, before the window
        // and host they live in are destroyed.
        juce::PopupMenu::dismissAllActiveMenus();
        DravoTest::handlePostedMessages (2);
    }

    // Targets are owned by the array and added to the content before the host. The host is
    // therefore added last, and the tests can check that placement leaves it as the last child.
    juce::Component& addTarget (juce::Rectangle<int> bounds)
    {
        auto* target = targets.add (new juce::Component());
        content.addAndMakeVisible (target);
        target->setBounds (bounds);
        return *target;
    }

    // The host is added only on request, so a test can first place a menu in a window that has no
    // host.
    Host& addHost()
    {
        content.addAndMakeVisible (host);
        return host;
    }

    // Maps a screen rectangle back into content units, undoing both the window's offset and the
    // scale. This lets expected anchors be written in the same units as the targets.
    juce::Rectangle<int> localAreaOf (juce::Rectangle<int> screenArea) const { return content.getLocalArea (nullptr, screenArea); }

    juce::Component window, content;
    juce::OwnedArray<juce::Component> targets;
    Host host;
};

// Three items with ids 1 to 3, shown by the real-menu test.
juce::PopupMenu threeItems()
{
    juce::PopupMenu menu;
    menu.addItem (1, "One");
    menu.addItem (2, "Two");
    menu.addItem (3, "Three");
    return menu;
}

// The menu window shown into the host is its first visible child. Null means the menu opened
// somewhere else.
juce::Component* openMenuWindowIn (Host& host)
{
    for (auto* child : host.getChildren())
        if (child->isVisible())
            return child;
    return nullptr;
}
} // namespace

// A fresh host is hidden, empty and always on top. It takes no clicks itself but lets its children
// take them.
TEST (PopupMenuPlacementHost, StartsHiddenEmptyOnTopAndLetsClicksThrough)
{
    Host host;
    EXPECT_FALSE (host.isVisible());
    EXPECT_TRUE (host.getBounds().isEmpty());
    EXPECT_TRUE (host.isAlwaysOnTop());

    // Both flags start at the opposite of the expected values, so the checks prove the call wrote
    // each of them.
    bool ownClicks = true, childClicks = false;
    host.getInterceptsMouseClicks (ownClicks, childClicks);
    EXPECT_FALSE (ownClicks);
    EXPECT_TRUE (childClicks);

    // Once placed over a control, the control still gets the click.
    MenuWindow w (400, 300);
    auto& below = w.addTarget ({ 20, 200, 80, 24 });
    auto& opener = w.addTarget ({ 20, 20, 80, 24 });
    w.addHost();
    placePopupMenu (juce::PopupMenu::Options().withTargetComponent (opener));
    // For an opener at 20, 20, the host becomes 4, 44, 392, 252, which covers the centre 60, 212
    // of the control below. Only then does the click check mean anything.
    ASSERT_TRUE (w.host.getBounds().contains (below.getBounds().getCentre()));
    // The hit test still finds the control under the host, because the host refuses clicks for
    // itself.
    EXPECT_EQ (w.content.getComponentAt (below.getBounds().getCentre()), &below);
}

// The expected numbers keep a 4 pixel margin. In a 400 x 300 window the safe area is 4, 4, 392,
// 292. A target at y 20 to 44 has 16 pixels above it and 252 below, so the host is 4, 44, 392, 252
// and opens downwards. A target at 138 to 162 has 134 on each side, and the tie opens downwards.
// At 139 to 163 there are 135 above and 133 below, so it opens upwards. The anchor is the target's
// x and width, 5 high, against the host's edge.
TEST (PopupMenuPlacement, OpensTowardsTheLargerSideWithinTheMargin)
{
    struct Case
    {
        const char* what;
        int width, height;
        juce::Rectangle<int> target, hostBounds, anchor;
        Direction direction;
    };
    const Case cases[] = {
        { "upper half opens downwards", 400, 300, { 20, 20, 80, 24 }, { 4, 44, 392, 252 }, { 20, 44, 80, 5 }, Direction::downwards },
        { "lower half opens upwards", 400, 300, { 20, 250, 80, 24 }, { 4, 4, 392, 246 }, { 20, 245, 80, 5 }, Direction::upwards },
        { "exactly the middle opens downwards",
          400,
          300,
          { 20, 138, 80, 24 },
          { 4, 162, 392, 134 },
          { 20, 162, 80, 5 },
          Direction::downwards },
        { "one pixel below the middle opens upwards",
          400,
          300,
          { 20, 139, 80, 24 },
          { 4, 4, 392, 135 },
          { 20, 134, 80, 5 },
          Direction::upwards },
        { "too little room takes the whole safe area",
          400,
          100,
          { 20, 40, 80, 24 },
          { 4, 4, 392, 92 },
          { 20, 35, 80, 5 },
          Direction::upwards },
        { "a target taller than the window", 400, 300, { 20, -50, 80, 400 }, { 4, 4, 392, 292 }, { 20, 296, 80, 1 }, Direction::downwards },
        { "pulled in from the left", 400, 300, { -30, 10, 80, 24 }, { 4, 34, 392, 262 }, { 4, 34, 80, 5 }, Direction::downwards },
        { "pulled in from the bottom right", 400, 300, { 380, 280, 80, 24 }, { 4, 4, 392, 268 }, { 316, 267, 80, 5 }, Direction::upwards },
        { "a window of 8 pixels or less", 8, 6, { 0, 0, 8, 6 }, { 4, 4, 0, 0 }, { 4, 4, 1, 1 }, Direction::downwards },
    };

    for (const auto& c : cases)
    {
        // A new window is built for each case, so no host bounds carry over from the case before.
        MenuWindow w (c.width, c.height);
        auto& target = w.addTarget (c.target);
        w.addHost();

        // Width, item height and a must-be-visible item are set so the test can check which
        // options placement keeps and which it resets.
        const auto before = juce::PopupMenu::Options()
                                .withTargetComponent (target)
                                .withMinimumWidth (90)
                                .withStandardItemHeight (24)
                                .withItemThatMustBeVisible (2);
        const auto placed = placePopupMenu (before);

        EXPECT_EQ (placed.getParentComponent(), &w.host) << c.what;
        EXPECT_EQ (w.host.getBounds(), c.hostBounds) << c.what;
        // The placed target area is in screen coordinates and is compared in content units.
        EXPECT_EQ (w.localAreaOf (placed.getTargetScreenArea()), c.anchor) << c.what;
        EXPECT_EQ (placed.getPreferredPopupDirection(), c.direction) << c.what;
        // Placement always resets the must-be-visible item to 0, while width, item height and
        // target stay as given.
        EXPECT_EQ (placed.getItemThatMustBeVisible(), 0) << c.what;
        EXPECT_EQ (placed.getTargetComponent(), &target) << c.what;
        EXPECT_EQ (placed.getMinimumWidth(), 90) << c.what;
        EXPECT_EQ (placed.getStandardItemHeight(), 24) << c.what;
        // After placement the host must be the content's last child, so it sits over every target.
        EXPECT_EQ (w.content.getIndexOfChildComponent (&w.host), w.content.getNumChildComponents() - 1) << c.what;
    }
}

TEST (PopupMenuPlacement, WithoutATargetOrAHostTheOptionsComeBackUntouched)
{
    MenuWindow w (400, 300);
    auto& target = w.addTarget ({ 20, 250, 80, 24 });

    // With no host in the window, the options come back as given: no parent, the target's own
    // screen bounds, item 3 kept and the default downwards direction.
    const auto noHost = placePopupMenu (juce::PopupMenu::Options().withTargetComponent (target).withItemThatMustBeVisible (3));
    EXPECT_EQ (noHost.getParentComponent(), nullptr);
    EXPECT_EQ (noHost.getTargetScreenArea(), target.getScreenBounds());
    EXPECT_EQ (noHost.getItemThatMustBeVisible(), 3);
    EXPECT_EQ (noHost.getPreferredPopupDirection(), Direction::downwards);

    w.addHost();
    const auto area = juce::Rectangle<int> (300, 300, 10, 10);
    // Options with only a screen area and no target component are also left alone, and the host
    // stays empty.
    const auto noTarget = placePopupMenu (juce::PopupMenu::Options().withTargetScreenArea (area));
    EXPECT_EQ (noTarget.getParentComponent(), nullptr);
    EXPECT_EQ (noTarget.getTargetScreenArea(), area);
    EXPECT_TRUE (w.host.getBounds().isEmpty());
}

// The target sits inside a panel. With no host in the panel, the content's earlier host, first,
// wins and second stays empty. Once a host is added to the panel, that nearer host wins.
TEST (PopupMenuPlacement, TheNearestHostWinsAndTheFirstAtOneLevel)
{
    MenuWindow w (400, 300);
    juce::Component panel;
    w.content.addAndMakeVisible (panel);
    panel.setBounds (100, 100, 200, 150);
    juce::Component inPanel;
    panel.addAndMakeVisible (inPanel);
    inPanel.setBounds (10, 10, 40, 20);

    Host first, second, inner;
    w.content.addAndMakeVisible (first);
    w.content.addAndMakeVisible (second);

    EXPECT_EQ (placePopupMenu (juce::PopupMenu::Options().withTargetComponent (inPanel)).getParentComponent(), &first);
    EXPECT_TRUE (second.getBounds().isEmpty());

    panel.addAndMakeVisible (inner);
    EXPECT_EQ (placePopupMenu (juce::PopupMenu::Options().withTargetComponent (inPanel)).getParentComponent(), &inner);
    // The 200 x 150 panel has the safe area 4, 4, 192, 142. The target's bottom is at 30, which
    // leaves 116 below it, so the host opens downwards at 4, 30, 192, 116.
    EXPECT_EQ (inner.getBounds(), juce::Rectangle<int> (4, 30, 192, 116));
}

TEST (PopupMenuPlacement, RealMenusOpenInsideTheWindowAtEveryScale)
{
    for (const float scale : { 0.5f, 1.0f, 2.0f })
    {
        // The first target is in the upper half. The second is in the lower half. The third spans
        // 140 to 160, which ties at 136 pixels each side and so opens downwards.
        for (const auto& targetBounds :
             { juce::Rectangle<int> (20, 20, 80, 24), juce::Rectangle<int> (250, 260, 80, 24), juce::Rectangle<int> (200, 140, 60, 20) })
        {
            MenuWindow w (400, 300, scale);
            auto& target = w.addTarget (targetBounds);
            w.addHost();

            // The menu window is made and placed inside this call. Looked at before the message
            // loop runs: JUCE closes a menu soon when none of the process's windows has the
            // focus, which a parallel test on the same display may have taken.
            threeItems().showMenuAsync (placePopupMenu (juce::PopupMenu::Options().withTargetComponent (target)));

            auto* menu = openMenuWindowIn (w.host);
            ASSERT_NE (menu, nullptr) << "scale " << scale;
            const auto menuOnScreen = menu->getScreenBounds();
            const auto what = juce::String ("scale ") + juce::String (scale) + " target " + targetBounds.toString() + " menu "
                + menuOnScreen.toString();

            EXPECT_TRUE (w.window.getScreenBounds().contains (menuOnScreen)) << what;
            EXPECT_TRUE (w.host.getScreenBounds().contains (menuOnScreen)) << what;
            // Next to the control, not at the window's edge.
            EXPECT_NEAR (menuOnScreen.getX(), target.getScreenBounds().getX(), 6 * scale) << what;
            // Only targets whose top is below y 150 are expected to have their menu above them.
            if (targetBounds.getY() > 150)
                EXPECT_LE (menuOnScreen.getBottom(), target.getScreenBounds().getY()) << what;
            else
                EXPECT_GE (menuOnScreen.getY(), target.getScreenBounds().getBottom()) << what;
        }
    }
}
