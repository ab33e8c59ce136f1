#pragma once
// Office document heads: the document properties of compound documents and
// Office Open XML packages, one property set per row.
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/read_shortage.h"
#include "formats/document_properties.h"
#include "heads/format_files.h"
#include "heads/head_context.h"

namespace kelvane {

// Reads a document's properties (the platform reader, or a test's); it
// stops when cancel (may be null) is set; tree: as GetDocumentProperties.
using DocumentReader = Result<formats::DocumentProperties> (*)(
    const std::string& path, const formats::DocumentRequest& request,
    const std::atomic<bool>* cancel, os::WalkBase* tree);

// The value of an Office head for the entry. The head that is the first of
// ctx.officeHeads builds the row's property set in ctx.office (which starts
// empty for every row); every Office head then reads its text from it, so a
// row reads its document once whatever the number of its Office heads.
std::string OfficeHeadValue(const char* key, const EntryContext& ctx);
std::string OfficeHeadValueWith(DocumentReader reader, const char* key, const EntryContext& ctx);

// Whether the document property reader can be made: ours is built in.
bool ExistDSOleDll();

// Builds the property set of fileName for the head names colTypes: the
// text of each head under its name, the first occurrence of a name winning;
// a head whose value has no text form gets no entry. A file that is not a
// readable document leaves the set empty (and marks it failed); a read that
// failed for want of descriptors or memory is noted in shortage too.
void GetOfficeDocProperties(const std::string& fileName, const std::vector<std::string>& colTypes,
                            OfficeRowState& colOfficeProperties,
                            DocumentReader reader = GetDocumentProperties,
                            const std::atomic<bool>* cancel = nullptr, os::WalkBase* tree = nullptr,
                            ReadShortage* shortage = nullptr);

// The word of a custom property type number (1 text .. 5 date).
std::string GetCustomPropertyTypeName(int32_t type);
// The type number of a stored value: 1 text, 2 32-bit integer, 3 floating
// point, 4 Boolean, 5 date, 0 any other.
int32_t CustomPropertyTypeOf(const formats::PropertyValue& value);
// The text form of a value: numbers in decimal, Booleans True/False, dates
// in the general date form (local time); nullopt for a value without one
// (null, binary data, vectors, error codes).
std::optional<std::string> PropertyValueText(const formats::PropertyValue& value);

}  // namespace kelvane
