// Tests of in-memory files through their handlers: lifetime in the file list, contents,
// zero fill, growth in 4096-byte steps and emulated locks.
#include "engine/storage/memory_file.h"

#include <gtest/gtest.h>

#include "engine/storage/file_handler.h"
#include "engine/storage/file_list.h"
#include "engine/storage/file_test_support.h"

namespace kestrio::engine {
namespace {

// In-memory files live as long as the process: every test uses names of its own.
std::string MemoryName(const std::string& test) {
    return "Memory\\" + test + ".DAT";
}

// Follows one file through a failed open, creation, closing, reopening and deletion, checking the
// file list along the way.
TEST(MemoryFile, LivesFromCreationToDeletion) {
    const std::string name = MemoryName("lifetime");
    TFileHandler handler;
    // Opening does not create the file, and the error names the table without folder or extension.
    RaisedError missing = ErrorRaisedBy([&] { handler.Open(name, true, false, false); });
    EXPECT_EQ(missing.code, VAROZI_OSENOENT);
    EXPECT_EQ(missing.table, "lifetime");
    EXPECT_FALSE(handler.IsOpen());

    handler.CreateFile(name, true, false);
    handler.WriteAt(0, "contents", 8);
    handler.Close();
    EXPECT_TRUE(TFileList::Instance().Contains(name, TFileKind::InMemory));

    // The other spelling must reach the same file: names match regardless of case, and the
    // contents outlast the closed handle.
    handler.Open("memory\\LIFETIME.dat", true, false, false);
    char buffer[8];
    handler.ReadAt(0, buffer, 8);
    EXPECT_EQ(std::string(buffer, 8), "contents");
    // Deleting by name is refused while a handle is open, yet the open handler can delete the file
    // itself below. Once the file is gone, the same call reports a missing file instead.
    EXPECT_EQ(CodeRaisedBy([&] { TFileHandler::DeleteFile(name, true); }), VAROZI_OSEACCES);

    handler.DeleteFile();
    EXPECT_FALSE(TFileList::Instance().Contains(name, TFileKind::InMemory));
    EXPECT_EQ(CodeRaisedBy([&] { handler.Open(name, true, false, false); }), VAROZI_OSENOENT);
    EXPECT_EQ(CodeRaisedBy([&] { TFileHandler::DeleteFile(name, true); }), VAROZI_OSENOENT);
}

TEST(MemoryFile, IsNotThePhysicalFileOfTheSameName) {
    const std::string name = MemoryName("kinds");
    TFileHandler memory;
    memory.CreateFile(name, true, false);
    TFileHandler physical;
    // The same name opened as a physical file must not find the one in memory.
    EXPECT_EQ(CodeRaisedBy([&] { physical.Open(name, false, false, false); }), VAROZI_OSENOENT);
    memory.DeleteFile();
}

TEST(MemoryFile, GrowsInWholeStepsAndExposesOnlyZeros) {
    const std::string name = MemoryName("zeros");
    TFileHandler handler;
    handler.CreateFile(name, true, false);
    auto* file = dynamic_cast<TMemoryFile*>(handler.FileObject().get());
    ASSERT_NE(file, nullptr);

    std::string ones(5000, '\x01');
    handler.WriteAt(0, ones.data(), ones.size());
    // The exact capacity is left open: for 5000 bytes, 8192 is the smallest multiple of 4096 that
    // passes both checks.
    EXPECT_EQ(file->AllocatedSize() % 4096, 0u);
    EXPECT_GE(file->AllocatedSize(), 5000u);

    handler.WriteAt(100, nullptr, 0);  // cut at 100
    EXPECT_EQ(handler.Size(), 100);
    handler.WriteAt(200, "x", 1);  // grow past the old bytes again
    // Filled with question marks so that the zeros expected at 100 to 199 can come just from the
    // read, not from the buffer's initial state.
    std::string back(201, '?');
    handler.ReadAt(0, back.data(), back.size());
    EXPECT_EQ(back, std::string(100, '\x01') + std::string(100, '\0') + "x");

    handler.WriteAt(300, nullptr, 0);  // a zero-byte write also extends
    EXPECT_EQ(handler.Size(), 300);
    char tail[10];
    // The file ends at 300, so a read of 10 bytes from 295 yields 5. Without allowShort the same
    // read raises an error.
    EXPECT_EQ(handler.ReadAt(295, tail, 10, /*allowShort=*/true), 5u);
    EXPECT_EQ(CodeRaisedBy([&] { handler.ReadAt(295, tail, 10); }), VAROZI_READERR);
    handler.DeleteFile();
}

TEST(MemoryFile, LocksAreEmulatedPerRangeAndHandle) {
    const std::string name = MemoryName("locks");
    TFileHandler first, second;
    first.CreateFile(name, true, false);
    second.Open(name, true, false, false);

    // The range covers 0xFFFEFFFF up to and including 0xFFFFFFFE, so the next two attempts hit its
    // last byte and its inside, while 0xFFFEFFFE lies just below it.
    ASSERT_TRUE(first.LockRange(0xFFFEFFFF, 65536));
    EXPECT_FALSE(first.LockRange(0xFFFFFFFE, 1)) << "overlap with the same handle";
    EXPECT_FALSE(second.LockRange(0xFFFF0000, 2)) << "overlap with another handle";
    EXPECT_TRUE(second.LockRange(0xFFFEFFFE, 1)) << "the byte below is free";

    EXPECT_FALSE(first.UnlockRange(0xFFFEFFFF, 1)) << "unlock needs the same length";
    EXPECT_FALSE(first.UnlockRange(0xFFFF0000, 65536)) << "and the same offset";
    EXPECT_FALSE(second.UnlockRange(0xFFFEFFFF, 65536)) << "and the same handle";
    EXPECT_TRUE(first.UnlockRange(0xFFFEFFFF, 65536));
    EXPECT_FALSE(first.UnlockRange(0xFFFEFFFF, 65536)) << "released once only";
    // The last byte of the released range is free again, now for the other handle.
    EXPECT_TRUE(second.LockRange(0xFFFFFFFE, 1));

    second.Close();  // its locks go with it
    // This range includes 0xFFFEFFFE, which the second handler had locked and not unlocked, so it
    // succeeds just because closing released that lock.
    EXPECT_TRUE(first.LockRange(0xFFFEFFFE, 2));
    first.DeleteFile();
}

}  // namespace
}  // namespace kestrio::engine
