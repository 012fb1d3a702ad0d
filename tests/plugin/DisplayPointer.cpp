/*
 * Drives the display's pointer through XTEST, with each call opening and closing a connection of
 * its own. click sends the motion, press and release back to back and syncs once. clickAtUserPace
 * always uses button 1 and syncs after each step, so every event reaches the server before its
 * pause starts and the pauses fall between events on the display.
 */
#include "DisplayPointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <thread>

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
        // The button number is cast to unsigned as XTEST takes it; the default of 1 is the first
        // button.
        XTestFakeButtonEvent (display, (unsigned int) button, True, CurrentTime);
        XTestFakeButtonEvent (display, (unsigned int) button, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}

bool clickAtUserPace (int screenX, int screenY, int pauseBeforeMs, int holdMs)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const bool available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor);
    if (available)
    {
        // Screen -1 moves the pointer on the current screen.
        XTestFakeMotionEvent (display, -1, screenX, screenY, CurrentTime);
        XSync (display, False);
        // Sleeps on the calling thread, so the caller's own loop is held up for pauseBeforeMs and
        // then holdMs.
        std::this_thread::sleep_for (std::chrono::milliseconds (pauseBeforeMs));
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XSync (display, False);
        std::this_thread::sleep_for (std::chrono::milliseconds (holdMs));
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace DisplayPointer
