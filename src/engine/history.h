#pragma once
// The recent-entry lists of the folder and file-name boxes.
#include <string>
#include <vector>

namespace kelvane {

inline constexpr std::size_t kHistoryLimit = 10;

// Puts text first in list (newest first); removes the one earlier exact copy
// nearest the end, and the eleventh entry when there are more than ten.
// An empty text changes nothing.
void AddToHistory(std::vector<std::string>& list, const std::string& text);

}  // namespace kelvane
