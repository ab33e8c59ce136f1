#include "os/process.h"

#include "os/windows/wide_path.h"
#include "text/command_line_words.h"

namespace kelvane::os {

bool CanExecute(const std::string& program) {
    if (program.empty()) return false;
    const std::wstring wide = windows::Wide(program);
    wchar_t found[MAX_PATH + 1];
    // The search a started program gets: its folder, the current one, PATH,
    // with ".exe" where the name has no extension.
    if (::SearchPathW(nullptr, wide.c_str(), L".exe", MAX_PATH + 1, found, nullptr) == 0)
        return false;
    const DWORD a = ::GetFileAttributesW(found);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The child runs on its own: no handle of it is kept, none of ours is
// inherited, and it gets no console input.
Result<int> SpawnDetached(const SpawnRequest& request, const ThreadStarter& /*startWaiter*/) {
    if (request.program.empty()) return windows::ErrorFromCode(ERROR_FILE_NOT_FOUND);
    std::wstring line = windows::Wide(text::JoinCommandLine(request.program, request.arguments));
    const std::wstring folder = windows::Wide(request.workingFolder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                          CREATE_UNICODE_ENVIRONMENT | CREATE_NEW_PROCESS_GROUP, nullptr,
                          folder.empty() ? nullptr : folder.c_str(), &startup, &started))
        return windows::LastWin32Error();
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return int(started.dwProcessId);
}

}  // namespace kelvane::os
