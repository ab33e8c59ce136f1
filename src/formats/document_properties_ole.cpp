// Document properties of OLE2 compound documents.
#include <unordered_set>

#include "core/little_endian.h"
#include "formats/compound_file.h"
#include "formats/document_properties.h"

namespace kelvane::formats {
namespace {

// Property set streams are small; a thumbnail may make one large, but not this large.
constexpr std::size_t kMaxPropertyStream = 16u << 20;

// Ties a property identifier to the field it fills. The tables below serve both to decide whether
// a stream is worth reading and to copy its values.
struct FieldId {
    uint32_t id;
    DocumentField field;
};

// Identifiers of the summary set. 17, the thumbnail, is left out because no field holds it.
const FieldId kSummaryFields[] = {
    {2, DocumentField::Title},           {3, DocumentField::Subject},
    {4, DocumentField::Author},          {5, DocumentField::Keywords},
    {6, DocumentField::Comments},        {7, DocumentField::Template},
    {8, DocumentField::LastEditedBy},    {9, DocumentField::RevisionNumber},
    {10, DocumentField::TotalEditTime},  {11, DocumentField::DateLastPrinted},
    {12, DocumentField::DateCreated},    {13, DocumentField::DateLastSaved},
    {14, DocumentField::PageCount},      {15, DocumentField::WordCount},
    {16, DocumentField::CharacterCount}, {18, DocumentField::AppName},
};

// This set numbers its properties independently: 2 is the category here but the title in the table
// above, so a table may be used only with its own section.
const FieldId kDocSummaryFields[] = {
    {2, DocumentField::Category},         {3, DocumentField::PresentationFormat},
    {4, DocumentField::ByteCount},        {5, DocumentField::LineCount},
    {6, DocumentField::ParagraphCount},   {7, DocumentField::SlideCount},
    {8, DocumentField::NoteCount},        {9, DocumentField::HiddenSlides},
    {10, DocumentField::MultimediaClips}, {14, DocumentField::Manager},
    {15, DocumentField::Company},         {17, DocumentField::CharacterCountWithSpaces},
    {23, DocumentField::Version},
};

// Identifiers of the user-defined section that are not user properties.
bool IsReservedUserId(uint32_t id) {
    // These hold the name dictionary, the code page, the locale and the case behaviour of the
    // section, which describe the set itself.
    return id == 0 || id == 1 || id == 0x80000000u || id == 0x80000003u;
}

// The property set stream of that name; none when it is missing or damaged.
// Fails when reading it reached a limit: the document then gives no values.
Result<std::optional<PropertySetStream>> ReadPropertySet(const CompoundFile& cf,
                                                         std::string_view name,
                                                         const ReaderContext& context) {
    using Found = std::optional<PropertySetStream>;
    if (context.Cancelled()) return CancelledError();
    auto entry = cf.FindChild(cf.Root(), name);
    // The empty optional says "no such set" and lets the caller go on; an error result ends the
    // whole read.
    if (!entry || entry->type != CompoundObjectType::Stream) return Found();
    auto stream = cf.OpenStream(*entry);
    if (!stream) return Found();
    auto bytes = stream->ReadAll(kMaxPropertyStream);
    // Only a limit is passed on as an error. Other failures look like a missing set here, and a
    // failed read of the source is picked up from SystemError at the end of
    // ReadCompoundDocumentProperties.
    if (!bytes)
        return bytes.error().kind == ErrorKind::Limit ? Result<Found>(bytes.error()) : Found();
    auto set = ParsePropertySetStream(bytes.value(), context.decoder);
    if (!set) return set.error().kind == ErrorKind::Limit ? Result<Found>(set.error()) : Found();
    return Found(std::move(set.value()));
}

bool WantsAny(const DocumentRequest& request, const FieldId* begin, const FieldId* end) {
    for (const FieldId* f = begin; f != end; ++f)
        if (request.Wants(f->field)) return true;
    return false;
}

// Copies what the section has of the whole table, whether requested or not; identifiers it lacks
// leave their fields unset.
void TakeFields(const PropertySection& section, const FieldId* begin, const FieldId* end,
                DocumentProperties& out) {
    for (const FieldId* f = begin; f != end; ++f)
        if (const Property* p = section.Find(f->id)) out.Set(f->field, p->value);
}

// PowerPoint keeps its VBA project inside the "PowerPoint Document" stream:
// the current document container holds a VBA information atom whose flag
// says whether the project has macros. The current container is found
// through the CurrentUser stream, the user edit atoms and their persist
// directories; without them, the last document container in the stream.
class PowerPointStream {
public:
    // The stream is borrowed, so it must outlive this object.
    explicit PowerPointStream(const CompoundStream& s) : m_s(s) {}

    // The eight bytes before each record: version and instance packed in 16 bits, then type and
    // body length. A version of 0xF in the low four bits marks a container, whose body is a row of
    // further records.
    struct Header {
        uint16_t verInstance = 0;
        uint16_t type = 0;
        uint32_t length = 0;
        bool IsContainer() const { return (verInstance & 0x0F) == 0x0F; }
    };
    bool ReadHeader(uint64_t at, Header& h) const {
        unsigned char b[8];
        if (!m_s.ReadAt(at, b, 8).ok()) return false;
        h.verInstance = LoadLe16(b);
        h.type = LoadLe16(b + 2);
        h.length = LoadLe32(b + 4);
        // The read above has shown that at + 8 is within the stream, so the subtraction cannot
        // wrap. With a size of 100 and a record at 80, a length up to 12 passes; success means
        // that the whole body lies in the stream.
        return uint64_t(h.length) <= m_s.Size() - at - 8;
    }
    bool ReadU32(uint64_t at, uint32_t& v) const {
        unsigned char b[4];
        if (!m_s.ReadAt(at, b, 4).ok()) return false;
        v = LoadLe32(b);
        return true;
    }
    // The first child of type `type` among the children of the container
    // whose body is [begin, end).
    std::optional<uint64_t> FindChild(uint64_t begin, uint64_t end, uint16_t type) const {
        uint64_t at = begin;
        // Each step moves at least the eight bytes of a header, so even records of length zero
        // cannot hold the walk in place; the guard caps the work on a container of very many tiny
        // ones. The offset returned is that of the header, and callers add 8 to reach the body.
        for (int guard = 0; at + 8 <= end && guard < 100000; ++guard) {
            Header h;
            if (!ReadHeader(at, h)) return std::nullopt;
            if (h.type == type) return at;
            at += 8 + uint64_t(h.length);
        }
        return std::nullopt;
    }
    uint64_t Size() const { return m_s.Size(); }

private:
    const CompoundStream& m_s;
};

constexpr uint16_t kRtDocument = 0x03E8;
constexpr uint16_t kRtList = 0x07D0;
constexpr uint16_t kRtVbaInfo = 0x03FF;
constexpr uint16_t kRtVbaInfoAtom = 0x0400;
constexpr uint16_t kRtUserEditAtom = 0x0FF5;
constexpr uint16_t kRtCurrentUserAtom = 0x0FF6;
constexpr uint16_t kRtPersistDirectoryAtom = 0x1772;
constexpr uint32_t kEncryptedToken = 0xF3D1C4DF;

// Bytes of persist directories one stream may have scanned: the edits may
// all name the same directory, or overlapping ones.
constexpr uint64_t kPersistScanFactor = 4;

// Follows the edits from the newest back until a persist directory gives the offset of the
// document container. Every doubt gives nullopt, upon which PowerPointHasMacros falls back to
// LastDocumentOffset. The offset found is not checked here; the caller reads the header there and
// compares its type.
std::optional<uint64_t> CurrentDocumentOffset(const CompoundFile& cf, const PowerPointStream& ppt,
                                              const ReaderContext& context) {
    auto userEntry = cf.FindChild(cf.Root(), "Current User");
    if (!userEntry || userEntry->type != CompoundObjectType::Stream) return std::nullopt;
    auto user = cf.OpenStream(*userEntry);
    if (!user) return std::nullopt;
    auto bytes = user->ReadAll(1u << 16);
    // The last field needed is the 32-bit offset at 16, hence 16 + 4 = 20 bytes.
    if (!bytes || bytes->size() < 20) return std::nullopt;
    const char* u = bytes->data();
    if (LoadLe16(u + 2) != kRtCurrentUserAtom || LoadLe32(u + 12) == kEncryptedToken)
        return std::nullopt;
    // Offset of the newest user edit in the PowerPoint Document stream, not in this one.
    uint64_t edit = LoadLe32(u + 16);
    uint32_t docRef = 0;
    bool haveDocRef = false;
    std::unordered_set<uint64_t> seen, directories;
    // A stream of 1,000,000 bytes allows 4,004,096 bytes of directories. Without this total,
    // thousands of edits naming large overlapping directories would multiply the work.
    uint64_t scanBudget = kPersistScanFactor * ppt.Size() + 4096;
    // Newer edits come first on the chain: the first directory that knows
    // the document's persist id wins.
    for (int guard = 0; guard < 4096 && seen.insert(edit).second; ++guard) {
        // The caller sees this as "not found" and goes on; the final check in
        // ReadCompoundDocumentProperties turns it into the cancellation error.
        if (context.Cancelled()) return std::nullopt;
        PowerPointStream::Header h;
        if (!ppt.ReadHeader(edit, h) || h.type != kRtUserEditAtom || h.length < 28)
            return std::nullopt;
        uint32_t lastEdit = 0, dirOffset = 0;
        // Offsets count from the record header: the previous edit is at 8 in the body and the
        // directory at 12, thus 16 and 20 here.
        if (!ppt.ReadU32(edit + 16, lastEdit) || !ppt.ReadU32(edit + 20, dirOffset))
            return std::nullopt;
        // The document's persist id is taken from the newest edit alone; older edits only
        // contribute directories in which to look it up.
        if (!haveDocRef) {
            if (!ppt.ReadU32(edit + 24, docRef)) return std::nullopt;
            haveDocRef = true;
        }
        PowerPointStream::Header dir;
        if (!ppt.ReadHeader(dirOffset, dir) || dir.type != kRtPersistDirectoryAtom)
            return std::nullopt;
        // A directory already searched does not know the id either.
        const bool searched = !directories.insert(dirOffset).second;
        // A directory is charged once, when first scanned. The test must precede the subtraction,
        // which would wrap on an unsigned budget.
        if (!searched && dir.length > scanBudget) return std::nullopt;
        if (!searched) scanBudget -= dir.length;
        uint64_t at = dirOffset + 8;
        // For a directory already searched the range is empty, so the loop is skipped but the
        // chain still moves on to the previous edit.
        const uint64_t end = searched ? at : at + dir.length;
        while (at + 4 <= end) {
            uint32_t word = 0;
            if (!ppt.ReadU32(at, word)) return std::nullopt;
            // One word describes a run of consecutive ids, the first in the low 20 bits and their
            // number in the high 12. 0x00300001 means ids 1 to 3, followed by three offsets of
            // four bytes; id 2 is then found at at + 4.
            const uint32_t first = word & 0xFFFFF;
            const uint32_t count = word >> 20;
            at += 4;
            // The first comparison guards the second, whose unsigned difference would wrap for an
            // id below the run.
            if (docRef >= first && docRef - first < count) {
                uint32_t offset = 0;
                if (!ppt.ReadU32(at + 4 * uint64_t(docRef - first), offset)) return std::nullopt;
                return offset;
            }
            at += 4 * uint64_t(count);
        }
        // Zero marks the oldest edit. A chain that loops back instead is ended by `seen` in the
        // loop condition.
        if (lastEdit == 0) break;
        edit = lastEdit;
    }
    return std::nullopt;
}

// Walks the top-level records only, jumping over their bodies, and lets each later document
// container replace the earlier one. Broken data ends the walk but keeps what was found before it.
std::optional<uint64_t> LastDocumentOffset(const PowerPointStream& ppt) {
    std::optional<uint64_t> found;
    uint64_t at = 0;
    for (int guard = 0; at + 8 <= ppt.Size() && guard < 1000000; ++guard) {
        PowerPointStream::Header h;
        if (!ppt.ReadHeader(at, h)) break;
        if (h.type == kRtDocument) found = at;
        at += 8 + uint64_t(h.length);
    }
    return found;
}

bool PowerPointHasMacros(const CompoundFile& cf, const CompoundEntry& documentEntry,
                         const ReaderContext& context) {
    auto stream = cf.OpenStream(documentEntry);
    if (!stream) return false;
    PowerPointStream ppt(stream.value());
    auto doc = CurrentDocumentOffset(cf, ppt, context);
    PowerPointStream::Header h;
    // The offset from the edits counts only if a document record really starts there. The line
    // after reads the header again, because h must describe the container finally chosen.
    if (!doc || !ppt.ReadHeader(*doc, h) || h.type != kRtDocument) doc = LastDocumentOffset(ppt);
    if (!doc || !ppt.ReadHeader(*doc, h) || h.type != kRtDocument || !h.IsContainer()) return false;
    // The way down is document, list, VBA information, atom. At each level h still holds the
    // parent's header when the search range is computed, and is overwritten with the child's only
    // afterwards.
    auto list = ppt.FindChild(*doc + 8, *doc + 8 + h.length, kRtList);
    if (!list || !ppt.ReadHeader(*list, h) || !h.IsContainer()) return false;
    auto info = ppt.FindChild(*list + 8, *list + 8 + h.length, kRtVbaInfo);
    if (!info || !ppt.ReadHeader(*info, h) || !h.IsContainer()) return false;
    auto atom = ppt.FindChild(*info + 8, *info + 8 + h.length, kRtVbaInfoAtom);
    if (!atom || !ppt.ReadHeader(*atom, h) || h.length < 12) return false;
    uint32_t persistRef = 0, hasMacros = 0;
    // Two body fields follow the eight-byte header: the reference to the stored project at 8 and
    // the flag at 12. Both must be nonzero, so a flag without a project does not count.
    if (!ppt.ReadU32(*atom + 8, persistRef) || !ppt.ReadU32(*atom + 12, hasMacros)) return false;
    return persistRef != 0 && hasMacros != 0;
}

// Word keeps its project in the first of these storages and Excel in the second; their presence is
// enough and their contents are not examined. Presentations need the longer search, so it comes
// last.
bool HasVbaProject(const CompoundFile& cf, const ReaderContext& context) {
    for (const char* name : {"Macros", "_VBA_PROJECT_CUR"}) {
        auto e = cf.FindChild(cf.Root(), name);
        if (e && e->type == CompoundObjectType::Storage) return true;
    }
    auto document = cf.FindChild(cf.Root(), "PowerPoint Document");
    return document && document->type == CompoundObjectType::Stream &&
           PowerPointHasMacros(cf, *document, context);
}

}  // namespace

Result<DocumentProperties> ReadCompoundDocumentProperties(ByteSource& source,
                                                          const ReaderContext& context,
                                                          const DocumentRequest& request) {
    auto opened = CompoundFile::Open(source);
    if (!opened) return opened.error();
    const CompoundFile& cf = opened.value();
    DocumentProperties out;
    const bool wantsSummary =
        WantsAny(request, std::begin(kSummaryFields), std::end(kSummaryFields));
    // Custom properties share a stream with this set, so asking for them alone is reason enough to
    // read it.
    const bool wantsDocSummary =
        request.customProperties ||
        WantsAny(request, std::begin(kDocSummaryFields), std::end(kDocSummaryFields));
    if (wantsSummary) {
        // The stream name really begins with the control character 5. An octal escape takes at
        // most three digits, so the letters after it are not drawn in.
        auto summary = ReadPropertySet(cf, "\005SummaryInformation", context);
        if (!summary) return summary.error();
        if (const auto* s =
                summary.value() ? summary.value()->Find(kSummaryInformationId) : nullptr)
            TakeFields(*s, std::begin(kSummaryFields), std::end(kSummaryFields), out);
    }
    // Declared outside the block because two sections of the one stream, the built-in and the
    // user-defined properties, are read from it below.
    std::optional<PropertySetStream> doc;
    if (wantsDocSummary) {
        auto read = ReadPropertySet(cf, "\005DocumentSummaryInformation", context);
        if (!read) return read.error();
        doc = std::move(read.value());
    }
    if (doc) {
        if (const auto* s = doc->Find(kDocSummaryInformationId))
            TakeFields(*s, std::begin(kDocSummaryFields), std::end(kDocSummaryFields), out);
        if (const auto* user =
                request.customProperties ? doc->Find(kUserDefinedPropertiesId) : nullptr) {
            std::size_t bytes = 0;
            for (const auto& p : user->properties) {
                if (IsReservedUserId(p.id)) continue;
                CustomProperty c;
                // A property absent from the dictionary is kept without a name, not dropped.
                if (const std::string* name = user->NameOf(p.id)) c.name = *name;
                c.value = p.value;
                bytes += (c.name ? c.name->size() : 0) + c.value.text.size();
                // Tested before the property is stored, so the list stays within the budget. Going
                // over it discards the whole result, built-in fields included.
                if (bytes > kMaxCustomPropertyBytes)
                    return LimitError("custom properties larger than their budget");
                out.customProperties.push_back(std::move(c));
            }
        }
    }
    out.hasMacros = request.macros && HasVbaProject(cf, context);
    // Must follow the macro search, which answers false when cancelled; without this test a
    // half-finished answer would pass for a complete one.
    if (context.Cancelled()) return CancelledError();
    // A part that could not be read from the disk is no damaged document.
    if (cf.SystemError()) return *cf.SystemError();
    return out;
}

}  // namespace kelvane::formats
