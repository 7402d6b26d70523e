// Tests of TFileHandler over real files in a scratch directory: sharing of file objects,
// exclusive and read-only opens, exact-length I/O and its errors, byte-range locks in
// and between processes, renaming, deleting and whole-file copies.
#include "engine/storage/file_handler.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

#include "engine/storage/file_list.h"
#include "engine/storage/file_test_support.h"
#include "platform/os/byte_range_lock.h"
#include "platform/os/file.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"

namespace kestrio::engine {
namespace {

// Checks handler behaviour from two sides: the code under test gets engine paths with a backslash,
// while the expected file contents are prepared and read back through native paths and plain
// streams. Each test has its own scratch directory, but the file list behind the handlers belongs
// to the process, so handlers in one test meet in one file object. Where a process boundary
// matters, a child process runs a lambda, steps in turn with the parent through Signal and Await,
// and reports by exit code, with a different number for each failing step. The lock offsets below
// lie far past the data of the files; a byte range can be locked without any data there.
constexpr int64_t kRecordLockBase = 0xFFFFFFFELL;  // record n at kRecordLockBase - n
// Runs from 0xFFFEFFFF to 0xFFFFFFFE inclusive, so it covers the record bytes for n from 0 to
// 65535. Holding one such record byte is therefore enough to refuse this range to another handle.
constexpr int64_t kWriteRange = 0xFFFEFFFFLL;      // index and BLOB write lock
constexpr int64_t kWriteRangeLength = 65536;
// Ends at 0xFFFD00FF, below the start of the write range, so the two never overlap.
constexpr int64_t kOtherRange = 0xFFFD0000LL;
constexpr int64_t kOtherRangeLength = 256;

// Reads through a separate stream, so it sees what reached the file and not what a handler
// believes. A file that cannot be opened gives an empty string.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixed seed makes the bytes the same on each run. The cast keeps the low 8 bits of each
// number, so zero bytes and bytes above 0x7F occur as well.
std::string RandomText(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

class FileHandlerTest : public ::testing::Test {
  protected:
    // The engine's own spelling of a path in the scratch directory.
    std::string EnginePath(const std::string& name) const { return dir.Path() + "\\" + name; }

    // The stream is a temporary that ends with the statement, so the contents are flushed and the
    // file is closed before a handler opens it. An existing file of that name is replaced.
    void MakeFile(const std::string& name, const std::string& contents) {
        std::ofstream(dir / name, std::ios::binary) << contents;
    }

    os::ScratchDirectory dir;
};

// The two opens spell the name in different case and must still reach one object. The positions
// belong to the handlers, so moving one may not disturb the other.
TEST_F(FileHandlerTest, HandlesOfOneFileShareItWithTheirOwnPositions) {
    MakeFile("main.DAT", "abcdef");
    TFileHandler first, second;
    first.Open(EnginePath("main.DAT"), false, false, false);
    second.Open(EnginePath("MAIN.dat"), false, false, false);
    ASSERT_EQ(first.FileObject(), second.FileObject());

    char a[2], b[3];
    // Only the second handler moves. The first still reads from 0 and gets "ab", the second reads
    // from 3 and gets "def"; one shared position would spoil one of the two.
    second.Seek(3, 0);
    first.Read(a, 2);
    second.Read(b, 3);
    EXPECT_EQ(std::string(a, 2), "ab");
    EXPECT_EQ(std::string(b, 3), "def");
    // Origin 1 counts from the current position, 0 + 2 read = 2. Origin 2 counts from the end, 6 -
    // 1 = 5.
    EXPECT_EQ(first.Seek(0, 1), 2);
    EXPECT_EQ(second.Seek(-1, 2), 5);

    first.Close();
    // One handle is left, so the object has to stay listed; it goes only with the second Close.
    EXPECT_TRUE(TFileList::Instance().Contains(EnginePath("main.DAT"), TFileKind::Physical));
    second.WriteAt(6, "g", 1);
    EXPECT_EQ(second.Size(), 7);
    second.Close();
    EXPECT_FALSE(TFileList::Instance().Contains(EnginePath("main.DAT"), TFileKind::Physical));
    EXPECT_EQ(Contents(dir / "main.DAT"), "abcdefg");
}

// Covers the four combinations of two opens. Only shared with shared is allowed, because an
// exclusive request is refused by an open holder just as an exclusive holder refuses a later
// request.
TEST_F(FileHandlerTest, ExclusiveOpensConflictInTheProcess) {
    MakeFile("main.DAT", "x");
    struct Case {
        bool firstExclusive, secondExclusive;
        uint16_t expected;
    };
    const Case cases[] = {
        {false, false, 0},
        {false, true, VAROZI_OSEACCES},
        {true, false, VAROZI_OSEACCES},
        {true, true, VAROZI_OSEACCES},
    };
    for (const Case& c : cases) {
        TFileHandler first, second;
        first.Open(EnginePath("main.DAT"), false, c.firstExclusive, false);
        RaisedError error = ErrorRaisedBy(
            [&] { second.Open(EnginePath("main.DAT"), false, c.secondExclusive, false); });
        EXPECT_EQ(error.code, c.expected) << c.firstExclusive << c.secondExclusive;
        // A refused open must leave the handler closed, not half attached to the object.
        EXPECT_EQ(second.IsOpen(), c.expected == 0);
        if (c.expected) {
            EXPECT_EQ(error.table, "main");
            EXPECT_NE(error.message.find("Access denied to table 'main'"), std::string::npos);
        }
    }
    // Once the exclusive holder has gone the file opens again.
    TFileHandler again;
    // Asking for exclusive access is the strictest check that the handles of the loop are gone:
    // one forgotten handle, even a shared one, would refuse it.
    again.Open(EnginePath("main.DAT"), false, true, false);
    EXPECT_TRUE(again.Exclusive());
}

// The refusals come from the handle count in the file list, and the lower-case spelling shows that
// they go by the folded name.
TEST_F(FileHandlerTest, CreateAndDeleteAreRefusedWhileTheFileIsOpen) {
    TFileHandler open;
    open.CreateFile(EnginePath("main.DAT"), false, false);
    open.WriteAt(0, "keep", 4);
    TFileHandler other;
    EXPECT_EQ(CodeRaisedBy([&] { other.CreateFile(EnginePath("main.dat"), false, false); }),
              VAROZI_OSEACCES);
    EXPECT_EQ(CodeRaisedBy([&] { TFileHandler::DeleteFile(EnginePath("main.DAT"), false); }),
              VAROZI_OSEACCES);
    // The refused create must not have emptied the file on its way to the error.
    EXPECT_EQ(open.Size(), 4);

    open.DeleteFile();  // closes first, then deletes
    EXPECT_FALSE(open.IsOpen());
    EXPECT_FALSE(os::FileExists(dir / "main.DAT"));
    // With the object off the list, the delete goes to the disk by name and reports that the file
    // does not exist.
    EXPECT_EQ(CodeRaisedBy([&] { TFileHandler::DeleteFile(EnginePath("main.DAT"), false); }),
              VAROZI_OSENOENT);
}

// Different system errors are folded into a few engine codes, and a failed open may leave neither
// an open handler nor an entry in the list.
TEST_F(FileHandlerTest, FailedOpensRaiseTheMappedCodeAndLeaveNothingOpen) {
    TFileHandler handler;
    RaisedError missing =
        ErrorRaisedBy([&] { handler.Open(EnginePath("gone.DAT"), false, false, false); });
    EXPECT_EQ(missing.code, VAROZI_OSENOENT);
    EXPECT_EQ(missing.table, "gone");
    EXPECT_NE(missing.message.find("Table 'gone' does not exist"), std::string::npos);
    EXPECT_FALSE(handler.IsOpen());
    // The list adds an object only after its open succeeded.
    EXPECT_FALSE(TFileList::Instance().Contains(EnginePath("gone.DAT"), TFileKind::Physical));

    // A missing directory gives the same code as a missing file.
    EXPECT_EQ(
        CodeRaisedBy([&] { handler.Open(EnginePath("nodir\\main.DAT"), false, false, false); }),
        VAROZI_OSENOENT);
    // The scratch directory itself exists but is not a file, which counts as access denied.
    EXPECT_EQ(CodeRaisedBy([&] { handler.Open(dir.Path(), false, false, false); }),
              VAROZI_OSEACCES);
    // A name part of 300 characters is longer than the 255 bytes that common file systems accept;
    // it is reported as a file that does not exist.
    EXPECT_EQ(
        CodeRaisedBy([&] { handler.Open(EnginePath(std::string(300, 'a')), false, false, false); }),
        VAROZI_OSENOENT);
    // A handler that is not open has no file to work on.
    char byte;
    EXPECT_EQ(CodeRaisedBy([&] { handler.Read(&byte, 1); }), VAROZI_OSEBADF);
    // Locking answers false where Read raises, so callers have to look at the result.
    EXPECT_FALSE(handler.LockRange(0, 1));
}

// The open asks for nothing special; the handler finds out from the file's mode that it can only
// read. Reading works, and a write raises the write error and leaves the contents as they were.
TEST_F(FileHandlerTest, ReadOnlyAttributeGivesAReadOnlyOpen) {
    MakeFile("power.DAT", "operators");
    ASSERT_EQ(::chmod((dir / "power.DAT").c_str(), 0444), 0);
    TFileHandler handler;
    handler.Open(EnginePath("power.DAT"), false, false, false);
    EXPECT_TRUE(handler.ReadOnly());
    char buffer[9];
    handler.ReadAt(0, buffer, 9);
    EXPECT_EQ(std::string(buffer, 9), "operators");
    EXPECT_EQ(CodeRaisedBy([&] { handler.WriteAt(0, "X", 1); }), VAROZI_WRITEERR);
    EXPECT_EQ(Contents(dir / "power.DAT"), "operators");
}

// By default a read returns the full count or raises; the last argument of ReadAt turns a shortage
// into a smaller count.
TEST_F(FileHandlerTest, ReadsAreExactUnlessAShortReadIsAllowed) {
    TFileHandler handler;
    handler.CreateFile(EnginePath("t.DAT"), false, false);
    // The error name replaces the one taken from the file name, so errors speak of "tree" and not
    // of "t".
    handler.SetErrorName("tree");
    const std::string data = RandomText(10000, 7);
    handler.WriteAt(0, data.data(), data.size());

    std::string buffer(4096, '\0');
    // Starts at 5904 and ends exactly at byte 10000, so the last full block is still a complete
    // read.
    EXPECT_EQ(handler.ReadAt(10000 - 4096, buffer.data(), 4096), 4096u);
    // Would end at 12288 while the file ends at 10000, so 2288 bytes are lacking and the exact
    // read raises.
    RaisedError past = ErrorRaisedBy([&] { handler.ReadAt(8192, buffer.data(), 4096); });
    EXPECT_EQ(past.code, VAROZI_READERR);
    EXPECT_EQ(past.table, "tree");
    EXPECT_NE(past.message.find("Error reading from the table 'tree'"), std::string::npos);
    EXPECT_EQ(handler.ReadAt(8192, buffer.data(), 4096, true), 10000u - 8192u);
    // 10000 - 8192 = 1808 bytes were delivered; only that part of the buffer is compared, since
    // the rest has no defined contents here.
    EXPECT_EQ(buffer.substr(0, 1808), data.substr(8192));
    // Beyond the end a permitted short read gives 0 and no error.
    EXPECT_EQ(handler.ReadAt(20000, buffer.data(), 4096, true), 0u);

    // A write of no bytes cuts the file at the position.
    handler.WriteAt(4000, nullptr, 0);
    EXPECT_EQ(handler.Size(), 4000);
    // 4000 bytes are left, 96 fewer than asked for.
    EXPECT_EQ(CodeRaisedBy([&] { handler.ReadAt(0, buffer.data(), 4096); }), VAROZI_READERR);
}

// The file shrinks without the handler being told. From 4096 only 904 of the 4096 bytes remain, so
// a length remembered from the earlier write must not be taken for the real one.
TEST_F(FileHandlerTest, FileCutBehindTheEnginesBackFailsTheRead) {
    TFileHandler handler;
    handler.CreateFile(EnginePath("main.BLB"), false, false);
    const std::string data(8192, 'b');
    handler.WriteAt(0, data.data(), data.size());
    ASSERT_EQ(::truncate((dir / "main.BLB").c_str(), 5000), 0);
    std::string block(4096, '\0');
    RaisedError error = ErrorRaisedBy([&] { handler.ReadAt(4096, block.data(), 4096); });
    EXPECT_EQ(error.code, VAROZI_READERR);
    EXPECT_EQ(error.table, "main");
}

// Writes that the system stops at the file-size limit fail with 9218: the child ignores
// SIGXFSZ, so a write beyond the limit fails with EFBIG instead of killing it.
TEST_F(FileHandlerTest, WriteTheSystemCutsShortRaisesWriteError) {
    const std::string path = EnginePath("full.DAT");
    // The limit is set in a child because it binds the whole process and, with the hard limit
    // lowered too, an ordinary process could not raise it again.
    os::TestProcess child([&](os::TestProcess&) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{6000, 6000};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return 10;
        TFileHandler handler;
        handler.CreateFile(path, false, false);
        std::string block(4096, 'r');
        handler.WriteAt(0, block.data(), block.size());  // within the limit
        // Bytes 4096 to 8191 cross the limit at 6000, so the system can take only 1904 of them.
        // The short count has to become an error, not a success.
        uint16_t partly = CodeRaisedBy([&] { handler.WriteAt(4096, block.data(), block.size()); });
        // Starts beyond the limit, so no byte can be written and the system call itself fails.
        uint16_t beyond = CodeRaisedBy([&] { handler.WriteAt(8192, block.data(), block.size()); });
        if (partly != VAROZI_WRITEERR)
            return 11;
        if (beyond != VAROZI_WRITEERR)
            return 12;
        return 0;
    });
    EXPECT_EQ(child.Wait(), 0);
}

// System locks alone may not tell two handles on one descriptor apart, so what counts here is
// which handle took a range. Ranges conflict by overlap, but an unlock must name the holder, start
// and length exactly.
TEST_F(FileHandlerTest, LocksExcludeOtherHandlesOfTheProcess) {
    TFileHandler first, second;
    first.CreateFile(EnginePath("main.DAT"), false, false);
    second.Open(EnginePath("main.DAT"), false, false, false);

    ASSERT_TRUE(first.LockRange(kRecordLockBase - 1, 1));
    EXPECT_FALSE(second.LockRange(kRecordLockBase - 1, 1)) << "second handle, same byte";
    // Locks do not nest: the holder is refused a second lock on its own byte as well.
    EXPECT_FALSE(first.LockRange(kRecordLockBase - 1, 1)) << "same handle, same byte";
    // The neighbouring byte belongs to another record and stays free.
    EXPECT_TRUE(second.LockRange(kRecordLockBase - 2, 1));

    EXPECT_FALSE(second.UnlockRange(kRecordLockBase - 1, 1)) << "not the holder";
    // The range starts at the right byte but is one longer, so it matches no held lock and the
    // lock stays.
    EXPECT_FALSE(first.UnlockRange(kRecordLockBase - 1, 2)) << "other length";
    EXPECT_TRUE(first.UnlockRange(kRecordLockBase - 1, 1));
    EXPECT_TRUE(second.LockRange(kRecordLockBase - 1, 1));

    // Ranges near and above 4 GiB.
    EXPECT_TRUE(first.LockRange(0xFFFFFFF0LL, 4));
    EXPECT_FALSE(second.LockRange(0xFFFFFFF3LL, 1));
    // Offset 2^32 does not fit in 32 bits; cut down to them it would become byte 0.
    EXPECT_TRUE(first.LockRange(0x100000000LL, 1));
    // The range holds the four bytes locked by the first handle, so it is refused although its
    // start is free.
    EXPECT_FALSE(second.LockRange(kWriteRange, kWriteRangeLength)) << "covers held bytes";
}

// The child holds a record lock and another range; the parent's handles are refused at
// once, and succeed once the child has released them or closed its handle.
TEST_F(FileHandlerTest, LocksExcludeOtherProcesses) {
    {
        // The creator's block ends before the child starts, so the child does not inherit an open
        // file object and opens the file for itself.
        TFileHandler creator;
        creator.CreateFile(EnginePath("main.IDX"), false, false);
        creator.WriteAt(0, "header", 6);
    }
    const std::string path = EnginePath("main.IDX");
    os::TestProcess child([&](os::TestProcess& self) {
        TFileHandler handler;
        handler.Open(path, false, false, false);
        if (!handler.LockRange(kRecordLockBase - 3, 1))
            return 10;
        if (!handler.LockRange(kOtherRange, kOtherRangeLength))
            return 11;
        // Says that both locks are held. The parent may test only after this, or it could win the
        // locks itself.
        self.Signal();
        if (!self.Await())
            return 12;
        if (!handler.UnlockRange(kRecordLockBase - 3, 1))
            return 13;
        self.Signal();
        if (!self.Await())
            return 14;
        handler.Close();  // drops the other range with the last handle
        self.Signal();
        // Keeps the child alive while the parent takes the range. Otherwise the end of the process
        // would free the locks and the test would not show that Close does.
        self.Await();
        return 0;
    });
    ASSERT_TRUE(child.Await());
    TFileHandler mine;
    // Opened only after the child has started, so that this handle is not copied into it.
    mine.Open(path, false, false, false);
    EXPECT_FALSE(mine.LockRange(kRecordLockBase - 3, 1));
    // Asks for 0xFFFD00FF and 0xFFFD0100. Only the first is held by the child, and an overlap of
    // one byte is enough to refuse.
    EXPECT_FALSE(mine.LockRange(kOtherRange + kOtherRangeLength - 1, 2));
    EXPECT_TRUE(mine.LockRange(kRecordLockBase - 4, 1));
    child.Signal();
    ASSERT_TRUE(child.Await());
    EXPECT_TRUE(mine.LockRange(kRecordLockBase - 3, 1));
    // Releasing the record must not free the child's other range.
    EXPECT_FALSE(mine.LockRange(kOtherRange + kOtherRangeLength - 1, 2));
    child.Signal();
    ASSERT_TRUE(child.Await());
    EXPECT_TRUE(mine.LockRange(kOtherRange + kOtherRangeLength - 1, 2));
    child.Signal();
    EXPECT_EQ(child.Wait(), 0);
}

// Opens between processes keep the share modes: an exclusive open shuts every other open
// out, a shared open shuts exclusive opens out, and creating a file that another process
// has open is refused without emptying it.
TEST_F(FileHandlerTest, ExclusiveOpensConflictBetweenProcesses) {
    MakeFile("main.DAT", "records");
    const std::string path = EnginePath("main.DAT");
    // Gives 0 when the open succeeds and the engine code otherwise. The handler lives only inside
    // the try block, so a successful probe does not stand in the way of the next one.
    auto openCode = [&](bool exclusive) {
        try {
            TFileHandler handler;
            handler.Open(path, false, exclusive, false);
            return 0;
        } catch (const EVAROZIEngineError& e) {
            return static_cast<int>(e.EngineCode);
        }
    };
    // An exclusive child refuses both probes; a shared child refuses only the exclusive one. The
    // parent's list does not know the child's handle, so the refusal must come from the system
    // level.
    for (bool childExclusive : {true, false}) {
        os::TestProcess child([&](os::TestProcess& self) {
            TFileHandler handler;
            handler.Open(path, false, childExclusive, false);
            self.Signal();
            self.Await();
            return 0;
        });
        ASSERT_TRUE(child.Await());
        EXPECT_EQ(openCode(true), VAROZI_OSEACCES);
        EXPECT_EQ(openCode(false), childExclusive ? VAROZI_OSEACCES : 0);
        try {
            TFileHandler creator;
            creator.CreateFile(path, false, false);
            ADD_FAILURE() << "created a file another process has open";
        } catch (const EVAROZIEngineError& e) {
            EXPECT_EQ(e.EngineCode, VAROZI_OSEACCES);
        }
        // Truncating before the share mode is checked would already have lost "records" here.
        EXPECT_EQ(Contents(dir / "main.DAT"), "records");
        child.Signal();
        EXPECT_EQ(child.Wait(), 0);
        // Once the child has ended, its hold on the file is gone and even an exclusive open
        // succeeds.
        EXPECT_EQ(openCode(true), 0);
    }
}

// A handle that closes still holding locks releases them in the system too, so that
// other processes are not shut out while the process keeps the file open.
TEST_F(FileHandlerTest, ClosingAHandleReleasesItsLocks) {
    // The keeper holds the shared object open, so the locks cannot vanish merely because the last
    // handle closes the descriptor.
    TFileHandler keeper, locker;
    keeper.CreateFile(EnginePath("main.DAT"), false, false);
    locker.Open(EnginePath("main.DAT"), false, false, false);
    ASSERT_TRUE(locker.LockRange(0xFFFFFFFFLL, 1));
    locker.Close();
    const std::string path = dir / "main.DAT";
    // The child inherits this process's file list and descriptor, so it opens the file
    // afresh below the file layer to be a process of its own.
    os::TestProcess child([&](os::TestProcess&) {
        os::File file;
        if (!file.Open(path))
            return 10;
        return os::TryLockRange(file.Descriptor(), 0xFFFFFFFFLL, 1) ? 0 : 11;
    });
    EXPECT_EQ(child.Wait(), 0);
    // The child took this byte and never unlocked it, so the check has to follow Wait. It also
    // shows that the closed handle is no longer recorded as holder within the process.
    EXPECT_TRUE(keeper.LockRange(0xFFFFFFFFLL, 1));
}

// Renaming while open is allowed to a sole handle. Another handle refuses it, and so does an
// existing target, which is never overwritten.
TEST_F(FileHandlerTest, RenameFollowsTheFileAndRefusesWhatItWouldBreak) {
    MakeFile("main.IDX", "index");
    MakeFile("main.IBK", "older backup");
    TFileHandler handler;
    handler.Open(EnginePath("main.IDX"), false, false, false);

    TFileHandler other;
    other.Open(EnginePath("main.IDX"), false, false, false);
    EXPECT_EQ(CodeRaisedBy([&] { handler.RenameFile(EnginePath("main.TMP")); }), VAROZI_OSEACCES);
    other.Close();

    // The target is on disk but not in the list, so the refusal comes from the file object's own
    // rename and carries a different code than a sharing conflict.
    EXPECT_EQ(CodeRaisedBy([&] { handler.RenameFile(EnginePath("main.IBK")); }), VAROZI_OSUNKNOWN);
    EXPECT_EQ(Contents(dir / "main.IBK"), "older backup");

    handler.RenameFile(EnginePath("main.TMP"));
    EXPECT_EQ(handler.FileName(), EnginePath("main.TMP"));
    EXPECT_FALSE(os::FileExists(dir / "main.IDX"));
    // Writes through the handle opened under the old name; the "!" must arrive in the renamed
    // file.
    handler.WriteAt(5, "!", 1);
    handler.Close();
    EXPECT_EQ(Contents(dir / "main.TMP"), "index!");

    // The handler keeps its file name after Close, and that name tells which file to rename.
    handler.RenameFile(EnginePath("main.IDX"));  // closed: by name
    EXPECT_EQ(Contents(dir / "main.IDX"), "index!");
}

TEST_F(FileHandlerTest, CopiesRoundTripPlainAndCompressed) {
    // More than two chunks, partly repetitive so that compression has something to do.
    const std::string original = RandomText(70000, 9) + std::string(100000, 'k');
    TFileHandler index;
    index.CreateFile(EnginePath("main.IDX"), false, false);
    index.WriteAt(0, original.data(), original.size());
    // Any position other than 0 and the end would do; it shows that copying reads without moving
    // the handler.
    index.Seek(123, 0);

    std::vector<int> reports;
    index.CopyTo(
        EnginePath("main.IBK"), false, [&](int p) { reports.push_back(p); }, 20);
    // A step of 20 reports each multiple once, in rising order and ending with 100, however the
    // chunks fall.
    EXPECT_EQ(reports, (std::vector<int>{20, 40, 60, 80, 100}));
    EXPECT_EQ(Contents(dir / "main.IBK"), original);
    EXPECT_EQ(index.Seek(0, 1), 123) << "a copy leaves the position alone";

    index.CopyTo(EnginePath("packed.IBK"), true);
    const std::string packed = Contents(dir / "packed.IBK");
    EXPECT_LT(packed.size(), original.size() / 2);

    const std::string damage(5000, 'd');
    // Damages the start and makes the file 4 bytes longer, so the restore must both overwrite old
    // data and cut off the tail.
    index.WriteAt(0, damage.data(), damage.size());
    index.WriteAt(original.size(), "tail", 4);
    reports.clear();
    index.CopyFrom(
        EnginePath("packed.IBK"), true, [&](int p) { reports.push_back(p); }, 50);
    EXPECT_EQ(reports, (std::vector<int>{50, 100}));
    EXPECT_EQ(index.Size(), static_cast<int64_t>(original.size()));
    index.Close();
    EXPECT_EQ(Contents(dir / "main.IDX"), original);

    index.Open(EnginePath("main.IDX"), false, false, false);
    // Writing no bytes at 0 empties the file, so the plain copy has to bring back every byte.
    index.WriteAt(0, nullptr, 0);
    index.CopyFrom(EnginePath("main.IBK"));
    index.Close();
    EXPECT_EQ(Contents(dir / "main.IDX"), original);
}

// The source must be checked before the target is touched. One index serves all rows, so damage
// done by any refused copy would show.
TEST_F(FileHandlerTest, RefusedCopiesKeepTheFileIntact) {
    TFileHandler index;
    index.CreateFile(EnginePath("main.IDX"), false, false);
    index.WriteAt(0, "precious", 8);
    index.CopyTo(EnginePath("packed.IBK"), true);
    {
        // Opening for input and output keeps the contents; output alone would empty the file. The
        // block closes the stream so that the changed byte is on disk before the copy reads it.
        std::fstream damaged(dir / "packed.IBK", std::ios::in | std::ios::out | std::ios::binary);
        damaged.seekp(4);
        damaged.put('\x7F');  // the stream length now runs past the end
    }
    MakeFile("short.IBK", "abc");
    struct Case {
        std::string source;
        bool compressed;
        uint16_t expected;
    };
    const Case cases[] = {
        {"packed.IBK", true, VAROZI_UNCOMPRESS},
        {"short.IBK", true, VAROZI_UNCOMPRESS},
        {"missing.IBK", false, VAROZI_OSENOENT},
        {"MAIN.idx", false, VAROZI_OSEACCES},  // itself
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CodeRaisedBy([&] { index.CopyFrom(EnginePath(c.source), c.compressed); }),
                  c.expected)
            << c.source;
        char buffer[8];
        // The file still holds all 8 bytes, or this exact read would raise.
        index.ReadAt(0, buffer, 8);
        EXPECT_EQ(std::string(buffer, 8), "precious") << c.source;
    }
    // A copy onto a file the process has open is refused as well.
    EXPECT_EQ(CodeRaisedBy([&] { index.CopyTo(EnginePath("main.IDX")); }), VAROZI_OSEACCES);
}

// Threads of one process share the file object and its descriptor; each handler keeps
// its own position, and handles come and go while others read and write.
TEST_F(FileHandlerTest, ThreadsShareOneFileWithTheirOwnPositions) {
    // Holds a handle throughout, so the object stays in the list while the threads' handlers come
    // and go.
    TFileHandler keeper;
    keeper.CreateFile(EnginePath("main.DAT"), false, false);
    constexpr int kThreads = 4;
    constexpr int kRounds = 200;
    // Each thread counts only in its own element, and the vector is read after the joins, so no
    // lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // threads run.
        threads.emplace_back([&, t] {
            std::string page(4096, static_cast<char>('a' + t));
            std::string back(4096, '\0');
            for (int round = 0; round < kRounds; ++round) {
                TFileHandler handler;
                handler.Open(EnginePath("main.DAT"), false, false, false);
                // The first byte differs in each round, since 200 rounds fit in the 256 values of
                // a byte; a page left from an earlier round is thus noticed.
                page[0] = static_cast<char>(round);
                // Thread t uses only bytes t * 4096 to t * 4096 + 4095, so a mismatch means that a
                // position leaked between handlers.
                handler.Seek(t * 4096, 0);
                handler.Write(page.data(), page.size());
                // Declared after the handler and so destroyed before it: the section is left
                // before the handler closes and takes the list's lock. The other order would break
                // the lock order and could deadlock.
                TFileSection section(handler);
                handler.Seek(t * 4096, 0);
                handler.Read(back.data(), back.size());
                if (back != page)
                    ++mismatches[t];
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
    EXPECT_EQ(keeper.Size(), kThreads * 4096);
    // Only the keeper is left, so each of the 800 short-lived handles was given back.
    EXPECT_EQ(keeper.FileObject()->OpenCount(), 1);
}

TEST_F(FileHandlerTest, SectionIsReentrantAndHeldUntilTheOutermostLeave) {
    TFileHandler handler;
    handler.CreateFile(EnginePath("main.DAT"), false, false);
    TAbstractFile& file = *handler.FileObject();
    // Tries from another thread because the owner would be let in again. The join comes before the
    // result is read, and a successful entry is left at once so that the probe changes nothing.
    auto otherThreadEnters = [&] {
        bool entered = false;
        std::thread([&] {
            entered = file.Section().TryEnter();
            if (entered)
                file.Leave();
        }).join();
        return entered;
    };
    {
        TFileSection outer(handler);
        {
            TFileSection inner(handler);
            handler.WriteAt(0, "x", 1);  // enters once more inside
        }
        // The inner section and the write have both left by now, yet the outer one must still keep
        // other threads out.
        EXPECT_FALSE(otherThreadEnters());
    }
    EXPECT_TRUE(otherThreadEnters());
}

}  // namespace
}  // namespace kestrio::engine
