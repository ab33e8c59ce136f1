/*
 * Holds the small state changes behind the list settings and the text forms in which heads and
 * encodings are stored. The separator functions keep Separator in step with SeparaterChar and
 * CustomizedSeparater, whichever changes first. The remaining ones step or flip a single setting
 * in place.
 */
#include "engine/list_options.h"

#include "core/ascii.h"

namespace kelvane {

std::string JoinHeads(const std::vector<std::string>& heads) {
    std::string out;
    for (const auto& h : heads) {
        out += h;
        // The bar ends each head, the last one too, because SplitHeads drops whatever follows the
        // final bar.
        out += '|';
    }
    return out;
}

std::vector<std::string> SplitHeads(const std::string& stored) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // For "A|B|" start goes 0, 2, 4 and yields A and B; two bars in a row yield an empty head.
    for (std::size_t bar; (bar = stored.find('|', start)) != std::string::npos; start = bar + 1)
        out.push_back(stored.substr(start, bar - start));
    return out;
}

namespace {

struct EncodingName {
    ListTextEncoding encoding;
    const char* text;
};
// Both directions read this one table, so a name written is also a name parsed.
constexpr EncodingName kEncodingNames[] = {
    {ListTextEncoding::System, "system"},           {ListTextEncoding::Utf8, "utf-8"},
    {ListTextEncoding::Utf8Bom, "utf-8-bom"},       {ListTextEncoding::Cp932, "cp932"},
    {ListTextEncoding::Utf16LeBom, "utf-16le-bom"},
};

}  // namespace

const char* ListEncodingText(ListTextEncoding encoding) {
    for (const auto& n : kEncodingNames)
        if (n.encoding == encoding) return n.text;
    return "system";
}

std::optional<ListTextEncoding> ParseListEncoding(std::string_view text) {
    for (const auto& n : kEncodingNames)
        if (EqualsIgnoringAsciiCase(text, n.text)) return n.encoding;
    return std::nullopt;
}

void mnuSep_Click(ListOptions& options, int index) {
    options.SeparaterChar = index;
    switch (index) {
        case 0:
            options.Separator = ",";
            break;
        case 1:
            options.Separator = "\t";
            break;
        case 2:
            options.Separator = " ";
            break;
        case 3:
            options.Separator = options.CustomizedSeparater;
            break;
        default:
            break;  // no item selected: the separator stays as it was
    }
}

void SetCustomizedSeparater(ListOptions& options, const std::string& text) {
    options.CustomizedSeparater = text;
    // With another item selected the new text only waits in CustomizedSeparater until mnuSep_Click
    // picks item 3.
    if (options.SeparaterChar == 3) options.Separator = text;
}

// The texts themselves are the state: one that matches no constant is left alone.
void StepKind(ListOptions& options) {
    if (options.Kind == kKindCreation)
        options.Kind = kKindLastWrite;
    else if (options.Kind == kKindLastWrite)
        options.Kind = kKindLastAccess;
    else if (options.Kind == kKindLastAccess)
        options.Kind = kKindCreation;
}

void StepWay(ListOptions& options) {
    if (options.Way == kWayAfter)
        options.Way = kWayBefore;
    else if (options.Way == kWayBefore)
        options.Way = kWayAfter;
}

void ToggleAttribute(ListOptions& options, int item) {
    // Bit 30 is the highest that int32_t(1) can be shifted to and stay positive. With the default
    // 16, item 4 clears the value to 0 and a second call restores it.
    if (item < 0 || item > 30) return;
    options.ExclusionAttributes ^= int32_t(1) << item;
}

}  // namespace kelvane
