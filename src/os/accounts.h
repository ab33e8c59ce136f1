#pragma once
// User and group names of numeric ids, from the system's account databases.
#include <cstdint>
#include <optional>
#include <string>

namespace kelvane::os {

// nullopt when no account has the id or the lookup fails.
std::optional<std::string> UserNameOf(uint32_t uid);
std::optional<std::string> GroupNameOf(uint32_t gid);

}  // namespace kelvane::os
