#pragma once
// The registered tool as the dialogs edit it.
#include <string>

namespace kelvane::ui {

// FIXME: becomes the tools layer's ToolEntry once that lands.
struct ToolEntry {
    std::string Name;
    std::string Application;
    std::string Parameter;
    std::string DefaultDirectory;
    std::string Operation;
};

}  // namespace kelvane::ui
