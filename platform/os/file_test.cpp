// Tests of os::File and the by-name file operations on real files.
#include "platform/os/file.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/system_error.h"
#include "platform/os/test_process.h"

namespace kestrio::os {
namespace {

// Exercises File and the by-name operations against real files in a scratch directory that each
// test gets for itself. Contents and WriteContents go through standard streams, so a test can
// prepare a file or check its bytes without relying on the File code under test. Most tests run in
// the test process itself; the short-write test forks a child because it changes limits that hold
// for a whole process.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteContents(const std::string& path, const std::string& text) {
    // The stream is a temporary, so it is flushed and closed by the end of this statement and the
    // file is complete when the function returns.
    std::ofstream(path, std::ios::binary) << text;
}

class FileTest : public ::testing::Test {
  protected:
    // Belongs to the fixture, so it outlives the File objects local to a test body: they close
    // before the directory is removed.
    ScratchDirectory dir;
};

TEST_F(FileTest, PositionedReadsAndWritesSizeAndTruncate) {
    File file;
    ASSERT_TRUE(file.Create(dir / "t.DAT"));
    EXPECT_FALSE(file.ReadOnly());
    EXPECT_EQ(file.WriteAt(0, "abcdef", 6), 6);
    EXPECT_EQ(file.WriteAt(10, "XY", 2), 2);  // leaves a hole that reads as zeros
    EXPECT_EQ(file.Size(), 12);

    char buffer[16] = {};
    EXPECT_EQ(file.ReadAt(2, buffer, 10), 10);
    // The explicit length 10 is needed because the expected text holds NUL bytes. Offsets 2 to 5
    // give "cdef", 6 to 9 are the hole, and 10 and 11 give "XY".
    EXPECT_EQ(std::string(buffer, 10), std::string("cdef\0\0\0\0XY", 10));
    // The file has 12 bytes, so from offset 8 only 4 remain of the 16 asked for.
    EXPECT_EQ(file.ReadAt(8, buffer, 16), 4) << "a read past the end is short, not an error";
    EXPECT_EQ(file.ReadAt(100, buffer, 4), 0);

    ASSERT_TRUE(file.Truncate(3));
    EXPECT_EQ(file.Size(), 3);
    EXPECT_TRUE(file.Flush());
    EXPECT_TRUE(file.Close());
    EXPECT_EQ(Contents(dir / "t.DAT"), "abc");
}

TEST_F(FileTest, WritesBeyondFourGibibytes) {
    File file;
    ASSERT_TRUE(file.Create(dir / "big.DAT"));
    // 4 GiB plus 16. An offset cut to 32 bits anywhere on the way would become 16, and the size
    // check below would then see 17.
    const int64_t offset = 0x100000010LL;
    ASSERT_EQ(file.WriteAt(offset, "Z", 1), 1);
    EXPECT_EQ(file.Size(), offset + 1);
    char c = 0;
    EXPECT_EQ(file.ReadAt(offset, &c, 1), 1);
    EXPECT_EQ(c, 'Z');
}

TEST_F(FileTest, CreateReplacesAnExistingFile) {
    WriteContents(dir / "t.DAT", "old contents");
    File file;
    ASSERT_TRUE(file.Create(dir / "t.DAT"));
    EXPECT_EQ(file.Size(), 0);
}

TEST_F(FileTest, TemporaryCreateNeverFollowsALink) {
    WriteContents(dir / "victim", "keep me");
    ASSERT_EQ(::symlink((dir / "victim").c_str(), (dir / "sort.TMP").c_str()), 0);
    File file;
    ASSERT_TRUE(file.Create(dir / "sort.TMP", /*temporary=*/true));
    ASSERT_EQ(file.WriteAt(0, "tmp", 3), 3);
    // Had Create opened through the link, the victim would have been emptied and would now hold
    // "tmp".
    EXPECT_EQ(Contents(dir / "victim"), "keep me");
    struct stat st;
    // lstat looks at the name itself; stat would follow a link that was left in place and report a
    // regular file all the same.
    ASSERT_EQ(::lstat((dir / "sort.TMP").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FileTest, OpenFindsTheFileThroughAnEnginePath) {
    WriteContents(dir / "Main.DAT", "x");
    File file;
    ASSERT_TRUE(file.Open(dir.Path() + "\\MAIN.dat"));
    // Path() gives the spelling found on disk, not the one passed to Open.
    EXPECT_EQ(file.Path(), dir / "Main.DAT");
    EXPECT_FALSE(file.ReadOnly());
}

TEST_F(FileTest, ReadOnlyAttributeOpensForReadingOnly) {
    WriteContents(dir / "ro.DAT", "data");
    // 0444 clears all three write bits, which is the condition File uses for the read-only
    // attribute.
    ASSERT_EQ(::chmod((dir / "ro.DAT").c_str(), 0444), 0);
    File file;
    ASSERT_TRUE(file.Open(dir / "ro.DAT"));
    EXPECT_TRUE(file.ReadOnly());
    char buffer[4];
    EXPECT_EQ(file.ReadAt(0, buffer, 4), 4);
    EXPECT_EQ(file.WriteAt(0, "x", 1), -1);
    EXPECT_EQ(Contents(dir / "ro.DAT"), "data");
}

TEST_F(FileTest, FailuresRecordTheTranslatedError) {
    struct Case {
        const char* what;
        std::function<bool()> call;
        int32_t expected;
    };
    WriteContents(dir / "a", "1");
    WriteContents(dir / "b", "2");
    File file;
    // The "rename over a file" case asks for "B" while only "b" exists, so it also checks that a
    // collision is found ignoring case.
    const Case cases[] = {
        {"open missing", [&] { return file.Open(dir / "missing.DAT"); }, ERROR_FILE_NOT_FOUND},
        {"open a directory", [&] { return file.Open(dir.Path()); }, ERROR_ACCESS_DENIED},
        {"delete missing", [&] { return DeleteFile(dir / "missing"); }, ERROR_FILE_NOT_FOUND},
        {"rename over a file", [&] { return RenameFile(dir / "a", dir / "B"); },
         ERROR_ALREADY_EXISTS},
        {"rename missing", [&] { return RenameFile(dir / "none", dir / "c"); },
         ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Clears the error left by the preceding case, so that a call which fails without
        // recording anything cannot pass on a stale value.
        SetLastSystemError({});
        EXPECT_FALSE(c.call()) << c.what;
        EXPECT_EQ(LastSystemError().number, c.expected) << c.what;
        EXPECT_TRUE(LastSystemError().mapped) << c.what;
    }
    EXPECT_EQ(Contents(dir / "b"), "2") << "a refused rename keeps the target";
}

TEST_F(FileTest, ByNameOperations) {
    WriteContents(dir / "main.DAT", "m");
    WriteContents(dir / "main.IDX", "i");
    WriteContents(dir / "tree.dat", "t");

    EXPECT_EQ(FindFiles(dir.Path(), "*.DAT"), (std::vector<std::string>{"main.DAT", "tree.dat"}));
    EXPECT_TRUE(FindFiles(dir.Path(), "*.BLB").empty());

    EXPECT_TRUE(FileExists(dir.Path() + "\\TREE.DAT"));
    // The source is found ignoring case, while the target has no match in the directory and so
    // keeps the spelling given.
    ASSERT_TRUE(RenameFile(dir.Path() + "\\TREE.DAT", dir / "tree.DBK"));
    EXPECT_FALSE(FileExists(dir / "tree.dat"));
    EXPECT_EQ(Contents(dir / "tree.DBK"), "t");
    ASSERT_TRUE(DeleteFile(dir.Path() + "\\MAIN.idx"));
    EXPECT_FALSE(FileExists(dir / "main.IDX"));

    EXPECT_EQ(TemporaryDirectory().back(), '/');
    EXPECT_FALSE(CurrentDirectory().empty());
}

// A write that the system stops part way (here the file-size limit, with SIGXFSZ
// ignored so that the write fails with EFBIG) reports the bytes that did get written.
TEST_F(FileTest, ShortWriteReportsItsCountAndTheError) {
    const std::string path = dir / "limited.DAT";
    // The file-size limit and the ignored signal apply to the whole process, hence the child. It
    // leaves through _exit, so its copy of the fixture never removes the directory the parent is
    // still using. Each failing step returns its own code from 10 to 14, which shows up in the
    // parent's final check.
    TestProcess child([&](TestProcess&) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit in bytes: no file can grow past offset 100.
        rlimit limit{100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        File file;
        if (!file.Create(path))
            return 11;
        char block[200];
        std::memset(block, 'x', sizeof block);
        // Of the 200 bytes, the first 100 fit below the limit. The count is returned instead of
        // -1, and the error recorded for the rest is EFBIG translated to ERROR_DISK_FULL.
        if (file.WriteAt(0, block, sizeof block) != 100)
            return 12;
        if (LastSystemError().number != ERROR_DISK_FULL)
            return 13;
        // Offset 150 is already beyond the limit, so not one byte is written and the result is -1
        // rather than a count.
        if (file.WriteAt(150, block, 10) != -1)
            return 14;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kestrio::os
