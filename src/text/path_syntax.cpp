#include "text/path_syntax.h"

namespace kelvane::text {
namespace {

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool HasDrive(std::string_view path) {
    return path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':';
}

}  // namespace

std::size_t PathRootLength(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path[0] == '/' ? 1 : 0;
    if (HasDrive(path)) return path.size() >= 3 && IsPathSeparator(path[2], style) ? 3 : 2;
    if (path.size() >= 2 && IsPathSeparator(path[0], style) && IsPathSeparator(path[1], style)) {
        // "\\server\share\": two names after the two separators.
        std::size_t at = 2;
        for (int names = 0; names < 2; ++names) {
            while (at < path.size() && !IsPathSeparator(path[at], style)) ++at;
            if (at == path.size()) return at;
            if (names == 0) ++at;
        }
        return at + 1;
    }
    return !path.empty() && IsPathSeparator(path[0], style) ? 1 : 0;
}

bool IsAbsolutePath(std::string_view path, PathStyle style) {
    if (style == PathStyle::Posix) return !path.empty() && path[0] == '/';
    if (HasDrive(path)) return path.size() >= 3 && IsPathSeparator(path[2], style);
    return path.size() >= 2 && IsPathSeparator(path[0], style) && IsPathSeparator(path[1], style);
}

std::size_t FirstPathSeparator(std::string_view path, PathStyle style) {
    return style == PathStyle::Windows ? path.find_first_of("\\/") : path.find('/');
}

std::size_t LastPathSeparator(std::string_view path, PathStyle style) {
    return style == PathStyle::Windows ? path.find_last_of("\\/") : path.rfind('/');
}

bool EndsWithPathSeparator(std::string_view path, PathStyle style) {
    return !path.empty() && IsPathSeparator(path.back(), style);
}

std::string WithFinalSeparator(std::string_view path, PathStyle style) {
    std::string out(path);
    if (!out.empty() && !IsPathSeparator(out.back(), style)) out += PathSeparator(style);
    return out;
}

std::string WithoutFinalSeparator(std::string_view path, PathStyle style) {
    if (!EndsWithPathSeparator(path, style) || path.size() <= PathRootLength(path, style))
        return std::string(path);
    return std::string(path.substr(0, path.size() - 1));
}

std::string DriveOfPath(std::string_view path, PathStyle style) {
    if (style == PathStyle::Windows && HasDrive(path)) return std::string(path.substr(0, 2));
    return {};
}

}  // namespace kelvane::text
