// Date parser and date/time pattern formatter: no crash, no read past the
// input, and what the parser accepts survives a trip through the general
// date form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/calendar.h"
#include "text/date_text.h"

using kelvane::text::FormatDateTime;
using kelvane::text::GeneralDateText;
using kelvane::text::ParseDate;
using kelvane::text::SystemTime;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto t = ParseDate(text)) {
        const auto again = ParseDate(GeneralDateText(*t));
        if (!again || again->year != t->year || again->month != t->month || again->day != t->day ||
            again->hour != t->hour || again->minute != t->minute || again->second != t->second ||
            again->dayOfWeek != t->dayOfWeek)
            abort();
        FormatDateTime(text, *t);
    }

    // The pattern with a valid moment, and with calendar fields taken raw
    // from the input's first bytes (the formatter must not index past its
    // name tables whatever it is given).
    SystemTime fixed;
    fixed.year = 2004;
    fixed.month = 2;
    fixed.day = 29;
    fixed.hour = 12;
    fixed.minute = 5;
    fixed.second = 9;
    FormatDateTime(text, fixed);
    if (size >= 24) {
        int32_t f[6];
        std::memcpy(f, data, sizeof f);
        SystemTime raw;
        raw.year = f[0];
        raw.month = f[1];
        raw.day = f[2];
        raw.hour = f[3];
        raw.minute = f[4];
        raw.second = f[5];
        FormatDateTime(text.substr(24), raw);
        GeneralDateText(raw);
    }
    return 0;
}
