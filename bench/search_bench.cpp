// The search index on the application benchmark's data directory (10 000 topics, 100 000
// articles; app_bench builds it into the build directory, and bench/run runs app_bench first).
// Its tree and main tables are copied into a directory of this program's own, so that the
// index tables never reach app_bench's. The cases:
//
// - index_all: building the index over all 100 000 articles (goal: under 60 s);
// - query: a pass of queries mixing Chinese runs, Latin words, phrases and both; the time per
//   query is the pass's median (goal: under 50 ms), the mean and the slowest are counters;
// - post_small, post_large: a post of a changed article (a small one of many in turn, and a
//   1 MB one) through the engine's cursor, "kestrio" with the index's share (telling the
//   index of the copy's own change) and "without_index" the post alone, so the ratio line
//   reads as the time without / with (goal: at least 1 / 1.2 = 0.83);
// - query_with_changed_articles: the queries again with the thousand changed articles the
//   posts left, read from `main`; its "scans" counter (comparisons of every article's stamp)
//   stays at the one at start, as the posts were this copy's own;
// - query_after_another_copy: one query after another copy (a second session) posted an
//   article, which costs the comparison of every article's stamp with what this copy saw;
// - merge_64: merging 64 changed articles, as an idle copy does.
//
// No other system does the job, so index_all and query print "absolute" lines.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/search_index.h"
#include "bench/ratio_reporter.h"
#include "document/default_style_sheet.h"
#include "document/rv_data.h"
#include "document/rv_style.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/record_writer.h"
#include "platform/text/code_page.h"

namespace kestrio::bench {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// app_bench's directory, copied once per run.
void CopyDataDirectory() {
    const std::filesystem::path from = KESTRIO_APP_BENCH_DATA;
    const std::filesystem::path to = KESTRIO_SEARCH_BENCH_DATA;
    if (!std::filesystem::exists(from / "complete")) {
        throw std::runtime_error("no benchmark data directory in " + from.string() +
                                 "; run app_bench first, which builds it");
    }
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    for (const char* table : {app::kTreeTable, app::kMainTable}) {
        for (const char* extension : {".DAT", ".IDX", ".BLB"}) {
            const std::filesystem::path file = from / (std::string(table) + extension);
            if (std::filesystem::exists(file)) {
                std::filesystem::copy_file(file, to / file.filename());
            }
        }
    }
}

// The article database of the copy, as the program opens it.
struct TDatabase {
    engine::TDataSession session;
    engine::TDataDirectory* directory = nullptr;
    std::unique_ptr<app::TSearchIndex> index;

    TDatabase() {
        session.AddTablePassword(app::ArticlePasswordSetting());
        directory =
            session.OpenDataDirectory("dbkestrio", app::EngineDirectory(KESTRIO_SEARCH_BENCH_DATA));
        index = std::make_unique<app::TSearchIndex>(*directory, app::ArticlePasswordSetting());
    }
    ~TDatabase() {
        index.reset();
        session.CloseDataDirectory(directory);
    }
};

// Opened by main() and closed before it returns.
std::unique_ptr<TDatabase> database;

TDatabase& Database() {
    return *database;
}

// Runs a case; a failure of the engine ends it with its message.
template <typename Run>
void Guarded(benchmark::State& state, Run&& run) {
    try {
        run();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void BM_IndexAll(benchmark::State& state) {
    Guarded(state, [&] {
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            Database().index->Build();
            state.SetIterationTime(SecondsSince(start));
        }
    });
}
BENCHMARK(BM_IndexAll)
    ->Name("index_all/kestrio")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Terms of the articles' sentences and titles ("文章 N"), alone and together.
const char* const kQueries[] = {
    "编辑部",
    "选题",
    "城市交通",
    "社区服务",
    "采访记录",
    "人名和日期",
    "截止日",
    "主编审阅",
    "图片说明",
    "周",
    "review",
    "meeting",
    "Thursday",
    "drafts",
    "quarter",
    "printed report",
    "\"third quarter\"",
    "编辑 review",
    "稿件 figures",
    "文章 12345",
    "文章 99999",
    "\"文章 777\"",
    "交通 社区 drafts",
    "核对",
    "日期 Thursday",
    "重点是城市交通和社区服务",
    "不存在的词",
    "nothing",
    "选题 quarter",
    "审阅 report",
};

void BM_Query(benchmark::State& state) {
    Guarded(state, [&] {
        app::TSearchIndex& index = *Database().index;
        index.EnsureReady();
        std::vector<double> all;
        for (auto _ : state) {
            std::vector<double> pass;
            for (const char* query : kQueries) {
                const Clock::time_point start = Clock::now();
                benchmark::DoNotOptimize(index.Search(text::Utf8ToUtf16(query), 100));
                pass.push_back(SecondsSince(start));
            }
            all.insert(all.end(), pass.begin(), pass.end());
            std::sort(pass.begin(), pass.end());
            state.SetIterationTime(pass[pass.size() / 2]);
        }
        std::sort(all.begin(), all.end());
        double sum = 0;
        for (double seconds : all) {
            sum += seconds;
        }
        state.counters["median_ms"] = all[all.size() / 2] * 1e3;
        state.counters["mean_ms"] = sum / static_cast<double>(all.size()) * 1e3;
        state.counters["max_ms"] = all.back() * 1e3;
        state.counters["scans"] = index.ScanCount();
    });
}
BENCHMARK(BM_Query)
    ->Name("query/kestrio")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// An article of `paragraphs` paragraphs as RVF, `variant` making each version differ.
std::string ArticleRvf(int paragraphs, int variant) {
    std::unique_ptr<doc::TRVStyle> style = doc::CreateArticleStyleSheet();
    doc::TCustomRVData data;
    data.OwnSettings().Style = style.get();
    data.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
    data.OwnSettings().Options = doc::rvoTagsArePChars;
    for (int p = 0; p < paragraphs; ++p) {
        data.AddTextW(
            0, 0, data.EmptyTag(),
            text::Utf8ToUtf16("第" + std::to_string(p) + "段，版本" + std::to_string(variant) +
                              "：本周编辑部讨论了下一期的选题，重点是城市交通和社区服务。"
                              "The review meeting moved to Thursday; drafts are due."));
    }
    std::string rvf;
    doc::TRVLayoutInfo layout;
    data.WriteRVF(rvf, false, &layout, nullptr, doc::clWhite);
    return rvf;
}

// Posts new content into articles of `main` in turn, with or without the index's share.
void Posts(benchmark::State& state, int paragraphs, int articles, bool withIndex) {
    Guarded(state, [&] {
        TDatabase& database = Database();
        database.index->EnsureReady();
        engine::TDataCursor main(*database.directory, app::kMainTable);
        main.Open();
        engine::TRecordWriter writer(main);
        const int content = main.FieldNumber(app::EngineName(app::kMainContent));
        std::vector<std::string> versions;
        for (int variant = 0; variant < 4; ++variant) {
            versions.push_back(ArticleRvf(paragraphs, variant + (withIndex ? 0 : 10)));
        }
        int64_t turn = 0;
        for (auto _ : state) {
            const int32_t id = 50000 + static_cast<int32_t>(turn % articles) * 7;
            const std::string& rvf = versions[static_cast<size_t>(turn / articles % 4)];
            ++turn;
            if (!main.FindKey({int64_t{id}})) {
                state.SkipWithError("no such article");
                return;
            }
            const Clock::time_point start = Clock::now();
            if (withIndex) {
                database.index->BeforeArticleChange();
            }
            std::vector<uint8_t> buffer = main.NewRecordBuffer();
            writer.CursorEdit(buffer.data());
            writer.CursorSetField(content, buffer.data(),
                                  std::vector<uint8_t>(rvf.begin(), rvf.end()));
            writer.CursorModifyRecord(buffer.data());
            if (withIndex) {
                database.index->ArticleChanged(id);
            }
            state.SetIterationTime(SecondsSince(start));
        }
    });
}

void BM_PostSmall(benchmark::State& state, bool withIndex) {
    Posts(state, 5, 997, withIndex);
}
void BM_PostLarge(benchmark::State& state, bool withIndex) {
    Posts(state, 4000, 3, withIndex);
}
BENCHMARK_CAPTURE(BM_PostSmall, with, true)
    ->Name("post_small/kestrio")
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PostSmall, without, false)
    ->Name("post_small/without_index")
    ->UseManualTime()
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PostLarge, with, true)
    ->Name("post_large/kestrio")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PostLarge, without, false)
    ->Name("post_large/without_index")
    ->UseManualTime()
    ->Iterations(12)
    ->Unit(benchmark::kMillisecond);

// The posts above left about a thousand changed articles: the searches read them besides the
// term rows, and a merge of 64 of them at a time folds them in (what an idle copy does).
BENCHMARK(BM_Query)
    ->Name("query_with_changed_articles/kestrio")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Another copy's post, then this copy's next query.
void BM_QueryAfterAnotherCopy(benchmark::State& state) {
    Guarded(state, [&] {
        app::TSearchIndex& index = *Database().index;
        index.EnsureReady();
        engine::TDataSession other;
        other.AddTablePassword(app::ArticlePasswordSetting());
        engine::TDataDirectory* directory =
            other.OpenDataDirectory("other", app::EngineDirectory(KESTRIO_SEARCH_BENCH_DATA));
        {
            engine::TDataCursor main(*directory, app::kMainTable);
            main.Open();
            engine::TRecordWriter writer(main);
            const int content = main.FieldNumber(app::EngineName(app::kMainContent));
            int variant = 20;
            for (auto _ : state) {
                const std::string rvf = ArticleRvf(5, ++variant);
                if (!main.FindKey({int64_t{60001}})) {
                    state.SkipWithError("no such article");
                    return;
                }
                std::vector<uint8_t> buffer = main.NewRecordBuffer();
                writer.CursorEdit(buffer.data());
                writer.CursorSetField(content, buffer.data(),
                                      std::vector<uint8_t>(rvf.begin(), rvf.end()));
                writer.CursorModifyRecord(buffer.data());
                const Clock::time_point start = Clock::now();
                benchmark::DoNotOptimize(index.Search(text::Utf8ToUtf16("城市交通"), 100));
                state.SetIterationTime(SecondsSince(start));
            }
        }
        other.CloseDataDirectory(directory);
        state.counters["scans"] = index.ScanCount();
    });
}
BENCHMARK(BM_QueryAfterAnotherCopy)
    ->Name("query_after_another_copy/kestrio")
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

void BM_Merge(benchmark::State& state) {
    Guarded(state, [&] {
        app::TSearchIndex& index = *Database().index;
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            index.Merge(app::kSearchIdleMergeCount);
            state.SetIterationTime(SecondsSince(start));
        }
        state.counters["changed_left"] = index.ChangedCount();
    });
}
BENCHMARK(BM_Merge)
    ->Name("merge_64/kestrio")
    ->UseManualTime()
    ->Iterations(8)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrio::bench

int main(int argc, char** argv) {
    try {
        kestrio::bench::CopyDataDirectory();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "search_bench: %s\n", error.what());
        return 1;
    }
    kestrio::bench::database = std::make_unique<kestrio::bench::TDatabase>();
    const int result = kestrio::bench::RunBenchmarks(argc, argv, "search_bench");
    kestrio::bench::database.reset();
    return result;
}
