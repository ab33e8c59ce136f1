#pragma once
// The text of one list row from one kept entry. BuildRow reads only what the
// builder was given and its arguments, so several threads may call it at once.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cache/checksum_memory.h"
#include "checksum/checksum_batch.h"
#include "checksum/checksum_set.h"
#include "engine/list_format.h"
#include "engine/unread_entries.h"
#include "heads/head_catalog.h"
#include "heads/head_context.h"
#include "heads/row_caches.h"
#include "os/directory_search.h"

namespace kelvane {

// An entry and its folder's path (ending in "/").
struct RowEntry {
    std::string_view folderPath;
    const os::DirEntry* entry;
};

class RowBuilder {
public:
    // heads in order; checksums may be empty (then no file is read). run and
    // checksums must outlive the builder.
    // memory (when given): checksums remembered between runs, which must
    // outlive the builder too.
    RowBuilder(std::vector<std::string> heads, RowFormat format, const ChecksumSet& checksums,
               const RunValues& run, ChecksumMemory* memory = nullptr);

    // Appends the row of the entry of folderPath (ending in "/"), with its
    // CR LF, in the list's encoding, its checksums computed already
    // (ComputeChecksums). caches are the calling worker's. Fails, and
    // appends nothing, when a head's reader ran short of descriptors or
    // memory: its field would be empty for no fault of the file.
    Result<void> BuildRow(std::string_view folderPath, const os::DirEntry& entry,
                          const ChecksumTexts& checksums, std::string& out,
                          RowCaches& caches) const;
    // The checksums of several entries, of one folder or several, computed
    // together: small files share the digest lanes. out must hold
    // entries.size() texts. Fails when the machine ran short (descriptors,
    // memory): the rows must then fail the run, not show empty fields.
    Result<void> ComputeChecksums(std::span<const RowEntry> entries, std::span<ChecksumTexts> out,
                                  RowCaches& caches) const;
    // How a folder's large files (ChecksumBatch::kLargeFile bytes and more)
    // are shared among the workers (ChecksumBatch::ShareLargeFiles).
    ChecksumBatch::LargeFileShare ShareLargeFiles(std::span<const uint64_t> sizes,
                                                  unsigned workers) const {
        return m_batch.ShareLargeFiles(sizes, workers);
    }
    std::size_t LaneFill() const { return m_batch.LaneFill(); }
    // The header row, with its CR LF, in the list's encoding.
    std::string HeaderRow() const;
    // Where a row of a file that could not be read for its checksums names
    // it (null: nowhere). Safe from the building threads.
    void ReportUnreadTo(UnreadEntries* unread) { m_unread = unread; }

    const std::vector<std::string>& Heads() const { return m_heads; }
    const std::vector<std::string>& OfficeHeads() const { return m_officeHeads; }

private:
    // Names the entry when it is a file whose checksums could not be read.
    void ReportUnreadFile(const std::string& fullPath, const os::DirEntry& entry,
                          const ChecksumTexts& checksums, RowCaches& caches) const;

    std::vector<std::string> m_heads;
    std::vector<HeadRule> m_rules;
    std::vector<std::string> m_officeHeads;
    RowFormat m_format;
    const ChecksumSet& m_checksums;
    ChecksumBatch m_batch;  // over m_checksums
    const RunValues& m_run;
    ChecksumMemory* m_memory;
    UnreadEntries* m_unread = nullptr;
};

}  // namespace kelvane
