// Locate and Lookup of TDataCursor: choosing the search cursor (the active index when the
// searched fields lead it, else a clone on another index, kept for the next search with the
// same fields and case option, else none), the key search through it, and the equality scan
// in the current order when no index serves. A search that finds nothing leaves the cursor's
// current record where it was.
#include <cstring>

#include "engine/data_cursor.h"
#include "engine/data_table.h"
#include "engine/storage/data_file.h"
#include "engine/storage/engine_error.h"
#include "engine/storage/index_file.h"
#include "platform/dataset/database_error.h"
#include "platform/text/collation.h"

namespace kestrio::engine {

namespace {

// Strips spaces only, so tabs and other blanks stay. Text made of nothing but spaces comes back
// empty, which ParseFieldNames takes as a piece to skip.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

}  // namespace

// Place() holds the flags, tree position, key and numbers but not the record bytes. The buffer is
// copied along because a search reads other records into record_, and FieldValue answers from it.
TDataCursor::TPositionState TDataCursor::SavePosition() const {
    return {Place(), record_};
}

// Puts the flags, position and record bytes back without reading the table. Index and range are
// not part of the state, so both must be as they were at SavePosition.
void TDataCursor::RestoreSavedPosition(const TPositionState& state) {
    MoveTo(state.place);
    record_ = state.record;
}

// Turns a list such as "Name; City" into 1-based field numbers, in the order given. Empty pieces
// are skipped, so "Name;" gives one number and an empty text gives none; an unknown name raises.
std::vector<int> TDataCursor::ParseFieldNames(const std::string& names) const {
    std::vector<int> numbers;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(';', start);
        if (end == std::string::npos) {
            end = names.size();
        }
        std::string name = Trimmed(names.substr(start, end - start));
        if (!name.empty()) {
            int number = FieldNumber(name);
            if (number == 0) {
                throw dataset::EDatabaseError("Field '" + name + "' not found");
            }
            numbers.push_back(number);
        }
        start = end + 1;
    }
    return numbers;
}

// The index can serve when its leading fields are the searched ones, in the same order and none
// descending. With wholeList it must have exactly that many fields, without it more, so the two
// passes in Search accept different indexes.
bool TDataCursor::IsSearchIndex(const TIndexDescriptor& descriptor, const std::vector<int>& fields,
                                bool caseInsensitive, bool wholeList) const {
    if (descriptor.IsEmpty() || descriptor.Descending()) {
        return false;
    }
    std::vector<uint16_t> numbers = descriptor.FieldNumbers();
    if (wholeList ? numbers.size() != fields.size() : numbers.size() <= fields.size()) {
        return false;
    }
    bool hasString = false;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (numbers[i] != fields[i] || descriptor.FieldDescending(static_cast<int>(i))) {
            return false;
        }
        hasString = hasString || Fields().at(fields[i] - 1).Code() == stString;
    }
    // Case matters to string keys alone; a search without string fields can use an index of either
    // case option.
    return !hasString || descriptor.CaseInsensitive() == caseInsensitive;
}

bool TDataCursor::MatchesCurrent(const std::vector<int>& fields,
                                 const std::vector<TFieldValue>& values,
                                 TLocateOptions options) const {
    std::vector<uint8_t> wanted = NewRecordBuffer();
    TFieldWriteOptions writeOptions = Data().WriteOptions();
    for (size_t i = 0; i < fields.size(); ++i) {
        const TFieldDescriptor& field = Fields().at(fields[i] - 1);
        if (std::holds_alternative<std::monostate>(values[i])) {
            if (!FieldIsNull(record_.data(), field)) {
                return false;
            }
            continue;
        }
        // The value is stored the way a post would store it, so cuts, blanks and the
        // field's character case compare alike.
        WriteFieldValue(wanted.data(), field, values[i], writeOptions);
        if (field.Code() == stString) {
            std::string have = StringValueOf(record_.data(), field);
            std::string want = StringValueOf(wanted.data(), field);
            if (options.caseInsensitive) {
                have = text::UpperCase(locale_, have);
                want = text::UpperCase(locale_, want);
            }
            // A partial value has to match the start of the field: "Smi" finds "Smith", but
            // "Smithson" does not, because compare also weighs the lengths. An empty partial value
            // matches any string.
            bool equal =
                options.partialKey ? have.compare(0, want.size(), want) == 0 : have == want;
            if (!equal) {
                return false;
            }
            continue;
        }
        TFieldBytes have = FieldBytesOf(record_.data(), field);
        TFieldBytes want = FieldBytesOf(wanted.data(), field);
        // Null state and width are compared before the bytes, so memcmp runs over a width both
        // sides share. partialKey has no effect on these types.
        if (have.isNull != want.isNull || have.width != want.width ||
            std::memcmp(have.bytes, want.bytes, have.width) != 0) {
            return false;
        }
    }
    return true;
}

// Returns the cursor that stands on the match, either this one or the locate clone, or nullptr.
// Without moveThis, a match found through this cursor still leaves it moved, and the caller has to
// restore it, as Lookup does.
TDataCursor* TDataCursor::Search(const std::string& fieldNames,
                                 const std::vector<TFieldValue>& values, TLocateOptions options,
                                 bool moveThis) {
    std::vector<int> fields = ParseFieldNames(fieldNames);
    if (fields.empty() || fields.size() != values.size()) {
        throw dataset::EDatabaseError("Field index out of range.");
    }

    // The search cursor: this one when the fields lead the active index.
    TDataCursor* searcher = nullptr;
    if (!recordOrder_) {
        TIndexDescriptor active = Index().Descriptor(indexNumber_);
        std::vector<uint16_t> numbers = active.FieldNumbers();
        bool leads = numbers.size() >= fields.size();
        bool hasString = false;
        for (size_t i = 0; leads && i < fields.size(); ++i) {
            leads = numbers[i] == fields[i];
            hasString = hasString || Fields().at(fields[i] - 1).Code() == stString;
        }
        if (leads && (!hasString || layout_.CaseInsensitive() == options.caseInsensitive)) {
            searcher = this;
        }
    }
    // Else another index, unless a range pins the table to its own.
    if (searcher == nullptr && !rangeActive_) {
        // The clone is matched on the text of the names, so "A;B" and "A; B" count as different
        // lists and the second builds a new clone.
        if (locateClone_ && locateClone_->caseInsensitive == options.caseInsensitive &&
            text::SameTextIgnoringCase(locateClone_->fieldNames, fieldNames)) {
            searcher = locateClone_->cursor.get();
        } else {
            std::optional<int> chosen;
            const TIndexFile& index = Index();
            // An index with exactly the searched fields wins over a longer one, whatever their
            // slots. Once a slot is chosen, the inner condition ends the remaining pass at once.
            for (bool wholeList : {true, false}) {
                for (int slot = 0; slot <= index.SecondaryCount() && !chosen; ++slot) {
                    if (slot == kPrimaryIndexSlot && index.NoPrimaryKey()) {
                        continue;
                    }
                    if (IsSearchIndex(index.Descriptor(slot), fields, options.caseInsensitive,
                                      wholeList)) {
                        chosen = slot;
                    }
                }
            }
            if (chosen) {
                auto clone = std::make_unique<TLocateClone>();
                clone->cursor = CursorClone();
                clone->cursor->CursorSetIndexName(*chosen == kPrimaryIndexSlot
                                                      ? std::string()
                                                      : index.Descriptor(*chosen).Name());
                clone->fieldNames = fieldNames;
                clone->caseInsensitive = options.caseInsensitive;
                // The old clone is replaced only after the new one has its index, so a failure on
                // the way leaves the earlier clone in place.
                locateClone_ = std::move(clone);
                searcher = locateClone_->cursor.get();
            }
        }
    }

    const TPositionState saved = SavePosition();
    if (searcher != nullptr) {
        // The values go to the searcher's leading key fields by position, which works because
        // those are the searched fields in the same order.
        std::vector<uint8_t> record = searcher->KeyRecord(values);
        int fieldCount = static_cast<int>(fields.size());
        int partialLength = 0;
        const TFieldDescriptor& last = Fields().at(fields.back() - 1);
        // A partial string leaves the count of whole fields and is passed on as a length:
        // searching one field for "Smi" gives fieldCount 0 and partialLength 3. The length comes
        // from the stored value, after the field may have cut it.
        if (options.partialKey && last.Code() == stString) {
            --fieldCount;
            partialLength = static_cast<int>(StringValueOf(record.data(), last).size());
            if (partialLength == 0) {
                // An empty partial value matches any: the search covers the fields before it.
                record = searcher->KeyRecord(
                    std::vector<TFieldValue>(values.begin(), values.begin() + fieldCount));
            }
        }
        bool found = searcher->CursorFindKey(record.data(), fieldCount, partialLength);
        // CursorFindKey moves the cursor even when it finds nothing, hence the restore. A miss in
        // the clone, below, needs none, since this cursor has not moved.
        if (searcher == this) {
            if (!found || !moveThis) {
                TDataCursor* result = found ? this : nullptr;
                if (!found) {
                    RestoreSavedPosition(saved);
                }
                return result;
            }
            return this;
        }
        if (!found) {
            return nullptr;
        }
        // The clone stands on the record under its own index; this cursor now has to find the same
        // record in its own order, or go back and raise.
        if (moveThis && !CursorSyncTo(*searcher)) {
            RestoreSavedPosition(saved);
            RaiseEngineError(VAROZI_RECNOTFOUND, tableName_);
        }
        return searcher;
    }

    // No index serves: the first match in the current order.
    SetAtBeginning();
    while (StepForward() == 0) {
        if (MatchesCurrent(fields, values, options)) {
            return this;
        }
    }
    RestoreSavedPosition(saved);
    return nullptr;
}

bool TDataCursor::Locate(const std::string& fieldNames, const std::vector<TFieldValue>& values,
                         TLocateOptions options) {
    return RunOperation(
        [&]() -> bool { return Search(fieldNames, values, options, true) != nullptr; });
}

std::optional<std::vector<TFieldValue>> TDataCursor::Lookup(const std::string& fieldNames,
                                                            const std::vector<TFieldValue>& values,
                                                            const std::string& resultFields) {
    return RunOperation([&]() -> std::optional<std::vector<TFieldValue>> {
        // Parsed before the search, so an unknown result field raises while the cursor is still
        // where it was.
        std::vector<int> results = ParseFieldNames(resultFields);
        const TPositionState saved = SavePosition();
        TDataCursor* found = Search(fieldNames, values, {}, false);
        if (found == nullptr) {
            return std::nullopt;
        }
        std::vector<TFieldValue> answer;
        for (int number : results) {
            answer.push_back(found->FieldValue(number));
        }
        // The clone may stay where the search left it; this cursor may not, since a lookup must
        // not move it.
        if (found == this) {
            RestoreSavedPosition(saved);
        }
        return answer;
    });
}

}  // namespace kestrio::engine
