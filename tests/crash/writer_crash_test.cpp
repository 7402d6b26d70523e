// A writer process killed at random moments. A child appends, edits and deletes records with
// memos of none to several BLOB blocks on a shared table, logging each operation to a side
// file before it starts and after it returned; the parent kills it with SIGKILL after a short
// random delay and then checks the table: it opens, every record whose last change returned
// holds its values, the record of the interrupted operation holds its old or its new values
// (or is gone, or new, as the operation allows), and verify finds nothing but what a kill
// may leave without harm to any record: BLOB blocks no record names, new blocks at the end of
// the .BLB that its header does not count yet, a deleted slot not yet on the free-record chain
// (all reclaimed by repair or by the next write), and the index one step away from the
// interrupted record (one extra key, the header's count one off) because the .DAT and the
// .IDX cannot be written at once. An edited record whose slot the kill tore where the slot
// crosses a page of the .DAT (each value whole, one old and one new) is counted on its own:
// a single slot write is not atomic without a journal. Anything else fails the test: an unreadable
// memo, a record missing a key, a chain naming a live slot or block, a table that does not open.
// The model of the table is carried from round to round, so damage that shows only later is caught
// too. What each round found is counted by case and printed. KESTRIO_CRASH_ROUNDS sets the number
// of kills (300 by default).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tests/crash/crash_table_support.h"
#include "tools/table_repair.h"
#include "tools/table_verify.h"

namespace kestrio::engine {
namespace {

using namespace testing;

using TRecords = std::map<int64_t, std::pair<std::string, std::string>>;

int EnvironmentCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    int count = value != nullptr ? std::atoi(value) : 0;
    return count > 0 ? count : fallback;
}

std::string TitleOf(int64_t sequence) {
    return "t" + std::to_string(sequence);
}

// One logged step: "B" before an operation, "E" after it returned; kind A(ppend), M(odify)
// or D(elete); the record (0 for an append not yet made); the sequence number and memo length
// that give the title and memo written.
struct TLoggedStep {
    char phase = 0;
    char kind = 0;
    int64_t id = 0;
    int64_t sequence = 0;
    size_t length = 0;
};

class WriterCrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        CreateTableFiles(ArticlesRequest(dir_.Path(), "shared"));
        logPath_ = dir_ / "operations.log";
    }

    // The child: operations until it is killed (or runs out), each logged around its call.
    int RunWriter(os::TestProcess& process, uint32_t seed) {
        std::mt19937 random(seed);
        TRecords live = model_;
        int64_t sequence = nextSequence_;
        int log = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (log < 0) {
            return 2;
        }
        auto record = [&](char phase, char kind, int64_t id, int64_t seq, size_t length) {
            std::string line = std::string(1, phase) + " " + kind + " " + std::to_string(id) + " " +
                               std::to_string(seq) + " " + std::to_string(length) + "\n";
            return ::write(log, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        };
        TCrashTableUser user(dir_.Path(), "shared");
        process.Signal();
        for (int step = 0; step < 400; ++step) {
            const int roll = static_cast<int>(random() % 100);
            const size_t length = random() % 4 == 0 ? 0 : random() % 3000;
            const int64_t seq = ++sequence;
            auto pick = [&] {
                auto it = live.begin();
                std::advance(it, static_cast<long>(random() % live.size()));
                return it->first;
            };
            if (live.size() < 4 || (live.size() < 40 && roll < 45)) {
                record('B', 'A', 0, seq, length);
                int64_t id = user.Append(TitleOf(seq), CrashMemo(seq, length));
                record('E', 'A', id, seq, length);
                live[id] = {TitleOf(seq), CrashMemo(seq, length)};
            } else if (roll < 80) {
                int64_t id = pick();
                record('B', 'M', id, seq, length);
                if (!user.Find(id)) {
                    return 3;
                }
                user.Modify(TitleOf(seq), CrashMemo(seq, length));
                record('E', 'M', id, seq, length);
                live[id] = {TitleOf(seq), CrashMemo(seq, length)};
            } else {
                int64_t id = pick();
                record('B', 'D', id, seq, 0);
                if (!user.Find(id)) {
                    return 4;
                }
                user.writer->CursorDeleteRecord();
                record('E', 'D', id, seq, 0);
                live.erase(id);
            }
        }
        return 0;
    }

    // The steps the log gained since the last call; a torn last line is left for none.
    std::vector<TLoggedStep> NewSteps() {
        std::ifstream in(logPath_);
        std::stringstream text;
        text << in.rdbuf();
        std::string all = text.str();
        std::vector<TLoggedStep> steps;
        size_t position = logOffset_;
        for (size_t end; (end = all.find('\n', position)) != std::string::npos;
             position = end + 1) {
            std::istringstream line(all.substr(position, end - position));
            TLoggedStep step;
            line >> step.phase >> step.kind >> step.id >> step.sequence >> step.length;
            steps.push_back(step);
        }
        logOffset_ = all.size();
        return steps;
    }

    // The table files before a round, to go back to when a round left damage that only repair
    // could clear, so the next rounds start from a sound table.
    void TakeSnapshot() {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            snapshot_[extension] = ReadFileBytes(dir_ / (std::string("shared") + extension));
        }
        snapshotModel_ = model_;
    }
    void RestoreSnapshot() {
        for (const auto& [extension, bytes] : snapshot_) {
            std::ofstream out(dir_ / ("shared" + extension), std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        model_ = snapshotModel_;
    }

    os::ScratchDirectory dir_;
    std::map<std::string, std::vector<uint8_t>> snapshot_;
    TRecords snapshotModel_;
    std::string logPath_;
    size_t logOffset_ = 0;
    TRecords model_;  // what the table must hold
    int64_t nextSequence_ = 0;
};

// What a round found, beyond the records the model demands: nothing; only leftovers that
// harm no record; the index one step away from the interrupted record; an edited record whose
// slot the kill tore at a page boundary (each value whole, some old, some new); or damage.
enum class TRoundOutcome { Clean, Leftovers, IndexStep, TornSlot, Repaired, Fault };

// The number after `before` in `problem`, if it has it.
std::optional<long> NumberAfter(const std::string& problem, const char* before) {
    const size_t at = problem.find(before);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::atol(problem.c_str() + at + std::strlen(before));
}

// Two numbers after `before` and `between` in `problem`, if it has them.
std::optional<std::pair<long, long>> TwoNumbers(const std::string& problem, const char* before,
                                                const char* between) {
    size_t at = problem.find(before);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    at += std::strlen(before);
    size_t mid = problem.find(between, at);
    if (mid == std::string::npos) {
        return std::nullopt;
    }
    const long first = std::atol(problem.c_str() + at);
    const long second = std::atol(problem.c_str() + mid + std::strlen(between));
    return std::make_pair(first, second);
}

// A verify line about space no record uses: blocks no record names (a write cut short between
// its new blocks and the record that names them, or between a record and the freeing of its
// old blocks) or a deleted slot not yet on the free-record chain. Repair reclaims both.
bool IsLeftover(const std::string& problem) {
    // New BLOB blocks written at the end of the .BLB before the header that counts them: the
    // next block appended there writes over them.
    auto size = NumberAfter(problem, "BLOB file: the file has ");
    auto counted = NumberAfter(problem, " blocks make ");
    const bool uncountedBlocks = size && counted && *size > *counted;
    // An append cut short between its new slot (still deleted) and the header that counts it:
    // the open accepts that one slot and the next append takes it again.
    const bool unfinishedAppendSlot =
        problem.find("the header's next record number") != std::string::npos &&
        problem.find("record slots, the file holds") != std::string::npos;
    return unfinishedAppendSlot || uncountedBlocks ||
           problem.find("orphan chain of BLOB identifier") != std::string::npos ||
           (problem.find("deleted slot") != std::string::npos &&
            problem.find("is not on the free-record chain") != std::string::npos);
}

// Which of a record's values are old, new or neither, for the report of a mixture.
std::string Mixture(const std::pair<std::string, std::string>& stored,
                    const std::pair<std::string, std::string>& old,
                    const std::pair<std::string, std::string>& next) {
    auto which = [](const std::string& value, const std::string& before, const std::string& after) {
        const std::string shown =
            value.substr(0, 24) + "..., " + std::to_string(value.size()) + " bytes";
        return value == before ? "old" : value == after ? "new" : "neither: " + shown;
    };
    return "title " + which(stored.first, old.first, next.first) + ", memo " +
           which(stored.second, old.second, next.second);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The .DAT and the .IDX are written one after the other, so a kill between them leaves the
// index exactly one key (or the header's count exactly one record) away from the record the
// interrupted operation was writing: an extra key, never a missing one, and nothing else.
bool IsIndexStep(const std::string& problem) {
    auto keys = TwoNumbers(problem, ": holds ", " keys, the records call for ");
    auto count = TwoNumbers(problem, "the header counts ", " active records, the data file holds ");
    // A slot that has just turned deleted whose "Sys Deleted" entry still says active.
    const bool deletedEntry = Contains(problem, "\"Sys Deleted\": no key for record") &&
                              problem.size() >= 9 &&
                              problem.compare(problem.size() - 9, 9, ", deleted") == 0;
    // An append killed after the header but before its keys leaves its new slot still deleted
    // and without a "Sys Deleted" entry (reported with the line above): one key short there.
    const bool unfinishedAppend =
        keys && Contains(problem, "\"Sys Deleted\"") && keys->first + 1 == keys->second;
    // That extra key itself, named: it leads to the slot the operation deleted or was still
    // filling, or to the record an edit gave another key.
    const bool extraKeyNamed = Contains(problem, ": a key leads to record ") &&
                               (Contains(problem, ", which is deleted") ||
                                Contains(problem, ", whose values make another key"));
    return (keys && keys->first == keys->second + 1) || unfinishedAppend ||
           (count && std::labs(count->first - count->second) == 1) || deletedEntry || extraKeyNamed;
}

TEST_F(WriterCrashTest, EveryReturnedChangeSurvivesAKilledWriter) {
    const int rounds = EnvironmentCount("KESTRIO_CRASH_ROUNDS", 300);
    std::mt19937 random(20240601);
    std::map<char, int> interrupted;   // kind -> rounds that killed it mid-operation
    std::map<std::string, int> cases;  // what rounds found, by case
    std::vector<std::string> faults;
    for (int round = 0; round < rounds; ++round) {
        TakeSnapshot();
        const uint32_t seed = static_cast<uint32_t>(random());
        const int delayMicros = static_cast<int>(random() % 12000);
        {
            os::TestProcess child(
                [&](os::TestProcess& process) { return RunWriter(process, seed); });
            ASSERT_TRUE(child.Await()) << "round " << round << ": the writer did not start";
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
            // The destructor kills and reaps it.
        }

        std::optional<TLoggedStep> open;  // begun, not returned
        for (const TLoggedStep& step : NewSteps()) {
            nextSequence_ = std::max(nextSequence_, step.sequence);
            if (step.phase == 'B') {
                open = step;
                continue;
            }
            open.reset();
            if (step.kind == 'D') {
                model_.erase(step.id);
            } else {
                model_[step.id] = {TitleOf(step.sequence), CrashMemo(step.sequence, step.length)};
            }
        }
        const char kind = open ? open->kind : '-';
        if (open) {
            ++interrupted[kind];
        }
        const std::string where =
            "round " + std::to_string(round) + " (interrupted " + std::string(1, kind) + "): ";

        TRoundOutcome outcome = TRoundOutcome::Clean;
        std::string finding;
        TRecords stored;
        try {
            TCrashTableUser reader(dir_.Path(), "shared");
            stored = reader.ReadAll();
        } catch (const EVAROZIEngineError& error) {
            outcome = TRoundOutcome::Fault;
            finding = std::string(1, kind) + ": " + error.what();
        }
        if (outcome == TRoundOutcome::Clean && open) {
            const std::pair<std::string, std::string> next = {
                TitleOf(open->sequence), CrashMemo(open->sequence, open->length)};
            if (kind == 'A') {
                for (const auto& [id, values] : stored) {
                    if (!model_.count(id)) {
                        if (values != next) {
                            outcome = TRoundOutcome::Fault;
                            finding = "A: the new record holds neither nothing nor its values";
                        }
                        model_[id] = values;
                    }
                }
            } else if (auto it = stored.find(open->id); it == stored.end()) {
                if (kind != 'D') {
                    outcome = TRoundOutcome::Fault;
                    finding = "M: the edited record is gone";
                }
                model_.erase(open->id);
            } else {
                const std::pair<std::string, std::string>& before = model_[open->id];
                // A kill can cut the slot's one write where it crosses a page of the .DAT:
                // then the title is one version and the memo reference the other, each whole.
                const bool torn =
                    kind == 'M' &&
                    (it->second.first == before.first || it->second.first == next.first) &&
                    (it->second.second == before.second || it->second.second == next.second);
                if (it->second != before && it->second != next && torn) {
                    outcome = TRoundOutcome::TornSlot;
                    finding = "M: the edited record's slot was torn (" +
                              Mixture(it->second, before, next) + ")";
                } else if (it->second != before && !(kind == 'M' && it->second == next)) {
                    outcome = TRoundOutcome::Fault;
                    finding = std::string(1, kind) +
                              ": the record holds a mixture of old and new (" +
                              Mixture(it->second, model_[open->id], next) + ")";
                }
                model_[open->id] = it->second;
            }
        }
        const bool readable = outcome != TRoundOutcome::Fault;
        if (readable) {
            // Every record the interrupted operation was not touching, exactly as returned.
            if (stored.size() != model_.size()) {
                outcome = TRoundOutcome::Fault;
                finding = "records counted " + std::to_string(stored.size()) + ", expected " +
                          std::to_string(model_.size());
            }
            for (const auto& [id, values] : model_) {
                auto it = stored.find(id);
                if (it == stored.end() || it->second != values) {
                    outcome = TRoundOutcome::Fault;
                    finding = "record " + std::to_string(id) + " lost or changed";
                }
            }
        }
        bool verifyFoundIt = false;
        if (outcome == TRoundOutcome::Clean || outcome == TRoundOutcome::TornSlot) {
            verifyFoundIt = true;
            tools::TVerifyReport report = tools::VerifyTable(dir_.Path(), "shared", {});
            for (const std::string& problem : report.Problems()) {
                TRoundOutcome found = TRoundOutcome::Fault;
                if (open && IsLeftover(problem)) {
                    found = TRoundOutcome::Leftovers;
                } else if (open && IsIndexStep(problem)) {
                    found = TRoundOutcome::IndexStep;
                }
                // The worst finding of the round is the one it is counted under.
                if (found >= outcome) {
                    outcome = found;
                    finding = std::string(1, kind) + ": " + problem;
                }
            }
        }
        if (outcome == TRoundOutcome::Fault && verifyFoundIt) {
            // Damage verify reports must be what repair mends: afterwards verify is clean and
            // every record the interrupted operation was not touching is there as returned.
            tools::TRepairResult repaired = tools::RepairTable(dir_.Path(), "shared", {});
            TRecords after;
            try {
                TCrashTableUser reader(dir_.Path(), "shared");
                after = reader.ReadAll();
            } catch (const EVAROZIEngineError& error) {
                finding += "; after repair: " + std::string(error.what());
            }
            bool othersKept = repaired.after.Clean();
            for (const auto& [id, values] : snapshotModel_) {
                if (open && id == open->id) {
                    continue;
                }
                auto it = after.find(id);
                othersKept = othersKept && it != after.end() && it->second == values;
            }
            if (othersKept) {
                outcome = TRoundOutcome::Repaired;
            }
        }
        if (outcome != TRoundOutcome::Clean) {
            // Numbers in the finding differ from round to round; the case is the text without.
            std::string key;
            for (char c : finding) {
                if (!std::isdigit(static_cast<unsigned char>(c))) {
                    key += c;
                }
            }
            static const char* const kOutcomeNames[] = {
                "", "leftovers, ", "index one step off, ", "torn slot, ", "repaired, ", "damage, "};
            ++cases[kOutcomeNames[static_cast<int>(outcome)] + key];
            if (outcome == TRoundOutcome::Fault) {
                faults.push_back(where + finding);
            }
            // The next round starts from a table without them.
            RestoreSnapshot();
        }
    }
    for (const auto& [finding, count] : cases) {
        std::cout << count << "x " << finding << "\n";
    }
    std::cout << "interrupted appends " << interrupted['A'] << ", edits " << interrupted['M']
              << ", deletes " << interrupted['D'] << " of " << rounds << " rounds\n";
    for (const std::string& fault : faults) {
        ADD_FAILURE() << fault;
    }
    // The rounds must have killed the writer inside operations, or the test did not test what
    // it says.
    EXPECT_GT(interrupted['A'] + interrupted['M'] + interrupted['D'], rounds / 2);
}

}  // namespace
}  // namespace kestrio::engine
