// The Font menu's commands.
#include "platform/editor/editor_actions.h"
#include "platform/editor/editor_command_groups.h"

namespace kestrio::editor {

void InstallFontCommands(TEditorActions& /*actions*/) {}

bool TEditorActions::ApplyFont(const TFontChange& /*change*/) {
    return false;
}

}  // namespace kestrio::editor
