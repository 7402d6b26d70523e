// The index-file header on a real file: its layout at creation, descriptor operations, the
// encrypted header, temporary indexes left out of writes, change detection, emptying, and
// the descriptor generation that cached key layouts are checked against.
#include "engine/storage/index_file.h"

#include <gtest/gtest.h>

#include "engine/storage/table_cipher.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;
using testing::ReadFileBytes;

class IndexFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fields_ = {Field("ID", ftInteger), Field("Title", ftString, 20), Field("Body", ftMemo)};
        PrepareFieldsForCreation(fields_, "t");
    }
    std::string Path() const { return dir_ / "t.IDX"; }

    os::ScratchDirectory dir_;
    std::vector<TFieldDescriptor> fields_;
};

TEST_F(IndexFileTest, CreatedHeaderHoldsTheSystemSlots) {
    {
        TIndexFile index;
        index.CreateIndexFile(Path(), "t", false);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[9], 1);
    EXPECT_EQ(bytes[13], 0);
    const size_t deleted = 14 + 31 * 120, text = 14 + 32 * 120;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[deleted + 1]), bytes[deleted]),
              "Sys Deleted");
    EXPECT_EQ(bytes[deleted + 31], 5);
    EXPECT_EQ(bytes[deleted + 36], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[text + 1]), bytes[text]),
              "Sys Text");
    EXPECT_EQ(bytes[text + 31], 68);
    EXPECT_EQ(bytes[text + 36], 3);
    EXPECT_EQ(bytes[3978], 1);  // no primary key until one is set
}

TEST_F(IndexFileTest, DescriptorOperationsCheckAndPack) {
    TIndexFile index;
    index.CreateIndexFile(Path(), "t", false);
    index.SetPrimaryDescriptor({"", {1}}, fields_);
    EXPECT_EQ(EngineCodeOfCall([&] {
                  index.SetPrimaryDescriptor({"", {2}}, fields_);
              }),
              VAROZI_PRIMARYKEYREDEFINE);
    EXPECT_EQ(index.AddSecondaryDescriptor({"A", {2}}, fields_), 1);
    EXPECT_EQ(index.AddSecondaryDescriptor({"B", {1, 2}}, fields_), 2);
    EXPECT_EQ(index.AddSecondaryDescriptor({"C", {2}, ixUnique}, fields_), 3);
    EXPECT_EQ(EngineCodeOfCall([&] {
                  index.AddSecondaryDescriptor({"b", {1}}, fields_);
              }),
              VAROZI_INDEXEXISTS);
    index.RemoveSecondaryDescriptor(1);
    EXPECT_EQ(index.SecondaryCount(), 2);
    EXPECT_EQ(index.Descriptor(1).Name(), "B");
    EXPECT_EQ(index.Descriptor(2).Name(), "C");
    EXPECT_TRUE(index.Descriptor(3).IsEmpty());
    index.SetTextIndexDescriptor({2, 3}, fields_);
    index.WriteHeader();
    index.Verify(fields_);

    TIndexFile again;
    again.OpenIndexFile(Path(), "t", false, false);
    again.Verify(fields_);
    EXPECT_EQ(again.Header().ChangeCounter(), 1u);
    EXPECT_EQ(again.Descriptor(2).KeyLength(), 22);
    EXPECT_EQ(again.Descriptor(kSysTextSlot).FieldNumbers(), (std::vector<uint16_t>{2, 3}));
}

TEST_F(IndexFileTest, EncryptedHeaderIsScrambledAsOneRun) {
    {
        TIndexFile index;
        index.CreateIndexFile(Path(), "t", true);
    }
    std::vector<uint8_t> bytes = ReadFileBytes(Path());
    ScrambleInPlace(bytes.data(), bytes.size(), kDataScrambleSeed);
    EXPECT_EQ(bytes[8], 5);
    EXPECT_EQ(bytes[9], 1);
    TIndexFile index;
    index.OpenIndexFile(Path(), "t", true, false);
    index.Verify(fields_);
    EXPECT_EQ(index.Descriptor(kSysDeletedSlot).Name(), "Sys Deleted");
    // Read as a plain file it is not an index file of version 5.
    TIndexFile plain;
    EXPECT_EQ(EngineCodeOfCall([&] { plain.OpenIndexFile(Path(), "t", false, false); }),
              VAROZI_OLDVERSION);
}

TEST_F(IndexFileTest, TemporaryIndexesStayOutOfTheFile) {
    TIndexFile index;
    index.CreateIndexFile(Path(), "t", false);
    index.AddSecondaryDescriptor({"Kept1", {1}}, fields_);
    index.AddSecondaryDescriptor({"Temp", {2}}, fields_, true);
    index.AddSecondaryDescriptor({"Kept2", {2}}, fields_);
    index.WriteHeader(true);

    TIndexFile other;
    other.OpenIndexFile(Path(), "t", false, false);
    EXPECT_EQ(other.SecondaryCount(), 2);
    EXPECT_EQ(other.Descriptor(1).Name(), "Kept1");
    EXPECT_EQ(other.Descriptor(2).Name(), "Kept2");
    other.Verify(fields_);

    // A change made elsewhere is seen, and this process keeps its temporary index.
    other.SetRecordCount(5);
    other.WriteHeader();
    EXPECT_TRUE(index.RereadHeader());
    EXPECT_EQ(index.RecordCount(), 5);
    EXPECT_EQ(index.SecondaryCount(), 3);
    EXPECT_EQ(index.Descriptor(3).Name(), "Temp");
    EXPECT_FALSE(index.RereadHeader());
}

TEST_F(IndexFileTest, EmptyResetsPagesRootsAndCount) {
    TIndexFile index;
    index.CreateIndexFile(Path(), "t", false);
    index.SetPrimaryDescriptor({"", {1}}, fields_);
    index.SetNextPage(4);
    index.SetRootPage(0, 3);
    index.SetFreePageHead(0, 2);
    index.SetParameterChainPage(1);
    index.SetRecordCount(9);
    index.WriteHeader();
    testing::AppendToFile(Path(), 3 * 4096);
    index.Verify(fields_);

    index.Empty();
    EXPECT_EQ(ReadFileBytes(Path()).size(), 4096u);
    TIndexFile again;
    again.OpenIndexFile(Path(), "t", false, false);
    EXPECT_EQ(again.NextPage(), 1);
    EXPECT_EQ(again.RootPage(0), 0);
    EXPECT_EQ(again.FreePageHead(0), 0);
    EXPECT_EQ(again.ParameterChainPage(), 0);
    EXPECT_EQ(again.RecordCount(), 0);
    EXPECT_EQ(again.Descriptor(0).KeyLength(), 5);  // definitions stay
}

TEST_F(IndexFileTest, DescriptorGenerationMovesOnlyWithIndexDefinitions) {
    TIndexFile index;
    index.CreateIndexFile(Path(), "t", false);
    uint64_t seen = index.DescriptorGeneration();
    auto moved = [&] {
        uint64_t now = index.DescriptorGeneration();
        bool changed = now != seen;
        seen = now;
        return changed;
    };
    index.SetPrimaryDescriptor({"", {1}}, fields_);
    EXPECT_TRUE(moved());
    index.AddSecondaryDescriptor({"A", {2}}, fields_);
    EXPECT_TRUE(moved());
    index.AddSecondaryDescriptor({"B", {1, 2}}, fields_);
    EXPECT_TRUE(moved());
    index.RemoveSecondaryDescriptor(1);
    EXPECT_TRUE(moved());
    index.SetTextIndexDescriptor({2}, fields_);
    EXPECT_TRUE(moved());
    // What every post changes leaves the definitions alone.
    index.SetRootPage(1, 3);
    index.SetFreePageHead(0, 2);
    index.SetParameterChainPage(4);
    index.SetRecordCount(7);
    index.WriteHeader();
    EXPECT_FALSE(moved());

    // Another handle of the file: its own generation, never one this handle has had.
    TIndexFile other;
    other.OpenIndexFile(Path(), "t", false, false);
    EXPECT_NE(other.DescriptorGeneration(), index.DescriptorGeneration());

    // A header re-read after the other handle only moved roots and counts keeps the layouts.
    other.SetRootPage(0, 9);
    other.SetRecordCount(8);
    other.WriteHeader();
    ASSERT_TRUE(index.RereadHeader());
    EXPECT_FALSE(moved());

    // One after the other handle added or removed an index builds them anew.
    other.AddSecondaryDescriptor({"C", {2}}, fields_);
    other.WriteHeader();
    ASSERT_TRUE(index.RereadHeader());
    EXPECT_TRUE(moved());
    EXPECT_EQ(index.SecondaryCount(), 2);
    other.RemoveSecondaryDescriptor(2);
    other.WriteHeader();
    ASSERT_TRUE(index.RereadHeader());
    EXPECT_TRUE(moved());

    // Unwritten definitions thrown away on a failed operation count as a change as well.
    index.AddSecondaryDescriptor({"D", {1}}, fields_);
    moved();
    index.DiscardCachedChanges();
    EXPECT_TRUE(moved());
    EXPECT_EQ(index.SecondaryCount(), 1);
}

}  // namespace
}  // namespace kestrio::engine
