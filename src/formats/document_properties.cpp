#include "formats/document_properties.h"

#include "formats/compound_file.h"
#include "formats/zip_archive.h"

namespace kelvane::formats {

Result<DocumentProperties> ReadDocumentProperties(ByteSource& source, const ReaderContext& context,
                                                  const DocumentRequest& request) {
    char head[8];
    if (source.Size() < sizeof head) return FormatError("not an Office document");
    if (auto read = source.ReadAt(0, head, sizeof head); !read) return read.error();
    const std::string_view first(head, sizeof head);
    if (CompoundFile::HasSignature(first))
        return ReadCompoundDocumentProperties(source, context, request);
    if (ZipArchive::HasSignature(first))
        return ReadOoxmlDocumentProperties(source, context, request);
    return FormatError("not an Office document");
}

}  // namespace kelvane::formats
