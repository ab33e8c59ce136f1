#pragma once

// How a path is written: on Linux "/" alone separates names and a path is
// absolute when it begins with one; on Windows "\" and "/" both separate,
// and a path is absolute with a drive ("C:\data") or as a share
// ("\\server\share\data"). The rest of the program takes paths apart only
// through these, so both systems follow the same rules.

#include <cstddef>
#include <string>
#include <string_view>

namespace kelvane::text {

enum class PathStyle { Posix, Windows };

#ifdef _WIN32
constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

constexpr bool IsPathSeparator(char c, PathStyle style = kNativePathStyle) {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}

// The separator that the program writes: "/" on Linux, "\" on Windows.
constexpr char PathSeparator(PathStyle style = kNativePathStyle) {
    return style == PathStyle::Windows ? '\\' : '/';
}

// The length of the root that begins path: "/" (1), "C:\" (3), "C:" (2, a
// drive's current folder), "\\server\share\" (through the separator after
// the share, or the whole "\\server\share"), "\" (1, the current drive's
// root); 0 for a relative path.
std::size_t PathRootLength(std::string_view path, PathStyle style = kNativePathStyle);

// Whether path names the same place from every current folder.
bool IsAbsolutePath(std::string_view path, PathStyle style = kNativePathStyle);

// Where the first and the last separator stand; npos when there is none.
std::size_t FirstPathSeparator(std::string_view path, PathStyle style = kNativePathStyle);
std::size_t LastPathSeparator(std::string_view path, PathStyle style = kNativePathStyle);

bool EndsWithPathSeparator(std::string_view path, PathStyle style = kNativePathStyle);

// path with a separator at its end (none added to an empty path).
std::string WithFinalSeparator(std::string_view path, PathStyle style = kNativePathStyle);

// path without its final separator, except where that is its root ("/",
// "C:\").
std::string WithoutFinalSeparator(std::string_view path, PathStyle style = kNativePathStyle);

// The drive letter and colon of path ("C:"), or empty.
std::string DriveOfPath(std::string_view path, PathStyle style = kNativePathStyle);

}  // namespace kelvane::text
