// Rebuilding the system index after the index file went missing: every slot, active or
// deleted, gets its (status, row id) key with its record number, and the record count is the
// number of active slots.
#include "engine/storage/index_rebuild.h"

#include <gtest/gtest.h>

#include "engine/storage/field_codec.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/file_system.h"
#include "platform/os/scratch_directory.h"

namespace kestrio::engine {
namespace {

using testing::EngineCodeOfCall;
using testing::Field;

TEST(IndexRebuildTest, SystemIndexAndCountComeBackFromTheSlots) {
    os::ScratchDirectory dir;
    TTableCreateRequest request;
    request.directory = dir.Path();
    request.tableName = "main";
    request.fields = {Field("ID", ftAutoInc), Field("Title", ftString, 20)};
    request.primaryIndex = {"", {1}, ixPrimary};
    request.encrypted = true;
    request.password = "secret";
    CreateTableFiles(request);
    const TOpenTableOptions options{.passwords = {"secret"}};
    std::vector<int32_t> rowIds;
    {
        auto files = TTableFiles::Open(dir.Path(), "main", options);
        for (int i = 0; i < 3000; ++i) {
            TRecord& record = files->Data().AllocateRecord(files->Index());
            rowIds.push_back(record.RowId());
        }
        for (int32_t recNo = 3; recNo <= 3000; recNo += 7) {
            files->Data().FreeRecord(recNo);
        }
        files->Data().Close();
    }
    ASSERT_TRUE(os::DeleteFile(dir / "main.IDX"));
    auto files = TTableFiles::Open(dir.Path(), "main", options);
    ASSERT_TRUE(files->IndexRecreated());
    TSystemIndexRebuild rebuilt = RebuildSystemIndex(files->Data(), files->Index());
    const int deleted = (3000 - 3) / 7 + 1;
    EXPECT_EQ(rebuilt.slots, 3000);
    EXPECT_EQ(rebuilt.active, 3000 - deleted);
    EXPECT_EQ(files->Index().RecordCount(), 3000 - deleted);

    // Read back from the file: one key per slot, with the slot's record number.
    files->Index().DropPageCache();
    TIndexTree tree(
        files->Index(), kSysDeletedSlot,
        TKeyComparer(TKeyLayout(files->Index().Descriptor(kSysDeletedSlot), kSysDeletedSlot, {}),
                     0));
    EXPECT_EQ(tree.KeyCount(), 3000);
    std::vector<std::string> problems = tree.CheckStructure();
    EXPECT_TRUE(problems.empty()) << problems.front();
    for (int32_t recNo : {1, 3, 10, 2999, 3000}) {
        uint8_t status = (recNo - 3) % 7 == 0 && recNo >= 3 ? rsDeleted : rsActive;
        TIndexPosition at;
        auto key = SysDeletedKey(status, rowIds[recNo - 1]);
        ASSERT_TRUE(tree.Find(key.data(), &at)) << recNo;
        EXPECT_EQ(tree.ValueAt(at), recNo);
    }
    // The active records come first in key order.
    auto firstDeleted = SysDeletedKey(rsDeleted, std::numeric_limits<int32_t>::min());
    EXPECT_EQ(tree.CountBelow(firstDeleted.data(), 5), 3000 - deleted);
    // A second run would put every key in twice.
    EXPECT_EQ(EngineCodeOfCall([&] { RebuildSystemIndex(files->Data(), files->Index()); }),
              VAROZI_INDEXCORRUPT);
}

}  // namespace
}  // namespace kestrio::engine
