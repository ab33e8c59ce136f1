#pragma once
// The head catalog as "kelvane --heads" prints it.
#include <string>
#include <vector>

namespace kelvane {

// One head a line in catalog order, its short ASCII name, blanks up to
// column 32 (at least two) and its name; each category opened by a line
// "# " and its name and closed by an empty line; UTF-8, LF line ends.
std::string HeadCatalogListing(const std::vector<std::string>& catalog);

}  // namespace kelvane
