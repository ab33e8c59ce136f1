/*
 * Writes the head catalog as text, with a title line wherever the category changes.
 */
#include "app/head_listing.h"

#include "heads/head_catalog.h"

namespace kelvane {

std::string HeadCatalogListing(const std::vector<std::string>& catalog) {
    std::string out;
    int category = -1;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const int c = CategoryOfHead(catalog, i);
        // Heads of one category must be neighbours in the catalog, or its title would appear
        // twice.
        if (c != category) {
            if (category >= 0) out += '\n';
            category = c;
            for (const auto& known : HeadCategories())
                if (known.number == c) out += std::string("# ") + known.name + '\n';
        }
        out += catalog[i] + '\n';
    }
    return out;
}

}  // namespace kelvane
