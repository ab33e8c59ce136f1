// Document properties of Office Open XML packages.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

#include "core/ascii.h"
#include "formats/document_properties.h"
#include "formats/zip_archive.h"
#include "text/calendar.h"

namespace kelvane::formats {
namespace {

constexpr std::size_t kMaxPartBytes = 16u << 20;
constexpr std::size_t kMaxRelsBytes = 4u << 20;
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerMinute = 60 * kTicksPerSecond;

const char kNsCore[] = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
const char kNsDc[] = "http://purl.org/dc/elements/1.1/";
const char kNsDcTerms[] = "http://purl.org/dc/terms/";

Error NotAPackage() { return Error{EILSEQ, "not an Office Open XML package"}; }

struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using XmlDoc = std::unique_ptr<xmlDoc, DocDeleter>;

// Package parts never carry a document type declaration; one here is refused
// before its internal subset is read, so no entity is ever declared, let alone
// expanded, and nothing is fetched.
void RefuseDoctype(void* userData, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
    ctxt->_private = ctxt;
    xmlStopParser(ctxt);
}

void IgnoreGenericError(void*, const char*, ...) {}
void IgnoreStructuredError(void*, xmlErrorPtr) {}

XmlDoc ParseXml(std::string_view bytes) {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    if (bytes.size() > INT_MAX) return nullptr;
    // Per-thread handlers: a damaged part must not write to stderr.
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
    xmlParserCtxtPtr ctxt = xmlCreateMemoryParserCtxt(bytes.data(), int(bytes.size()));
    if (!ctxt) return nullptr;
    xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ctxt->sax->internalSubset = RefuseDoctype;
    ctxt->sax->externalSubset = RefuseDoctype;
    ctxt->_private = nullptr;
    xmlParseDocument(ctxt);
    XmlDoc doc(ctxt->myDoc);
    const bool ok = ctxt->wellFormed && ctxt->_private == nullptr && doc;
    ctxt->myDoc = nullptr;
    xmlFreeParserCtxt(ctxt);
    if (!ok) return nullptr;
    return doc;
}

bool IsElement(const xmlNode* n) { return n && n->type == XML_ELEMENT_NODE; }

std::string_view LocalName(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

std::string_view NamespaceOf(const xmlNode* n) {
    return n->ns && n->ns->href ? std::string_view(reinterpret_cast<const char*>(n->ns->href))
                                : std::string_view();
}

std::string TextOf(const xmlNode* n) {
    xmlChar* t = xmlNodeGetContent(n);
    std::string out = t ? reinterpret_cast<const char*>(t) : "";
    xmlFree(t);
    return out;
}

std::optional<std::string> Attribute(const xmlNode* n, const char* name) {
    xmlChar* v = xmlGetNoNsProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v) return std::nullopt;
    std::string out = reinterpret_cast<const char*>(v);
    xmlFree(v);
    return out;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool Digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// W3C date and time ("2009-10-24T01:41:00Z", with fractions or an offset,
// or a date alone) to 100 ns units since 1601 UTC. No zone means UTC.
std::optional<uint64_t> ParseW3cDateTime(std::string_view s) {
    s = TrimAscii(s, kAsciiWhiteSpace);
    int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    if (!Digits(s, 0, 4, year)) return std::nullopt;
    std::size_t at = 4;
    if (at < s.size() && s[at] == '-') {
        if (!Digits(s, at + 1, 2, month)) return std::nullopt;
        at += 3;
        if (at < s.size() && s[at] == '-') {
            if (!Digits(s, at + 1, 2, day)) return std::nullopt;
            at += 3;
        }
    }
    uint64_t fraction = 0;
    int64_t offsetSeconds = 0;
    if (at < s.size() && (s[at] == 'T' || s[at] == 't')) {
        if (!Digits(s, at + 1, 2, hour) || at + 3 >= s.size() || s[at + 3] != ':' ||
            !Digits(s, at + 4, 2, minute))
            return std::nullopt;
        at += 6;
        if (at < s.size() && s[at] == ':') {
            if (!Digits(s, at + 1, 2, second)) return std::nullopt;
            at += 3;
            if (at < s.size() && s[at] == '.') {
                ++at;
                uint64_t scale = kTicksPerSecond;
                std::size_t digits = 0;
                while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
                    scale /= 10;
                    fraction += uint64_t(s[at] - '0') * scale;
                    ++at;
                    ++digits;
                }
                if (digits == 0) return std::nullopt;
            }
        }
        if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
            ++at;
        } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
            int oh = 0, om = 0;
            if (!Digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' ||
                !Digits(s, at + 4, 2, om) || oh > 23 || om > 59)
                return std::nullopt;
            offsetSeconds = (int64_t(oh) * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
            at += 6;
        }
    }
    if (at != s.size()) return std::nullopt;
    if (year < 1601 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 || minute > 59 ||
        second > 60)
        return std::nullopt;
    const int64_t days = text::DaysFromCivil(year, month, day) - text::DaysFromCivil(1601, 1, 1);
    const int64_t seconds = days * 86400 + hour * 3600 + minute * 60 + second - offsetSeconds;
    if (seconds < 0) return std::nullopt;
    return uint64_t(seconds) * kTicksPerSecond + fraction;
}

template <typename T>
bool ParseInteger(std::string_view s, T& out) {
    s = TrimAscii(s, kAsciiWhiteSpace);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size() && !s.empty();
}

bool ParseReal(std::string_view s, double& out) {
    std::string t(TrimAscii(s, kAsciiWhiteSpace));
    if (t.empty()) return false;
    // strtod follows the C locale here: the program never sets LC_NUMERIC.
    char* end = nullptr;
    errno = 0;
    out = std::strtod(t.c_str(), &end);
    return end == t.c_str() + t.size() && std::isfinite(out);
}

PropertyValue TextValue(std::string text, uint16_t type = kVtLpwstr) {
    PropertyValue v;
    v.kind = PropertyValue::Kind::Text;
    v.type = type;
    v.text = std::move(text);
    return v;
}

PropertyValue CountValue(const std::string& text) {
    PropertyValue v;
    if (ParseInteger(text, v.integer)) {
        v.kind = PropertyValue::Kind::Signed;
        v.type = kVtI4;
        return v;
    }
    return TextValue(text);
}

std::optional<PropertyValue> DateValue(const std::string& text, uint16_t type = kVtFiletime) {
    auto t = ParseW3cDateTime(text);
    if (!t) return std::nullopt;
    PropertyValue v;
    v.kind = PropertyValue::Kind::FileTime;
    v.type = type;
    v.unsignedInteger = *t;
    return v;
}

// The value element of a custom property (vt:lpwstr, vt:i4, vt:filetime, ...).
PropertyValue VariantValue(const xmlNode* n) {
    using K = PropertyValue::Kind;
    struct Named {
        const char* name;
        uint16_t type;
    };
    static const Named kTypes[] = {
        {"empty", kVtEmpty},
        {"null", kVtNull},
        {"i1", kVtI1},
        {"i2", kVtI2},
        {"i4", kVtI4},
        {"i8", kVtI8},
        {"int", kVtInt},
        {"ui1", kVtUi1},
        {"ui2", kVtUi2},
        {"ui4", kVtUi4},
        {"ui8", kVtUi8},
        {"uint", kVtUint},
        {"r4", kVtR4},
        {"r8", kVtR8},
        {"decimal", kVtDecimal},
        {"lpstr", kVtLpstr},
        {"lpwstr", kVtLpwstr},
        {"bstr", kVtBstr},
        {"date", kVtDate},
        {"filetime", kVtFiletime},
        {"bool", kVtBool},
        {"cy", kVtCy},
        {"error", kVtError},
        {"stream", kVtStream},
        {"ostream", kVtStreamedObject},
        {"storage", kVtStorage},
        {"ostorage", kVtStoredObject},
        {"vstream", kVtVersionedStream},
        {"clsid", kVtClsid},
        {"blob", kVtBlob},
        {"oblob", kVtBlobObject},
        {"cf", kVtCf},
        {"vector", kVtVector},
        {"array", kVtArray},
    };
    PropertyValue v;
    v.kind = K::Unsupported;
    const std::string_view name = LocalName(n);
    const Named* found = nullptr;
    for (const auto& t : kTypes)
        if (name == t.name) found = &t;
    if (!found) return v;
    v.type = found->type;
    const std::string text = TextOf(n);
    switch (found->type) {
        case kVtEmpty:
            v.kind = K::Empty;
            break;
        case kVtNull:
            v.kind = K::Null;
            break;
        case kVtI1:
        case kVtI2:
        case kVtI4:
        case kVtI8:
        case kVtInt:
            if (ParseInteger(text, v.integer)) v.kind = K::Signed;
            break;
        case kVtUi1:
        case kVtUi2:
        case kVtUi4:
        case kVtUi8:
        case kVtUint:
            if (ParseInteger(text, v.unsignedInteger)) v.kind = K::Unsigned;
            break;
        case kVtR4:
        case kVtR8:
        case kVtDecimal:
            if (ParseReal(text, v.real)) v.kind = K::Real;
            break;
        case kVtCy: {
            double d = 0;
            if (ParseReal(text, d) && std::fabs(d) < 9.2e14) {
                v.kind = K::Currency;
                v.integer = int64_t(std::llround(d * 10000));
            }
            break;
        }
        case kVtLpstr:
        case kVtLpwstr:
        case kVtBstr:
            v.kind = K::Text;
            v.text = text;
            break;
        case kVtDate:
        case kVtFiletime:
            if (auto t = ParseW3cDateTime(text)) {
                v.kind = K::FileTime;
                v.unsignedInteger = *t;
            }
            break;
        case kVtBool: {
            auto t = TrimAscii(text, kAsciiWhiteSpace);
            if (t == "true" || t == "1")
                v.kind = K::Bool, v.boolean = true;
            else if (t == "false" || t == "0")
                v.kind = K::Bool, v.boolean = false;
            break;
        }
        case kVtError: {
            auto t = TrimAscii(text, kAsciiWhiteSpace);
            if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
            uint32_t code = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), code, 16);
            if (ec == std::errc() && p == t.data() + t.size()) {
                v.kind = K::Error;
                v.unsignedInteger = code;
            }
            break;
        }
        case kVtVector:
            v.kind = K::Vector;
            break;
        default:
            v.kind = K::Bytes;
            v.text = text;
            break;
    }
    return v;
}

// Part names: a target relative to the folder of its source part, with "."
// and ".." resolved and %XX decoded.
std::string ResolvePart(std::string_view sourceFolder, std::string_view target) {
    std::string decoded;
    for (std::size_t i = 0; i < target.size(); ++i) {
        if (target[i] == '%' && i + 2 < target.size() && HexDigitValue(target[i + 1]) >= 0 &&
            HexDigitValue(target[i + 2]) >= 0) {
            decoded += char(HexDigitValue(target[i + 1]) * 16 + HexDigitValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    std::string path = !decoded.empty() && decoded.front() == '/'
                           ? decoded.substr(1)
                           : std::string(sourceFolder) + decoded;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(std::move(seg));
        }
        start = slash + 1;
    }
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return out;
}

std::string FolderOf(std::string_view part) {
    auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

struct Relationship {
    std::string type;
    std::string target;  // resolved part name
};

// The relationships of a part (its _rels/<name>.rels); empty when it has none.
std::vector<Relationship> ReadRelationships(const ZipArchive& zip, std::string_view part) {
    std::vector<Relationship> out;
    const std::string folder = FolderOf(part);
    const std::string relsName =
        folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
    auto bytes = zip.Read(relsName, kMaxRelsBytes);
    if (!bytes) return out;
    XmlDoc doc = ParseXml(bytes.value());
    if (!doc) return out;
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!IsElement(root)) return out;
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (!IsElement(n) || LocalName(n) != "Relationship") continue;
        auto type = Attribute(n, "Type");
        auto target = Attribute(n, "Target");
        auto mode = Attribute(n, "TargetMode");
        if (!type || !target || (mode && *mode == "External")) continue;
        out.push_back({*type, ResolvePart(folder, *target)});
    }
    return out;
}

const xmlNode* PartRoot(const ZipArchive& zip, const std::string& part, XmlDoc& holder) {
    if (part.empty()) return nullptr;
    auto bytes = zip.Read(part, kMaxPartBytes);
    if (!bytes) return nullptr;
    holder = ParseXml(bytes.value());
    if (!holder) return nullptr;
    const xmlNode* root = xmlDocGetRootElement(holder.get());
    return IsElement(root) ? root : nullptr;
}

void ReadCore(const ZipArchive& zip, const std::string& part, DocumentProperties& out) {
    XmlDoc doc;
    const xmlNode* root = PartRoot(zip, part, doc);
    if (!root) return;
    struct Field {
        const char* ns;
        const char* name;
        DocumentField field;
        bool date;
    };
    static const Field kFields[] = {
        {kNsDc, "title", DocumentField::Title, false},
        {kNsDc, "subject", DocumentField::Subject, false},
        {kNsDc, "creator", DocumentField::Author, false},
        {kNsCore, "keywords", DocumentField::Keywords, false},
        {kNsDc, "description", DocumentField::Comments, false},
        {kNsCore, "lastModifiedBy", DocumentField::LastEditedBy, false},
        {kNsCore, "revision", DocumentField::RevisionNumber, false},
        {kNsCore, "category", DocumentField::Category, false},
        {kNsDcTerms, "created", DocumentField::DateCreated, true},
        {kNsDcTerms, "modified", DocumentField::DateLastSaved, true},
        {kNsCore, "lastPrinted", DocumentField::DateLastPrinted, true},
    };
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (!IsElement(n)) continue;
        for (const auto& f : kFields) {
            if (LocalName(n) != f.name || NamespaceOf(n) != f.ns || out.Get(f.field)) continue;
            if (f.date) {
                if (auto v = DateValue(TextOf(n))) out.Set(f.field, *v);
            } else {
                out.Set(f.field, TextValue(TextOf(n)));
            }
        }
    }
}

void ReadExtended(const ZipArchive& zip, const std::string& part, DocumentProperties& out) {
    XmlDoc doc;
    const xmlNode* root = PartRoot(zip, part, doc);
    if (!root) return;
    enum class As { Text, Count, Minutes };
    struct Field {
        const char* name;
        DocumentField field;
        As as;
    };
    static const Field kFields[] = {
        {"Application", DocumentField::AppName, As::Text},
        {"AppVersion", DocumentField::Version, As::Text},
        {"Template", DocumentField::Template, As::Text},
        {"Manager", DocumentField::Manager, As::Text},
        {"Company", DocumentField::Company, As::Text},
        {"PresentationFormat", DocumentField::PresentationFormat, As::Text},
        {"TotalTime", DocumentField::TotalEditTime, As::Minutes},
        {"Pages", DocumentField::PageCount, As::Count},
        {"Words", DocumentField::WordCount, As::Count},
        {"Characters", DocumentField::CharacterCount, As::Count},
        {"CharactersWithSpaces", DocumentField::CharacterCountWithSpaces, As::Count},
        {"Lines", DocumentField::LineCount, As::Count},
        {"Paragraphs", DocumentField::ParagraphCount, As::Count},
        {"Slides", DocumentField::SlideCount, As::Count},
        {"Notes", DocumentField::NoteCount, As::Count},
        {"HiddenSlides", DocumentField::HiddenSlides, As::Count},
        {"MMClips", DocumentField::MultimediaClips, As::Count},
    };
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (!IsElement(n)) continue;
        for (const auto& f : kFields) {
            if (LocalName(n) != f.name || out.Get(f.field)) continue;
            const std::string text = TextOf(n);
            if (f.as == As::Text) {
                out.Set(f.field, TextValue(text));
            } else if (f.as == As::Count) {
                out.Set(f.field, CountValue(text));
            } else {
                uint64_t minutes = 0;
                if (ParseInteger(text, minutes) && minutes <= UINT64_MAX / kTicksPerMinute) {
                    PropertyValue v;
                    v.kind = PropertyValue::Kind::FileTime;
                    v.type = kVtFiletime;
                    v.unsignedInteger = minutes * kTicksPerMinute;
                    out.Set(f.field, v);
                }
            }
        }
    }
}

void ReadCustom(const ZipArchive& zip, const std::string& part, DocumentProperties& out) {
    XmlDoc doc;
    const xmlNode* root = PartRoot(zip, part, doc);
    if (!root) return;
    for (const xmlNode* n = root->children; n; n = n->next) {
        if (!IsElement(n) || LocalName(n) != "property") continue;
        CustomProperty c;
        c.name = Attribute(n, "name");
        c.value.kind = PropertyValue::Kind::Empty;
        for (const xmlNode* v = n->children; v; v = v->next) {
            if (!IsElement(v)) continue;
            c.value = VariantValue(v);
            break;
        }
        out.customProperties.push_back(std::move(c));
    }
}

}  // namespace

Result<DocumentProperties> ReadOoxmlDocumentProperties(ByteSource& source,
                                                       const DocumentRequest& request) {
    auto opened = ZipArchive::Open(source);
    if (!opened) return opened.error();
    const ZipArchive& zip = opened.value();
    if (!zip.Contains("[Content_Types].xml")) return NotAPackage();

    std::string core, extended, custom, main;
    const auto rels = ReadRelationships(zip, "");
    if (rels.empty()) {
        core = "docProps/core.xml";
        extended = "docProps/app.xml";
        custom = "docProps/custom.xml";
    }
    for (const auto& r : rels) {
        std::string* slot = nullptr;
        if (EndsWith(r.type, "/metadata/core-properties"))
            slot = &core;
        else if (EndsWith(r.type, "/extended-properties") ||
                 EndsWith(r.type, "/extendedProperties"))
            slot = &extended;
        else if (EndsWith(r.type, "/custom-properties") || EndsWith(r.type, "/customProperties"))
            slot = &custom;
        else if (EndsWith(r.type, "/officeDocument"))
            slot = &main;
        if (slot && slot->empty()) *slot = r.target;
    }

    DocumentProperties out;
    auto wants = [&request](std::initializer_list<DocumentField> fields) {
        for (auto f : fields)
            if (request.Wants(f)) return true;
        return false;
    };
    using F = DocumentField;
    if (wants({F::Title, F::Subject, F::Author, F::Keywords, F::Comments, F::LastEditedBy,
               F::RevisionNumber, F::Category, F::DateCreated, F::DateLastSaved,
               F::DateLastPrinted}))
        ReadCore(zip, core, out);
    if (wants({F::AppName, F::Version, F::Template, F::Manager, F::Company, F::PresentationFormat,
               F::TotalEditTime, F::PageCount, F::WordCount, F::CharacterCount,
               F::CharacterCountWithSpaces, F::LineCount, F::ParagraphCount, F::SlideCount,
               F::NoteCount, F::HiddenSlides, F::MultimediaClips, F::ByteCount}))
        ReadExtended(zip, extended, out);
    if (request.customProperties) ReadCustom(zip, custom, out);
    // Macros: the main part's relationship to a VBA project part that exists.
    if (request.macros && !main.empty())
        for (const auto& r : ReadRelationships(zip, main))
            if (EndsWith(r.type, "/vbaProject") && zip.Contains(r.target)) out.hasMacros = true;
    return out;
}

}  // namespace kelvane::formats
