#pragma once

// The display's own pointer, moved and pressed as a user's mouse is (the XTEST extension): the
// events reach whatever window lies under it, a hosted plug-in's view too. False when the display
// cannot be opened or has no XTEST.
namespace DisplayPointer
{
bool click (int screenX, int screenY, int button = 1);
}
