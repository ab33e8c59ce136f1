// Document properties of OpenDocument files: the office:meta element of a
// package's meta.xml, or of a flat XML file, onto the fields of Office
// documents.
#include <cmath>
#include <vector>

#include "formats/document_values.h"
#include "formats/package_properties.h"
#include "formats/xml_stream.h"
#include "text/calendar.h"

namespace kelvane::formats {
namespace {

constexpr std::size_t kMaxMetaBytes = 16u << 20;
// How far into a flat file office:meta and office:scripts may end; they are
// among the first elements below the root (after them only office:settings
// may stand between), so a file that has not finished them by then has none.
constexpr uint64_t kMaxFlatScan = 16u << 20;
// The scan limit is tested at the start of a chunk, so at most 16 MiB / 64 KiB = 256 chunks are
// read before the flat reader gives up.
constexpr std::size_t kFlatChunk = 64 * 1024;

const char kNsOffice[] = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";
const char kNsMeta[] = "urn:oasis:names:tc:opendocument:xmlns:meta:1.0";
const char kNsDc[] = "http://purl.org/dc/elements/1.1/";
const char kNsXlink[] = "http://www.w3.org/1999/xlink";
const char kNsOoo[] = "http://openoffice.org/2004/office";

// An ISO 8601 duration ("PT1H23M45S", "P2DT3H", "P0D") in 100 ns units;
// years and months, whose length varies, are not read.
std::optional<uint64_t> ParseDuration(std::string_view s) {
    // "PT1H23M45S" adds up 3600 + 1380 + 45 = 5025 seconds, which gives 50,250,000,000 units. Text
    // that does not parse to its end gives nullopt, not the part read so far.
    s = Trim(s);
    if (s.empty() || s.front() != 'P') return std::nullopt;
    s.remove_prefix(1);
    bool time = false, any = false;
    double ticks = 0;
    while (!s.empty()) {
        // The T switches from the date units to the time units and may come once. It also decides
        // what M means: after it minutes, before it months, which match no branch below and refuse
        // the whole text.
        if (s.front() == 'T') {
            if (time) return std::nullopt;
            time = true;
            s.remove_prefix(1);
            continue;
        }
        // A number must stand before its unit: "P-1D" stops with n == 0, and "PT5" with n at the
        // end of the text, so s[n] is read only when it exists.
        std::size_t n = 0;
        while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || s[n] == '.')) ++n;
        double value = 0;
        if (n == 0 || n >= s.size() || !ParseReal(s.substr(0, n), value)) return std::nullopt;
        const char unit = s[n];
        double seconds = 0;
        if (!time && unit == 'W')
            seconds = 7 * 86400.0;
        else if (!time && unit == 'D')
            seconds = 86400.0;
        else if (time && unit == 'H')
            seconds = 3600.0;
        else if (time && unit == 'M')
            seconds = 60.0;
        else if (time && unit == 'S')
            seconds = 1.0;
        else
            return std::nullopt;
        // Parts are simply added, with fractions allowed: "PT1.5H" gives 1.5 * 3600 = 5400
        // seconds. Neither the order of the units nor a repeated unit is checked.
        ticks += value * seconds * double(kTicksPerSecond);
        any = true;
        s.remove_prefix(n + 1);
    }
    // "P" and "PT" name no amount and are refused through `any`, while "P0D" is a valid zero. The
    // upper bound lies just below 2^64 (about 1.845e19), because converting a double outside the
    // range of uint64_t is undefined.
    if (!any || !std::isfinite(ticks) || ticks >= 1.8e19) return std::nullopt;
    return uint64_t(ticks);
}

// A date and time of meta.xml. One with a zone is a moment; one without
// (what LibreOffice writes) is the writer's local wall-clock time, shown as
// it stands.
std::optional<PropertyValue> OdfDate(const std::string& text, uint16_t type) {
    bool zoned = false;
    auto ticks = ParseW3cDateTime(text, &zoned);
    if (!ticks) return std::nullopt;
    PropertyValue v;
    v.type = type;
    if (zoned) {
        v.kind = PropertyValue::Kind::FileTime;
        v.unsignedInteger = *ticks;
        return v;
    }
    // The same fields as an automation date: days since 1899-12-30.
    static const int64_t kOleEpochFrom1601 =
        text::DaysFromCivil(1899, 12, 30) - text::DaysFromCivil(1601, 1, 1);
    // 2024-01-01T12:00 without a zone is day 154497 since 1601; less the 109205 days up to
    // 1899-12-30 that is 45292, and 43200 / 86400 adds the half day: 45292.5. Fractions of a
    // second are dropped by the integer division.
    const uint64_t seconds = *ticks / kTicksPerSecond;
    v.kind = PropertyValue::Kind::OleDate;
    v.real =
        double(int64_t(seconds / 86400) - kOleEpochFrom1601) + double(seconds % 86400) / 86400.0;
    return v;
}

// The value of a meta:user-defined by its meta:value-type, with the type
// code whose word the custom-property text shows.
PropertyValue UserDefinedValue(std::string_view type, const std::string& text) {
    using K = PropertyValue::Kind;
    PropertyValue v;
    if (type == "float" || type == "percentage" || type == "currency") {
        double d = 0;
        if (!ParseReal(text, d)) return TextValue(text);
        // Integral numbers as a Long, the way Office itself stores them.
        if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0) {
            v.kind = K::Signed;
            v.type = kVtI4;
            v.integer = int64_t(d);
        } else {
            v.kind = K::Real;
            v.type = kVtR8;
            v.real = d;
        }
        return v;
    }
    if (type == "date") {
        if (auto date = OdfDate(text, kVtDate)) return *date;
        return TextValue(text);
    }
    if (type == "boolean") {
        const auto t = Trim(text);
        if (t == "true" || t == "false") {
            v.kind = K::Bool;
            v.type = kVtBool;
            v.boolean = t == "true";
            return v;
        }
        return TextValue(text);
    }
    if (type == "time") return TextValue(text, kVtEmpty);  // a duration: no word of its own
    return TextValue(text);                                // string, or no type
}

// Whether the root holds office:scripts, as a flat file does: its Basic
// modules are inline there instead of in members of a package.
enum class InlineScripts { None, Read };

class MetaHandler final : public XmlHandler {
public:
    MetaHandler(std::string_view root, const DocumentRequest& request, InlineScripts scripts)
        : m_root(root),
          m_request(request),
          m_scriptsWanted(scripts == InlineScripts::Read && request.macros) {}

    DocumentProperties props;
    // Bytes of names and text values gathered so far. Nothing stops at the budget during the
    // parse; Finish compares the sum with it afterwards.
    std::size_t customBytes = 0;
    bool foreign = false;  // the root is not an OpenDocument one

    void Start(const XmlStart& e) override {
        if (e.depth == 0) {
            if (e.ns != kNsOffice || e.name != m_root) {
                foreign = true;
                Stop();
            }
            return;
        }
        if (e.depth == 1) {
            // office:meta, office:settings and office:scripts come first
            // below the root, in that order: anything else ends them.
            m_part = Part::Other;
            if (e.ns == kNsOffice && e.name == "meta")
                m_part = Part::Meta;
            else if (e.ns == kNsOffice && e.name == "scripts" && m_scriptsWanted)
                m_part = Part::Scripts;
            else if (e.ns != kNsOffice || e.name != "settings" || !m_scriptsWanted)
                Stop();
            return;
        }
        if (m_part == Part::Scripts) {
            // A Basic module of an embedded library, whatever its source.
            if (e.ns == kNsOoo && e.name == "module") {
                props.hasMacros = true;
                m_scriptsWanted = false;
                if (m_metaRead) Stop();
            }
            return;
        }
        if (m_part != Part::Meta || e.depth > 2) return;  // deeper text belongs to the field
        m_ns.assign(e.ns);
        m_name.assign(e.name);
        m_text.clear();
        m_capturing = true;
        if (e.ns != kNsMeta) return;
        if (e.name == "document-statistic") {
            Statistics(e);
        } else if (e.name == "template") {
            if (const XmlAttribute* href = e.Find(kNsXlink, "href"); href && Wanted(F::Template))
                props.Set(F::Template, TextValue(std::string(href->value)));
        } else if (e.name == "user-defined") {
            const XmlAttribute* name = e.Find(kNsMeta, "name");
            const XmlAttribute* type = e.Find(kNsMeta, "value-type");
            m_userName = name ? std::optional<std::string>(name->value) : std::nullopt;
            m_userType.assign(type ? type->value : "string");
        }
    }

    // Content may arrive in several pieces, and text of elements nested inside a field is joined
    // to it, since deeper start tags leave the capture running.
    void Text(std::string_view text) override {
        if (m_capturing) m_text += text;
    }

    void End(int depth) override {
        if (depth == 1) {
            if (m_part == Part::Meta) m_metaRead = true;
            // office:scripts comes after office:meta: done after it, or
            // after office:meta when the scripts are not looked for.
            if (m_part == Part::Scripts || (m_part == Part::Meta && !m_scriptsWanted)) Stop();
            m_part = Part::Other;
            return;
        }
        if (depth != 2 || !m_capturing) return;
        m_capturing = false;
        Field();
    }

private:
    using F = DocumentField;

    // The first value of a repeated element wins, as a field already set is no longer wanted.
    // Keywords bypass this test because they accumulate.
    bool Wanted(F f) const { return m_request.Wants(f) && !props.Get(f); }

    void Statistics(const XmlStart& e) {
        struct Count {
            const char* attribute;
            F field;
        };
        // ODF's character count includes the blanks, Office's does not.
        static const Count kCounts[] = {
            {"page-count", F::PageCount},
            {"paragraph-count", F::ParagraphCount},
            {"word-count", F::WordCount},
            {"row-count", F::LineCount},
            {"non-whitespace-character-count", F::CharacterCount},
            {"character-count", F::CharacterCountWithSpaces},
        };
        // A missing attribute leaves its field unset, which is not the same as a count of zero.
        for (const auto& c : kCounts)
            if (const XmlAttribute* a = e.Find(kNsMeta, c.attribute); a && Wanted(c.field))
                props.Set(c.field, CountValue(std::string(a->value)));
    }

    // Runs when a depth 2 element closes, with its whole text in m_text. The statistics and
    // template elements come here too, but match no row and change nothing.
    void Field() {
        struct Simple {
            const char* ns;
            const char* name;
            F field;
            enum { Text, Date, Duration } as;
        };
        // dc:creator is the person who saved last, not the author; the author is in
        // meta:initial-creator. The same split holds for dc:date and meta:creation-date.
        static const Simple kFields[] = {
            {kNsDc, "title", F::Title, Simple::Text},
            {kNsDc, "subject", F::Subject, Simple::Text},
            {kNsDc, "description", F::Comments, Simple::Text},
            {kNsDc, "creator", F::LastEditedBy, Simple::Text},
            {kNsDc, "date", F::DateLastSaved, Simple::Date},
            {kNsMeta, "initial-creator", F::Author, Simple::Text},
            {kNsMeta, "editing-cycles", F::RevisionNumber, Simple::Text},
            {kNsMeta, "editing-duration", F::TotalEditTime, Simple::Duration},
            {kNsMeta, "creation-date", F::DateCreated, Simple::Date},
            {kNsMeta, "print-date", F::DateLastPrinted, Simple::Date},
            {kNsMeta, "generator", F::AppName, Simple::Text},
        };
        if (m_ns == kNsMeta && m_name == "keyword") {
            if (!m_request.Wants(F::Keywords)) return;
            // Several keywords make one field.
            m_keywords += (m_keywords.empty() ? "" : "; ") + m_text;
            // The field is replaced with the longer text each time: keywords "red" and "blue" give
            // "red", then "red; blue".
            props.Set(F::Keywords, TextValue(m_keywords));
            return;
        }
        if (m_ns == kNsMeta && m_name == "user-defined") {
            if (!m_request.customProperties) return;
            CustomProperty c;
            c.name = m_userName;
            c.value = UserDefinedValue(m_userType, m_text);
            // Must come before the move below, which empties c. A property named "Room" with the
            // text "blue" adds 4 + 4 = 8 bytes.
            customBytes += (c.name ? c.name->size() : 0) + c.value.text.size();
            props.customProperties.push_back(std::move(c));
            return;
        }
        for (const auto& f : kFields) {
            if (m_ns != f.ns || m_name != f.name || !Wanted(f.field)) continue;
            if (f.as == Simple::Text) {
                props.Set(f.field, TextValue(m_text));
            } else if (f.as == Simple::Date) {
                // An unreadable date or duration leaves its field unset and does not fail the
                // document. The type code is the same with and without a zone, so a reader of the
                // value has to go by its kind.
                if (auto v = OdfDate(m_text, kVtFiletime)) props.Set(f.field, *v);
            } else if (auto ticks = ParseDuration(m_text)) {
                PropertyValue v;
                v.kind = PropertyValue::Kind::FileTime;
                v.type = kVtFiletime;
                v.unsignedInteger = *ticks;
                props.Set(f.field, v);
            }
        }
    }

    enum class Part { Other, Meta, Scripts };

    std::string_view m_root;
    const DocumentRequest& m_request;
    bool m_scriptsWanted;  // macros asked for and none found yet
    bool m_metaRead = false;
    Part m_part = Part::Other;
    bool m_capturing = false;
    // m_text starts afresh with each field, whereas m_keywords lives for the whole parse.
    std::string m_ns, m_name, m_text, m_keywords;
    std::optional<std::string> m_userName;
    std::string m_userType;
};

// Common end of both readers. A parse error goes before the check of the root, and that before the
// budget. The properties are moved out, so the handler has nothing left to give afterwards.
Result<DocumentProperties> Finish(Result<void> read, MetaHandler& meta) {
    if (!read) return read.error();
    if (meta.foreign) return FormatError("not an OpenDocument file");
    if (meta.customBytes > kMaxCustomPropertyBytes)
        return LimitError("custom properties larger than their budget");
    return std::move(meta.props);
}

// A Basic module (Basic/<library>/<module>.xml beside the library's
// script-lb.xml) or a script of another language below Scripts/.
bool IsMacroMember(std::string_view name) {
    // Names are compared with lower-case literals, so they must arrive in lower case.
    // "basic/standard/module1.xml" leaves "standard/module1.xml", which has exactly one slash and
    // a leaf ending in .xml: a macro. "basic/script-lc.xml" has no slash left and is none.
    if (name.empty() || name.back() == '/') return false;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the leaf is the whole name.
    auto leaf = name.substr(name.rfind('/') + 1);
    if (name.rfind("basic/", 0) == 0) {
        const std::string_view inside = name.substr(6);
        const auto slash = inside.find('/');
        return slash != std::string_view::npos &&
               inside.find('/', slash + 1) == std::string_view::npos && leaf != "script-lb.xml" &&
               leaf != "dialog-lb.xml" && leaf.size() > 4 && leaf.substr(leaf.size() - 4) == ".xml";
    }
    // Scripts may lie at any depth here and have any extension; only the descriptor that lists
    // them is left out.
    return name.rfind("scripts/", 0) == 0 && leaf != "parcel-descriptor.xml";
}

// Macros are found by member names alone, so a request for nothing else does not parse meta.xml.
bool WantsMeta(const DocumentRequest& request) {
    return request.fields.any() || request.customProperties;
}

}  // namespace

bool IsOpenDocumentPackage(const ZipArchive& zip) {
    // The trailing dot of the prefix lets text, spreadsheets, drawings and their templates through
    // alike. A package whose mimetype is missing or different can still qualify by its meta.xml.
    auto mimetype = zip.Read("mimetype", 256);
    if (mimetype && mimetype->rfind("application/vnd.oasis.opendocument.", 0) == 0) return true;
    return zip.Contains("meta.xml");
}

Result<DocumentProperties> ReadOpenDocumentPackage(const ZipArchive& zip,
                                                   const ReaderContext& context,
                                                   const DocumentRequest& request) {
    DocumentProperties out;
    // A package without meta.xml has no properties; that is no damage.
    if (WantsMeta(request) && zip.Contains("meta.xml")) {
        auto bytes = zip.Read("meta.xml", kMaxMetaBytes);
        if (!bytes) return bytes.error();
        MetaHandler meta("document-meta", request, InlineScripts::None);
        auto read = Finish(ReadXml(bytes.value(), meta, {}, context.cancel), meta);
        if (!read) return read.error();
        out = std::move(read.value());
    }
    if (request.macros)
        zip.ForEachName([&](std::string_view name) {
            if (IsMacroMember(name)) out.hasMacros = true;
        });
    if (context.Cancelled()) return CancelledError();
    return out;
}

// Only a hint from the first character, after a UTF-8 byte order mark if there is one. Leading
// blanks are not skipped; whether the root is the right one is decided by MetaHandler.
bool LooksLikeXml(std::string_view first) {
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    return !first.empty() && first.front() == '<';
}

Result<DocumentProperties> ReadFlatOpenDocument(ByteSource& source, const ReaderContext& context,
                                                const DocumentRequest& request) {
    MetaHandler meta("document", request, InlineScripts::Read);
    XmlStream xml(meta, {}, context.cancel);
    std::string chunk;
    const uint64_t size = source.Size();
    for (uint64_t at = 0; at < size && !meta.Stopped(); at += chunk.size()) {
        if (at >= kMaxFlatScan)
            return LimitError("no end of office:meta or office:scripts near the start");
        chunk.resize(std::size_t(std::min<uint64_t>(kFlatChunk, size - at)));
        if (auto read = source.ReadAt(at, chunk.data(), chunk.size()); !read) return read.error();
        if (auto fed = xml.Feed(chunk); !fed) return Finish(fed, meta);
    }
    auto done = meta.Stopped() ? Result<void>() : xml.Finish();
    return Finish(done, meta);
}

Result<DocumentProperties> ReadOpenDocumentProperties(ByteSource& source,
                                                      const ReaderContext& context,
                                                      const DocumentRequest& request) {
    char head[8] = {};
    // A source shorter than eight bytes is allowed here, and the view covers only the n bytes that
    // were read.
    const std::size_t n = source.Size() < sizeof head ? std::size_t(source.Size()) : sizeof head;
    if (auto read = source.ReadAt(0, head, n); !read) return read.error();
    const std::string_view first(head, n);
    if (ZipArchive::HasSignature(first)) {
        auto zip = ZipArchive::Open(source);
        if (!zip) return zip.error();
        if (!IsOpenDocumentPackage(zip.value())) return FormatError("not an OpenDocument file");
        return ReadOpenDocumentPackage(zip.value(), context, request);
    }
    if (LooksLikeXml(first)) return ReadFlatOpenDocument(source, context, request);
    return FormatError("not an OpenDocument file");
}

}  // namespace kelvane::formats
