// A program for the tool check under Wine: writes each argument it was
// given, as the C runtime split its command line, one a line (UTF-8) into
// the file that KELVANE_ARGS_OUT names.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int wmain(int argc, wchar_t** argv) {
    const wchar_t* out = _wgetenv(L"KELVANE_ARGS_OUT");
    if (!out) return 2;
    std::string text;
    for (int i = 1; i < argc; ++i) {
        const int n = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string word(std::size_t(n > 0 ? n - 1 : 0), '\0');
        if (n > 1) ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, word.data(), n, nullptr, nullptr);
        text += word + "\n";
    }
    // Written whole, then renamed: the check never reads half of it.
    const std::wstring part = std::wstring(out) + L".part";
    FILE* f = _wfopen(part.c_str(), L"wb");
    if (!f) return 1;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return ::MoveFileExW(part.c_str(), out, MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
}
