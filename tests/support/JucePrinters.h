#pragma once
// How GoogleTest prints JUCE's strings and files in a failure: as quoted text and as the full path,
// not as the bytes of the object. Found by argument-dependent lookup, so any test that includes
// this header (the temporary home and the window support do) prints them so.
#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
inline void PrintTo (const String& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo (const File& file, std::ostream* out) { *out << file.getFullPathName().toStdString(); }
} // namespace juce
