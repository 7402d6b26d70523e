// The Item Properties command: the properties of the item at the caret. A picture's shown
// size, a horizontal line's colour and width, a hyperlink's text and target, and for a table
// the Table Properties dialog.
#pragma once

namespace kestrio::editor {

class TArticleEditor;
class TEditorActions;

// Whether the caret stands at an item that has properties to edit (a table aside).
bool HasItemProperties(const TArticleEditor& editor);
void RunItemProperties(TEditorActions& actions);

}  // namespace kestrio::editor
