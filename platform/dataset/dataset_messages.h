// The data-set framework's own messages and the helper that raises them. A message raised on
// behalf of a named component carries that name in front ("tabmain: Field 'x' not found"), so
// the user can tell which of several data sets failed.
#pragma once

#include <string>

namespace kestrio::dataset {

class TComponent;

inline constexpr char SFieldNotFound[] = "Field '%s' not found";
inline constexpr char SDataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char SDataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char SDataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr char SDataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr char SNotEditing[] = "Dataset not in edit or insert mode";
inline constexpr char SFieldReadOnly[] = "Field '%s' cannot be modified";
inline constexpr char SFieldRequired[] = "Field '%s' must have a value";
inline constexpr char SFieldAccessError[] = "Cannot access field '%s' as type %s";
inline constexpr char SInvalidValue[] = "'%s' is not a valid %s value for field '%s'";
inline constexpr char SFieldRangeError[] =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr char SFieldTypeMismatch[] =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr char SFieldTypeNotSupported[] = "Field '%s' is of an unsupported type %s";
inline constexpr char SDuplicateFieldName[] = "Duplicate field name '%s'";
inline constexpr char SNoDataSet[] = "Field '%s' has no dataset";
inline constexpr char SCircularDataLink[] = "Circular data links are not allowed.";
inline constexpr char SRecordNotFound[] = "Record not found";
inline constexpr char SValueCountMismatch[] = "Number of values does not match the fields '%s'";
inline constexpr char SRecordReadError[] = "Error reading the current record";
inline constexpr char SReadingOtherRecord[] = "Cannot modify fields while another record is read";
inline constexpr char SIndexNotFound[] = "Index '%s' not found";
inline constexpr char STooManyValues[] = "Too many values: the data set has %s data fields";

// The message with each "%s", in order, replaced by the next argument. Substituted as text,
// never through printf, so an argument holding "%" stays as it is.
std::string FormatMessage(const char* message, std::initializer_list<std::string> arguments);

// Raises EDatabaseError with the message, prefixed by "Name: " when the component has a name.
[[noreturn]] void DatabaseError(const std::string& message, const TComponent* component = nullptr);

}  // namespace kestrio::dataset
