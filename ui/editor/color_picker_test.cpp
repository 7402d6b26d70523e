// The colour picker of the colour commands: where it opens, the signals that announce it,
// what a chosen colour, "Auto"/"Default", "More Colours..." and a dismissal do to the
// document, for each of the four colour commands.
#include <QColorDialog>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <set>

#include "document/rv_style.h"
#include "ui/editor/bridge_formats.h"
#include "ui/editor/color_picker.h"
#include "ui/editor/editor_test_support.h"
#include "tests/gui/gui_test_support.h"

// Drives the colour commands through their actions and checks the result in the editor's Qt
// formats, in the document's styles and in the saved stream. A test triggers an action, fetches
// the open picker from TColorPicker::Current(), and clicks or closes it; spies on the
// ShowColorPicker and HideColorPicker signals count the announcements. The picker goes away by
// deferred deletion, so tests call Settle() between pickers to have it destroyed. The metatype
// declared here lets the command be read out of the recorded signal arguments.
Q_DECLARE_METATYPE(kestrio::editor::TEditorCommand)

namespace kestrio::editor {
namespace {

using namespace kestrio::doc;
using kestrio::testing::WhenModalOpens;
using C = TEditorCommand;

// Indexes into StandardColors(), which runs in rows of eight: 13 = 1 * 8 + 5 is the sixth cell of
// the second row, 26 = 3 * 8 + 2 the third cell of the fourth. Reordering the grid means changing
// them.
constexpr int kBlueCell = 13;
constexpr int kYellowCell = 26;

class ColorPickerTest : public testing::TEditorFixture {
  public:
    QTextCharFormat TextFormat() {
        QTextCursor cursor(editor_->document()->find(QStringLiteral("coloured")).block());
        // A cursor's charFormat() is that of the character before it, so the test steps three
        // characters in and reads the format of the "l", well inside the word.
        cursor.setPosition(cursor.position() + 3);
        return cursor.charFormat();
    }

  protected:
    void SetUp() override {
        TEditorFixture::SetUp();
        qRegisterMetaType<TEditorCommand>();
        Show([this](TCustomRVData& data) { AddText(data, 0, 0, QStringLiteral("coloured")); });
        const QTextCursor found = editor_->document()->find(QStringLiteral("coloured"));
        // The whole word stays selected, so the text commands have characters to colour and the
        // paragraph command has a block to work on.
        Select(found.selectionStart(), found.selectionEnd());
    }
    TColorPicker& OpenedPicker() {
        // A picker is current from its creation on, before it is shown, so being current does not
        // prove that it opened; visibility is checked as well.
        TColorPicker* picker = TColorPicker::Current();
        EXPECT_NE(picker, nullptr);
        EXPECT_TRUE(picker != nullptr && picker->isVisible());
        return *picker;
    }
    // Lets the picker that finished go away.
    static void Settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

// What each colour command colours, read back as a Qt colour (invalid for none).
struct TColourTarget {
    TEditorCommand Command;
    // Takes both the fixture and the editor because the colours live in different places:
    // character formats are read through TextFormat(), block formats at the editor's cursor, and
    // the document background from the editor itself.
    std::function<QColor(ColorPickerTest&, TArticleEditor&)> Read;
};

TEST_F(ColorPickerTest, EachColourCommandAnnouncesItsPickerAndAppliesTheChosenColour) {
    const TColourTarget targets[] = {
        {C::TextColour, [](ColorPickerTest& test,
                           TArticleEditor&) { return test.TextFormat().foreground().color(); }},
        {C::TextBackgroundColour,
         [](ColorPickerTest& test, TArticleEditor&) {
             // Without the property, background() returns an empty brush whose colour is black.
             // Testing the property first keeps "no background" apart from a black one.
             const QTextCharFormat format = test.TextFormat();
             return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color()
                                                                     : QColor();
         }},
        {C::ParagraphBackgroundColour,
         [](ColorPickerTest&, TArticleEditor& editor) {
             const QTextBlockFormat format = editor.textCursor().blockFormat();
             return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color()
                                                                     : QColor();
         }},
        {C::BackgroundColour,
         [](ColorPickerTest&, TArticleEditor& editor) {
             return ColorToQt(editor.BackgroundColor());
         }},
    };
    for (const TColourTarget& target : targets) {
        SCOPED_TRACE(CommandObjectName(target.Command).toStdString());
        // The spies are made anew for each command and before the trigger, so each count starts at
        // 0 and covers this command alone.
        QSignalSpy shown(actions_.get(), &TEditorActions::ShowColorPicker);
        QSignalSpy hidden(actions_.get(), &TEditorActions::HideColorPicker);
        Action(target.Command).trigger();
        ASSERT_EQ(shown.count(), 1);
        EXPECT_EQ(shown.at(0).at(0).value<TEditorCommand>(), target.Command);
        EXPECT_EQ(hidden.count(), 0);
        // Shows that the colour was not blue beforehand; otherwise the same check after the click
        // would pass without the command doing anything.
        EXPECT_NE(target.Read(*this, *editor_), QColor(Qt::blue));

        QTest::mouseClick(OpenedPicker().CellButton(kBlueCell), Qt::LeftButton);
        EXPECT_EQ(target.Read(*this, *editor_), QColor(Qt::blue));
        ASSERT_EQ(hidden.count(), 1);
        EXPECT_EQ(hidden.at(0).at(0).value<TEditorCommand>(), target.Command);
        // Checked before Settle(): a finished picker must stop being current at once, not only
        // when it is deleted.
        EXPECT_EQ(TColorPicker::Current(), nullptr);
        Settle();
    }
    // The chosen colours reach the document's styles and its stored colour.
    TCustomRVData& data = Synced();
    const TFontInfo& style = editor_->Style().TextStyles[data.GetItem(0).StyleNo];
    // TColor keeps blue in its high byte and red in its low one, so 0xFF0000 is the blue of the
    // clicked cell, not red.
    EXPECT_EQ(style.Color, TColor(0xFF0000));
    EXPECT_EQ(style.BackColor, TColor(0xFF0000));
    TCustomRVData stored;
    stored.OwnSettings().Style = &editor_->Style();
    stored.OwnSettings().RVFOptions = kArticleRVFOptions;
    // Starts as clNone so that the blue found afterwards can only have come from the stream.
    TColor storedColour = clNone;
    ASSERT_TRUE(stored.ReadRVF(editor_->SaveRVF(), &storedColour, nullptr, nullptr));
    EXPECT_EQ(storedColour, TColor(0xFF0000));
}

TEST_F(ColorPickerTest, DefaultButtonsGiveTheDefaultColours) {
    // Each command first sets yellow, so that the default button has a colour to take away; on
    // fresh text the checks below could pass without it.
    for (C command : {C::TextColour, C::TextBackgroundColour, C::BackgroundColour}) {
        Action(command).trigger();
        QTest::mouseClick(OpenedPicker().CellButton(kYellowCell), Qt::LeftButton);
        Settle();
        Action(command).trigger();
        QTest::mouseClick(OpenedPicker().DefaultButton(), Qt::LeftButton);
        Settle();
    }
    // Auto text is in the colour of text style 0; no background is no property at all.
    EXPECT_EQ(TextFormat().foreground().color(), ColorToQt(editor_->Style().TextStyles[0].Color));
    EXPECT_FALSE(TextFormat().hasProperty(QTextFormat::BackgroundBrush));
    EXPECT_EQ(editor_->BackgroundColor(), clWindow);
    TCustomRVData& data = Synced();
    EXPECT_EQ(editor_->Style().TextStyles[data.GetItem(0).StyleNo].BackColor, clNone);
}

TEST_F(ColorPickerTest, DismissingThePickerChangesNothing) {
    const QString before = editor_->document()->toHtml();
    QSignalSpy hidden(actions_.get(), &TEditorActions::HideColorPicker);
    Action(C::TextColour).trigger();
    QTest::keyClick(&OpenedPicker(), Qt::Key_Escape);
    EXPECT_EQ(hidden.count(), 1);
    EXPECT_EQ(TColorPicker::Current(), nullptr);
    EXPECT_EQ(editor_->document()->toHtml(), before);
    Settle();

    // A second picker replaces one still open; each closes once.
    Action(C::TextColour).trigger();
    Action(C::TextBackgroundColour).trigger();
    // One from the Escape above and one from the first picker here, which the second pushes out.
    // The next line checks that the later signal names the command of the picker that closed,
    // TextColour, not the one that opened.
    EXPECT_EQ(hidden.count(), 2);
    EXPECT_EQ(hidden.at(1).at(0).value<TEditorCommand>(), C::TextColour);
    OpenedPicker().close();
    EXPECT_EQ(hidden.count(), 3);
    EXPECT_EQ(editor_->document()->toHtml(), before);
}

TEST_F(ColorPickerTest, MoreColoursTakesTheColourDialogsChoice) {
    QSignalSpy hidden(actions_.get(), &TEditorActions::HideColorPicker);
    Action(C::TextColour).trigger();
    // Must be set up before the click: the dialog is modal, so mouseClick() does not return until
    // something closes it. The flag behind `ran` tells that the handler really ran.
    auto ran = WhenModalOpens<QColorDialog>([](QColorDialog& dialog) {
        dialog.setCurrentColor(QColor(12, 34, 56));
        dialog.accept();
    });
    QTest::mouseClick(OpenedPicker().MoreColorsButton(), Qt::LeftButton);
    ASSERT_TRUE(*ran);
    EXPECT_EQ(TextFormat().foreground().color(), QColor(12, 34, 56));
    // The popup and the dialog are both closed by now, yet the end must be announced only once.
    EXPECT_EQ(hidden.count(), 1);
    Settle();

    // Cancelling the dialog closes the picker without a colour.
    Action(C::TextColour).trigger();
    ran = WhenModalOpens<QColorDialog>([](QColorDialog& dialog) { dialog.reject(); });
    QTest::mouseClick(OpenedPicker().MoreColorsButton(), Qt::LeftButton);
    ASSERT_TRUE(*ran);
    // Still the colour from the first dialog, so cancelling neither applies a colour nor falls
    // back to the default.
    EXPECT_EQ(TextFormat().foreground().color(), QColor(12, 34, 56));
    EXPECT_EQ(hidden.count(), 2);
}

TEST_F(ColorPickerTest, OpensUnderItsToolButtonElseUnderTheCallerControl) {
    QMainWindow window;
    auto* bar = window.addToolBar(QStringLiteral("Formatting"));
    bar->addAction(&Action(C::TextColour));
    auto* caller = new QToolButton(bar);
    bar->addWidget(caller);
    window.move(50, 40);
    window.resize(400, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The toolbar makes its own button for an added action; that button, not the action, is what
    // the picker has to open under.
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(&Action(C::TextColour)));
    ASSERT_NE(button, nullptr);
    // The offscreen platform may shift a window by its frame margins.
    auto isBelow = [](const QWidget& picker, QWidget* widget) {
        // The widget's lower left corner on the screen. The picker may be off by 4 pixels, both
        // directions added up: (2, 2) passes, (3, 2) does not.
        const QPoint corner = widget->mapToGlobal(QPoint(0, widget->height()));
        return (picker.pos() - corner).manhattanLength() <= 4;
    };

    // Set before the button is clicked, so the first case also shows that the clicked tool button
    // wins over the caller control.
    actions_->SetCallerControl(C::TextColour, caller);
    // The program sees the tool button while the picker is announced (to hold it down).
    QWidget* announcedAnchor = nullptr;
    // The anchor is read inside the signal handler, which proves that it is already set when the
    // picker is announced, not just afterwards.
    QObject::connect(actions_.get(), &TEditorActions::ShowColorPicker, &window,
                     [&] { announcedAnchor = TColorPicker::Current()->Anchor(); });
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(announcedAnchor, button);
    EXPECT_TRUE(isBelow(OpenedPicker(), button));
    OpenedPicker().close();
    Settle();

    // From the menu or a shortcut: under the caller control.
    Action(C::TextColour).trigger();
    EXPECT_EQ(announcedAnchor, caller);
    EXPECT_TRUE(isBelow(OpenedPicker(), caller));
    OpenedPicker().close();
    Settle();

    // A hidden caller control does not count.
    caller->hide();
    Action(C::TextColour).trigger();
    // A hidden widget still has a position and a height, so isBelow() can measure against it.
    EXPECT_FALSE(isBelow(OpenedPicker(), caller));
    OpenedPicker().close();
    Settle();
}

TEST(StandardColours, FortyDistinctColoursEachNamed) {
    std::set<QRgb> colours;
    std::set<int> names;
    for (const TStandardColor& standard : StandardColors()) {
        colours.insert(standard.Color.rgb());
        names.insert(standard.NameRow);
    }
    // Sets drop duplicates, so a size of 40 means that no two entries share a colour, or below, a
    // name row.
    EXPECT_EQ(colours.size(), 40u);
    EXPECT_EQ(names.size(), 40u);
    EXPECT_EQ(StandardColors()[0].Color, QColor(Qt::black));
    EXPECT_EQ(StandardColors()[kBlueCell].Color, QColor(Qt::blue));
    EXPECT_EQ(StandardColors()[39].Color, QColor(Qt::white));
}

}  // namespace
}  // namespace kestrio::editor
