#pragma once
// The symbols of a tool's texts: %1 the list file, %c its name, %x its name
// without extension, %p its folder, %f the folder being listed, %2 the list
// file made the time before last, %% a literal "%".
#include <string>

#include "engine/list_options.h"

namespace kelvane {

// text with every symbol replaced, reading the options as they stand now.
// Inserted paths are never expanded again, whatever "%" they hold.
std::string ExpandToolSymbols(const std::string& text, const ListOptions& options);

}  // namespace kelvane
