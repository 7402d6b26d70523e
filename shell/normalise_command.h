// The widget half of "规范格式": normalising the article shown in an editor. The undo and redo
// history goes first (the conversion cannot be undone), then the editor's article document is
// brought up to date with the operator's edits and converted to Unicode text with its style
// sheet (punctuation.h). The QTextDocument on screen is left as it is: nothing is reformatted
// and the record is not put into edit state, so the converted form is stored by the next post.
#pragma once

namespace kestrio::editor {
class TArticleEditor;
}

namespace kestrio::shell {

void NormaliseDocument(editor::TArticleEditor& editor);

}  // namespace kestrio::shell
