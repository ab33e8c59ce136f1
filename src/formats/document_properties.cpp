/*
 * Chooses a reader by the first eight bytes of the source. Compound files go straight to their
 * reader, a ZIP container is opened here once and passed on open, and text that begins like XML is
 * tried as flat OpenDocument. A shorter source, or one that matches no branch, ends in a format
 * error.
 */
#include "formats/document_properties.h"

#include "formats/compound_file.h"
#include "formats/package_properties.h"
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
    if (ZipArchive::HasSignature(first)) {
        if (context.Cancelled()) return CancelledError();
        auto zip = ZipArchive::Open(source);
        if (!zip) return zip.error();
        // OOXML is asked first: the OpenDocument test also accepts a package that merely holds a
        // meta.xml.
        if (IsOoxmlPackage(zip.value())) return ReadOoxmlPackage(zip.value(), context, request);
        if (IsOpenDocumentPackage(zip.value()))
            return ReadOpenDocumentPackage(zip.value(), context, request);
        return FormatError("not an Office document");
    }
    if (LooksLikeXml(first)) return ReadFlatOpenDocument(source, context, request);
    return FormatError("not an Office document");
}

}  // namespace kelvane::formats
