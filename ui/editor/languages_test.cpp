// The language registry and the five message tables: the fixed rows word for word, every row
// present, the command captions and hints usable as they are, and language selection.
#include "ui/editor/languages.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "ui/editor/message_tables.h"

namespace kestrio::editor {
namespace {

// These repeat the positions in LanguageList, and the registry test below ties the two together.
constexpr int kUkrainian = 0, kSpanish = 1, kTraditional = 2, kSimplified = 3, kEnglish = 4;

// Restores the start-up language so that tests do not see each other's selections.
class LanguageTest : public ::testing::Test {
  protected:
    // The current language is process-wide, so a selection would otherwise leak into the next
    // test. TearDown also runs after a failed assertion.
    void TearDown() override { SelectLanguage("中文(简)"); }
};

TEST_F(LanguageTest, RegistryOrderCharsetsAndStartLanguage) {
    const std::pair<std::string_view, int> expected[] = {
        {"Ukrainian", 204}, {"Spanish", 0},      {"中文(繁)", 136},
        {"中文(简)", 134},  {"English (US)", 0},
    };
    // Fatal on purpose: with a longer LanguageList the loop would read past the end of `expected`.
    ASSERT_EQ(LanguageList.size(), std::size(expected));
    for (size_t i = 0; i < LanguageList.size(); ++i) {
        EXPECT_EQ(LanguageList[i].Name, expected[i].first);
        EXPECT_EQ(LanguageList[i].Charset, expected[i].second);
        // The search returns the first match, so this also fails if two entries share a name.
        EXPECT_EQ(FindLanguage(expected[i].first), static_cast<int>(i));
    }
    // Nothing has been selected in this test, so these lines see the start-up language or the one
    // TearDown restored.
    EXPECT_EQ(CurrentLanguage(), kSimplified);
    EXPECT_EQ(GetMessageText(msg::MenuFile), "&F文件");
    EXPECT_EQ(LanguageCharset(), 134);
}

TEST_F(LanguageTest, SelectingChangesTextsAndCharset) {
    // The charset goes from 134 to 0 and then to 204, so each selection has to show in it. Spanish
    // would not do as the second step, since it shares 0 with English.
    SelectLanguage("English (US)");
    EXPECT_EQ(GetMessageText(msg::MenuFile), "&File");
    EXPECT_EQ(GetMessageText(msg::SubmenuFontSize), "&Size");
    EXPECT_EQ(LanguageCharset(), 0);
    SelectLanguage("Ukrainian");
    EXPECT_EQ(LanguageCharset(), 204);
    EXPECT_EQ(CurrentLanguageInfo().Name, "Ukrainian");
    EXPECT_EQ(GetMessageText(msg::MenuFile), "&Файл");
}

TEST_F(LanguageTest, UnknownNamesAreRefusedAndChangeNothing) {
    // Starts from a language that is neither the start-up one nor number 0, so a refusal that
    // reset the selection would be noticed.
    SelectLanguage("Spanish");
    // Names match exactly: no case folding, no trimming, no prefix.
    for (std::string_view name : {"English", "spanish", "Ukrainian ", "中文", ""}) {
        // A try block rather than EXPECT_THROW, because the message is checked too. ADD_FAILURE is
        // not fatal, so the remaining names are still tried.
        try {
            SelectLanguage(name);
            ADD_FAILURE() << "accepted " << name;
        } catch (const EInvalidLanguage& error) {
            // The std::string on the right makes this compare contents; what() returns a plain
            // character pointer.
            EXPECT_EQ(error.what(), "Invalid language: " + std::string(name));
        }
        EXPECT_EQ(CurrentLanguage(), kSpanish);
    }
    // The values just outside each range: rows run from 0 to 597 and languages from 0 to 4. The
    // one-argument calls go through the current language, still Spanish here.
    EXPECT_THROW(GetMessageText(-1), std::out_of_range);
    EXPECT_THROW(GetMessageText(kMessageRowCount), std::out_of_range);
    EXPECT_THROW(GetMessageText(kMessageLanguageCount, 0), std::out_of_range);
}

// A plain TEST is enough: the two-argument lookup names its language and does not depend on the
// current one.
TEST(MessageTablesTest, TheRowsTheMainWindowReadsAreWordForWord) {
    struct Row {
        int row;
        // The texts stand in this order, not in language-number order, where Ukrainian comes
        // first. A new row has to follow it, or its texts are compared with the wrong tables.
        std::string_view english, simplified, traditional, spanish, ukrainian;
    };
    const Row rows[] = {
        {1, "&File", "&F文件", "&F文件", "&Archivo", "&Файл"},
        {2, "&Edit", "&E编辑", "&E編輯", "&Editar", "&Правка"},
        {3, "F&ormat", "&o格式", "&o格式", "F&ormato", "Ф&ормат"},
        {4, "Fo&nt", "&n字体", "&n字體", "Fue&nte", "&Шрифт"},
        {5, "&Paragraph", "&P段落", "&P段落", "&Párrafo", "&Абзац"},
        {6, "&Insert", "&I插入", "&I插入", "&Insertar", "&Вставка"},
        {7, "&Table", "&T表格", "&T表格", "&Tabla", "&Таблиця"},
        {9, "&Help", "&H帮助", "&H幫助", "A&yuda", "&Довідка"},
        {10, "E&xit", "&x退出", "&x退出", "&Salir", "Ви&хід"},
        {15, "&Save", "&S保存", "&S保存", "&Guardar", "&Зберегти"},
        {16, "Save|Saves the document to disk", "保存|保存一个文档资料到存储器上",
         "保存|保存一個文檔資料到記憶體上", "Guardar|Guarda el documento al disco",
         "Зберегти|Збереження документу"},
        {300, "&Size", "&S尺寸", "&S尺寸", "&Tamaño", "&Розмір"},
        {301, "Style", "风格", "風格", "Estilo", "&Написання"},
        {394, "Table Border", "表格四边", "表格四邊", "Borde de la Tabla", "Рамка таблиці"},
        {489, "Alignment", "排列", "排列", "Alineación", "Вирівнювання"},
        {579, "&Help", "&H帮助", "&H幫助", "help", "help"},
        {580, "About", "关于...", "關於...", "关于...", "关于..."},
        {581, "Select", "选择", "選擇", "Select", "Select"},
        {582, "helpcontent", "帮助目录", "幫助目錄", "helpcontent", "helpcontent"},
    };
    for (const Row& r : rows) {
        // Adds the row number to a failure, which would otherwise show only the two texts.
        SCOPED_TRACE(r.row);
        EXPECT_EQ(GetMessageText(kEnglish, r.row), r.english);
        EXPECT_EQ(GetMessageText(kSimplified, r.row), r.simplified);
        EXPECT_EQ(GetMessageText(kTraditional, r.row), r.traditional);
        EXPECT_EQ(GetMessageText(kSpanish, r.row), r.spanish);
        EXPECT_EQ(GetMessageText(kUkrainian, r.row), r.ukrainian);
    }
    EXPECT_EQ(GetMessageText(kEnglish, msg::ErrorTitle), "Error");
    EXPECT_EQ(GetMessageText(kSimplified, msg::ErrorTitle), "错误");
}

TEST(MessageTablesTest, EveryRowIsSetAndTheLinkMessageTakesOneTarget) {
    for (int language = 0; language < kMessageLanguageCount; ++language) {
        for (int row = 0; row < kMessageRowCount; ++row) {
            // A std::array initialised with too few entries still compiles and leaves the rest as
            // empty views, so a short table shows up here. The loops make 5 times 598, or 2,990
            // lookups.
            EXPECT_FALSE(GetMessageText(language, row).empty()) << language << " row " << row;
        }
        // The hyperlink failure is formatted with the target: exactly one "%s", no other
        // directive that would read a missing argument.
        const std::string_view text = GetMessageText(language, msg::CannotOpenLink);
        const size_t at = text.find('%');
        // Fatal, because substr below throws when its start is npos.
        ASSERT_NE(at, std::string_view::npos) << language;
        EXPECT_EQ(text.substr(at, 2), "%s") << language;
        // The search resumes one past the first '%', so a second one anywhere later fails, even an
        // escaped \"%%\".
        EXPECT_EQ(text.find('%', at + 1), std::string_view::npos) << language;
        EXPECT_NE(GetMessageText(language, msg::ErrorTitle), text);
    }
}

TEST(MessageTablesTest, EveryCommandHasItsOwnCaptionAndHint) {
    for (int language = 0; language < kMessageLanguageCount; ++language) {
        // Keyed by menu and caption together: the same caption may appear in two menus but not
        // twice in one. Both containers are declared inside the loop, so each language starts
        // afresh, while hints must be unique across all menus.
        std::map<std::pair<TCommandMenu, std::string_view>, int> captions;
        std::set<std::string_view> hints;
        // Count closes the enumeration, so the loop reaches each command, including one newly
        // added before Count.
        for (int c = 0; c < kEditorCommandCount; ++c) {
            const auto command = static_cast<TEditorCommand>(c);
            const TCommandMessages& rows = CommandMessages(command);
            SCOPED_TRACE(testing::Message() << "language " << language << " command " << c);
            EXPECT_NE(rows.Caption, rows.Hint);
            const std::string_view caption = GetMessageText(language, rows.Caption);
            const std::string_view hint = GetMessageText(language, rows.Hint);
            // A tool tip and a status-bar text, both present.
            const size_t bar = hint.find('|');
            // Fatal, because npos + 1 would wrap round to 0 in the checks that follow. For
            // \"Save|Saves the document to disk\" the bar is at 4, with text on both sides and no
            // second bar.
            ASSERT_NE(bar, std::string_view::npos) << hint;
            EXPECT_GT(bar, 0u) << hint;
            EXPECT_LT(bar + 1, hint.size()) << hint;
            EXPECT_EQ(hint.find('|', bar + 1), std::string_view::npos) << hint;
            EXPECT_TRUE(hints.insert(hint).second) << "hint used twice: " << hint;
            EXPECT_EQ(caption.find('|'), std::string_view::npos) << caption;
            // The two font commands share a caption; the main window tells them apart with
            // " (Standard)" and " (Advanced)".
            if (command == TEditorCommand::FontAdvanced) {
                EXPECT_EQ(caption,
                          GetMessageText(language,
                                         CommandMessages(TEditorCommand::FontStandard).Caption));
                // Skips the insertion below, where the shared caption would count as a duplicate.
                continue;
            }
            // emplace leaves an existing entry in place, so on a clash it->second is the earlier
            // command, which the failure message names.
            const auto [it, inserted] = captions.emplace(std::pair{rows.Menu, caption}, c);
            EXPECT_TRUE(inserted) << "caption " << caption << " also on command " << it->second;
        }
    }
    EXPECT_EQ(GetMessageText(kEnglish, CommandMessages(TEditorCommand::Save).Caption), "&Save");
    // Ties the named row constants to the command table, so that the two cannot drift apart for
    // these commands.
    EXPECT_EQ(CommandMessages(TEditorCommand::Save).Hint, msg::SaveHint);
    EXPECT_EQ(CommandMessages(TEditorCommand::Exit).Caption, msg::ItemExit);
}

}  // namespace
}  // namespace kestrio::editor
