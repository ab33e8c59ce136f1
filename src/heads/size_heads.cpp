#include "heads/size_heads.h"

namespace kelvane {

// FIXME: filled in by the size heads.
std::string SizeHeadValue(int, const char*, const EntryContext&) { return {}; }
class FolderTotalsCache {};
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache() { return std::make_shared<FolderTotalsCache>(); }

}  // namespace kelvane
