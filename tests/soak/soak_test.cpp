// The many-writers soak on the program's own tables, in both change-detection modes (the
// program's own, without strict detection, first): eight forked processes spend a while
// (KESTRIO_SOAK_SECONDS, 60 by default) adding topics to `tree` and appending, re-titling,
// rewriting and deleting RVF articles in `main`, all through the table component, as running
// copies of the program do on a shared data directory. Afterwards every table verifies clean
// and the articles are exactly what the processes last wrote: each article is only ever changed
// by the process that created it, and every change carries a version in its title, so an update
// that went missing shows as an old version or old content.
//
// Each child logs an operation to its own side file once the operation has returned; the parent
// rebuilds the expected tables from those logs. Lock waits that run out (10258, 10249) are
// retried and counted, so a slow machine shows up as retries, not as a failed run.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/application_schema.h"
#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "engine/session_list.h"
#include "engine/storage/engine_error.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/os/scratch_directory.h"
#include "platform/os/test_process.h"
#include "tools/init_data.h"
#include "tools/table_verify.h"

namespace kestrio {
namespace {

using dataset::TVariant;
using engine::TVAROZITable;

constexpr char kArticlePassword[] = "soak-articles";
constexpr char kOperatorPassword[] = "soak-operators";
constexpr int kProcesses = 8;
// Attempts of one operation before a lock that never comes free counts as a failure.
constexpr int kMaxAttempts = 200;

// Gives every process its own block of a million IDs: topic 5 of process 0 is 1000005, topic 0 of
// process 7 is 8000000. Writers cannot collide while a process adds fewer than a million topics,
// and 0 stays free to mean "no parent".
int TopicId(int process, int topic) {
    return (process + 1) * 1000000 + topic;
}

std::string TopicName(int process, int topic) {
    return "话题 c" + std::to_string(process) + " t" + std::to_string(topic);
}

std::string ArticleTitle(int process, int article, int version) {
    return "文章 c" + std::to_string(process) + " k" + std::to_string(article) + " v" +
           std::to_string(version);
}

// Turns each char into one UTF-16 unit, which is right for ASCII only. The callers pass nothing
// but digits from std::to_string; UTF-8 Chinese text would come out garbled.
std::u16string Widen(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// The RVF stream of an article's content at a version: a few paragraphs of Chinese text whose
// length varies from a fraction of a BLOB block to several blocks.
std::string ArticleContent(int process, int article, int version) {
    // Built once per process and kept, because the document data holds only a raw pointer to the
    // sheet.
    static const std::unique_ptr<doc::TRVStyle> sheet = doc::CreateArticleStyleSheet();
    doc::TCustomRVData data;
    data.OwnSettings().Style = sheet.get();
    data.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
    data.OwnSettings().Options = doc::rvoTagsArePChars;
    // The seed comes from the arguments alone, so the writer, its later read-back and the parent
    // process all generate the same text without storing it. Process 1, article 2, version 3 gives
    // 1000003 + 15838 + 3 = 1015844. Adding, removing or reordering a draw below changes the
    // content for everyone alike.
    std::mt19937 random(static_cast<uint32_t>(process * 1000003 + article * 7919 + version));
    // Gives 1 to 5 paragraphs. The plain remainder is used because mt19937's output is fixed by
    // the standard, while that of the library's distributions is not.
    const int paragraphs = 1 + static_cast<int>(random() % 5);
    for (int p = 0; p < paragraphs; ++p) {
        std::u16string text = u"第" + Widen(std::to_string(version)) + u"版 c" +
                              Widen(std::to_string(process)) + u" k" +
                              Widen(std::to_string(article)) + u" ";
        // Between 0 and 399 repeats of a two-character word, so a paragraph may be just its prefix
        // or carry 798 more characters.
        const int words = static_cast<int>(random() % 400);
        for (int w = 0; w < words; ++w)
            text += u"内容";
        data.AddTextW(0, 0, data.EmptyTag(), text);
    }
    std::string stream;
    if (!data.WriteRVF(stream, false, nullptr, nullptr, doc::clWindow))
        throw std::runtime_error("RVF write failed");
    return stream;
}

dataset::TBytes Bytes(const std::string& text) {
    return dataset::TBytes(text.begin(), text.end());
}

// One article as its owner last left it.
struct TArticleState {
    int process = 0;
    int article = 0;  // the owner's own sequence number
    int version = 0;
    // The version at which the content was last rewritten. It lags behind `version` after edits
    // that change only the title or topic: version 3 with contentVersion 1 means the title says v3
    // over the text of version 1.
    int contentVersion = 0;
    int topic = 0;
};

struct TChildCounts {
    long operations = 0;
    long retries = 0;
};

// Runs an operation, retrying it while another process holds the lock it waits for.
template <typename Operation>
void WithLockRetries(Operation operation, TVAROZITable& table, long& retries) {
    // The operation is run again from its beginning, so it must be repeatable: random choices and
    // sequence numbers are settled by the callers before they come here. The 200th failure in a
    // row is passed on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            operation();
            return;
        } catch (const engine::EVAROZIEngineError& error) {
            // Only the two lock errors are worth waiting for. Any other engine error is rethrown
            // at once, with its type kept.
            if ((error.EngineCode != engine::VAROZI_RECLOCKFAILED &&
                 error.EngineCode != engine::VAROZI_LOCKTIMEOUT) ||
                attempt >= kMaxAttempts)
                throw;
            // A lock error may leave the table with a half-made record. Cancelling drops it, so
            // that the next attempt starts with its own Append or Edit and not on top of the old
            // one.
            if (table.State() == dataset::dsEdit || table.State() == dataset::dsInsert)
                table.Cancel();
            ++retries;
            // Pauses between 1 and 7 ms, varying with the attempt: 2 ms after the first, 7 ms
            // after the sixth, 1 ms after the seventh.
            std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt % 7));
        }
    }
}

// One writer process. Returns 0, or the number of the check that failed.
int RunSoakProcess(const std::string& directory, int process, int seconds, bool strict,
                   const std::string& logPath, const std::string& countsPath) {
    // The detection mode and the password are set on the session before either table is opened
    // through it.
    engine::TVAROZISession& session = engine::DefaultVAROZISession();
    session.SetStrictChangeDetection(strict);
    session.AddTablePassword(kArticlePassword);
    TVAROZITable tree;
    tree.SetDatabaseName(directory);
    tree.SetTableName(app::kTreeTable);
    tree.Open();
    TVAROZITable main;
    main.SetDatabaseName(directory);
    main.SetTableName(app::kMainTable);
    main.Open();

    std::ofstream log(logPath);
    // The process id makes the sequence of operations differ from run to run. The check does not
    // need it to be repeatable, since the parent works from the logs and not from this seed.
    std::mt19937 random(static_cast<uint32_t>(process * 104729 + ::getpid()));
    // Sequence numbers of the topics added so far, 0 upwards without gaps, so the size is also the
    // next number.
    std::vector<int> topics;
    // This process's own articles that it has not deleted, under the IDs read back from the table.
    // It is what edits, read-backs and deletions choose from.
    std::map<int, TArticleState> live;  // by ID
    int nextArticle = 0;
    TChildCounts counts;

    // Must not be called while `live` is empty, as the remainder would divide by zero. The
    // branches that use it are reached only with at least four articles. It returns a reference
    // into the map, through which the edit branch stores the new state.
    auto pickLive = [&]() -> std::pair<const int, TArticleState>& {
        auto it = live.begin();
        std::advance(it, static_cast<long>(random() % live.size()));
        return *it;
    };
    auto findArticle = [&](int id) { return main.FindKey({TVariant(id)}); };

    // The time is looked at only between operations, so one that is busy retrying may run past the
    // deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // Once there is a topic and there are four articles, the shares are 6% new topics, 39% new
        // articles, 35% edits, 10% read-backs and 10% deletions. Before that, the first two
        // branches take over whatever was drawn.
        const int kind = static_cast<int>(random() % 100);
        if (topics.empty() || kind < 6) {
            const int topic = static_cast<int>(topics.size());
            // The first topic gets parent 0 and each later one hangs under the one before it, so a
            // process builds a single chain. The number joins `topics` only after the post, so a
            // retry uses the same ID and parent.
            WithLockRetries(
                [&] {
                    tree.Append();
                    tree.FieldByName(app::kTreeId)->SetAsInteger(TopicId(process, topic));
                    tree.FieldByName(app::kTreeParent)
                        ->SetAsInteger(topics.empty() ? 0 : TopicId(process, topics.back()));
                    tree.FieldByName(app::kTreeName)->SetAsString(TopicName(process, topic));
                    tree.Post();
                },
                tree, counts.retries);
            topics.push_back(topic);
            // Written after the operation has returned, and flushed by std::endl, so the log holds
            // no topic that was not posted.
            log << "topic " << TopicId(process, topic) << ' ' << topic << std::endl;
        } else if (live.size() < 4 || kind < 45) {
            // The article number and topic are drawn outside the lambda, so a retry appends the
            // same article again instead of using up another number.
            TArticleState state{process, nextArticle++, 0, 0,
                                TopicId(process, topics[random() % topics.size()])};
            int id = 0;
            WithLockRetries(
                [&] {
                    main.Append();
                    main.FieldByName(app::kMainTitle)
                        ->SetAsString(ArticleTitle(process, state.article, 0));
                    main.FieldByName(app::kMainContent)
                        ->SetAsBytes(Bytes(ArticleContent(process, state.article, 0)));
                    main.FieldByName(app::kMainTopic)->SetAsInteger(state.topic);
                    main.Post();
                    // The code sets no ID itself; it takes the one the record has after posting.
                    // That is right only if the table still stands on that record, which the title
                    // check below confirms before the ID is used.
                    id = main.FieldByName(app::kMainId)->AsInteger();
                },
                main, counts.retries);
            if (main.FieldByName(app::kMainTitle)->AsString() !=
                ArticleTitle(process, state.article, 0))
                return 1;  // the posted record is not the current one
            live[id] = state;
            log << "append " << id << ' ' << state.article << ' ' << state.topic << std::endl;
        } else if (kind < 80) {
            // `state` refers to the entry in `live`, so assigning to it later updates the map.
            auto& [liveId, state] = pickLive();
            const int id = liveId;  // a lambda may not capture a structured binding
            // The edit is prepared on a copy. `live` keeps describing the stored record until the
            // post has succeeded, and every retry writes the same values.
            TArticleState next = state;
            ++next.version;
            // About half the edits leave the content alone. From version 4, such an edit gives
            // version 5 with the old contentVersion, and later checks then expect the old text
            // under the new title.
            const bool rewriteContent = random() % 2 == 0;
            if (rewriteContent)
                next.contentVersion = next.version;
            if (random() % 4 == 0)
                next.topic = TopicId(process, topics[random() % topics.size()]);
            bool found = true;
            WithLockRetries(
                [&] {
                    // A missing article is no lock error: the lambda returns normally, which ends
                    // the retries, and the flag reports it as check 2.
                    found = findArticle(id);
                    if (!found)
                        return;
                    main.Edit();
                    main.FieldByName(app::kMainTitle)
                        ->SetAsString(ArticleTitle(process, next.article, next.version));
                    // When this is skipped, the content field is not assigned at all, so the run
                    // also checks that posting the other fields keeps the stored content.
                    if (rewriteContent)
                        main.FieldByName(app::kMainContent)
                            ->SetAsBytes(
                                Bytes(ArticleContent(process, next.article, next.version)));
                    main.FieldByName(app::kMainTopic)->SetAsInteger(next.topic);
                    main.Post();
                },
                main, counts.retries);
            if (!found)
                return 2;  // an article of this process disappeared
            // Done only after the post, together with the log line, so memory, log and table agree
            // again before the next operation.
            state = next;
            log << "edit " << id << ' ' << next.version << ' ' << next.contentVersion << ' '
                << next.topic << std::endl;
        } else if (kind < 90) {
            // Reading back: the article must show this process's last version right now.
            auto& [liveId, state] = pickLive();
            const int id = liveId;  // a lambda may not capture a structured binding
            std::string title, content;
            WithLockRetries(
                [&] {
                    // Cleared on every attempt, so an article that cannot be found leaves an empty
                    // title and fails as check 3, just as an outdated title does. Check 4 means
                    // the title was right but the content was not.
                    title.clear();
                    if (!findArticle(id))
                        return;
                    title = main.FieldByName(app::kMainTitle)->AsString();
                    const dataset::TBytes bytes = main.FieldByName(app::kMainContent)->AsBytes();
                    content.assign(bytes.begin(), bytes.end());
                },
                main, counts.retries);
            if (title != ArticleTitle(process, state.article, state.version))
                return 3;
            if (content != ArticleContent(process, state.article, state.contentVersion))
                return 4;
        } else {
            // Deletion needs six articles and so leaves at least five, enough for the branches
            // that pick one. Skipping here draws again and does not count as an operation.
            if (live.size() < 6) {
                continue;
            }
            // The ID is copied because the map entry it comes from is erased below.
            const int id = pickLive().first;
            bool found = true;
            WithLockRetries(
                [&] {
                    found = findArticle(id);
                    if (found)
                        main.Delete();
                },
                main, counts.retries);
            if (!found)
                return 5;
            live.erase(id);
            log << "delete " << id << std::endl;
        }
        ++counts.operations;
    }
    main.Close();
    tree.Close();
    // The temporary stream is closed at the end of the statement, so the counts are written out
    // before the process returns.
    std::ofstream(countsPath) << counts.operations << ' ' << counts.retries << '\n';
    // A stream keeps its failed state, so one log line that could not be written turns the whole
    // run into check 6 instead of giving the parent an incomplete log.
    return log.good() ? 0 : 6;
}

class SoakTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        ::signal(SIGPIPE, SIG_IGN);
        // The tables are created here, in the parent, before any writer starts, so the writers
        // only have to open them.
        tools::TInitDataRequest request;
        request.directory = dir_.Path();
        request.managerPassword = "soak-manager";
        request.articlePassword = kArticlePassword;
        request.operatorPassword = kOperatorPassword;
        tools::InitData(request);
    }
    // Both parameter runs share the default session of this process. It is shut down before `dir_`
    // is destroyed, and the next run sets up its own directory.
    void TearDown() override { engine::DefaultVAROZISession().SetActive(false); }

    // A file per kind and process, such as log-3.txt, so that no two writers share one.
    std::string Path(const std::string& kind, int process) const {
        return dir_ / (kind + "-" + std::to_string(process) + ".txt");
    }
    std::function<int(os::TestProcess&)> Child(int process, int seconds) {
        return [this, process, seconds](os::TestProcess&) {
            // An exception's text would be lost with the child, so it is left in a file for the
            // parent. The code 99 sets it apart from the numbered checks 1 to 6.
            try {
                return RunSoakProcess(dir_.Path(), process, seconds, GetParam(),
                                      Path("log", process), Path("counts", process));
            } catch (const std::exception& error) {
                std::ofstream(Path("error", process)) << error.what();
                return 99;
            }
        };
    }
    // Gives an empty string when the child left no error file, as when it ended with the number of
    // a failed check.
    std::string ChildError(int process) const {
        std::ifstream in(Path("error", process));
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    os::ScratchDirectory dir_;
};

TEST_P(SoakTest, EightWritersOnTheApplicationTablesLoseNoUpdate) {
    const int seconds = os::EnvironmentCount("KESTRIO_SOAK_SECONDS", 60);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<os::TestProcess>> children;
    // All the children are created before the first is waited for; waiting inside this loop would
    // run the writers one after another.
    for (int p = 0; p < kProcesses; ++p)
        children.push_back(std::make_unique<os::TestProcess>(Child(p, seconds)));
    for (int p = 0; p < kProcesses; ++p)
        ASSERT_EQ(children[p]->Wait(), 0) << "process " << p << ": " << ChildError(p);
    // Includes starting the children and waiting for the last one, so the rate printed at the end
    // is slightly below what the writers reached.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // What the logs say the tables must hold.
    std::map<int, TArticleState> expectedArticles;
    std::map<int, std::string> expectedTopics;
    std::vector<int> deleted;
    long operations = 0, retries = 0;
    // Reading the logs one process after another, not in order of time, is enough: all changes to
    // an article stand in its creator's log, in the order they were made.
    for (int p = 0; p < kProcesses; ++p) {
        std::ifstream counts(Path("counts", p));
        long ops = 0, waits = 0;
        ASSERT_TRUE(counts >> ops >> waits) << "process " << p << " left no counts";
        operations += ops;
        retries += waits;
        std::ifstream log(Path("log", p));
        std::string op;
        // A log of "append 12 0 1000000" and then "edit 12 1 0 1000003" from process 0 ends as
        // article 12 with title version 1, the content of version 0 and topic 1000003.
        while (log >> op) {
            int id = 0;
            log >> id;
            if (op == "topic") {
                int topic = 0;
                log >> topic;
                expectedTopics[id] = TopicName(p, topic);
            } else if (op == "append") {
                TArticleState state;
                state.process = p;
                log >> state.article >> state.topic;
                // emplace refuses an ID that is already present, which shows two live articles
                // being given the same one.
                EXPECT_TRUE(expectedArticles.emplace(id, state).second)
                    << "article id " << id << " given out twice";
            } else if (op == "edit") {
                // Checked before the map is indexed, because operator[] would quietly add an empty
                // article under an unknown ID.
                ASSERT_EQ(expectedArticles.count(id), 1u) << "edit of unknown article " << id;
                TArticleState& state = expectedArticles[id];
                EXPECT_EQ(state.process, p) << "article " << id << " changed by another process";
                // The log gives the values after the edit, not differences, so the last line for
                // an article wins.
                log >> state.version >> state.contentVersion >> state.topic;
            } else if (op == "delete") {
                EXPECT_EQ(expectedArticles.erase(id), 1u) << "delete of unknown article " << id;
                // Kept so that the end of the test can look these IDs up and see that they are
                // still gone.
                deleted.push_back(id);
            } else {
                FAIL() << "unreadable log line in process " << p << ": " << op;
            }
        }
    }
    // With nothing left or nothing deleted, the comparisons below would prove little, and the
    // first expected article is needed further down.
    ASSERT_FALSE(expectedArticles.empty());
    ASSERT_FALSE(deleted.empty());

    for (const app::TSchemaTable& table : app::ApplicationTables()) {
        const std::string password = table.database == app::TApplicationDatabase::Articles
                                         ? kArticlePassword
                                         : kOperatorPassword;
        tools::TVerifyReport report = tools::VerifyTable(dir_.Path(), table.name, {password});
        EXPECT_EQ(report.Problems(), std::vector<std::string>()) << table.name;
        // An empty coverage would mean the verifier looked at nothing, and then an empty problem
        // list would say nothing either.
        EXPECT_FALSE(report.Coverage().empty()) << table.name;
    }

    // The writers added the password to the sessions of their own processes, so the parent adds it
    // to its own before opening the tables.
    engine::DefaultVAROZISession().AddTablePassword(kArticlePassword);
    TVAROZITable tree;
    tree.SetDatabaseName(dir_.Path());
    tree.SetTableName(app::kTreeTable);
    tree.Open();
    std::map<int, std::string> foundTopics;
    for (tree.First(); !tree.Eof(); tree.Next())
        foundTopics[tree.FieldByName(app::kTreeId)->AsInteger()] =
            tree.FieldByName(app::kTreeName)->AsString();
    // Comparing whole maps shows missing, extra and wrongly named topics at once.
    EXPECT_EQ(foundTopics, expectedTopics);

    TVAROZITable main;
    main.SetDatabaseName(dir_.Path());
    main.SetTableName(app::kMainTable);
    main.Open();
    int found = 0;
    for (main.First(); !main.Eof(); main.Next()) {
        const int id = main.FieldByName(app::kMainId)->AsInteger();
        // Counted before the lookup, so that unexpected records count too.
        ++found;
        auto it = expectedArticles.find(id);
        if (it == expectedArticles.end()) {
            ADD_FAILURE() << "article " << id << " is in the table but was deleted or never added";
            continue;
        }
        const TArticleState& state = it->second;
        EXPECT_EQ(main.FieldByName(app::kMainTitle)->AsString(),
                  ArticleTitle(state.process, state.article, state.version))
            << "article " << id;
        EXPECT_EQ(main.FieldByName(app::kMainContent)->AsBytes(),
                  Bytes(ArticleContent(state.process, state.article, state.contentVersion)))
            << "content of article " << id;
        EXPECT_EQ(main.FieldByName(app::kMainTopic)->AsInteger(), state.topic)
            << "topic of article " << id;
    }
    // The loop only sees records that exist, so a lost article shows up here: with ten expected
    // and nine stored, all nine may match and yet the count differs.
    EXPECT_EQ(found, static_cast<int>(expectedArticles.size()));
    // Asks by key, where the loop above walked through the records, so a deleted article that only
    // a key search can still reach is noticed too.
    for (int id : deleted)
        EXPECT_FALSE(main.FindKey({TVariant(id)})) << "deleted article " << id << " is back";

    // The stored content reads back as a document.
    ASSERT_TRUE(main.FindKey({TVariant(expectedArticles.begin()->first)}));
    const dataset::TBytes stored = main.FieldByName(app::kMainContent)->AsBytes();
    auto sheet = doc::CreateArticleStyleSheet();
    doc::TCustomRVData document;
    // The same settings as when the content was written in ArticleContent.
    document.OwnSettings().Style = sheet.get();
    document.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
    document.OwnSettings().Options = doc::rvoTagsArePChars;
    // The view does not copy the bytes, so `stored` has to stay alive during the read.
    ASSERT_TRUE(document.ReadRVF(
        std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()), nullptr,
        nullptr, nullptr));
    ASSERT_GT(document.ItemCount(), 0);
    // Every generated paragraph begins with this character, whatever its version, so the check
    // needs no version number.
    EXPECT_EQ(document.GetItemTextW(0).substr(0, 1), u"第");
    main.Close();
    tree.Close();

    const double perSecond = static_cast<double>(operations) / elapsed;
    std::cout << "soak: " << kProcesses << " processes, " << seconds << " s, " << operations
              << " operations (" << static_cast<long>(perSecond) << " ops/s), " << retries
              << " lock retries, " << expectedTopics.size() << " topics, "
              << expectedArticles.size() << " articles live, " << deleted.size() << " deleted\n";
    RecordProperty("operations_per_second", static_cast<int>(perSecond));
    RecordProperty("lock_retries", static_cast<int>(retries));
}

// The tests run in the order of the values, so the mode without strict detection comes first.
INSTANTIATE_TEST_SUITE_P(ChangeDetection, SoakTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "StrictChangeDetection" : "ProgramMode";
                         });

}  // namespace
}  // namespace kestrio
