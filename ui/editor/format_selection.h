// What the formatting commands (Font, Paragraph, Format menus) work on: the paragraphs the
// selection touches, changed as one undo step.
#pragma once

#include <QTextBlock>
#include <QTextCursor>
#include <functional>
#include <vector>

namespace kestrio::editor {

class TArticleEditor;

// Groups the changes made while it lives into one undo step.
class TFormatEditStep {
  public:
    explicit TFormatEditStep(QTextCursor& cursor) : cursor_(cursor) { cursor_.beginEditBlock(); }
    ~TFormatEditStep() { cursor_.endEditBlock(); }
    TFormatEditStep(const TFormatEditStep&) = delete;
    TFormatEditStep& operator=(const TFormatEditStep&) = delete;

  private:
    QTextCursor& cursor_;
};

// The blocks the selection touches, the caret's block without one.
std::vector<QTextBlock> SelectedBlocks(const QTextCursor& cursor);

// Changes each selected block's format through `change`, which may also remove properties
// (merging a format cannot).
void ChangeEachBlock(TArticleEditor& editor, const std::function<void(QTextBlockFormat&)>& change);

}  // namespace kestrio::editor
