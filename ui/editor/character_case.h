// The Character Case command's conversions (sentence case, lower case, upper case, title
// case, toggled case) and their application to an editor's selection, keeping its formats.
#pragma once

#include <QString>
#include <QTextCursor>

namespace kestrio::editor {

// In the order of the dialog's choices.
enum class TCharacterCase { Sentence, Lower, Upper, Title, Toggle };

// Converts text piece by piece, remembering where sentences and words begin, so that a run
// of text cut into pieces (format runs, paragraphs) converts as a whole. Every character
// maps to one character.
class TCaseConverter {
  public:
    explicit TCaseConverter(TCharacterCase mode) : mode_(mode) {}
    QString Convert(const QString& piece);
    // A new paragraph begins: it starts a sentence and a word.
    void NewParagraph();

  private:
    TCharacterCase mode_;
    bool sentenceStart_ = true;
    bool wordStart_ = true;
};

QString ChangeCase(const QString& text, TCharacterCase mode);

// Converts the selected text of `selection` in place, as one undo step; the selection then
// covers the converted text.
void ChangeSelectionCase(QTextCursor& selection, TCharacterCase mode);

}  // namespace kestrio::editor
