// The application benchmark: the program's data module (TArticleData) with the main window's
// topic tree, article list and article editor bound to it, over a data directory the size of a
// busy installation, 10 000 topics and 100 000 articles whose content is a small RVF document
// each, twenty topics holding 1 000 articles. The directory is built once through init-data and
// the engine and kept in the build directory (rebuilt when missing or unfinished); each run then
// times what an operator waits for:
//
// - start-up: the data module made and loaded, the operator database connected and Manager's
//   password checked as the login checks it, the tree, list and editor bound, until the editor
//   shows the current article (the splash wait is the start-up's own and not counted; the
//   engine computes table-password verifiers once per process, so only the first start-up of
//   a run pays for them);
// - topic switch: the tree's current node moved between two topics of 1 000 articles until
//   the grid and the editor show the new topic's first article;
// - posting a 1 MB article (text and a picture) held in the editor through tabmain.
//
// No other system does this job, so the times are absolute: the reporter prints them as
// "absolute" lines, and bench/run lists them below the ratios. The program sets
// QT_QPA_PLATFORM=offscreen for itself.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QSplitter>
#include <QTextCursor>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_settings.h"
#include "app/application_schema.h"
#include "app/article_data.h"
#include "app/operator_passwords.h"
#include "bench/ratio_reporter.h"
#include "document/default_style_sheet.h"
#include "document/graphics.h"
#include "document/rv_data.h"
#include "document/rv_item.h"
#include "document/rv_style.h"
#include "engine/data_cursor.h"
#include "engine/data_directory.h"
#include "engine/data_session.h"
#include "engine/data_table.h"
#include "engine/record_writer.h"
#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"
#include "engine/varozi_table.h"
#include "platform/dataset/data_source.h"
#include "platform/dataset/field.h"
#include "tools/init_data.h"
#include "ui/editor/article_editor.h"
#include "ui/widgets/db_grid.h"
#include "ui/widgets/db_tree_list.h"

namespace kestrio::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTopicCount = 10000;
constexpr int kRootTopicCount = 100;  // the others are their children
constexpr int kArticleCount = 100000;
// Topics 2 to 21 hold 1 000 articles each; the other 80 000 are spread over the rest.
constexpr int kFirstLargeTopic = 2;
constexpr int kLargeTopicCount = 20;
constexpr int kLargeTopicArticles = 1000;
constexpr char kManagerPassword[] = "bench-manager";
// Written last into the directory: a directory without it (or with another) is built anew.
constexpr char kCompleteMark[] = "topics 10000, articles 100000, layout 1\n";
constexpr size_t kLargeArticleBytes = 1u << 20;

std::string DataDirectory() {
    return KESTRIO_APP_BENCH_DATA;
}

QString U(const char* text) {
    return QString::fromUtf8(text);
}

std::u16string U16(const std::string& utf8) {
    return QString::fromStdString(utf8).toStdU16String();
}

// ---- Article content ----

// A document in the article style sheet, ready to be written as RVF.
struct TArticleDocument {
    std::unique_ptr<doc::TRVStyle> style = doc::CreateArticleStyleSheet();
    doc::TCustomRVData data;

    TArticleDocument() {
        data.OwnSettings().Style = style.get();
        data.OwnSettings().RVFOptions = doc::kArticleRVFOptions;
        data.OwnSettings().Options = doc::rvoTagsArePChars;
    }
    void AddParagraph(const std::string& utf8) { data.AddTextW(0, 0, data.EmptyTag(), U16(utf8)); }
    std::string Write() const {
        std::string rvf;
        doc::TRVLayoutInfo layout;
        if (!data.WriteRVF(rvf, false, &layout, nullptr, doc::clWhite)) {
            throw std::runtime_error("the article cannot be written as RVF");
        }
        return rvf;
    }
};

const char* const kSentences[] = {
    "本周编辑部讨论了下一期的选题，重点是城市交通和社区服务。",
    "The review meeting moved to Thursday; drafts are due the day before.",
    "采访记录已经整理完毕，请各位核对人名和日期。",
    "Figures for the third quarter were checked against the printed report.",
    "稿件需要在截止日前交给主编审阅，并附上图片说明。",
};

// The small article every row holds: its title as the first paragraph (so the editor shows
// which article it is), then a few paragraphs of text.
std::string SmallArticle(const std::string& title, uint32_t seed) {
    TArticleDocument article;
    article.AddParagraph(title);
    for (int paragraph = 0; paragraph < 4; ++paragraph) {
        std::string text;
        for (int sentence = 0; sentence < 3; ++sentence) {
            text += kSentences[(seed + paragraph * 3 + sentence) % std::size(kSentences)];
        }
        article.AddParagraph(text);
    }
    return article.Write();
}

// A picture of noise and stripes encoded as JPEG, so that it does not shrink to nothing.
std::shared_ptr<doc::TGraphic> LargePicture() {
    QImage image(640, 480, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int noise = static_cast<int>(random() % 64);
            image.setPixelColor(
                x, y, QColor((x + noise) % 256, (y * 2 + noise) % 256, ((x ^ y) + noise) % 256));
        }
    }
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    doc::TGraphicLoadResult loaded = doc::CreateGraphic(
        "TJPEGImage", std::string_view(encoded.constData(), static_cast<size_t>(encoded.size())),
        nullptr);
    if (loaded.Status != doc::TGraphicLoadStatus::Loaded) {
        throw std::runtime_error("the picture cannot be loaded as a JPEG graphic");
    }
    return std::shared_ptr<doc::TGraphic>(std::move(loaded.Graphic));
}

// About 1 MB of RVF: a picture in the middle of paragraphs of Chinese and English text.
std::string LargeArticle() {
    TArticleDocument article;
    article.AddParagraph("大型文章：季度报告全文");
    bool pictureAdded = false;
    for (uint32_t paragraph = 0; article.Write().size() < kLargeArticleBytes; ++paragraph) {
        for (int batch = 0; batch < 200; ++batch, ++paragraph) {
            std::string text = "第" + std::to_string(paragraph) + "段。";
            for (int sentence = 0; sentence < 4; ++sentence) {
                text += kSentences[(paragraph + sentence) % std::size(kSentences)];
            }
            article.AddParagraph(text);
        }
        if (!pictureAdded) {
            auto item = std::make_unique<doc::TRVGraphicItemInfo>(nullptr);
            item->Picture = LargePicture();
            item->ParaNo = 0;
            item->Tag = article.data.EmptyTag();
            article.data.AddItem("report-picture.jpg", std::move(item));
            pictureAdded = true;
        }
    }
    return article.Write();
}

// ---- The data directory ----

// One table of dbkestrio opened exclusively for a bulk load; its buffers go to the files at
// the end.
class TBulkTable {
  public:
    TBulkTable(engine::TDataDirectory& database, const std::string& table)
        : cursor_(database, table) {
        cursor_.SetExclusive(true);
        cursor_.Open();
        writer_ = std::make_unique<engine::TRecordWriter>(cursor_);
        buffer_ = cursor_.NewRecordBuffer();
    }
    ~TBulkTable() {
        engine::TDataTable& table = *cursor_.Table();
        table.DataFile()->WriteChangedRecords();
        table.IndexFile()->WritePages();
        if (table.BlobFile() != nullptr) {
            table.BlobFile()->WriteChangedBlocks();
        }
        writer_.reset();
        cursor_.Close();
    }
    int Field(const char* utf8Name) { return cursor_.FieldNumber(app::EngineName(utf8Name)); }
    void Begin() { writer_->CursorInitRecord(buffer_.data()); }
    void Set(int field, engine::TFieldValue value) {
        writer_->CursorSetField(field, buffer_.data(), std::move(value));
    }
    void Append() { writer_->CursorAppendRecord(buffer_.data()); }

  private:
    engine::TDataCursor cursor_;
    std::unique_ptr<engine::TRecordWriter> writer_;
    std::vector<uint8_t> buffer_;
};

int TopicOfArticle(int article) {
    // Every fifth article goes to one of the large topics, in turn; the rest go round the
    // other topics, so that no topic's articles sit together in the files.
    if (article % 5 == 0) {
        return kFirstLargeTopic + (article / 5) % kLargeTopicCount;
    }
    const int small = article - article / 5 - 1;  // 0, 1, 2, ... over the other articles
    const int otherTopics = kTopicCount - kLargeTopicCount;
    const int index = small % otherTopics;  // 0 is topic 1, then 22, 23, ...
    return index == 0 ? 1 : kFirstLargeTopic + kLargeTopicCount + index - 1;
}

std::string ArticleTitle(int article) {
    return "文章 " + std::to_string(article + 1);
}

void BuildDataDirectory(const std::string& directory) {
    std::filesystem::remove_all(directory);
    tools::TInitDataRequest request;
    request.directory = directory;
    request.managerPassword = kManagerPassword;
    request.articlePassword = app::ArticlePasswordSetting();
    request.operatorPassword = app::OperatorPasswordSetting();
    tools::InitData(request);

    engine::TDataSession session;
    session.AddTablePassword(request.articlePassword);
    engine::TDataDirectory* database =
        session.OpenDataDirectory("dbkestrio", app::EngineDirectory(directory));
    constexpr int32_t kFirstDay = 738000;  // early 2021
    {
        TBulkTable tree(*database, app::kTreeTable);
        const int id = tree.Field(app::kTreeId);
        const int parent = tree.Field(app::kTreeParent);
        const int name = tree.Field(app::kTreeName);
        const int info = tree.Field(app::kTreeInfo);
        const int begin = tree.Field(app::kTreeBeginDate);
        for (int topic = 1; topic <= kTopicCount; ++topic) {
            tree.Begin();
            tree.Set(id, int64_t{topic});
            if (topic > kRootTopicCount) {
                tree.Set(parent, int64_t{(topic - 1) % kRootTopicCount + 1});
            }
            tree.Set(name, app::EngineName("主题 " + std::to_string(topic)));
            tree.Set(info, app::EngineName("第" + std::to_string(topic) + "组的描述"));
            tree.Set(begin, engine::TDateValue{kFirstDay + topic % 365});
            tree.Append();
        }
    }
    {
        TBulkTable main(*database, app::kMainTable);
        const int title = main.Field(app::kMainTitle);
        const int begin = main.Field(app::kMainBeginDate);
        const int deadline = main.Field(app::kMainDeadline);
        const int content = main.Field(app::kMainContent);
        const int topic = main.Field(app::kMainTopic);
        for (int article = 0; article < kArticleCount; ++article) {
            const std::string name = ArticleTitle(article);
            const std::string rvf = SmallArticle(name, static_cast<uint32_t>(article));
            main.Begin();
            main.Set(title, app::EngineName(name));
            main.Set(begin, engine::TDateValue{kFirstDay + article % 700});
            main.Set(deadline, engine::TDateValue{kFirstDay + article % 700 + 30});
            main.Set(content, std::vector<uint8_t>(rvf.begin(), rvf.end()));
            main.Set(topic, int64_t{TopicOfArticle(article)});
            main.Append();
        }
    }
    session.CloseDataDirectory(database);
    std::ofstream(std::filesystem::path(directory) / "complete") << kCompleteMark;
}

void EnsureDataDirectory() {
    const std::string directory = DataDirectory();
    std::ifstream mark(std::filesystem::path(directory) / "complete");
    std::string text((std::istreambuf_iterator<char>(mark)), std::istreambuf_iterator<char>());
    if (text == kCompleteMark) {
        return;
    }
    std::fprintf(stderr, "app_bench: building %s (%d topics, %d articles)\n", directory.c_str(),
                 kTopicCount, kArticleCount);
    const Clock::time_point start = Clock::now();
    BuildDataDirectory(directory);
    std::fprintf(stderr, "app_bench: built in %.1f s\n",
                 std::chrono::duration<double>(Clock::now() - start).count());
}

// ---- The window ----

// The main window's working area over the data module: the topic tree over tabtree, the
// article list and the editor over tabmain, bound as the main window binds them.
struct TArticleWindow {
    app::TArticleData data;
    QSplitter window{Qt::Horizontal};
    widgets::TDBTreeList* tree = new widgets::TDBTreeList(&window);
    widgets::TDBGrid* grid = new widgets::TDBGrid(&window);
    editor::TArticleEditor* editor = new editor::TArticleEditor(&window);

    explicit TArticleWindow(app::TArticleDataOptions options) : data(std::move(options)) {
        grid->SetColumns({
            {app::kMainId, QString(), 27, false},
            {app::kMainTitle, QString(), 604, false},
            {app::kMainBeginDate, QString(), 0, true},
            {app::kMainDeadline, QString(), 0, true},
        });
        tree->SetKeyField(app::kTreeId);
        tree->SetParentField(app::kTreeParent);
        tree->SetSortField(app::kTreeName);
        tree->SetColumns({{app::kTreeName, U("主题 分组"), 115, true},
                          {app::kTreeInfo, U("组的描述"), 0, true}});
        editor->SetDataField(app::kMainContent);
        window.resize(761, 459);
    }
    ~TArticleWindow() {
        // The widgets leave the data sources before the data module goes.
        tree->SetDataSource(nullptr);
        grid->SetDataSource(nullptr);
        editor->SetDataSource(nullptr);
    }
    void Bind() {
        tree->SetDataSource(&data.DataSource1());
        grid->SetDataSource(&data.DataSource2());
        editor->SetDataSource(&data.DataSource2());
    }
};

// The start-up's data work: the data module loaded, the operator database connected and
// Manager's entry matched as the login matches it, then the widgets bound and shown.
std::unique_ptr<TArticleWindow> OpenMainWindow() {
    app::TArticleDataOptions options;
    options.dataDirectory = DataDirectory();
    options.articlePassword = app::ArticlePasswordSetting();
    options.operatorPassword = app::OperatorPasswordSetting();
    auto form = std::make_unique<TArticleWindow>(std::move(options));
    form->data.Load();
    form->data.ConnectOperators();
    engine::TVAROZITable& power = form->data.tabpower(app::TOperatorWindow::Login);
    power.Open();
    if (!power.Locate(app::kPowerName, {dataset::TVariant(app::kAdministratorName)}) ||
        !app::StoredPasswordMatches(power.FieldByName(app::kPowerPwd)->AsString(),
                                    kManagerPassword)) {
        throw std::runtime_error("the login would not let the Manager in");
    }
    form->Bind();
    form->window.show();
    return form;
}

// Runs the event loop until `done` holds; false after 60 s.
bool ProcessEventsUntil(const std::function<bool()>& done) {
    const Clock::time_point limit = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > limit) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The window shows `topic`'s first article: tabmain stands on it in the topic's range, the
// grid's current row is the first and names it, and the editor shows its content (whose first
// paragraph is its title).
bool ShowsFirstArticleOf(TArticleWindow& form, int64_t topic) {
    engine::TVAROZITable& tabmain = form.data.tabmain();
    if (tabmain.FieldByName(app::kMainTopic)->AsInteger() != topic) {
        return false;
    }
    const QString title = QString::fromStdString(tabmain.FieldByName(app::kMainTitle)->AsString());
    auto& grid = form.grid->Model();
    if (grid.CurrentRow() != 0 || grid.index(0, 1).data().toString() != title) {
        return false;
    }
    return form.editor->toPlainText().startsWith(title);
}

bool ShowsAnArticle(TArticleWindow& form) {
    return !form.editor->document()->isEmpty() &&
           form.editor->LoadedFrom() == editor::TArticleSource::RVF;
}

void SelectTopic(TArticleWindow& form, int64_t topic) {
    const QModelIndex node = form.tree->Model().IndexOfKey(topic);
    if (!node.isValid()) {
        throw std::runtime_error("the tree has no topic " + std::to_string(topic));
    }
    form.tree->setCurrentIndex(node);
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- The cases ----

// Runs a case; a failure of the window or the engine ends it with its message.
void Guarded(benchmark::State& state, const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

void BM_StartUp(benchmark::State& state) {
    Guarded(state, [&] {
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            std::unique_ptr<TArticleWindow> form = OpenMainWindow();
            if (!ProcessEventsUntil([&] { return ShowsAnArticle(*form); })) {
                state.SkipWithError("the editor never showed an article");
                return;
            }
            state.SetIterationTime(SecondsSince(start));
            form.reset();
            QCoreApplication::processEvents();
        }
    });
}
BENCHMARK(BM_StartUp)
    ->Name("start_up/kestrio")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_TopicSwitch(benchmark::State& state) {
    Guarded(state, [&] {
        std::unique_ptr<TArticleWindow> form = OpenMainWindow();
        const int64_t topics[2] = {kFirstLargeTopic, kFirstLargeTopic + 1};
        SelectTopic(*form, topics[1]);
        if (!ProcessEventsUntil([&] { return ShowsFirstArticleOf(*form, topics[1]); }) ||
            form->data.tabmain().RecordCount() != kLargeTopicArticles) {
            state.SkipWithError("the large topic does not show its 1 000 articles");
            return;
        }
        int next = 0;
        for (auto _ : state) {
            const int64_t topic = topics[next];
            next = 1 - next;
            const Clock::time_point start = Clock::now();
            SelectTopic(*form, topic);
            if (!ProcessEventsUntil([&] { return ShowsFirstArticleOf(*form, topic); })) {
                state.SkipWithError("the window never showed the topic's first article");
                return;
            }
            state.SetIterationTime(SecondsSince(start));
        }
    });
}
BENCHMARK(BM_TopicSwitch)
    ->Name("switch_topic_of_1000/kestrio")
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

void BM_PostLargeArticle(benchmark::State& state) {
    Guarded(state, [&] {
        std::unique_ptr<TArticleWindow> form = OpenMainWindow();
        const std::string rvf = LargeArticle();
        // A new article under a small topic, its content the 1 MB document; the editor loads it.
        constexpr int64_t kTopic = 500;
        SelectTopic(*form, kTopic);
        ProcessEventsUntil([&] {
            return form->data.tabmain().FieldByName(app::kMainTopic)->AsInteger() == kTopic;
        });
        form->data.tabmain().Append();
        form->data.tabmain().FieldByName(app::kMainTitle)->SetAsString("大型文章");
        form->data.tabmain()
            .FieldByName(app::kMainContent)
            ->SetAsBytes(dataset::TBytes(rvf.begin(), rvf.end()));
        form->data.tabmain().Post();
        if (!ProcessEventsUntil([&] { return ShowsAnArticle(*form); }) ||
            form->editor->SaveRVF().size() < kLargeArticleBytes) {
            state.SkipWithError("the editor does not hold the 1 MB article");
            return;
        }
        size_t stored = 0;
        for (auto _ : state) {
            // An operator's edit at the end of the article puts tabmain into edit state.
            QTextCursor cursor(form->editor->document());
            cursor.movePosition(QTextCursor::End);
            cursor.insertText(U("。"));
            if (form->data.tabmain().State() != dataset::dsEdit) {
                state.SkipWithError("the edit did not put tabmain into edit state");
                return;
            }
            const Clock::time_point start = Clock::now();
            form->data.tabmain().Post();
            state.SetIterationTime(SecondsSince(start));
            stored = form->data.tabmain().FieldByName(app::kMainContent)->AsBytes().size();
            QCoreApplication::processEvents();
        }
        if (stored < kLargeArticleBytes) {
            state.SkipWithError("the posted content is shorter than 1 MB");
            return;
        }
        state.counters["stored_bytes"] = static_cast<double>(stored);
        form->data.tabmain().Delete();
    });
}
BENCHMARK(BM_PostLargeArticle)
    ->Name("post_1mb_article/kestrio")
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrio::bench

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    try {
        kestrio::bench::EnsureDataDirectory();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "app_bench: the data directory cannot be built: %s\n", error.what());
        return 1;
    }
    return kestrio::bench::RunBenchmarks(argc, argv, "app_bench");
}
