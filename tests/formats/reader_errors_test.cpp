// Each reader tells a failed read of the file (the system's error, errno
// kept) from bytes that are not what they claim to be.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <iterator>

#include "formats/document_properties.h"
#include "formats/pe_version.h"
#include "formats/shell_link.h"
#include "os/code_page_decoder.h"

namespace kelvane::formats {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
    std::ifstream in(std::string(KELVANE_FIXTURES) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes of a file whose reads fail with EIO from a given offset on, as a
// disk with a bad sector does.
class FailingSource final : public ByteSource {
public:
    FailingSource(std::vector<uint8_t> bytes, uint64_t failFrom)
        : m_bytes(std::move(bytes)), m_failFrom(failFrom) {}
    uint64_t Size() const override { return m_bytes.size(); }
    Result<void> ReadAt(uint64_t offset, void* dst, std::size_t n) override {
        if (offset + n > m_failFrom) return Error{EIO, "Input/output error"};
        return MemoryByteSource(m_bytes).ReadAt(offset, dst, n);
    }

private:
    std::vector<uint8_t> m_bytes;
    uint64_t m_failFrom;
};

using Reader = Result<void> (*)(ByteSource&);

Result<void> Document(ByteSource& s) {
    auto r = ReadDocumentProperties(s, ReaderContext{os::SystemCodePageDecoder()});
    if (!r) return r.error();
    return {};
}
Result<void> Shortcut(ByteSource& s) {
    auto r = ReadShellLink(s, os::SystemCodePageDecoder());
    if (!r) return r.error();
    return {};
}
Result<void> Version(ByteSource& s) {
    auto r = ReadVersionBlock(s);
    if (!r) return r.error();
    return {};
}

TEST(ReaderErrors, AFailedReadKeepsItsErrnoAndDamageIsAFormatError) {
    struct Case {
        const char* fixture;
        Reader read;
    } cases[] = {
        {"ole/poi_TestMickey.doc", Document},
        {"ooxml/poi_documentProperties.docx", Document},
        {"lnk/lp3_sample11.lnk", Shortcut},
        {"pe/exiftool_EXE.exe", Version},
    };
    for (const auto& c : cases) {
        auto bytes = Fixture(c.fixture);
        ASSERT_FALSE(bytes.empty()) << c.fixture;
        {
            MemoryByteSource whole(bytes);
            EXPECT_TRUE(c.read(whole).ok()) << c.fixture;
        }
        // A read fails: every reader gives the system's error, not "damaged".
        for (uint64_t failFrom : {uint64_t(0), uint64_t(bytes.size() / 2)}) {
            FailingSource failing(bytes, failFrom);
            auto r = c.read(failing);
            ASSERT_FALSE(r.ok()) << c.fixture << " failing from " << failFrom;
            EXPECT_EQ(r.error().kind, ErrorKind::System) << c.fixture << " " << failFrom;
            EXPECT_EQ(r.error().number, EIO) << c.fixture << " " << failFrom;
        }
        // The same bytes damaged (the first bytes overwritten) are a format
        // error with no errno.
        for (std::size_t i = 0; i < 16 && i < bytes.size(); ++i) bytes[i] = 'x';
        MemoryByteSource damaged(bytes);
        auto r = c.read(damaged);
        ASSERT_FALSE(r.ok()) << c.fixture;
        EXPECT_EQ(r.error().kind, ErrorKind::Format) << c.fixture;
        EXPECT_EQ(r.error().number, 0) << c.fixture;
    }
}

}  // namespace
}  // namespace kelvane::formats
