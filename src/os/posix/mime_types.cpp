#include "os/mime_types.h"

#include <errno.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <unordered_map>

#include "os/descriptor.h"

namespace kelvane::os {

std::string TypeDescriptions::Of(const char* contentType) {
    auto it = m_texts.find(contentType);
    if (it != m_texts.end()) return it->second;
    std::string text;
    if (gchar* d = g_content_type_get_description(contentType)) {
        // Some translations carry a stray blank at the end ("JPEG 画像 ").
        text = g_strstrip(d);
        g_free(d);
    }
    m_texts.emplace(contentType, text);
    return text;
}

namespace {

const char* SpecialType(uint32_t mode) {
    if (S_ISDIR(mode)) return "inode/directory";
    if (S_ISFIFO(mode)) return "inode/fifo";
    if (S_ISCHR(mode)) return "inode/chardevice";
    if (S_ISBLK(mode)) return "inode/blockdevice";
    if (S_ISSOCK(mode)) return "inode/socket";
    if (S_ISLNK(mode)) return "inode/symlink";  // a link whose target is gone
    return nullptr;
}

// The first bytes of a regular file, as the file manager reads them to tell
// a type that the name leaves open; none when the file cannot be read.
std::optional<std::string> LeadingBytes(const std::string& path) {
    // A look at the type leaves the access time as it was where we may.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    auto file = Descriptor::Open(path, flags | O_NOATIME);
    if (!file && file.error().number == EPERM) file = Descriptor::Open(path, flags);
    if (!file) return std::nullopt;
    std::string data(4096, '\0');
    auto n = file->Read(data.data(), data.size());
    if (!n) return std::nullopt;
    data.resize(n.value());
    return data;
}

}  // namespace

std::string FileTypeDescription(std::string_view fileName, uint32_t mode, bool isDirectory,
                                std::string_view fullPath, TypeDescriptions& descriptions) {
    if (isDirectory) return descriptions.Of("inode/directory");
    if (const char* special = mode ? SpecialType(mode) : nullptr) return descriptions.Of(special);
    std::string name(fileName);
    gboolean uncertain = FALSE;
    gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    if (!type) return {};
    if (uncertain && S_ISREG(mode) && !fullPath.empty()) {
        // A name without a known extension (README, copyright, a.pp): the
        // contents decide, as in the file manager.
        // An empty file is plain text to the file manager.
        std::optional<std::string> data = LeadingBytes(std::string(fullPath));
        gboolean stillUncertain = FALSE;
        gchar* sniffed =
            !data ? nullptr
            : data->empty()
                ? g_strdup("text/plain")
                : g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(data->data()),
                                       data->size(), &stillUncertain);
        if (sniffed) {
            g_free(type);
            type = sniffed;
        }
    }
    std::string text = descriptions.Of(type);
    g_free(type);
    return text;
}

}  // namespace kelvane::os
