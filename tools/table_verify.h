// `kestrio-admin verify`: checks a table's files and reports every problem it finds, one line
// each, followed by a summary line; the command exits 0 only when nothing was found.
//
// The work is split by file kind: each TFileChecker looks at one kind of file of the table (and
// at how it agrees with the others), adds its problem lines to a TVerifyReport and says what it
// covered for the summary. They run data file, index file, BLOB file.
//
// The data checker reads every slot as stored (not through the cache, which mends a slot's
// record number as it reads it): the header against the file size, the free-record chain, each
// slot's status and record number, duplicate row ids, and each field's null flag and value
// bytes against its type. The BLOB checker follows every reference of an active record through
// its chain (range, identifiers, back links, lengths), the free-block chain, blocks claimed
// twice or both used and free, and orphan chains no record refers to. The pieces repair needs
// to judge a slot, a value and a chain the same way (ReadStoredSlot, FieldValueProblem,
// WalkBlobChain, WalkFreeBlocks) are declared here too.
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

class TDataFileChecker : public TFileChecker {
  public:
    void Check(const TTableUnderCheck& table, TVerifyReport& report) override;
};

class TIndexFileChecker : public TFileChecker {
  public:
    void Check(const TTableUnderCheck& table, TVerifyReport& report) override;
};

class TBlobFileChecker : public TFileChecker {
  public:
    void Check(const TTableUnderCheck& table, TVerifyReport& report) override;
};

// Slot n exactly as stored (descrambled for an encrypted table), bypassing the record cache.
std::vector<uint8_t> ReadStoredSlot(engine::TDataFile& data, int32_t recNo);

// Record slots the data file really holds (whole slots after the descriptors).
int32_t StoredSlotCount(engine::TDataFile& data);

// What is wrong with a stored field of an active record, "" when nothing is. Computed columns
// hold no bytes and are never wrong.
std::string FieldValueProblem(const uint8_t* record, const engine::TFieldDescriptor& field);
// True when the problem is only that a null field's value bytes are not zero.
bool OnlyNullBytesWrong(const uint8_t* record, const engine::TFieldDescriptor& field);

// One BLOB chain followed from a record's reference.
struct TBlobChainWalk {
    std::vector<int32_t> blocks;  // in chain order, as far as the walk got
    std::string problem;          // "" for a sound chain
};
TBlobChainWalk WalkBlobChain(engine::TBlobFile& blob,
                             const engine::TRecordBlobReference& reference);

// The free-block chain from the header, as far as it is sound.
struct TFreeBlockWalk {
    std::vector<int32_t> blocks;
    std::string problem;
};
TFreeBlockWalk WalkFreeBlocks(engine::TBlobFile& blob);

// Whole blocks the BLOB file really holds after its header.
int32_t StoredBlockCount(engine::TBlobFile& blob);

// "record 5 (row id 5)".
std::string RecordLabel(int32_t recordNumber, const uint8_t* record);
// Engine text made printable: UTF-8 when the code page has it, escaped bytes otherwise.
std::string PrintableText(std::string_view engineText);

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
