// The BLOB-file header on a real file: creation, the checks at open, scrambling, writes.
#include "engine/storage/blob_file.h"

#include <gtest/gtest.h>

#include "engine/storage/table_cipher.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::PatchFile;
using testing::ReadFileBytes;

class BlobFileTest : public ::testing::Test {
  protected:
    std::string Path() const { return dir_ / "t.BLB"; }
    uint16_t OpenAndVerifyCode(bool encrypted = false) {
        return EngineCodeOfCall([&] {
            TBlobFile blob;
            blob.OpenBlobFile(Path(), "t", 2000, encrypted, false);
            blob.Verify();
        });
    }
    os::ScratchDirectory dir_;
};

TEST_F(BlobFileTest, CreatedHeaderAndItsChecks) {
    {
        TBlobFile blob;
        blob.CreateBlobFile(Path(), "t", 2000, false);
        EXPECT_EQ(blob.BlockOffset(1), 512);
        EXPECT_EQ(blob.BlockOffset(3), 512 + 2 * 2000);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[9], 0);
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(OpenAndVerifyCode(), 0);

    PatchFile(Path(), 13, {3});  // two blocks: a free head of 2 is fine, 3 is not
    PatchFile(Path(), 9, {2});
    EXPECT_EQ(OpenAndVerifyCode(), 0);
    PatchFile(Path(), 9, {3});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_HEADERCORRUPT);
    PatchFile(Path(), 8, {4});
    EXPECT_EQ(OpenAndVerifyCode(), VAROZI_OLDVERSION);
}

TEST_F(BlobFileTest, EncryptedHeaderAndChangeCounter) {
    TBlobFile blob;
    blob.CreateBlobFile(Path(), "t", 2000, true);
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ScrambleInPlace(bytes.data(), bytes.size(), kDataScrambleSeed);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(OpenAndVerifyCode(true), 0);

    TBlobFile other;
    other.OpenBlobFile(Path(), "t", 2000, true, false);
    blob.SetNextBlock(2);
    blob.WriteHeader();
    EXPECT_TRUE(other.RereadHeader());
    EXPECT_EQ(other.NextBlock(), 2);
    EXPECT_EQ(other.Header().ChangeCounter(), 1u);

    testing::AppendToFile(Path(), 2000);
    blob.Empty();
    EXPECT_EQ(ReadFileBytes(Path()).size(), 512u);
    EXPECT_TRUE(other.RereadHeader());
    EXPECT_EQ(other.NextBlock(), 1);
}

}  // namespace
}  // namespace kestrio::engine
