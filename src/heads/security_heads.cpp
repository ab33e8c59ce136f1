/*
 * Gives the name of an entry's owner or group from its numeric id, going through the calling
 * worker's AccountNames, which asks the account lookup for an id at its first use and answers
 * later rows from its maps.
 */
#include "heads/security_heads.h"

#include "heads/row_caches.h"
#include "os/accounts.h"

namespace kelvane {
namespace {

template <typename Lookup>
std::string NameOf(std::unordered_map<uint32_t, std::optional<std::string>>& names, uint32_t id,
                   Lookup lookup) {
    auto it = names.find(id);
    // A lookup that finds no account is stored too, as nullopt, so an unknown id is not searched
    // for again on every row.
    if (it == names.end()) it = names.emplace(id, lookup(id)).first;
    return it->second.value_or(std::string());
}

}  // namespace

std::string AccountNames::UserName(uint32_t uid) { return NameOf(m_users, uid, os::UserNameOf); }
std::string AccountNames::GroupName(uint32_t gid) { return NameOf(m_groups, gid, os::GroupNameOf); }

std::string GetSecurityName(const os::DirEntry& entry, SecurityHead head, AccountNames& names) {
    if (entry.mode == 0) return {};  // the entry's metadata is unknown
    return head == SecurityHead::Owner ? names.UserName(entry.uid) : names.GroupName(entry.gid);
}

std::string SecurityHeadValue(SecurityHead head, const EntryContext& ctx) {
    return GetSecurityName(ctx.entry, head, ctx.caches.accounts);
}

}  // namespace kelvane
