// `kestrio-admin repair`: rebuilds what a table's files derive from its records.
//
// The table's data file is held exclusively throughout (another process holding the table
// refuses it with 11013, and repair then stops before touching anything). Nothing of the old
// set is written: its files are copied to a fresh backup set (.DBK, .IBK, .BBK, or .DBK.1 and
// so on when those exist; created O_EXCL|O_NOFOLLOW, holes kept), then to working copies beside
// the table ("<table>~repair"; the table's journal too, whose committed units go into the
// copies first), after a check that the folder's disk has room for both. The
// working copies are repaired, flushed and verified, and only a clean result replaces the table
// (table_swap.h: a kill at any moment leaves the old set or the repaired one). The repair, from
// the record slots: the data-file header is brought
// in line with the file, broken slots are mended (record numbers, status bytes, duplicate row
// ids, field bytes that are no value of their type set null), every index is emptied and
// refilled (primary, secondary, "Sys Deleted", "Sys Text" with its parameters kept), the BLOB
// references of active records are followed and the damaged ones cleared, every block no
// sound reference holds goes onto a new free-block chain, and the free-record chain is laid
// anew over the deleted slots. Each change is reported on its own line.
//
// A record whose key collides in a unique index with an earlier record's is deleted (it keeps
// its bytes in the .DBK): keeping it out of one index only would leave a table that verify
// and every later edit of that record trip over.
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/table_verify.h"

namespace kestrio::tools {

// Another process has the table open.
struct TTableInUse : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The repair cannot start (not enough free space); nothing was changed.
struct TRepairRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct TRepairResult {
    std::vector<std::string> found;    // what verify found before the repair
    std::vector<std::string> repairs;  // what the repair changed, one line each
    std::vector<std::string> backups;  // the backup files written
    bool swapped = false;              // the repaired set replaced the table
    TVerifyReport after;               // verify over the table afterwards
};

// Repairs `tableName` in `directory`; the passwords open an encrypted table. Raises TTableInUse
// when the table is open elsewhere, engine errors when it cannot be opened or written.
TRepairResult RepairTable(const std::string& directory, const std::string& tableName,
                          const std::vector<std::string>& passwords);

// Writes "found: ..." lines, "repaired: ..." lines, the backups, then verify's lines and
// summary; returns 0 when the table is clean afterwards, 1 otherwise.
int WriteRepairReport(const TRepairResult& result, const std::string& tableName, std::ostream& out);

}  // namespace kestrio::tools
