#include "kit/midi_files/FileDropList.h"

namespace zavrok
{
namespace
{
void appendLittleEndian16 (juce::MemoryOutputStream& out, juce::uint32 unit)
{
    out.writeByte ((char) (unit & 0xff));
    out.writeByte ((char) ((unit >> 8) & 0xff));
}
} // namespace

juce::MemoryBlock buildFileDropList (const juce::String& fullPath)
{
    constexpr int headerSize = 20;
    juce::MemoryOutputStream out;
    out.writeInt (headerSize); // little-endian, as every writeInt: offset of the file list
    out.writeInt (0); // drop point x
    out.writeInt (0); // drop point y
    out.writeInt (0); // point not in a non-client area
    out.writeInt (1); // the list is UTF-16

    for (auto text = fullPath.getCharPointer(); ! text.isEmpty();)
    {
        const auto codePoint = (juce::uint32) text.getAndAdvance();
        if (codePoint >= 0x10000)
        {
            const auto offset = codePoint - 0x10000;
            appendLittleEndian16 (out, 0xd800 + (offset >> 10));
            appendLittleEndian16 (out, 0xdc00 + (offset & 0x3ff));
        }
        else
        {
            appendLittleEndian16 (out, codePoint);
        }
    }

    appendLittleEndian16 (out, 0); // end of the path
    appendLittleEndian16 (out, 0); // end of the list
    return out.getMemoryBlock();
}
} // namespace zavrok
