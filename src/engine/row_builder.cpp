#include "engine/row_builder.h"

#include "engine/remembered_checksums.h"
#include "heads/row_caches.h"
#include "os/file_reader.h"

namespace kelvane {
namespace {

constexpr std::string_view kOfficePrefix = "Office文書の";

}  // namespace

void RowBuilder::ReportUnreadFile(const std::string& fullPath, const os::DirEntry& entry,
                                  const ChecksumTexts& checksums, RowCaches& caches) const {
    // Directories and special files are never read: their fields are empty
    // by rule. A cancel empties the fields of the files under way.
    if (m_checksums.Empty() || entry.IsDirectory() || m_checksums.Aborted()) return;
    if (entry.mode != 0 && !os::IsRegularFileMode(entry.mode)) return;
    for (const auto& text : checksums)
        if (text) return;
    // Why it could not be read: the open says it again (a failure of the
    // reads that follow an open is the machine's, and fails the run).
    Error why{0, "it could not be read to its end", ErrorKind::System, SystemCause::Other};
    auto reader = os::FileReader::OpenRegular(fullPath, caches.checksumBuffer.tree);
    if (!reader && reader.error().Is(SystemCause::Resource)) {
        caches.shortage.Note(reader.error());  // out of descriptors now: the row fails the run
        return;
    }
    if (!reader) why = reader.error();
    if (m_checksums.Aborted()) return;
    m_unread->Add(UnreadKind::File, fullPath, why);
}

RowBuilder::RowBuilder(std::vector<std::string> heads, RowFormat format,
                       const ChecksumSet& checksums, const RunValues& run, ChecksumMemory* memory)
    : m_heads(std::move(heads)),
      m_format(std::move(format)),
      m_checksums(checksums),
      m_batch(checksums),
      m_run(run),
      m_memory(memory) {
    m_rules.reserve(m_heads.size());
    for (const auto& h : m_heads) {
        m_rules.push_back(ResolveHead(h));
        if (h.compare(0, kOfficePrefix.size(), kOfficePrefix) == 0) m_officeHeads.push_back(h);
    }
}

std::string RowBuilder::HeaderRow() const {
    std::string out;
    AppendEncodedLine(out, FormatHeaderRow(m_heads, m_format.separator, m_format.doubleQuate),
                      m_format.encoding);
    return out;
}

Result<void> RowBuilder::ComputeChecksums(std::span<const RowEntry> entries,
                                          std::span<ChecksumTexts> out, RowCaches& caches) const {
    caches.UseTree(m_run.baseFolder);
    if (m_checksums.Empty()) {
        for (std::size_t i = 0; i < entries.size(); ++i) out[i] = {};
        return {};
    }
    std::vector<std::string> paths(entries.size());
    std::vector<BatchFile> files;
    files.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const RowEntry& e = entries[i];
        paths[i].reserve(e.folderPath.size() + e.entry->name.size());
        paths[i].append(e.folderPath).append(e.entry->name);
        files.push_back(BatchFile{paths[i], e.entry});
    }
    if (m_memory)
        return ComputeRemembering(m_checksums, m_batch, *m_memory, files, out,
                                  caches.checksumBuffer);
    return m_batch.Compute(files, out, caches.checksumBuffer);
}

Result<void> RowBuilder::BuildRow(std::string_view folderPath, const os::DirEntry& entry,
                                  const ChecksumTexts& checksums, std::string& out,
                                  RowCaches& caches) const {
    std::string fullPath;
    fullPath.reserve(folderPath.size() + entry.name.size());
    fullPath.append(folderPath).append(entry.name);

    caches.UseTree(m_run.baseFolder);
    if (m_unread) ReportUnreadFile(fullPath, entry, checksums, caches);
    OfficeRowState office;
    EntryContext ctx{entry, folderPath, fullPath, m_run, checksums, m_officeHeads, office, caches};
    // The values first, so that the row is made at its size: a value of
    // megabytes (a document's title) is then copied once, not grown into.
    std::vector<std::string>& values = caches.rowValues;
    values.resize(m_heads.size());
    std::size_t size = 0;
    for (std::size_t i = 0; i < m_heads.size(); ++i) {
        values[i] = EvaluateHead(m_rules[i], m_heads[i], ctx);
        size += values[i].size() + m_format.separator.size() + 2;
    }
    std::string row;
    row.reserve(size + 16);
    for (std::size_t i = 0; i < m_heads.size(); ++i) {
        if (i) row += m_format.separator;
        AppendField(row, values[i], m_format);
    }
    // A huge value's room goes with its row.
    for (std::string& value : values)
        if (value.capacity() > 4096) std::string().swap(value);
    if (auto shortage = caches.TakeShortage()) return *shortage;
    AppendEncodedLine(out, row, m_format.encoding);
    return {};
}

}  // namespace kelvane
