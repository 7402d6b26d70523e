// How the program's windows show a failure: the engine's or framework's message of an
// exception in a plain error message box captioned with the program's title.
#pragma once

#include <QString>

#include <exception>

class QWidget;

namespace kestrio::shell {

// The engine's or framework's message of an exception, as the user sees it.
QString ErrorMessageOf(const std::exception& error);
// Shows it in a plain error message box.
void ReportError(QWidget* parent, const std::exception& error);

}  // namespace kestrio::shell
