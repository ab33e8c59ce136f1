// The command-line tokenizer and the two pattern matchers take text from
// outside: none may read past its input or loop without end.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "engine/file_filters.h"
#include "platform/file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tokens = kelvane::SplitCommandLine(text);
    if (tokens.size() > kelvane::kMaxTokens) __builtin_trap();
    // The first line is a pattern, the rest a name.
    const auto nl = text.find('\n');
    const std::string_view pattern = text.substr(0, nl);
    const std::string_view name = nl == text.npos ? std::string_view() : text.substr(nl + 1);
    kelvane::LikeMatch(pattern, name);
    kelvane::platform::WildcardMatch(pattern, name);
    kelvane::SplitWildCard(std::string(text));
    return 0;
}
