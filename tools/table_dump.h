// `kestrio-admin dump`: the records of a table as one JSON object per line. Each line holds
// "_recno" and "_rowid" and then every field by name, in field order, with texts turned from
// the engine's code page into UTF-8. RecordJsonLine and DumpRecords read record slots straight
// from the data file (for damaged tables and the storage tests); DumpTable goes through the
// table component, in the order of an index, optionally within a range or only counting.
//
// Also here, shared by append, edit and delete: the admin commands' table component with its
// own session and database (TAdminTable), and the value convention of the dump read back into
// fields (JSON values, {"base64": ...}, {"file": path} for a BLOB).
//
// DumpTable opens the table through a session that holds the given passwords, so an encrypted
// table is refused without its password (10498); a table whose .IDX was lost gets its index
// file recreated and its indexes rebuilt from the slots before the records are read.
#pragma once

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "platform/dataset/component.h"
#include "platform/dataset/field.h"

namespace kestrio::engine {
class TVAROZIDatabase;
class TVAROZISession;
class TVAROZITable;
}  // namespace kestrio::engine

namespace kestrio::tools {

// A value that does not fit its field (wrong JSON kind, unreadable date, missing file): a
// failure on data, exit status 1.
struct TValueError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line that cannot be carried out as given: exit status 2.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A table component of its own session (holding the passwords, engine text) and database (the
// directory), open until the object goes. Shared (locking) unless exclusive.
class TAdminTable {
  public:
    // Shared tables look for other processes' writes as the program does (on buffer misses)
    // unless strictChangeDetection asks for a look at every read.
    TAdminTable(const std::string& directory, const std::string& tableName,
                const std::vector<std::string>& passwords, bool exclusive,
                bool strictChangeDetection = false);
    ~TAdminTable();
    TAdminTable(const TAdminTable&) = delete;
    TAdminTable& operator=(const TAdminTable&) = delete;

    engine::TVAROZITable& Table() const { return *table_; }

  private:
    dataset::TComponent owner_;
    engine::TVAROZISession* session_ = nullptr;
    engine::TVAROZIDatabase* database_ = nullptr;
    engine::TVAROZITable* table_ = nullptr;
};

// How strictly a value must fit its field.
struct TInputRules {
    bool truncate = false;  // a string or bytes value longer than the field is cut, not refused
};

// A JSON value in the dump's convention as a value for the field (null stays null). Refused
// with TValueError: a value of the wrong kind, a number with a fraction (or beyond 64 bits)
// for an integer field, a string or bytes longer than the field (unless rules.truncate).
dataset::TVariant JsonFieldValue(const dataset::TField& field, const nlohmann::json& value,
                                 const TInputRules& rules = {});
// Assigns it; a BLOB also takes {"file": path}, read whole from a regular file of at most
// kMaxBlobValueLength bytes.
void AssignJsonValue(dataset::TField& field, const nlohmann::json& value,
                     const TInputRules& rules = {});
// The dump line of the record the table's fields read.
std::string CurrentRecordJsonLine(engine::TVAROZITable& table);

struct TDumpOptions {
    std::string indexName;  // "" the primary index (record-number order without one)
    bool ranged = false;    // from..to on the index's first field, both inclusive
    nlohmann::json rangeFrom, rangeTo;
    bool countOnly = false;  // print only the number of records selected
    bool exclusive = false;
};

// Standard base64 with padding, the form bytes take in a dump: {"base64": "..."}.
std::string Base64Encode(const uint8_t* bytes, size_t length);
// A day number as "YYYY-MM-DD".
std::string DateText(int32_t dayNumber);

// The JSON line (without its newline) of one record image of the data file. BLOB values are
// read from `blob` (nullptr only for a table without BLOB fields).
std::string RecordJsonLine(const engine::TDataFile& data, engine::TBlobFile* blob,
                           const uint8_t* record, int32_t recordNumber);

// Writes a line per active slot, in record-number order, and returns how many were written.
int32_t DumpRecords(engine::TDataFile& data, engine::TBlobFile* blob, std::ostream& out);

// Every active slot in record-number order, read straight from the files of a table opened
// through a session holding `passwords` (engine text), after the checks a first cursor runs and
// the system index rebuilt when the .IDX had to be recreated. Returns the records written.
int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out);

// `kestrio-admin dump`: through a table component whose session holds `passwords`, the
// selected records in the index's order (or only their count). Returns the records selected.
int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out,
                  const TDumpOptions& options);

}  // namespace kestrio::tools
