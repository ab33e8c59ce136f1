#pragma once
// The readers of the document packages that share one zip archive, so that
// the archive is opened once whatever the kind of package.
#include <string_view>

#include "formats/document_properties.h"
#include "formats/zip_archive.h"

namespace kelvane::formats {

bool IsOoxmlPackage(const ZipArchive& zip);
Result<DocumentProperties> ReadOoxmlPackage(const ZipArchive& zip, const ReaderContext& context,
                                            const DocumentRequest& request);

// A package whose mimetype member names an OpenDocument type, or that holds
// a meta.xml.
bool IsOpenDocumentPackage(const ZipArchive& zip);
Result<DocumentProperties> ReadOpenDocumentPackage(const ZipArchive& zip,
                                                   const ReaderContext& context,
                                                   const DocumentRequest& request);

// Bytes that may begin an XML file (a byte order mark, "<?xml", "<").
bool LooksLikeXml(std::string_view firstBytes);
// A flat OpenDocument file, read from its start until its office:meta ends.
Result<DocumentProperties> ReadFlatOpenDocument(ByteSource& source, const ReaderContext& context,
                                                const DocumentRequest& request);

}  // namespace kelvane::formats
