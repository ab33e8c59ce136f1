#pragma once
// The document targets' check that what a reader made stays within the
// budget for the input's size: the memory its values take, and the time it
// took. Either one over its budget aborts, so that the fuzzer keeps the
// input as a finding.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "formats/document_properties.h"
#include "heads/office_heads.h"

namespace kelvane::fuzz {

// The bytes the values hold: each value's record, its text and elements.
inline std::size_t YieldOf(const formats::PropertyValue& v) {
    std::size_t n = sizeof v + v.text.size();
    for (const auto& e : v.elements) n += YieldOf(e);
    return n;
}

inline std::size_t YieldOf(const formats::DocumentProperties& doc) {
    std::size_t n = 0;
    for (const auto& f : doc.fields)
        if (f) n += YieldOf(*f);
    for (const auto& c : doc.customProperties)
        n += sizeof c + (c.name ? c.name->size() : 0) + YieldOf(c.value);
    return n;
}

// Time a reader may take: far more than it needs, far less than a hang.
class Stopwatch {
public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

inline void Over(const char* what, double got, double budget) {
    std::fprintf(stderr, "over budget: %s %.0f > %.0f\n", what, got, budget);
    std::abort();
}

// Renders every value as the Office heads do, then checks the yield
// against `bytes` and the time since `clock` started against one second
// plus one per MiB of input (sanitizers included).
inline void CheckBudget(const formats::DocumentProperties& doc, std::size_t bytes,
                        std::size_t inputSize, const Stopwatch& clock) {
    for (const auto& f : doc.fields)
        if (f) (void)PropertyValueText(*f);
    for (const auto& c : doc.customProperties) (void)PropertyValueText(c.value);
    if (const std::size_t yield = YieldOf(doc); yield > bytes)
        Over("bytes yielded", double(yield), double(bytes));
    const double seconds = 1.0 + double(inputSize) / (1 << 20);
    if (clock.Seconds() > seconds) Over("seconds", clock.Seconds(), seconds);
}

// What a compound document may yield: each of its two property set streams
// (at most the input) a few times its size and a bounded count of values.
inline std::size_t CompoundBudget(std::size_t inputSize) {
    return 2 * (64 * 1024 + 4 * inputSize + (1u << 14) * (sizeof(formats::PropertyValue) + 64));
}

// What a package may yield: its parts inflate to at most 16 MiB each (and at
// most deflate's ratio), and their elements are capped.
inline std::size_t PackageBudget(std::size_t inputSize) {
    const std::size_t inflated = 1032 * inputSize + 64 * 1024;
    const std::size_t text = 3 * std::min<std::size_t>(inflated, 16u << 20);
    return text + 100000 * (sizeof(formats::CustomProperty) + 64);
}

}  // namespace kelvane::fuzz
