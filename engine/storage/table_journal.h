// TTableJournal: the redo journal of one table, a fourth file beside the three (T.JNL). One
// operation's writes to the table files go into it as one unit (every write, a checksum and
// a commit mark, appended in a single write) before they are applied in place, so a writer
// killed at any point leaves either a whole unit to apply again or a torn tail to drop.
//
// The journal starts with two records of 16 bytes: the epoch (changed by every checkpoint,
// synced, so that units of an emptied journal never count again) and the applied mark (how
// far units are known to be in the files, written after each apply and never synced, with
// the identity of the system's boot that wrote it: a killed process's page-cache writes
// survive, so the mark is exact within one boot; a mark from another boot (a power loss or
// crash of the system came between) counts for nothing and the journal is replayed from its
// start, which is harmless because applying a run of units again in order ends in the same
// files).
//
// The caller holds the table's write lock across Commit, Recover and Checkpoint.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/file_handler.h"

namespace kestrio::engine {

inline constexpr char kJournalExtension[] = ".JNL";

// One write of a unit: bytes at an offset of one of the table files, or (cut) the file's
// length set to the offset.
struct TJournalWrite {
    uint8_t file = 0;  // the target's number
    bool cut = false;
    int64_t offset = 0;
    std::vector<uint8_t> bytes;
};
using TJournalUnit = std::vector<TJournalWrite>;

class TTableJournal {
  public:
    static constexpr size_t kMaxTargets = 3;
    static constexpr int64_t kHeaderSize = 32;
    // A journal past this size is emptied at the end of the operation that grew it.
    static constexpr int64_t kCheckpointSize = 1 << 20;

    // The targets are the table files by number (nullptr where the table has none).
    TTableJournal(std::string fileName, std::array<TFileHandler*, kMaxTargets> targets);

    // Opens the journal, creating it empty when it is missing or shorter than its header.
    void Open();
    void Close();
    bool IsOpen() const { return file_.IsOpen(); }

    // Recovers first when the journal ends past the applied mark. Appends the unit, syncs the
    // journal when durable (the one sync a durable operation needs), applies the writes in place
    // and moves the applied mark past the unit.
    void Commit(const TJournalUnit& unit, bool durable);

    // Applies the committed units the applied mark has not passed (every unit when
    // fromStart) and cuts the journal after the last whole unit. Returns the units applied.
    size_t Recover(bool fromStart = false);
    // Whether a committed unit lies past the applied mark.
    bool NeedsRecovery();

    // Syncs the table files, then empties the journal under a new epoch and syncs it.
    void Checkpoint();
    int64_t Size() { return file_.Size(); }
    const std::string& FileName() const { return fileName_; }

  private:
    struct TScan {
        std::vector<std::pair<int64_t, TJournalUnit>> units;  // start offset, unit
        int64_t end = kHeaderSize;                            // after the last whole unit
    };
    TScan Scan(int64_t from);
    void Apply(const TJournalUnit& unit);
    int64_t AppliedMark();
    std::vector<uint8_t> MarkRecord(int64_t end) const;
    void WriteAppliedMark(int64_t end);
    void WriteEpoch(uint64_t epoch);

    std::string fileName_;
    std::array<TFileHandler*, kMaxTargets> targets_;
    TFileHandler file_;
    uint64_t epoch_ = 0;
};

// Whether shared tables opened from now on keep a journal. Off until the journal covers
// every way a shared table's files change.
void SetTableJournalEnabled(bool enabled);
bool TableJournalEnabled();

// The identity of the running boot of the system; tests set another one to play a restart.
const std::string& SystemBootIdentity();
void SetSystemBootIdentity(std::string identity);

// The journal's name for a table's data file name: the same name with .JNL.
std::string JournalFileName(const std::string& dataFileName);

}  // namespace kestrio::engine
