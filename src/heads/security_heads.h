#pragma once
// Security heads: the names of the entry's owner and group.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "heads/head_context.h"

namespace kelvane {

enum class SecurityHead { Owner, Group };
std::string SecurityHeadValue(SecurityHead head, const EntryContext& ctx);

// The names of the ids met in a run, so that the account databases are read
// once per id rather than once per row. One per worker and run (RowCaches):
// an account renamed between two runs shows its new name.
class AccountNames {
public:
    // An id that no account has gives an empty name.
    std::string UserName(uint32_t uid);
    std::string GroupName(uint32_t gid);

private:
    std::unordered_map<uint32_t, std::optional<std::string>> m_users, m_groups;
};

// The name of the entry's owner or group. An id that no account has gives an
// empty name for that head alone; an entry whose metadata is unknown gives
// empty names.
std::string GetSecurityName(const os::DirEntry& entry, SecurityHead head, AccountNames& names);

}  // namespace kelvane
