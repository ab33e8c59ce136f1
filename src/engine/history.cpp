/*
 * Keeps a list of unique recent texts, newest first and bounded.
 */
#include "engine/history.h"

namespace kelvane {

void AddToHistory(std::vector<std::string>& list, const std::string& text) {
    if (text.empty()) return;
    list.insert(list.begin(), text);
    // Stops at index 1, so the entry just inserted stays.
    for (std::size_t i = list.size(); i-- > 1;) {
        if (list[i] == text) {
            list.erase(list.begin() + std::ptrdiff_t(i));
            break;
        }
    }
    if (list.size() > kHistoryLimit) list.erase(list.begin() + kHistoryLimit);
}

}  // namespace kelvane
