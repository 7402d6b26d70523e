// `kestrio-admin --app search` run as a real process on a data directory made by init-data:
// an older directory (without the index) indexed on first use, the JSON lines, and changes
// made by another copy (this test process) seen at the next search.
#include "tools/search_command.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/search_index.h"
#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/record_writer.h"
#include "engine/storage/table_files.h"
#include "platform/os/scratch_directory.h"
#include "tools/admin_test_support.h"
#include "tools/init_data.h"

namespace kestrio::tools {
namespace {

constexpr char kArticlePassword[] = "search-article";
// The child process gets its passwords from these variables; they must equal the ones SetUp gives
// to InitData, or the command could not open the tables made there.
const std::vector<std::string> kEnvironment = {
    std::string("KESTRIO_ARTICLE_PASSWORD=") + kArticlePassword,
    "KESTRIO_OPERATOR_PASSWORD=search-operator"};

std::vector<nlohmann::json> JsonLines(const std::string& out) {
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    // Empty output gives an empty list. A line that is not JSON makes parse throw, which fails the
    // test.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

class SearchCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        TInitDataRequest request;
        request.directory = data_;
        request.managerPassword = "m";
        request.articlePassword = kArticlePassword;
        request.operatorPassword = "search-operator";
        InitData(request);
        // The password is added before any table is opened; WriteArticle and the direct
        // TSearchIndex checks work through this session.
        session_.AddTablePassword(kArticlePassword);
        database_ = session_.OpenDataDirectory("dbkestrio", app::EngineDirectory(data_));
    }
    void TearDown() override { session_.CloseDataDirectory(database_); }

    static std::vector<uint8_t> Rvf(const std::u16string& text) {
        // The document keeps only a raw pointer to the style sheet, so the sheet is declared first
        // and outlives it.
        std::unique_ptr<doc::TRVStyle> style = doc::CreateArticleStyleSheet();
        doc::TCustomRVData document;
        document.OwnSettings().Style = style.get();
        document.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
        document.AddTextW(0, 0, document.EmptyTag(), text);
        std::string rvf;
        doc::TRVLayoutInfo layout;
        EXPECT_TRUE(document.WriteRVF(rvf, false, &layout, nullptr, doc::clWhite));
        return {rvf.begin(), rvf.end()};
    }

    // A new article, or (with `id`) new content for an existing one, written to `main` alone.
    void WriteArticle(const std::string& title, const std::u16string& text, int32_t id = 0) {
        engine::TDataCursor main(*database_, app::kMainTable);
        main.Open();
        engine::TRecordWriter writer(main);
        std::vector<uint8_t> buffer = main.NewRecordBuffer();
        // An id of 0 means a new article; any other must already exist. The ASSERT ends only this
        // helper, so the calling test goes on after a failed lookup.
        if (id != 0) {
            ASSERT_TRUE(main.FindKey({int64_t{id}}));
            writer.CursorEdit(buffer.data());
        } else {
            writer.CursorInitRecord(buffer.data());
        }
        writer.CursorSetField(main.FieldNumber(app::EngineName(app::kMainTitle)), buffer.data(),
                              app::EngineName(title));
        writer.CursorSetField(main.FieldNumber(app::EngineName(app::kMainContent)), buffer.data(),
                              Rvf(text));
        // Day 738000 is 2021-07-29 when 0001-01-01 is day 1, the date expected of the hits below.
        // The deadline is not set and so comes out as null.
        writer.CursorSetField(main.FieldNumber(app::EngineName(app::kMainBeginDate)), buffer.data(),
                              engine::TDateValue{738000});
        if (id != 0) {
            writer.CursorModifyRecord(buffer.data());
        } else {
            writer.CursorAppendRecord(buffer.data());
        }
    }
    TAdminRun Search(const std::string& query, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"--app", "search", data_, query};
        // Extra options follow the query, so {"--limit", "1"} ends the command line.
        args.insert(args.end(), extra.begin(), extra.end());
        return RunAdmin(scratch_.Path(), args, "", {.environment = kEnvironment});
    }

    // Declared first because data_ is initialised from it. Members are destroyed in reverse order,
    // so the session goes before the scratch directory does.
    os::ScratchDirectory scratch_;
    std::string data_ = scratch_ / "data";
    engine::TDataSession session_;
    engine::TDataDirectory* database_ = nullptr;
};

TEST_F(SearchCommand, InitDataMakesAnEmptyReadyIndex) {
    for (const app::TSchemaTable& table : app::SearchIndexTables()) {
        EXPECT_TRUE(engine::TableExists(data_, table.name)) << table.name;
    }
    EXPECT_TRUE(app::TSearchIndex(*database_, kArticlePassword).Ready());
    const TAdminRun run = Search("anything");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    // An empty error stream shows that no indexing was reported: the index made by init-data was
    // ready as it stood.
    EXPECT_EQ(run.err, "");
}

TEST_F(SearchCommand, AnOlderDirectoryIsIndexedOnFirstUseAndSeesAnotherCopysChanges) {
    // Without its index tables the directory looks like one made before the index existed.
    for (const app::TSchemaTable& table : app::SearchIndexTables()) {
        engine::DeleteTableFiles(data_, table.name);
    }
    // The articles are appended to an empty table, so their ids are 1 and 2 in this order, which
    // the checks on "id" rely on.
    WriteArticle("第一篇", u"今天讨论中文搜索 and Search");
    WriteArticle("第二篇", u"没有那个词 search");

    const TAdminRun first = Search("中文搜索");
    ASSERT_EQ(first.exitCode, 0) << first.err;
    // Searched for with find because lines for earlier tenths may precede the last one.
    EXPECT_NE(first.err.find("indexing the articles: 2 of 2"), std::string::npos) << first.err;
    const std::vector<nlohmann::json> hits = JsonLines(first.out);
    ASSERT_EQ(hits.size(), 1u) << first.out;
    EXPECT_EQ(hits[0]["id"], 1);
    EXPECT_EQ(hits[0]["title"], "第一篇");
    EXPECT_EQ(hits[0]["topic"], nlohmann::json(0));
    EXPECT_EQ(hits[0]["begin"], "2021-07-29");
    EXPECT_EQ(hits[0]["deadline"], nullptr);
    EXPECT_EQ(hits[0]["snippet"], "今天讨论中文搜索 and Search");
    // Four characters, 今天讨论, come before the match and the match has four. All are single UTF-16
    // units, so this case does not tell code points from units.
    EXPECT_EQ(hits[0]["marks"], nlohmann::json::parse("[[4, 4]]"));

    // Both match a word in any case; the limit cuts the list after the best.
    const TAdminRun both = Search("SEARCH", {"--limit", "1"});
    // The first search left the index in the data directory, so this separate process has nothing
    // to build.
    EXPECT_EQ(both.err, "");  // already indexed
    EXPECT_EQ(JsonLines(both.out).size(), 1u);

    // This process is another copy: its change of `main` is seen by the next search of the
    // command, as is an article added behind the index's back.
    WriteArticle("第二篇", u"现在有中文搜索", 2);
    WriteArticle("第三篇", u"后来加的");
    // Article 2 now holds the phrase and article 3 does not, so two hits prove that the changed
    // text replaced the indexed one.
    const TAdminRun changed = Search("中文搜索");
    const std::vector<nlohmann::json> now = JsonLines(changed.out);
    ASSERT_EQ(now.size(), 2u) << changed.out;
    EXPECT_EQ(now[0]["id"], 2);  // equal scores: the newer first
    EXPECT_EQ(now[1]["id"], 1);
    EXPECT_EQ(JsonLines(Search("后来").out).size(), 1u);

    const TAdminRun rebuilt = Search("后来", {"--rebuild"});
    // The total of 3 shows that the rebuild went through every article, not just changed ones.
    EXPECT_NE(rebuilt.err.find("indexing the articles: 3 of 3"), std::string::npos) << rebuilt.err;
    EXPECT_EQ(JsonLines(rebuilt.out).size(), 1u);
}

// The admin's own changes to `main` keep the index in step as the program's do: merged when
// the command ends, so a new copy finds nothing waiting.
TEST_F(SearchCommand, TheAdminsAppendEditAndDeleteOnMainKeepTheIndexInStep) {
    const auto rvfFile = [&](const std::string& name, const std::u16string& text) {
        const std::string path = scratch_ / name;
        const std::vector<uint8_t> bytes = Rvf(text);
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a command is given its path.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    };
    const auto admin = [&](const std::vector<std::string>& args, const std::string& input = "") {
        const TAdminRun run = RunAdmin(scratch_.Path(), args, input, {.environment = kEnvironment});
        EXPECT_EQ(run.exitCode, 0) << run.err;
    };
    const auto found = [&](const std::u16string& query) {
        app::TSearchIndex index(*database_, kArticlePassword);
        // Counted before the search, so that it shows what the finished command left behind and
        // not the effect of searching here.
        EXPECT_EQ(index.ChangedCount(), 0) << "merged by the command";
        std::vector<int32_t> ids;
        for (const app::TSearchHit& hit : index.Search(query)) {
            ids.push_back(hit.id);
        }
        return ids;
    };
    const nlohmann::json line = {{"题目", "追加的文章"},
                                 {"内容", {{"file", rvfFile("a.rvf", u"管理工具加的全文检索")}}}};
    admin({"--app", "append", data_, "main"}, line.dump() + "\n");
    EXPECT_EQ(found(u"全文检索"), std::vector<int32_t>{1});
    // The word 追加 stands only in the title, so this hit shows that titles are indexed as well as
    // contents.
    EXPECT_EQ(found(u"追加"), std::vector<int32_t>{1});

    const nlohmann::json content = {{"file", rvfFile("b.rvf", u"改成了 admin words")}};
    admin({"--app", "edit", data_, "main", "--where", "ID=1", "--set", "内容=" + content.dump()});
    // An edit must remove the old words as well as add the new ones; a stale entry would still be
    // found here.
    EXPECT_TRUE(found(u"全文检索").empty());
    EXPECT_EQ(found(u"ADMIN"), std::vector<int32_t>{1});

    admin({"--app", "delete", data_, "main", "--where", "ID=1"});
    EXPECT_TRUE(found(u"admin").empty());
}

// Two copies starting on an older directory at once: one builds, the other waits for it and
// searches what it built.
TEST_F(SearchCommand, TwoCopiesStartingOnAnOlderDirectoryBuildTheIndexOnce) {
    for (const app::TSchemaTable& table : app::SearchIndexTables()) {
        engine::DeleteTableFiles(data_, table.name);
    }
    for (int i = 0; i < 1500; ++i) {
        // The phrase goes into articles 0, 100, and so on up to 1400: 15 of the 1500, the count
        // each copy must print. That is below the default limit of 100.
        WriteArticle("文章" + std::to_string(i), i % 100 == 0 ? u"中文搜索" : u"别的内容");
    }
    std::vector<pid_t> copies;
    for (const char* name : {"one", "two"}) {
        // Each copy runs in a directory of its own, since its stdout and stderr files are read
        // from there afterwards and would otherwise overwrite each other.
        const std::string directory = scratch_ / name;
        std::filesystem::create_directories(directory);
        const pid_t copy = ::fork();
        // The child leaves through _exit, so it runs neither the fixture's TearDown nor its
        // destructors, which belong to the parent.
        if (copy == 0) {
            const TAdminRun run = RunAdmin(directory, {"--app", "search", data_, "中文搜索"}, "",
                                           {.environment = kEnvironment});
            ::_exit(run.exitCode);
        }
        copies.push_back(copy);
    }
    int builds = 0;
    for (size_t i = 0; i < copies.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(copies[i], &status, 0), copies[i]);
        const std::string directory = scratch_ / (i == 0 ? "one" : "two");
        // WEXITSTATUS has a meaning only after a normal exit, so a copy killed by a signal is
        // ruled out first.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << ReadWholeFile(directory + "/stderr");
        EXPECT_EQ(JsonLines(ReadWholeFile(directory + "/stdout")).size(), 15u);
        // The comparison adds 1 for a copy that reported progress and 0 for one that only waited,
        // so the sum counts the builders.
        builds +=
            ReadWholeFile(directory + "/stderr").find("indexing the articles") != std::string::npos;
    }
    EXPECT_EQ(builds, 1);
}

TEST_F(SearchCommand, WithoutAnArticlePasswordTheArgumentsAreRefused) {
    // Neither --app nor --password is given and no environment is passed, so the command has no
    // source for the password.
    const TAdminRun run = RunAdmin(scratch_.Path(), {"search", data_, "x"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--app or --password"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kestrio::tools
