#pragma once
// Reader of property set streams ("\005SummaryInformation",
// "\005DocumentSummaryInformation" and others of that format): sections,
// typed values, code pages and the dictionary of names. Values keep their
// stored type; strings are converted to UTF-8 from the section's code page.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "text/code_page_decoder.h"

namespace kelvane::formats {

// Stored value types (the VT codes of property sets).
enum VarType : uint16_t {
    kVtEmpty = 0,
    kVtNull = 1,
    kVtI2 = 2,
    kVtI4 = 3,
    kVtR4 = 4,
    kVtR8 = 5,
    kVtCy = 6,
    kVtDate = 7,
    kVtBstr = 8,
    kVtError = 10,
    kVtBool = 11,
    kVtVariant = 12,
    kVtDecimal = 14,
    kVtI1 = 16,
    kVtUi1 = 17,
    kVtUi2 = 18,
    kVtUi4 = 19,
    kVtI8 = 20,
    kVtUi8 = 21,
    kVtInt = 22,
    kVtUint = 23,
    kVtLpstr = 30,
    kVtLpwstr = 31,
    kVtFiletime = 64,
    kVtBlob = 65,
    kVtStream = 66,
    kVtStorage = 67,
    kVtStreamedObject = 68,
    kVtStoredObject = 69,
    kVtBlobObject = 70,
    kVtCf = 71,
    kVtClsid = 72,
    kVtVersionedStream = 73,
    kVtVector = 0x1000,
    kVtArray = 0x2000,
};

// One typed value. Which member holds it follows from `kind`.
struct PropertyValue {
    enum class Kind {
        Empty,     // VT_EMPTY
        Null,      // VT_NULL
        Signed,    // I1, I2, I4, I8, INT (in `integer`)
        Unsigned,  // UI1, UI2, UI4, UI8, UINT (in `unsignedInteger`)
        Real,      // R4, R8 (in `real`)
        Currency,  // CY: ten-thousandths in `integer`
        Decimal,   // DECIMAL: 96-bit magnitude in `unsignedInteger` (low 64) and
                   // `integer` (high 32), scale in `scale`, sign in `negative`
        Bool,      // in `boolean`
        Text,      // BSTR, LPSTR, LPWSTR (UTF-8 in `text`)
        FileTime,  // FILETIME: 100 ns units in `unsignedInteger` (a moment since
                   // 1601 UTC, or a duration)
        OleDate,   // DATE: days since 1899-12-30, local, in `real`
        Error,     // ERROR: the status code in `unsignedInteger`
        Bytes,     // BLOB, CF, CLSID, object names: raw bytes in `text`
        Vector,    // VECTOR: `elements`
        Unsupported,
    };
    Kind kind = Kind::Empty;
    uint16_t type = kVtEmpty;  // the stored VT code, VT_VECTOR bit included
    int64_t integer = 0;
    uint64_t unsignedInteger = 0;
    double real = 0;
    bool boolean = false;
    bool negative = false;
    uint8_t scale = 0;
    std::string text;
    std::vector<PropertyValue> elements;
};

struct Property {
    uint32_t id = 0;
    PropertyValue value;
};

using FormatId = std::array<uint8_t, 16>;

struct PropertySection {
    FormatId formatId{};
    uint16_t codePage = 0;  // 0 when the section names none
    // In stored order (the order of the section's identifier/offset table),
    // without the dictionary (0) and the code page (1).
    std::vector<Property> properties;
    // The dictionary: names by identifier, in stored order (UTF-8).
    std::vector<std::pair<uint32_t, std::string>> names;

    const Property* Find(uint32_t id) const;
    const std::string* NameOf(uint32_t id) const;
};

struct PropertySetStream {
    std::vector<PropertySection> sections;
    const PropertySection* Find(const FormatId& id) const;
};

// The format identifiers of the summary sets.
extern const FormatId kSummaryInformationId;     // F29F85E0-4FF9-1068-AB91-08002B27B3D9
extern const FormatId kDocSummaryInformationId;  // D5CDD502-2E9C-101B-9397-08002B2CF9AE
extern const FormatId kUserDefinedPropertiesId;  // D5CDD505-2E9C-101B-9397-08002B2CF9AE

// Parses a whole property set stream. A section that cannot be read is
// left out; a property whose value cannot be read keeps kind Unsupported.
// Fails when the stream header itself is damaged, and with a limit error
// when the values would take more than a small multiple of the stream's
// size (many entries may name one stored value: each would be a copy).
// Strings in code pages other than 1200, 65001 and 1252 go through decoder.
Result<PropertySetStream> ParsePropertySetStream(std::string_view bytes,
                                                 const text::CodePageDecoder& decoder);

// Converts text in a Windows code page to UTF-8 (1200 is UTF-16LE, 65001
// UTF-8); code pages the decoder does not know are read as Windows-1252.
std::string CodePageToUtf8(std::string_view bytes, uint16_t codePage,
                           const text::CodePageDecoder& decoder);

}  // namespace kelvane::formats
