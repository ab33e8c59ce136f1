#include "platform/file_system.h"

namespace kelvane::platform {

// FIXME: the real directory search comes with the list engine.
bool FindFiles(const std::string&, std::string_view, std::vector<DirEntry>&) { return false; }
Result<DirEntry> StatPath(const std::string&) { return Error{2, "not implemented"}; }
bool WildcardMatch(std::string_view, std::string_view) { return false; }

}  // namespace kelvane::platform
