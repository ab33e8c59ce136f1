#pragma once
// Time and attribute heads.
#include <cstdint>
#include <string>

#include "heads/head_context.h"

namespace kelvane {

// Selectors of TimeHeadValue.
enum class TimeHead { Created, Modified, Accessed, Attributes };
// The heads 作成日時, 更新日時, アクセス日 and 属性 of one entry.
std::string TimeHeadValue(TimeHead head, const EntryContext& ctx);
// Local time text of a time stamp (100 ns units since 1601 UTC), with the
// offset in force at that moment: "2004/1/5 9:05:07", the date alone at
// midnight, "（不明）" for 0, empty when the stamp cannot be converted.
std::string GetFileTimeText(uint64_t fileTime);
// The attribute letters of an attribute word, in the order DRHSAEC; empty
// when none of those bits is set.
std::string GetAttributesText(uint32_t attributes);

}  // namespace kelvane
