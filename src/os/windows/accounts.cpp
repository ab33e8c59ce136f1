#include "os/accounts.h"

namespace kelvane::os {

// Windows has no numeric owners: the entry's owner is an account that
// GetFileSecurityW names, which the numbers of this interface cannot carry.
std::optional<std::string> UserNameOf(uint32_t /*uid*/) { return std::nullopt; }
std::optional<std::string> GroupNameOf(uint32_t /*gid*/) { return std::nullopt; }

}  // namespace kelvane::os
