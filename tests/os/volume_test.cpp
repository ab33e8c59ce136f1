#include "os/volume.h"

#include <gtest/gtest.h>

namespace kelvane::os {
namespace {

TEST(Volume, SerialFromUuidOfEachKind) {
    struct Case {
        const char* uuid;
        const char* serial;
    } cases[] = {
        {"0012-ABCD", "12ABCD"},  // FAT/exFAT volume id, leading zeros dropped
        {"0000-0000", "0"},
        {"1a2b-3c4d", "1A2B3C4D"},
        {"5A3C2F1E3C2EF5E3", "3C2EF5E3"},  // NTFS: the low half of the 64-bit serial
        {"1b4e28ba-2fa1-11d2-883f-b9a761bde3fb", "1B4E28BA"},  // first 32 bits
        {"0000001f-2fa1-11d2-883f-b9a761bde3fb", "1F"},
        {"2019-04-25-12-34-56-00", ""},  // no UUID of these forms
        {"xyz", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialFromUuid(c.uuid), c.serial) << c.uuid;
}

TEST(Volume, UdevNamesAreDecoded) {
    EXPECT_EQ(DecodeUdevName("My\\x20Disk"), "My Disk");
    EXPECT_EQ(DecodeUdevName("a\\x2fb"), "a/b");
    EXPECT_EQ(DecodeUdevName("plain\\x2"), "plain\\x2");  // incomplete escape kept
}

TEST(Volume, UnknownVolumeGivesEmptyTexts) {
    VolumeInfo none = QueryVolume("");
    EXPECT_EQ(none.label, "");
    EXPECT_EQ(none.serial, "");
    VolumeInfo missing = QueryVolume("/no/such/mount/");
    EXPECT_EQ(missing.serial, "");
    EXPECT_FALSE(ClusterSize("/no/such/mount/").ok());
}

}  // namespace
}  // namespace kelvane::os
