#pragma once
// Work split into parts that may run side by side: the caller hands the
// part count and the body, and whoever runs them (the run's executor, or the
// caller alone) calls body(i) once for every i in 0 .. parts - 1 and returns
// when all are done. The body must be safe to call from several threads.
#include <cstddef>
#include <functional>

namespace kelvane {

using PartBody = std::function<void(std::size_t part)>;
using ParallelParts = std::function<void(std::size_t parts, const PartBody& body)>;

// Runs every part on the calling thread, in order: what an empty
// ParallelParts means.
inline void RunParts(const ParallelParts& parallel, std::size_t parts, const PartBody& body) {
    if (parallel) return parallel(parts, body);
    for (std::size_t i = 0; i < parts; ++i) body(i);
}

}  // namespace kelvane
