// The host state block as a host hands it to setStateInformation when it opens a project or a
// preset. An input that starts with the block's magic number is handed over as it is; any other
// input is taken as the XML text and framed the way getStateInformation frames it, so that
// mutations of the text need not keep the length field right. The restored instance is played,
// and its state is written and read back as a host saving and reopening the project would; the
// written state must pass the reader's own checks and be written again unchanged.
#include "fuzz/FuzzSupport.h"

#include "engine/processor/HostStateBlock.h"

#include <cstring>

namespace
{
constexpr uint8_t blockMagic[] = { 0x56, 0x43, 0x32, 0x21 }; // 0x21324356, little-endian

juce::MemoryBlock frameAsStateBlock (const uint8_t* text, size_t size)
{
    juce::MemoryBlock block;
    const auto length = (juce::uint32) size + 1;
    const juce::uint8 header[8] = { blockMagic[0],
                                    blockMagic[1],
                                    blockMagic[2],
                                    blockMagic[3],
                                    (juce::uint8) length,
                                    (juce::uint8) (length >> 8),
                                    (juce::uint8) (length >> 16),
                                    (juce::uint8) (length >> 24) };
    block.append (header, sizeof (header));
    block.append (text, size);
    block.append ("", 1);
    return block;
}

// The XML text of a saved block, for the report of a failure.
juce::String savedText (const juce::MemoryBlock& block)
{
    if (block.getSize() <= 8)
        return "(no XML)";
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 8);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    DravoFuzz::usePrivateHome();
    DravoFuzz::sharedProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    DravoFuzz::restoreInitialState();
    auto& processor = DravoFuzz::sharedProcessor();

    if (size >= sizeof (blockMagic) && std::memcmp (data, blockMagic, sizeof (blockMagic)) == 0)
        processor.setStateInformation (data, (int) size);
    else
    {
        const auto block = frameAsStateBlock (data, size);
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    DravoFuzz::playFromStart (8);

    // A host saves what the instance writes and hands it back when the project opens again. Each
    // saved block is checked by the instance's own reader (JUCE's takes references to half a
    // character, which the instance's refuses). The first reload may still complete the state (a
    // pattern's note layers from its note mappings); after that a reload must change nothing that
    // a save writes, names included.
    juce::MemoryBlock saved;
    for (int save = 1; save <= 3; ++save)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        juce::String reason;
        if (Dravo::readHostStateElement (block.getData(), block.getSize(), reason) == nullptr)
            DravoFuzz::fail ("the instance wrote a state that its reader refuses", reason + "\n" + savedText (block));
        if (save == 3 && block != saved)
            DravoFuzz::fail ("a state read back saves differently", savedText (saved) + "\n" + savedText (block));
        processor.setStateInformation (block.getData(), (int) block.getSize());
        saved = std::move (block);
    }
    return 0;
}
