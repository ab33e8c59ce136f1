/*
 * Turns numeric user and group ids into names through the reentrant passwd and group lookups, both
 * run by one template that owns the scratch buffer.
 */
#include "os/accounts.h"

#include <grp.h>
#include <pwd.h>

#include <cerrno>
#include <vector>

namespace kelvane::os {
namespace {

// Calls lookup with a growing buffer until it fits (ERANGE), as the _r
// functions ask.
template <typename Record, typename Lookup, typename NameOf>
std::optional<std::string> LookUp(Lookup lookup, NameOf nameOf) {
    std::vector<char> buffer(1024);
    for (;;) {
        Record record;
        Record* found = nullptr;
        int rc = lookup(&record, buffer.data(), buffer.size(), &found);
        // Sizes tried run 1024, 4096 and on to 1048576 bytes; ERANGE at that last size falls
        // through and ends as nullopt.
        if (rc == ERANGE && buffer.size() < (std::size_t(1) << 20)) {
            buffer.resize(buffer.size() * 4);
            continue;
        }
        // An id with no entry gives rc 0 and a null found, so both are tested.
        if (rc != 0 || !found) return std::nullopt;
        // The name points into buffer, so it is copied out before the buffer goes.
        return std::string(nameOf(*found));
    }
}

}  // namespace

std::optional<std::string> UserNameOf(uint32_t uid) {
    return LookUp<passwd>([uid](passwd* r, char* b, std::size_t n,
                                passwd** f) { return getpwuid_r(uid, r, b, n, f); },
                          [](const passwd& p) { return p.pw_name; });
}

std::optional<std::string> GroupNameOf(uint32_t gid) {
    return LookUp<group>(
        [gid](group* r, char* b, std::size_t n, group** f) { return getgrgid_r(gid, r, b, n, f); },
        [](const group& g) { return g.gr_name; });
}

}  // namespace kelvane::os
