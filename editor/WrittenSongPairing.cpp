/*
 * Pairs items greedily, rule by rule, so the earlier rules claim their partners before the later
 * ones run.
 */
#include "editor/WrittenSongPairing.h"

#include <algorithm>

namespace WrittenSongPairing
{
std::vector<int> pairWithWritten (int count, int writtenCount, std::initializer_list<Rule> rules)
{
    // Negative counts give empty vectors.
    std::vector<int> partner ((size_t) std::max (count, 0), -1);
    std::vector<bool> taken ((size_t) std::max (writtenCount, 0), false);

    const auto pair = [&] (int item, int written) {
        partner[(size_t) item] = written;
        taken[(size_t) written] = true;
    };

    for (const auto& rule : rules)
        for (int item = 0; item < count; ++item)
        {
            if (partner[(size_t) item] >= 0)
                continue;
            // If a rule holds for both (1,0) and (1,1), item 1 takes written 1 when it is free.
            if (item < writtenCount && ! taken[(size_t) item] && rule (item, item))
            {
                pair (item, item);
                continue;
            }
            for (int written = 0; written < writtenCount; ++written)
                if (! taken[(size_t) written] && rule (item, written))
                {
                    pair (item, written);
                    break;
                }
        }
    return partner;
}
} // namespace WrittenSongPairing
