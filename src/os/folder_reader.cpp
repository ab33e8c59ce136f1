// The parts of the folder reader that are the same on every system: the
// names' buffers and the opening of a folder.
#include "os/folder_reader.h"

#include <utility>

namespace kelvane::os {

void FolderNames::Clear() {
    // Swapping with an empty temporary frees the storage, where clear() would keep the capacity.
    std::string().swap(m_bytes);
    std::vector<uint32_t>().swap(m_at);
    std::vector<NameType>().swap(m_types);
    std::string().swap(m_converted);
    std::vector<uint32_t>().swap(m_convertedAt);
    std::string().swap(m_short);
    std::vector<uint32_t>().swap(m_shortAt);
    std::vector<EntryStatus>().swap(m_found);
}

void FolderNames::Reserve(std::size_t count, std::size_t bytes, std::size_t convertedBytes) {
    // One more offset than names, because the end of the last name is stored too.
    m_at.reserve(count + 1);
    m_types.reserve(count);
    m_bytes.reserve(bytes);
    if (convertedBytes == 0) return;
    m_convertedAt.reserve(count + 1);
    m_converted.reserve(convertedBytes);
}

void FolderNames::AddShortName(std::string_view shortName) {
    // While no name has had a short form, nothing is stored and ShortName answers empty.
    if (shortName.empty() && m_shortAt.empty()) return;
    if (m_shortAt.empty()) {
        // The names before this one had none.
        m_shortAt.push_back(0);
        // Append has already counted the new name in m_types, so this runs once for each earlier
        // name. If the third name is the first with a short form, m_shortAt becomes 0, 1, 2 before
        // it is added, and the first two slices are empty.
        for (std::size_t i = 1; i < m_types.size(); ++i) {
            m_short.push_back('\0');
            m_shortAt.push_back(uint32_t(m_short.size()));
        }
    }
    m_short.append(shortName);
    m_short.push_back('\0');
    m_shortAt.push_back(uint32_t(m_short.size()));
}

void FolderNames::Append(std::string_view systemName, NameType type, std::string_view converted,
                         std::string_view shortName) {
    // The leading 0 lets Slice find a name between two neighbouring offsets: "ab" then "c" give 0,
    // 3, 5, and name 0 has 3 - 0 - 1 = 2 bytes.
    if (m_at.empty()) m_at.push_back(0);
    m_bytes.append(systemName);
    m_bytes.push_back('\0');
    m_at.push_back(uint32_t(m_bytes.size()));
    m_types.push_back(type);
    AddShortName(shortName);
    // A null pointer, not an empty length, means no converted form. Name uses one index for both
    // buffers, so either all names of a folder are given a converted form or none.
    if (converted.data() == nullptr) return;
    if (m_convertedAt.empty()) m_convertedAt.push_back(0);
    m_converted.append(converted);
    m_converted.push_back('\0');
    m_convertedAt.push_back(uint32_t(m_converted.size()));
}

Result<FolderReader> FolderReader::Open(const std::string& path, const FolderPlace& place,
                                        std::string top) {
    const std::string dirPath = path.empty() ? std::string(".") : path;
    auto folder = place.base ? place.base->OpenFolder(dirPath, place.identity)
                             : Descriptor::OpenFolder(dirPath);
    if (!folder) return folder.error();
    FolderReader reader;
    reader.m_owned = std::move(folder.value());
    reader.m_fd = reader.m_owned.Get();
    reader.m_path = dirPath;
    reader.m_base = place.base;
    if (place.base) reader.m_top = top.empty() ? place.base->Top() : std::move(top);
    return reader;
}

// Only the descriptor's number is taken and m_owned stays unset, so ownership remains with the
// caller.
FolderReader::FolderReader(const Descriptor& folder, std::string path, WalkBase* base)
    : m_fd(folder.Get()),
      m_path(std::move(path)),
      m_top(base ? base->Top() : std::string()),
      m_base(base) {}

}  // namespace kelvane::os
