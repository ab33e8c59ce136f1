#include <gio/gio.h>
#include <sys/stat.h>

#include <string>
#include <unordered_map>

#include "platform/mime_types.h"

namespace kelvane::platform {
namespace {

std::string DescriptionOfType(const char* contentType) {
    // The database is behind one lock in GIO and a description is read from
    // XML, so every thread keeps the descriptions it has asked for.
    thread_local std::unordered_map<std::string, std::string> descriptions;
    auto it = descriptions.find(contentType);
    if (it != descriptions.end()) return it->second;
    std::string text;
    if (gchar* d = g_content_type_get_description(contentType)) {
        // Some translations carry a stray blank at the end ("JPEG 画像 ").
        text = g_strstrip(d);
        g_free(d);
    }
    descriptions.emplace(contentType, text);
    return text;
}

const char* SpecialType(uint32_t mode) {
    if (S_ISDIR(mode)) return "inode/directory";
    if (S_ISFIFO(mode)) return "inode/fifo";
    if (S_ISCHR(mode)) return "inode/chardevice";
    if (S_ISBLK(mode)) return "inode/blockdevice";
    if (S_ISSOCK(mode)) return "inode/socket";
    return nullptr;
}

}  // namespace

std::string FileTypeDescription(std::string_view fileName, uint32_t mode, bool isDirectory) {
    if (isDirectory) return DescriptionOfType("inode/directory");
    if (const char* special = mode ? SpecialType(mode) : nullptr) return DescriptionOfType(special);
    std::string name(fileName);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (!type) return {};
    std::string text = DescriptionOfType(type);
    g_free(type);
    return text;
}

}  // namespace kelvane::platform
