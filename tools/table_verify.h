// `kestrio-admin verify`: checks a table's files and reports every problem it finds, one line
// each, followed by a summary line; the command exits 0 only when nothing was found.
//
// The work is split by file kind: each TFileChecker looks at one kind of file of the table (and
// at how it agrees with the others), adds its problem lines to a TVerifyReport and says what it
// covered for the summary. The index file's checker is here now; the data file's and the BLOB
// file's join the list that TableCheckers returns.
//
// The index checker walks every index in use: the tree structure (TIndexTree::CheckStructure:
// page types, key order, subtree counts, level links, free-page chains), pages claimed by two
// indexes, the text-index parameter chain, "Sys Deleted" against every record slot, the
// header's record count, and that every active record has exactly its keys in every index.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/storage/blob_file.h"
#include "engine/storage/data_file.h"
#include "engine/storage/index_file.h"

namespace kestrio::tools {

class TVerifyReport {
  public:
    // One problem; `line` names the file it was found in ("index file: ...").
    void Problem(std::string line) { problems_.push_back(std::move(line)); }
    // What a checker went over, for the summary ("index file: 3 indexes, 1200 keys").
    void Covered(std::string what) { covered_.push_back(std::move(what)); }

    const std::vector<std::string>& Problems() const { return problems_; }
    const std::vector<std::string>& Coverage() const { return covered_; }
    bool Clean() const { return problems_.empty(); }

    // "table NAME: clean (...)" or "table NAME: N problems found (...)".
    std::string Summary(const std::string& tableName) const;

  private:
    std::vector<std::string> problems_;
    std::vector<std::string> covered_;
};

// The open files of the table being checked.
struct TTableUnderCheck {
    engine::TDataFile& data;
    engine::TIndexFile& index;
    engine::TBlobFile* blob;  // nullptr for a table without BLOB fields
    // The .IDX was missing and opening the table made an empty one.
    bool indexRecreated = false;
};

class TFileChecker {
  public:
    virtual ~TFileChecker() = default;
    // Adds a line per problem. Engine errors it meets are problems of the file, not failures
    // of the check; what makes the rest of its checks meaningless ends them.
    virtual void Check(const TTableUnderCheck& table, TVerifyReport& report) = 0;
};

class TIndexFileChecker : public TFileChecker {
  public:
    void Check(const TTableUnderCheck& table, TVerifyReport& report) override;
};

// Every checker, in the order they run.
std::vector<std::unique_ptr<TFileChecker>> TableCheckers();

// Runs every checker over files that are already open.
TVerifyReport CheckTable(const TTableUnderCheck& table);

// Opens `tableName` in `directory` through a session holding `passwords` (engine text), runs
// the header checks a first cursor runs (their failure is an engine error, as for any command),
// and checks the table under its read lock, so no writer changes it halfway.
TVerifyReport VerifyTable(const std::string& directory, const std::string& tableName,
                          const std::vector<std::string>& passwords);

// Writes the problem lines and the summary; returns the exit code: 0 clean, 1 otherwise.
int WriteVerifyReport(const TVerifyReport& report, const std::string& tableName, std::ostream& out);

}  // namespace kestrio::tools
