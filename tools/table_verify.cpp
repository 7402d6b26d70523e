// The table checkers of `kestrio-admin verify` and the way the command opens a table for them.
#include "tools/table_verify.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "engine/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/table_cipher.h"
#include "engine/storage/text_index.h"
#include "engine/table_locks.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/component.h"
#include "platform/text/code_page.h"
#include "tools/opened_table.h"

namespace kestrio::tools {

using engine::EVAROZIEngineError;

// Builds the closing line from the problem count and the areas the checkers registered through
// Covered. With two problems and two areas it reads "table Topics: 2 problems found; checked data
// file: ..., index file: ...": the first area gets "; checked ", later ones a comma. With no area
// registered the line ends after the count.
std::string TVerifyReport::Summary(const std::string& tableName) const {
    std::string line = "table " + tableName + ": ";
    if (problems_.empty()) {
        line += "clean";
    } else {
        line += std::to_string(problems_.size()) +
                (problems_.size() == 1 ? " problem found" : " problems found");
    }
    for (size_t i = 0; i < covered_.size(); ++i) {
        line += i == 0 ? "; checked " : ", ";
        line += covered_[i];
    }
    return line;
}

// Turns engine text, which is in an ANSI code page, into UTF-8 for the report. Damaged names may
// hold bytes that do not convert, and a report must still name them, so a failed conversion falls
// back to plain ASCII with the other bytes in hex: byte 0xE9 becomes \xE9, and a tab becomes \x09.
std::string PrintableText(std::string_view engineText) {
    try {
        return text::AnsiToUtf8(engineText);
    } catch (const std::exception&) {
        std::string out;
        for (unsigned char c : engineText) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                         : std::string{'\\', 'x', kHex[c >> 4], kHex[c & 15]};
        }
        return out;
    }
}

// The common name of a record in the reports, for example "record 12 (row id 40)". The row id is
// read straight from the given bytes, so the caller must pass a whole record buffer, already
// unscrambled. TBlobCheck also stores this text as the owner of a block.
std::string RecordLabel(int32_t recordNumber, const uint8_t* record) {
    return "record " + std::to_string(recordNumber) + " (row id " +
           std::to_string(engine::RowIdOf(record)) + ")";
}

namespace {

constexpr char kIndexFile[] = "index file: ";

std::string Printable(std::string_view engineText) {
    return PrintableText(engineText);
}

std::string RecordText(int32_t recordNumber, const uint8_t* record) {
    return RecordLabel(recordNumber, record);
}

// One index slot being checked.
struct TSlotCheck {
    int slot = 0;
    std::string label;  // index slot 1 "ByTopic"
    std::optional<engine::TIndexTree> tree;
    std::optional<engine::TKeyBuilder> builder;  // primary and secondary indexes
    bool sound = false;                          // the structure walk found nothing
    bool searchable = false;                     // no lookup has failed
    bool countKnown = true;                      // every key the records call for could be built
    bool keysMissing = false;                    // a record's key was not found
    int64_t expectedKeys = 0;
};

// Checks the index file against itself and against the records. The structural part walks the
// trees and notes which owner holds each page; the record part computes the keys that the records
// call for, looks each one up and compares the totals. The flags in TSlotCheck carry the outcome
// of one phase to the next, so that damage already reported does not set off a flood of follow-up
// lines.
class TIndexCheck {
  public:
    TIndexCheck(const TTableUnderCheck& table, TVerifyReport& report)
        : data_(table.data),
          index_(table.index),
          blob_(table.blob),
          report_(report),
          locale_(table.data.Header().LocaleId()) {}

    // The order matters. OpenSlots fills slots_, which all later steps use; CheckParameterChain
    // must come before CheckRecords, because the words of a text field can be worked out only with
    // the parameters it loads; and CheckKeyCounts compares against the expectedKeys that
    // CheckRecords adds up.
    void Run() {
        CheckFileSize();
        CheckSlotsBeyondTheCount();
        OpenSlots();
        for (TSlotCheck& slot : slots_) {
            CheckStructure(slot);
        }
        CheckParameterChain();
        CheckRecords();
        CheckKeyCounts();
        report_.Covered("index file: " + std::to_string(slots_.size()) + " indexes, " +
                        std::to_string(int64_t{index_.NextPage()} - 1) + " pages, " +
                        std::to_string(data_.SlotCount()) + " record slots (" +
                        std::to_string(activeRecords_) + " active)");
    }

  private:
    void Problem(const std::string& line) { report_.Problem(kIndexFile + line); }

    // Removing an index clears its slot, so a filled slot beyond the header's count is an
    // index the count lost: its pages are held by nothing and its name finds nothing.
    void CheckSlotsBeyondTheCount() {
        for (int slot = index_.SecondaryCount() + 1; slot <= engine::kMaxSecondaryIndexes; ++slot) {
            const engine::TIndexDescriptor descriptor = index_.Descriptor(slot);
            if (descriptor.RootPage() != 0 || !descriptor.Name().empty()) {
                Problem("index slot " + std::to_string(slot) + " \"" +
                        PrintableText(descriptor.Name()) + "\" lies beyond the header's " +
                        std::to_string(index_.SecondaryCount()) + " secondary indexes");
            }
        }
    }

    void CheckFileSize() {
        // Pages are numbered from 1 to NextPage() - 1, so the offset of page NextPage() is the
        // size that the allocated pages need. Only a shorter file is reported here; bytes beyond
        // that offset are accepted. The page count is widened to 64 bits before the subtraction.
        const int64_t needed = engine::TIndexFile::PageOffset(index_.NextPage());
        const int64_t size = index_.Size();
        if (size < needed) {
            Problem("the file has " + std::to_string(size) + " bytes, its " +
                    std::to_string(int64_t{index_.NextPage()} - 1) + " pages need " +
                    std::to_string(needed));
        }
    }

    void OpenSlots() {
        std::vector<int> slots;
        // A table without a primary key gets no entry for that slot, so no keys are expected of
        // it. The two system slots are added whatever the table has.
        if (!index_.NoPrimaryKey()) {
            slots.push_back(engine::kPrimaryIndexSlot);
        }
        for (int slot = 1; slot <= index_.SecondaryCount(); ++slot) {
            slots.push_back(slot);
        }
        slots.push_back(engine::kSysDeletedSlot);
        // "Sys Text" must stay the last entry: CheckParameterChain reaches it through
        // slots_.back() when the parameters cannot be read.
        slots.push_back(engine::kSysTextSlot);

        const auto& fields = data_.Fields();
        for (int number : slots) {
            TSlotCheck& slot = slots_.emplace_back();
            slot.slot = number;
            const engine::TIndexDescriptor descriptor = index_.Descriptor(number);
            slot.label =
                "index slot " + std::to_string(number) + " " +
                (number == engine::kPrimaryIndexSlot ? std::string("(primary)")
                                                     : "\"" + Printable(descriptor.Name()) + "\"");
            // An unusable descriptor costs only its own index. searchable is set as the last step,
            // so after an exception at any point here the slot stays unsearchable and Expect makes
            // no lookup in it. If the tree was built before the key builder failed, its structure
            // is still checked.
            try {
                engine::TKeyLayout layout(descriptor, number, fields);
                // "Sys Deleted" keys are plain bytes whatever the table's collation.
                const text::LCID locale = number == engine::kSysDeletedSlot ? 0 : locale_;
                slot.tree.emplace(index_, number, engine::TKeyComparer(layout, locale));
                // Primary and secondary slots are numbered below "Sys Deleted", and their keys
                // come from field values through the builder. The two system slots get none: their
                // keys are made by SysDeletedKey and TextIndexKey, and CheckRecords uses the
                // absence of a builder to tell the cases apart.
                if (number < engine::kSysDeletedSlot) {
                    slot.builder.emplace(layout, fields, locale_);
                }
                slot.searchable = true;
            } catch (const EVAROZIEngineError& error) {
                Problem(slot.label + ": unusable descriptor: " + error.what());
                slot.countKnown = false;
            }
        }
    }

    // Runs the tree's own walk, rewrites its lines to carry the index name and claims the pages it
    // visited. sound becomes true only if the walk gave no line at all; CheckKeyCounts relies on
    // it before it trusts a key count.
    void CheckStructure(TSlotCheck& slot) {
        if (!slot.tree) {
            return;
        }
        std::vector<int32_t> pages;
        std::vector<std::string> problems;
        try {
            // If the walk throws, the assignment does not take place and the "walk stopped" line
            // stands alone, but pages already put into the list are still claimed below. Lookups
            // are then switched off, as they would go through the same tree.
            problems = slot.tree->CheckStructure(&pages);
        } catch (const EVAROZIEngineError& error) {
            problems.push_back(slot.label + ": the walk stopped: " + error.what());
            slot.searchable = false;
        }
        // The tree names its slot by number; the report adds the index's name.
        const std::string prefix = "index slot " + std::to_string(slot.slot);
        for (std::string& line : problems) {
            // With the prefix "index slot 1", a line "index slot 1: ..." becomes index slot 1
            // "ByTopic": .... A line that starts otherwise is passed on as it is.
            if (line.rfind(prefix, 0) == 0) {
                line = slot.label + line.substr(prefix.size());
            }
            Problem(line);
        }
        slot.sound = problems.empty();
        // A damaged tree can reach one page by two paths. Duplicates are dropped first, so that
        // ClaimPage does not report the page as shared between an index and itself.
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        for (int32_t page : pages) {
            ClaimPage(page, slot.label);
        }
    }

    // Records the owner of a page in a map shared by all trees and the parameter chain. emplace
    // leaves an existing entry alone, so the first claimant stays the owner: if slots 1 and 3 both
    // reach page 7, the line appears while slot 3 is checked, and a third claimant would be
    // compared with slot 1 again.
    void ClaimPage(int32_t page, const std::string& owner) {
        auto [it, inserted] = pageOwners_.emplace(page, owner);
        if (!inserted) {
            Problem("page " + std::to_string(page) + " belongs to both " + it->second + " and " +
                    owner);
        }
    }

    // The raw pages that hold the text index's stop words and character sets.
    void CheckParameterChain() {
        const std::string owner = "the text-index parameters";
        // Guards against a chain that links back to itself, which would otherwise keep the loop
        // below from ending. The loop has no step expression: page moves on only by reading the
        // link of a sound page.
        std::set<int32_t> seen;
        bool chainSound = true;
        for (int32_t page = index_.ParameterChainPage(); page != 0;) {
            if (page < 1 || page >= index_.NextPage()) {
                Problem(owner + ", page " + std::to_string(page) + ": outside the file");
                chainSound = false;
                break;
            }
            if (!seen.insert(page).second) {
                Problem(owner + ", page " + std::to_string(page) + ": the chain runs in a circle");
                chainSound = false;
                break;
            }
            // Claimed before it is read, so a page that turns out unreadable or of the wrong type
            // still counts as held by the chain, and an index that also uses it is reported.
            ClaimPage(page, owner);
            try {
                engine::TPageRef raw = index_.GetPage(engine::kSysTextSlot, page);
                if (raw->Type() != engine::ptRawData) {
                    Problem(owner + ", page " + std::to_string(page) + ": page type " +
                            std::to_string(raw->Type()) + ", not a raw data page");
                    chainSound = false;
                    break;
                }
                page = raw->Next();
            } catch (const EVAROZIEngineError& error) {
                Problem(owner + ", page " + std::to_string(page) + ": unreadable: " + error.what());
                chainSound = false;
                break;
            }
        }
        // The parameters are read only after the walk above has reached the end of the chain. A
        // chain with no pages passes too, and ReadParameters is then asked all the same. On
        // success the method returns here, which leaves "Sys Text" open to lookups and counting.
        if (chainSound) {
            try {
                textParameters_ = engine::TTextIndex(index_, locale_).ReadParameters();
                return;
            } catch (const EVAROZIEngineError& error) {
                Problem(owner + ": unreadable: " + std::string(error.what()));
            }
        }
        // Without the parameters the words of a record are unknown.
        TSlotCheck& text = slots_.back();
        text.countKnown = false;
        text.searchable = false;
    }

    // Every slot has its "Sys Deleted" entry; every active one its key in every index.
    void CheckRecords() {
        // One buffer serves the whole loop. The record is copied out of the data file's cache, so
        // key building and lookups work on bytes that do not depend on the cached record.
        std::vector<uint8_t> record(data_.Header().RecordSize());
        // The slots the file holds, whatever its header claims (the data checker reports that).
        const int32_t slots = std::min(data_.SlotCount(), StoredSlotCount(data_));
        for (int32_t recNo = 1; recNo <= slots; ++recNo) {
            try {
                engine::TRecord& slot = data_.GetRecord(recNo);
                std::copy(slot.Data(), slot.Data() + record.size(), record.begin());
            } catch (const EVAROZIEngineError& error) {
                Problem("record " + std::to_string(recNo) + " could not be read: " + error.what());
                // The lost record may have owed a key to any index, "Sys Deleted" included, so no
                // expected total can be trusted from here on. Lookups for the remaining records go
                // on, since each stands for itself.
                for (TSlotCheck& slot : slots_) {
                    slot.countKnown = false;
                }
                recordsUnread_ = true;
                continue;
            }
            const uint8_t status = record[engine::kRecordStatusAt];
            const bool active = status == engine::rsActive;
            const std::string what = RecordText(recNo, record.data());
            for (TSlotCheck& slot : slots_) {
                // A "Sys Deleted" key is made of the status byte and the row id, so it is expected
                // for deleted slots too, and a record marked deleted without its index entry being
                // changed shows up as a missing key. With 100 active and 3 deleted slots this
                // index should hold 103 keys, the primary index 100. The key array is a temporary
                // that lives until the call returns.
                if (slot.slot == engine::kSysDeletedSlot) {
                    Expect(slot,
                           engine::SysDeletedKey(status, engine::RowIdOf(record.data())).data(),
                           recNo, what + (active ? "" : ", deleted"));
                } else if (active && slot.builder) {
                    engine::TKeyBytes key = slot.builder->BuildKey(record.data());
                    Expect(slot, key.data(), recNo, what);
                } else if (active && slot.slot == engine::kSysTextSlot) {
                    ExpectTextKeys(slot, record.data(), recNo, what);
                }
            }
            if (active) {
                ++activeRecords_;
            }
            // Trims both caches at intervals, so that checking a large table does not keep growing
            // them with the records and pages it has visited.
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
                index_.TrimPageCache();
            }
        }
        // Compared only when all slots were read: one unread record could be active, and the
        // difference would then say nothing about the header's count.
        if (!recordsUnread_ && activeRecords_ != index_.RecordCount()) {
            Problem("the header counts " + std::to_string(index_.RecordCount()) +
                    " active records, the data file holds " + std::to_string(activeRecords_));
        }
    }

    // Works out the words of each text-indexed field and expects one key for each word that
    // ExtractTextWords returns, made from field number, word and row id. Without parameters
    // nothing is expected; CheckParameterChain has then already marked the slot as uncountable.
    void ExpectTextKeys(TSlotCheck& slot, const uint8_t* record, int32_t recNo,
                        const std::string& what) {
        if (!textParameters_) {
            return;
        }
        const engine::TIndexDescriptor descriptor = index_.Descriptor(engine::kSysTextSlot);
        for (uint16_t fieldNumber : descriptor.FieldNumbers()) {
            if (fieldNumber == 0 || fieldNumber > data_.Fields().size()) {
                continue;  // the header checks refuse such a descriptor before we get here
            }
            // Field numbers in a descriptor start at 1, while the field list starts at 0.
            const engine::TFieldDescriptor& field = data_.Fields()[fieldNumber - 1];
            std::optional<std::string> text;
            try {
                text = FieldText(field, record);
            } catch (const EVAROZIEngineError& error) {
                Problem(slot.label + ": the text of field \"" + Printable(field.Name()) + "\" of " +
                        what + " could not be read: " + error.what());
                // The words of this field stay unknown, so the total can no longer be compared.
                // The remaining text fields of the record are still looked up.
                slot.countKnown = false;
                continue;
            }
            if (!text) {
                continue;
            }
            const int32_t rowId = engine::RowIdOf(record);
            for (const std::string& word :
                 engine::ExtractTextWords(*text, *textParameters_, locale_)) {
                auto key = engine::TextIndexKey(fieldNumber, word, rowId, locale_);
                Expect(slot, key.data(), recNo,
                       what + ", word \"" + Printable(word) + "\" of field \"" +
                           Printable(field.Name()) + "\"");
            }
        }
    }

    // The text a text-indexed field holds: a string value, or a memo's bytes.
    std::optional<std::string> FieldText(const engine::TFieldDescriptor& field,
                                         const uint8_t* record) {
        // A field outside the BLOB file is read by the record codec. A value that is no string,
        // such as null, gives nullopt, which the caller takes as no words at all.
        if (!field.IsBlob()) {
            engine::TFieldValue value = engine::ReadFieldValue(record, field);
            if (const auto* text = std::get_if<std::string>(&value)) {
                return *text;
            }
            return std::nullopt;
        }
        engine::TRecordBlobReference reference = engine::BlobReferenceOf(record, field);
        // First block 0 means that the field holds no BLOB. This is tested before the missing BLOB
        // file, so a table without such a file is at fault only if a record really refers to a
        // block.
        if (reference.firstBlock == 0) {
            return std::nullopt;
        }
        if (blob_ == nullptr) {
            // Raised as an engine error so that it takes the same way as a failed read:
            // ExpectTextKeys catches it, names the field and the record, and gives up counting for
            // this index.
            engine::RaiseEngineError(engine::VAROZI_MEMOCORRUPT, data_.TableName());
        }
        std::vector<uint8_t> bytes = blob_->ReadValue({reference.firstBlock, reference.blobId});
        blob_->TrimCache();
        return std::string(bytes.begin(), bytes.end());
    }

    // Counts one key that the records call for and looks it up. Three outcomes are reported: no
    // such key, a key that leads to another record, and a lookup that fails. The last one ends all
    // lookups in this index, so a damaged page gives one line instead of one for each remaining
    // record.
    void Expect(TSlotCheck& slot, const uint8_t* key, int32_t recNo, const std::string& what) {
        // Counted before the searchable test, so the total does not depend on how the lookups go.
        ++slot.expectedKeys;
        if (!slot.searchable) {
            return;
        }
        try {
            engine::TIndexPosition position;
            if (!slot.tree->Find(key, &position)) {
                Problem(slot.label + ": no key for " + what);
                slot.keysMissing = true;
                return;
            }
            const int32_t found = slot.tree->ValueAt(position);
            if (found != recNo) {
                Problem(slot.label + ": the key of " + what + " leads to record " +
                        std::to_string(found));
            }
        } catch (const EVAROZIEngineError& error) {
            Problem(slot.label + ": searches stopped at " + what + ": " + error.what());
            slot.searchable = false;
        }
    }

    // With every expected key found, an index holding more keys holds keys of no record; with
    // keys missing, the keys held instead may lead elsewhere.
    void CheckKeyCounts() {
        for (TSlotCheck& slot : slots_) {
            // A total means something only if the tree is whole, no lookup broke off and each
            // expected key could be built. Otherwise the cause has been reported already and a
            // difference in numbers would add only noise.
            if (!slot.sound || !slot.searchable || !slot.countKnown) {
                continue;
            }
            try {
                const int64_t held = slot.tree->KeyCount();
                if (held != slot.expectedKeys) {
                    Problem(slot.label + ": holds " + std::to_string(held) +
                            " keys, the records call for " + std::to_string(slot.expectedKeys));
                }
                // Equal totals can hide a stale key: with 100 keys expected, one missing and 100
                // held, one of those held must belong to no record. Hence the test of keysMissing
                // beside the totals. Without a builder there is nothing to compare a stored key
                // with, so the system indexes get the totals alone.
                if ((held != slot.expectedKeys || slot.keysMissing) && slot.builder) {
                    NameStaleKeys(slot);
                }
            } catch (const EVAROZIEngineError& error) {
                Problem(slot.label + ": the keys could not be counted: " + error.what());
            }
        }
    }

    // The surplus keys themselves: keys leading to a slot that is deleted, outside the file,
    // or holds another key. A read through one of them would show no live row of its key.
    void NameStaleKeys(TSlotCheck& slot) {
        // Limits the lines for one index; a badly outdated index could otherwise fill the report.
        // The count covers the keys reported, not the keys visited, so with few stale keys the
        // walk runs through the whole index.
        constexpr int kMostNamed = 10;
        int named = 0;
        engine::TIndexPosition position;
        for (bool more = slot.tree->First(position); more && named < kMostNamed;
             more = slot.tree->Next(position)) {
            const int32_t recNo = slot.tree->ValueAt(position);
            std::string problem;
            // The number comes from the index and may be anything, so it is checked against the
            // data file before the record is fetched.
            if (recNo < 1 || recNo > data_.SlotCount()) {
                problem = "which is outside the data file";
            } else {
                engine::TRecord& record = data_.GetRecord(recNo);
                engine::TRecordUse use(record);
                // The status is tested first, so a key is built only from an active record. The
                // rebuilt key is then compared with the stored one byte by byte, which catches an
                // entry left behind when a value changed.
                if (record.Data()[engine::kRecordStatusAt] != engine::rsActive) {
                    problem = "which is deleted";
                } else if (slot.builder->BuildKey(record.Data()) != slot.tree->KeyAt(position)) {
                    problem = "whose values make another key";
                }
            }
            if (!problem.empty()) {
                Problem(slot.label + ": a key leads to record " + std::to_string(recNo) + ", " +
                        problem);
                ++named;
            }
        }
    }

    engine::TDataFile& data_;
    engine::TIndexFile& index_;
    engine::TBlobFile* blob_;
    TVerifyReport& report_;
    const text::LCID locale_;
    std::vector<TSlotCheck> slots_;
    std::map<int32_t, std::string> pageOwners_;
    std::optional<engine::TTextIndexParameters> textParameters_;
    int32_t activeRecords_ = 0;
    bool recordsUnread_ = false;
};

constexpr char kDataFile[] = "data file: ";
constexpr char kBlobFile[] = "BLOB file: ";

// The last day that exists: 9999-12-31.
constexpr int32_t kLastDayNumber = 3'652'059;

// True for a length of zero as well.
bool AllZero(const uint8_t* bytes, size_t n) {
    return std::all_of(bytes, bytes + n, [](uint8_t b) { return b == 0; });
}

// Each byte is widened to unsigned before the shift, which keeps the top byte from overflowing a
// signed int. The final cast restores the sign: FF FF FF FF gives -1, and the range checks of the
// callers depend on seeing such values as negative.
int32_t LittleEndian32(const uint8_t* bytes) {
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24));
}

// Returns the first fault of a stored BCD value, or an empty string. Byte 0 is the number of
// digits, byte 1 holds the sign bits, and the digits follow two to a byte, high half first. Digits
// within the precision must be 0 to 9, the ones after it zero.
std::string BcdProblem(const uint8_t* bcd) {
    const int precision = bcd[0];
    if (precision > engine::kMaxBcdDigits) {
        return "a BCD value of " + std::to_string(precision) + " digits";
    }
    if ((bcd[1] & 0x40) != 0) {
        return "a BCD sign byte " + std::to_string(bcd[1]) + " with bit 6 set";
    }
    for (int digit = 0; digit < engine::kMaxBcdDigits; ++digit) {
        // With precision 3 the digit bytes 12 30 pass. With 12 34 the loop reaches digit index 3,
        // takes the low half of bcd[3], finds 4 where zero is required and answers "BCD digit 4 is
        // 4 beyond the precision".
        const uint8_t byte = bcd[2 + digit / 2];
        const int nibble = digit % 2 == 0 ? byte >> 4 : byte & 15;
        if (digit < precision ? nibble > 9 : nibble != 0) {
            return "BCD digit " + std::to_string(digit + 1) + " is " + std::to_string(nibble) +
                   (digit < precision ? "" : " beyond the precision");
        }
    }
    return {};
}

// Checks the data file from its raw slots rather than through the record cache: the header against
// the size, the field types, the free-record chain, then each slot. The number of slots is taken
// from the file's size, so slots that the header does not count are looked at too.
class TDataCheck {
  private:
    // The engine stores codes it has no field type for (raw bytes), but the table component,
    // and so dump, append and the program, cannot read such a table.
    void CheckFieldTypes() {
        for (const engine::TFieldDescriptor& field : data_.Fields()) {
            const engine::TStorageType type = field.Type();
            if (engine::FieldTypeOf(type) == engine::ftUnknown) {
                Problem("field " + std::to_string(field.FieldNumber()) + " \"" +
                        PrintableText(field.Name()) + "\": storage type " +
                        std::to_string(type.code) + "/" + std::to_string(type.subtype) +
                        " is no field type the table component reads");
            }
        }
    }

  public:
    TDataCheck(const TTableUnderCheck& table, TVerifyReport& report)
        : data_(table.data), report_(report), noPrimaryKey_(table.index.NoPrimaryKey()) {}

    // CheckHeader must run first, as it sets slots_, the bound of both the chain walk and the slot
    // loop. The marks from CheckFreeChain then tell CheckSlots which deleted slots can be reached
    // for reuse.
    void Run() {
        CheckHeader();
        CheckFieldTypes();
        std::vector<bool> onChain = CheckFreeChain();
        CheckSlots(onChain);
        report_.Covered("data file: " + std::to_string(slots_) + " record slots (" +
                        std::to_string(active_) + " active, " + std::to_string(deleted_) +
                        " deleted)");
    }

  private:
    void Problem(const std::string& line) { report_.Problem(kDataFile + line); }

    void CheckHeader() {
        // A negative area means that the file ends within its header or field descriptors; there
        // is then no remainder to speak of, and slots_ becomes 0. Otherwise, with 300-byte records
        // and an area of 1000 bytes, three slots are counted and the last 100 bytes reported.
        const int64_t area = data_.Size() - data_.RecordsOffset();
        const int64_t recordSize = data_.Header().RecordSize();
        if (area < 0) {
            Problem("the file has " + std::to_string(data_.Size()) +
                    " bytes, fewer than its header and field descriptors need");
        } else if (area % recordSize != 0) {
            Problem("the record area ends in " + std::to_string(area % recordSize) +
                    " bytes that are no whole record slot");
        }
        slots_ = StoredSlotCount(data_);
        if (slots_ != data_.SlotCount()) {
            Problem("the header's next record number " +
                    std::to_string(data_.Header().NextRecordNumber()) + " says " +
                    std::to_string(data_.SlotCount()) + " record slots, the file holds " +
                    std::to_string(slots_));
        }
    }

    // Follows the chain from the header and returns a mark for each slot reached. The vector has
    // one element more than there are slots, since record numbers start at 1. The walk stops at
    // the first fault and keeps the marks made so far, so the deleted slots behind a broken link
    // are also reported by CheckSlots as off the chain, if the table has a primary key.
    std::vector<bool> CheckFreeChain() {
        std::vector<bool> onChain(static_cast<size_t>(slots_) + 1, false);
        int32_t previous = 0;
        for (int32_t recNo = data_.Header().FreeRecordHead(); recNo != 0;) {
            // Names the place that holds the link, not its target, because that is where the wrong
            // value stands: the header for the first step, the previous slot after that.
            const std::string where =
                previous == 0 ? std::string("the free-record head")
                              : "the free-record link of slot " + std::to_string(previous);
            // Must come before onChain is indexed, as the link can be any 32-bit value read from
            // the file.
            if (recNo < 1 || recNo > slots_) {
                Problem(where + " is " + std::to_string(recNo) + ", outside the file");
                break;
            }
            if (onChain[recNo]) {
                Problem(where + " leads back to slot " + std::to_string(recNo) +
                        ": the free-record chain runs in a circle");
                break;
            }
            std::vector<uint8_t> slot;
            try {
                slot = ReadStoredSlot(data_, recNo);
            } catch (const EVAROZIEngineError& error) {
                Problem("slot " + std::to_string(recNo) + " could not be read: " + error.what());
                break;
            }
            if (slot[engine::kRecordStatusAt] != engine::rsDeleted) {
                Problem(where + " leads to slot " + std::to_string(recNo) +
                        ", which is not deleted");
                break;
            }
            onChain[recNo] = true;
            previous = recNo;
            // In a deleted slot the link field holds the next free slot, with 0 as the end. In an
            // active slot the same field holds the slot's own record number, which CheckSlots
            // compares.
            recNo = engine::RecordLinkOf(slot.data());
        }
        return onChain;
    }

    // Checks each stored slot on its own and collects the row ids. A slot that cannot be read is
    // reported and skipped; it then adds neither to the counts nor to the row ids.
    void CheckSlots(const std::vector<bool>& onChain) {
        std::unordered_map<int32_t, int32_t> rowIds;
        for (int32_t recNo = 1; recNo <= slots_; ++recNo) {
            std::vector<uint8_t> slot;
            try {
                slot = ReadStoredSlot(data_, recNo);
            } catch (const EVAROZIEngineError& error) {
                Problem("slot " + std::to_string(recNo) + " could not be read: " + error.what());
                continue;
            }
            const uint8_t status = slot[engine::kRecordStatusAt];
            const std::string what = RecordLabel(recNo, slot.data());
            // An unknown status is reported but does not end the check: the slot is counted and
            // examined further as an active one, so its record number and field values are looked
            // at too.
            if (status > engine::rsDeleted) {
                Problem(what + ": status byte " + std::to_string(status) +
                        ", neither active (0) nor deleted (1)");
            }
            // Deleted slots take part as well, so a row id shared by an active and a deleted slot
            // is reported. The map keeps the first slot for an id, and later ones are reported
            // against it.
            auto [it, inserted] = rowIds.emplace(engine::RowIdOf(slot.data()), recNo);
            if (!inserted) {
                Problem(what + ": the row id is also record " + std::to_string(it->second) + "'s");
            }
            if (status == engine::rsDeleted) {
                ++deleted_;
                // A table without a primary key drops its chain when it appends.
                if (!noPrimaryKey_ && !onChain[recNo]) {
                    Problem("deleted slot " + std::to_string(recNo) +
                            " is not on the free-record chain");
                }
                continue;
            }
            ++active_;
            const int32_t stored = engine::RecordLinkOf(slot.data());
            if (stored != recNo) {
                Problem(what + ": the slot carries record number " + std::to_string(stored));
            }
            for (const engine::TFieldDescriptor& field : data_.Fields()) {
                std::string problem = FieldValueProblem(slot.data(), field);
                if (!problem.empty()) {
                    Problem(what + ", field \"" + Printable(field.Name()) + "\": " + problem);
                }
            }
        }
        CheckNextRowId(rowIds);
    }

    // The row id the next append takes (as the writer computes it) must be no record's, or
    // every append fails as a duplicate.
    void CheckNextRowId(const std::unordered_map<int32_t, int32_t>& rowIds) {
        const int32_t last = data_.Header().LastRowId();
        if (last < 0) {
            Problem("the header's last row id " + std::to_string(last) + " is negative");
            return;
        }
        // The highest id is followed by 1, as adding one to INT32_MAX would overflow. With a last
        // row id of 41 the next is 42, and if the map holds 42, the record that has it is named.
        const int32_t next = last == INT32_MAX ? 1 : last + 1;
        if (auto it = rowIds.find(next); it != rowIds.end()) {
            Problem("the header's last row id " + std::to_string(last) + " makes the next row id " +
                    std::to_string(next) + ", which is record " + std::to_string(it->second) +
                    "'s");
        }
    }

    engine::TDataFile& data_;
    TVerifyReport& report_;
    int32_t slots_ = 0;
    int32_t active_ = 0;
    int32_t deleted_ = 0;
    const bool noPrimaryKey_;
};

// Finds out who holds each block of the BLOB file. owners_ is filled first from the free chain,
// then from the references of active records; a block claimed twice is a conflict, and a block
// left without an owner is an orphan.
class TBlobCheck {
  public:
    TBlobCheck(const TTableUnderCheck& table, TVerifyReport& report)
        : data_(table.data), blob_(*table.blob), report_(report) {}

    void Run() {
        CheckHeader();
        // The smaller of what the header claims and what the file holds, so that the steps below
        // neither read past the end nor index past owners_. Element 0 of owners_ stays unused,
        // because blocks are numbered from 1.
        const int32_t last = std::min(blob_.LastBlock(), StoredBlockCount(blob_));
        owners_.assign(static_cast<size_t>(last) + 1, {});
        CheckFreeChain(last);
        CheckReferences(last);
        CheckOrphans(last);
        report_.Covered("BLOB file: " + std::to_string(blob_.LastBlock()) + " blocks (" +
                        std::to_string(freeBlocks_) + " free), " + std::to_string(values_) +
                        " values");
    }

  private:
    void Problem(const std::string& line) { report_.Problem(kBlobFile + line); }

    void CheckHeader() {
        // The size must match exactly here: a longer file is reported as well as a shorter one.
        const int64_t expected = blob_.BlockOffset(blob_.NextBlock());
        const int64_t size = blob_.Size();
        if (size != expected) {
            Problem("the file has " + std::to_string(size) + " bytes, its " +
                    std::to_string(blob_.LastBlock()) + " blocks make " + std::to_string(expected));
        }
    }

    // Marks the free blocks before any reference is followed, which lets CheckReferences tell a
    // block that is both free and in use. After a broken chain the blocks reached up to then are
    // still marked; the ones behind the break can turn up as orphans.
    void CheckFreeChain(int32_t last) {
        TFreeBlockWalk walk = WalkFreeBlocks(blob_);
        if (!walk.problem.empty()) {
            Problem(walk.problem);
        }
        for (int32_t block : walk.blocks) {
            if (block <= last) {
                owners_[block] = kFreeOwner;
            }
        }
        freeBlocks_ = static_cast<int32_t>(walk.blocks.size());
    }

    // Follows each BLOB reference of each active record and enters the record and field as owner
    // of the blocks it reaches. Deleted records claim nothing, so blocks that only they refer to
    // are left for CheckOrphans.
    void CheckReferences(int32_t last) {
        for (int32_t recNo = 1; recNo <= StoredSlotCount(data_); ++recNo) {
            std::vector<uint8_t> slot;
            try {
                slot = ReadStoredSlot(data_, recNo);
            } catch (const EVAROZIEngineError&) {
                continue;  // the data checker reports the slot
            }
            if (slot[engine::kRecordStatusAt] != engine::rsActive) {
                continue;
            }
            for (const engine::TFieldDescriptor& field : data_.Fields()) {
                if (!field.IsBlob() || field.Computed()) {
                    continue;
                }
                const engine::TRecordBlobReference reference =
                    engine::BlobReferenceOf(slot.data(), field);
                if (reference.firstBlock == 0) {
                    continue;
                }
                ++values_;
                const std::string what =
                    RecordLabel(recNo, slot.data()) + ", field \"" + Printable(field.Name()) + "\"";
                TBlobChainWalk walk = WalkBlobChain(blob_, reference);
                if (!walk.problem.empty()) {
                    Problem(what + ": " + walk.problem);
                }
                // Blocks reached before a fault are claimed too, so the intact start of a damaged
                // chain is not reported as orphaned as well. When two references meet in a block,
                // the first keeps it and the later one is reported; a block on the free chain
                // keeps that mark.
                for (int32_t block : walk.blocks) {
                    if (block > last) {
                        continue;
                    }
                    std::string& owner = owners_[block];
                    if (owner == kFreeOwner) {
                        Problem(what + ": block " + std::to_string(block) +
                                " is also on the free-block chain");
                    } else if (!owner.empty()) {
                        Problem(what + ": block " + std::to_string(block) + " also belongs to " +
                                owner);
                    } else {
                        owner = what;
                    }
                }
                if (recNo % 4096 == 0) {
                    blob_.TrimCache();
                }
            }
        }
    }

    // Blocks neither free nor claimed, grouped by the identifier they carry.
    void CheckOrphans(int32_t last) {
        std::map<int32_t, std::pair<int32_t, int32_t>> orphans;  // identifier: first, count
        for (int32_t block = 1; block <= last; ++block) {
            if (!owners_[block].empty()) {
                continue;
            }
            int32_t id = 0;
            try {
                id = blob_.GetBlock(block, 1).BlobId();
            } catch (const EVAROZIEngineError& error) {
                Problem("block " + std::to_string(block) + " could not be read: " + error.what());
                continue;
            }
            // The count starts at 0 and is raised for the first block as well as for later ones.
            // Blocks 5, 6 and 9 with identifier 77 thus give one line, "3 blocks from block 5". As
            // blocks are visited in rising order, the one stored is the lowest.
            auto [it, inserted] = orphans.emplace(id, std::make_pair(block, 0));
            ++it->second.second;
            if (block % 4096 == 0) {
                blob_.TrimCache();
            }
        }
        for (const auto& [id, where] : orphans) {
            Problem("orphan chain of BLOB identifier " + std::to_string(id) + ": " +
                    std::to_string(where.second) + (where.second == 1 ? " block" : " blocks") +
                    " from block " + std::to_string(where.first) +
                    ", neither free nor referred to by any record");
        }
    }

    // The leading control byte keeps this mark apart from real owners, whose text begins with
    // "record", and from the empty string, which means unclaimed.
    static constexpr char kFreeOwner[] = "\x01free";

    engine::TDataFile& data_;
    engine::TBlobFile& blob_;
    TVerifyReport& report_;
    std::vector<std::string> owners_;  // per block: "" unclaimed, kFreeOwner, or the reference
    int32_t freeBlocks_ = 0;
    int32_t values_ = 0;
};

}  // namespace

void TDataFileChecker::Check(const TTableUnderCheck& table, TVerifyReport& report) {
    TDataCheck(table, report).Run();
}

void TBlobFileChecker::Check(const TTableUnderCheck& table, TVerifyReport& report) {
    // A table may have no BLOB file. Nothing is checked then, and the summary does not list the
    // file as covered.
    if (table.blob != nullptr) {
        TBlobCheck(table, report).Run();
    }
}

void TIndexFileChecker::Check(const TTableUnderCheck& table, TVerifyReport& report) {
    if (table.indexRecreated) {
        // An empty new file holds nothing worth walking, and one line says all of it.
        report.Problem(std::string(kIndexFile) +
                       "the file was missing and has been made anew, empty: the primary and "
                       "secondary indexes are gone, \"Sys Deleted\" and the record count are "
                       "rebuilt when the table is next opened for use");
        return;
    }
    TIndexCheck(table, report).Run();
}

// The order here is the order of the report lines. Each call makes new checkers, which the caller
// owns.
std::vector<std::unique_ptr<TFileChecker>> TableCheckers() {
    std::vector<std::unique_ptr<TFileChecker>> checkers;
    checkers.push_back(std::make_unique<TDataFileChecker>());
    checkers.push_back(std::make_unique<TIndexFileChecker>());
    checkers.push_back(std::make_unique<TBlobFileChecker>());
    return checkers;
}

// Reads one slot directly from the file, past the record cache and without regard to the header's
// slot count. recNo starts at 1 and should not exceed StoredSlotCount. In an encrypted table the
// bytes are unscrambled first, so callers see plain status, link and field bytes in either case.
// Engine errors of the read go to the caller.
std::vector<uint8_t> ReadStoredSlot(engine::TDataFile& data, int32_t recNo) {
    std::vector<uint8_t> slot(data.Header().RecordSize());
    data.ReadAt(data.RecordOffset(recNo), slot.data(), slot.size());
    if (data.Header().Encrypted()) {
        engine::ScrambleInPlace(slot.data(), slot.size(), engine::kDataScrambleSeed);
    }
    return slot;
}

// Whole slots that fit into the file after its header and field descriptors; a partial slot at the
// end is not counted, and a file too short for its header gives 0. The record size must not be
// zero, as it is the divisor.
int32_t StoredSlotCount(engine::TDataFile& data) {
    const int64_t area = data.Size() - data.RecordsOffset();
    return area <= 0 ? 0 : static_cast<int32_t>(area / data.Header().RecordSize());
}

// True when a field is flagged null but its value bytes are not zero, a state in which the value
// itself is not in use. FieldValueProblem shares this test. A BLOB is judged by the four bytes of
// its first block alone, so an identifier left behind them is accepted.
bool OnlyNullBytesWrong(const uint8_t* record, const engine::TFieldDescriptor& field) {
    if (field.Computed() || field.IsAutoIncrement()) {
        return false;
    }
    const uint8_t flag = record[field.Offset()];
    const uint8_t* value = record + engine::FieldValueOffset(field);
    // A null BLOB keeps the identifier of the write that emptied it.
    const size_t checked = field.IsBlob() ? 4 : engine::FieldValueWidth(field);
    return flag == 0 && !AllZero(value, checked);
}

// Returns what is wrong with the stored bytes of one field, or an empty string. The null flag is
// judged first: a value above 1 ends the check, and 0 asks for zero value bytes. Only a flag of 1
// leads to the tests by type. Computed and auto-increment fields are passed over.
std::string FieldValueProblem(const uint8_t* record, const engine::TFieldDescriptor& field) {
    if (field.Computed() || field.IsAutoIncrement()) {
        return {};
    }
    const uint8_t flag = record[field.Offset()];
    const uint8_t* value = record + engine::FieldValueOffset(field);
    const size_t width = engine::FieldValueWidth(field);
    if (flag > 1) {
        return "null flag " + std::to_string(flag) + ", neither 0 nor 1";
    }
    if (flag == 0) {
        return OnlyNullBytesWrong(record, field) ? "null, but its value bytes are not zero"
                                                 : std::string();
    }
    switch (field.Code()) {
        case engine::stString: {
            // The search stays within the field's width, so a string without its closing zero is
            // noticed without reading into the next field. A width of 21 therefore leaves room for
            // 20 characters. A zero in the first place means an empty string, which has to be
            // stored as null.
            const uint8_t* end = std::find(value, value + width, uint8_t{0});
            if (end == value + width) {
                return "the string has no zero byte within its " + std::to_string(width) + " bytes";
            }
            if (end == value) {
                return "an empty string not stored as null";
            }
            return {};
        }
        case engine::stBoolean: {
            // A boolean takes two bytes, low byte first: 01 00 is true, while 00 01 gives 256 and
            // is reported.
            const unsigned stored = value[0] | (value[1] << 8);
            return stored > 1 ? "boolean value " + std::to_string(stored) + ", neither 0 nor 1"
                              : std::string();
        }
        case engine::stDate: {
            const int32_t day = LittleEndian32(value);
            // Day 1 is 0001-01-01, so 0 and negative numbers are no dates.
            return day < 1 || day > kLastDayNumber ? "day number " + std::to_string(day) +
                                                         " lies outside 0001-01-01..9999-12-31"
                                                   : std::string();
        }
        case engine::stTime: {
            const int32_t ms = LittleEndian32(value);
            // Midnight is 0; the number of milliseconds in a day is itself already out of range.
            return ms < 0 || ms >= engine::kMillisecondsPerDay
                       ? "time of day " + std::to_string(ms) + " ms lies outside one day"
                       : std::string();
        }
        case engine::stBCD:
            return BcdProblem(value);
        case engine::stBlob:
            return LittleEndian32(value) < 0
                       ? "BLOB first block " + std::to_string(LittleEndian32(value))
                       : std::string();
        default:
            // For the other storage types no bit pattern is ruled out here, so a value with flag 1
            // passes.
            return {};
    }
}

// Whole blocks after the BLOB header, counted from the file's size alone. Callers combine it with
// LastBlock() by taking the smaller, as either can be too large in a damaged or truncated file.
int32_t StoredBlockCount(engine::TBlobFile& blob) {
    const int64_t area = blob.Size() - static_cast<int64_t>(engine::kBlobHeaderSize);
    return area <= 0 ? 0 : static_cast<int32_t>(area / blob.BlockSize());
}

// Follows one BLOB from the record's reference, checking identifier, back link and used bytes in
// each block, and at the end the length. It stops at the first fault and returns the text together
// with the blocks accepted so far. The block at fault is not among them, so CheckReferences does
// not claim it. Read errors become text too.
TBlobChainWalk WalkBlobChain(engine::TBlobFile& blob,
                             const engine::TRecordBlobReference& reference) {
    TBlobChainWalk walk;
    const int32_t last = std::min(blob.LastBlock(), StoredBlockCount(blob));
    std::set<int32_t> seen;
    int64_t length = 0;
    int64_t copied = 0;
    int32_t previous = 0;
    for (int32_t number = reference.firstBlock; number != 0;) {
        const std::string at = "block " + std::to_string(number);
        // The first number comes from the record and later ones from block links; both may be
        // damaged, so the range is checked before any block is fetched.
        if (number < 1 || number > last) {
            walk.problem = (previous == 0 ? "first " : "the chain reaches ") + at +
                           ", outside the file's " + std::to_string(last) + " blocks";
            return walk;
        }
        if (!seen.insert(number).second) {
            walk.problem = "the chain runs in a circle at " + at;
            return walk;
        }
        int32_t next = 0;
        try {
            const engine::TBlock& block = blob.GetBlock(number);
            // The identifier in the block must match the one in the record. This finds a reference
            // to a block that has since been given to another value, even if that block's own
            // chain is sound.
            if (block.BlobId() != reference.blobId) {
                walk.problem = at + " carries BLOB identifier " + std::to_string(block.BlobId()) +
                               ", the record " + std::to_string(reference.blobId);
                return walk;
            }
            // The first block must link back to 0, each later one to the block just left. A chain
            // entered in the middle is found this way, although its forward links are fine.
            if (block.PreviousBlock() != previous) {
                walk.problem = at + " links back to block " +
                               std::to_string(block.PreviousBlock()) + ", not " +
                               std::to_string(previous);
                return walk;
            }
            if (block.UsedBytes() > block.PayloadSize()) {
                walk.problem = at + " claims " + std::to_string(block.UsedBytes()) +
                               " bytes, more than its payload";
                return walk;
            }
            // The total length is taken from the first block only. It is kept outside the block's
            // scope, because the comparison has to wait until the whole chain has been added up.
            if (previous == 0) {
                length = block.TotalLength();
            }
            copied += block.UsedBytes();
            next = block.NextBlock();
        } catch (const EVAROZIEngineError& error) {
            walk.problem = at + " could not be read: " + error.what();
            return walk;
        }
        walk.blocks.push_back(number);
        previous = number;
        number = next;
    }
    // Blocks with 500 and 120 used bytes need a stored length of 620. A length of zero or less is
    // a fault even when the sums agree, as an empty value is kept without any block. All blocks
    // stay in the result here, since each passed its own checks.
    if (copied != length || length <= 0) {
        walk.problem = "the chain holds " + std::to_string(copied) +
                       " bytes, its first block gives the length " + std::to_string(length);
    }
    return walk;
}

// Follows the free blocks from the header to link 0. In contrast to WalkBlobChain, a block is
// added before it is read, so an unreadable block is still listed as free and CheckOrphans does
// not take it up again. A bad link ends the walk with the blocks found so far.
TFreeBlockWalk WalkFreeBlocks(engine::TBlobFile& blob) {
    TFreeBlockWalk walk;
    const int32_t last = std::min(blob.LastBlock(), StoredBlockCount(blob));
    std::set<int32_t> seen;
    for (int32_t number = blob.FreeBlockHead(); number != 0;) {
        const std::string where =
            walk.blocks.empty() ? std::string("the free-block head")
                                : "the free link of block " + std::to_string(walk.blocks.back());
        if (number < 1 || number > last) {
            walk.problem = where + " is " + std::to_string(number) + ", outside the file";
            return walk;
        }
        if (!seen.insert(number).second) {
            walk.problem = where + " leads back to block " + std::to_string(number) +
                           ": the free-block chain runs in a circle";
            return walk;
        }
        walk.blocks.push_back(number);
        try {
            // If the read throws, number keeps its old value, so the message below names the block
            // that failed.
            number = blob.GetBlock(number, 1).NextBlock();
        } catch (const EVAROZIEngineError& error) {
            walk.problem =
                "free block " + std::to_string(number) + " could not be read: " + error.what();
            return walk;
        }
    }
    return walk;
}

// Runs the checkers one after another into a single report. It takes no lock and opens nothing, so
// the caller must keep the files open and unchanged meanwhile. Errors that a checker does not turn
// into a problem line pass through to the caller.
TVerifyReport CheckTable(const TTableUnderCheck& table) {
    TVerifyReport report;
    for (const auto& checker : TableCheckers()) {
        checker->Check(table, report);
    }
    return report;
}

// Opens the table, takes the read lock and checks under it. The lock is declared after the opened
// table and is therefore released before the table goes away. NeedsIndexRebuild() goes along as
// the flag by which the index checker recognises a file made anew. Errors in opening or locking
// leave as exceptions, not as a report.
TVerifyReport VerifyTable(const std::string& directory, const std::string& tableName,
                          const std::vector<std::string>& passwords) {
    TOpenedTable opened(directory, tableName, passwords, "KestrioAdminVerify");
    engine::TDataTable& table = opened.Table();
    engine::TReadLockGuard readLock(table.Locks());
    return CheckTable(
        {*table.DataFile(), *table.IndexFile(), table.BlobFile(), table.NeedsIndexRebuild()});
}

// Writes the problems in the order found, then the summary, and flushes so that the text is out
// before the caller acts on the result. The returned 0 or 1 depends on the report alone, not on
// whether the writing succeeded.
int WriteVerifyReport(const TVerifyReport& report, const std::string& tableName,
                      std::ostream& out) {
    for (const std::string& line : report.Problems()) {
        out << line << '\n';
    }
    out << report.Summary(tableName) << '\n';
    out.flush();
    return report.Clean() ? 0 : 1;
}

}  // namespace kestrio::tools
