#pragma once
// Reordering a sequence by a permutation without a second copy of it.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kelvane {

// Position k of the sequence at first gets the item that was at
// first[order[k]]; order is a permutation of 0 .. order.size() - 1 and is
// used up. Each cycle is followed once, one item held aside at a time.
template <class RandomIt>
void PermuteInPlace(RandomIt first, std::vector<uint32_t>& order) {
    for (std::size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;  // in place, or its cycle done
        auto held = std::move(first[start]);
        std::size_t k = start;
        for (;;) {
            const std::size_t from = order[k];
            order[k] = uint32_t(k);
            if (from == start) {
                first[k] = std::move(held);
                break;
            }
            first[k] = std::move(first[from]);
            k = from;
        }
    }
}

}  // namespace kelvane
