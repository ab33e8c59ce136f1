/*
 * Turns each read or change of a setting into a load of the INI file, work on the parsed document
 * and, for a change that took effect, an atomic replacement of the file. An open batch for the
 * same FileName takes the place of both the load and the write: reads and changes then share its
 * document, and EndBatch writes it out. Section is looked up anew by each key operation, so it may
 * change within a batch.
 */
#include "settings/ini_file.h"

#include <climits>

#include "os/atomic_replace.h"
#include "os/whole_file.h"

namespace kelvane {

cIni::Loaded cIni::Load() const {
    Loaded out;
    if (FileName.empty()) return out;
    auto bytes = os::ReadFileBytes(FileName);
    if (!bytes) {
        // A missing file stays readable with an empty document, which lets a first write create
        // it; other read errors block writes.
        out.readable = bytes.error().Is(SystemCause::NotFound);
        return out;
    }
    out.doc = IniDocument::Parse(bytes.value());
    return out;
}

const IniDocument& cIni::ReadOnlyDocument() {
    if (m_batch && m_batch->fileName == FileName) return m_batch->loaded.doc;
    m_lastRead = Load().doc;  // outside a batch every read sees the file as it is now
    return m_lastRead;
}

void cIni::BeginBatch() {
    Batch batch;
    batch.fileName = FileName;
    batch.loaded = Load();
    batch.writable = batch.loaded.readable && os::CanReplaceFile(FileName);
    m_batch = std::move(batch);
}

// Writes to the name stored by BeginBatch, even if FileName has changed since. A batch without
// changes succeeds without touching the disk.
bool cIni::EndBatch() {
    if (!m_batch) return false;
    bool ok = true;
    if (m_batch->dirty)
        ok = m_batch->writable &&
             os::ReplaceFileAtomically(m_batch->fileName, m_batch->loaded.doc.Format()).ok();
    m_batch.reset();
    return ok;
}

template <typename Change>
bool cIni::Modify(Change change) {
    // Load gives an empty name as readable, so it has to be refused here.
    if (FileName.empty()) return false;
    if (m_batch && m_batch->fileName == FileName) {
        if (!m_batch->writable) return false;
        if (change(m_batch->loaded.doc)) m_batch->dirty = true;
        return true;
    }
    Loaded loaded = Load();
    // An unreadable file is never replaced by one that lacks its content.
    if (!loaded.readable) return false;
    // Nothing changed, so no write and still success: deleting a missing key gives true.
    if (!change(loaded.doc)) return true;
    return os::ReplaceFileAtomically(FileName, loaded.doc.Format()).ok();
}

std::string cIni::GetString(const std::string& key, const std::string& defaultValue) {
    auto value = ReadOnlyDocument().Get(Section, key);
    return value && !value->empty() ? *value : defaultValue;
}

int32_t cIni::GetValue(const std::string& key, int32_t defaultValue) {
    auto value = ReadOnlyDocument().Get(Section, key);
    if (!value || value->empty()) return defaultValue;
    const std::string& v = *value;
    size_t i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
    long long n = 0;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        n = n * 10 + (v[i] - '0');
        // One above INT_MAX, so that a negated overflow still reaches INT_MIN: "-99999999999"
        // stops at 2147483648 and gives -2147483648, while "99999999999" is cut to 2147483647
        // below.
        if (n > INT_MAX) n = static_cast<long long>(INT_MAX) + 1;  // saturate
    }
    if (negative) n = -n;
    if (n > INT_MAX) return INT_MAX;
    if (n < INT_MIN) return INT_MIN;
    return static_cast<int32_t>(n);
}

bool cIni::SetString(const std::string& key, const std::string& value) {
    bool representable = true;
    bool ok = Modify([&](IniDocument& doc) {
        representable = doc.Set(Section, key, value);
        return representable;
    });
    // Modify also returns true when the document refused the value, so that refusal is carried out
    // separately.
    return ok && representable;
}

bool cIni::SetValue(const std::string& key, int32_t value) {
    return SetString(key, std::to_string(value));
}

bool cIni::DeleteSection() {
    return Modify([&](IniDocument& doc) { return doc.EraseSection(Section); });
}

bool cIni::DeleteKey(const std::string& key) {
    return Modify([&](IniDocument& doc) { return doc.EraseKey(Section, key); });
}

std::vector<std::string> cIni::GetAllSection() { return ReadOnlyDocument().SectionNames(); }

std::vector<std::pair<std::string, std::string>> cIni::GetAllKeyEx() {
    return ReadOnlyDocument().Keys(Section);
}

std::string cIni::FileEncoding() { return ReadOnlyDocument().Encoding(); }

}  // namespace kelvane
