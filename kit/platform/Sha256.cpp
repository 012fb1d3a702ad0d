/*
 * Computes SHA-256 as lower-case hex. The processor is checked once per process, and the path with
 * the x86 SHA extensions is taken when it reports them; otherwise JUCE's portable SHA256 is used.
 * The fast path compresses the whole blocks straight from the caller's buffer, then pads the
 * remainder in a local tail of one or two blocks and compresses that. Both paths start from the
 * standard's initial state, and nonNull lets an empty input given as a null pointer reach either
 * one.
 */
#include "kit/platform/Sha256.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define ZAVROK_SHA256_X86 1
#else
#define ZAVROK_SHA256_X86 0
#endif

namespace zavrok::platform
{
namespace
{
constexpr size_t blockBytes = 64;

constexpr std::uint32_t initialState[8]
    = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };

// The standard's round constants, aligned to 16 bytes because compressBlocks reads four of them at
// a time with an aligned load.
alignas (16) constexpr std::uint32_t roundConstants[64]
    = { 0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be,
        0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa,
        0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85,
        0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3,
        0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f,
        0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2 };

#if ZAVROK_SHA256_X86
bool processorHasShaInstructions()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid (1, &a, &b, &c, &d) == 0)
        return false;
    // CPUID leaf 1 reports SSSE3 and SSE4.1 in ECX bits 9 and 19, and leaf 7 subleaf 0 reports the
    // SHA extensions in EBX bit 29. compressBlocks' target needs all three.
    const bool ssse3 = (c & (1u << 9)) != 0, sse41 = (c & (1u << 19)) != 0;
    if (__get_cpuid_count (7, 0, &a, &b, &c, &d) == 0)
        return false;
    const bool sha = (b & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// The compression of whole blocks with the SHA extensions. The state is kept as the instructions
// want it (ABEF and CDGH); each group of four rounds takes the next four message words, made from
// the previous sixteen by the message instructions.
__attribute__ ((target ("sha,sse4.1,ssse3"))) void compressBlocks (std::uint32_t state[8], const std::uint8_t* data, size_t blocks)
{
    // This shuffle mask reverses the bytes inside each 32-bit word, because SHA-256 reads its
    // message words big-endian.
    const __m128i byteSwap = _mm_set_epi64x (0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);

    __m128i cdab = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&state[0])), 0xB1);
    __m128i efgh = _mm_shuffle_epi32 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (&state[4])), 0x1B);
    __m128i abef = _mm_alignr_epi8 (cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16 (efgh, cdab, 0xF0);

    for (; blocks > 0; --blocks, data += blockBytes)
    {
        const __m128i abefBefore = abef, cdghBefore = cdgh;
        __m128i words[4];
        for (int i = 0; i < 4; ++i)
            words[i] = _mm_shuffle_epi8 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (data + 16 * i)), byteSwap);

        // Sixteen groups of four rounds make the 64 rounds. words works as a ring of the last
        // sixteen message words, so group 4 replaces group 0's words with words 16 to 19.
        for (int group = 0; group < 16; ++group)
        {
            __m128i& next = words[group & 3]; // holds the words of group - 4 until replaced
            if (group >= 4)
            {
                const __m128i& minus3 = words[(group - 3) & 3];
                const __m128i& minus2 = words[(group - 2) & 3];
                const __m128i& minus1 = words[(group - 1) & 3];
                const __m128i partial = _mm_add_epi32 (_mm_sha256msg1_epu32 (next, minus3), _mm_alignr_epi8 (minus1, minus2, 4));
                next = _mm_sha256msg2_epu32 (partial, minus1);
            }

            __m128i message = _mm_add_epi32 (next, _mm_load_si128 (reinterpret_cast<const __m128i*> (&roundConstants[4 * group])));
            // Each sha256rnds2 runs two rounds on the low two words of message, and the shuffle
            // then moves the upper two down for the next pair.
            cdgh = _mm_sha256rnds2_epu32 (cdgh, abef, message);
            message = _mm_shuffle_epi32 (message, 0x0E);
            abef = _mm_sha256rnds2_epu32 (abef, cdgh, message);
        }

        // After each block's 64 rounds, the state from before that block is added back in.
        abef = _mm_add_epi32 (abef, abefBefore);
        cdgh = _mm_add_epi32 (cdgh, cdghBefore);
    }

    // These steps undo the opening packing, so that state holds A to H in plain order again.
    const __m128i feba = _mm_shuffle_epi32 (abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32 (cdgh, 0xB1);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (&state[0]), _mm_blend_epi16 (feba, dchg, 0xF0));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (&state[4]), _mm_alignr_epi8 (dchg, feba, 8));
}

juce::String sha256WithShaInstructions (const std::uint8_t* bytes, size_t numBytes)
{
    std::uint32_t state[8];
    std::memcpy (state, initialState, sizeof (state));

    const size_t wholeBlocks = numBytes / blockBytes;
    compressBlocks (state, bytes, wholeBlocks);

    // The rest, the 0x80 byte, zeros and the length in bits (big-endian): one or two blocks.
    std::uint8_t tail[2 * blockBytes] = {};
    const size_t rest = numBytes - wholeBlocks * blockBytes;
    std::memcpy (tail, bytes + wholeBlocks * blockBytes, rest);
    tail[rest] = 0x80;
    // The 0x80 byte and the eight length bytes must follow the rest. With 55 bytes left over they
    // fit one block (55+1+8=64); with 56, a second block is needed.
    const size_t tailBlocks = rest + 1 + 8 <= blockBytes ? 1 : 2;
    const auto bitCount = (std::uint64_t) numBytes * 8;
    for (int i = 0; i < 8; ++i)
        tail[tailBlocks * blockBytes - 1 - (size_t) i] = (std::uint8_t) (bitCount >> (8 * i));
    compressBlocks (state, tail, tailBlocks);

    static constexpr char hexDigits[] = "0123456789abcdef";
    char hex[64];
    for (int i = 0; i < 32; ++i)
    {
        // Each state word gives four bytes, most significant first: byte i comes from word i/4,
        // shifted by 24, 16, 8 or 0.
        const auto byte = (std::uint8_t) (state[i / 4] >> (24 - 8 * (i % 4)));
        hex[2 * i] = hexDigits[byte >> 4];
        hex[2 * i + 1] = hexDigits[byte & 0x0f];
    }
    return juce::String (hex, 64);
}
#endif
} // namespace

namespace
{
// An empty file's bytes may come as a null pointer, which memcpy must not be handed even for no
// bytes; an empty input reads from here instead.
const void* nonNull (const void* data, size_t numBytes)
{
    static const std::uint8_t nothing = 0;
    return numBytes == 0 ? &nothing : data;
}
} // namespace

juce::String sha256HexPortable (const void* data, size_t numBytes)
{
    return juce::SHA256 (nonNull (data, numBytes), numBytes).toHexString().toLowerCase();
}

juce::String sha256Hex (const void* data, size_t numBytes)
{
    data = nonNull (data, numBytes);
#if ZAVROK_SHA256_X86
    // The processor check runs on the first call only; the function-local static is initialised
    // once, even when threads race.
    static const bool hasShaInstructions = processorHasShaInstructions();
    if (hasShaInstructions)
        return sha256WithShaInstructions (static_cast<const std::uint8_t*> (data), numBytes);
#endif
    return sha256HexPortable (data, numBytes);
}
} // namespace zavrok::platform
