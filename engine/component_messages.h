// The component layer's own messages and constants. These failures are the component layer's
// checks, not engine codes, and travel as the framework's database error (EDatabaseError).
#pragma once

#include <string>

namespace kestrio::engine {

// What every component's EngineVersion property reports.
inline constexpr char kEngineVersion[] = "3.25";

inline constexpr char SSessionNameInvalid[] = "Session name %s is not valid.";
inline constexpr char SSessionNameMissing[] = "Session name is missing.";
inline constexpr char SSessionNameExists[] = "Session name %s already exists.";
inline constexpr char SSessionActive[] = "Cannot perform this operation on an active session.";
inline constexpr char SAutoSessionActive[] =
    "Cannot perform this operation on the active auto-session.";
inline constexpr char SAutoSessionExclusive[] =
    "The active auto-session can be the only active session.";
inline constexpr char SAutoSessionExists[] = "This auto-session already exists.";
inline constexpr char SDatabaseNameMissing[] = "Database name is missing.";
inline constexpr char SDatabaseNameInvalid[] = "Database name %s is not valid.";
inline constexpr char SDatabaseNameExists[] = "Database name %s already exists.";
inline constexpr char SDatabaseOpen[] = "Cannot perform this operation on an open database.";
inline constexpr char SDatabaseClosed[] = "Cannot perform this operation on a closed database.";
inline constexpr char STableNameMissing[] = "Missing table name.";
inline constexpr char SHandleError[] = "Error creating table handle.";
inline constexpr char SNotEditing[] = "Table is not in edit or insert mode.";
inline constexpr char SFieldReadOnly[] = "Field %s cannot be modified.";
inline constexpr char SFieldNotInIndex[] = "Field %s is not in the current index.";
inline constexpr char SCircularDataLink[] = "Circular data links are not allowed.";
inline constexpr char SFieldIndexError[] = "Field index out of range.";
inline constexpr char SIndexFieldAccess[] = "Cannot access index field %s.";

// The message with its one "%s" (if any) replaced by the argument.
std::string FormatComponentMessage(const char* message, const std::string& argument = {});

// Raises the message as the framework's database error.
[[noreturn]] void RaiseComponentError(const char* message, const std::string& argument = {});

}  // namespace kestrio::engine
