// The directory-search wildcard matcher (pure text: the list folds names by
// the locale first, here ASCII letters alone are folded).
//
// The input is a name and, byte by byte, how to turn each of its characters
// into a pattern piece: the character itself (ASCII letters in either case),
// "?", or the character after a "*". Every such pattern must match the name.
// Any pattern against any name must come back (no crash, no runaway).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/wildcard.h"
#include "utf8_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string name = in.ConsumeRandomLengthString(64);
    const std::string free = in.ConsumeRandomLengthString(64);
    (void)kelvane::text::WildcardMatchAscii(free, name);
    (void)kelvane::text::WildcardMatchAscii(name, free);

    std::vector<std::string> pieces;
    if (!kelvane::fuzz::Utf8Pieces(name, pieces)) return 0;
    std::string pattern;
    for (const auto& piece : pieces) {
        const uint8_t how = in.ConsumeIntegralInRange<uint8_t>(0, 4);
        const char c = piece[0];
        const bool special = piece == "*" || piece == "?";
        if (how == 1 || (special && how == 0)) {
            pattern += '?';
            continue;
        }
        if (how == 2) pattern += '*';
        if (how == 3 && piece.size() == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            pattern += char(c ^ 0x20);
            continue;
        }
        pattern += special ? "?" : piece;
    }
    if (in.ConsumeBool()) pattern += '*';
    if (pattern.empty()) return 0;  // an empty pattern searches for nothing
    if (!kelvane::text::WildcardMatchAscii(pattern, name)) {
        std::fprintf(stderr, "pattern [%s] does not match name [%s]\n", pattern.c_str(),
                     name.c_str());
        std::abort();
    }
    return 0;
}
