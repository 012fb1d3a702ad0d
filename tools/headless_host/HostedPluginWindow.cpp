#include "HostedPluginWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
// Xlib's default handler ends the process on any error. A plug-in's window lives in its own copy of
// JUCE, which installs no handler when it is not an application, and may still ask about a window
// the host has just closed: a DAW keeps such errors to a line in its log, and so does this host.
int reportXError (Display* display, XErrorEvent* error)
{
    char text[256] = {};
    XGetErrorText (display, error->error_code, text, (int) sizeof (text));
    std::fprintf (stderr, "X error ignored: %s (request %d)\n", text, (int) error->request_code);
    return 0;
}
} // namespace

bool HostedPluginWindow::isDisplayAvailable()
{
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    static std::once_flag handlerSet;
    std::call_once (handlerSet, [] { XSetErrorHandler (reportXError); });

    XCloseDisplay (display);
    return true;
}

HostedPluginWindow::HostedPluginWindow (juce::AudioPluginInstance& plugin)
{
    if (! isDisplayAvailable())
        return;

    editor.reset (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    captureWhen (showsADrawing);
}

HostedPluginWindow::~HostedPluginWindow()
{
    if (editor == nullptr)
        return;

    editor->setVisible (false);
    editor.reset();
    pump (20);
}

void HostedPluginWindow::setSize (int width, int height)
{
    if (editor == nullptr)
        return;

    editor->setSize (width, height);
    const auto size = editor->getBounds();
    captureWhen ([size] (const juce::Image& picture) { return picture.getBounds() == size.withZeroOrigin() && showsADrawing (picture); });
}

juce::Rectangle<int> HostedPluginWindow::getBounds() const { return editor != nullptr ? editor->getBounds() : juce::Rectangle<int>(); }

void HostedPluginWindow::pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

namespace
{
struct ProbeTimer final : juce::Timer
{
    void timerCallback() override { ++calls; }
    int calls = 0;
};

// Runs the message loop until a probe timer has called back twice, or the time is up. The host
// runs the plug-in's timers (its repaints among them) as timers of its own, all from one queue in
// the order they come due: a probe with a longer period than theirs comes due after each of them.
// A loaded machine runs them late, so a look after a fixed time may find nothing painted yet.
void pumpTimerRounds (juce::uint32 giveUpAt)
{
    ProbeTimer probe;
    probe.startTimer (50);
    while (probe.calls < 2 && (juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) < 0)
        HostedPluginWindow::pump (5);
}
} // namespace

juce::Image HostedPluginWindow::captureWhen (const std::function<bool (const juce::Image&)>& ready, int maxMilliseconds) const
{
    const auto giveUpAt = juce::Time::getMillisecondCounter() + (juce::uint32) maxMilliseconds;
    for (;;)
    {
        pumpTimerRounds (giveUpAt);
        auto picture = capture();
        if (! picture.isValid() || ready (picture) || (juce::int32) (juce::Time::getMillisecondCounter() - giveUpAt) >= 0)
            return picture;
    }
}

juce::Image HostedPluginWindow::captureSettled() const
{
    juce::Image previous;
    return captureWhen ([&previous] (const juce::Image& picture) {
        const bool settled = showsADrawing (picture) && samePicture (previous, picture);
        previous = picture.createCopy();
        return settled;
    });
}

bool HostedPluginWindow::samePicture (const juce::Image& a, const juce::Image& b)
{
    if (! a.isValid() || ! b.isValid() || a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

bool HostedPluginWindow::showsADrawing (const juce::Image& picture)
{
    if (! picture.isValid())
        return false;

    const auto first = picture.getPixelAt (0, 0);
    for (int y = 0; y < picture.getHeight(); y += 7)
        for (int x = 0; x < picture.getWidth(); x += 7)
            if (picture.getPixelAt (x, y) != first)
                return true;
    return false;
}

juce::Image HostedPluginWindow::capture() const
{
    if (editor == nullptr || editor->getPeer() == nullptr)
        return {};

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto window = (::Window) (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    XSync (display, False);

    juce::Image picture;
    XWindowAttributes attributes {};
    if (XGetWindowAttributes (display, window, &attributes) != 0 && attributes.width > 0 && attributes.height > 0)
    {
        // The window's contents with its children, the plug-in's embedded view among them.
        if (auto* image = XGetImage (display, window, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            picture = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            const juce::Image::BitmapData pixels (picture, juce::Image::BitmapData::writeOnly);
            const auto channel = [] (unsigned long pixel, unsigned long mask) {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return (juce::uint8) (mask == 0 ? 0 : ((pixel >> shift) & mask) * 255 / mask);
            };

            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                {
                    const auto pixel = XGetPixel (image, x, y);
                    pixels.setPixelColour (x, y,
                                           juce::Colour (channel (pixel, image->red_mask), channel (pixel, image->green_mask),
                                                         channel (pixel, image->blue_mask)));
                }

            XDestroyImage (image);
        }
    }

    XCloseDisplay (display);
    return picture;
}
