/*
 * Builds a throwaway folder tree for a test and removes it in the destructor. The methods take
 * paths relative to the root, and those that create files or links make the parent folders first
 * and return the full path, so calls can come in any order. Setup failures throw, while the
 * cleanup ignores errors.
 */
#include "support/temp_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kelvane::test {

TempTree::TempTree() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp writes the final name over the X's, so the string
    // must be modifiable.
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelvane-test-XXXXXX";
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    m_root = tmpl;
}

TempTree::~TempTree() {
    std::error_code ec;
    // Read-only folders would stop the removal.
    chmod(m_root.c_str(), 0755);
    // A folder is visited before the walk enters it, so the chmod comes in time to open it. Links
    // are skipped because chmod would follow them and change something outside the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(
             m_root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) chmod(it->path().c_str(), 0755);
    }
    std::filesystem::remove_all(m_root, ec);
}

std::string TempTree::Path(const std::string& relative) const { return m_root + "/" + relative; }

std::string TempTree::File(const std::string& relative, const std::string& bytes) {
    const std::string p = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + p);
    return p;
}

std::string TempTree::Folder(const std::string& relative) {
    const std::string p = Path(relative);
    std::filesystem::create_directories(p);
    return p;
}

std::string TempTree::Copy(const std::string& from, const std::string& relative) {
    const std::string p = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    std::filesystem::copy_file(from, p, std::filesystem::copy_options::overwrite_existing);
    return p;
}

// The target is stored as given and need not exist; a relative one is resolved from the link's own
// folder.
std::string TempTree::Symlink(const std::string& relative, const std::string& target) {
    const std::string p = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    if (symlink(target.c_str(), p.c_str()) != 0) throw std::runtime_error("symlink failed");
    return p;
}

void TempTree::SetTimes(const std::string& relative, int64_t accessSeconds, int64_t writeSeconds) {
    // utimensat expects access time first, then write time. The flag makes a link's own times
    // change, not its target's.
    struct timespec ts[2] = {{static_cast<time_t>(accessSeconds), 0},
                             {static_cast<time_t>(writeSeconds), 0}};
    if (utimensat(AT_FDCWD, Path(relative).c_str(), ts, AT_SYMLINK_NOFOLLOW) != 0)
        throw std::runtime_error("utimensat failed");
}

void TempTree::SetMode(const std::string& relative, unsigned mode) {
    if (chmod(Path(relative).c_str(), mode) != 0) throw std::runtime_error("chmod failed");
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the old content and, unlike File, creates no parent folders. The explicit length keeps
// zero bytes.
void WriteWholeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace kelvane::test
