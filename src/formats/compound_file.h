#pragma once
// Reader of OLE2 compound files (structured storage): header, DIFAT, FAT,
// mini FAT, directory and streams. Every chain is bounded and checked for
// cycles and every offset against the file, so a damaged or hostile file
// gives an error, never a hang or a read outside the source.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/byte_source.h"
#include "core/result.h"

namespace kelvane::formats {

enum class CompoundObjectType : uint8_t { Unknown = 0, Storage = 1, Stream = 2, Root = 5 };

struct CompoundEntry {
    uint32_t id = 0;
    std::string name;  // UTF-8
    CompoundObjectType type = CompoundObjectType::Unknown;
    uint32_t startSector = 0;
    uint64_t size = 0;
    uint32_t left = 0xFFFFFFFF;  // siblings and first child in the directory tree
    uint32_t right = 0xFFFFFFFF;
    uint32_t child = 0xFFFFFFFF;
};

class CompoundFile;

// One stream of a compound file, read by ranges. Valid while its
// CompoundFile lives and stays where it is.
class CompoundStream {
public:
    uint64_t Size() const { return m_size; }
    // Reads exactly `length` bytes at `offset` of the stream.
    Result<void> ReadAt(uint64_t offset, void* out, std::size_t length) const;
    // The whole stream when it holds at most maxBytes, else an error.
    Result<std::string> ReadAll(std::size_t maxBytes) const;

private:
    friend class CompoundFile;

    const CompoundFile* m_file = nullptr;
    bool m_mini = false;
    uint64_t m_size = 0;
    std::vector<uint32_t> m_sectors;  // the chain, in (mini) sectors
};

class CompoundFile {
public:
    // Checks the header and reads the DIFAT and the root entry. The source
    // must outlive the CompoundFile.
    static Result<CompoundFile> Open(ByteSource& source);
    // True when bytes begin with the compound-file signature.
    static bool HasSignature(std::string_view firstBytes);

    const CompoundEntry& Root() const { return m_root; }
    // The children of a storage (or of the root), in tree order; a damaged
    // tree gives the entries reached before the damage.
    std::vector<CompoundEntry> Children(const CompoundEntry& storage) const;
    // The child of `storage` with this name (compared without regard to case).
    std::optional<CompoundEntry> FindChild(const CompoundEntry& storage,
                                           std::string_view name) const;
    Result<CompoundStream> OpenStream(const CompoundEntry& stream) const;
    // The system's error of a read of the source that failed (the walks of
    // the directory and of chains only tell that they stopped); none while
    // every read succeeded.
    const std::optional<Error>& SystemError() const { return m_systemError; }

private:
    friend class CompoundStream;
    explicit CompoundFile(ByteSource& source) : m_source(&source) {}

    bool NextSector(uint32_t sector, uint32_t& next) const;
    bool NextMiniSector(uint32_t sector, uint32_t& next) const;
    // The chain from `start`, exactly `count` sectors long (count 0: up to
    // the end-of-chain mark, at most `limit` sectors).
    bool Chain(uint32_t start, uint64_t count, uint64_t limit, bool mini,
               std::vector<uint32_t>& out) const;
    Result<void> ReadSectorBytes(uint32_t sector, uint32_t offsetInSector, void* out,
                                 std::size_t length) const;
    // The error of the last failed read of the source when it was the
    // system's, else a format error: the bool-returning walks below keep
    // the cause here.
    Error Failure() const;
    bool ReadEntry(uint32_t id, CompoundEntry& out) const;
    bool LoadMiniStream() const;

    ByteSource* m_source;
    uint32_t m_sectorShift = 9;
    uint32_t m_miniShift = 6;
    uint32_t m_sectorCount = 0;  // whole sectors after the header
    uint32_t m_miniCutoff = 4096;
    uint32_t m_firstMiniFat = 0;
    uint32_t m_miniFatSectors = 0;
    bool m_v3 = true;
    std::vector<uint32_t> m_difat;             // FAT sector numbers
    std::vector<uint32_t> m_directorySectors;  // the directory chain
    CompoundEntry m_root;

    // Loaded on demand (a CompoundFile is used by one thread).
    mutable std::unordered_map<uint32_t, std::vector<uint32_t>> m_fatCache;
    mutable bool m_miniLoaded = false;
    mutable bool m_miniOk = false;
    mutable std::vector<uint32_t> m_miniFat;
    mutable std::vector<uint32_t> m_miniStreamSectors;
    mutable std::optional<Error> m_systemError;
};

}  // namespace kelvane::formats
