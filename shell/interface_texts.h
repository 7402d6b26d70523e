// The texts beside the message tables that follow the interface language: Qt's own (the
// standard buttons of message boxes, the file, print and print preview dialogs), from the
// catalogue Qt ships for the language, and the grid kit's (the delete question, the
// navigator's hints), from the message tables. The main window runs FollowInterfaceLanguage
// each time it takes up a language; widgets re-read what they show on QEvent::LanguageChange.
#pragma once

#include <QString>

namespace kestrio::shell {

// Gives Qt and the grid kit the current interface language's texts. Needs the QApplication.
// A language whose Qt catalogue is not installed keeps Qt's English texts.
void FollowInterfaceLanguage();

// The Qt catalogue file in use; empty while Qt speaks its built-in English.
QString QtCatalogueFile();

}  // namespace kestrio::shell
