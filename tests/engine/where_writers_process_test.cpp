// Eight writers on one shared table through kestrio-admin, each changing only its own rows with
// `edit --where Tag=…` and `delete --where Tag=…` (and appending new ones) while the others do
// the same, for KESTRIO_WHERE_WRITERS_SECONDS (60 by default), in both change-detection modes,
// the program's own first. A row that exists before and after a call must always be found:
// no call may answer "no record" (exit 3) or fail. Afterwards the table holds exactly the rows
// the writers left.
//
// Each writer is a forked child that starts kestrio-admin processes one after another; it logs
// the tags it left behind and the first call that went wrong.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lock_test_support.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tools/admin_test_support.h"

namespace kestrio::engine {
namespace {

using testing::EnginePath;
using testing::Field;

constexpr int kWriters = 8;
constexpr int kRowsPerWriter = 12;

std::string Tag(int writer, int row) {
    return "w" + std::to_string(writer) + "r" + std::to_string(row);
}

std::string AppendLine(int writer, int row) {
    return "{\"Tag\": \"" + Tag(writer, row) + "\", \"N\": " + std::to_string(row) + "}\n";
}

// One writer: edits and deletes its own rows by tag and appends new ones until the deadline.
// 0, or 1 with the failed call in the error file.
int RunWriter(const std::string& directory, const std::string& scratch, int writer, int seconds,
              bool strict, const std::string& tagsPath, const std::string& errorPath) {
    std::mt19937 random(static_cast<uint32_t>(writer * 7919 + 17));
    std::vector<int> live;
    int nextRow = 0;
    auto admin = [&](std::vector<std::string> args, const std::string& input = "") {
        if (strict)
            args.push_back("--strict-change-detection");
        tools::TAdminRun run = tools::RunAdmin(scratch, args, input);
        if (run.exitCode != 0) {
            std::ofstream error(errorPath);
            for (const std::string& arg : args)
                error << arg << ' ';
            error << "→ exit " << run.exitCode << ": " << run.err;
        }
        return run.exitCode == 0;
    };
    auto append = [&]() {
        const int row = nextRow++;
        if (!admin({"append", directory, "s"}, AppendLine(writer, row)))
            return false;
        live.push_back(row);
        return true;
    };
    for (int i = 0; i < kRowsPerWriter; ++i) {
        if (!append())
            return 1;
    }
    long calls = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const size_t pick = random() % live.size();
        const std::string where = "Tag=" + Tag(writer, live[pick]);
        if (random() % 3 == 0) {
            if (!admin({"delete", directory, "s", "--where", where}))
                return 1;
            live.erase(live.begin() + static_cast<long>(pick));
            if (!append())
                return 1;
            calls += 2;
        } else {
            const std::string set = "N=" + std::to_string(random() % 100000);
            if (!admin({"edit", directory, "s", "--where", where, "--set", set}))
                return 1;
            ++calls;
        }
    }
    std::ofstream tags(tagsPath);
    for (int row : live)
        tags << Tag(writer, row) << '\n';
    tags << "calls " << calls << '\n';
    return tags.good() ? 0 : 2;
}

class WhereWritersTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }
    std::string Path(const std::string& name) const { return dir_ / name; }

    os::ScratchDirectory dir_;
};

TEST_P(WhereWritersTest, EditAndDeleteByTagNeverMissAnExistingRow) {
    const bool strict = GetParam();
    const int seconds = os::EnvironmentCount("KESTRIO_WHERE_WRITERS_SECONDS", 60);
    const std::string directory = Path("db");
    ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
    TTableCreateRequest request;
    request.directory = EnginePath(directory);
    request.tableName = "s";
    request.fields = {Field("ID", ftAutoInc), Field("N", ftInteger), Field("Tag", ftString, 20)};
    request.primaryIndex.fieldNumbers = {1};
    TIndexDefinition byTag;
    byTag.name = "ByTag";
    byTag.fieldNumbers = {3};
    byTag.options = ixUnique;
    request.secondaryIndexes = {byTag};
    CreateTableFiles(request);

    std::vector<std::unique_ptr<os::TestProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string scratch = Path("scratch" + std::to_string(w));
        ASSERT_EQ(::mkdir(scratch.c_str(), 0700), 0);
        writers.push_back(std::make_unique<os::TestProcess>([=, this](os::TestProcess&) {
            return RunWriter(directory, scratch, w, seconds, strict,
                             Path("tags" + std::to_string(w)), Path("error" + std::to_string(w)));
        }));
    }
    std::multiset<std::string> expected;
    long calls = 0;
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(writers[w]->Wait(), 0)
            << "writer " << w << ": " << tools::ReadWholeFile(Path("error" + std::to_string(w)));
        std::ifstream tags(Path("tags" + std::to_string(w)));
        std::string tag;
        while (tags >> tag) {
            if (tag == "calls") {
                long n = 0;
                tags >> n;
                calls += n;
            } else {
                expected.insert(tag);
            }
        }
    }
    EXPECT_GT(calls, kWriters);

    // The table holds what the writers left: every tag once.
    const tools::TAdminRun dump = tools::RunAdmin(Path("scratch0"), {"dump", directory, "s"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err;
    std::multiset<std::string> found;
    std::istringstream lines(dump.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.find("\"Tag\":");
        if (at == std::string::npos)
            continue;
        const size_t open = line.find('"', at + 6);
        found.insert(line.substr(open + 1, line.find('"', open + 1) - open - 1));
    }
    EXPECT_EQ(found, expected);
    std::cout << "where-writers: " << kWriters << " writers, " << seconds << " s, " << calls
              << " kestrio-admin calls\n";
}

INSTANTIATE_TEST_SUITE_P(ChangeDetection, WhereWritersTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StrictChangeDetection" : "ProgramMode";
                         });

}  // namespace
}  // namespace kestrio::engine
