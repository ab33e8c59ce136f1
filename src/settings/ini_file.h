#pragma once
// Reads and writes the keys of one section of one INI file at a time: the
// access class of setting files. Names match regardless of letter case; a
// value is the text after the first "=", blanks at both ends and one pair of
// enclosing quotes dropped, an empty one reading as missing. Every write
// reaches the file at once and atomically (the old or the new file, never a
// half-written one); a batch groups many writes into one.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/ini_document.h"

namespace kelvane {

class cIni {
public:
    std::string FileName;  // the INI file
    std::string Section;   // the section every key operation works on

    // defaultValue when the file, section or key is missing or the value is
    // empty; at most 32,766 bytes (in the file's encoding) of the value.
    std::string GetString(const std::string& key, const std::string& defaultValue);
    // The decimal number at the start of the value (0 when it does not begin
    // with one); defaultValue when missing or empty.
    int32_t GetValue(const std::string& key, int32_t defaultValue);
    // False when the file cannot be written (read-only, folder missing) or the
    // value cannot stand on one line.
    bool SetString(const std::string& key, const std::string& value);
    bool SetValue(const std::string& key, int32_t value);
    // Removes Section with its keys; a missing section leaves the file as it is.
    bool DeleteSection();
    bool DeleteKey(const std::string& key);
    std::vector<std::string> GetAllSection();
    // Pairs of key and value of Section.
    std::vector<std::pair<std::string, std::string>> GetAllKeyEx();
    // Writes are never cached outside a batch; fails when FileName is empty.
    bool Flush() { return !FileName.empty(); }

    // The file's encoding as last read (iconv name).
    std::string FileEncoding();

    // Between BeginBatch and EndBatch the file is read once and written once
    // (when something changed); SetString then says whether the file can be
    // written. EndBatch gives the result of that one write.
    void BeginBatch();
    bool EndBatch();

private:
    struct Loaded {
        IniDocument doc;
        bool readable = true;  // missing counts as readable (and empty)
    };
    Loaded Load() const;
    template <typename Change>
    bool Modify(Change change);
    const IniDocument& ReadOnlyDocument();

    struct Batch {
        std::string fileName;
        Loaded loaded;
        bool dirty = false;
        bool writable = false;
    };
    std::optional<Batch> m_batch;
    IniDocument m_lastRead;
};

}  // namespace kelvane
