#pragma once
// One registered tool and the tool list (numbered from 1). The record lives
// here, below the tools library, because the settings store persists it.
#include <string>
#include <vector>

namespace kelvane {

struct ToolEntry {
    std::string Name;
    std::string Application;
    std::string Parameter;
    std::string DefaultDirectory;
    std::string Operation;  // "open", "print" or "explore"

    bool operator==(const ToolEntry&) const = default;
};

using ToolList = std::vector<ToolEntry>;

}  // namespace kelvane
