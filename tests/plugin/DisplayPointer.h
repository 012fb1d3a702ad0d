#pragma once

// The display's own pointer, moved and pressed as a user's mouse is (the XTEST extension): the
// events reach whatever window lies under it, a hosted plug-in's view too. False when the display
// cannot be opened or has no XTEST.
namespace DisplayPointer
{
bool click (int screenX, int screenY, int button = 1);

// A user's click at their own pace: onto the point, a pause, the press, held for a while, the
// release (the pointer keeps still). Run it beside the window's message loop, as a user's hand
// runs beside a busy program.
bool clickAtUserPace (int screenX, int screenY, int pauseBeforeMs, int holdMs);
} // namespace DisplayPointer
