// The command files of the action module: each registers its menu's commands with
// TEditorActions (their execution and the updates of their states). Called once, in this
// order, by the module's constructor.
#pragma once

namespace kestrio::editor {

class TEditorActions;

void InstallFileCommands(TEditorActions& actions);
void InstallEditCommands(TEditorActions& actions);
void InstallFontCommands(TEditorActions& actions);
void InstallParagraphCommands(TEditorActions& actions);
void InstallFormatCommands(TEditorActions& actions);
void InstallInsertCommands(TEditorActions& actions);
void InstallTableCommands(TEditorActions& actions);

}  // namespace kestrio::editor
