// Document properties of Office Open XML packages.
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/ascii.h"
#include "formats/document_properties.h"
#include "formats/document_values.h"
#include "formats/package_properties.h"
#include "formats/xml_stream.h"
#include "formats/zip_archive.h"
#include "text/calendar.h"

namespace kelvane::formats {
namespace {

// Reads the summary, statistics and custom properties of a zip-based Office package and tells
// whether it carries macros. The package relationships give the names of the parts that hold them,
// and each part is then streamed through a small XML handler that collects values in its own
// storage. Those values reach the caller's result only after the whole part has parsed, so a part
// that breaks halfway adds nothing. Missing or unreadable parts are not errors. Cancellation looks
// like an unreadable part on the way and becomes a failure at the end.
constexpr std::size_t kMaxPartBytes = 16u << 20;
// Byte limit handed to the archive for a relationships part, lower than the one for property
// parts. A part the archive does not return counts as having no relationships.
constexpr std::size_t kMaxRelsBytes = 4u << 20;

const char kNsCore[] = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
const char kNsDc[] = "http://purl.org/dc/elements/1.1/";
const char kNsDcTerms[] = "http://purl.org/dc/terms/";

Error NotAPackage() { return FormatError("not an Office Open XML package"); }

// The size test has to come first: with a suffix longer than s the unsigned subtraction would wrap
// round.
bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// The value element of a custom property (vt:lpwstr, vt:i4, vt:filetime, ...)
// by its local name, and its text.
PropertyValue VariantValue(std::string_view name, const std::string& text) {
    using K = PropertyValue::Kind;
    // Ties an element's local name to the VT code stored in PropertyValue::type. Names are
    // compared exactly, so case matters.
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
    // Unsupported is the starting point and stays unless a case below succeeds. An unknown element
    // name leaves with type kVtEmpty, while a known one whose text does not parse keeps its
    // declared type.
    v.kind = K::Unsupported;
    const Named* found = nullptr;
    for (const auto& t : kTypes)
        if (name == t.name) found = &t;
    if (!found) return v;
    v.type = found->type;
    switch (found->type) {
        case kVtEmpty:
            v.kind = K::Empty;
            break;
        case kVtNull:
            v.kind = K::Null;
            break;
        // The signed widths share one 64-bit member, so type is what still tells an i1 from an i8
        // afterwards.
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
        // A decimal is read as a double too and comes out as Real, not as the Decimal kind, so
        // digits beyond a double's precision are rounded.
        case kVtR4:
        case kVtR8:
        case kVtDecimal:
            if (ParseReal(text, v.real)) v.kind = K::Real;
            break;
        case kVtCy: {
            double d = 0;
            // Currency is kept in ten-thousandths: 12.5 becomes 125000. The bound keeps the
            // product within int64_t, since 9.2e14 * 10000 is 9.2e18 and the largest value is
            // about 9.22e18.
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
        // Both names give a FileTime in 100 ns units since 1601, even though type may say kVtDate.
        // Code that uses the value has to go by kind, because OleDate would be held in real
        // instead.
        case kVtDate:
        case kVtFiletime:
            if (auto t = ParseW3cDateTime(text)) {
                v.kind = K::FileTime;
                v.unsignedInteger = *t;
            }
            break;
        case kVtBool: {
            auto t = Trim(text);
            // The four spellings are matched exactly after trimming. Other text, "True" for
            // instance, leaves the value Unsupported.
            if (t == "true" || t == "1")
                v.kind = K::Bool, v.boolean = true;
            else if (t == "false" || t == "0")
                v.kind = K::Bool, v.boolean = false;
            break;
        }
        case kVtError: {
            auto t = Trim(text);
            // std::from_chars does not accept a "0x" prefix, so it is removed first: "0x80004005"
            // is parsed as "80004005". The digits are hexadecimal with or without the prefix, so
            // "10" is 16. A bare "0x" is left alone and fails below, because parsing stops at the
            // x.
            if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.remove_prefix(2);
            uint32_t code = 0;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), code, 16);
            // Comparing p with the end rejects trailing characters. Empty text and codes wider
            // than 32 bits fail through ec.
            if (ec == std::errc() && p == t.data() + t.size()) {
                v.kind = K::Error;
                v.unsignedInteger = code;
            }
            break;
        }
        // Only the kind is recorded for a vector: elements stays empty and the text is not kept.
        case kVtVector:
            v.kind = K::Vector;
            break;
        // Blobs, streams, storages, clipboard data, class identifiers and arrays end here. Their
        // text is kept as it stands in the XML, with no decoding.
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
        // A "%" without two hex digits after it is copied unchanged. Decoding runs before the path
        // is split, so an encoded slash separates segments and an encoded ".." climbs like a plain
        // one.
        if (target[i] == '%' && i + 2 < target.size() && HexDigitValue(target[i + 1]) >= 0 &&
            HexDigitValue(target[i + 2]) >= 0) {
            decoded += char(HexDigitValue(target[i + 1]) * 16 + HexDigitValue(target[i + 2]));
            i += 2;
        } else {
            decoded += target[i];
        }
    }
    // A leading slash makes the target absolute within the package and the source folder is
    // ignored. Part names here carry no leading slash, so it is dropped.
    std::string path = !decoded.empty() && decoded.front() == '/'
                           ? decoded.substr(1)
                           : std::string(sourceFolder) + decoded;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // With folder "word/" and target "../docProps/./app.xml" the segments are word, .., docProps,
    // . and app.xml, which leaves "docProps/app.xml". The last segment sets slash to the path's
    // size, so start passes the end and the loop stops. An empty path or a trailing slash only
    // yields an empty segment, which is skipped.
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string seg = path.substr(start, slash - start);
        if (seg == "..") {
            // A ".." at the root is ignored, so the result cannot name anything above the package.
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

// Keeps the trailing slash so that a name can be appended directly: "word/document.xml" gives
// "word/", and a part at the root gives an empty string.
std::string FolderOf(std::string_view part) {
    auto slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// One internal link from a part or from the package itself. The type is the full URI from the XML,
// which callers match by its ending.
struct Relationship {
    std::string type;
    std::string target;  // resolved part name
};

// The relationships of a part (its _rels/<name>.rels); empty when it has none.
std::vector<Relationship> ReadRelationships(const ZipArchive& zip, std::string_view part,
                                            const ReaderContext& context) {
    class Handler : public XmlHandler {
    public:
        explicit Handler(const std::string& folder) : m_folder(folder) {}
        void Start(const XmlStart& e) override {
            // Relationship elements are direct children of the root, hence depth 1. The element's
            // namespace is not checked.
            if (e.depth != 1 || e.name != "Relationship") return;
            const XmlAttribute* type = e.Find("", "Type");
            const XmlAttribute* target = e.Find("", "Target");
            const XmlAttribute* mode = e.Find("", "TargetMode");
            // An external target is not a part of this archive, so resolving it to a part name
            // would be meaningless.
            if (!type || !target || (mode && mode->value == "External")) return;
            found.push_back({std::string(type->value), ResolvePart(m_folder, target->value)});
        }
        std::vector<Relationship> found;

    private:
        // Refers to the caller's string, so folder has to outlive the handler.
        const std::string& m_folder;
    };
    const std::string folder = FolderOf(part);
    // The package itself is the empty part name and gives "_rels/.rels"; "word/document.xml" gives
    // "word/_rels/document.xml.rels".
    const std::string relsName =
        folder + "_rels/" + std::string(part.substr(folder.size())) + ".rels";
    auto bytes = zip.Read(relsName, kMaxRelsBytes);
    if (!bytes) return {};
    Handler handler(folder);
    // A parse failure or a cancellation discards the links found so far, so callers see either the
    // full list or an empty one.
    if (!ReadXml(bytes.value(), handler, {}, context.cancel)) return {};
    return std::move(handler.found);
}

// Reads a part with a handler; the part's values count only when the whole
// part reads (a damaged or hostile part gives none).
template <typename Handler>
bool ReadPart(const ZipArchive& zip, const std::string& part, Handler& handler,
              const ReaderContext& context) {
    // An empty name means that no relationship pointed to this kind of part.
    if (part.empty()) return false;
    auto bytes = zip.Read(part, kMaxPartBytes);
    if (!bytes) return false;
    return ReadXml(bytes.value(), handler, {}, context.cancel).ok();
}

// Collects into the handler's own props and copies to out only after ReadPart succeeds. Fields
// that out already holds are kept.
void ReadCore(const ZipArchive& zip, const std::string& part, const ReaderContext& context,
              DocumentProperties& out) {
    class Handler : public XmlChildTexts {
    public:
        Handler() : XmlChildTexts(1) {}
        DocumentProperties props;

    private:
        void ChildText(const std::string& ns, const std::string& name,
                       const std::string& text) override {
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
            for (const auto& f : kFields) {
                // Name and namespace must both match, as the fields are spread over three
                // vocabularies. The first value of a field wins over later duplicates.
                if (name != f.name || ns != f.ns || props.Get(f.field)) continue;
                if (f.date) {
                    // A date that does not parse sets nothing, so a later duplicate of the element
                    // can still fill the field.
                    if (auto v = DateValue(text)) props.Set(f.field, *v);
                } else {
                    props.Set(f.field, TextValue(text));
                }
            }
        }
    } handler;
    if (!ReadPart(zip, part, handler, context)) return;
    for (std::size_t i = 0; i < handler.props.fields.size(); ++i)
        if (handler.props.fields[i] && !out.fields[i]) out.fields[i] = handler.props.fields[i];
}

// Works like ReadCore, but matches elements by local name alone and ignores their namespace.
void ReadExtended(const ZipArchive& zip, const std::string& part, const ReaderContext& context,
                  DocumentProperties& out) {
    class Handler : public XmlChildTexts {
    public:
        Handler() : XmlChildTexts(1) {}
        DocumentProperties props;

    private:
        void ChildText(const std::string&, const std::string& name,
                       const std::string& text) override {
            // How the element's text becomes a value: as it is, as a count, or as minutes turned
            // into a duration.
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
            for (const auto& f : kFields) {
                if (name != f.name || props.Get(f.field)) continue;
                if (f.as == As::Text) {
                    props.Set(f.field, TextValue(text));
                } else if (f.as == As::Count) {
                    props.Set(f.field, CountValue(text));
                } else {
                    uint64_t minutes = 0;
                    // The editing time is stored in minutes and kept as a duration in 100 ns
                    // units: 90 becomes 90 * 600000000 = 54000000000. The division tests for
                    // overflow before the product is formed. Negative or non-numeric text fails to
                    // parse and leaves the field unset.
                    if (ParseInteger(text, minutes) && minutes <= UINT64_MAX / kTicksPerMinute) {
                        PropertyValue v;
                        v.kind = PropertyValue::Kind::FileTime;
                        v.type = kVtFiletime;
                        v.unsignedInteger = minutes * kTicksPerMinute;
                        props.Set(f.field, v);
                    }
                }
            }
        }
    } handler;
    if (!ReadPart(zip, part, handler, context)) return;
    for (std::size_t i = 0; i < handler.props.fields.size(); ++i)
        if (handler.props.fields[i] && !out.fields[i]) out.fields[i] = handler.props.fields[i];
}

// The custom properties: <property name="..."> at depth 1, its value the
// first element inside.
Result<void> ReadCustom(const ZipArchive& zip, const std::string& part,
                        const ReaderContext& context, DocumentProperties& out) {
    class Handler : public XmlChildTexts {
    public:
        // Values sit one level below their property element, so texts are taken at depth 2 rather
        // than 1.
        Handler() : XmlChildTexts(2) {}
        std::vector<CustomProperty> found;
        // Running total of the name and value text sizes, compared with the budget once the part
        // has been read.
        std::size_t bytes = 0;

    private:
        bool Parent(const XmlStart& e) override {
            if (e.depth != 1) return true;
            if (e.name != "property") return false;
            CustomProperty c;
            if (const XmlAttribute* name = e.Find("", "name")) c.name = std::string(name->value);
            // A property element without a value inside stays in the list with kind Empty.
            c.value.kind = PropertyValue::Kind::Empty;
            bytes += c.name ? c.name->size() : 0;
            found.push_back(std::move(c));
            // Has to be reset for each property, otherwise only the first one in the part would
            // get its value.
            m_valueSeen = false;
            return true;
        }
        void ChildText(const std::string&, const std::string& name,
                       const std::string& text) override {
            if (m_valueSeen || found.empty()) return;
            // Set before the value is converted, so a first element of unknown type still counts
            // and a second one cannot replace it.
            m_valueSeen = true;
            found.back().value = VariantValue(name, text);
            bytes += found.back().value.text.size();
        }
        bool m_valueSeen = false;
    } handler;
    // An absent or unreadable part is a success with no custom properties. Exceeding the budget is
    // the only error returned here, and it leaves out untouched.
    if (!ReadPart(zip, part, handler, context)) return {};
    if (handler.bytes > kMaxCustomPropertyBytes)
        return LimitError("custom properties larger than their budget");
    out.customProperties = std::move(handler.found);
    return {};
}

}  // namespace

// Entry for callers that hold only the bytes. It opens the archive and checks its kind, then
// leaves the rest to ReadOoxmlPackage, which does not repeat that check.
Result<DocumentProperties> ReadOoxmlDocumentProperties(ByteSource& source,
                                                       const ReaderContext& context,
                                                       const DocumentRequest& request) {
    if (context.Cancelled()) return CancelledError();
    auto opened = ZipArchive::Open(source);
    if (!opened) return opened.error();
    if (!IsOoxmlPackage(opened.value())) return NotAPackage();
    return ReadOoxmlPackage(opened.value(), context, request);
}

bool IsOoxmlPackage(const ZipArchive& zip) { return zip.Contains("[Content_Types].xml"); }

Result<DocumentProperties> ReadOoxmlPackage(const ZipArchive& zip, const ReaderContext& context,
                                            const DocumentRequest& request) {
    std::string core, extended, custom, main;
    const auto rels = ReadRelationships(zip, "", context);
    // Without usable package relationships the customary part names are tried. The main part stays
    // unnamed in that case, so the macro lookup below is skipped.
    if (rels.empty()) {
        core = "docProps/core.xml";
        extended = "docProps/app.xml";
        custom = "docProps/custom.xml";
    }
    for (const auto& r : rels) {
        std::string* slot = nullptr;
        // Types are matched by their ending because the transitional and strict forms of the
        // format use different base URIs, and spell some endings differently, as in
        // "extended-properties" and "extendedProperties".
        if (EndsWith(r.type, "/metadata/core-properties"))
            slot = &core;
        else if (EndsWith(r.type, "/extended-properties") ||
                 EndsWith(r.type, "/extendedProperties"))
            slot = &extended;
        else if (EndsWith(r.type, "/custom-properties") || EndsWith(r.type, "/customProperties"))
            slot = &custom;
        else if (EndsWith(r.type, "/officeDocument"))
            slot = &main;
        // The first relationship of each kind wins. A kind that is not listed keeps an empty name,
        // with no fallback to the customary one.
        if (slot && slot->empty()) *slot = r.target;
    }

    DocumentProperties out;
    // Decides whether a part is worth reading at all. It does not filter: once a part is read, its
    // other fields are filled in as well. A field added to a reader's kFields table also belongs
    // in the matching list below, or asking for it alone would not open the part.
    auto wants = [&request](std::initializer_list<DocumentField> fields) {
        for (auto f : fields)
            if (request.Wants(f)) return true;
        return false;
    };
    using F = DocumentField;
    if (wants({F::Title, F::Subject, F::Author, F::Keywords, F::Comments, F::LastEditedBy,
               F::RevisionNumber, F::Category, F::DateCreated, F::DateLastSaved,
               F::DateLastPrinted}))
        ReadCore(zip, core, context, out);
    if (wants({F::AppName, F::Version, F::Template, F::Manager, F::Company, F::PresentationFormat,
               F::TotalEditTime, F::PageCount, F::WordCount, F::CharacterCount,
               F::CharacterCountWithSpaces, F::LineCount, F::ParagraphCount, F::SlideCount,
               F::NoteCount, F::HiddenSlides, F::MultimediaClips, F::ByteCount}))
        ReadExtended(zip, extended, context, out);
    if (request.customProperties) {
        if (auto read = ReadCustom(zip, custom, context, out); !read) return read.error();
    }
    // Macros: the main part's relationship to a VBA project part that exists.
    if (request.macros && !main.empty())
        for (const auto& r : ReadRelationships(zip, main, context))
            if (EndsWith(r.type, "/vbaProject") && zip.Contains(r.target)) out.hasMacros = true;
    // The readers above treat a cancelled parse as an unreadable part and carry on. Without this
    // check a cancelled run would return partly filled properties as a success.
    if (context.Cancelled()) return CancelledError();
    return out;
}

}  // namespace kelvane::formats
