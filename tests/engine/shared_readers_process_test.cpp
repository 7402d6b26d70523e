// Readers of a shared table while other processes write it, in both change-detection modes
// (the program's own, without strict detection, first): a reader browsing an index while
// another process deletes rows behind, ahead of and around it, deletes a run and refills it by
// appends, or rewrites the BLOB values it reads, browses to the end without an error, sees
// every row that existed throughout exactly once, in order, and only whole BLOB values; once
// re-synced, its record count and its row-by-number reads agree with the table. Eight
// processes opening one table at once never fail.
//
// Every table user is a child process that opens the table after the fork; the parent only
// relays the turns (writer batch, reader steps) and checks the logs and the final table.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/data_cursor.h"
#include "engine/lock_test_support.h"
#include "engine/session_list.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"

namespace kestrio::engine {
namespace {

using dataset::TVariant;
using testing::EnginePath;
using testing::Field;

constexpr int kRows = 3000;
constexpr int kFirstRead = 150;
constexpr int kBatch = 30;
constexpr int kReadsPerTurn = 10;

// The BLOB value of a row at a version: its N (unique among the rows that exist at one time)
// and the version, repeated to a length that
// differs between versions, so that a value pieced together from two versions shows.
std::string Content(int64_t n, int version) {
    const std::string unit = "n=" + std::to_string(n) + " v=" + std::to_string(version) + ";";
    const size_t length = 200 + static_cast<size_t>(n * 37 + version * 911) % 1800;
    std::string text;
    while (text.size() < length)
        text += unit;
    text.resize(length);
    return text;
}

// True when the value is one whole version of the row's content.
bool WholeContent(int64_t n, const std::string& value) {
    long long storedN = -1;
    int version = -1;
    if (std::sscanf(value.c_str(), "n=%lld v=%d;", &storedN, &version) != 2)
        return false;
    return storedN == n && value == Content(n, version);
}

dataset::TBytes Bytes(const std::string& text) {
    return dataset::TBytes(text.begin(), text.end());
}

std::string AsText(const dataset::TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What a writer does to the rows of one run of N values, batch after batch.
enum class TWriterAction { Delete, DeleteAndRefill, RewriteContent };

struct TBrowseCase {
    const char* name;
    int firstN;
    int lastN;
    TWriterAction action;
};

// The reader stops after N = 150 and then reads on while the writer works.
const TBrowseCase kBrowseCases[] = {
    {"DeletesAhead", 160, 700, TWriterAction::Delete},
    {"DeletesBehind", 10, 140, TWriterAction::Delete},
    {"DeletesAround", 100, 400, TWriterAction::Delete},
    {"RunDeletedAndRefilledByAppends", 160, 700, TWriterAction::DeleteAndRefill},
    {"ContentRewrittenWhileRead", 140, 900, TWriterAction::RewriteContent},
};

class SharedReadersTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        DefaultVAROZISession().SetStrictChangeDetection(Strict());
    }
    void TearDown() override {
        DefaultVAROZISession().SetActive(false);
        DefaultVAROZISession().SetStrictChangeDetection(false);
    }
    bool Strict() const { return GetParam(); }

    // A table "s" of kRows rows: ID (auto-increment key), N = 1..kRows under the non-unique
    // index "ByN", a unique Tag and a memo. Written exclusively and closed before any fork.
    void CreateTable(const std::string& directory) {
        TTableCreateRequest request;
        request.directory = EnginePath(directory);
        request.tableName = "s";
        request.fields = {Field("ID", ftAutoInc), Field("N", ftInteger), Field("Tag", ftString, 20),
                          Field("Content", ftMemo)};
        request.primaryIndex.fieldNumbers = {1};
        TIndexDefinition byN;
        byN.name = "ByN";
        byN.fieldNumbers = {2};
        TIndexDefinition byTag;
        byTag.name = "ByTag";
        byTag.fieldNumbers = {3};
        byTag.options = ixUnique;
        request.secondaryIndexes = {byN, byTag};
        CreateTableFiles(request);
        TVAROZITable table;
        table.SetDatabaseName(directory);
        table.SetTableName("s");
        table.SetExclusive(true);
        table.Open();
        for (int n = 1; n <= kRows; ++n) {
            table.Append();
            table.FieldByName("N")->SetAsInteger(n);
            table.FieldByName("Tag")->SetAsString("t" + std::to_string(n));
            table.FieldByName("Content")->SetAsBytes(Bytes(Content(n, 0)));
            table.Post();
        }
        table.Close();
        DefaultVAROZISession().SetActive(false);
    }

    std::string Path(const std::string& name) const { return dir_ / name; }

    // Runs a child's body in this test's change-detection mode; an exception's message goes
    // to a file for the parent.
    std::function<int(os::TestProcess&)> Child(const std::string& name,
                                               std::function<int(os::TestProcess&)> body) {
        const std::string path = Path("error-" + name + ".txt");
        const bool strict = Strict();
        return [path, body, strict](os::TestProcess& process) {
            try {
                DefaultVAROZISession().SetStrictChangeDetection(strict);
                return body(process);
            } catch (const std::exception& error) {
                std::ofstream(path) << error.what();
                return 99;
            }
        };
    }
    std::string ChildError(const std::string& name) const {
        std::ifstream in(Path("error-" + name + ".txt"));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    os::ScratchDirectory dir_;
};

std::string ModeName(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "StrictChangeDetection" : "ProgramMode";
}

// One row as a reader saw it.
struct TSeenRow {
    int64_t id = 0;
    int64_t n = 0;
    int turn = 0;  // writer batches finished when it was read
};

// The rows the writer's batch `b` (0-based) changes: N values firstN + b*kBatch onwards.
std::vector<int> BatchNs(const TBrowseCase& test, int batch) {
    std::vector<int> ns;
    for (int n = test.firstN + batch * kBatch; n <= test.lastN && ns.size() < kBatch; ++n)
        ns.push_back(n);
    return ns;
}

int BatchCount(const TBrowseCase& test) {
    return (test.lastN - test.firstN + kBatch) / kBatch;
}

// The writer: one batch per turn, a Signal after each.
int RunBrowseWriter(os::TestProcess& process, const std::string& directory,
                    const TBrowseCase& test) {
    TVAROZITable table;
    table.SetDatabaseName(directory);
    table.SetTableName("s");
    table.SetIndexName("ByN");
    table.Open();
    for (int batch = 0; batch < BatchCount(test); ++batch) {
        if (!process.Await())
            return 10;
        for (int n : BatchNs(test, batch)) {
            if (!table.FindKey({TVariant(n)}))
                return 11;
            if (test.action == TWriterAction::RewriteContent) {
                table.Edit();
                table.FieldByName("Content")->SetAsBytes(Bytes(Content(n, 1)));
                table.Post();
                continue;
            }
            table.Delete();
            if (test.action == TWriterAction::DeleteAndRefill) {
                table.Append();
                table.FieldByName("N")->SetAsInteger(n);
                table.FieldByName("Tag")->SetAsString("r" + std::to_string(n));
                table.FieldByName("Content")->SetAsBytes(Bytes(Content(n, 3)));
                table.Post();
            }
        }
        process.Signal();
    }
    table.Close();
    return 0;
}

// The reader: the first kFirstRead rows, then kReadsPerTurn rows per writer batch, then on to
// the end; every row read is logged with the turn it was read in. After a refresh it logs the
// record count and every row read by row number. Exit codes name the check that failed.
int RunBrowseReader(os::TestProcess& process, const std::string& directory, int turns,
                    const std::string& logPath) {
    TVAROZITable table;
    table.SetDatabaseName(directory);
    table.SetTableName("s");
    table.SetIndexName("ByN");
    table.Open();
    std::ofstream log(logPath);
    int turn = 0;
    // A row and its content are read as the row is reached. Content status: 1 a whole
    // version, 0 anything else, 2 gone: the row was shown from the buffers but its value had
    // been deleted with it (8708), which only a reader without strict detection may meet.
    bool onFirst = true;  // First() has fetched the first row already
    auto readNext = [&]() {
        if (!onFirst)
            table.Next();
        onFirst = false;
        if (table.Eof())
            return false;
        const int64_t id = table.FieldByName("ID")->AsInteger();
        const int64_t n = table.FieldByName("N")->AsInteger();
        int status = 0;
        try {
            status = WholeContent(n, AsText(table.FieldByName("Content")->AsBytes())) ? 1 : 0;
        } catch (const EVAROZIEngineError& error) {
            if (error.EngineCode != VAROZI_KEYORRECDELETED)
                throw;
            status = 2;
        }
        log << "row " << id << ' ' << n << ' ' << turn << ' ' << status << '\n';
        return true;
    };
    table.First();
    for (int i = 0; i < kFirstRead && readNext(); ++i) {
    }
    process.Signal();
    for (turn = 1; turn <= turns; ++turn) {
        if (!process.Await())
            return 20;
        for (int i = 0; i < kReadsPerTurn && readNext(); ++i) {
        }
        process.Signal();
    }
    while (readNext()) {
    }
    table.Refresh();
    const int count = table.RecordCount();
    log << "count " << count << '\n';
    for (int recNo = 1; recNo <= count; ++recNo) {
        const bool read = table.ReadRecordAt(recNo, [&] {
            log << "at " << recNo << ' ' << table.FieldByName("ID")->AsInteger() << '\n';
        });
        if (!read)
            log << "missing " << recNo << '\n';
    }
    table.Close();
    return log.good() ? 0 : 21;
}

// The table as it is, in ByN order: (N, ID) pairs.
std::vector<std::pair<int64_t, int64_t>> TableRows(const std::string& directory) {
    TVAROZITable table;
    table.SetDatabaseName(directory);
    table.SetTableName("s");
    table.SetIndexName("ByN");
    table.Open();
    std::vector<std::pair<int64_t, int64_t>> rows;
    for (table.First(); !table.Eof(); table.Next())
        rows.emplace_back(table.FieldByName("N")->AsInteger(),
                          table.FieldByName("ID")->AsInteger());
    table.Close();
    DefaultVAROZISession().SetActive(false);
    return rows;
}

TEST_P(SharedReadersTest, BrowseToTheEndWhileAnotherProcessChangesTheTable) {
    for (const TBrowseCase& test : kBrowseCases) {
        SCOPED_TRACE(test.name);
        const std::string directory = dir_ / test.name;
        ASSERT_EQ(::mkdir(directory.c_str(), 0700), 0);
        CreateTable(directory);
        const int turns = BatchCount(test);
        const std::string logPath = directory + "/reader.log";
        const std::string reader = std::string(test.name) + "-reader";
        const std::string writer = std::string(test.name) + "-writer";
        os::TestProcess readerProcess(Child(reader, [&](os::TestProcess& process) {
            return RunBrowseReader(process, directory, turns, logPath);
        }));
        os::TestProcess writerProcess(Child(writer, [&](os::TestProcess& process) {
            return RunBrowseWriter(process, directory, test);
        }));
        // Reader first (its first rows), then batch and reader steps in turn.
        ASSERT_TRUE(readerProcess.Await()) << ChildError(reader);
        for (int turn = 1; turn <= turns; ++turn) {
            writerProcess.Signal();
            ASSERT_TRUE(writerProcess.Await()) << ChildError(writer);
            readerProcess.Signal();
            ASSERT_TRUE(readerProcess.Await()) << ChildError(reader);
        }
        ASSERT_EQ(writerProcess.Wait(), 0) << ChildError(writer);
        ASSERT_EQ(readerProcess.Wait(), 0) << ChildError(reader);

        // The turn in which each original row was deleted (rewrites delete nothing).
        std::map<int64_t, int> deletedInTurn;
        if (test.action != TWriterAction::RewriteContent) {
            for (int batch = 0; batch < turns; ++batch)
                for (int n : BatchNs(test, batch))
                    deletedInTurn[n] = batch + 1;  // original row n has ID n
        }
        const auto finalRows = TableRows(directory);

        std::ifstream log(logPath);
        std::vector<TSeenRow> browsed;
        std::vector<int64_t> byNumber;
        int count = -1;
        std::string kind;
        while (log >> kind) {
            if (kind == "row") {
                TSeenRow row;
                int content = 0;
                log >> row.id >> row.n >> row.turn >> content;
                EXPECT_NE(content, 0) << "row " << row.id << ": a BLOB value of no one version";
                if (content == 2) {
                    EXPECT_FALSE(Strict()) << "row " << row.id << " shown after its delete";
                    EXPECT_TRUE(deletedInTurn.count(row.id))
                        << "the value of row " << row.id << " vanished, yet the row exists";
                }
                browsed.push_back(row);
            } else if (kind == "count") {
                log >> count;
            } else if (kind == "at") {
                int recNo = 0;
                int64_t id = 0;
                log >> recNo >> id;
                byNumber.push_back(id);
            } else {
                int recNo = 0;
                log >> recNo;
                ADD_FAILURE() << "row number " << recNo << " of " << count << " not readable";
            }
        }
        // In index order, each row once.
        std::set<int64_t> seen;
        for (size_t i = 0; i < browsed.size(); ++i) {
            EXPECT_TRUE(seen.insert(browsed[i].id).second) << "row " << browsed[i].id << " twice";
            if (i > 0) {
                EXPECT_LT(std::make_pair(browsed[i - 1].n, browsed[i - 1].id),
                          std::make_pair(browsed[i].n, browsed[i].id))
                    << "out of order after row " << browsed[i - 1].id;
            }
            // With strict detection every read sees every delete finished before it.
            auto deleted = deletedInTurn.find(browsed[i].id);
            if (Strict() && browsed[i].id <= kRows && deleted != deletedInTurn.end()) {
                EXPECT_GT(deleted->second, browsed[i].turn)
                    << "row " << browsed[i].id << " shown after its delete";
            }
        }
        // Every original row that never went away is seen.
        for (int64_t id = 1; id <= kRows; ++id) {
            if (!deletedInTurn.count(id)) {
                EXPECT_TRUE(seen.count(id)) << "row " << id << " existed throughout but was missed";
            }
        }
        // Re-synced, the count and the rows by number are the table's.
        std::vector<int64_t> finalIds;
        for (const auto& [n, id] : finalRows)
            finalIds.push_back(id);
        EXPECT_EQ(count, static_cast<int>(finalRows.size()));
        EXPECT_EQ(byNumber, finalIds);
    }
}

// Eight processes open the table at once, read a few rows and close it, round after round,
// while a ninth appends and deletes.
TEST_P(SharedReadersTest, EightProcessesOpeningAtOnceNeverFail) {
    constexpr int kOpeners = 8;
    constexpr int kRounds = 30;
    CreateTable(dir_.Path());
    const std::string directory = dir_.Path();
    const std::string stopPath = Path("stop");
    os::TestProcess writerProcess(Child("writer", [&](os::TestProcess&) {
        TVAROZITable table;
        table.SetDatabaseName(directory);
        table.SetTableName("s");
        table.Open();
        for (int k = 0; !std::ifstream(stopPath).good(); ++k) {
            table.Append();
            table.FieldByName("N")->SetAsInteger(kRows + k);
            table.FieldByName("Tag")->SetAsString("w" + std::to_string(k));
            table.FieldByName("Content")->SetAsBytes(Bytes(Content(kRows + k, 0)));
            table.Post();
            if (k % 2 == 1 && table.FindKey({TVariant(static_cast<int>(k / 2 + 1))}))
                table.Delete();
        }
        table.Close();
        return 0;
    }));
    std::vector<std::unique_ptr<os::TestProcess>> openers;
    for (int p = 0; p < kOpeners; ++p) {
        openers.push_back(std::make_unique<os::TestProcess>(
            Child("opener" + std::to_string(p), [&](os::TestProcess& process) {
                for (int round = 0; round < kRounds; ++round) {
                    if (!process.Await())
                        return 30;
                    TVAROZITable table;
                    table.SetDatabaseName(directory);
                    table.SetTableName("s");
                    table.SetIndexName("ByN");
                    table.Open();
                    for (int i = 0; i < 5 && !table.Eof(); ++i) {
                        const int n = table.FieldByName("N")->AsInteger();
                        try {
                            if (!WholeContent(n, AsText(table.FieldByName("Content")->AsBytes())))
                                return 31;
                        } catch (const EVAROZIEngineError& error) {
                            // The writer deleted the row after it was shown: its value went
                            // with it. Anything else is a failure.
                            if (error.EngineCode != VAROZI_KEYORRECDELETED ||
                                table.FindKey({TVariant(n)}))
                                throw;
                        }
                        table.Next();
                    }
                    if (table.RecordCount() <= 0)
                        return 32;
                    table.Close();
                    DefaultVAROZISession().SetActive(false);
                    process.Signal();
                }
                return 0;
            })));
    }
    for (int round = 0; round < kRounds; ++round) {
        for (auto& opener : openers)
            opener->Signal();
        for (int p = 0; p < kOpeners; ++p)
            ASSERT_TRUE(openers[p]->Await()) << "round " << round << ", opener " << p << ": "
                                             << ChildError("opener" + std::to_string(p));
    }
    for (int p = 0; p < kOpeners; ++p)
        EXPECT_EQ(openers[p]->Wait(), 0) << ChildError("opener" + std::to_string(p));
    std::ofstream(stopPath) << "stop\n";
    EXPECT_EQ(writerProcess.Wait(), 0) << ChildError("writer");
}

INSTANTIATE_TEST_SUITE_P(ChangeDetection, SharedReadersTest, ::testing::Values(false, true),
                         ModeName);

}  // namespace
}  // namespace kestrio::engine
