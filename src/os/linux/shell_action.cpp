#include "os/shell_action.h"

#include "core/ascii.h"
#include "os/process.h"
#include "os/process_environment.h"
#include "os/whole_file.h"

namespace kelvane {

namespace {

// "https://...", "mailto:..." and the like go to the desktop as they are.
bool IsAddress(const std::string& target) {
    size_t colon = target.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                  (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!ok) return false;
    }
    return target.compare(colon, 3, "://") == 0 ||
           EqualsIgnoringAsciiCase(target.substr(0, colon), "mailto");
}

bool Spawn(const std::string& program, std::vector<std::string> arguments,
           const std::string& folder) {
    return os::SpawnDetached({program, std::move(arguments), folder}).ok();
}

// A desktop helper (xdg-open, lp): its exit status tells whether the target
// could be opened, and the request may want to hear of a failure.
bool SpawnHelper(const char* helper, const std::string& target, const ShellRequest& request) {
    os::SpawnRequest spawn{helper, {target}, request.folder};
    if (request.onOpenerFailed)
        spawn.onExit = [failed = request.onOpenerFailed](int status) {
            if (status != 0) failed();
        };
    return os::SpawnDetached(spawn).ok();
}

}  // namespace

bool SystemShellAction::Execute(const ShellRequest& request) {
    const std::string verb = request.operation.empty() ? "open" : AsciiToLower(request.operation);
    const std::string& file = request.file;
    if (file.empty()) return false;
    if (verb == "open" && IsAddress(file)) return SpawnHelper("xdg-open", file, request);

    // A path (absolute, so that the working folder does not change what it
    // names, and so that it can never be read as an option of a helper).
    std::string path = file;
    if (path.front() != '/') path = os::CurrentFolder() + "/" + path;
    const os::PathKind kind = os::GetPathKind(path);
    const bool bareName = file.find('/') == std::string::npos;

    if (verb == "open") {
        if (kind == os::PathKind::Missing) {
            // A bare program name is looked up on PATH.
            if (request.asDocument || !bareName || !os::CanExecute(file)) return false;
            return Spawn(file, request.arguments, request.folder);
        }
        if (!request.asDocument && kind == os::PathKind::File && os::CanExecute(path))
            return Spawn(path, request.arguments, request.folder);
        // FIXME: a document type without a handler is reported by xdg-open's
        // exit status only, which only onOpenerFailed hears; the tools do
        // not ask for it yet, so they give no message then.
        return SpawnHelper("xdg-open", path, request);
    }
    if (verb == "explore") {
        if (kind != os::PathKind::Folder) return false;
        return SpawnHelper("xdg-open", path, request);
    }
    if (verb == "print") {
        if (kind != os::PathKind::File) return false;
        return SpawnHelper("lp", path, request);
    }
    return false;  // a verb the target does not take
}

}  // namespace kelvane
