/*
 * Each press opens its own connection to the default display and looks up the key codes for the
 * key and any modifiers. It sends the whole chord through XTEST only when the extension and every
 * code are there, so no key is left half pressed. The connection is closed before returning.
 */
#include "DisplayKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace DisplayKeyboard
{
bool press (const char* keyName, bool withControl, bool withShift)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const KeyCode key = XKeysymToKeycode (display, XStringToKeysym (keyName));
    std::vector<KeyCode> held;
    if (withControl)
        held.push_back (XKeysymToKeycode (display, XK_Control_L));
    if (withShift)
        held.push_back (XKeysymToKeycode (display, XK_Shift_L));

    // A key code of 0 means the keyboard has no key for that symbol. Any such code, for the key or
    // for a modifier, cancels the whole press.
    bool available = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && key != 0;
    for (const auto code : held)
        available = available && code != 0;

    if (available)
    {
        // The modifiers go down first and come up last, as fingers do.
        for (const auto code : held)
            XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XTestFakeKeyEvent (display, key, False, CurrentTime);
        for (auto code = held.rbegin(); code != held.rend(); ++code)
            XTestFakeKeyEvent (display, *code, False, CurrentTime);
        // Waits until the server has handled every fake event, so they have taken effect by the
        // time press returns.
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace DisplayKeyboard
