#include "formats/shell_link.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/ascii.h"
#include "core/byte_cursor.h"
#include "core/byte_source.h"
#include "core/little_endian.h"
#include "text/utf16_text.h"
#include "text/utf8_text.h"

namespace kelvane::formats {
namespace {

using Bytes = std::span<const uint8_t>;

// Link flags.
enum : uint32_t {
    kHasLinkTargetIdList = 0x1,
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
    kForceNoLinkInfo = 0x100,
    kHasExpString = 0x200,
    kHasExpIcon = 0x4000,
};

constexpr uint8_t kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                    0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kEnvironmentBlock = 0xA0000001;
constexpr uint32_t kIconEnvironmentBlock = 0xA0000007;

// Text in the ANSI code page of the machine that wrote the shortcut, which
// the file does not record. Shortcuts of our users come from Japanese
// systems (932); text that cannot be 932 is taken as Western (1252).
std::string DecodeAnsi(Bytes b, const text::CodePageDecoder& decoder) {
    if (text::IsAscii(b)) return std::string(b.begin(), b.end());
    if (text::LooksLikeCp932(b)) {
        std::string s;
        if (decoder.Decode(b, 932, s)) return s;
    }
    return text::Cp1252ToUtf8(b);
}

// The bytes of a NUL-terminated ANSI string at offset inside area (up to the
// end of area when the NUL is missing); empty when offset lies outside.
Bytes AnsiAt(Bytes area, std::size_t offset) {
    if (offset >= area.size()) return {};
    Bytes rest = area.subspan(offset);
    const void* nul = std::memchr(rest.data(), 0, rest.size());
    return nul ? rest.first(static_cast<const uint8_t*>(nul) - rest.data()) : rest;
}

std::string UnicodeAt(Bytes area, std::size_t offset) {
    if (offset >= area.size()) return {};
    return text::Utf16LeToUtf8(area.subspan(offset));
}

std::string LastComponent(std::string_view path) {
    auto slash = path.find_last_of('\\');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string base, std::string_view name) {
    if (!base.empty() && base.back() != '\\' && !name.empty()) base += '\\';
    base += name;
    return base;
}

// The target as the ID list's file-system items spell it: a drive or a
// network share followed by the long names of the file entries. Empty when
// the list holds items that are not plain file-system ones.
struct IdList {
    std::string path;
    bool unicode = true;  // every name was stored in UTF-16
};

IdList IdListPath(Bytes list, const text::CodePageDecoder& decoder) {
    IdList out;
    std::string& path = out.path;
    bool haveRoot = false;
    std::size_t pos = 0;
    while (pos + 2 <= list.size()) {
        const std::size_t size = LoadLe16(list.data() + pos);
        if (size == 0) break;  // TerminalID
        if (size < 3 || size > list.size() - pos) return {};
        Bytes item = list.subspan(pos, size);
        pos += size;
        const uint8_t type = item[2];
        switch (type & 0x70) {
            case 0x10:  // root folder (My Computer, network places): nothing to add
                continue;
            case 0x20: {                        // volume, "C:\"
                if (!(type & 0x01)) return {};  // no drive name in the item
                path = DecodeAnsi(AnsiAt(item, 3), decoder);
                haveRoot = !path.empty();
                continue;
            }
            case 0x40: {  // network location, "\\server\share"
                if (item.size() <= 5) return {};
                std::string location = DecodeAnsi(AnsiAt(item, 5), decoder);
                if (location.rfind("\\\\", 0) == 0) {
                    path = location;
                    haveRoot = true;
                }
                continue;
            }
            case 0x30: {  // file entry
                if (!haveRoot || item.size() < 16) return {};
                std::string name;
                // The item's last word gives the offset of its first extension
                // block; 0xBEEF0004 holds the long name in UTF-16.
                const std::size_t ext = LoadLe16(item.data() + item.size() - 2);
                if (ext >= 14 && ext + 8 <= item.size() - 2 &&
                    LoadLe32(item.data() + ext + 4) == 0xBEEF0004) {
                    const std::size_t extSize = LoadLe16(item.data() + ext);
                    const uint16_t version = LoadLe16(item.data() + ext + 2);
                    std::size_t nameAt = version >= 9   ? 46
                                         : version >= 8 ? 42
                                         : version >= 7 ? 38
                                         : version >= 3 ? 20
                                                        : 0;
                    if (nameAt && extSize <= item.size() - ext && nameAt < extSize)
                        name = text::Utf16LeToUtf8(item.subspan(ext + nameAt, extSize - nameAt));
                }
                if (name.empty()) {
                    if (!(type & 0x04)) out.unicode = false;  // an ANSI name: a guess
                    name =
                        (type & 0x04) ? UnicodeAt(item, 14) : DecodeAnsi(AnsiAt(item, 14), decoder);
                }
                if (name.empty()) return {};
                path = JoinPath(std::move(path), name);
                continue;
            }
            default:
                return {};  // shell namespace items that have no path
        }
    }
    if (!haveRoot) return {};
    return out;
}

// The components of a path between its separators. With cp932 a "\" that
// is the trail byte of a double-byte character is no separator.
std::vector<std::string_view> Components(std::string_view path, bool cp932) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const uint8_t b = uint8_t(path[i]);
        if (cp932 && ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) {
            ++i;
            continue;
        }
        if (b != '\\') continue;
        if (i > start) out.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    if (start < path.size()) out.push_back(path.substr(start));
    return out;
}

// Whether the narrow bytes of a path (in some ANSI code page) can spell the
// same path as unicode: as many components, the ASCII ones equal (the
// volume and share names are compared without regard to case), the others
// not ASCII on either side.
bool SamePath(std::string_view narrow, std::string_view unicode) {
    const auto wide = Components(unicode, false);
    for (bool cp932 : {false, true}) {
        const auto parts = Components(narrow, cp932);
        if (parts.size() != wide.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < parts.size() && same; ++i) {
            const bool ascii = text::IsAscii(parts[i]);
            same = ascii == text::IsAscii(wide[i]) &&
                   (!ascii || EqualsIgnoringAsciiCase(parts[i], wide[i]));
        }
        if (same) return true;
    }
    return false;
}

// A letter's small form for the scripts whose names shortcuts mostly hold
// (Latin, Greek, Cyrillic): enough to see that two spellings of a path
// differ only in case, as the shell lets them.
char32_t SmallLetter(char32_t c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    // Latin Extended-A: pairs of capital and small letter.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1;
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c + 1 : c;
    if (c == 0x178) return 0xFF;
    return c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
    std::u32string x, y;
    text::Utf8ToUtf32(a, x);
    text::Utf8ToUtf32(b, y);
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (SmallLetter(x[i]) != SmallLetter(y[i])) return false;
    return true;
}

// LinkInfo's target: local base path + common path suffix, or the network
// share + "\" + suffix. Its narrow strings are in the ANSI code page of the
// machine that wrote the shortcut, which the file does not record: the ID
// list's Unicode form of the same path wins over any guess; else each
// string is code page 932 where it is valid 932, 1252 otherwise, and the
// ID list's file name settles between the guesses.
std::string LinkInfoPath(Bytes info, const IdList& idList, const text::CodePageDecoder& decoder) {
    const std::string& idPath = idList.path;
    if (info.size() < 0x1C) return {};
    const uint32_t headerSize = LoadLe32(info.data() + 4);
    const uint32_t flags = LoadLe32(info.data() + 8);
    const uint32_t localBaseOffset = LoadLe32(info.data() + 16);
    const uint32_t networkOffset = LoadLe32(info.data() + 20);
    const uint32_t suffixOffset = LoadLe32(info.data() + 24);
    const bool hasUnicode = headerSize >= 0x24 && info.size() >= 0x24;
    const uint32_t localBaseUnicode = hasUnicode ? LoadLe32(info.data() + 28) : 0;
    const uint32_t suffixUnicode = hasUnicode ? LoadLe32(info.data() + 32) : 0;

    // The target's narrow parts, joined, so that one code page decides them.
    std::string unicodeBase, unicodeSuffix;
    Bytes ansiBase, ansiSuffix;
    bool haveBase = false, network = false;
    if (flags & 0x1) {
        if (localBaseUnicode)
            unicodeBase = UnicodeAt(info, localBaseUnicode);
        else
            ansiBase = AnsiAt(info, localBaseOffset);
        haveBase = true;
    } else if ((flags & 0x2) && networkOffset + 0x14ull <= info.size()) {
        Bytes link = info.subspan(networkOffset);
        const uint32_t linkSize = LoadLe32(link.data());
        if (linkSize >= 0x14 && linkSize <= link.size())
            link = link.first(linkSize);
        else
            return {};
        const uint32_t netNameOffset = LoadLe32(link.data() + 8);
        if (netNameOffset > 0x14 && link.size() >= 0x1C) {
            unicodeBase = UnicodeAt(link, LoadLe32(link.data() + 0x14));
        } else {
            ansiBase = AnsiAt(link, netNameOffset);
        }
        haveBase = true;
        network = true;
    }
    if (!haveBase) return {};
    if (suffixUnicode)
        unicodeSuffix = UnicodeAt(info, suffixUnicode);
    else
        ansiSuffix = AnsiAt(info, suffixOffset);

    auto combine = [&](const std::string& base, const std::string& suffix) {
        if (!network) return base + suffix;
        return suffix.empty() ? base : JoinPath(base, suffix);
    };
    const bool narrowBase = unicodeBase.empty() && !ansiBase.empty();
    if (text::IsAscii(ansiBase) && text::IsAscii(ansiSuffix)) {
        return combine(narrowBase ? std::string(ansiBase.begin(), ansiBase.end()) : unicodeBase,
                       unicodeSuffix.empty() ? std::string(ansiSuffix.begin(), ansiSuffix.end())
                                             : unicodeSuffix);
    }
    std::vector<std::string> candidates;
    auto decodeWith = [&](bool cp932) {
        auto one = [&](Bytes b) { return cp932 ? DecodeAnsi(b, decoder) : text::Cp1252ToUtf8(b); };
        return combine(narrowBase ? one(ansiBase) : unicodeBase,
                       unicodeSuffix.empty() ? one(ansiSuffix) : unicodeSuffix);
    };
    candidates.push_back(decodeWith(true));
    candidates.push_back(decodeWith(false));
    if (!idPath.empty() && idList.unicode) {
        // A guess that spells the ID list's path keeps LinkInfo's spelling;
        // when neither does, the ID list holds the path in Unicode.
        for (const auto& c : candidates)
            if (SameIgnoringCase(c, idPath)) return c;
        auto raw = [](Bytes b) { return std::string(b.begin(), b.end()); };
        if (SamePath(combine(narrowBase ? raw(ansiBase) : unicodeBase,
                             unicodeSuffix.empty() ? raw(ansiSuffix) : unicodeSuffix),
                     idPath))
            return idPath;
    }
    if (!idPath.empty()) {
        const std::string idName = LastComponent(idPath);
        for (const auto& c : candidates)
            if (!c.empty() && LastComponent(c) == idName) return c;
    }
    for (const auto& c : candidates)
        if (!c.empty()) return c;
    return {};
}

// TargetAnsi (260 bytes) and TargetUnicode (520 bytes) of an environment
// block; the Unicode form when it is there.
std::string EnvironmentTarget(Bytes block, const text::CodePageDecoder& decoder) {
    if (block.size() < 8 + 260) return {};
    if (block.size() >= 8 + 260 + 520) {
        std::string wide = text::Utf16LeToUtf8(block.subspan(8 + 260, 520));
        if (!wide.empty()) return wide;
    }
    return DecodeAnsi(AnsiAt(block.subspan(8, 260), 0), decoder);
}

const char* KeyName(uint8_t vk, char* buf) {
    if ((vk >= '0' && vk <= '9') || (vk >= 'A' && vk <= 'Z')) {
        buf[0] = static_cast<char>(vk);
        buf[1] = 0;
        return buf;
    }
    if (vk >= 0x70 && vk <= 0x87) {  // F1..F24
        std::snprintf(buf, 8, "F%d", vk - 0x6F);
        return buf;
    }
    if (vk >= 0x60 && vk <= 0x69) {
        std::snprintf(buf, 8, "Num %d", vk - 0x60);
        return buf;
    }
    switch (vk) {
        case 0x08:
            return "Backspace";
        case 0x09:
            return "Tab";
        case 0x0D:
            return "Enter";
        case 0x13:
            return "Pause";
        case 0x14:
            return "Caps Lock";
        case 0x1B:
            return "Esc";
        case 0x20:
            return "Space";
        case 0x21:
            return "Page Up";
        case 0x22:
            return "Page Down";
        case 0x23:
            return "End";
        case 0x24:
            return "Home";
        case 0x25:
            return "Left";
        case 0x26:
            return "Up";
        case 0x27:
            return "Right";
        case 0x28:
            return "Down";
        case 0x2C:
            return "Print Screen";
        case 0x2D:
            return "Insert";
        case 0x2E:
            return "Delete";
        case 0x6A:
            return "Num *";
        case 0x6B:
            return "Num +";
        case 0x6D:
            return "Num -";
        case 0x6E:
            return "Num .";
        case 0x6F:
            return "Num /";
        case 0x90:
            return "Num Lock";
        case 0x91:
            return "Scroll Lock";
        case 0xBA:
            return ";";
        case 0xBB:
            return "=";
        case 0xBC:
            return ",";
        case 0xBD:
            return "-";
        case 0xBE:
            return ".";
        case 0xBF:
            return "/";
        case 0xC0:
            return "`";
        case 0xDB:
            return "[";
        case 0xDC:
            return "\\";
        case 0xDD:
            return "]";
        case 0xDE:
            return "'";
        default:
            return nullptr;
    }
}

}  // namespace

std::string HotkeyText(uint16_t hotkey) {
    const uint8_t vk = hotkey & 0xFF;
    const uint8_t mods = hotkey >> 8;
    char buf[8];
    const char* key = vk ? KeyName(vk, buf) : nullptr;
    if (!key) return {};
    std::string out;
    if (mods & 0x02) out += "Ctrl+";
    if (mods & 0x04) out += "Alt+";
    if (mods & 0x01) out += "Shift+";
    out += key;
    return out;
}

std::optional<ShellLink> ParseShellLink(std::span<const uint8_t> bytes,
                                        const text::CodePageDecoder& decoder) {
    if (bytes.size() > kMaxShellLinkBytes) bytes = bytes.first(kMaxShellLinkBytes);
    ByteCursor r(bytes);
    Bytes header;
    if (!r.Take(0x4C, header)) return std::nullopt;
    if (LoadLe32(header.data()) != 0x4C || std::memcmp(header.data() + 4, kLinkClsid, 16) != 0)
        return std::nullopt;
    const uint32_t flags = LoadLe32(header.data() + 20);
    const int32_t iconIndex = static_cast<int32_t>(LoadLe32(header.data() + 56));
    const uint32_t showCommand = LoadLe32(header.data() + 60);
    const uint16_t hotkey = LoadLe16(header.data() + 64);

    ShellLink link;
    link.hotkey = HotkeyText(hotkey);
    link.windowStyle = showCommand == 3 ? 3 : showCommand == 7 ? 7 : 1;

    IdList idList;
    if (flags & kHasLinkTargetIdList) {
        uint16_t size = 0;
        Bytes list;
        if (!r.U16(size) || !r.Take(size, list)) return std::nullopt;
        idList = IdListPath(list, decoder);
    }
    Bytes linkInfo;
    if (flags & kHasLinkInfo) {
        uint32_t size = 0;
        if (!r.PeekU32(size) || size < 0x1C || !r.Take(size, linkInfo)) return std::nullopt;
        if (LoadLe32(linkInfo.data() + 4) < 0x1C || LoadLe32(linkInfo.data() + 4) > size)
            return std::nullopt;
    }

    // StringData, in the order the flags list them.
    const bool unicode = flags & kIsUnicode;
    auto readString = [&](std::string* out) {
        uint16_t count = 0;
        Bytes text;
        if (!r.U16(count) || !r.Take(unicode ? std::size_t(count) * 2 : count, text)) return false;
        if (out) *out = unicode ? text::Utf16LeToUtf8(text) : DecodeAnsi(AnsiAt(text, 0), decoder);
        return true;
    };
    std::string iconPath;
    if ((flags & kHasName) && !readString(&link.description)) return std::nullopt;
    if ((flags & kHasRelativePath) && !readString(nullptr)) return std::nullopt;
    if ((flags & kHasWorkingDir) && !readString(&link.workingDirectory)) return std::nullopt;
    if ((flags & kHasArguments) && !readString(&link.arguments)) return std::nullopt;
    if ((flags & kHasIconLocation) && !readString(&iconPath)) return std::nullopt;

    // ExtraData: blocks until the terminal one; a block that does not fit
    // ends the list (the values before it stand).
    std::string envTarget, envIcon;
    for (;;) {
        uint32_t size = 0;
        Bytes block;
        if (!r.PeekU32(size) || size < 8 || !r.Take(size, block)) break;
        const uint32_t signature = LoadLe32(block.data() + 4);
        if (signature == kEnvironmentBlock && envTarget.empty())
            envTarget = EnvironmentTarget(block, decoder);
        if (signature == kIconEnvironmentBlock && envIcon.empty())
            envIcon = EnvironmentTarget(block, decoder);
    }

    if ((flags & kHasLinkInfo) && !(flags & kForceNoLinkInfo))
        link.targetPath = LinkInfoPath(linkInfo, idList, decoder);
    if (link.targetPath.empty()) link.targetPath = idList.path;
    if (link.targetPath.empty() && (flags & kHasExpString)) link.targetPath = envTarget;

    if (iconPath.empty() && (flags & kHasExpIcon)) iconPath = envIcon;
    link.iconLocation = iconPath + "," + std::to_string(iconIndex);
    return link;
}

Result<ShellLink> ReadShellLink(ByteSource& src, const text::CodePageDecoder& decoder) {
    const std::size_t n =
        src.Size() < kMaxShellLinkBytes ? static_cast<std::size_t>(src.Size()) : kMaxShellLinkBytes;
    std::vector<uint8_t> bytes;
    if (auto read = src.ReadVector(0, n, bytes); !read) return read.error();
    auto link = ParseShellLink(bytes, decoder);
    if (!link) return FormatError("not a shortcut");
    return std::move(*link);
}

}  // namespace kelvane::formats
