// `kestrio-admin append`: records from JSON lines, each appended through the table component
// and posted. A line is an object of field names and values in the dump's convention (a BLOB
// may name a file to read: {"Content": {"file": "a.rvf"}}); fields it leaves out keep what a
// new record starts with (defaults, empty). For each record one line is printed: its
// auto-increment value by the field's name, or its row id as "_rowid" when the table has none.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "tools/table_dump.h"

namespace kestrio::engine {
class TVAROZITable;
}

namespace kestrio::tools {

// Appends a record per non-blank line of `in`; returns how many were posted. A line that is not
// a JSON object (see json_input.h for what else is refused), a value that does not fit its field
// and a record the engine refuses all stop the run with TValueError naming the line (and the
// field, when one was being set); that record is cancelled, the records before it stay posted.
int32_t AppendRecords(engine::TVAROZITable& table, std::istream& in, std::ostream& out,
                      const TInputRules& rules = {});

}  // namespace kestrio::tools
