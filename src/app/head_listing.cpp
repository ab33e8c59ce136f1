#include "app/head_listing.h"

#include <algorithm>

#include "heads/head_catalog.h"

namespace kelvane {
namespace {

// Where the Japanese names begin: after the longest short name
// ("office-characters-with-spaces") and two blanks.
constexpr std::size_t kAsciiColumn = 31;

}  // namespace

std::string HeadCatalogListing(const std::vector<std::string>& catalog) {
    std::string out;
    int category = -1;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const int c = CategoryOfHead(catalog, i);
        if (c != category) {
            if (category >= 0) out += '\n';
            category = c;
            for (const auto& known : HeadCategories())
                if (known.number == c) out += std::string("# ") + known.name + '\n';
        }
        // The short name first, so that an ASCII terminal shows what to type.
        std::string ascii(AsciiHeadName(catalog[i]));
        ascii.resize(std::max(ascii.size() + 2, kAsciiColumn), ' ');
        out += ascii + catalog[i] + '\n';
    }
    return out;
}

}  // namespace kelvane
