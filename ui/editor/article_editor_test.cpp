// The article editor bound to the content field of an encrypted articles table on real files:
// what it shows for RVF, empty, plain-text and unreadable fields, what a post stores, the edit
// state the operator's typing starts, and which records it follows.
#include "ui/editor/article_editor.h"
#include "ui/editor/bridge_properties.h"
#include "ui/editor/editor_actions.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextList>
#include <filesystem>

#include "document/default_style_sheet.h"
#include "document/plain_text.h"
#include "engine/lock_test_support.h"
#include "engine/session_list.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_test_support.h"
#include "engine/varozi_session.h"
#include "engine/varozi_table.h"
#include "platform/dataset/database_error.h"
#include "platform/os/scratch_directory.h"
#include "platform/text/code_page.h"

namespace kestrio::editor {
namespace {

using dataset::TVariant;
using namespace kestrio::doc;

constexpr char kPassword[] = "article-pw-17";
constexpr char kTable[] = "main";
constexpr char kContent[] = "内容";
constexpr char kTitle[] = "题目";

std::string Ansi(const std::string& utf8) {
    return text::Utf8ToAnsi(utf8).value();
}

dataset::TBytes ToBytes(const std::string& bytes) {
    return dataset::TBytes(bytes.begin(), bytes.end());
}

std::string FromBytes(const dataset::TBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string Utf8(const std::u16string& text) {
    return QString::fromStdU16String(text).toStdString();
}

// A document as the article editor writes it: the article sheet, string tags, the editor's
// layout and its tiled background.
struct TArticleDocument {
    std::unique_ptr<TRVStyle> Sheet = CreateArticleStyleSheet();
    TCustomRVData Data;
    TArticleDocument() {
        Data.OwnSettings().Style = Sheet.get();
        Data.OwnSettings().RVFOptions = kArticleRVFOptions;
        Data.OwnSettings().Options = rvoTagsArePChars;
    }
    void Add(int styleNo, int paraNo, const std::string& utf8, std::string tag = {}) {
        Data.AddTextW(styleNo, paraNo, std::move(tag),
                      QString::fromStdString(utf8).toStdU16String());
    }
    std::string Write() const {
        TRVLayoutInfo layout;
        layout.LeftMargin = 38;
        layout.RightMargin = 1;
        layout.TopMargin = layout.BottomMargin = 5;
        layout.MinTextWidth = layout.MaxTextWidth = 770;
        TRVBackground background;
        background.Style = bsTiled;
        background.Bitmap = ArticleBackgroundPicture();
        std::string out;
        EXPECT_TRUE(Data.WriteRVF(out, false, &layout, &background, clWindow));
        return out;
    }
};

std::string ArticleWith(const std::string& heading, const std::string& body) {
    TArticleDocument article;
    article.Add(1, 1, heading);
    article.Add(0, 0, body);
    article.Add(4, -1, " 链接", "http://example.com/a");
    article.Add(14, 5, "第二段 second paragraph");
    return article.Write();
}

// The text of a stored article, read back as the document model sees it.
std::string StoredText(const std::string& rvf, TRVLayoutInfo* layout = nullptr,
                       TRVBackground* background = nullptr) {
    TArticleDocument article;
    TColor colour = clNone;
    EXPECT_TRUE(article.Data.ReadRVF(rvf, &colour, layout, background));
    return Utf8(DocumentAsPlainText(article.Data));
}

class ArticleEditorTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "kestrio_article_editor_test";
            static char* argv[] = {name, nullptr};
            // Left to the end of the process: destroying it among the exit handlers races Qt's
            // own statics.
            new QApplication(argc, argv);
        }
    }

    void SetUp() override {
        engine::TTableCreateRequest request;
        request.directory = engine::testing::EnginePath(dir_.Path());
        request.tableName = kTable;
        request.fields = {engine::testing::Field("ID", engine::ftAutoInc),
                          engine::testing::Field(Ansi(kTitle), engine::ftString, 200),
                          engine::testing::Field(Ansi(kContent), engine::ftBlob),
                          engine::testing::Field(Ansi("目录树号"), engine::ftInteger)};
        request.primaryIndex.fieldNumbers = {1};
        request.encrypted = true;
        request.password = kPassword;
        engine::CreateTableFiles(request);
        engine::DefaultVAROZISession().AddTablePassword(kPassword);
    }
    void TearDown() override {
        editor_.reset();
        source_.reset();
        table_.reset();
        engine::DefaultVAROZISession().SetActive(false);
    }

    engine::TVAROZITable& OpenTable(bool readOnly = false) {
        editor_.reset();
        source_.reset();
        table_ = std::make_unique<engine::TVAROZITable>();
        table_->SetDatabaseName(dir_.Path());
        table_->SetTableName(kTable);
        table_->SetReadOnly(readOnly);
        table_->Open();
        return *table_;
    }
    void AddRecords(const std::vector<std::string>& contents) {
        engine::TVAROZITable& table = OpenTable();
        int number = 0;
        for (const std::string& content : contents) {
            table.AppendRecord({TVariant(), TVariant("文章 " + std::to_string(++number)),
                                content.empty() ? TVariant() : TVariant(ToBytes(content)),
                                TVariant(1)});
        }
    }
    // The table opened at its first record with the editor bound to the content field.
    TArticleEditor& Bind(bool readOnly = false) {
        engine::TVAROZITable& table = OpenTable(readOnly);
        source_ = std::make_unique<dataset::TDataSource>();
        source_->SetDataSet(&table);
        editor_ = std::make_unique<TArticleEditor>();
        editor_->resize(900, 500);
        editor_->SetDataField(kContent);
        editor_->SetDataSource(source_.get());
        return *editor_;
    }
    std::string StoredContent() { return FromBytes(table_->FieldByName(kContent)->AsBytes()); }
    // Changes the title only, so the post is not the editor's doing.
    void PostTitleChange(const std::string& title) {
        table_->Edit();
        table_->FieldByName(kTitle)->SetAsString(title);
        table_->Post();
    }
    void Type(const QString& keys) {
        editor_->show();
        editor_->setFocus();
        editor_->moveCursor(QTextCursor::End);
        // Key events carrying the text, as a keyboard or input method delivers them; QTest's
        // key clicks take ASCII only.
        for (QChar character : keys) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                              QString(character));
            QApplication::sendEvent(editor_.get(), &press);
            QApplication::sendEvent(editor_.get(), &release);
        }
        QCoreApplication::processEvents();
    }
    std::string Shown() const { return editor_->toPlainText().toStdString(); }

    os::ScratchDirectory dir_;
    std::unique_ptr<engine::TVAROZITable> table_;
    std::unique_ptr<dataset::TDataSource> source_;
    std::unique_ptr<TArticleEditor> editor_;
};

TEST_F(ArticleEditorTest, AnRVFArticleIsShownAndPostedUneditedAsTheSameBytes) {
    const std::string stored = ArticleWith("标题 Heading", "正文 body text");
    AddRecords({stored});
    TArticleEditor& editor = Bind();

    EXPECT_EQ(editor.LoadedFrom(), TArticleSource::RVF);
    EXPECT_EQ(Shown(), "标题 Heading\n正文 body text 链接\n第二段 second paragraph");
    EXPECT_FALSE(editor.isReadOnly());
    EXPECT_FALSE(editor.document()->isModified());
    EXPECT_EQ(editor.Layout().LeftMargin, 38);
    EXPECT_EQ(editor.Layout().MaxTextWidth, 770);
    ASSERT_TRUE(editor.Background().HasPicture());
    EXPECT_EQ(editor.Background().Style, bsTiled);
    // The hyperlink's tag is a string and survives the trip through Qt.
    editor.SyncDocument();
    ASSERT_EQ(editor.RVData().ItemCount(), 4);
    EXPECT_EQ(editor.RVData().GetItemTag(2), TRVTag(std::string("http://example.com/a")));

    EXPECT_EQ(editor.SaveRVF(), stored);
    PostTitleChange("新题目");
    EXPECT_EQ(StoredContent(), stored);
    OpenTable();
    EXPECT_EQ(StoredContent(), stored);
    EXPECT_EQ(table_->FieldByName(kTitle)->AsString(), "新题目");
}

TEST_F(ArticleEditorTest, TypingEntersEditStateAndThePostStoresTheWord) {
    AddRecords({ArticleWith("Heading", "Hello")});
    Bind();
    ASSERT_EQ(table_->State(), dataset::dsBrowse);

    Type(" word");
    EXPECT_EQ(table_->State(), dataset::dsEdit);
    EXPECT_TRUE(Shown().ends_with("second paragraph word")) << Shown();
    table_->Post();
    EXPECT_EQ(table_->State(), dataset::dsBrowse);
    // The post's own notification keeps what is shown.
    EXPECT_TRUE(Shown().ends_with("second paragraph word")) << Shown();

    // A new article: typing into the empty row stores an RVF stream with the background, the
    // styles and the layout.
    table_->Append();
    EXPECT_EQ(Shown(), "");
    Type("新文章");
    EXPECT_EQ(table_->State(), dataset::dsInsert);
    table_->Post();

    OpenTable();
    const std::string first = StoredContent();
    EXPECT_EQ(StoredText(first), "Heading\r\nHello 链接\r\n第二段 second paragraph word");
    table_->Last();
    const std::string added = StoredContent();
    TRVLayoutInfo layout;
    TRVBackground background;
    EXPECT_EQ(StoredText(added, &layout, &background), "新文章");
    // Version, then a tiled background with its picture as a binary block, then the styles.
    EXPECT_TRUE(added.starts_with("-8 1 2\r\n-7 2 0 0 2 0 2 ")) << added.substr(0, 40);
    EXPECT_NE(added.find("-9 2 0 0 2 0 1\r\n"), std::string::npos);
    EXPECT_NE(added.find("-9 2 0 0 2 0 3\r\n"), std::string::npos);
    EXPECT_TRUE(layout.Loaded);
    EXPECT_EQ(layout.LeftMargin, 38);
    EXPECT_EQ(layout.RightMargin, 1);
    EXPECT_EQ(layout.MinTextWidth, 770);
    ASSERT_TRUE(background.HasPicture());
    EXPECT_EQ(background.Bitmap->Bytes(), ArticleBackgroundPicture()->Bytes());
    EXPECT_EQ(background.Bitmap->Width(), 1025);
    EXPECT_EQ(background.Bitmap->Height(), 99);
}

TEST_F(ArticleEditorTest, EmptyFieldsGiveOneEmptyParagraphAndStayEmpty) {
    for (const std::string& content : {std::string(), std::string(7, '\0')}) {
        SCOPED_TRACE(content.size());
        AddRecords({content});
        TArticleEditor& editor = Bind();
        EXPECT_EQ(editor.LoadedFrom(), TArticleSource::Empty);
        ASSERT_EQ(editor.RVData().ItemCount(), 1);
        EXPECT_EQ(editor.RVData().GetItemStyle(0), 0);
        EXPECT_EQ(editor.RVData().GetItemPara(0), 0);
        EXPECT_EQ(editor.RVData().GetItemTextRaw(0), "");
        EXPECT_EQ(Shown(), "");
        // Untouched, the field keeps what it held.
        PostTitleChange("t");
        EXPECT_EQ(StoredContent(), content);
        table_->Delete();
    }
}

TEST_F(ArticleEditorTest, ContentThatIsNotRVFIsReadAsRTFElseAsCodePage936Text) {
    struct TCase {
        std::string stored;
        TArticleSource source;
        std::string shown;
    };
    const std::vector<TCase> cases = {
        {"{\\rtf1\\ansi hello \\b rtf\\b0\\par}", TArticleSource::RTF, "hello rtf"},
        {Ansi("第一行\r\n第二行 plain"), TArticleSource::PlainText, "第一行\n第二行 plain"},
        // Starts like RVF but breaks off: the bytes are text after all.
        {"-8 1 2\r\n0 x", TArticleSource::PlainText, "-8 1 2\n0 x"},
        // Too short to be taken for RTF, and unbalanced RTF.
        {"{\\rtf", TArticleSource::PlainText, "{\\rtf"},
        {"{\\rtf1 {open", TArticleSource::PlainText, "{\\rtf1 {open"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.shown);
        AddRecords({c.stored});
        TArticleEditor& editor = Bind();
        EXPECT_EQ(editor.LoadedFrom(), c.source);
        EXPECT_EQ(Shown(), c.shown);
        EXPECT_FALSE(editor.document()->isModified());
        // Not converted to RVF behind the operator's back...
        PostTitleChange("t");
        EXPECT_EQ(StoredContent(), c.stored);
        // ...but once edited, it is stored as RVF.
        Type("!");
        table_->Post();
        EXPECT_EQ(StoredText(StoredContent()),
                  QString::fromStdString(c.shown + "!").replace("\n", "\r\n").toStdString());
        table_->Delete();
    }
}

TEST_F(ArticleEditorTest, AnUnreadableFieldShowsItsErrorInParenthesesAndIsNotOverwritten) {
    AddRecords({ArticleWith("Heading", std::string(3000, 'x'))});
    table_.reset();
    engine::DefaultVAROZISession().SetActive(false);
    engine::DefaultVAROZISession().AddTablePassword(kPassword);
    // Garbage over every BLOB block after the file header.
    const std::string blobFile = dir_.Path() + "/" + kTable + ".BLB";
    const size_t size = std::filesystem::file_size(blobFile);
    ASSERT_GT(size, 1024u);
    engine::testing::PatchFile(blobFile, 512, std::vector<uint8_t>(size - 512, 0xA5));

    std::string message;
    OpenTable();
    try {
        StoredContent();
    } catch (const std::exception& error) {
        message = dataset::ErrorMessageUtf8(error);
    }
    ASSERT_FALSE(message.empty());

    TArticleEditor& editor = Bind();
    EXPECT_EQ(editor.LoadedFrom(), TArticleSource::Unreadable);
    EXPECT_EQ(Shown(), "(" + message + ")");
    ASSERT_EQ(editor.RVData().ItemCount(), 1);
    EXPECT_EQ(editor.RVData().GetItemStyle(0), 0);

    // Posting another field leaves the damaged value to be repaired, not replaced by the message.
    PostTitleChange("t");
    const std::vector<uint8_t> damaged = engine::testing::ReadFileBytes(blobFile);
    OpenTable();
    EXPECT_THROW(StoredContent(), std::exception);
    EXPECT_EQ(engine::testing::ReadFileBytes(blobFile), damaged);
}

TEST_F(ArticleEditorTest, MovingBetweenRecordsLoadsEachOnesContent) {
    AddRecords({ArticleWith("一", "first"), Ansi("第二 second"), "", ArticleWith("四", "fourth")});
    TArticleEditor& editor = Bind();
    const std::vector<std::pair<TArticleSource, std::string>> expected = {
        {TArticleSource::RVF, "一\nfirst 链接\n第二段 second paragraph"},
        {TArticleSource::PlainText, "第二 second"},
        {TArticleSource::Empty, ""},
        {TArticleSource::RVF, "四\nfourth 链接\n第二段 second paragraph"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) {
            table_->Next();
        }
        EXPECT_EQ(editor.LoadedFrom(), expected[i].first);
        EXPECT_EQ(Shown(), expected[i].second);
        EXPECT_FALSE(editor.document()->isModified());
    }
    table_->First();
    EXPECT_EQ(Shown(), expected[0].second);

    // An edit abandoned with Cancel is replaced by the stored content again.
    Type(" changed");
    ASSERT_EQ(table_->State(), dataset::dsEdit);
    table_->Cancel();
    EXPECT_EQ(Shown(), expected[0].second);
    EXPECT_FALSE(editor.document()->isModified());
}

TEST_F(ArticleEditorTest, TheEditorIsReadOnlyWhenTheRecordCannotBeChanged) {
    const std::string stored = ArticleWith("Heading", "Hello");
    AddRecords({stored});
    TArticleEditor& editor = Bind(/*readOnly=*/true);
    EXPECT_TRUE(editor.isReadOnly());
    Type("x");
    EXPECT_EQ(table_->State(), dataset::dsBrowse);
    EXPECT_FALSE(Shown().ends_with("x"));

    // Without automatic editing a change cannot start an edit, so it is taken back.
    Bind();
    source_->SetAutoEdit(false);
    EXPECT_FALSE(editor_->isReadOnly());
    const std::string before = Shown();
    Type("y");
    EXPECT_EQ(table_->State(), dataset::dsBrowse);
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(StoredContent(), stored);
}

TEST_F(ArticleEditorTest, WithoutARecordTheEditorIsReadOnlyAndMakesNoRow) {
    TArticleEditor& editor = Bind();
    ASSERT_TRUE(table_->IsEmpty());
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(Shown(), "");

    // Neither typing nor a change made by code (as the editor's commands make them, past the
    // read-only flag) may start an edit: on an empty data set that would insert a row.
    Type("typed");
    editor.insertPlainText(QStringLiteral("inserted"));
    QCoreApplication::processEvents();
    EXPECT_EQ(table_->State(), dataset::dsBrowse);
    EXPECT_EQ(Shown(), "");
    EXPECT_FALSE(editor.document()->isModified());

    // An appended row is an article to write; posting it stores only what was typed into it.
    table_->Append();
    EXPECT_FALSE(editor.isReadOnly());
    Type("new");
    EXPECT_EQ(table_->State(), dataset::dsInsert);
    table_->Post();
    EXPECT_EQ(table_->RecordCount(), 1);
    EXPECT_EQ(StoredText(StoredContent()), "new");

    // Once the last article is gone there is nothing to edit again.
    table_->Delete();
    ASSERT_TRUE(table_->IsEmpty());
    EXPECT_TRUE(editor.isReadOnly());
    Type("again");
    EXPECT_EQ(table_->State(), dataset::dsBrowse);
    EXPECT_EQ(table_->RecordCount(), 0);
    EXPECT_EQ(Shown(), "");

    // A cancelled append leaves the empty table as it was, read-only.
    table_->Append();
    Type("dropped");
    table_->Cancel();
    EXPECT_TRUE(editor.isReadOnly());
    EXPECT_EQ(table_->RecordCount(), 0);
    EXPECT_EQ(Shown(), "");
}

// Red pixels of the editor's view in the rows [top, bottom).
int RedPixels(const QImage& shot, int top, int bottom) {
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, shot.height()); ++y) {
        for (int x = 0; x < shot.width(); ++x) {
            count += shot.pixelColor(x, y) == QColor(Qt::red) ? 1 : 0;
        }
    }
    return count;
}

TEST_F(ArticleEditorTest, AParagraphBorderIsDrawnAroundThatParagraphOnly) {
    TArticleEditor editor;
    editor.resize(500, 300);
    QTextCursor cursor(editor.document());
    cursor.insertText("framed");
    cursor.insertBlock();
    cursor.insertText("plain");
    QTextBlock framed = editor.document()->begin();
    QTextBlockFormat format = framed.blockFormat();
    format.setProperty(pdBorderWidth, 3);
    format.setProperty(pdBorderColor, QColor(Qt::red));
    format.setProperty(pdBorderPadding, 2);
    QTextCursor(framed).setBlockFormat(format);
    editor.show();
    QApplication::processEvents();

    const QRectF first = editor.document()->documentLayout()->blockBoundingRect(framed);
    const QRectF second = editor.document()->documentLayout()->blockBoundingRect(framed.next());
    const QImage shot = editor.viewport()->grab().toImage();
    EXPECT_GT(RedPixels(shot, 0, static_cast<int>(first.bottom()) + 2), 0);
    // The frame stands the padding and its width outside the text: from the middle of the
    // next paragraph down there is none.
    EXPECT_EQ(RedPixels(shot, static_cast<int>(second.center().y()), shot.height()), 0);

    // Without the property nothing is drawn.
    format.clearProperty(pdBorderWidth);
    QTextCursor(framed).setBlockFormat(format);
    QApplication::processEvents();
    EXPECT_EQ(RedPixels(editor.viewport()->grab().toImage(), 0, 300), 0);
}

// The column left of each list block's text, where its marker is drawn, as the view shows it.
QImage MarkerColumn(TArticleEditor& editor) {
    QApplication::processEvents();
    const QImage shot = editor.viewport()->grab().toImage();
    const int scroll = editor.verticalScrollBar()->value();
    QImage column(120, shot.height(), QImage::Format_RGB32);
    column.fill(Qt::white);
    QPainter painter(&column);
    for (QTextBlock block = editor.document()->begin(); block.isValid(); block = block.next()) {
        if (block.textList() == nullptr) {
            continue;
        }
        const QRectF box = editor.document()->documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        const int textLeft = static_cast<int>(box.left() + line.x());
        const QRect marker(std::max(0, textLeft - 120), static_cast<int>(box.top()) - scroll, 120,
                           static_cast<int>(line.height()));
        painter.drawImage(QPoint(0, marker.top()), shot.copy(marker));
    }
    return column;
}

TEST_F(ArticleEditorTest, ListMarkersKeepTheSizeAndColourOfTheirTextWhenTheArticleIsReloaded) {
    AddRecords({"", ArticleWith("Other", "article")});
    TArticleEditor& editor = Bind();
    TEditorActions actions;
    actions.SetDefaultEditor(&editor);
    // A heading, then 18 pt red chosen at the caret for the list typed after it.
    Type("List");
    editor.setFontPointSize(18);
    editor.setTextColor(Qt::red);
    for (const char* item : {"one", "two", "three"}) {
        QTest::keyClick(&editor, Qt::Key_Return);
        Type(QString::fromLatin1(item));
    }
    // The first two paragraphs numbered, the last one bulleted.
    QTextCursor cursor(editor.document());
    cursor.setPosition(editor.document()->begin().next().position());
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
    editor.setTextCursor(cursor);
    actions.Action(TEditorCommand::Numbering)->trigger();
    editor.moveCursor(QTextCursor::End);
    actions.Action(TEditorCommand::Bullets)->trigger();
    const QImage shownBefore = MarkerColumn(editor);
    ASSERT_GT(RedPixels(shownBefore, 0, shownBefore.height()), 0);
    table_->Post();

    table_->Next();
    table_->First();
    ASSERT_EQ(Shown(), "List\none\ntwo\nthree");
    int lists = 0;
    for (QTextBlock block = editor.document()->begin().next(); block.isValid();
         block = block.next()) {
        ASSERT_NE(block.textList(), nullptr) << block.text().toStdString();
        EXPECT_EQ(block.charFormat().fontPointSize(), 18) << block.text().toStdString();
        EXPECT_EQ(block.charFormat().foreground().color(), QColor(Qt::red));
        ++lists;
    }
    EXPECT_EQ(lists, 3);
    editor.moveCursor(QTextCursor::End);
    // The markers look as they did before the article was stored.
    EXPECT_EQ(MarkerColumn(editor), shownBefore);
}

}  // namespace
}  // namespace kestrio::editor
