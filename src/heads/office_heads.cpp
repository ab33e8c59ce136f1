/*
 * Turns the document properties of an Office file into the text shown under heads that begin with
 * a fixed prefix. For each row, the first Office head collects the wanted properties into one
 * request, has the reader open the file once and stores the finished texts in the row's shared
 * office state, where the later heads look theirs up. One table drives both the request and the
 * text, so a property is asked for exactly when a head will show it. An empty string means a
 * property that is absent, while nullopt means a value with no text form.
 */
#include "heads/office_heads.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/ascii.h"
#include "heads/row_caches.h"
#include "os/time_zone.h"
#include "text/calendar.h"
#include "text/date_text.h"

namespace kelvane {
namespace {

using formats::DocumentField;
using formats::DocumentProperties;
using formats::PropertyValue;
using Kind = PropertyValue::Kind;

// Matching is by exact bytes, and size() counts bytes rather than characters, which is what the
// substr and remove_prefix calls below need.
constexpr std::string_view kOfficePrefix = "Office文書の";
// File times count 100 ns steps: 10,000,000 a second times 60.
constexpr uint64_t kTicksPerMinute = 600000000;

// How a head's text is made. Field and EditTime read the one property named in the table row,
// Application joins two, and Macros and Custom use other parts of the document.
enum class Rule { Field, Application, EditTime, Macros, Custom };

struct OfficeHead {
    const char* propertyName;  // the head name after "Office文書の"
    Rule rule;
    // Read only for Field and EditTime rows; the Macros and Custom rows hold Count merely to fill
    // the place.
    DocumentField field;
};

// RequestFor and OfficeText both search this table, so a new row with an existing rule needs no
// other change. A new rule needs a case in both.
const OfficeHead kOfficeHeads[] = {
    {"アプリケーション", Rule::Application, DocumentField::AppName},
    {"タイトル", Rule::Field, DocumentField::Title},
    {"サブタイトル", Rule::Field, DocumentField::Subject},
    {"作成者", Rule::Field, DocumentField::Author},
    {"管理者", Rule::Field, DocumentField::Manager},
    {"会社名", Rule::Field, DocumentField::Company},
    {"分類", Rule::Field, DocumentField::Category},
    {"キーワード", Rule::Field, DocumentField::Keywords},
    {"コメント", Rule::Field, DocumentField::Comments},
    {"テンプレート", Rule::Field, DocumentField::Template},
    {"作成日時", Rule::Field, DocumentField::DateCreated},
    {"印刷日", Rule::Field, DocumentField::DateLastPrinted},
    {"保存日", Rule::Field, DocumentField::DateLastSaved},
    {"更新者", Rule::Field, DocumentField::LastEditedBy},
    {"改訂番号", Rule::Field, DocumentField::RevisionNumber},
    {"編集時間", Rule::EditTime, DocumentField::TotalEditTime},
    {"スライド数", Rule::Field, DocumentField::SlideCount},
    {"ページ数", Rule::Field, DocumentField::PageCount},
    {"段落", Rule::Field, DocumentField::ParagraphCount},
    {"行数", Rule::Field, DocumentField::LineCount},
    {"単語数", Rule::Field, DocumentField::WordCount},
    {"文字数", Rule::Field, DocumentField::CharacterCount},
    {"文字数（スペースを含む）", Rule::Field, DocumentField::CharacterCountWithSpaces},
    {"バイト", Rule::Field, DocumentField::ByteCount},
    {"メモ", Rule::Field, DocumentField::NoteCount},
    {"非表示スライドの数", Rule::Field, DocumentField::HiddenSlides},
    {"マルチメディアクリップの数", Rule::Field, DocumentField::MultimediaClips},
    {"プレゼンテーションの形式", Rule::Field, DocumentField::PresentationFormat},
    // The summary sets keep one count of notes; both heads show it.
    {"プレゼンテーションメモ", Rule::Field, DocumentField::NoteCount},
    {"マクロ", Rule::Macros, DocumentField::Count},
    {"カスタムプロパティ", Rule::Custom, DocumentField::Count},
};

// Gives up to `digits` significant digits, independent of the locale, with a capital exponent
// mark: 1e20 at 15 digits becomes "1E+20".
std::string RealText(double d, int digits) {
    // Also catches negative zero, which would otherwise print as "-0".
    if (d == 0) return "0";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, digits);
    // The empty string reports failure here; a successful conversion has at least one character,
    // so the caller can tell them apart.
    if (ec != std::errc()) return {};
    std::string s(buf, end);
    for (char& c : s)
        if (c == 'e') c = 'E';
    return s;
}

// An unsigned magnitude with `scale` decimal places, trailing zeros dropped.
std::string ScaledText(unsigned __int128 magnitude, unsigned scale, bool negative) {
    std::string digits;
    // The body runs once even for zero, so that there is a digit to show.
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    // Pads until at least one digit stands before the point: 5 at scale 4 becomes "00005", which
    // splits into "0" and "0005" and gives "0.0005".
    if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
    std::string whole = digits.substr(0, digits.size() - scale);
    std::string fraction = digits.substr(digits.size() - scale);
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
    std::string out = whole + (fraction.empty() ? "" : "." + fraction);
    // Tested after the zeros are dropped, so a negative zero reads "0".
    if (negative && out != "0") out.insert(0, "-");
    return out;
}

// An automation date (days since 1899-12-30, local; the fraction is the
// time of day, also for days before that date) to calendar fields.
std::optional<text::SystemTime> OleDateToSystemTime(double d) {
    // NaN would pass both range comparisons, so it must be ruled out first; the casts below need a
    // finite number.
    if (!std::isfinite(d) || d < -657434.0 || d >= 2958466.0) return std::nullopt;  // 100..9999
    double days = std::trunc(d);
    // The fraction counts forward from midnight even when the date is negative: -1.25 is day -1,
    // 1899-12-29, at 0.25 * 86400 = 21600 seconds, or 06:00.
    int64_t seconds = std::llround(std::fabs(d - days) * 86400.0);
    int64_t whole = int64_t(days);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += d < 0 ? -1 : 1;
    }
    const int64_t sinceEpoch = whole - 25569;  // 1899-12-30 to 1970-01-01
    text::SystemTime t;
    text::CivilFromDays(sinceEpoch, t.year, t.month, t.day);
    t.hour = int(seconds / 3600);
    t.minute = int(seconds / 60 % 60);
    t.second = int(seconds % 60);
    // 1970-01-01 was a Thursday, day 4 when Sunday is 0. The remainder is negative for earlier
    // days, hence the added 7: day -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
    t.dayOfWeek = int(((sinceEpoch % 7) + 7 + 4) % 7);
    return t;
}

// A numeric version holds the major number in its high 16 bits and the minor in its low 16, so
// 1048576 (16 * 65536) reads "16.0000". A version of another kind, such as text, takes its
// ordinary form.
std::optional<std::string> VersionText(const PropertyValue& v) {
    if (v.kind == Kind::Signed || v.kind == Kind::Unsigned) {
        const uint32_t word =
            v.kind == Kind::Signed ? uint32_t(v.integer) : uint32_t(v.unsignedInteger);
        char buf[32];
        std::snprintf(buf, sizeof buf, "%u.%04u", unsigned(word >> 16), unsigned(word & 0xFFFF));
        return std::string(buf);
    }
    return PropertyValueText(v);
}

std::optional<std::string> FieldText(const DocumentProperties& doc, DocumentField f) {
    const auto& v = doc.Get(f);
    if (!v) return std::string();  // a property the document lacks reads as empty
    return PropertyValueText(*v);
}

// Writes each property as name:value:type with a space between properties. One without a name or a
// text form keeps only its type, as in ":未知", so it still leaves a mark in the list.
std::string CustomPropertiesText(const DocumentProperties& doc) {
    std::string out;
    for (const auto& p : doc.customProperties) {
        auto value = PropertyValueText(p.value);
        if (p.name && value) out += *p.name + ":" + *value;
        out += ":" + GetCustomPropertyTypeName(CustomPropertyTypeOf(p.value)) + " ";
    }
    return std::string(TrimAsciiEnd(out, " "));
}

std::optional<std::string> OfficeText(std::string_view propertyName,
                                      const DocumentProperties& doc) {
    for (const auto& h : kOfficeHeads) {
        if (propertyName != h.propertyName) continue;
        switch (h.rule) {
            case Rule::Field:
                return FieldText(doc, h.field);
            case Rule::Application: {
                auto app = FieldText(doc, DocumentField::AppName);
                // If either part has no text form, the whole head gets none; a part that is merely
                // absent counts as empty.
                if (!app) return std::nullopt;
                const auto& version = doc.Get(DocumentField::Version);
                auto versionText = version ? VersionText(*version) : std::string();
                if (!versionText) return std::nullopt;
                // With no version the joined text ends in the separating space, which is cut here.
                return std::string(TrimAsciiEnd(*app + " " + *versionText, " "));
            }
            case Rule::EditTime: {
                const auto& v = doc.Get(DocumentField::TotalEditTime);
                if (!v) return std::string();
                // The file time here is a length of time, not a date, so it must not reach
                // PropertyValueText, which would format it as one. Part minutes are dropped:
                // 5,700,000,000 ticks (9.5 minutes) read "9".
                if (v->kind == Kind::FileTime)
                    return std::to_string(v->unsignedInteger / kTicksPerMinute);
                return PropertyValueText(*v);
            }
            case Rule::Macros:
                return std::string(doc.hasMacros ? "True" : "False");
            case Rule::Custom:
                return CustomPropertiesText(doc);
        }
    }
    return std::string();  // a name outside the table
}

// The parts of the document that the heads of the row need.
formats::DocumentRequest RequestFor(const std::vector<std::string>& names) {
    formats::DocumentRequest request;
    for (const auto& name : names) {
        std::string_view propertyName(name);
        // Names of other heads ask for nothing. A repeated name does no harm, as it sets the same
        // bits again.
        if (propertyName.substr(0, kOfficePrefix.size()) != kOfficePrefix) continue;
        propertyName.remove_prefix(kOfficePrefix.size());
        for (const auto& h : kOfficeHeads) {
            if (propertyName != h.propertyName) continue;
            switch (h.rule) {
                case Rule::Application:
                    // OfficeText joins these two for the one head, so both must be requested.
                    request.fields.set(std::size_t(DocumentField::AppName));
                    request.fields.set(std::size_t(DocumentField::Version));
                    break;
                case Rule::Field:
                case Rule::EditTime:
                    request.fields.set(std::size_t(h.field));
                    break;
                case Rule::Macros:
                    request.macros = true;
                    break;
                case Rule::Custom:
                    request.customProperties = true;
                    break;
            }
        }
    }
    return request;
}

}  // namespace

bool ExistDSOleDll() { return true; }

std::string GetCustomPropertyTypeName(int32_t type) {
    switch (type) {
        case 1:
            return "テキスト";
        case 2:
            return "数値(Long)";
        case 3:
            return "数値(Double)";
        case 4:
            return "有無";
        case 5:
            return "日付";
        // Takes in the 0 that CustomPropertyTypeOf returns for a type it does not list.
        default:
            return "未知";
    }
}

// Goes by the stored type, not by the kind that PropertyValueText uses, so a value may have a text
// and still be of type 0.
int32_t CustomPropertyTypeOf(const PropertyValue& value) {
    switch (value.type) {
        case formats::kVtLpstr:
        case formats::kVtLpwstr:
        case formats::kVtBstr:
            return 1;
        case formats::kVtI1:
        case formats::kVtUi1:
        case formats::kVtI2:
        case formats::kVtUi2:
        case formats::kVtI4:
        case formats::kVtUi4:
        case formats::kVtInt:
        case formats::kVtUint:
            return 2;
        case formats::kVtR4:
        case formats::kVtR8:
            return 3;
        case formats::kVtBool:
            return 4;
        case formats::kVtFiletime:
        case formats::kVtDate:
            return 5;
        default:
            return 0;
    }
}

std::optional<std::string> PropertyValueText(const PropertyValue& v) {
    switch (v.kind) {
        case Kind::Empty:
            return std::string();
        case Kind::Signed:
            return std::to_string(v.integer);
        case Kind::Unsigned:
            return std::to_string(v.unsignedInteger);
        case Kind::Real: {
            // A 4-byte real carries about 7 decimal digits; more would show the error of widening
            // it, such as 0.100000001490116 for 0.1.
            auto s = RealText(v.real, v.type == formats::kVtR4 ? 7 : 15);
            if (s.empty()) return std::nullopt;
            return s;
        }
        // The integer counts ten-thousandths, so 12500 reads "1.25".
        case Kind::Currency: {
            const bool negative = v.integer < 0;
            // Widened before it is negated, because the lowest 64-bit value has no positive
            // counterpart in 64 bits.
            const unsigned __int128 magnitude =
                negative ? (unsigned __int128)(-(__int128)v.integer) : (unsigned __int128)v.integer;
            return ScaledText(magnitude, 4, negative);
        }
        case Kind::Decimal: {
            // A 96-bit magnitude: the low 32 bits of integer go above the 64 of unsignedInteger.
            // The cast to uint32_t keeps a negative integer from filling the bits above them; the
            // sign comes from v.negative.
            const unsigned __int128 magnitude =
                ((unsigned __int128)uint32_t(v.integer) << 64) | v.unsignedInteger;
            return ScaledText(magnitude, v.scale, v.negative);
        }
        case Kind::Bool:
            return std::string(v.boolean ? "True" : "False");
        case Kind::Text:
            return v.text;
        case Kind::FileTime: {
            // Without this test, zero would be taken as a moment in 1601, where file times start.
            if (v.unsignedInteger == 0) return std::string();  // never set
            text::SystemTime t;
            if (!os::FileTimeToLocalSystemTime(v.unsignedInteger, t)) return std::nullopt;
            return text::GeneralDateText(t);
        }
        case Kind::OleDate: {
            // Already local time, so it gets no zone conversion, unlike a file time.
            auto t = OleDateToSystemTime(v.real);
            if (!t) return std::nullopt;
            return text::GeneralDateText(*t);
        }
        case Kind::Null:
        case Kind::Error:
        case Kind::Bytes:
        case Kind::Vector:
        case Kind::Unsupported:
            return std::nullopt;
    }
    return std::nullopt;
}

void GetOfficeDocProperties(const std::string& fileName, const std::vector<std::string>& colTypes,
                            OfficeRowState& colOfficeProperties, DocumentReader reader,
                            const std::atomic<bool>* cancel, os::WalkBase* tree,
                            ReadShortage* shortage) {
    // Clears what an earlier call left. Setting built before the read means that a failed document
    // is not read again for the row's other heads.
    colOfficeProperties = OfficeRowState{};
    colOfficeProperties.built = true;
    if (colTypes.empty()) return;
    auto doc = reader(fileName, RequestFor(colTypes), cancel, tree);
    if (!doc) {
        if (shortage) shortage->Note(doc.error());
        colOfficeProperties.failed = true;
        return;
    }
    for (const auto& name : colTypes) {
        // Saves making the text again for a repeated name; emplace would keep the first one
        // anyway.
        if (colOfficeProperties.values.count(name)) continue;
        std::string_view propertyName(name);
        if (propertyName.substr(0, kOfficePrefix.size()) != kOfficePrefix) continue;
        propertyName.remove_prefix(kOfficePrefix.size());
        if (auto text = OfficeText(propertyName, doc.value()))
            colOfficeProperties.values.emplace(name, std::move(*text));
    }
}

std::string OfficeHeadValueWith(DocumentReader reader, const char* key, const EntryContext& ctx) {
    if (!key) return {};
    // Only the first Office head triggers the read, so it must be asked before the others: a head
    // asked earlier finds the set empty and gives an empty text.
    if (!ctx.office.built && !ctx.officeHeads.empty() && ctx.officeHeads.front() == key) {
        if (ctx.entry.IsDirectory()) {
            // Marked as built without calling the reader, so a folder is never opened as a
            // document.
            ctx.office = OfficeRowState{};
            ctx.office.built = true;
            ctx.office.failed = true;  // a folder is no document
        } else {
            GetOfficeDocProperties(std::string(ctx.fullPath), ctx.officeHeads, ctx.office, reader,
                                   ctx.run.cancel, ctx.caches.tree, &ctx.caches.shortage);
        }
    }
    // A failed read, a folder and a value without a text form all lack an entry, and so show as an
    // empty field.
    auto it = ctx.office.values.find(key);
    return it == ctx.office.values.end() ? std::string() : it->second;
}

std::string OfficeHeadValue(const char* key, const EntryContext& ctx) {
    return OfficeHeadValueWith(GetDocumentProperties, key, ctx);
}

}  // namespace kelvane
