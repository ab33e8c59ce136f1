#include "heads/security_heads.h"

#include <optional>
#include <unordered_map>

#include "os/accounts.h"

namespace kelvane {
namespace {

// Names of ids, kept for one run by each worker: the account databases are
// read once per id rather than once per row.
struct AccountNames {
    uint64_t runId = ~uint64_t(0);
    std::unordered_map<uint32_t, std::optional<std::string>> users, groups;

    void StartRun(uint64_t id) {
        if (id == runId) return;
        runId = id;
        users.clear();
        groups.clear();
    }
    template <typename Lookup>
    static std::string NameOf(std::unordered_map<uint32_t, std::optional<std::string>>& names,
                              uint32_t id, Lookup lookup) {
        auto it = names.find(id);
        if (it == names.end()) it = names.emplace(id, lookup(id)).first;
        return it->second.value_or(std::string());
    }
};

// The one-entry cache of the last path asked (per worker), so that the two
// heads of one row share one query.
struct SecurityCache {
    std::string path;
    uint32_t uid = 0, gid = 0;
    uint64_t runId = ~uint64_t(0);
    std::string owner, group;
};

}  // namespace

void GetOwnerAndGroup(const os::DirEntry& entry, std::string& owner, std::string& group,
                      uint64_t runId) {
    thread_local AccountNames names;
    owner.clear();
    group.clear();
    if (entry.mode == 0) return;  // the entry's metadata is unknown
    names.StartRun(runId);
    owner = AccountNames::NameOf(names.users, entry.uid, os::UserNameOf);
    group = AccountNames::NameOf(names.groups, entry.gid, os::GroupNameOf);
}

std::string GetSecurityName(const std::string& path, const os::DirEntry& entry, int kind,
                            uint64_t runId) {
    thread_local SecurityCache cache;
    // The ids and the run are part of the key: a file given to another owner
    // between two runs shows its new owner.
    if (path != cache.path || entry.uid != cache.uid || entry.gid != cache.gid ||
        runId != cache.runId) {
        cache.path = path;
        cache.uid = entry.uid;
        cache.gid = entry.gid;
        cache.runId = runId;
        GetOwnerAndGroup(entry, cache.owner, cache.group, runId);
    }
    if (kind == 0) return cache.owner;
    if (kind == 1) return cache.group;
    return {};
}

std::string SecurityHeadValue(int selector, const char*, const EntryContext& ctx) {
    return GetSecurityName(std::string(ctx.fullPath), ctx.entry, selector, ctx.run.runId);
}

}  // namespace kelvane
