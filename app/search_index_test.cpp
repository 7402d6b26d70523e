// The search index on real tables against a brute-force scan of the articles' plain texts:
// after a build, with changed articles (this copy's own and another's) not yet merged, after
// a merge, and as seen by a second session and a second process.
#include "app/search_index.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>

#include "app/app_settings.h"
#include "app/search_tokens.h"
#include "document/default_style_sheet.h"
#include "document/plain_text.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "document/rv_table.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/record_writer.h"
#include "engine/storage/table_files.h"
#include "platform/text/code_page.h"

namespace kestrio::app {
namespace {

constexpr char kPassword[] = "search-test";

// An article's content: paragraphs, then optionally a table whose second cell holds a table.
struct TContent {
    std::vector<std::u16string> paragraphs;
    std::vector<std::u16string> cells;        // the outer table's first row
    std::vector<std::u16string> nestedCells;  // a table inside its last cell
};

std::string WriteRvf(const TContent& content) {
    std::unique_ptr<doc::TRVStyle> style = doc::CreateArticleStyleSheet();
    doc::TCustomRVData data;
    data.OwnSettings().Style = style.get();
    data.OwnSettings().Options = doc::rvoTagsArePChars;
    data.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
    for (const std::u16string& paragraph : content.paragraphs) {
        data.AddTextW(0, 0, data.EmptyTag(), paragraph);
    }
    if (!content.cells.empty()) {
        const int columns = static_cast<int>(content.cells.size());
        auto table = std::make_unique<doc::TRVTableItemInfo>(&data, 1, columns);
        for (int c = 0; c < columns; ++c) {
            table->Cells(0, c)->AddTextW(0, 0, data.EmptyTag(), content.cells[c]);
        }
        if (!content.nestedCells.empty()) {
            doc::TCustomRVData* host = table->Cells(0, columns - 1);
            auto nested = std::make_unique<doc::TRVTableItemInfo>(
                host, static_cast<int>(content.nestedCells.size()), 1);
            for (size_t r = 0; r < content.nestedCells.size(); ++r) {
                nested->Cells(static_cast<int>(r), 0)
                    ->AddTextW(0, 0, data.EmptyTag(), content.nestedCells[r]);
            }
            host->AddItem("", std::move(nested));
        }
        data.AddItem("", std::move(table));
    }
    std::string rvf;
    doc::TRVLayoutInfo layout;
    EXPECT_TRUE(data.WriteRVF(rvf, false, &layout, nullptr, doc::clWhite));
    return rvf;
}

// ---- The brute-force scan ----

// The query's groups as token sequences: bare words alone, runs of joined CJK characters,
// quoted phrases whole.
std::vector<std::vector<TSearchToken>> BruteGroups(std::u16string query) {
    std::vector<std::vector<TSearchToken>> groups;
    bool quoted = false;
    size_t at = 0;
    while (at <= query.size()) {
        size_t quote = std::min(query.find(u'"', at), query.size());
        std::vector<TSearchToken> tokens = TokenizeForSearch(query.substr(at, quote - at));
        if (quoted && !tokens.empty()) {
            groups.push_back(tokens);
        } else if (!quoted) {
            for (const TSearchToken& token : tokens) {
                if (token.cjk && token.joined && !groups.empty()) {
                    groups.back().push_back(token);
                } else {
                    groups.push_back({token});
                }
            }
        }
        quoted = !quoted;
        at = quote + 1;
    }
    return groups;
}

bool GroupOccursIn(const std::vector<TSearchToken>& group,
                   const std::vector<TSearchToken>& tokens) {
    for (size_t i = 0; i + group.size() <= tokens.size(); ++i) {
        bool all = true;
        for (size_t j = 0; j < group.size() && all; ++j) {
            const TSearchToken& text = tokens[i + j];
            all = text.text == group[j].text && (j == 0 || !group[j].joined || text.joined);
        }
        if (all) {
            return true;
        }
    }
    return false;
}

struct TArticle {
    std::u16string title;
    std::u16string body;  // plain text
};

std::set<int32_t> BruteForce(const std::map<int32_t, TArticle>& articles,
                             const std::u16string& query) {
    const auto groups = BruteGroups(query);
    std::set<int32_t> found;
    if (groups.empty()) {
        return found;
    }
    for (const auto& [id, article] : articles) {
        const auto title = TokenizeForSearch(article.title);
        const auto body = TokenizeForSearch(article.body);
        bool all = true;
        for (const auto& group : groups) {
            all = all && (GroupOccursIn(group, title) || GroupOccursIn(group, body));
        }
        if (all) {
            found.insert(id);
        }
    }
    return found;
}

// ---- The data directory ----

class SearchIndexTest : public ::testing::Test {
  protected:
    void SetUp() override {
        directory_ = std::filesystem::temp_directory_path() /
                     ("kestrio-search-" + std::to_string(::getpid()) + "-" +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(directory_);
        std::filesystem::create_directories(directory_);
        for (const char* table : {kTreeTable, kMainTable}) {
            engine::CreateTableFiles(
                CreateRequestFor(ApplicationTable(table), directory_.string(), kPassword));
        }
        OpenDatabase();
        AddTopics();
    }
    void TearDown() override {
        CloseDatabase();
        std::filesystem::remove_all(directory_);
    }

    void OpenDatabase() {
        session_ = std::make_unique<engine::TDataSession>();
        session_->AddTablePassword(kPassword);
        database_ = session_->OpenDataDirectory("dbkestrio", EngineDirectory(directory_.string()));
        main_ = std::make_unique<engine::TDataCursor>(*database_, kMainTable);
        main_->Open();
        writer_ = std::make_unique<engine::TRecordWriter>(*main_);
    }
    void CloseDatabase() {
        if (session_) {
            writer_.reset();
            main_.reset();
            session_->CloseDataDirectory(database_);
            session_.reset();
        }
    }

    void AddTopics() {
        engine::TDataCursor tree(*database_, kTreeTable);
        tree.Open();
        engine::TRecordWriter writer(tree);
        for (auto [id, parent, name] : {std::tuple{1, -1, "资料"}, std::tuple{2, 1, "周报"}}) {
            std::vector<uint8_t> buffer = tree.NewRecordBuffer();
            writer.CursorInitRecord(buffer.data());
            writer.CursorSetField(tree.FieldNumber(EngineName(kTreeId)), buffer.data(),
                                  int64_t{id});
            writer.CursorSetField(tree.FieldNumber(EngineName(kTreeParent)), buffer.data(),
                                  int64_t{parent});
            writer.CursorSetField(tree.FieldNumber(EngineName(kTreeName)), buffer.data(),
                                  EngineName(name));
            writer.CursorAppendRecord(buffer.data());
        }
    }

    // Writes an article to `main` (a new one when `id` is 0) and to the model; returns its id.
    int32_t Write(int32_t id, const std::u16string& title, const TContent& content) {
        const std::string rvf = WriteRvf(content);
        std::vector<uint8_t> buffer = main_->NewRecordBuffer();
        if (id != 0) {
            EXPECT_TRUE(main_->FindKey({int64_t{id}}));
            writer_->CursorEdit(buffer.data());
        } else {
            writer_->CursorInitRecord(buffer.data());
            writer_->CursorSetField(main_->FieldNumber(EngineName(kMainTopic)), buffer.data(),
                                    int64_t{2});
        }
        writer_->CursorSetField(main_->FieldNumber(EngineName(kMainTitle)), buffer.data(),
                                EngineName(text::Utf16ToUtf8(title)));
        writer_->CursorSetField(main_->FieldNumber(EngineName(kMainContent)), buffer.data(),
                                std::vector<uint8_t>(rvf.begin(), rvf.end()));
        if (id != 0) {
            writer_->CursorModifyRecord(buffer.data());
        } else {
            writer_->CursorAppendRecord(buffer.data());
            id = static_cast<int32_t>(std::get<int64_t>(main_->FieldValue(EngineName(kMainId))));
        }
        model_[id] = {title, doc::StoredArticleAsPlainText(rvf)};
        return id;
    }
    int32_t Append(const std::u16string& title, const TContent& content) {
        return Write(0, title, content);
    }
    // A change of this copy's own, told to the index as the data module tells it.
    template <typename Change>
    static void Own(TSearchIndex& index, Change&& change) {
        index.BeforeArticleChange();
        const int32_t id = change();
        index.ArticleChanged(id);
    }

    // A new title alone, which writes no BLOB.
    void Retitle(int32_t id, const std::u16string& title) {
        ASSERT_TRUE(main_->FindKey({int64_t{id}}));
        std::vector<uint8_t> buffer = main_->NewRecordBuffer();
        writer_->CursorEdit(buffer.data());
        writer_->CursorSetField(main_->FieldNumber(EngineName(kMainTitle)), buffer.data(),
                                EngineName(text::Utf16ToUtf8(title)));
        writer_->CursorModifyRecord(buffer.data());
        model_[id].title = title;
    }

    void Delete(int32_t id) {
        ASSERT_TRUE(main_->FindKey({int64_t{id}}));
        writer_->CursorDeleteRecord();
        model_.erase(id);
    }

    // Every case's hits against the brute force, best first.
    void ExpectAgreement(TSearchIndex& index, const char* when) {
        for (const std::u16string& query : Queries()) {
            const std::vector<TSearchHit> hits = index.Search(query, 100000);
            std::set<int32_t> ids;
            for (size_t i = 0; i < hits.size(); ++i) {
                ids.insert(hits[i].id);
                if (i > 0) {
                    EXPECT_GE(hits[i - 1].score, hits[i].score);
                }
            }
            EXPECT_EQ(ids.size(), hits.size());
            EXPECT_EQ(ids, BruteForce(model_, query)) << when << ": " << text::Utf16ToUtf8(query);
        }
    }

    static std::vector<std::u16string> Queries() {
        return {
            u"中文搜索",      u"搜索",       u"中",           u"文搜",           u"索下",
            u"段首",          u"结尾",       u"秘密词汇",     u"嵌套单元格",     u"格里",
            u"hello",         u"Ｈｅｌｌｏ", u"HELLO world",  u"\"full width\"", u"\"width full\"",
            u"qt 界面",       u"qt界面",     u"2024年",       u"release",        u"uniquetitle",
            u"passing",       u"独有标题词", u"标题 nothing", u"filler",         u"filler 37",
            u"\"filler 37\"", u"编号",       u"第七",         u"missing",        u"",
            u"\"中 文\""};
    }

    void AddCases() {
        Append(u"周报 Weekly",
               {{u"中文搜索在段首出现", u"段中有中文搜索的例子", u"这一段的结尾是中文搜索"}});
        Append(u"换行", {{u"上半句中文", u"搜索下半句"}});
        Append(u"表格",
               {{u"看表格"}, {u"表格里的秘密词汇", u"第二格"}, {u"嵌套单元格", u"nested cell"}});
        Append(u"Mixed", {{u"Qt界面设计2024年版本 release notes"}});
        Append(u"Ｆｕｌｌ", {{u"ＦＵＬＬ ｗｉｄｔｈ Ｈｅｌｌｏ ＷＯＲＬＤ"}});
        Append(u"独有标题词 uniquetitle", {{u"nothing here"}});
    }
    void AddFillers(int count) {
        for (int i = 0; i < count; ++i) {
            Append(u"Filler " + text::Utf8ToUtf16(std::to_string(i)),
                   {{u"filler 编号" + text::Utf8ToUtf16(std::to_string(i % 50)),
                     i % 7 == 0 ? u"第七 hello" : u"其他"}});
        }
    }

    std::filesystem::path directory_;
    std::unique_ptr<engine::TDataSession> session_;
    engine::TDataDirectory* database_ = nullptr;
    std::unique_ptr<engine::TDataCursor> main_;
    std::unique_ptr<engine::TRecordWriter> writer_;
    std::map<int32_t, TArticle> model_;
};

TEST_F(SearchIndexTest, AgreesWithABruteForceScanThroughChangesAndMerges) {
    AddCases();
    AddFillers(2200);  // more than two buckets of ids
    TSearchIndex index(*database_, kPassword);
    EXPECT_FALSE(index.Ready());
    int32_t lastDone = -1;
    EXPECT_TRUE(index.EnsureReady([&](int32_t done, int32_t) { lastDone = done; }));
    EXPECT_EQ(lastDone, 2206);  // the final report: every article
    EXPECT_TRUE(index.Ready());
    EXPECT_FALSE(index.EnsureReady());
    ExpectAgreement(index, "built");
    // The cases the table is about, by name.
    const std::map<std::u16string, std::set<int32_t>> named = {
        {u"中文搜索", {1}},     // at the start, in the middle and at the end of paragraphs
        {u"文搜", {1}},         // not across article 2's paragraph break
        {u"秘密词汇", {3}},     // in a table cell
        {u"嵌套单元格", {3}},   // in a table inside a cell
        {u"qt界面", {4}},       // mixed scripts
        {u"hello world", {5}},  // full-width in the text
        {u"uniquetitle", {6}},  // only in a title
    };
    for (const auto& [query, ids] : named) {
        std::set<int32_t> found;
        for (const TSearchHit& hit : index.Search(query)) {
            found.insert(hit.id);
        }
        EXPECT_EQ(found, ids) << text::Utf16ToUtf8(query);
    }

    // Changes of this copy's own are searched from `main` until merged, with no comparison
    // of every article; so are another program's, found by the comparison.
    const int32_t scans = index.ScanCount();
    Own(index, [&] { return Write(1, u"周报 Weekly", {{u"改过了 hello 中文"}}); });
    Own(index, [&] { return Write(3, u"表格", {{u"没有秘密"}}); });
    ExpectAgreement(index, "changed here");
    EXPECT_EQ(index.ScanCount(), scans);
    const int32_t added = Append(u"New", {{u"新的中文搜索 release"}});
    Delete(4);
    ExpectAgreement(index, "changed elsewhere");
    EXPECT_EQ(index.ScanCount(), scans + 1);
    Delete(added);  // removed before any merge
    Write(1000, u"Filler x", {{u"filler 37 uniquetitle"}});
    Retitle(1001, u"Filler uniquetitle");
    // Two new articles in the slots the deletes freed, the second before ids lower than its.
    Append(u"Reused", {{u"旧位置的中文搜索"}});
    Append(u"Reused", {{u"hello 第七"}});
    // 1, 3, 4, 1000, 1001, the two new ones, and the added one, seen and gone, whose merge
    // has nothing to do.
    EXPECT_EQ(index.ChangedCount(), 8);
    ExpectAgreement(index, "changed");

    // A second session, as another running copy, sees the same.
    {
        engine::TDataSession other;
        other.AddTablePassword(kPassword);
        engine::TDataDirectory* database =
            other.OpenDataDirectory("dbkestrio", EngineDirectory(directory_.string()));
        {
            TSearchIndex otherIndex(*database, kPassword);
            ExpectAgreement(otherIndex, "other copy");
        }
        other.CloseDataDirectory(database);
    }

    EXPECT_TRUE(index.Merge(2));
    EXPECT_EQ(index.ChangedCount(), 6);
    ExpectAgreement(index, "half merged");
    EXPECT_TRUE(index.Merge());
    EXPECT_EQ(index.ChangedCount(), 0);
    ExpectAgreement(index, "merged");

    // Enough changed articles for a post to merge by itself, some of them changed twice.
    int changes = 0;
    for (int32_t id = 10; changes < kSearchPostMergeCount + 10; ++id) {
        if (model_.count(id) == 0) {
            continue;
        }
        ++changes;
        if (id % 9 == 0) {
            Own(index, [&] {
                Delete(id);
                return id;
            });
        } else {
            Own(index, [&] {
                return Write(id, u"Changed",
                             {{u"filler 中文搜索 编号" + text::Utf8ToUtf16(std::to_string(id))}});
            });
        }
        if (id % 100 == 0 && model_.count(id - 1) != 0) {
            Own(index, [&] { return Write(id - 1, u"Twice", {{u"第七 release"}}); });
        }
    }
    EXPECT_LT(index.ChangedCount(), kSearchPostMergeCount);
    ExpectAgreement(index, "merged on its own");
}

std::u16string Numbered(const std::u16string& text, int number) {
    return text + text::Utf8ToUtf16(std::to_string(number));
}

// Another process changes articles and merges while this one changes others and merges; both
// work on the same tables, neither loses a change.
TEST_F(SearchIndexTest, TwoProcessesChangingAndMergingKeepOneIndex) {
    AddCases();
    AddFillers(600);
    TSearchIndex(*database_, kPassword).Build();
    CloseDatabase();  // the child opens its files after the fork
    constexpr int kRounds = 8;
    const auto childText = [](int32_t id, int round) {
        return Numbered(u"中文搜索 round", round) + Numbered(u" 编号", id);
    };
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 0;
        char go = 0;
        ::close(start[1]);
        try {
            // Both begin together: this one once the other has opened its tables.
            if (::read(start[0], &go, 1) != 1) {
                ::_exit(2);
            }
            OpenDatabase();
            {
                TSearchIndex index(*database_, kPassword);
                for (int round = 0; round < kRounds; ++round) {
                    for (int32_t id = 10; id < 400; id += 3) {
                        Own(index, [&] { return Write(id, u"Child", {{childText(id, round)}}); });
                    }
                    index.Merge(32);
                }
            }
            CloseDatabase();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the child failed: %s\n", error.what());
            code = 1;
        }
        ::_exit(code);
    }
    ASSERT_GT(child, 0);
    ::close(start[0]);
    OpenDatabase();
    TSearchIndex index(*database_, kPassword);
    ASSERT_EQ(index.ChangedCount(), 0);  // the tables open
    ASSERT_EQ(::write(start[1], "g", 1), 1);
    ::close(start[1]);
    int status = 0;
    int round = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        for (int32_t id = 11; id < 400; id += 3) {
            Own(index,
                [&] { return Write(id, u"Parent", {{Numbered(u"parent hello round", round)}}); });
        }
        index.Merge(32);
        ++round;
    }
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    for (int32_t id = 10; id < 400; id += 3) {
        model_[id] = {u"Child", childText(id, kRounds - 1)};
    }
    ExpectAgreement(index, "both processes");
    EXPECT_TRUE(index.Merge());
    EXPECT_EQ(index.ChangedCount(), 0);
    ExpectAgreement(index, "both merged");
}

// A copy killed (SIGKILL) at each point of its merge: the next copy still searches what
// `main` holds, and its merge finishes the job, leaving nothing changed.
TEST_F(SearchIndexTest, AMergeKilledAtAnyPointIsFinishedByTheNext) {
    AddCases();
    AddFillers(300);
    TSearchIndex(*database_, kPassword).Build();
    int points = 0;
    for (int point = 1;; ++point) {
        SCOPED_TRACE("killed at point " + std::to_string(point));
        // What this round's merge is to fold in: edits, a new article and a delete, made by
        // this process; the killed copy finds them by their stamps.
        for (int32_t id = 10 + point; id < 300; id += 7) {
            Write(id, u"Edited", {{Numbered(u"中文搜索 round", point) + Numbered(u" 编号", id)}});
        }
        Write(10 + point, u"Edited", {{u"passing words 中文搜索"}});  // the only "passing"
        Write(1, Numbered(u"周报 round", point), {{u"hello 第七 段首"}});
        Append(u"New", {{Numbered(u"新的 release round", point)}});
        Delete(300 + point);
        CloseDatabase();  // the child opens its files after the fork
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("KESTRIO_SEARCH_MERGE_KILL_AT", std::to_string(point).c_str(), 1);
            try {
                OpenDatabase();
                TSearchIndex index(*database_, kPassword);
                index.EnsureReady();
                index.Merge();
            } catch (const std::exception& error) {
                std::fprintf(stderr, "the child failed: %s\n", error.what());
                ::_exit(1);
            }
            ::_exit(0);  // the merge went past its last point
        }
        ASSERT_GT(child, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        OpenDatabase();
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0);
            break;
        }
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++points;
        // Changed again before the next merge: what the killed one put in for the text in
        // between must come out.
        Write(10 + point, u"Again", {{u"再次改写 hello"}});
        {
            TSearchIndex next(*database_, kPassword);
            EXPECT_TRUE(next.Ready());
            EXPECT_GT(next.ChangedCount(), 0);
            ExpectAgreement(next, "after the kill");
            EXPECT_TRUE(next.Merge());
            ExpectAgreement(next, "merged after the kill");
        }
        TSearchIndex fresh(*database_, kPassword);
        EXPECT_EQ(fresh.ChangedCount(), 0);
        ExpectAgreement(fresh, "a fresh copy");
    }
    EXPECT_EQ(points, 4);
}

TEST_F(SearchIndexTest, HitsCarryTheArticleTopicDatesAndAMarkedSnippet) {
    AddCases();
    TSearchIndex index(*database_, kPassword);
    index.Build();
    const std::vector<TSearchHit> hits = index.Search(u"中文搜索");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].id, 1);
    EXPECT_EQ(hits[0].title, "周报 Weekly");
    EXPECT_EQ(hits[0].topic, 2);
    EXPECT_EQ(hits[0].topicPath, "资料 / 周报");
    EXPECT_EQ(hits[0].score, 3u);
    EXPECT_EQ(text::Utf16ToUtf8(hits[0].snippet),
              "中文搜索在段首出现 段中有中文搜索的例子 这一段的结尾是中文搜索");
    ASSERT_EQ(hits[0].marks.size(), 3u);
    for (const auto& [start, length] : hits[0].marks) {
        EXPECT_EQ(hits[0].snippet.substr(start, length), u"中文搜索");
    }

    // A title hit weighs more than body hits; full-width matches half-width in the snippet.
    Write(5, u"Ｈｅｌｌｏ title", {{u"ＦＵＬＬ ｗｉｄｔｈ Ｈｅｌｌｏ"}});
    const std::vector<TSearchHit> hello = index.Search(u"hello");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0].score, 11u);
    ASSERT_EQ(hello[0].marks.size(), 1u);
    EXPECT_EQ(hello[0].snippet.substr(hello[0].marks[0].first, hello[0].marks[0].second),
              u"Ｈｅｌｌｏ");
}

}  // namespace
}  // namespace kestrio::app
