#pragma once
// Security heads: the names of the entry's owner and group.
#include <cstdint>
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// selector 0: owner, 1: primary group.
std::string SecurityHeadValue(int selector, const char* key, const EntryContext& ctx);
// kind 0 the owner's name, 1 the group's, else empty. An id that no account
// has gives an empty name for that head alone.
std::string GetSecurityName(const std::string& path, const os::DirEntry& entry, int kind,
                            uint64_t runId);
void GetOwnerAndGroup(const os::DirEntry& entry, std::string& owner, std::string& group,
                      uint64_t runId);

}  // namespace kelvane
