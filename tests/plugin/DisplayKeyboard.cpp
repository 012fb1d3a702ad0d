#include "DisplayKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace DisplayKeyboard
{
bool press (const char* keyName, bool withControl)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const auto key = XKeysymToKeycode (display, XStringToKeysym (keyName));
    const auto control = XKeysymToKeycode (display, XK_Control_L);
    const bool available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && key != 0 && control != 0;
    if (available)
    {
        if (withControl)
            XTestFakeKeyEvent (display, control, True, CurrentTime);
        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XTestFakeKeyEvent (display, key, False, CurrentTime);
        if (withControl)
            XTestFakeKeyEvent (display, control, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace DisplayKeyboard
