#pragma once

#include <juce_core/juce_core.h>

namespace zavrok
{
// The Windows clipboard's file-drop list (CF_HDROP, a DROPFILES header) naming one file, as the
// bytes of the global memory block: a 20-byte little-endian header {offset of the list 20,
// point 0, 0, not in a client area 0, wide 1}, the path in UTF-16LE (surrogate pairs beyond the
// Basic Multilingual Plane) with its terminating zero, and the list's terminating zero: the
// path's UTF-16 bytes + 24 in all. Pure, so that its layout is checked on every platform.
juce::MemoryBlock buildFileDropList (const juce::String& fullPath);
} // namespace zavrok
