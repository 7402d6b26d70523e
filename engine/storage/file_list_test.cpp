// Tests of the process-wide file list: how names find their file object, and temporary
// file names.
#include "engine/storage/file_list.h"

#include <fstream>

#include <gtest/gtest.h>

#include "engine/storage/file_handler.h"
#include "platform/os/file_system.h"
#include "platform/os/path.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/thread.h"

namespace kestrio::engine {
namespace {

TEST(FileList, SpellingsOfOneNameShareOneObject) {
    os::ScratchDirectory dir;
    TFileHandler first, second;
    first.CreateFile(dir / "Main.DAT", false, false);
    second.Open("  " + dir.Path() + "\\MAIN.dat ", false, false, false);
    EXPECT_EQ(first.FileObject(), second.FileObject());
    EXPECT_NE(first.HandleNumber(), second.HandleNumber());
    EXPECT_EQ(second.FileName(), dir.Path() + "\\MAIN.dat");
    EXPECT_EQ(second.ErrorName(), "MAIN");
}

TEST(FileList, TemporaryNamesTakeThreadDigitsAndTheFirstFreeNumber) {
    os::ScratchDirectory dir;
    const std::string digits = std::to_string(os::CurrentThreadId()).substr(0, 5);
    const std::string prefix = dir.Path() + "\\" + digits;
    TFileList& list = TFileList::Instance();

    EXPECT_EQ(list.TemporaryFileName(dir.Path() + "\\", ".TMP"), prefix + "0.TMP");
    EXPECT_EQ(list.TemporaryFileName(dir.Path(), ".TMP"), prefix + "0.TMP");

    TFileHandler held;  // the name is held by an open file object
    held.CreateTemporaryFile(dir.Path() + "\\", ".TMP");
    EXPECT_EQ(held.FileName(), prefix + "0.TMP");
    EXPECT_TRUE(held.Temporary());
    std::ofstream(os::ToNativeSeparators(prefix + "1.TMP")) << "another process's";
    EXPECT_EQ(list.TemporaryFileName(dir.Path(), ".TMP"), prefix + "2.TMP");
    // An in-memory temporary file only has to avoid the names held in the process.
    EXPECT_EQ(list.TemporaryFileName(dir.Path(), ".TMP", TFileKind::InMemory), prefix + "1.TMP");
}

TEST(FileList, TemporaryFileGoesWithItsLastHandle) {
    os::ScratchDirectory dir;
    TFileHandler first, second;
    first.CreateTemporaryFile(dir.Path(), ".SRT");
    const std::string name = first.FileName();
    first.WriteAt(0, "run", 3);
    second.Open(name, false, false, false);
    first.Close();
    EXPECT_TRUE(os::FileExists(name));
    second.Close();
    EXPECT_FALSE(os::FileExists(name));
    EXPECT_FALSE(TFileList::Instance().Contains(name, TFileKind::Physical));

    // An existing file opened as temporary goes the same way.
    std::ofstream(dir / "old.TMP") << "x";
    first.Open(dir / "old.TMP", false, false, true);
    first.Close();
    EXPECT_FALSE(os::FileExists(dir / "old.TMP"));
}

}  // namespace
}  // namespace kestrio::engine
