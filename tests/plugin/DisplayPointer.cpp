#include "DisplayPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace DisplayPointer
{
bool click (int screenX, int screenY, int button)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    if (available)
    {
        // Onto the point first, so that the view sees the pointer enter before the press.
        XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
        XTestFakeButtonEvent (display, (unsigned int) button, True, CurrentTime);
        XTestFakeButtonEvent (display, (unsigned int) button, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace DisplayPointer
