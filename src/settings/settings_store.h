#pragma once
// The settings layer: where ListOptions come from before a run and go after
// it (the store, setting files, INI access); a run itself reads none.
//
// The per-user store of the application "ゾルテム": sections of keys with
// text values, kept in one file (by default
// $XDG_CONFIG_HOME/kelvane/settings.ini). Every change is written to the file
// at once, atomically and under an advisory lock on its folder, so a crash or
// a second instance never leaves it half written or mixed. A batch groups
// many operations into one locked read and one write.
#include <optional>
#include <string>

#include "os/folder_lock.h"
#include "settings/store_document.h"

namespace kelvane {

inline constexpr const char* kStoreApplication = "ゾルテム";

class SettingsStore {
public:
    // filePath is the store file; its folder is made when the first value is
    // written.
    explicit SettingsStore(std::string filePath);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;
    ~SettingsStore();

    // $XDG_CONFIG_HOME/kelvane/settings.ini, ~/.config/... when it is unset.
    static std::string DefaultFilePath();
    const std::string& FilePath() const { return m_path; }

    // The stored text; defaultValue when the section or key is missing. A key
    // stored with the empty text gives the empty text. Never fails.
    std::string ReadValue(const std::string& section, const std::string& key,
                          const std::string& defaultValue);
    // Every pair of the section in the order the keys were first created.
    StoreValues ReadSection(const std::string& section);
    // The results say whether the file holds the change; callers that follow
    // the registry's manners may ignore them.
    bool WriteValue(const std::string& section, const std::string& key, const std::string& value);
    bool DeleteValue(const std::string& section, const std::string& key);
    // A missing section is no error.
    bool RemoveSection(const std::string& section);
    // Deletes the store file, and its folder when that is left empty. False
    // when there was nothing to delete or the deletion failed.
    bool RemoveAll();

    // Between BeginBatch and EndBatch every operation works on one snapshot
    // taken under the lock (exclusive, so nobody writes in between); EndBatch
    // writes it once when something changed and releases the lock. Returns
    // false when the write failed.
    enum class BatchKind { ReadOnly, ReadWrite };
    void BeginBatch(BatchKind kind);
    bool EndBatch();

private:
    bool InBatch() const { return m_batch.has_value(); }
    StoreDocument LoadUnlocked(bool* readable = nullptr) const;
    template <typename Change>
    bool Modify(Change change);
    bool Lock(os::FolderLock::Kind kind, bool makeFolder, os::FolderLock& lock);

    std::string m_path;
    std::string m_folder;
    struct Batch {
        os::FolderLock lock;
        StoreDocument doc;
        bool dirty = false;
        bool writable = false;
    };
    std::optional<Batch> m_batch;
};

// Holds a batch for one scope.
class StoreBatch {
public:
    StoreBatch(SettingsStore& store, SettingsStore::BatchKind kind) : m_store(store) {
        m_store.BeginBatch(kind);
    }
    ~StoreBatch() {
        if (!m_done) m_store.EndBatch();
    }
    bool Commit() {
        m_done = true;
        return m_store.EndBatch();
    }
    StoreBatch(const StoreBatch&) = delete;
    StoreBatch& operator=(const StoreBatch&) = delete;

private:
    SettingsStore& m_store;
    bool m_done = false;
};

}  // namespace kelvane
