#pragma once
// How GoogleTest prints JUCE's strings, string lists and files in a failure: as quoted text and as
// the full path, not as the bytes of the object. Found by argument-dependent lookup, so any test
// that includes this header (the temporary home and the window support do) prints them so.
#include <juce_core/juce_core.h>

#include <ostream>

namespace juce
{
inline void PrintTo (const String& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo (const File& file, std::ostream* out) { *out << file.getFullPathName().toStdString(); }
inline void PrintTo (const StringArray& texts, std::ostream* out)
{
    *out << "{";
    for (int i = 0; i < texts.size(); ++i)
        *out << (i == 0 ? " " : ", ") << '"' << texts[i].toStdString() << '"';
    *out << (texts.isEmpty() ? "}" : " }");
}
} // namespace juce
