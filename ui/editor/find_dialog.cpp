// The Find and Replace dialog and its searches, over QTextDocument::find.
#include "ui/editor/find_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include "ui/editor/message_text.h"

namespace kestrio::editor {

namespace {

// With no flags set, QTextDocument::find goes forward, ignores case and also matches inside longer
// words, so each option only adds a restriction or turns the direction. The search text is not
// part of the flags and is passed separately.
QTextDocument::FindFlags FlagsOf(const TSearchOptions& options) {
    QTextDocument::FindFlags flags;
    if (options.MatchCase) {
        flags |= QTextDocument::FindCaseSensitively;
    }
    if (options.WholeWord) {
        flags |= QTextDocument::FindWholeWords;
    }
    if (options.Backward) {
        flags |= QTextDocument::FindBackward;
    }
    return flags;
}

// Whether the selection is exactly one occurrence (as a search from its start finds it).
bool SelectionIsOccurrence(QTextEdit& editor, const TSearchOptions& options) {
    const QTextCursor selection = editor.textCursor();
    if (!selection.hasSelection()) {
        return false;
    }
    // The check runs forward even for a backward search, because a backward search from the
    // selection's start would look at the text before it and miss the selection itself.
    TSearchOptions forward = options;
    forward.Backward = false;
    // A fresh cursor with no selection is needed here: given a cursor that has one, find() starts
    // after the selection's end and would skip the very text being tested.
    QTextCursor start(editor.document());
    start.setPosition(selection.selectionStart());
    const QTextCursor found = editor.document()->find(options.Text, start, FlagsOf(forward));
    // Both ends must agree. With "cat" at 0 to 3 and only "ca" selected, the match starts at 0 but
    // ends at 3 rather than 2, so the selection does not count.
    return !found.isNull() && found.selectionStart() == selection.selectionStart() &&
           found.selectionEnd() == selection.selectionEnd();
}

}  // namespace

bool FindNextOccurrence(QTextEdit& editor, const TSearchOptions& options) {
    if (options.Text.isEmpty()) {
        return false;
    }
    // The search runs from the editor's cursor to the end of the document, or to its start when
    // backward, and does not wrap around.
    const QTextCursor found =
        editor.document()->find(options.Text, editor.textCursor(), FlagsOf(options));
    if (found.isNull()) {
        return false;
    }
    editor.setTextCursor(found);
    editor.ensureCursorVisible();
    return true;
}

// Works in two stages: a selection that is not a match is left alone and only the search runs, so
// a first call may merely select the match that the next call replaces. The result reports that
// search and not the replacement, so it is false after the last occurrence has been replaced.
bool ReplaceOccurrence(QTextEdit& editor, const TSearchOptions& options,
                       const QString& replacement) {
    if (options.Text.isEmpty()) {
        return false;
    }
    if (SelectionIsOccurrence(editor, options)) {
        QTextCursor cursor = editor.textCursor();
        cursor.insertText(replacement);
        // insertText leaves the cursor after the new text, where a backward search could match
        // inside the replacement. Stepping back avoids that: a match at 10 to 13 replaced by
        // "zebra" leaves the cursor at 15, and this moves it to 10.
        if (options.Backward) {
            cursor.setPosition(cursor.position() - replacement.size());
        }
        // textCursor() returned a copy, so the new position must be handed back before
        // FindNextOccurrence reads the editor's cursor.
        editor.setTextCursor(cursor);
    }
    return FindNextOccurrence(editor, options);
}

int ReplaceAllOccurrences(QTextEdit& editor, const TSearchOptions& options,
                          const QString& replacement) {
    if (options.Text.isEmpty()) {
        return 0;
    }
    // The whole document is covered from its start, wherever the editor's cursor is, so the chosen
    // direction is dropped.
    TSearchOptions forward = options;
    forward.Backward = false;
    QTextDocument& document = *editor.document();
    QTextCursor position(&document);
    int count = 0;
    // The edit block belongs to the document, so it also groups edits made through the other
    // cursor, and it can be closed through position after that has been reassigned.
    position.beginEditBlock();
    for (;;) {
        QTextCursor found = document.find(options.Text, position, FlagsOf(forward));
        if (found.isNull()) {
            break;
        }
        found.insertText(replacement);
        // Continuing after the inserted text keeps the loop finite when the replacement contains
        // the search text. Replacing "a" with "aa" in "aba" resumes at 2, then at 5, and ends with
        // "aabaa" and a count of 2.
        position = found;
        ++count;
    }
    position.endEditBlock();
    // Without a match the user's cursor and selection stay as they were; otherwise the cursor ends
    // up after the last replacement.
    if (count > 0) {
        editor.setTextCursor(position);
    }
    return count;
}

// The dialog keeps a reference to the editor and does not own it, so the editor must outlive the
// dialog.
TFindDialog::TFindDialog(QTextEdit& editor, TMode mode, const TSearchOptions& initial,
                         QWidget* parent)
    : QDialog(parent), editor_(editor) {
    const bool replacing = mode == TMode::Replace;
    setObjectName(replacing ? QStringLiteral("ReplaceDialog") : QStringLiteral("FindDialog"));
    setWindowTitle(MessageText(replacing ? 303 : 302));

    FindText = new QLineEdit(initial.Text, this);
    FindText->setObjectName(QStringLiteral("FindText"));
    ReplaceText = new QLineEdit(this);
    ReplaceText->setObjectName(QStringLiteral("ReplaceText"));
    MatchCase = new QCheckBox(MessageText(307), this);
    MatchCase->setObjectName(QStringLiteral("MatchCase"));
    MatchCase->setChecked(initial.MatchCase);
    WholeWord = new QCheckBox(MessageText(306), this);
    WholeWord->setObjectName(QStringLiteral("WholeWord"));
    WholeWord->setChecked(initial.WholeWord);
    Up = new QRadioButton(MessageText(309), this);
    Up->setObjectName(QStringLiteral("Up"));
    Down = new QRadioButton(MessageText(310), this);
    Down->setObjectName(QStringLiteral("Down"));
    (initial.Backward ? Up : Down)->setChecked(true);

    FindNextButton = new QPushButton(MessageText(311), this);
    FindNextButton->setObjectName(QStringLiteral("FindNextButton"));
    // Makes Enter in either text field run Find Next.
    FindNextButton->setDefault(true);
    ReplaceButton = new QPushButton(MessageText(312), this);
    ReplaceButton->setObjectName(QStringLiteral("ReplaceButton"));
    ReplaceAllButton = new QPushButton(MessageText(313), this);
    ReplaceAllButton->setObjectName(QStringLiteral("ReplaceAllButton"));
    CloseButton = new QPushButton(MessageText(188), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));

    auto* fields = new QGridLayout;
    auto* findLabel = new QLabel(MessageText(304), this);
    findLabel->setBuddy(FindText);
    fields->addWidget(findLabel, 0, 0);
    fields->addWidget(FindText, 0, 1);
    auto* replaceLabel = new QLabel(MessageText(305), this);
    replaceLabel->setBuddy(ReplaceText);
    fields->addWidget(replaceLabel, 1, 0);
    fields->addWidget(ReplaceText, 1, 1);
    auto* direction = new QGroupBox(MessageText(308), this);
    auto* directionLayout = new QHBoxLayout(direction);
    // Adding the radio buttons to this layout makes the group box their parent. Radio buttons with
    // a common parent exclude each other, which is why Options() needs to read only Up.
    directionLayout->addWidget(Up);
    directionLayout->addWidget(Down);
    auto* left = new QVBoxLayout;
    left->addLayout(fields);
    left->addWidget(MatchCase);
    left->addWidget(WholeWord);
    left->addWidget(direction);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(FindNextButton);
    buttons->addWidget(ReplaceButton);
    buttons->addWidget(ReplaceAllButton);
    buttons->addWidget(CloseButton);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(buttons);

    // The replace widgets are created in both modes and merely hidden in Find mode, so the member
    // pointers are valid either way.
    replaceLabel->setVisible(replacing);
    ReplaceText->setVisible(replacing);
    ReplaceButton->setVisible(replacing);
    ReplaceAllButton->setVisible(replacing);
    // Edits through a QTextCursor go straight to the document without consulting the editor's
    // read-only state, and the replace functions do not check it, so disabling the buttons is what
    // holds replacing back here.
    ReplaceButton->setEnabled(!editor.isReadOnly());
    ReplaceAllButton->setEnabled(!editor.isReadOnly());

    connect(FindNextButton, &QPushButton::clicked, this, &TFindDialog::FindNextClicked);
    connect(ReplaceButton, &QPushButton::clicked, this, &TFindDialog::ReplaceClicked);
    connect(ReplaceAllButton, &QPushButton::clicked, this, &TFindDialog::ReplaceAllClicked);
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Read afresh from the widgets on each click, so changes made while the dialog is open apply to
// the next search.
TSearchOptions TFindDialog::Options() const {
    TSearchOptions options;
    options.Text = FindText->text();
    options.MatchCase = MatchCase->isChecked();
    options.WholeWord = WholeWord->isChecked();
    options.Backward = Up->isChecked();
    return options;
}

void TFindDialog::ShowNotFound() {
    QMessageBox::information(this, windowTitle(), MessageText(224, FindText->text()));
}

void TFindDialog::FindNextClicked() {
    if (!FindNextOccurrence(editor_, Options())) {
        ShowNotFound();
    }
}

void TFindDialog::ReplaceClicked() {
    if (!ReplaceOccurrence(editor_, Options(), ReplaceText->text())) {
        ShowNotFound();
    }
}

// A count of 0 covers both an empty search field and a text that does not occur, and both give the
// not-found message.
void TFindDialog::ReplaceAllClicked() {
    const int count = ReplaceAllOccurrences(editor_, Options(), ReplaceText->text());
    if (count == 0) {
        ShowNotFound();
        return;
    }
    QMessageBox::information(this, windowTitle(), MessageText(225, QString::number(count)));
}

}  // namespace kestrio::editor
