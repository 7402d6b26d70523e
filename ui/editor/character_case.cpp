// Character case conversions and their application to a selection run by run.
#include "ui/editor/character_case.h"

#include <QTextBlock>
#include <QTextDocument>
#include <vector>

namespace kestrio::editor {

namespace {

// Changes letter case character by character and applies it to a selection while keeping each
// run's format. TCaseConverter carries its sentence and word flags from one piece to the next, so
// a word split by a format change is still one word; NewParagraph sets both flags again.
// ChangeSelectionCase first collects the changed runs and only then writes them back, so the
// document is not altered while its fragments are being walked.
bool EndsSentence(QChar c) {
    return c == u'.' || c == u'!' || c == u'?' || c == u'\u3002' || c == u'\uFF01' ||
           c == u'\uFF1F';
}

bool IsWordCharacter(QChar c) {
    // An apostrophe inside a word ("don't") does not start a new one.
    return c.isLetterOrNumber() || c == u'\'' || c == u'\u2019';
}

}  // namespace

QString TCaseConverter::Convert(const QString& piece) {
    QString out = piece;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        switch (mode_) {
            case TCharacterCase::Lower:
                out[i] = c.toLower();
                break;
            case TCharacterCase::Upper:
                out[i] = c.toUpper();
                break;
            case TCharacterCase::Toggle:
                out[i] = c.isUpper() ? c.toLower() : (c.isLower() ? c.toUpper() : c);
                break;
            case TCharacterCase::Sentence:
                // Spaces, digits and brackets leave the flag alone, so it waits for the next
                // letter: "END. (NEXT" becomes "End. (Next" when the flag is set at the start.
                if (c.isLetter()) {
                    out[i] = sentenceStart_ ? c.toUpper() : c.toLower();
                    sentenceStart_ = false;
                } else if (EndsSentence(c)) {
                    sentenceStart_ = true;
                }
                break;
            case TCharacterCase::Title:
                if (c.isLetter()) {
                    out[i] = wordStart_ ? c.toUpper() : c.toLower();
                }
                // Updated for non-letters too. In "3RD" the digit already belongs to the word, so
                // the result is "3rd" and not "3Rd".
                wordStart_ = !IsWordCharacter(c);
                break;
        }
    }
    return out;
}

void TCaseConverter::NewParagraph() {
    sentenceStart_ = true;
    wordStart_ = true;
}

QString ChangeCase(const QString& text, TCharacterCase mode) {
    TCaseConverter converter(mode);
    return converter.Convert(text);
}

void ChangeSelectionCase(QTextCursor& selection, TCharacterCase mode) {
    if (!selection.hasSelection()) {
        return;
    }
    QTextDocument& document = *selection.document();
    const int start = selection.selectionStart();
    const int end = selection.selectionEnd();

    // The selected part of every format run, converted in document order.
    struct TPiece {
        int Position;
        QString Converted;
        QTextCharFormat Format;
    };
    std::vector<TPiece> pieces;
    TCaseConverter converter(mode);
    bool firstBlock = true;
    // A block that starts exactly at `end` has no selected character and is left out.
    for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() < end;
         block = block.next()) {
        if (!firstBlock) {
            converter.NewParagraph();
        }
        firstBlock = false;
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // Clips the run to the selection. A run at 10 of length 8 with 12 to 15 selected gives
            // mid(2, 3).
            const int from = std::max(start, fragment.position());
            const int to = std::min(end, fragment.position() + fragment.length());
            if (from >= to) {
                continue;
            }
            const QString text = fragment.text().mid(from - fragment.position(), to - from);
            // Runs that come out unchanged are converted as well, because they move the
            // converter's flags on. Object characters are never written back, as inserting them as
            // text would lose the object.
            const QString converted = converter.Convert(text);
            if (converted != text && fragment.charFormat().objectType() == 0) {
                pieces.push_back({from, converted, fragment.charFormat()});
            }
        }
    }
    // Every character maps to one, so positions stay valid; the last piece goes first all
    // the same, so that nothing depends on that.
    QTextCursor edit(&document);
    // Groups all replacements into a single undo step.
    edit.beginEditBlock();
    for (auto piece = pieces.rbegin(); piece != pieces.rend(); ++piece) {
        edit.setPosition(piece->Position);
        edit.setPosition(piece->Position + static_cast<int>(piece->Converted.size()),
                         QTextCursor::KeepAnchor);
        edit.insertText(piece->Converted, piece->Format);
    }
    edit.endEditBlock();
    // The edits may have moved the caller's cursor, so both ends are set again, with the caret on
    // the side where it was.
    const bool anchorFirst = selection.anchor() <= selection.position();
    selection.setPosition(anchorFirst ? start : end);
    selection.setPosition(anchorFirst ? end : start, QTextCursor::KeepAnchor);
}

}  // namespace kestrio::editor
