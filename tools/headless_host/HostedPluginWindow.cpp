#include "HostedPluginWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

bool HostedPluginWindow::isDisplayAvailable()
{
    const auto* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    XCloseDisplay (display);
    return true;
}

HostedPluginWindow::HostedPluginWindow (juce::AudioPluginInstance& plugin)
{
    if (!isDisplayAvailable())
        return;

    editor.reset (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor->setTopLeftPosition (0, 0);
    editor->setVisible (true);
    pump (200);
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
    pump (300);
}

juce::Rectangle<int> HostedPluginWindow::getBounds() const { return editor != nullptr ? editor->getBounds() : juce::Rectangle<int>(); }

void HostedPluginWindow::pump (int milliseconds) { juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds); }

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
