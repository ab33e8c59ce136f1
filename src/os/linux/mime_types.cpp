#include "os/mime_types.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// The globs of the MIME database that do not start with "*.": a name one of
// them matches is guessed by more than its extension. Read once, from the
// folders GIO reads them from; nothing when no glob file could be read.
struct OtherGlobs {
    bool read = false;
    std::vector<std::string> globs;
};

const OtherGlobs& DatabaseOtherGlobs() {
    static const OtherGlobs globs = [] {
        OtherGlobs out;
        // GLib's own list of the data folders, as GIO's database reads them.
        std::vector<std::string> folders{g_get_user_data_dir()};
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir)
            folders.emplace_back(*dir);
        for (const std::string& folder : folders) {
            std::ifstream in(folder + "/mime/globs2");
            if (!in) continue;
            out.read = true;
            // weight:type:glob[:flags]
            for (std::string line; std::getline(in, line);) {
                if (line.empty() || line[0] == '#') continue;
                const std::size_t first = line.find(':');
                const std::size_t second =
                    first == std::string::npos ? first : line.find(':', first + 1);
                if (second == std::string::npos) continue;
                const std::size_t end = line.find(':', second + 1);
                std::string glob = line.substr(
                    second + 1, end == std::string::npos ? std::string::npos : end - second - 1);
                if (glob.rfind("*.", 0) != 0) out.globs.push_back(std::move(glob));
            }
        }
        return out;
    }();
    return globs;
}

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
std::optional<std::string> LeadingBytes(const std::string& path, WalkBase* tree) {
    // A look at the type leaves the access time as it was where we may.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    DescriptorStatus status;
    auto file = tree ? tree->OpenRegularFile(path, status, true)
                     : Descriptor::Open(path, flags | O_NOATIME);
    if (!tree && !file && file.error().number == EPERM) file = Descriptor::Open(path, flags);
    if (!file) return std::nullopt;
    std::string data(4096, '\0');
    auto n = file->Read(data.data(), data.size());
    if (!n) return std::nullopt;
    data.resize(n.value());
    return data;
}

}  // namespace

bool ExtensionDecides(std::string_view name) {
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return false;
    const OtherGlobs& other = DatabaseOtherGlobs();
    if (!other.read) return false;
    // A "*." glob can match only from one of the name's dots on, so the part
    // from the first dot decides among them; any other glob (matched here
    // ignoring case, as the database mostly does) may look at the rest.
    const std::string text(name);
    for (const std::string& glob : other.globs)
        if (fnmatch(glob.c_str(), text.c_str(), FNM_CASEFOLD) == 0) return false;
    return true;
}

TypeDescriptions::Guess TypeDescriptions::OfName(const std::string& name) {
    const bool byExtension = ExtensionDecides(name);
    const std::string key = byExtension ? name.substr(name.find('.')) : std::string();
    if (byExtension)
        if (auto it = m_byExtension.find(key); it != m_byExtension.end()) return it->second;
    Guess guess;
    gboolean uncertain = FALSE;
    if (gchar* type = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain)) {
        guess.type = type;
        g_free(type);
    }
    guess.uncertain = uncertain;
    if (byExtension) m_byExtension.emplace(key, guess);
    return guess;
}

std::string FileTypeDescription(std::string_view fileName, uint32_t mode, bool isDirectory,
                                std::string_view fullPath, TypeDescriptions& descriptions) {
    if (isDirectory) return descriptions.Of("inode/directory");
    if (const char* special = mode ? SpecialType(mode) : nullptr) return descriptions.Of(special);
    std::string name(fileName);
    const TypeDescriptions::Guess guess = descriptions.OfName(name);
    if (guess.type.empty()) return {};
    if (guess.uncertain && S_ISREG(mode) && !fullPath.empty()) {
        // A name without a known extension (README, copyright, a.pp): the
        // contents decide, as in the file manager.
        std::optional<std::string> data = LeadingBytes(std::string(fullPath), descriptions.tree);
        // An empty file is plain text to the file manager.
        if (data && data->empty()) return descriptions.Of("text/plain");
        gboolean stillUncertain = FALSE;
        gchar* sniffed =
            data ? g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(data->data()),
                                        data->size(), &stillUncertain)
                 : nullptr;
        if (sniffed) {
            std::string text = descriptions.Of(sniffed);
            g_free(sniffed);
            return text;
        }
    }
    return descriptions.Of(guess.type.c_str());
}

}  // namespace kelvane::os
