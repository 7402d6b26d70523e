// What the operator windows share: finding an operator's row in `power` by name, matching a
// password entry against it, writing a password in its stored form, and the plain message box
// through which they answer the operator (a seam a test replaces to read the texts without a
// modal box).
#pragma once

#include <QString>

#include <functional>
#include <initializer_list>
#include <utility>

class QObject;
class QWidget;

namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::shell {

// Moves the cursor to the first row whose `name` is exactly name; false when none has it.
bool LocateOperator(engine::TVAROZITable& power, const QString& name);
// The `name` and `pwd` of the current row.
QString OperatorName(const engine::TVAROZITable& power);
QString StoredOperatorPassword(const engine::TVAROZITable& power);
// Locates the row named name and matches the entry against its stored password.
bool OperatorEntryMatches(engine::TVAROZITable& power, const QString& name, const QString& entry);
// Puts the current row into edit state, writes the stored form of password into `pwd`
// (empty stays empty) and posts. Engine errors pass to the caller; the row is then still in
// edit state.
void StoreOperatorPassword(engine::TVAROZITable& power, const QString& password);
// After a successful match of entry: a stored password kept in clear is replaced by its
// hashed form.
void UpgradeClearPassword(engine::TVAROZITable& power, const QString& entry);

// Closes a window's cursor as the window goes, dropping what it left pending, as a cursor of
// the window's own would; a failure to close has nobody to be told.
void CloseOperatorCursor(engine::TVAROZITable& power) noexcept;

// Gives each part its component name as object name, by which tests find it.
void NameParts(std::initializer_list<std::pair<QObject*, const char*>> parts);

// Shows a fixed message in a plain message box over parent.
void ShowOperatorMessage(QWidget* parent, const QString& text);
using TOperatorMessageHandler = std::function<void(QWidget* parent, const QString& text)>;
// Replaces how messages are shown (empty: the message box); returns the previous handler.
TOperatorMessageHandler SetOperatorMessageHandler(TOperatorMessageHandler handler);
// Shows an engine or framework failure the way the framework's default error report does.
void ReportOperatorError(QWidget* parent, const std::exception& error);

}  // namespace kestrio::shell
