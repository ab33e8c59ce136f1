#include "os/mime_types.h"

#include <errno.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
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

// The magic rules of the MIME database, read once from the compiled caches
// (mime.cache) that GIO itself matches data against, and matched here the way
// it matches them, without its lock: telling the type of a file from its
// first bytes is most of what a type column costs, and GIO does all of it
// behind one lock. Empty (unusable) when a folder's cache cannot be read
// whole and sound: GIO then decides, as before.
class MagicRules {
public:
    static const MagicRules& Database() {
        static const MagicRules rules = Read();
        return rules;
    }
    bool Usable() const { return !m_caches.empty(); }

    // The type the rules give data (non-empty), with GIO's fallbacks for a
    // name that suggested nothing: text/plain for what looks like text,
    // application/octet-stream for the rest; a desktop file is shown as the
    // text it is.
    // priority: the matching rule's (0 for a fallback).
    std::string Sniff(std::string_view data, uint32_t& priority) const {
        uint32_t best = 0;
        std::string_view type;
        for (const std::string& cache : m_caches) {
            uint32_t found = 0;
            const std::string_view match = Lookup(cache, data, found);
            if (found > best) best = found, type = match;
        }
        priority = best;
        if (best == 0 || type.empty()) {
            priority = 0;
            // No rule matched: binary or text by the first 128 bytes.
            bool binary = false;
            for (std::size_t i = 0; i < data.size() && i < 128 && !binary; ++i) {
                const unsigned char c = data[i];
                binary = c < 32 && c != 9 && c != 10 && c != 13;
            }
            if (!binary) return "text/plain";
            bool text = true;
            for (const char c : data) {
                const unsigned char u = c;
                // Control characters other than GLib's ASCII blanks (tab, line
                // feed, form feed, carriage return: no vertical tab) and backspace.
                if ((u < 32 || u == 127) && u != 9 && u != 10 && u != 12 && u != 13 && u != 8)
                    text = false;
            }
            return text ? "text/plain" : "application/octet-stream";
        }
        if (type == "application/x-desktop") return "text/plain";
        return std::string(type);
    }

private:
    static constexpr int kMaxDepth = 64;  // a sound cache nests a few levels

    static uint32_t Get(const std::string& b, std::size_t at) {
        return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
               uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
    }
    static bool Fits(const std::string& b, uint64_t at, uint64_t size) {
        return at <= b.size() && size <= b.size() - at;
    }

    // Whether every record the magic list reaches lies inside the cache.
    static bool MatchletsSound(const std::string& b, uint32_t at, uint32_t count, int depth) {
        if (depth > kMaxDepth || !Fits(b, at, uint64_t(count) * 32)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            const std::size_t m = at + std::size_t(i) * 32;
            const uint32_t length = Get(b, m + 12), value = Get(b, m + 16), mask = Get(b, m + 20);
            if (!Fits(b, value, length) || (mask && !Fits(b, mask, length))) return false;
            if (!MatchletsSound(b, Get(b, m + 28), Get(b, m + 24), depth + 1)) return false;
        }
        return true;
    }
    static bool Sound(const std::string& b) {
        if (b.size() < 40 || b[0] != 0 || b[1] != 1 || b[2] != 0 || (b[3] != 1 && b[3] != 2))
            return false;
        const uint32_t list = Get(b, 24);
        if (!Fits(b, list, 12)) return false;
        const uint32_t count = Get(b, list), first = Get(b, list + 8);
        if (!Fits(b, first, uint64_t(count) * 16)) return false;
        for (uint32_t j = 0; j < count; ++j) {
            const std::size_t m = first + std::size_t(j) * 16;
            const uint32_t type = Get(b, m + 4);
            if (type >= b.size() || b.find('\0', type) == std::string::npos) return false;
            if (!MatchletsSound(b, Get(b, m + 12), Get(b, m + 8), 0)) return false;
        }
        return true;
    }

    static MagicRules Read() {
        MagicRules rules;
        std::vector<std::string> folders{g_get_user_data_dir()};
        for (const gchar* const* dir = g_get_system_data_dirs(); *dir; ++dir)
            folders.emplace_back(*dir);
        for (const std::string& folder : folders) {
            std::ifstream in(folder + "/mime/mime.cache", std::ios::binary);
            if (!in) continue;
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            // A cache we cannot vouch for leaves the whole decision to GIO.
            if (in.bad() || !Sound(bytes)) return {};
            rules.m_caches.push_back(std::move(bytes));
        }
        return rules;
    }

    // One matchlet at offset m against data, and then one of its children.
    static bool Matches(const std::string& b, std::size_t m, std::string_view data) {
        const uint32_t start = Get(b, m), range = Get(b, m + 4), length = Get(b, m + 12);
        const char* value = b.data() + Get(b, m + 16);
        const uint32_t maskAt = Get(b, m + 20);
        bool matched = false;
        for (uint64_t i = start; i < uint64_t(start) + range && !matched; ++i) {
            if (i + length > data.size()) return false;
            if (!maskAt) {
                matched = std::memcmp(value, data.data() + i, length) == 0;
                continue;
            }
            matched = true;
            for (uint32_t j = 0; j < length && matched; ++j) {
                const uint8_t mask = uint8_t(b[maskAt + j]);
                matched = (uint8_t(value[j]) & mask) == (uint8_t(data[i + j]) & mask);
            }
        }
        if (!matched) return false;
        const uint32_t children = Get(b, m + 24), child = Get(b, m + 28);
        if (children == 0) return true;
        for (uint32_t c = 0; c < children; ++c)
            if (Matches(b, child + std::size_t(c) * 32, data)) return true;
        return false;
    }

    // The first match of the cache's list (highest priority first).
    static std::string_view Lookup(const std::string& b, std::string_view data,
                                   uint32_t& priority) {
        const uint32_t list = Get(b, 24);
        const uint32_t count = Get(b, list), first = Get(b, list + 8);
        for (uint32_t j = 0; j < count; ++j) {
            const std::size_t m = first + std::size_t(j) * 16;
            const uint32_t matchlets = Get(b, m + 8), at = Get(b, m + 12);
            for (uint32_t i = 0; i < matchlets; ++i) {
                if (Matches(b, at + std::size_t(i) * 32, data)) {
                    priority = Get(b, m);
                    return std::string_view(b.data() + Get(b, m + 4));
                }
            }
        }
        return {};
    }

    std::vector<std::string> m_caches;  // in the order GIO reads them
};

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
// a type that the name leaves open; none when the file cannot be read (a
// failure of the machine's is noted in shortage).
std::optional<std::string> LeadingBytes(const std::string& path, WalkBase* tree,
                                        ReadShortage& shortage) {
    // A look at the type leaves the access time as it was where we may.
    const int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    DescriptorStatus status;
    auto file = tree ? tree->OpenRegularFile(path, status, true)
                     : Descriptor::Open(path, flags | O_NOATIME);
    if (!tree && !file && file.error().number == EPERM) file = Descriptor::Open(path, flags);
    if (!file) {
        shortage.Note(file.error());
        return std::nullopt;
    }
    std::string data(4096, '\0');
    auto n = file->Read(data.data(), data.size());
    if (!n) {
        shortage.Note(n.error());
        return std::nullopt;
    }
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

const std::string& TypeDescriptions::TieBroken(const std::string& key, const std::string& sniffed,
                                               bool weighty, const std::string& name,
                                               std::string_view data) {
    std::string at = key + '\0' + sniffed + (weighty ? "\1" : "\0");
    auto it = m_tieBroken.find(at);
    if (it != m_tieBroken.end()) return it->second;
    std::string type;
    gboolean uncertain = FALSE;
    if (gchar* t = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(data.data()),
                                        data.size(), &uncertain)) {
        type = t;
        g_free(t);
    }
    return m_tieBroken.emplace(std::move(at), std::move(type)).first->second;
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
    guess.key = key;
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
        std::optional<std::string> data =
            LeadingBytes(std::string(fullPath), descriptions.tree, descriptions.shortage);
        // An empty file is plain text to the file manager.
        if (data && data->empty()) return descriptions.Of("text/plain");
        const MagicRules& magic = MagicRules::Database();
        if (data && magic.Usable()) {
            uint32_t priority = 0;
            const std::string sniffed = magic.Sniff(*data, priority);
            // The name suggested nothing (GIO's guess without data is then
            // the unknown type): the magic rules alone decide.
            if (guess.type == "application/octet-stream") return descriptions.Of(sniffed.c_str());
            // Several types share the extension (*.py): GIO breaks the tie
            // by the sniffed type and whether its rule weighs 80 or more, and
            // nothing else, so its answer is asked once per extension and
            // outcome of the rules rather than for every file.
            if (!guess.key.empty())
                return descriptions.Of(
                    descriptions.TieBroken(guess.key, sniffed, priority >= 80, name, *data)
                        .c_str());
        }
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
