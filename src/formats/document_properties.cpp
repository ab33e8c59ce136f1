#include "formats/document_properties.h"

#include <cerrno>

#include "formats/compound_file.h"
#include "formats/zip_archive.h"

namespace kelvane::formats {

Result<DocumentProperties> ReadDocumentProperties(ByteSource& source,
                                                  const DocumentRequest& request) {
    char head[8];
    if (source.Size() < sizeof head || !source.ReadAt(0, head, sizeof head))
        return Error{EILSEQ, "not an Office document"};
    const std::string_view first(head, sizeof head);
    if (CompoundFile::HasSignature(first)) return ReadCompoundDocumentProperties(source, request);
    if (ZipArchive::HasSignature(first)) return ReadOoxmlDocumentProperties(source, request);
    return Error{EILSEQ, "not an Office document"};
}

}  // namespace kelvane::formats
