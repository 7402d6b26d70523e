// The font name and size boxes of the main window's "Font" tool bar. They follow the caret's
// text style (ArticleEdit1CurTextStyleChanged) and apply a chosen or typed name or size
// through the editor kit's font command, without its dialog; what cannot be applied is
// answered by the beep. Enter applies at once, and so does leaving a box that was typed in.
#include "shell/font_boxes.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QToolBar>

#include "shell/main_window.h"
#include "ui/editor/article_editor.h"
#include "ui/editor/editor_actions.h"

namespace kestrio::shell {

namespace {

constexpr int kVisibleRows = 20;

// Shows `text` in the box: as its entry when it has one, else as typed text.
void ShowInBox(QComboBox& box, const QString& text) {
    const QSignalBlocker blocker(box);
    const int entry = box.findText(text, Qt::MatchFixedString);
    if (entry >= 0) {
        box.setCurrentIndex(entry);
    } else {
        box.setCurrentIndex(-1);
        box.setEditText(text);
    }
}

QComboBox* NewFontBox(QWidget* parent, const char* name, int minimumCharacters) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(true);
    box->setMaxVisibleItems(kVisibleRows);
    // Enter applies what was typed; it never adds an entry to the list.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMinimumContentsLength(minimumCharacters);
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return box;
}

}  // namespace

QStringList FontNameList() {
    return QFontDatabase::families();
}

QStringList FontSizeList(const QString& family) {
    QList<int> sizes = QFontDatabase::pointSizes(family);
    if (sizes.isEmpty())
        sizes = QFontDatabase::standardSizes();
    QStringList list;
    for (int size : sizes)
        list.append(QString::number(size));
    return list;
}

namespace {

TFontBoxBeep& BeepHandler() {
    static TFontBoxBeep handler;
    return handler;
}

void Beep() {
    if (BeepHandler())
        BeepHandler()();
    else
        QApplication::beep();
}

}  // namespace

TFontBoxBeep SetFontBoxBeep(TFontBoxBeep beep) {
    TFontBoxBeep previous = std::move(BeepHandler());
    BeepHandler() = std::move(beep);
    return previous;
}

int SelectedEntry(const QComboBox& box) {
    const int current = box.currentIndex();
    if (current >= 0 && box.itemText(current) == box.currentText())
        return current;
    return -1;
}

void TForm3::CreateFontBoxes() {
    cmbFont = NewFontBox(FontToolBar, "cmbFont", 14);
    cmbFont->addItems(FontNameList());
    cmbFontSize = NewFontBox(FontToolBar, "cmbFontSize", 3);

    connect(cmbFont, &QComboBox::activated, this, [this] { cmbFontClick(); });
    connect(cmbFontSize, &QComboBox::activated, this, [this] { cmbFontSizeClick(); });
    connect(cmbFont->lineEdit(), &QLineEdit::textEdited, this, [this] { fontNameEdited_ = true; });
    connect(cmbFontSize->lineEdit(), &QLineEdit::textEdited, this,
            [this] { fontSizeEdited_ = true; });
    // Enter and leaving the box reach the handlers through eventFilter. The box or its line
    // edit may hold the focus, and the box hands its events on to the line edit directly.
    for (QComboBox* box : {cmbFont, cmbFontSize}) {
        box->installEventFilter(this);
        box->lineEdit()->installEventFilter(this);
    }
}

bool TForm3::FontBoxEdited(QComboBox* box) const {
    return box == cmbFont ? fontNameEdited_ : fontSizeEdited_;
}

bool TForm3::FontBoxEventFilter(QObject* watched, QEvent* event) {
    QComboBox* box = nullptr;
    for (QComboBox* candidate : {cmbFont, cmbFontSize}) {
        if (candidate != nullptr && (watched == candidate || watched == candidate->lineEdit()))
            box = candidate;
    }
    if (box == nullptr)
        return false;

    if (event->type() == QEvent::KeyPress) {
        if (cmbKeyPress(box, static_cast<QKeyEvent*>(event)->key()))
            return true;
    } else if (event->type() == QEvent::FocusOut) {
        // Leaving a box applies what was typed into it; opening its own list is not leaving,
        // and a box left untouched (or just applied by Enter) has nothing to apply.
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::PopupFocusReason && FontBoxEdited(box)) {
            if (box == cmbFont)
                cmbFontClick();
            else
                cmbFontSizeClick();
        }
    }
    return false;
}

bool TForm3::cmbKeyPress(QComboBox* box, int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    if (box == cmbFont)
        cmbFontClick();
    else if (box == cmbFontSize)
        cmbFontSizeClick();
    return true;
}

void TForm3::ArticleEdit1CurTextStyleChanged() {
    const QScopedValueRollback<bool> updating(UpdatingFontBoxes, true);
    const QTextCharFormat format = ArticleEdit1->currentCharFormat();
    const QFont documentFont = ArticleEdit1->document()->defaultFont();
    QString family = format.fontFamilies().toStringList().value(0);
    if (family.isEmpty())
        family = documentFont.family();
    int size = qRound(format.fontPointSize());
    if (size <= 0)
        size = documentFont.pointSize();

    ShowInBox(*cmbFont, family);
    cmbFontClick();
    ShowInBox(*cmbFontSize, QString::number(size));
}

void TForm3::cmbFontClick() {
    fontNameEdited_ = false;
    int entry = SelectedEntry(*cmbFont);
    QString name = entry >= 0 ? cmbFont->itemText(entry) : cmbFont->currentText();

    {
        // The size list is the font's; what the size box shows stays.
        const QString sizeText = cmbFontSize->currentText();
        const QSignalBlocker blocker(cmbFontSize);
        cmbFontSize->clear();
        cmbFontSize->addItems(FontSizeList(name));
        ShowInBox(*cmbFontSize, sizeText);
    }
    if (UpdatingFontBoxes)
        return;

    if (entry < 0) {
        entry = cmbFont->findText(name.trimmed(), Qt::MatchFixedString);
        if (entry >= 0) {
            const QSignalBlocker blocker(cmbFont);
            cmbFont->setCurrentIndex(entry);
            name = cmbFont->itemText(entry);
        }
    }
    editor::TFontChange change;
    change.Name = name;
    if (entry < 0 || !EditorActions->ApplyFont(change))
        Beep();
    ArticleEdit1->setFocus();
}

void TForm3::cmbFontSizeClick() {
    fontSizeEdited_ = false;
    if (UpdatingFontBoxes)
        return;
    bool parsed = false;
    const int size = cmbFontSize->currentText().trimmed().toInt(&parsed, 10);
    editor::TFontChange change;
    change.Size = size;
    if (!parsed || !EditorActions->ApplyFont(change))
        Beep();
    ArticleEdit1->setFocus();
}

}  // namespace kestrio::shell
