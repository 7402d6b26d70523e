// The lists of the main window's font boxes: the installed font names, and the sizes a font
// offers (the standard sizes for a font that lists none, such as a scalable one or a name that
// is not installed). The boxes themselves and their handlers are TForm3's (font_boxes.cpp).
#pragma once

#include <QComboBox>
#include <QStringList>

#include <functional>

namespace kestrio::shell {

QStringList FontNameList();
QStringList FontSizeList(const QString& family);

// The entry of an editable box that is selected: the current entry while the box's text is
// that entry's, none (-1) once the text was changed to something else.
int SelectedEntry(const QComboBox& box);

// The system beep that answers a font name or size the boxes cannot apply. A test replaces it
// to count the beeps; an empty one restores the system's. Returns the previous one.
using TFontBoxBeep = std::function<void()>;
TFontBoxBeep SetFontBoxBeep(TFontBoxBeep beep);

}  // namespace kestrio::shell
