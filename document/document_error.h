// EDocumentError, the one exception of the document model, and the texts it carries.
//
// Model operations raise it; the RVF reader catches it around each record and turns it into
// a false result, so a caller of ReadRVF never sees it.
#pragma once

#include <stdexcept>
#include <string>

namespace kestrio::doc {

inline constexpr const char* kErrTagsTypesMismatch =
    "Can't assign document to document - tags types mismatch";
inline constexpr const char* kErrItemTypeAlreadyRegistered =
    "Can't register document item type - this StyleNo is already registered";
inline constexpr const char* kErrItemIndexOutOfBounds = "Item index is out of bounds";
inline constexpr const char* kErrWrongItemInfoKind =
    "Can't get or set this kind of information for this item";
inline constexpr const char* kErrUnicodeOperation = "Can't perform Unicode operation";
inline constexpr const char* kErrInvalidRVFFormat = "Invalid RVF format";
inline constexpr const char* kErrInvalidRowOrColumn = "Invalid row or column index";
inline constexpr const char* kErrCellMergingParameters =
    "Parameters for cell merging are not correct";
inline constexpr const char* kErrWrongEndOfCells = "Wrong end of cells list";

class EDocumentError : public std::runtime_error {
  public:
    explicit EDocumentError(const std::string& message) : std::runtime_error(message) {}
};

[[noreturn]] inline void RaiseDocumentError(const char* message) {
    throw EDocumentError(message);
}

}  // namespace kestrio::doc
