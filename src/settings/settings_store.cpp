/*
 * Loads the whole store file into a document, changes it in memory and replaces the file in one
 * go. Reads and changes work on the open batch, or on one opened for the single call, so that a
 * change reads and writes under the same folder lock. BeginBatch takes the lock and the snapshot,
 * Modify marks the snapshot dirty, and EndBatch writes it and lets the lock go. RemoveAll stands
 * apart: it deletes the file directly and refuses to run during a batch.
 */
#include "settings/settings_store.h"

#include "os/atomic_replace.h"
#include "os/file_operations.h"
#include "os/folder_lock.h"
#include "os/process_environment.h"
#include "os/whole_file.h"

namespace kelvane {

using os::FolderLock;

// m_folder is computed from the member m_path, not from the moved-from parameter, which relies on
// m_path being declared first.
SettingsStore::SettingsStore(std::string filePath)
    : m_path(std::move(filePath)), m_folder(os::ParentFolder(m_path)) {}

SettingsStore::~SettingsStore() {
    if (InBatch()) EndBatch();
}

std::string SettingsStore::DefaultFilePath() {
    return os::UserConfigFolder() + "/kelvane/settings.ini";
}

bool SettingsStore::Lock(FolderLock::Kind kind, bool makeFolder, FolderLock& lock) {
    if (m_folder.empty()) return true;  // a bare file name: the current folder, unlocked
    // A second instance may remove the folder (RemoveAll) while we wait for it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (makeFolder && !os::MakeFolders(m_folder)) return false;
        auto held = FolderLock::Acquire(m_folder, kind);
        if (held) {
            lock = std::move(held.value());
            return true;
        }
        // Another try only helps when the folder vanished after MakeFolders, since the next round
        // makes it again. Without makeFolder the first failure is final.
        if (!makeFolder || !held.error().Is(SystemCause::NotFound)) return false;
    }
    return false;
}

StoreDocument SettingsStore::LoadUnlocked(bool* readable) const {
    auto bytes = os::ReadFileBytes(m_path);
    // A missing file counts as readable and gives an empty document, so the first write can create
    // it.
    if (readable) *readable = bytes.ok() || bytes.error().Is(SystemCause::NotFound);
    if (!bytes) return {};
    return StoreDocument::Parse(bytes.value());
}

void SettingsStore::BeginBatch(BatchKind kind) {
    // Batches do not nest: an inner call keeps the outer kind and snapshot, and the first EndBatch
    // closes the batch for both.
    if (InBatch()) return;
    Batch batch;
    if (kind == BatchKind::ReadWrite) {
        batch.writable = Lock(FolderLock::Kind::Exclusive, true, batch.lock);
    } else if (os::GetPathKind(m_folder) == os::PathKind::Folder) {
        // The result is ignored, so reading goes on even without the lock.
        Lock(FolderLock::Kind::Shared, false, batch.lock);
    }
    bool readable = true;
    batch.doc = LoadUnlocked(&readable);
    // A file we could not read is never overwritten by a snapshot without it.
    batch.writable = batch.writable && readable;
    m_batch = std::move(batch);
}

bool SettingsStore::EndBatch() {
    if (!InBatch()) return false;
    bool ok = true;
    // An unchanged snapshot succeeds without a write; a changed one that is not writable is
    // dropped and gives false.
    if (m_batch->dirty) {
        ok = m_batch->writable &&
             os::ReplaceFileAtomically(m_path, m_batch->doc.Format(), 0600).ok();
    }
    m_batch.reset();  // releases the lock
    return ok;
}

std::string SettingsStore::ReadValue(const std::string& section, const std::string& key,
                                     const std::string& defaultValue) {
    auto read = [&](const StoreDocument& doc) {
        const std::string* v = doc.Find(section, key);
        return v ? *v : defaultValue;
    };
    if (InBatch()) return read(m_batch->doc);
    StoreBatch batch(*this, BatchKind::ReadOnly);
    // The text is copied out before the batch ends, because v points into the document that goes
    // with m_batch.
    return read(m_batch->doc);
}

StoreValues SettingsStore::ReadSection(const std::string& section) {
    if (InBatch()) return m_batch->doc.Section(section);
    StoreBatch batch(*this, BatchKind::ReadOnly);
    return m_batch->doc.Section(section);
}

// change edits the document and returns whether it altered anything. Inside a batch, true only
// means that EndBatch may write the change; outside, Commit has already tried to.
template <typename Change>
bool SettingsStore::Modify(Change change) {
    if (InBatch()) {
        bool changed = change(m_batch->doc);
        m_batch->dirty = m_batch->dirty || changed;
        return m_batch->writable || !changed;
    }
    StoreBatch batch(*this, BatchKind::ReadWrite);
    bool changed = change(m_batch->doc);
    m_batch->dirty = changed;
    return batch.Commit();
}

bool SettingsStore::WriteValue(const std::string& section, const std::string& key,
                               const std::string& value) {
    // Tells a refused name from an unchanged value, since the lambda returns false for both. The
    // key "a=b" is refused by Set, so Modify reports success but the result is false; writing an
    // equal value gives true.
    bool storable = true;
    bool ok = Modify([&](StoreDocument& doc) {
        const std::string* old = doc.Find(section, key);
        if (old && *old == value) return false;
        storable = doc.Set(section, key, value);
        return storable;
    });
    return ok && storable;
}

bool SettingsStore::DeleteValue(const std::string& section, const std::string& key) {
    // A read-write batch would make the folder just to delete nothing.
    if (!InBatch() && os::GetPathKind(m_path) == os::PathKind::Missing) return true;
    return Modify([&](StoreDocument& doc) { return doc.Erase(section, key); });
}

bool SettingsStore::RemoveSection(const std::string& section) {
    if (!InBatch() && os::GetPathKind(m_path) == os::PathKind::Missing) return true;
    return Modify([&](StoreDocument& doc) { return doc.EraseSection(section); });
}

bool SettingsStore::RemoveAll() {
    if (InBatch()) return false;
    if (os::GetPathKind(m_folder.empty() ? "." : m_folder) != os::PathKind::Folder) return false;
    FolderLock lock;
    if (!Lock(FolderLock::Kind::Exclusive, false, lock)) return false;
    if (!os::RemoveFile(m_path)) return false;
    // Still under the lock, so a writer waiting for it makes the folder anew.
    if (!m_folder.empty()) os::RemoveEmptyFolder(m_folder);
    return true;
}

}  // namespace kelvane
