#include "DisplayKeyboard.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

namespace DisplayKeyboard
{
bool pressWithControl (char letter, bool shift)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    const KeyCode control = XKeysymToKeycode (display, XK_Control_L);
    const KeyCode shiftKey = XKeysymToKeycode (display, XK_Shift_L);
    const KeyCode key = XKeysymToKeycode (display, (KeySym) letter);
    const bool available
        = XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor) && control != 0 && key != 0 && (! shift || shiftKey != 0);
    if (available)
    {
        // The modifiers go down first and come up last, as fingers do.
        std::vector<KeyCode> held { control };
        if (shift)
            held.push_back (shiftKey);
        for (const auto code : held)
            XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, key, True, CurrentTime);
        XTestFakeKeyEvent (display, key, False, CurrentTime);
        for (auto code = held.rbegin(); code != held.rend(); ++code)
            XTestFakeKeyEvent (display, *code, False, CurrentTime);
        XSync (display, False);
    }
    XCloseDisplay (display);
    return available;
}
} // namespace DisplayKeyboard
