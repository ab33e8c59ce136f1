#include "os/process_environment.h"

// The shell headers need the types of windows.h first.
// clang-format off
#include <windows.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on
#include <cstdlib>

#include "os/windows/wide_path.h"

namespace kelvane::os {
namespace {

std::atomic<bool>* g_cancel = nullptr;
std::atomic<int> g_interrupts{0};

BOOL WINAPI OnControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
            // The first asks the run to stop and keep its rows; a second
            // ends the process at once.
            if (g_interrupts.fetch_add(1) > 0) ::ExitProcess(130);
            if (g_cancel) g_cancel->store(true);
            return TRUE;
        default:
            return FALSE;
    }
}

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(which), &mode) != 0;
}

std::string FolderOf(std::string path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos) return ".";
    if (cut == 2 && path[1] == ':') return path.substr(0, 3);
    return path.substr(0, cut);
}

}  // namespace

// Handles Windows gives a program without a console are invalid, not
// taken by the next file opened: nothing to fill in.
void OpenMissingStandardDescriptors() {}

void IgnoreWriteSignals() {}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** words = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!words) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) out.push_back(windows::Narrow(words[i]));
    ::LocalFree(words);
    return out;
}

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return windows::Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string ExecutableFolder(const char* argv0) {
    std::string path = ExecutablePath();
    if (path.empty() && argv0) path = argv0;
    return FolderOf(path);
}

bool StdinIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool StderrIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

int StderrColumns() {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

// The console program has no window to show.
bool DisplayAvailable() { return false; }

void CancelOnInterrupt(std::atomic<bool>& flag) {
    g_cancel = &flag;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

std::string CurrentFolder() {
    const DWORD n = ::GetCurrentDirectoryW(0, nullptr);
    if (n == 0) return {};
    std::wstring path(n, L'\0');
    const DWORD got = ::GetCurrentDirectoryW(n, path.data());
    path.resize(got);
    return windows::Narrow(path);
}

namespace {

// A known folder of the user's, or the variable that names it.
std::string KnownFolder(const KNOWNFOLDERID& id, const char* variable) {
    wchar_t* path = nullptr;
    std::string out;
    if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) out = windows::Narrow(path);
    ::CoTaskMemFree(path);
    if (out.empty())
        if (const char* value = std::getenv(variable)) out = value;
    return out;
}

}  // namespace

// Settings roam with the user (%APPDATA%); the cache stays on this machine
// (%LOCALAPPDATA%).
std::string UserConfigFolder() { return KnownFolder(FOLDERID_RoamingAppData, "APPDATA"); }
std::string UserCacheFolder() { return KnownFolder(FOLDERID_LocalAppData, "LOCALAPPDATA"); }

}  // namespace kelvane::os
