// The shortcut reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/shell_link.h"
#include "os/code_page_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto link = kelvane::formats::ParseShellLink(std::span<const uint8_t>(data, size),
                                                 kelvane::os::SystemCodePageDecoder());
    if (link) {
        // Touch every value so that a bad string shows under the sanitizers.
        volatile std::size_t n = link->targetPath.size() + link->arguments.size() +
                                 link->description.size() + link->hotkey.size() +
                                 link->workingDirectory.size() + link->iconLocation.size();
        (void)n;
    }
    return 0;
}
