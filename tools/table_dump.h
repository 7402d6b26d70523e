// `kestrio-admin dump`: every active record of a table as one JSON object per line, read
// straight from the record slots of the data file and the chains of the BLOB file (there is
// no cursor to go through). Each line holds "_recno" and "_rowid" and then every field by
// name, in field order, with texts turned from the engine's code page into UTF-8.
//
// DumpTable opens the table the way the engine does, through a session that holds the given
// passwords, so an encrypted table is refused without its password (10498); a table whose
// .IDX was lost gets its index file recreated and its system index and record count rebuilt
// from the slots before the records are read.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"

namespace kestrio::tools {

// Standard base64 with padding, the form bytes take in a dump: {"base64": "..."}.
std::string Base64Encode(const uint8_t* bytes, size_t length);

// The JSON line (without its newline) of one record image of the data file. BLOB values are
// read from `blob` (nullptr only for a table without BLOB fields).
std::string RecordJsonLine(const engine::TDataFile& data, engine::TBlobFile* blob,
                           const uint8_t* record, int32_t recordNumber);

// Writes a line per active slot, in record-number order, and returns how many were written.
int32_t DumpRecords(engine::TDataFile& data, engine::TBlobFile* blob, std::ostream& out);

// Opens `tableName` in `directory` through a session holding `passwords` (engine text), runs
// the checks a first cursor runs, rebuilds the system index when the .IDX had to be recreated,
// and dumps the records. Returns the number of records written.
int32_t DumpTable(const std::string& directory, const std::string& tableName,
                  const std::vector<std::string>& passwords, std::ostream& out);

}  // namespace kestrio::tools
