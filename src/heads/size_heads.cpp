#include "heads/size_heads.h"

namespace kelvane {

uint64_t GetRealFileSize(uint32_t sizeLow, uint32_t sizeHigh) {
    return (uint64_t(sizeHigh) << 32) | sizeLow;
}

std::string SizeHeadValue(int selector, const char*, const EntryContext& ctx) {
    switch (selector) {
        case kHeadSize:
            return ctx.entry.IsDirectory()
                       ? std::string("0")
                       : std::to_string(GetRealFileSize(ctx.entry.sizeLow, ctx.entry.sizeHigh));
        default:
            // FIXME: size on disk, compressed size and the directory totals.
            return {};
    }
}

class FolderTotalsCache {};
std::shared_ptr<FolderTotalsCache> MakeFolderTotalsCache() {
    return std::make_shared<FolderTotalsCache>();
}

}  // namespace kelvane
