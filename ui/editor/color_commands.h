// How a colour command opens its picker: under the tool button it was invoked from, else under
// the command's caller control, else at the mouse pointer, announcing the picker to the
// program (ShowColorPicker / HideColorPicker) and applying the chosen colour. Shared by the
// Font, Paragraph and Format commands.
#pragma once

#include <QColor>
#include <QString>
#include <functional>

#include "ui/editor/message_tables.h"

class QWidget;

namespace kestrio::editor {

class TEditorActions;
class TColorPicker;

// Opens the picker for `command`. While ShowColorPicker is announced the picker is
// TColorPicker::Current() and its Anchor() is the tool button the command came from (or the
// caller control). `apply` receives the chosen colour (invalid for the
// "Auto"/"Default" button); it is not called when the picker is dismissed. Returns the picker,
// which lives until it has finished.
TColorPicker* RunColorCommand(TEditorActions& actions, TEditorCommand command,
                              const QString& defaultCaption, const QColor& current,
                              std::function<void(const QColor&)> apply);

// Starts watching the tool buttons that trigger colour commands; the command files call it
// when they install their commands, before any button is clicked.
void WatchColorCommandButtons();

// The widget a picker for `command` opens under now, or nullptr for the mouse pointer.
QWidget* ColorPickerAnchor(TEditorActions& actions, TEditorCommand command);

}  // namespace kestrio::editor
