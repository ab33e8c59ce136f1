#pragma once
// The program with its main window: start-up from showing the window on,
// the event loop, and shutdown when the window closes.
#include <functional>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "settings/tool_entry.h"

namespace kelvane::ui {

struct WindowedProgram {
    AppState& state;
    ToolList& tools;
    bool& toolsChanged;
    std::function<void()> shutdown;  // the shutdown steps, run once when the window closes
};

// Shows the main window, carries out the command line (closing again at
// once with AutoMode) and runs until the window closes. The exit status is
// ExitStatus of the state.
int RunWindowedProgram(int& argc, char** argv, WindowedProgram program,
                       const std::vector<std::string>& tokens);

}  // namespace kelvane::ui
