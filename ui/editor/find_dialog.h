// TFindDialog: the Find and Replace dialog of the Edit menu, and the searches it runs on an
// editor (also used by Find Next without the dialog).
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace kestrio::editor {

struct TSearchOptions {
    QString Text;
    bool MatchCase = false;
    bool WholeWord = false;
    bool Backward = false;
};

// Selects the next occurrence after the selection (before it when searching backward).
// False, with the selection unchanged, when there is none.
bool FindNextOccurrence(QTextEdit& editor, const TSearchOptions& options);
// Replaces the selection when it is an occurrence, then selects the next one. False when no
// further occurrence follows.
bool ReplaceOccurrence(QTextEdit& editor, const TSearchOptions& options,
                       const QString& replacement);
// Replaces every occurrence in the document as one undo step; the number replaced.
int ReplaceAllOccurrences(QTextEdit& editor, const TSearchOptions& options,
                          const QString& replacement);

class TFindDialog : public QDialog {
    Q_OBJECT

  public:
    enum class TMode { Find, Replace };

    TFindDialog(QTextEdit& editor, TMode mode, const TSearchOptions& initial,
                QWidget* parent = nullptr);

    TSearchOptions Options() const;

    QLineEdit* FindText = nullptr;
    QLineEdit* ReplaceText = nullptr;
    QCheckBox* MatchCase = nullptr;
    QCheckBox* WholeWord = nullptr;
    QRadioButton* Up = nullptr;
    QRadioButton* Down = nullptr;
    QPushButton* FindNextButton = nullptr;
    QPushButton* ReplaceButton = nullptr;
    QPushButton* ReplaceAllButton = nullptr;
    QPushButton* CloseButton = nullptr;

  private:
    void FindNextClicked();
    void ReplaceClicked();
    void ReplaceAllClicked();
    void ShowNotFound();

    QTextEdit& editor_;
};

}  // namespace kestrio::editor
