#pragma once
// Reader of zip archives (the container of Office Open XML packages): the
// central directory, and members stored or deflated. Sizes are bounded,
// members whose sizes do not fit their compressed data (zip bombs) and
// encrypted members are refused, and every member is checked against its
// CRC-32.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/byte_source.h"
#include "core/result.h"

namespace kelvane::formats {

class ZipArchive {
public:
    // Reads the central directory. The source must outlive the archive.
    static Result<ZipArchive> Open(ByteSource& source);
    // True when bytes begin with a local file header signature.
    static bool HasSignature(std::string_view firstBytes);

    // Member names are compared without regard to ASCII case, as package
    // part names are; a leading "/" is ignored.
    bool Contains(std::string_view name) const;
    // The member's contents when they hold at most maxBytes.
    Result<std::string> Read(std::string_view name, std::size_t maxBytes) const;
    std::size_t MemberCount() const { return m_members.size(); }
    // Calls f with each member's name, in lower case, in no set order.
    template <typename F>
    void ForEachName(F f) const {
        for (const auto& [key, member] : m_members) f(std::string_view(key));
    }

private:
    explicit ZipArchive(ByteSource& source) : m_source(&source) {}
    struct Member {
        uint64_t localOffset = 0;
        uint64_t compressedSize = 0;
        uint64_t size = 0;
        uint32_t crc = 0;
        uint16_t method = 0;
        uint16_t flags = 0;
    };
    static std::string Key(std::string_view name);

    ByteSource* m_source;
    std::unordered_map<std::string, Member> m_members;
};

}  // namespace kelvane::formats
