#pragma once
// The three filters of a run: name patterns, attributes, file time.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_options.h"
#include "engine/user_interface.h"
#include "os/directory_search.h"

namespace kelvane {

struct WildCardPatterns {
    std::vector<std::string> include;    // handed to the directory search
    std::vector<std::string> exclusion;  // lower case, tested with LikeMatch
};

// Splits WildCard at its first "|": include patterns before it, exclusion
// patterns after it, each side split at ";". An empty side gives no pieces.
WildCardPatterns SplitWildCard(const std::string& wildCard);

// The like-operator: "?" one character, "*" any run, "#" one digit, "[abc]",
// "[!abc]" and ranges "[a-z]" one character of (not of) the list; anything
// else matches itself. Case counts. A list without its "]" matches nothing.
bool LikeMatch(std::string_view pattern, std::string_view text);

// True when the lower-cased name matches one of the (lower-case) patterns.
bool IsExcluded(const std::vector<std::string>& exclusion, std::string_view name);

// With searchChecked false an entry passes when it has none of the masked
// attributes, with true when it has at least one.
inline bool PassesAttributes(uint32_t attributes, int32_t mask, bool searchChecked) {
    const bool any = (attributes & static_cast<uint32_t>(mask)) != 0;
    return searchChecked ? any : !any;
}

enum class FileTimeStamp { None, Creation, LastWrite, LastAccess };
enum class FileTimeWay { None, AtOrAfter, AtOrBefore };

struct FileTimeFilter {
    bool active = false;
    uint64_t reference = 0;  // 100 ns units since 1601 UTC
    FileTimeStamp stamp = FileTimeStamp::None;
    FileTimeWay way = FileTimeWay::None;
};

// Active when Enable is set and Time is a date; the reference is Time as a
// local moment to the second, converted with the offset in force at that date.
FileTimeFilter PrepareFileTimeFilter(const ListOptions& options);
bool PassesFileTime(const FileTimeFilter& filter, const os::DirEntry& entry);

// The wildcard prompt's answer made usable: empty gives "*.*", a final "|" is
// dropped, a leading "|" gets "*.*" in front.
std::string NormaliseWildCard(const std::string& answer);

// The main window's prompts for WildCard and Time. SetWildCardPrompt always
// sets WildCard (Cancel means "*.*"); the caller refreshes the caption.
// SetTimePrompt returns false, after its error message, when the answer is
// not a date.
void SetWildCardPrompt(ListOptions& options, UserInterface& ui);
bool SetTimePrompt(ListOptions& options, UserInterface& ui);

}  // namespace kelvane
