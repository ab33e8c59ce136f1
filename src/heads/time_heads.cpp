#include "heads/time_heads.h"

#include "os/time_zone.h"
#include "text/calendar.h"

namespace kelvane {

namespace {

// Small non-negative numbers straight into a buffer: this runs three times
// per row on trees of millions of entries.
char* PutNumber(char* p, int value) {
    char digits[12];
    int n = 0;
    unsigned v = unsigned(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) *p++ = digits[--n];
    return p;
}

char* PutTwoDigits(char* p, int value) {
    *p++ = char('0' + value / 10);
    *p++ = char('0' + value % 10);
    return p;
}

}  // namespace

std::string GetFileTimeText(uint64_t fileTime) {
    if (fileTime == 0) return "（不明）";
    text::SystemTime t;
    // The offset in force at that moment, so that a summer stamp read in
    // winter still shows the clock time it was written at.
    if (!os::FileTimeToLocalSystemTime(fileTime, t)) return {};
    char buf[48];
    char* p = PutNumber(buf, t.year);
    *p++ = '/';
    p = PutNumber(p, t.month);
    *p++ = '/';
    p = PutNumber(p, t.day);
    if (t.hour != 0 || t.minute != 0 || t.second != 0) {
        *p++ = ' ';
        p = PutNumber(p, t.hour);
        *p++ = ':';
        p = PutTwoDigits(p, t.minute);
        *p++ = ':';
        p = PutTwoDigits(p, t.second);
    }
    return std::string(buf, size_t(p - buf));
}

std::string GetAttributesText(uint32_t attributes) {
    static constexpr struct {
        uint32_t bit;
        char letter;
    } kLetters[] = {
        {os::kAttrDirectory, 'D'},  {os::kAttrReadOnly, 'R'}, {os::kAttrHidden, 'H'},
        {os::kAttrSystem, 'S'},     {os::kAttrArchive, 'A'},  {os::kAttrEncrypted, 'E'},
        {os::kAttrCompressed, 'C'},
    };
    std::string text;
    for (const auto& l : kLetters)
        if (attributes & l.bit) text += l.letter;
    return text;
}

std::string TimeHeadValue(TimeHead head, const EntryContext& ctx) {
    switch (head) {
        case TimeHead::Created:
            return GetFileTimeText(ctx.entry.creationTime);
        case TimeHead::Modified:
            return GetFileTimeText(ctx.entry.lastWriteTime);
        case TimeHead::Accessed:
            return GetFileTimeText(ctx.entry.lastAccessTime);
        case TimeHead::Attributes:
            return GetAttributesText(ctx.entry.attributes);
        default:
            return {};
    }
}

}  // namespace kelvane
