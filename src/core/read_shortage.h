#pragma once
// Where a reader that gives a value or nothing (a head's, a type's) leaves a
// failure that is the machine's, not the file's: descriptors or memory ran
// out while the file was opened or read. Nothing is no answer then; the one
// who asked fails the run instead of showing an empty field.
#include <optional>
#include <utility>

#include "core/result.h"

namespace kelvane {

class ReadShortage {
public:
    // Keeps the first failure that is the machine's (SystemCause::Resource).
    void Note(const Error& error) {
        if (error.Is(SystemCause::Resource) && !m_error) m_error = error;
    }
    // The failure kept, if any; none is kept afterwards.
    std::optional<Error> Take() { return std::exchange(m_error, std::nullopt); }

private:
    std::optional<Error> m_error;
};

}  // namespace kelvane
