/*
 * Reads typed dates and times into SystemTime and writes them back as text. ParseDate first
 * normalizes the input to ASCII digits and separators, then moves one DateScanner over it, trying
 * a date and then a time, and accepts the result when nothing is left over. FormatDateTime runs
 * RenderPattern twice, once to look for an AM/PM symbol and once to write. Weekday and week
 * numbers are computed from the date fields in both directions, so a stale dayOfWeek has no
 * effect.
 */
#include "text/date_text.h"

#include <charconv>
#include <cstdint>

#include "core/ascii.h"
#include "text/calendar.h"

namespace kelvane::text {

namespace {

// ---------------------------------------------------------------- calendar

int64_t FloorMod(int64_t a, int64_t b) { return ((a % b) + b) % b; }

// Keeps the month usable as a table index and loop bound when a caller formats a SystemTime whose
// fields were not checked.
int ClampMonth(int month) { return month < 1 ? 1 : month > 12 ? 12 : month; }

// 0 Sunday .. 6 Saturday (proleptic Gregorian, any year).
int WeekdayOf(int year, int month, int day) {
    static constexpr int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    month = ClampMonth(month);
    // January and February count with the year before, so a leap day affects the dates after it.
    // For 1999-02-15, y is 1998 and the sum is 1998 + 499 - 19 + 4 + 3 + 15 = 2500, which leaves 1
    // modulo 7, a Monday.
    const int64_t y = int64_t(year) - (month < 3 ? 1 : 0);
    return int(FloorMod(y + FloorDivide(y, 4) - FloorDivide(y, 100) + FloorDivide(y, 400) +
                            offsets[month - 1] + int64_t(day),
                        7));
}

// Counts from 1: the day itself plus the full lengths of the months before it, so 15 February
// gives 46.
int64_t DayOfYear(int year, int month, int day) {
    month = ClampMonth(month);
    int64_t total = day;
    for (int m = 1; m < month; ++m) total += DaysInMonth(year, m);
    return total;
}

// Week of the year with weeks starting on Sunday; week 1 holds 1 January.
int64_t WeekOfYear(int year, int month, int day) {
    // The weekday of 1 January shifts the count so that weeks turn over on Sundays. In 1999 the
    // year began on a Friday (5): 2 January gives (1 + 5) / 7 + 1 = 1, and Sunday 3 January gives
    // 7 / 7 + 1 = 2.
    return FloorDivide(DayOfYear(year, month, day) - 1 + WeekdayOf(year, 1, 1), 7) + 1;
}

// The same date that ParseDate assigns to a time typed alone; the two must stay in step for such a
// time to survive a round trip.
bool IsTimeOnlyDate(const SystemTime& t) { return t.year == 1899 && t.month == 12 && t.day == 30; }
// Milliseconds are not looked at, since the general form doesn't print them.
bool IsMidnight(const SystemTime& t) { return t.hour == 0 && t.minute == 0 && t.second == 0; }

// ---------------------------------------------------------------- output

void AppendNumber(std::string& out, int64_t value, int width = 1) {
    // Holds the sign, the padding and the digits. The padding loop doesn't check this size, so
    // width must stay small; the callers here pass at most 4.
    char buf[24];
    char* p = buf;
    if (value < 0) {
        *p++ = '-';
        value = -value;
    }
    char digits[21];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, uint64_t(value));
    (void)ec;
    // The width counts digits without the sign, so -5 at width 4 becomes -0005.
    for (int pad = width - int(end - digits); pad > 0; --pad) *p++ = '0';
    for (char* d = digits; d != end; ++d) *p++ = *d;
    out.append(buf, size_t(p - buf));
}

// Indexed by the result of WeekdayOf, so Sunday must stay first in both tables.
constexpr const char* kWeekdayShort[7] = {"日", "月", "火", "水", "木", "金", "土"};
constexpr const char* kWeekdayLong[7] = {"日曜日", "月曜日", "火曜日", "水曜日",
                                         "木曜日", "金曜日", "土曜日"};

// The Japanese system's forms: the short date yyyy/MM/dd, the long date
// yyyy年M月d日, the long time H:mm:ss.
void AppendShortDate(std::string& out, const SystemTime& t) {
    AppendNumber(out, t.year, 4);
    out += '/';
    AppendNumber(out, t.month, 2);
    out += '/';
    AppendNumber(out, t.day, 2);
}

void AppendLongDate(std::string& out, const SystemTime& t) {
    AppendNumber(out, t.year, 4);
    out += "年";
    AppendNumber(out, t.month);
    out += "月";
    AppendNumber(out, t.day);
    out += "日";
}

void AppendLongTime(std::string& out, const SystemTime& t) {
    AppendNumber(out, t.hour);
    out += ':';
    AppendNumber(out, t.minute, 2);
    out += ':';
    AppendNumber(out, t.second, 2);
}

void AppendGeneralDate(std::string& out, const SystemTime& t) {
    // This test comes before the midnight test, so the zero date at midnight gives "0:00:00" and
    // not a bare date.
    if (IsTimeOnlyDate(t)) {
        AppendLongTime(out, t);
        return;
    }
    AppendShortDate(out, t);
    if (!IsMidnight(t)) {
        out += ' ';
        AppendLongTime(out, t);
    }
}

// ---------------------------------------------------------------- pattern

// Whether text holds word at `at`, ASCII letters regardless of case.
bool MatchesFold(std::string_view text, size_t at, std::string_view word) {
    return EqualsIgnoringAsciiCase(text.substr(at, word.size()), word);
}

size_t RunLength(std::string_view text, size_t at) {
    // Letter case is folded, so "Dd" is a run of two. The position must lie inside the text.
    const char c = AsciiToLower(text[at]);
    size_t end = at;
    while (end < text.size() && AsciiToLower(text[end]) == c) ++end;
    return end - at;
}

// One pass over the pattern. With out == nullptr it only reports whether an
// AM/PM symbol is present (which switches h and hh to the 12-hour clock).
bool RenderPattern(std::string_view pattern, const SystemTime& t, bool twelveHour,
                   std::string* out) {
    bool sawAmPm = false;
    bool afterHour = false;  // the last symbol was h or hh: m and mm are minutes
    // Both helpers do nothing on the first pass; code that uses out directly has to test it for
    // itself.
    auto emit = [&](std::string_view s) {
        if (out) out->append(s);
    };
    auto number = [&](int64_t v, int width) {
        if (out) AppendNumber(*out, v, width);
    };
    const bool pm = t.hour >= 12;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        const char lc = AsciiToLower(c);
        if (c == '"') {
            const size_t close = pattern.find('"', i + 1);
            // An unclosed quote runs to the end of the pattern. Quoted text leaves afterHour
            // alone, so an m after it can still mean minutes.
            const size_t end = close == std::string_view::npos ? pattern.size() : close;
            emit(pattern.substr(i + 1, end - i - 1));
            i = end == pattern.size() ? end : end + 1;
            continue;
        }
        if (c == '\\') {
            // A backslash at the very end writes nothing; the step of two then passes the end,
            // which the loop condition allows for.
            if (i + 1 < pattern.size()) emit(pattern.substr(i + 1, 1));
            i += 2;
            continue;
        }
        if (lc == 'a') {
            // AM/PM and A/P keep the case the pattern gives each letter.
            if (MatchesFold(pattern, i, "am/pm")) {
                sawAmPm = true;
                // The text comes from the pattern itself: "AM/PM" holds AM at offset 0 and PM at
                // offset 3.
                emit(pm ? pattern.substr(i + 3, 2) : pattern.substr(i, 2));
                i += 5;
                afterHour = false;
                continue;
            }
            if (MatchesFold(pattern, i, "a/p")) {
                sawAmPm = true;
                emit(pm ? pattern.substr(i + 2, 1) : pattern.substr(i, 1));
                i += 3;
                afterHour = false;
                continue;
            }
            if (MatchesFold(pattern, i, "ampm")) {
                sawAmPm = true;
                emit(pm ? "午後" : "午前");
                i += 4;
                afterHour = false;
                continue;
            }
        }
        // An a that began none of the three markers also arrives here and is copied as a plain
        // letter.
        const size_t run = RunLength(pattern, i);
        size_t used = 0;
        bool isHour = false;
        switch (lc) {
            case 'd':
                // Longer runs are cut at the longest symbol and the rest is read afresh: seven d's
                // give the long date followed by the day number.
                used = run < 6 ? run : 6;
                if (out) {
                    switch (used) {
                        case 1:
                            number(t.day, 1);
                            break;
                        case 2:
                            number(t.day, 2);
                            break;
                        case 3:
                            emit(kWeekdayShort[WeekdayOf(t.year, t.month, t.day)]);
                            break;
                        case 4:
                            emit(kWeekdayLong[WeekdayOf(t.year, t.month, t.day)]);
                            break;
                        case 5:
                            AppendShortDate(*out, t);
                            break;
                        default:
                            AppendLongDate(*out, t);
                            break;
                    }
                }
                break;
            case 'w':
                used = run < 2 ? run : 2;
                // A single w counts from 1 for Sunday to 7 for Saturday, one more than WeekdayOf
                // returns.
                number(used == 1 ? WeekdayOf(t.year, t.month, t.day) + 1
                                 : WeekOfYear(t.year, t.month, t.day),
                       1);
                break;
            case 'm':
                used = run < 4 ? run : 4;
                // In "h:mm" the mm is the minute, in "yyyy/mm" the month. Three or four m's mean
                // the month even after an hour.
                if (used <= 2 && afterHour) {
                    number(t.minute, int(used));
                } else if (used <= 2) {
                    number(t.month, int(used));
                } else {
                    // The Japanese system's abbreviated month name is the bare
                    // number, the full name the number with 月.
                    number(t.month, 1);
                    if (used == 4) emit("月");
                }
                break;
            case 'q':
                used = 1;
                // Months 1 to 3 give 1 and months 10 to 12 give 4.
                number((ClampMonth(t.month) - 1) / 3 + 1, 1);
                break;
            case 'y':
                // There is no symbol of three y's: that run is taken as yy and then y, the
                // two-digit year followed by the day of the year.
                used = run >= 4 ? 4 : run >= 2 ? 2 : 1;
                if (used == 1)
                    number(DayOfYear(t.year, t.month, t.day), 1);
                else if (used == 2)
                    number(FloorMod(t.year, 100), 2);
                else
                    number(t.year, 4);
                break;
            case 'h': {
                used = run < 2 ? run : 2;
                isHour = true;
                int hour = t.hour;
                // Hours 0 and 12 both show as 12, and 16 shows as 4. The flag comes from the
                // earlier pass because the marker usually stands after the hour.
                if (twelveHour) {
                    hour = int(FloorMod(hour, 12));
                    if (hour == 0) hour = 12;
                }
                number(hour, int(used));
                break;
            }
            case 'n':
                used = run < 2 ? run : 2;
                number(t.minute, int(used));
                break;
            case 's':
                used = run < 2 ? run : 2;
                number(t.second, int(used));
                break;
            case 't':
                // Fewer than five t's are no symbol, so used stays 0 and they are copied one by
                // one.
                if (run >= 5) {
                    used = 5;
                    if (out) AppendLongTime(*out, t);
                }
                break;
            case 'c':
                used = 1;
                if (out) AppendGeneralDate(*out, t);
                break;
            default:
                break;
        }
        if (used == 0) {
            // Not a symbol: copied as it stands ("/" and ":" are the Japanese
            // system's separators, so they are copied too).
            emit(pattern.substr(i, 1));
            ++i;
            // Skips the update of afterHour below, so the colon in "h:mm" doesn't make the mm a
            // month.
            continue;
        }
        // Each symbol other than h clears the flag, so in "h:mm mm" the first mm is the minute and
        // the second the month.
        afterHour = isHour;
        i += used;
    }
    return sawAmPm;
}

// ---------------------------------------------------------------- parser

// Rewrites what an IME gives for digits, separators and blanks (full-width
// forms) to ASCII, and trims blanks; the kanji markers stay as they are.
std::string NormalizeDateInput(std::string_view text) {
    std::string s;
    s.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // Full-width digits and signs are the three UTF-8 bytes EF BC xx, with 90 to 99 for the
        // digits. Sequences that aren't mapped fall through and are copied byte by byte.
        if (b == 0xEF && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0xBC) {
            const unsigned char b3 = static_cast<unsigned char>(text[i + 2]);
            if (b3 >= 0x90 && b3 <= 0x99) {
                s += char('0' + (b3 - 0x90));
                i += 2;
                continue;
            }
            const char mapped = b3 == 0x8F   ? '/'
                                : b3 == 0x9A ? ':'
                                : b3 == 0x8D ? '-'
                                : b3 == 0x8E ? '.'
                                             : 0;
            if (mapped) {
                s += mapped;
                i += 2;
                continue;
            }
        }
        if (b == 0xE3 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
            static_cast<unsigned char>(text[i + 2]) == 0x80) {
            s += ' ';  // ideographic space
            i += 2;
            continue;
        }
        s += char(b == '\t' ? ' ' : b);
    }
    // Trimming comes last so that tabs and ideographic spaces at the ends, by now plain blanks, go
    // too.
    return std::string(TrimAscii(s, " "));
}

// A cursor over text it doesn't own: the string must outlive the scanner. The Take methods move
// only on a full match, and callers back out of longer attempts with Position and Reset.
class DateScanner {
public:
    explicit DateScanner(std::string_view text) : m_text(text) {}

    bool AtEnd() const { return m_pos == m_text.size(); }
    size_t Position() const { return m_pos; }
    void Reset(size_t pos) { m_pos = pos; }
    char Peek() const { return AtEnd() ? '\0' : m_text[m_pos]; }

    bool SkipBlanks() {
        const size_t start = m_pos;
        while (!AtEnd() && m_text[m_pos] == ' ') ++m_pos;
        return m_pos != start;
    }
    bool Take(char c) {
        if (Peek() != c) return false;
        ++m_pos;
        return true;
    }
    bool Take(std::string_view word) {
        if (m_text.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }
    bool TakeFold(std::string_view word) {
        if (!MatchesFold(m_text, m_pos, word)) return false;
        m_pos += word.size();
        return true;
    }
    // A run of 1..maxDigits decimal digits; a longer run is no number at all.
    bool Number(int maxDigits, int& value, int& digits) {
        value = 0;
        digits = 0;
        while (!AtEnd() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            // The digits already read stay consumed on this failure, whereas a call that finds no
            // digit at all leaves the position unchanged and the value 0.
            if (++digits > maxDigits) return false;
            value = value * 10 + (m_text[m_pos] - '0');
            ++m_pos;
        }
        return digits > 0;
    }
    bool Number(int maxDigits, int& value) {
        int digits;
        return Number(maxDigits, value, digits);
    }

private:
    std::string_view m_text;
    size_t m_pos = 0;
};

// Year as typed: one or two digits through the 1930..2029 window, three or
// four as they stand.
bool ReadYear(DateScanner& s, int& year) {
    int digits;
    if (!s.Number(4, year, digits)) return false;
    // 29 becomes 2029 and 30 becomes 1930. The count of typed digits decides, not the value, so
    // "0029" isn't widened and fails the check below.
    if (digits <= 2) year += year < 30 ? 2000 : 1900;
    return year >= 100;
}

enum class DateStyle { None, Slash, Dash, Dot, Kanji };

// y/m/d, y-m-d, y.m.d (one separator throughout) or y年m月d日.
DateStyle ReadDate(DateScanner& s, SystemTime& t) {
    const size_t start = s.Position();
    int year, month, day;
    if (!ReadYear(s, year)) return DateStyle::None;
    DateStyle style = DateStyle::None;
    char sep = 0;
    // Take compares bytes, so these literals have to be UTF-8 like the input.
    if (s.Take("年")) {
        style = DateStyle::Kanji;
        s.SkipBlanks();
    } else if (s.Peek() == '/' || s.Peek() == '-' || s.Peek() == '.') {
        sep = s.Peek();
        style = sep == '/' ? DateStyle::Slash : sep == '-' ? DateStyle::Dash : DateStyle::Dot;
        s.Take(sep);
    } else {
        // The number may have been an hour: for "16:00" the 16 was read as a year, and the scanner
        // must go back before ReadTime tries the text.
        s.Reset(start);
        return DateStyle::None;
    }
    bool ok = s.Number(2, month);
    if (ok && style == DateStyle::Kanji) {
        ok = s.Take("月");
        s.SkipBlanks();
    } else if (ok) {
        // Asks for the separator seen after the year, which rejects mixtures such as "1999/2-15".
        ok = s.Take(sep);
    }
    ok = ok && s.Number(2, day);
    if (ok && style == DateStyle::Kanji) ok = s.Take("日");
    if (!ok || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        s.Reset(start);
        return DateStyle::None;
    }
    // Written only once every field has passed, so a failed attempt leaves the caller's zero date
    // in place for a time alone.
    t.year = year;
    t.month = month;
    t.day = day;
    return style;
}

enum class Meridiem { None, Am, Pm };

// The single letters A and P only follow a time ("4:00p"), never lead one.
Meridiem ReadMeridiem(DateScanner& s, bool afterTime) {
    if (s.Take("午前")) return Meridiem::Am;
    if (s.Take("午後")) return Meridiem::Pm;
    // The two-letter form is tried first; otherwise "4:00am" would lose its a and leave an m that
    // fails the end check in ParseDate.
    if (s.TakeFold("am") || (afterTime && s.TakeFold("a"))) return Meridiem::Am;
    if (s.TakeFold("pm") || (afterTime && s.TakeFold("p"))) return Meridiem::Pm;
    return Meridiem::None;
}

// h:m, h:m:s, h時[m分[s秒]], with an AM/PM or 午前/午後 marker before or after.
bool ReadTime(DateScanner& s, SystemTime& t) {
    Meridiem meridiem = ReadMeridiem(s, false);
    if (meridiem != Meridiem::None) s.SkipBlanks();
    int hour, minute = 0, second = 0;
    if (!s.Number(2, hour)) return false;
    if (s.Take(':')) {
        if (!s.Number(2, minute)) return false;
        if (s.Take(':') && !s.Number(2, second)) return false;
    } else if (s.Take("時")) {
        // Minutes and seconds may be missing here, as in "16時", and then stay 0; digits that are
        // present need their closing kanji.
        if (s.Number(2, minute)) {
            if (!s.Take("分")) return false;
            if (s.Number(2, second) && !s.Take("秒")) return false;
        }
    } else {
        return false;
    }
    // A marker after the time is looked for only when none came before it, so "am 4:00 pm" leaves
    // text over and is rejected.
    if (meridiem == Meridiem::None) {
        const size_t beforeMarker = s.Position();
        s.SkipBlanks();
        meridiem = ReadMeridiem(s, true);
        if (meridiem == Meridiem::None) s.Reset(beforeMarker);
    }
    if (meridiem != Meridiem::None) {
        if (hour > 12) return false;
        // Maps 12 to 0 before the afternoon offset is added: 12 AM is 0, 12 PM is 12 and 4 PM is
        // 16. Hours above 12 can't carry a marker.
        hour %= 12;
        if (meridiem == Meridiem::Pm) hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return false;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return true;
}

}  // namespace

std::optional<SystemTime> ParseDate(std::string_view text) {
    const std::string normalized = NormalizeDateInput(text);
    DateScanner s(normalized);
    SystemTime t;
    t.year = 1899;  // a time alone belongs to the zero date
    t.month = 12;
    t.day = 30;
    const DateStyle style = ReadDate(s, t);
    if (style == DateStyle::None) {
        if (!ReadTime(s, t)) return std::nullopt;
    } else if (!s.AtEnd()) {
        const bool blank = s.SkipBlanks();
        // Tried only when no blank was skipped and the date used dashes, as in "1999-02-15T16:00".
        const bool isoT = !blank && style == DateStyle::Dash && (s.Take('T') || s.Take('t'));
        // A kanji date may run straight into its time because 日 already ends it; "1999/2/1午後4:00"
        // without a blank is rejected.
        if (!blank && !isoT && style != DateStyle::Kanji) return std::nullopt;
        if (!ReadTime(s, t)) return std::nullopt;
    }
    // Catches whatever follows a complete date or time, such as a second marker or stray letters.
    if (!s.AtEnd()) return std::nullopt;
    t.milliseconds = 0;
    // Computed last, from whichever date is now in place, typed or zero.
    t.dayOfWeek = WeekdayOf(t.year, t.month, t.day);
    return t;
}

std::string GeneralDateText(const SystemTime& t) {
    std::string out;
    AppendGeneralDate(out, t);
    return out;
}

std::string FormatDateTime(std::string_view pattern, const SystemTime& t) {
    // The marker may stand anywhere, so it has to be known before the first h is written: "h:nn
    // AM/PM" at 16:05 gives "4:05 PM".
    const bool twelveHour = RenderPattern(pattern, t, false, nullptr);
    std::string out;
    out.reserve(pattern.size() * 2);
    RenderPattern(pattern, t, twelveHour, &out);
    return out;
}

}  // namespace kelvane::text
