#pragma once

// The display's own keyboard, pressed as a user's is (the XTEST extension): the key goes to the
// window holding the display's input focus, a hosted plug-in's view after a click into it. False
// when the display cannot be opened, has no XTEST or no key for the name.
namespace DisplayKeyboard
{
// keyName: an X key symbol name ("z", "Return"); Control and Shift are held around it when asked.
bool press (const char* keyName, bool withControl = false, bool withShift = false);
} // namespace DisplayKeyboard
