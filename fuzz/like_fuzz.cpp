// The like-operator of the exclusion patterns.
//
// The input is a text and, byte by byte, how to turn each of its characters
// into a pattern piece: the character itself, "?", "#" for a digit, a list
// "[c]", a range "[c-c]", a negated list of another character, or the piece
// after a "*". Every such pattern must match the text. Any pattern against
// any text must come back; the exclusion test and the wildcard split take any
// text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/file_filters.h"
#include "utf8_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string text = in.ConsumeRandomLengthString(64);
    const std::string free = in.ConsumeRandomLengthString(64);
    (void)kelvane::LikeMatch(free, text);
    (void)kelvane::LikeMatch(text, free);
    const auto patterns = kelvane::SplitWildCard(free + "|" + text);
    (void)kelvane::IsExcluded(patterns.exclusion, free);
    (void)kelvane::NormaliseWildCard(free);

    std::vector<std::string> pieces;
    if (!kelvane::fuzz::Utf8Pieces(text, pieces)) return 0;
    std::string pattern;
    for (const auto& piece : pieces) {
        const uint8_t how = in.ConsumeIntegralInRange<uint8_t>(0, 6);
        const char c = piece[0];
        const bool single = piece.size() == 1;
        const bool special = single && (c == '?' || c == '*' || c == '#' || c == '[');
        const bool listable = !(single && (c == ']' || c == '!'));
        if (how == 6) {
            pattern += '*';
        }
        switch (how) {
            case 1:
                pattern += '?';
                continue;
            case 2:
                if (single && c >= '0' && c <= '9') {
                    pattern += '#';
                    continue;
                }
                break;
            case 3:
                if (listable) {
                    pattern += "[" + piece + "]";
                    continue;
                }
                break;
            case 4:
                if (listable && !(single && c == '-')) {
                    pattern += "[" + piece + "-" + piece + "]";
                    continue;
                }
                break;
            case 5:
                pattern += (single && c == 'a') ? "[!b]" : "[!a]";
                continue;
            default:
                break;
        }
        pattern += special ? "?" : piece;
    }
    if (in.ConsumeBool()) pattern += '*';
    if (!kelvane::LikeMatch(pattern, text)) {
        std::fprintf(stderr, "pattern [%s] does not match text [%s]\n", pattern.c_str(),
                     text.c_str());
        std::abort();
    }
    return 0;
}
