#pragma once
// A temporary folder tree that a test builds and that is removed with it,
// and whole-file reads and writes for what the tests put in it.
#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane::test {

class TempTree {
public:
    TempTree();   // a fresh, empty folder under $TMPDIR (or /tmp)
    ~TempTree();  // removes it, whatever it holds
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder, without a final "/".
    const std::string& Root() const { return m_root; }
    // Root() + "/" + relative.
    std::string Path(const std::string& relative) const;

    // A file with the given bytes (parent folders are created). Returns its path.
    std::string File(const std::string& relative, const std::string& bytes = {});
    std::string Folder(const std::string& relative);
    // A copy of the file at from (replacing one there). Returns its path.
    std::string Copy(const std::string& from, const std::string& relative);
    std::string Symlink(const std::string& relative, const std::string& target);
    // Last-access and last-write time as seconds since 1970 (UTC).
    void SetTimes(const std::string& relative, int64_t accessSeconds, int64_t writeSeconds);
    void SetMode(const std::string& relative, unsigned mode);

private:
    std::string m_root;
};

// The whole content of a file ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);
// Replaces the file's content with bytes (the folder must exist).
void WriteWholeFile(const std::string& path, std::string_view bytes);

}  // namespace kelvane::test
