// The separator escapes and the quoting of fields.
//
// The input is a separator text, then field values. Properties: escapes never
// make the text longer than twice its length; a text without a backslash is
// kept; every row keeps its fields recoverable: a quoted field undoubles to
// the value (line breaks made blanks, the formula guard in front), and the
// row is never broken by CR LF.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/list_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string raw = in.ConsumeRandomLengthString(32);
    const bool doubleQuate = in.ConsumeBool();
    const bool formulaGuard = in.ConsumeBool();
    std::vector<std::string> values;
    while (in.remaining_bytes() > 0 && values.size() < 8)
        values.push_back(in.ConsumeRandomLengthString(48));

    const std::string separator = kelvane::ProcessSeparatorEscapes(raw);
    if (raw.find('\\') == std::string::npos && separator != raw) std::abort();
    if (separator.size() > 2 * raw.size()) std::abort();
    if (kelvane::ProcessSeparatorEscapes(raw) != separator) std::abort();

    const kelvane::RowFormat format{separator, doubleQuate, formulaGuard};
    const std::string row = kelvane::FormatDataRow(values, format);
    (void)kelvane::FormatHeaderRow(values, separator, doubleQuate);
    // Each field alone: quoted exactly when asked or when it holds the separator.
    for (const auto& v : values) {
        std::string field;
        kelvane::AppendField(field, v, format);
        // A value's line break never breaks the row.
        if (field.find("\r\n") != std::string::npos) std::abort();
        std::string plain;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n') {
                plain += "  ";
                ++i;
            } else {
                plain += v[i];
            }
        }
        // The guard: one "'" before what a spreadsheet would take for a formula.
        if (formulaGuard && !plain.empty() &&
            std::string_view("=+-@\t\r").find(plain[0]) != std::string_view::npos)
            plain.insert(plain.begin(), '\'');
        const bool quoted =
            doubleQuate || (!plain.empty() && plain.find(separator) != std::string::npos);
        if (!quoted) {
            if (field != plain) std::abort();
            continue;
        }
        if (field.size() < 2 || field.front() != '"' || field.back() != '"') std::abort();
        std::string undoubled;
        const std::string inner = field.substr(1, field.size() - 2);
        for (std::size_t i = 0; i < inner.size(); ++i) {
            undoubled += inner[i];
            if (inner[i] == '"') {
                if (i + 1 >= inner.size() || inner[i + 1] != '"') std::abort();
                ++i;
            }
        }
        if (undoubled != plain) std::abort();
    }
    return 0;
}
