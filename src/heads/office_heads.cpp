#include "heads/office_heads.h"

namespace kelvane {

// FIXME: filled in by the Office document heads.
std::string OfficeHeadValue(int, const char*, const EntryContext&) { return {}; }

}  // namespace kelvane
