#include "kit/platform/Sha256.h"

#include <gtest/gtest.h>

#include <vector>

using zavrok::platform::sha256Hex;
using zavrok::platform::sha256HexPortable;

TEST (Sha256, KnownDigests)
{
    const juce::String emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    EXPECT_EQ (sha256Hex ("", 0), emptyDigest);
    // An empty file's memory block has no data at all (the sanitizer build of the fuzzers aborts
    // on a null pointer handed to memcpy).
    EXPECT_EQ (sha256Hex (juce::MemoryBlock().getData(), 0), emptyDigest);
    EXPECT_EQ (sha256HexPortable (nullptr, 0), emptyDigest);
    EXPECT_EQ (sha256Hex ("abc", 3), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const char* twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ (sha256Hex (twoBlocks, std::strlen (twoBlocks)), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Every length up to five blocks (so every way the padding falls: in the last block, or spilling
// into one of its own) and a text of a megabyte and a few bytes, against JUCE's digest.
TEST (Sha256, AgreesWithJuceAtEveryPaddingBoundary)
{
    juce::Random random (20240611);
    std::vector<unsigned char> bytes (1024 * 1024 + 37);
    for (auto& b : bytes)
        b = (unsigned char) random.nextInt (256);

    for (size_t length = 0; length <= 5 * 64; ++length)
        ASSERT_EQ (sha256Hex (bytes.data(), length), sha256HexPortable (bytes.data(), length)) << length << " bytes";

    EXPECT_EQ (sha256Hex (bytes.data(), bytes.size()), sha256HexPortable (bytes.data(), bytes.size()));
    EXPECT_EQ (sha256Hex (bytes.data() + 1, bytes.size() - 1), sha256HexPortable (bytes.data() + 1, bytes.size() - 1))
        << "input that is not aligned";
}
