// The table checkers of `kestrio-admin verify` and the way the command opens a table for them.
#include "tools/table_verify.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "engine/data_table.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/field_codec.h"
#include "engine/storage/index_key.h"
#include "engine/storage/index_tree.h"
#include "engine/storage/record.h"
#include "engine/storage/storage_types.h"
#include "engine/storage/text_index.h"
#include "engine/table_locks.h"
#include "engine/varozi_database.h"
#include "engine/varozi_session.h"
#include "platform/dataset/component.h"
#include "platform/text/code_page.h"

namespace kestrio::tools {

using engine::EVAROZIEngineError;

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

namespace {

constexpr char kIndexFile[] = "index file: ";

// Engine text for a report line: UTF-8 when the code page has it, escaped bytes otherwise.
std::string Printable(std::string_view engineText) {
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

std::string RecordText(int32_t recordNumber, const uint8_t* record) {
    return "record " + std::to_string(recordNumber) + " (row id " +
           std::to_string(engine::RowIdOf(record)) + ")";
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
    int64_t expectedKeys = 0;
};

class TIndexCheck {
  public:
    TIndexCheck(const TTableUnderCheck& table, TVerifyReport& report)
        : data_(table.data),
          index_(table.index),
          blob_(table.blob),
          report_(report),
          locale_(table.data.Header().LocaleId()) {}

    void Run() {
        CheckFileSize();
        OpenSlots();
        for (TSlotCheck& slot : slots_) {
            CheckStructure(slot);
        }
        CheckParameterChain();
        CheckRecords();
        CheckKeyCounts();
        report_.Covered("index file: " + std::to_string(slots_.size()) + " indexes, " +
                        std::to_string(index_.NextPage() - 1) + " pages, " +
                        std::to_string(data_.SlotCount()) + " record slots (" +
                        std::to_string(activeRecords_) + " active)");
    }

  private:
    void Problem(const std::string& line) { report_.Problem(kIndexFile + line); }

    void CheckFileSize() {
        const int64_t needed = engine::TIndexFile::PageOffset(index_.NextPage());
        const int64_t size = index_.Size();
        if (size < needed) {
            Problem("the file has " + std::to_string(size) + " bytes, its " +
                    std::to_string(index_.NextPage() - 1) + " pages need " +
                    std::to_string(needed));
        }
    }

    void OpenSlots() {
        std::vector<int> slots;
        if (!index_.NoPrimaryKey()) {
            slots.push_back(engine::kPrimaryIndexSlot);
        }
        for (int slot = 1; slot <= index_.SecondaryCount(); ++slot) {
            slots.push_back(slot);
        }
        slots.push_back(engine::kSysDeletedSlot);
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
            try {
                engine::TKeyLayout layout(descriptor, number, fields);
                // "Sys Deleted" keys are plain bytes whatever the table's collation.
                const text::LCID locale = number == engine::kSysDeletedSlot ? 0 : locale_;
                slot.tree.emplace(index_, number, engine::TKeyComparer(layout, locale));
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

    void CheckStructure(TSlotCheck& slot) {
        if (!slot.tree) {
            return;
        }
        std::vector<int32_t> pages;
        std::vector<std::string> problems;
        try {
            problems = slot.tree->CheckStructure(&pages);
        } catch (const EVAROZIEngineError& error) {
            problems.push_back(slot.label + ": the walk stopped: " + error.what());
            slot.searchable = false;
        }
        // The tree names its slot by number; the report adds the index's name.
        const std::string prefix = "index slot " + std::to_string(slot.slot);
        for (std::string& line : problems) {
            if (line.rfind(prefix, 0) == 0) {
                line = slot.label + line.substr(prefix.size());
            }
            Problem(line);
        }
        slot.sound = problems.empty();
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        for (int32_t page : pages) {
            ClaimPage(page, slot.label);
        }
    }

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
        std::vector<uint8_t> record(data_.Header().RecordSize());
        for (int32_t recNo = 1; recNo <= data_.SlotCount(); ++recNo) {
            try {
                engine::TRecord& slot = data_.GetRecord(recNo);
                std::copy(slot.Data(), slot.Data() + record.size(), record.begin());
            } catch (const EVAROZIEngineError& error) {
                Problem("record " + std::to_string(recNo) + " could not be read: " + error.what());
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
            if (recNo % 4096 == 0) {
                data_.TrimRecordCache();
                index_.TrimPageCache();
            }
        }
        if (!recordsUnread_ && activeRecords_ != index_.RecordCount()) {
            Problem("the header counts " + std::to_string(index_.RecordCount()) +
                    " active records, the data file holds " + std::to_string(activeRecords_));
        }
    }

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
            const engine::TFieldDescriptor& field = data_.Fields()[fieldNumber - 1];
            std::optional<std::string> text;
            try {
                text = FieldText(field, record);
            } catch (const EVAROZIEngineError& error) {
                Problem(slot.label + ": the text of field \"" + Printable(field.Name()) + "\" of " +
                        what + " could not be read: " + error.what());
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
        if (!field.IsBlob()) {
            engine::TFieldValue value = engine::ReadFieldValue(record, field);
            if (const auto* text = std::get_if<std::string>(&value)) {
                return *text;
            }
            return std::nullopt;
        }
        engine::TRecordBlobReference reference = engine::BlobReferenceOf(record, field);
        if (reference.firstBlock == 0) {
            return std::nullopt;
        }
        if (blob_ == nullptr) {
            engine::RaiseEngineError(engine::VAROZI_MEMOCORRUPT, data_.TableName());
        }
        std::vector<uint8_t> bytes = blob_->ReadValue({reference.firstBlock, reference.blobId});
        blob_->TrimCache();
        return std::string(bytes.begin(), bytes.end());
    }

    void Expect(TSlotCheck& slot, const uint8_t* key, int32_t recNo, const std::string& what) {
        ++slot.expectedKeys;
        if (!slot.searchable) {
            return;
        }
        try {
            engine::TIndexPosition position;
            if (!slot.tree->Find(key, &position)) {
                Problem(slot.label + ": no key for " + what);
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

    // With every expected key found, an index holding more keys holds keys of no record.
    void CheckKeyCounts() {
        for (TSlotCheck& slot : slots_) {
            if (!slot.sound || !slot.searchable || !slot.countKnown) {
                continue;
            }
            try {
                const int64_t held = slot.tree->KeyCount();
                if (held != slot.expectedKeys) {
                    Problem(slot.label + ": holds " + std::to_string(held) +
                            " keys, the records call for " + std::to_string(slot.expectedKeys));
                }
            } catch (const EVAROZIEngineError& error) {
                Problem(slot.label + ": the keys could not be counted: " + error.what());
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

// Closes the table and lets the session and database go, however the check ends.
struct TOpenedTable {
    dataset::TComponent owner;
    engine::TVAROZISession* session = nullptr;
    engine::TVAROZIDatabase* database = nullptr;
    engine::TDataTable* table = nullptr;

    ~TOpenedTable() {
        if (table != nullptr) {
            try {
                session->CloseTable(*database, table);
            } catch (...) {
                // Nothing was changed; a failed close leaves nothing to report.
            }
        }
    }
};

}  // namespace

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

std::vector<std::unique_ptr<TFileChecker>> TableCheckers() {
    std::vector<std::unique_ptr<TFileChecker>> checkers;
    checkers.push_back(std::make_unique<TIndexFileChecker>());
    return checkers;
}

TVerifyReport CheckTable(const TTableUnderCheck& table) {
    TVerifyReport report;
    for (const auto& checker : TableCheckers()) {
        checker->Check(table, report);
    }
    return report;
}

TVerifyReport VerifyTable(const std::string& directory, const std::string& tableName,
                          const std::vector<std::string>& passwords) {
    TOpenedTable opened;
    opened.session = new engine::TVAROZISession(&opened.owner);
    opened.session->SetSessionName("KestrioAdminVerify");
    for (const std::string& password : passwords) {
        opened.session->AddTablePassword(password);
    }
    opened.database = new engine::TVAROZIDatabase(&opened.owner);
    opened.database->SetSessionName(opened.session->SessionName());
    opened.database->SetDatabaseName("KestrioAdminVerify");
    opened.database->SetDirectory(directory);

    opened.table = opened.session->OpenTable(*opened.database, tableName, false);
    engine::TDataTable& table = *opened.table;
    table.PrepareForFirstCursor();
    engine::TReadLockGuard readLock(table.Locks());
    return CheckTable(
        {*table.DataFile(), *table.IndexFile(), table.BlobFile(), table.NeedsIndexRebuild()});
}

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
