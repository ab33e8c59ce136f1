#include "os/shell_action.h"

// The shell headers need the types of windows.h first.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on
#include "core/ascii.h"
#include "os/windows/wide_path.h"
#include "text/command_line_words.h"

namespace kelvane {

// The shell's own verbs on the target: ShellExecuteExW opens documents with
// their program, folders in Explorer, addresses in the browser.
bool SystemShellAction::Execute(const ShellRequest& request) {
    if (request.file.empty()) return false;
    const std::string verb = request.operation.empty() ? "open" : AsciiToLower(request.operation);
    std::string parameters;
    for (const std::string& a : request.arguments) {
        if (!parameters.empty()) parameters += ' ';
        parameters += text::QuoteCommandLineWord(a);
    }
    const std::wstring wideVerb = os::windows::Wide(verb), file = os::windows::Wide(request.file),
                       wideParameters = os::windows::Wide(parameters),
                       folder = os::windows::Wide(request.folder);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = wideVerb.c_str();
    info.lpFile = file.c_str();
    info.lpParameters = request.asDocument || parameters.empty() ? nullptr : wideParameters.c_str();
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ::ShellExecuteExW(&info) != FALSE;
}

}  // namespace kelvane
