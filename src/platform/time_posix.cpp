#include "platform/time.h"

namespace kelvane::platform {

// FIXME: the time layer lands with the platform time work.
void InitTimeZone() {}
bool FileTimeToLocalSystemTime(uint64_t, SystemTime&) { return false; }
bool LocalSystemTimeToFileTime(const SystemTime&, uint64_t&) { return false; }
SystemTime LocalNow() { return {}; }

}  // namespace kelvane::platform
