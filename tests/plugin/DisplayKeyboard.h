#pragma once

// The display's own keyboard, pressed as a user's is (the XTEST extension): the keys reach the
// window that has the display's keyboard focus, a hosted plug-in's view too. False when the
// display cannot be opened, has no XTEST or no key for the character.
namespace DisplayKeyboard
{
// Presses and releases one letter key, with Ctrl and optionally Shift held around it.
bool pressWithControl (char letter, bool shift = false);
} // namespace DisplayKeyboard
