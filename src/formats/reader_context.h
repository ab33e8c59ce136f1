#pragma once
// What a reader of documents gets from its caller besides the bytes.
#include <atomic>

#include "core/result.h"
#include "text/code_page_decoder.h"

namespace kelvane::formats {

struct ReaderContext {
    // Strings stored in a Windows code page go through it.
    const text::CodePageDecoder& decoder;
    // Set when the run is being cancelled: the reader stops at its next loop
    // and fails. May be null.
    const std::atomic<bool>* cancel = nullptr;

    bool Cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }
};

// The failure of a reader that was told to stop.
inline Error CancelledError() { return LimitError("stopped: the run was cancelled"); }

}  // namespace kelvane::formats
