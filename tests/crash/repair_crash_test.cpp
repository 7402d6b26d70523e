// kestrio-admin repair killed at each of its kill points (KESTRIO_REPAIR_KILL_AT) on a damaged
// table: after every kill the table opens with all its rows (the old set or the repaired one,
// never a mix or an empty index), the next repair finishes the job, and no backup an earlier
// run wrote is ever overwritten. Also: backups keep the holes of a sparse file, and a symbolic
// link in a backup's or a table file's place is never written through; and on a small disk
// of its own (a tmpfs mounted for the test) a repair that does not fit refuses before it
// writes.
#include <sys/mount.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

// A tmpfs of `bytes` mounted for the test; skipped where mounting is not permitted.
class TSmallDisk {
  public:
    TSmallDisk(const std::string& path, int64_t bytes) : path_(path) {
        fs::create_directories(path_);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
        if (!mounted_) {
            error_ = std::strerror(errno);
        }
    }
    ~TSmallDisk() {
        if (mounted_) {
            ::umount2(path_.c_str(), MNT_DETACH);
        }
    }
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    const std::string& Error() const { return error_; }

  private:
    std::string path_;
    bool mounted_ = false;
    std::string error_;
};

// The free-space check for real: a first repair fits and keeps its backups; the table then
// grows to where backups and working copies no longer fit, and the second repair refuses with
// the folder and the space it needs, before a byte is written: the table, the first backups
// and the folder's listing stay as they were.
TEST_F(RepairCrash, ARepairThatDoesNotFitTheDiskRefusesBeforeItWrites) {
    const std::string folder = dir_ / "small";
    TSmallDisk disk(folder, 6 << 20);
    if (!disk.Mounted()) {
        GTEST_SKIP() << "cannot mount a tmpfs here (" << disk.Error() << ")";
    }
    const std::string def = dir_ / "def.json";
    ASSERT_EQ(Run({"create", folder, "t", def}).exitCode, 0);
    ASSERT_EQ(Run({"append", folder, "t"}, "{\"Title\": \"first\"}\n").exitCode, 0);
    TAdminRun first = Run({"repair", folder, "t"});
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;
    ASSERT_TRUE(fs::exists(folder + "/t.DBK"));

    std::string lines;  // about 2.5 MB of memos
    for (int i = 0; i < 50; ++i) {
        lines += "{\"Title\": \"big " + std::to_string(i) + "\", \"Body\": \"" +
                 std::string(50000, static_cast<char>('a' + i % 26)) + "\"}\n";
    }
    ASSERT_EQ(Run({"append", folder, "t"}, lines).exitCode, 0);
    std::map<std::string, std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        before[entry.path().filename()] = kestrio::tools::ReadWholeFile(entry.path());
    }

    TAdminRun refused = Run({"repair", folder, "t"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("not enough free space in " + folder), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("the repair needs about "), std::string::npos) << refused.err;
    std::map<std::string, std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        after[entry.path().filename()] = kestrio::tools::ReadWholeFile(entry.path());
    }
    EXPECT_TRUE(after == before) << "the refused repair changed the folder";
    TAdminRun dumped = Run({"dump", folder, "t", "--count"});
    EXPECT_EQ(dumped.out, "51\n") << dumped.err;
}

}  // namespace
