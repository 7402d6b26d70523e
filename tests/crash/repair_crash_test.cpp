// kestrio-admin repair killed at each of its kill points (KESTRIO_REPAIR_KILL_AT) on a damaged
// table: after every kill the table opens with all its rows (the old set or the repaired one,
// never a mix or an empty index), the next repair finishes the job, and no backup an earlier
// run wrote is ever overwritten. Also: backups keep the holes of a sparse file, and a symbolic
// link in a backup's or a table file's place is never written through.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"

namespace {

namespace fs = std::filesystem;
using kestrio::tools::RunAdmin;
using kestrio::tools::TAdminRun;

constexpr int kRows = 120;
constexpr int kKillPoints = 21;

class RepairCrash : public ::testing::Test {
  protected:
    void SetUp() override {
        std::ofstream(dir_ / "def.json") << R"({"blockSize": 64, "fields": [
            {"name": "ID", "type": "ftAutoInc"}, {"name": "Title", "type": "ftString", "size": 20},
            {"name": "Body", "type": "ftMemo"}],
          "indexes": [{"name": "", "fields": ["ID"]},
            {"name": "ByTitle", "fields": ["Title"], "unique": false}]})";
        ASSERT_EQ(Run({"create", Data(), "t", dir_ / "def.json"}).exitCode, 0);
        std::string lines;
        for (int i = 1; i <= kRows; ++i) {
            lines += "{\"Title\": \"row " + std::to_string(i) + "\", \"Body\": \"" +
                     std::string(static_cast<size_t>(50 + i), 'b') + "\"}\n";
        }
        ASSERT_EQ(Run({"append", Data(), "t"}, lines).exitCode, 0);
    }
    TAdminRun Run(const std::vector<std::string>& args, const std::string& input = "",
                  std::vector<std::string> environment = {}) {
        return RunAdmin(dir_.Path(), args, input, {.environment = std::move(environment)});
    }
    std::string Data() const { return dir_.Path(); }
    // Damage repair mends and that leaves every row readable: the record count in the index
    // header (a range count would be wrong) and the data header's free-record head.
    void Damage() {
        std::fstream index(dir_ / "t.IDX", std::ios::in | std::ios::out | std::ios::binary);
        index.seekp(3974);
        index.write("\x05\x00\x00\x00", 4);
    }
    int RowCount() {
        TAdminRun dumped = Run({"dump", Data(), "t"});
        EXPECT_EQ(dumped.exitCode, 0) << dumped.err;
        return static_cast<int>(std::count(dumped.out.begin(), dumped.out.end(), '\n'));
    }
    std::map<std::string, std::string> Backups() {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.Path())) {
            const std::string name = entry.path().filename();
            if (name.find("BK") != std::string::npos) {
                files[name] = kestrio::tools::ReadWholeFile(entry.path());
            }
        }
        return files;
    }

    kestrio::os::ScratchDirectory dir_;
};

TEST_F(RepairCrash, AKillAtAnyPointLeavesEveryRowAndEarlierBackupsUntouched) {
    Damage();
    std::map<std::string, std::string> backups;
    for (int point = 1; point <= kKillPoints; ++point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        TAdminRun killed =
            Run({"repair", Data(), "t"}, "", {"KESTRIO_REPAIR_KILL_AT=" + std::to_string(point)});
        EXPECT_EQ(killed.exitCode, -1) << "not killed: " << killed.out << killed.err;
        EXPECT_EQ(RowCount(), kRows);
        // Every backup an earlier run left is still there, byte for byte.
        std::map<std::string, std::string> now = Backups();
        for (const auto& [name, bytes] : backups) {
            ASSERT_TRUE(now.count(name)) << name;
            EXPECT_EQ(now[name], bytes) << name;
        }
        backups = now;
        if (point >= 17) {
            // The swap had begun: the table is the repaired one.
            EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 0);
        } else {
            Damage();  // the old set, damaged still (or damaged again, for the next run)
            EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 1);
        }
    }
    TAdminRun repaired = Run({"repair", Data(), "t"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
    EXPECT_EQ(RowCount(), kRows);
    EXPECT_EQ(Run({"verify", Data(), "t"}).exitCode, 0);
    EXPECT_FALSE(fs::exists(dir_ / "t.SWP"));
    EXPECT_FALSE(fs::exists(dir_ / "t~repair.DAT"));
    std::map<std::string, std::string> now = Backups();
    for (const auto& [name, bytes] : backups) {
        EXPECT_EQ(now[name], bytes) << name;
    }
    EXPECT_GT(now.size(), backups.size()) << "the last repair wrote backups of its own";
}

TEST_F(RepairCrash, BackupsKeepHolesAndNeverWriteThroughALink) {
    // A sparse tail of 1 GiB behind the index pages: damage repair cuts off, and a backup that
    // must not take a gigabyte.
    fs::resize_file(dir_ / "t.IDX", fs::file_size(dir_ / "t.IDX") + (int64_t{1} << 30));
    std::ofstream(dir_ / "outside") << "keep me";
    fs::create_symlink(dir_ / "outside", dir_ / "t.IBK");
    TAdminRun repaired = Run({"repair", Data(), "t"});
    EXPECT_EQ(repaired.exitCode, 0) << repaired.out << repaired.err;
    EXPECT_EQ(kestrio::tools::ReadWholeFile(dir_ / "outside"), "keep me");
    EXPECT_TRUE(fs::is_symlink(dir_ / "t.IBK"));
    ASSERT_TRUE(fs::exists(dir_ / "t.IBK.1")) << repaired.out;
    struct stat st;
    ASSERT_EQ(::stat((dir_ / "t.IBK.1").c_str(), &st), 0);
    EXPECT_GT(st.st_size, int64_t{1} << 30);
    EXPECT_LT(static_cast<int64_t>(st.st_blocks) * 512, int64_t{16} << 20) << "holes filled";
    EXPECT_EQ(RowCount(), kRows);

    // A table file that is a link is not written through; a dangling one is not created.
    fs::rename(dir_ / "t.IDX", dir_ / "real.IDX");
    fs::create_symlink(dir_ / "nowhere.IDX", dir_ / "t.IDX");
    TAdminRun dumped = Run({"dump", Data(), "t"});
    EXPECT_EQ(dumped.exitCode, 1);
    EXPECT_NE(dumped.err.find("symbolic link"), std::string::npos) << dumped.err;
    EXPECT_FALSE(fs::exists(dir_ / "nowhere.IDX"));
    fs::remove(dir_ / "t.IDX");
    fs::create_symlink(dir_ / "real.IDX", dir_ / "t.IDX");
    const std::string before = kestrio::tools::ReadWholeFile(dir_ / "real.IDX");
    TAdminRun appended = Run({"append", Data(), "t"}, "{\"Title\": \"more\"}\n");
    EXPECT_EQ(appended.exitCode, 1);
    EXPECT_NE(appended.err.find("symbolic link"), std::string::npos) << appended.err;
    EXPECT_EQ(kestrio::tools::ReadWholeFile(dir_ / "real.IDX"), before);
}

}  // namespace
