// The Paragraph menu's commands.
#include "platform/editor/editor_actions.h"
#include "platform/editor/editor_command_groups.h"

namespace kestrio::editor {

void InstallParagraphCommands(TEditorActions& /*actions*/) {}

}  // namespace kestrio::editor
