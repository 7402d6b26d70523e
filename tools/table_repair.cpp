// The repair of `kestrio-admin repair`: an exclusive open, the backup copies, then the passes
// that rebuild the derived structures of a table from its record slots.
#include "tools/table_repair.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <unordered_map>

#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"
#include "engine/storage/table_files.h"
#include "engine/storage/table_journal.h"
#include "engine/storage/table_swap.h"
#include "engine/storage/text_index.h"
#include "platform/os/file_copy.h"
#include "platform/os/file_system.h"
#include "platform/os/path.h"
#include "platform/os/system_error.h"

namespace kestrio::tools {

using engine::EVAROZIEngineError;

namespace {

// One primary or secondary index being refilled.
struct TRefilledIndex {
    int slot = 0;
    std::string label;
    bool unique = false;
    // The tree compares with the same key layout the builder writes, so a built key can be looked
    // up and inserted as it is.
    engine::TIndexTree tree;
    engine::TKeyBuilder builder;
};

// The passes work on one open set of table files and share slots_, which FixDataHeader sets and
// every later slot loop uses as its bound. Each change a pass makes is noted through Repaired as a
// line for the report. The object holds references, so the files and the result must outlive it;
// blob_ is null for a table without a BLOB file.
class TTableRepair {
  public:
    TTableRepair(engine::TTableFiles& files, TRepairResult& result, void (*killPoint)(int))
        : killPoint_(killPoint),
          files_(files),
          data_(files.Data()),
          index_(files.Index()),
          blob_(files.Blob()),
          locale_(files.Data().Header().LocaleId()),
          repairs_(result.repairs) {}

    // The order matters. Slots are mended first because keys are built from their bytes. The keyed
    // indexes come before the BLOB file, because a record deleted there for a duplicate key gives
    // up its chains. The system indexes follow the BLOB pass, since they read BLOB texts and need
    // the damaged references cleared. The free-record chain comes after the last pass that can
    // delete a record.
    void Run() {
        if (files_.IndexRecreated()) {
            Repaired(
                "the index file was missing: it is made anew with \"Sys Deleted\" and the "
                "record count; the primary and secondary index definitions were in it and "
                "are gone");
        }
        FixDataHeader();
        // RepairTable and its copies use the points up to 7, so the passes count from 8 to 14.
        killPoint_(8);
        MendSlots();
        killPoint_(9);
        RefillKeyedIndexes();
        killPoint_(10);
        if (blob_ != nullptr) {
            RebuildBlobFile();
        }
        killPoint_(11);
        RefillSystemIndexes();
        killPoint_(12);
        RelayFreeRecordChain();
        killPoint_(13);
        WriteEverything();
        killPoint_(14);
    }

  private:
    void Repaired(std::string line) { repairs_.push_back(std::move(line)); }

    std::string FieldLabel(int32_t recNo, const uint8_t* record,
                           const engine::TFieldDescriptor& field) {
        return RecordLabel(recNo, record) + ", field \"" + PrintableText(field.Name()) + "\"";
    }

    // The length of the file decides how many slots there are, and the header is made to agree. A
    // file that ends before its record area has nothing to rebuild from and is refused.
    void FixDataHeader() {
        const int64_t area = data_.Size() - data_.RecordsOffset();
        if (area < 0) {
            engine::RaiseEngineError(engine::VAROZI_HEADERCORRUPT, data_.TableName());
        }
        const int64_t recordSize = data_.Header().RecordSize();
        slots_ = StoredSlotCount(data_);
        // With records of 100 bytes and an area of 250, two slots are whole and the last 50 bytes
        // go. The empty write at the start of slot 3 is what cuts the file there.
        if (area % recordSize != 0) {
            engine::TFileSection section(data_);
            data_.Seek(data_.RecordOffset(slots_ + 1), 0);
            data_.Write(nullptr, 0);
            Repaired("data file: the last " + std::to_string(area % recordSize) +
                     " bytes, no whole record slot, cut off");
        }
        // The next record number is always one past the last slot: for 2 slots it must be 3.
        if (data_.SlotCount() != slots_) {
            Repaired("data file: the header's next record number " +
                     std::to_string(data_.Header().NextRecordNumber()) + " set to " +
                     std::to_string(slots_ + 1) + ", after the slots the file holds");
            data_.SetNextRecordNumber(slots_ + 1);
        }
        if (data_.Header().FreeRecordHead() < 0 || data_.Header().FreeRecordHead() > slots_) {
            data_.SetFreeRecordHead(0);  // laid anew at the end; the open checks want it in range
        }
    }

    // Status bytes, record numbers, field bytes and row ids, slot by slot.
    void MendSlots() {
        std::vector<std::vector<uint8_t>> stored;
        // The highest row id is found over all slots before any new one is given out. If the
        // header says 5 but a late slot holds 12, the counter is raised to 12 first; otherwise a
        // fresh id could equal one still to come.
        int32_t highestRowId = data_.Header().LastRowId();
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            highestRowId =
                std::max(highestRowId, engine::RowIdOf(ReadStoredSlot(data_, recNo).data()));
        }
        data_.RaiseLastRowId(highestRowId);

        std::unordered_map<int32_t, int32_t> rowIds;
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            // raw keeps the slot as it was stored, so the tests and messages below can still use
            // the old status and link after bytes has been changed.
            const std::vector<uint8_t> raw = ReadStoredSlot(data_, recNo);
            engine::TRecord& record = data_.GetRecord(recNo);
            engine::TRecordUse use(record);
            uint8_t* bytes = record.Data();
            bool changed = false;
            const uint8_t status = raw[engine::kRecordStatusAt];
            // A status beyond the known ones is settled by the link: slot 12 with link 12 becomes
            // active, with link 30 deleted. The link of 0 set for a deleted slot is provisional
            // until RelayFreeRecordChain runs.
            if (status > engine::rsDeleted) {
                // A slot that still names itself was an active record.
                const bool active = engine::RecordLinkOf(raw.data()) == recNo;
                bytes[engine::kRecordStatusAt] = active ? engine::rsActive : engine::rsDeleted;
                engine::SetRecordLink(bytes, active ? recNo : 0);
                Repaired(RecordLabel(recNo, bytes) + ": status byte " + std::to_string(status) +
                         " set to " + (active ? "active" : "deleted"));
                changed = true;
            }
            if (bytes[engine::kRecordStatusAt] == engine::rsActive) {
                // An active slot stores its own record number as its link. A slot just made active
                // above passes this test already, so it is not reported twice.
                if (engine::RecordLinkOf(raw.data()) != recNo) {
                    engine::SetRecordLink(bytes, recNo);
                    Repaired(RecordLabel(recNo, bytes) + ": the slot's record number " +
                             std::to_string(engine::RecordLinkOf(raw.data())) + " set to " +
                             std::to_string(recNo));
                    changed = true;
                }
                // MendFields stands on the left of || so that it runs even when the slot has
                // already changed; the other way round it would be skipped.
                changed = MendFields(recNo, bytes) || changed;
            }
            // Deleted slots take part too, since "Sys Deleted" keys every slot by status and row
            // id. The lowest slot keeps a shared id: if slots 3 and 8 both hold 5, slot 8 gets the
            // fresh one.
            auto [it, inserted] = rowIds.emplace(engine::RowIdOf(bytes), recNo);
            if (!inserted) {
                const int32_t fresh = data_.NextRowId();
                Repaired(RecordLabel(recNo, bytes) + ": the row id was also record " +
                         std::to_string(it->second) + "'s; given row id " + std::to_string(fresh));
                engine::SetRowId(bytes, fresh);
                rowIds.emplace(fresh, recNo);
                changed = true;
            }
            if (changed) {
                data_.MarkRecordChanged(record);
            }
            // Trimming at intervals keeps the cache from growing with the size of the table.
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
            }
        }
    }

    // Called for active records only. FieldValueProblem returns an empty string for a sound field;
    // a field with a problem is either a boolean set to true or cleared, and the result says
    // whether any byte was changed.
    bool MendFields(int32_t recNo, uint8_t* bytes) {
        bool changed = false;
        for (const engine::TFieldDescriptor& field : data_.Fields()) {
            const std::string problem = FieldValueProblem(bytes, field);
            if (problem.empty()) {
                continue;
            }
            // The byte at the field's offset is its null flag, where 1 means a value is present.
            // Only a boolean that has a value can be mended without losing it.
            const bool flagSet = bytes[field.Offset()] == 1;
            if (flagSet && field.Code() == engine::stBoolean) {
                // What storing such a value would have made of it.
                uint8_t* value = bytes + engine::FieldValueOffset(field);
                value[0] = 1;
                value[1] = 0;
                Repaired(FieldLabel(recNo, bytes, field) + ": " + problem + "; set to true");
                changed = true;
                continue;
            }
            // This has to be asked before ClearField wipes the evidence. The cure is the same in
            // both cases, but the report tells stray bytes under a null, where no value is lost,
            // from a value that is given up.
            if (OnlyNullBytesWrong(bytes, field)) {
                Repaired(FieldLabel(recNo, bytes, field) + ": " + problem + "; zeroed");
            } else {
                Repaired(FieldLabel(recNo, bytes, field) + ": " + problem + "; set null");
            }
            ClearField(bytes, field);
            changed = true;
        }
        return changed;
    }

    // Clears the flag and the full width of the value, as leftover bytes under a null would count
    // as a problem again. For a BLOB field this drops the reference, and blocks that no other
    // field owns are then freed by RebuildBlobFile.
    static void ClearField(uint8_t* bytes, const engine::TFieldDescriptor& field) {
        bytes[field.Offset()] = 0;
        std::fill_n(bytes + engine::FieldValueOffset(field), engine::FieldValueWidth(field), 0);
    }

    std::string SlotLabel(int slot) {
        return slot == engine::kPrimaryIndexSlot
                   ? std::string("the primary index")
                   : "index \"" + PrintableText(index_.Descriptor(slot).Name()) + "\"";
    }

    // Empties the index file (descriptors and text-index parameters kept) and puts in the keys
    // of the primary and secondary indexes; a record colliding in a unique index is deleted.
    void RefillKeyedIndexes() {
        // The text-index parameters are stored in the index file itself, so they must be read
        // before Empty() and written back after it. Without a parameter chain the optional stays
        // empty and nothing is written.
        std::optional<engine::TTextIndexParameters> parameters;
        if (index_.ParameterChainPage() != 0) {
            try {
                parameters = engine::TTextIndex(index_, locale_).ReadParameters();
            } catch (const EVAROZIEngineError& error) {
                parameters = engine::TTextIndexParameters::Defaults();
                Repaired(std::string("index file: the text-index parameters were unreadable (") +
                         error.what() + "); the default ones are stored");
            }
        }
        index_.Empty();
        if (parameters) {
            engine::TTextIndex(index_, locale_).WriteParameters(*parameters);
        }

        std::vector<TRefilledIndex> indexes;
        // The primary index is put first when there is one, then the secondary slots from 1 up; a
        // collision is therefore reported against the primary key before any other.
        std::vector<int> slots;
        if (!index_.NoPrimaryKey()) {
            slots.push_back(engine::kPrimaryIndexSlot);
        }
        for (int slot = 1; slot <= index_.SecondaryCount(); ++slot) {
            slots.push_back(slot);
        }
        const auto& fields = data_.Fields();
        for (int slot : slots) {
            const engine::TIndexDescriptor descriptor = index_.Descriptor(slot);
            engine::TKeyLayout layout(descriptor, slot, fields);
            indexes.push_back(
                {slot, SlotLabel(slot), descriptor.Unique(),
                 engine::TIndexTree(index_, slot, engine::TKeyComparer(layout, locale_)),
                 engine::TKeyBuilder(layout, fields, locale_)});
        }

        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            engine::TRecord& record = data_.GetRecord(recNo);
            engine::TRecordUse use(record);
            if (record.Deleted()) {
                continue;
            }
            // All keys are built and all unique indexes asked before the first insert, so a
            // refused record leaves no key behind in any index.
            std::vector<engine::TKeyBytes> keys;
            std::string collision;
            for (TRefilledIndex& refilled : indexes) {
                // One key is added per index in the same order, which lets the insert loop below
                // pair keys[i] with indexes[i].
                keys.push_back(refilled.builder.BuildKey(record.Data()));
                engine::TIndexPosition position;
                // The trees hold only keys of lower record numbers at this point, so the earliest
                // record wins: if records 4 and 9 share a primary key, 4 stays and 9 is deleted.
                // Only the first collision is described.
                if (collision.empty() && refilled.unique &&
                    refilled.tree.Find(keys.back().data(), &position)) {
                    collision = "its key in " + refilled.label + " is also record " +
                                std::to_string(refilled.tree.ValueAt(position)) + "'s";
                }
            }
            if (!collision.empty()) {
                Repaired(RecordLabel(recNo, record.Data()) + ": " + collision +
                         "; the record is deleted (its bytes stay in the .DBK backup)");
                // Changing the status is enough here. The later passes skip the record when they
                // look for BLOB owners, enter it in "Sys Deleted" as deleted and link its slot
                // into the free chain.
                record.Data()[engine::kRecordStatusAt] = engine::rsDeleted;
                data_.MarkRecordChanged(record);
                continue;
            }
            for (size_t i = 0; i < indexes.size(); ++i) {
                indexes[i].tree.Insert(keys[i].data(), recNo);
            }
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
                index_.TrimPageCache();
            }
        }
    }

    // Works out which field owns each block by walking the chain of every reference in the active
    // records, then puts all blocks without an owner on a new free chain. The old free chain is
    // consulted for the report only.
    void RebuildBlobFile() {
        engine::TBlobFile& blob = *blob_;
        const int64_t area = blob.Size() - static_cast<int64_t>(engine::kBlobHeaderSize);
        const int32_t blocks = StoredBlockCount(blob);
        // With blocks of 512 bytes and an area of 1300, two blocks are whole and the last 276
        // bytes are cut off. The test for a positive area leaves out a file no longer than its
        // header.
        if (area > 0 && area % blob.BlockSize() != 0) {
            engine::TFileSection section(blob);
            blob.Seek(blob.BlockOffset(blocks + 1), 0);
            blob.Write(nullptr, 0);
            Repaired("BLOB file: the last " + std::to_string(area % blob.BlockSize()) +
                     " bytes, no whole block, cut off");
        }
        if (blob.LastBlock() != blocks) {
            Repaired("BLOB file: the header's next block " + std::to_string(blob.NextBlock()) +
                     " set to " + std::to_string(blocks + 1) + ", after the blocks the file holds");
            blob.SetNextBlock(blocks + 1);
        }
        // Blocks count from 1, hence the extra element. The old free list has to be walked before
        // the chain is laid anew; it tells blocks that were free already from orphans worth
        // reporting.
        std::vector<bool> wasFree(static_cast<size_t>(blocks) + 1, false);
        for (int32_t block : WalkFreeBlocks(blob).blocks) {
            wasFree[block] = true;
        }

        // An empty string means nobody owns the block; otherwise the entry is the label of the
        // owning field, ready for the message about a second claim.
        std::vector<std::string> owners(static_cast<size_t>(blocks) + 1);
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            engine::TRecord& record = data_.GetRecord(recNo);
            engine::TRecordUse use(record);
            if (record.Deleted()) {
                continue;
            }
            for (const engine::TFieldDescriptor& field : data_.Fields()) {
                if (!field.IsBlob() || field.Computed()) {
                    continue;
                }
                const engine::TRecordBlobReference reference =
                    engine::BlobReferenceOf(record.Data(), field);
                if (reference.firstBlock == 0) {
                    continue;
                }
                const std::string what = FieldLabel(recNo, record.Data(), field);
                TBlobChainWalk walk = WalkBlobChain(blob, reference);
                std::string problem = walk.problem;
                // A chain can be sound by itself and still run into a block an earlier field
                // holds. The earlier field keeps it: if record 3 owns blocks 5 and 6 and record
                // 7's chain is 9 and 6, record 7's reference is cleared.
                for (size_t i = 0; problem.empty() && i < walk.blocks.size(); ++i) {
                    if (!owners[walk.blocks[i]].empty()) {
                        problem = "block " + std::to_string(walk.blocks[i]) + " belongs to " +
                                  owners[walk.blocks[i]];
                    }
                }
                if (!problem.empty()) {
                    Repaired(what + ": BLOB reference cleared, its chain was damaged (" + problem +
                             ")");
                    ClearField(record.Data(), field);
                    data_.MarkRecordChanged(record);
                    continue;
                }
                // Blocks are claimed only once the whole chain has passed, so a refused chain
                // claims none; in the example above block 9 ends up free.
                for (int32_t block : walk.blocks) {
                    owners[block] = what;
                }
                blob.TrimCache();
            }
        }

        // Every block no sound reference holds is free; the chain runs in block order.
        std::map<int32_t, std::pair<int32_t, int32_t>> orphans;  // identifier: first, count
        int32_t head = 0;
        // Counting down gives a chain that runs upwards. With 5 blocks of which 2 and 4 are owned,
        // 5 is linked to 0, 3 to 5 and 1 to 3, and the head is 1.
        for (int32_t number = blocks; number >= 1; --number) {
            if (!owners[number].empty()) {
                continue;
            }
            engine::TBlock& block = blob.GetBlock(number, 1);
            if (!wasFree[number]) {
                // The identifier must be read here, before Clear() wipes it below. As numbers
                // fall, the last one stored as first is the lowest block of the orphan.
                auto [it, inserted] = orphans.emplace(block.BlobId(), std::make_pair(number, 0));
                it->second.first = number;
                ++it->second.second;
            }
            // A free block carries no identifier: allocation takes one that does for a block
            // in use and ends the free chain there.
            if (block.NextBlock() != head || block.BlobId() != 0) {
                block.Clear();
                block.SetNextBlock(head);
                block.MarkChanged();
            }
            // The head moves on even when the block was already linked correctly and did not need
            // to be marked changed.
            head = number;
            if (number % 1024 == 0) {
                blob.TrimCache();
            }
        }
        for (const auto& [id, where] : orphans) {
            Repaired("BLOB file: orphan chain of BLOB identifier " + std::to_string(id) + " (" +
                     std::to_string(where.second) + (where.second == 1 ? " block" : " blocks") +
                     " from block " + std::to_string(where.first) + ") put on the free list");
        }
        if (blob.FreeBlockHead() != head) {
            blob.SetFreeBlockHead(head);
        }
    }

    // "Sys Deleted" for every slot, "Sys Text" for the active ones, and the record count.
    void RefillSystemIndexes() {
        // The keys of this index are made from status and row id alone, with no text to compare,
        // so its comparer gets 0 where the others get the table's locale.
        const engine::TIndexDescriptor deletedDescriptor =
            index_.Descriptor(engine::kSysDeletedSlot);
        engine::TIndexTree sysDeleted(
            index_, engine::kSysDeletedSlot,
            engine::TKeyComparer(
                engine::TKeyLayout(deletedDescriptor, engine::kSysDeletedSlot, data_.Fields()), 0));
        const std::vector<uint16_t> textFields =
            index_.Descriptor(engine::kSysTextSlot).FieldNumbers();
        engine::TTextIndex text(index_, locale_);
        int32_t active = 0;
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            engine::TRecord& record = data_.GetRecord(recNo);
            engine::TRecordUse use(record);
            const uint8_t status = record.Data()[engine::kRecordStatusAt];
            // Every slot is entered, deleted ones included. Row ids are distinct by now, thanks to
            // MendSlots, and so are these keys.
            sysDeleted.Insert(engine::SysDeletedKey(status, record.RowId()).data(), recNo);
            if (status != engine::rsActive) {
                continue;
            }
            ++active;
            for (uint16_t fieldNumber : textFields) {
                // The field list can hold 0 or a number beyond the table's fields; such entries
                // are passed over before Field() is asked for them.
                if (fieldNumber == 0 || fieldNumber > data_.Fields().size()) {
                    continue;
                }
                const engine::TFieldDescriptor& field = data_.Field(fieldNumber);
                std::string value;
                if (!field.IsBlob()) {
                    value = engine::StringValueOf(record.Data(), field);
                } else {
                    const engine::TRecordBlobReference reference =
                        engine::BlobReferenceOf(record.Data(), field);
                    // A null BLOB has no first block and adds no text.
                    if (reference.firstBlock == 0 || blob_ == nullptr) {
                        continue;
                    }
                    // Reading whole chains is possible here because RebuildBlobFile has already
                    // cleared each reference whose chain did not hold together.
                    std::vector<uint8_t> bytes =
                        blob_->ReadValue({reference.firstBlock, reference.blobId});
                    value.assign(bytes.begin(), bytes.end());
                    blob_->TrimCache();
                }
                if (!value.empty()) {
                    text.InsertText(fieldNumber, value, record.RowId(), recNo);
                }
            }
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
                index_.TrimPageCache();
            }
        }
        // The count covers active records only: 10 slots of which 3 are deleted give 7.
        index_.SetRecordCount(active);
    }

    // Every deleted slot on the chain, the highest one at its head.
    void RelayFreeRecordChain() {
        // Each deleted slot links to the deleted slot before it. With slots 2, 5 and 9 deleted, 2
        // links to 0, 5 to 2 and 9 to 5, and the head becomes 9. A slot whose link is already
        // right is not rewritten.
        int32_t head = 0;
        int32_t relinked = 0;
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            engine::TRecord& record = data_.GetRecord(recNo);
            if (!record.Deleted()) {
                continue;
            }
            if (record.Link() != head) {
                engine::SetRecordLink(record.Data(), head);
                data_.MarkRecordChanged(record);
                ++relinked;
            }
            head = recNo;
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
            }
        }
        // The report line is built before the new head is set, so that it can still show the
        // previous one.
        if (data_.Header().FreeRecordHead() != head || relinked != 0) {
            Repaired("data file: free-record chain laid anew over the deleted slots, head " +
                     std::to_string(head) + " (it was " +
                     std::to_string(data_.Header().FreeRecordHead()) + "), " +
                     std::to_string(relinked) + " links changed");
            data_.SetFreeRecordHead(head);
        }
    }

    // Down to the device: the set replaces the table only once it is whole there.
    void WriteEverything() {
        // Each file gets its contents first, then its header, then a flush. This must come before
        // the set is closed and verified from disk by RepairTable.
        data_.WriteChangedRecords();
        data_.WriteHeader(true);
        data_.Flush();
        index_.WriteChanges();
        index_.WriteHeader(true);
        index_.Flush();
        if (blob_ != nullptr) {
            blob_->WriteChangedBlocks();
            blob_->WriteHeader(true);
            blob_->Flush();
        }
    }

    void (*killPoint_)(int);
    engine::TTableFiles& files_;
    engine::TDataFile& data_;
    engine::TIndexFile& index_;
    engine::TBlobFile* blob_;
    const text::LCID locale_;
    std::vector<std::string>& repairs_;
    int32_t slots_ = 0;
};

}  // namespace

namespace {

// Kill points for the crash test: KESTRIO_REPAIR_KILL_AT=n ends the process with SIGKILL when
// the repair reaches its n-th point, so that each moment of it can be shown to leave a table
// with all its rows.
void KillPoint(int point) {
    // The variable is read once per process. Unset or not a number, it gives 0, which no point
    // uses since they start at 1.
    static const int killAt = [] {
        const char* value = std::getenv("KESTRIO_REPAIR_KILL_AT");
        return value == nullptr ? 0 : std::atoi(value);
    }();
    // SIGKILL cannot be caught, so neither destructors nor the catch blocks that remove working
    // files run, just as in a real crash.
    if (point == killAt) {
        ::raise(SIGKILL);
    }
}

// What repair rebuilds from needs to be sound: the field descriptors (with the header's record
// size and BLOB-field count), the index definitions against them, and files within the sizes
// the engine writes, which bound the work. Otherwise the engine's damaged-file error.
void RequireRepairable(engine::TTableFiles& files) {
    // The descriptors are checked first because the later passes compute every field's place in a
    // record from them.
    files.Data().VerifyDescriptors();
    if (files.Data().Size() > engine::kMaxDataFileSize) {
        files.Data().RaiseDamaged(engine::VAROZI_HEADERCORRUPT);
    }
    // An index file made anew holds no definitions from the old one to check against the fields.
    if (!files.IndexRecreated()) {
        files.Index().VerifyDescriptors(files.Data().Fields());
    }
    if (files.Blob() != nullptr && files.Blob()->Size() > engine::TBlobFile::kMaxFileSize) {
        files.Blob()->RaiseDamaged(engine::VAROZI_HEADERCORRUPT);
    }
}

// The name the repaired set is built under, beside the table.
std::string WorkTableName(const std::string& tableName) {
    // The name is fixed, so the next repair finds whatever a killed one left behind and removes it
    // before copying.
    return tableName + "~repair";
}

// Leftovers of a repair that was killed before its swap: never part of the table.
void RemoveWorkFiles(const engine::TTableFileNames& work) {
    // Errors are ignored through the error_code overload: a member may well be missing, and the
    // function is called inside catch blocks, where a throw would replace the error being
    // reported.
    const std::string journal = engine::JournalFileName(work.data);
    for (const std::string* name : {&work.data, &work.index, &work.blob, &journal}) {
        std::error_code ignored;
        std::filesystem::remove(os::ResolvePath(*name), ignored);
    }
}

// Call it straight after the operation that failed, because any system call in between could
// overwrite the last error.
[[noreturn]] void RaiseFileError(const std::string& tableName) {
    const os::SystemError error = os::LastSystemError();
    engine::RaiseEngineError(engine::EngineCodeOfSystemError(error.number, error.mapped),
                             tableName);
}

// A backup set never written before: .DBK, .IBK, .BBK, then .DBK.1 and so on, the first
// number none of whose three names is taken.
engine::TTableFileNames FreshBackupNames(const std::string& directory,
                                         const std::string& tableName) {
    const engine::TTableFileNames plain = engine::BackupFileNames(directory, tableName);
    for (int number = 0;; ++number) {
        // The three names share one number: if only the plain .DBK exists, the whole set moves on
        // to .DBK.1, .IBK.1 and .BBK.1. Links are not followed, so even a link that points nowhere
        // counts as taken.
        const std::string suffix = number == 0 ? "" : "." + std::to_string(number);
        engine::TTableFileNames names{plain.data + suffix, plain.index + suffix,
                                      plain.blob + suffix};
        std::error_code ignored;
        bool taken = false;
        for (const std::string* name : {&names.data, &names.index, &names.blob}) {
            taken = taken || std::filesystem::exists(
                                 std::filesystem::symlink_status(os::ResolvePath(*name), ignored));
        }
        if (!taken) {
            return names;
        }
    }
}

// The backups and the working copies each take what the table's files take on the disk (holes
// cost nothing); the rebuilt indexes may grow beyond their old size, hence the margin.
void RequireFreeSpace(const std::string& directory, const engine::TTableFileNames& names) {
    int64_t taken = 0;
    for (const std::string* member : {&names.data, &names.index, &names.blob}) {
        taken += std::max<int64_t>(0, os::AllocatedBytes(*member));
    }
    // Two sets of copies, a quarter of one set as margin and one MiB on top: files of 100 MiB need
    // 226 MiB. A negative answer from FreeBytes skips the check.
    const int64_t needed = 2 * taken + taken / 4 + (1 << 20);
    const int64_t available = os::FreeBytes(directory);
    if (available >= 0 && available < needed) {
        throw TRepairRefused("not enough free space in " + os::ResolvePath(directory) +
                             ": the repair needs about " + std::to_string(needed) +
                             " bytes for its backups and working copies, " +
                             std::to_string(available) + " are free; nothing was changed");
    }
}

// The table's journal goes with the working copies, and what it holds that the files lack (a
// killed writer's committed units) goes into them before anything reads them: the journal
// then swapped in beside the repaired files holds nothing to apply to them, where the old one
// would have rewritten them with pages of the old files.
void CopyJournal(const engine::TTableFileNames& from, const engine::TTableFileNames& to,
                 const std::string& tableName) {
    const std::string journal = engine::JournalFileName(from.data);
    if (os::FileExists(journal) &&
        !os::CopyFileKeepingHoles(journal, engine::JournalFileName(to.data))) {
        RaiseFileError(tableName);
    }
}

// Must run before the checks and the repair read anything. When Recover applied units to the
// files, the cached contents are out of date and are discarded. The checkpoint then leaves a
// journal with nothing more to apply. A table without a journal needs none of this.
void TakeInJournal(engine::TTableFiles& files, const engine::TTableFileNames& names) {
    const std::string journalName = engine::JournalFileName(names.data);
    if (!os::FileExists(journalName)) {
        return;
    }
    engine::TTableJournal journal(journalName, {&files.Data(), &files.Index(), files.Blob()});
    journal.Open();
    if (journal.Recover() > 0) {
        files.Data().DiscardCachedChanges();
        files.Index().DiscardCachedChanges();
        if (files.Blob() != nullptr) {
            files.Blob()->DiscardCachedChanges();
        }
    }
    journal.Checkpoint();
    journal.Close();
}

// Pointers to members let one index choose the source, the destination and the kill point, in the
// order data, index, BLOB.
constexpr std::string engine::TTableFileNames::*kMembers[] = {&engine::TTableFileNames::data,
                                                              &engine::TTableFileNames::index,
                                                              &engine::TTableFileNames::blob};

// Copies each member of `from` that exists to its namesake in `to`, passing the kill points
// firstKillPoint, + 1 and + 2 after the data, index and BLOB file; returns the copies' paths.
std::vector<std::string> CopyFileSet(const engine::TTableFileNames& from,
                                     const engine::TTableFileNames& to, int firstKillPoint,
                                     const std::string& tableName) {
    std::vector<std::string> copies;
    for (int i = 0; i < 3; ++i) {
        const std::string& source = from.*kMembers[i];
        // A member that does not exist is left out along with its kill point, and the others keep
        // their numbers: starting at 2 without an index file, points 2 and 4 are passed.
        if (!os::FileExists(source)) {
            continue;
        }
        if (!os::CopyFileKeepingHoles(source, to.*kMembers[i])) {
            RaiseFileError(tableName);
        }
        copies.push_back(os::ResolvePath(to.*kMembers[i]));
        KillPoint(firstKillPoint + i);
    }
    return copies;
}

}  // namespace

// Copies the table twice, as a backup and as a working set, repairs and verifies the working set,
// and swaps it in only when it verifies clean. A failure before the swap leaves the table's own
// files as they were. The result carries the problems found, the repairs made, the backup paths
// and a verification of whatever table is in place at the end.
TRepairResult RepairTable(const std::string& directory, const std::string& tableName,
                          const std::vector<std::string>& passwords) {
    const engine::TTableFileNames names = engine::TableFileNames(directory, tableName);
    // Also finishes a swap an earlier repair was killed in.
    if (!engine::PasswordOpensTable(engine::ReadTableInfo(directory, tableName), passwords)) {
        engine::RaiseEngineError(engine::VAROZI_NOTSUFFTABLERIGHTS, tableName);
    }
    // The data file is held exclusively until the repaired set has replaced the old one, so
    // that nobody opens the table in between. Nothing of the old set is written.
    engine::TFileHandler hold;
    hold.SetErrorName(tableName);
    try {
        hold.Open(names.data, false, true, false);
    } catch (const EVAROZIEngineError& error) {
        // Only an access refusal is turned into the advice to close the table elsewhere; other
        // open errors go on unchanged.
        if (error.EngineCode == engine::VAROZI_OSEACCES) {
            throw TTableInUse("the table " + tableName +
                              " is open in another process (or its files cannot be written): "
                              "close it there and run repair again; nothing was changed (" +
                              error.what() + ")");
        }
        throw;
    }
    TRepairResult result;

    // Checked before the first copy, so a refusal for lack of space leaves no new files.
    RequireFreeSpace(directory, names);
    KillPoint(1);
    result.backups = CopyFileSet(names, FreshBackupNames(directory, tableName), 2, tableName);

    const std::string workName = WorkTableName(tableName);
    const engine::TTableFileNames work = engine::TableFileNames(directory, workName);
    // Old working files have to go first: CopyFileSet skips members the table lacks, so a stale
    // index or BLOB file would otherwise join the new set.
    RemoveWorkFiles(work);
    try {
        CopyFileSet(names, work, 5, tableName);
        CopyJournal(names, work, tableName);
    } catch (...) {
        // A copy that fails halfway takes the working files with it; the backups already made
        // stay.
        RemoveWorkFiles(work);
        throw;
    }

    engine::TOpenTableOptions options;
    options.exclusive = true;
    options.passwords = passwords;
    try {
        auto files = engine::TTableFiles::Open(directory, workName, options);
        // The journal goes in before the checks, so that the problems listed are those of the
        // table with its committed units applied.
        TakeInJournal(*files, work);
        RequireRepairable(*files);
        // Taken before Run changes anything, since afterwards the problems could no longer be
        // seen.
        result.found =
            CheckTable({files->Data(), files->Index(), files->Blob(), files->IndexRecreated()})
                .Problems();
        TTableRepair(*files, result, KillPoint).Run();
        // The set is closed first so that VerifyTable can open the same files itself and judge
        // what is on disk, not what is in the caches.
        files->Close();
        KillPoint(15);
        TVerifyReport built = VerifyTable(directory, workName, passwords);
        KillPoint(16);
        if (!built.Clean()) {
            // Only a table that verifies clean replaces the old one.
            RemoveWorkFiles(work);
            // The hold has to be released before VerifyTable opens the table's own files. The
            // backups stay, and result.after then describes the unchanged table.
            hold.Close();
            result.after = VerifyTable(directory, tableName, passwords);
            result.swapped = false;
            return result;
        }
        // Points 17 on: the note, then each rename (a journal adds one before the final 21).
        int swapPoint = 17;
        // The callback counts 17, 18, 19, 20 and then repeats 20, so a further step does not reach
        // 21, which stands for the finished swap.
        engine::SwapInTableFiles(directory, tableName, workName,
                                 [&swapPoint] { KillPoint(std::min(swapPoint++, 20)); });
    } catch (...) {
        // While the working data file is still there, the set has not been moved and can be
        // removed. Once it is gone the swap has begun, and the remaining files are needed to
        // finish it.
        if (os::FileExists(work.data)) {
            RemoveWorkFiles(work);
        }
        throw;
    }
    // Released only now that the repaired set is in place, and before the last verification opens
    // the table.
    hold.Close();
    KillPoint(21);
    result.swapped = true;
    result.after = VerifyTable(directory, tableName, passwords);
    return result;
}

// Writes what was found, what was repaired and where the backups are, in that order, and ends with
// the verification of the table now in place, whose return value becomes its own.
int WriteRepairReport(const TRepairResult& result, const std::string& tableName,
                      std::ostream& out) {
    for (const std::string& line : result.found) {
        out << "found: " << line << '\n';
    }
    for (const std::string& line : result.repairs) {
        out << "repaired: " << line << '\n';
    }
    for (const std::string& file : result.backups) {
        out << "backup: " << file << '\n';
    }
    if (!result.swapped) {
        out << "not replaced: the repaired copy did not verify clean, so the table was left as "
               "it was\n";
    }
    return WriteVerifyReport(result.after, tableName, out);
}

}  // namespace kestrio::tools
