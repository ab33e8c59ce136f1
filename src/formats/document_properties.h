#pragma once
// The formats layer: readers of file formats, bytes in and values out, with
// every offset and length checked; the heads (heads/format_files.h) open the
// files and hand these readers their bytes, one row at a time.
//
// The document properties of an Office file, as stored: OLE2 compound
// documents (.doc, .xls, .ppt and the like: the summary property sets) and
// Office Open XML packages (.docx, .xlsx, .pptx and their macro-enabled
// forms: docProps/core.xml, app.xml and custom.xml). Values keep their kind;
// turning them into text is the caller's business.
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_source.h"
#include "core/result.h"
#include "formats/property_set.h"
#include "formats/reader_context.h"

namespace kelvane::formats {

enum class DocumentField {
    AppName,
    Version,  // OLE: Signed (major in the high 16 bits, minor in the low); OOXML: Text
    Title,
    Subject,
    Author,
    Manager,
    Company,
    Category,
    Keywords,
    Comments,
    Template,
    DateCreated,      // FileTime (UTC moment)
    DateLastPrinted,  // FileTime; 0 means never
    DateLastSaved,    // FileTime
    LastEditedBy,
    RevisionNumber,
    TotalEditTime,  // FileTime used as a duration in 100 ns units
    SlideCount,
    PageCount,
    ParagraphCount,
    LineCount,
    WordCount,
    CharacterCount,
    CharacterCountWithSpaces,
    ByteCount,
    NoteCount,
    HiddenSlides,
    MultimediaClips,
    PresentationFormat,
    Count
};

// The most text (names and values) one document's custom properties may
// hold: they make one field of the list. A document with more gives none of
// its properties.
constexpr std::size_t kMaxCustomPropertyBytes = 4u << 20;

struct CustomProperty {
    std::optional<std::string> name;  // nullopt when the dictionary has none
    PropertyValue value;
};

struct DocumentProperties {
    std::array<std::optional<PropertyValue>, std::size_t(DocumentField::Count)> fields;
    bool hasMacros = false;
    // The user-defined properties, in document order.
    std::vector<CustomProperty> customProperties;

    const std::optional<PropertyValue>& Get(DocumentField f) const {
        return fields[std::size_t(f)];
    }
    void Set(DocumentField f, PropertyValue v) { fields[std::size_t(f)] = std::move(v); }
};

// What a caller needs, so that a reader opens only the parts that hold it.
struct DocumentRequest {
    std::bitset<std::size_t(DocumentField::Count)> fields;
    bool customProperties = false;
    bool macros = false;

    static DocumentRequest All() {
        DocumentRequest r;
        r.fields.set();
        r.customProperties = r.macros = true;
        return r;
    }
    bool Wants(DocumentField f) const { return fields.test(std::size_t(f)); }
};

// Reads the properties of a document. Fails for anything that is not a
// compound file, an Office Open XML package or an OpenDocument file (a
// package or flat XML), and for a container too
// damaged to open; a damaged property set inside a readable container only
// leaves its fields unset.
// Fields outside the request may be left unset, and hasMacros false.
Result<DocumentProperties> ReadDocumentProperties(
    ByteSource& source, const ReaderContext& context,
    const DocumentRequest& request = DocumentRequest::All());

// The readers behind it.
Result<DocumentProperties> ReadCompoundDocumentProperties(
    ByteSource& source, const ReaderContext& context,
    const DocumentRequest& request = DocumentRequest::All());
Result<DocumentProperties> ReadOoxmlDocumentProperties(
    ByteSource& source, const ReaderContext& context,
    const DocumentRequest& request = DocumentRequest::All());
// OpenDocument: the meta.xml of a package (.odt, .ods, .odp, .odg and their
// templates) or the office:meta of a flat XML file (.fodt, .fods, .fodp).
Result<DocumentProperties> ReadOpenDocumentProperties(
    ByteSource& source, const ReaderContext& context,
    const DocumentRequest& request = DocumentRequest::All());

}  // namespace kelvane::formats
