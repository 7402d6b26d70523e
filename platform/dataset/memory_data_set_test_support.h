// TMemoryDataSet: a TDataSet over a vector of rows, for the framework's tests. It implements
// every hook the way a table cursor does (a position with cracks before the first and after
// the last row, bookmarks that are row ids, a master link that restricts the visible rows to
// one value of a link field) and records the hooks it runs in a journal that the tests'
// event handlers write to as well, so event order can be checked.
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dataset/data_set.h"
#include "platform/dataset/database_error.h"

namespace kestrio::dataset {

// Readable values in test failures.
inline void PrintTo(const TVariant& value, std::ostream* out) {
    // Indexed by the numeric value of the kind, so the entries must stay in the order of the
    // variant's kind enumeration.
    static constexpr const char* kKinds[] = {"null", "bool", "int", "float", "text", "bytes"};
    *out << kKinds[static_cast<int>(value.GetKind())];
    if (!value.IsNull()) {
        *out << " '" << value.ToText() << "'";
    }
}

}  // namespace kestrio::dataset

namespace kestrio::dataset::testing {

// A column's place in the constructor's list fixes its FieldNo and its slot in every row: field n
// is held in values[n - 1].
struct TMemoryColumn {
    std::string name;
    TFieldType type = ftString;
    int size = 0;
    bool required = false;
    bool readOnly = false;
    TVariant defaultValue;
};

// The id stays with the row, while its index in rows shifts when an earlier row is deleted.
struct TMemoryRow {
    int id = 0;
    std::vector<TVariant> values;
};

// Holds a copy of a row, so edits reach the stored row only through InternalPost. A rowId of 0
// marks a record not stored yet, as ids start at 1.
class TMemoryRecordBuffer : public TRecordBuffer {
  public:
    int rowId = 0;
    std::vector<TVariant> values;
};

// Navigation works on position_, an index into the list VisibleRows builds afresh for each call,
// not into rows. Each hook that touches a stored row translates between the two.
class TMemoryDataSet : public TDataSet {
  public:
    explicit TMemoryDataSet(std::vector<TMemoryColumn> columns, TComponent* owner = nullptr)
        : TDataSet(owner), columns_(std::move(columns)) {
        SetName("mem");
    }
    // Closing must happen here: once the base destructor runs, virtual calls no longer reach the
    // hooks of this class.
    ~TMemoryDataSet() override { CloseOnDestroy(); }

    // Appends a stored row directly (as another user would) and returns its id.
    int AddRow(std::vector<TVariant> values) {
        // Short rows are padded and long ones cut, so each row has one value per column, which the
        // unchecked indexing in VisibleRows relies on.
        values.resize(columns_.size());
        rows.push_back({nextId_++, std::move(values)});
        return rows.back().id;
    }
    // The row index counts all stored rows, including those the master link hides.
    TVariant Stored(int rowIndex, int column) const { return rows.at(rowIndex).values.at(column); }

    // Key entry as a table's range and key search use it: fields write the key buffer.
    void EditKey() { BeginKeyEntry(&keyBuffer_); }
    const std::vector<TVariant>& KeyValues() const { return keyBuffer_.values; }

    std::vector<TMemoryRow> rows;
    std::vector<std::string> journal;
    // The detail field the master link restricts (and fills in new records).
    std::string linkField;
    bool failEdit = false;
    bool failPost = false;
    int applyLinkCalls = 0;

  protected:
    void InternalOpen() override {
        journal.push_back("open");
        for (const TMemoryColumn& column : columns_) {
            TFieldDef& def =
                FieldDefs().Add(column.name, column.type, column.size, column.required);
            def.ReadOnly = column.readOnly;
        }
        // Before the first row, so that the first gmNext lands on index 0.
        position_ = -1;
        // Key entry writes through SetFieldData, whose at() throws unless the buffer already has a
        // slot for each column.
        keyBuffer_.values.assign(columns_.size(), TVariant());
    }
    void InternalClose() override {
        journal.push_back("close");
        // linkValue_ keeps its old value, but with the flag down the next ApplyMasterLink counts
        // as a change even for that same value.
        linkActive_ = false;
    }
    std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override {
        return std::make_unique<TMemoryRecordBuffer>();
    }

    // Moves position_ as the mode asks, then copies the row found there. On grBOF and grEOF the
    // buffer is left untouched.
    TGetResult GetRecord(TRecordBuffer* buffer, TGetMode mode, bool doCheck) override {
        const std::vector<int> visible = VisibleRows();
        const int count = static_cast<int>(visible.size());
        switch (mode) {
            case TGetMode::gmCurrent:
                if (position_ < 0) {
                    return TGetResult::grBOF;
                }
                if (position_ >= count) {
                    return TGetResult::grEOF;
                }
                break;
            case TGetMode::gmNext:
                // Parks on the crack after the last row however often it is called: with 3 visible
                // rows, position 2 goes to 3, and a further call leaves it at 3.
                if (position_ + 1 >= count) {
                    position_ = count;
                    return TGetResult::grEOF;
                }
                ++position_;
                break;
            case TGetMode::gmPrior:
                // position_ can lie beyond count when rows have gone since the last move. With
                // position 5 and 3 rows left, min gives 3 and the prior row is index 2.
                if (std::min(position_, count) - 1 < 0) {
                    position_ = -1;
                    return TGetResult::grBOF;
                }
                position_ = std::min(position_, count) - 1;
                break;
        }
        auto& target = static_cast<TMemoryRecordBuffer&>(*buffer);
        // Every path to this point leaves position_ between 0 and count - 1, so the lookups need
        // no check.
        target.rowId = rows[visible[position_]].id;
        target.values = rows[visible[position_]].values;
        return TGetResult::grOK;
    }
    void InternalFirst() override { position_ = -1; }
    // One past the last visible row, so that a following gmPrior returns the last one.
    void InternalLast() override { position_ = static_cast<int>(VisibleRows().size()); }
    int InternalGetRecordCount() override { return static_cast<int>(VisibleRows().size()); }
    // Record numbers start at 1; 0 means the position is on a crack.
    int InternalGetRecNo() override {
        const int count = static_cast<int>(VisibleRows().size());
        return position_ >= 0 && position_ < count ? position_ + 1 : 0;
    }
    bool InternalSetRecNo(int recNo) override {
        if (recNo < 1 || recNo > static_cast<int>(VisibleRows().size())) {
            return false;
        }
        position_ = recNo - 1;
        return true;
    }

    // The bookmark is the row id as decimal text, so it still finds its row after other rows are
    // deleted or the link changes.
    TBookmark GetBookmarkData(const TRecordBuffer* buffer) const override {
        return std::to_string(static_cast<const TMemoryRecordBuffer*>(buffer)->rowId);
    }
    // Searches the visible rows only: for a deleted row or one hidden by the link it returns false
    // and the position stays.
    bool InternalGotoBookmark(const TBookmark& bookmark) override {
        const std::vector<int> visible = VisibleRows();
        for (size_t i = 0; i < visible.size(); ++i) {
            if (std::to_string(rows[visible[i]].id) == bookmark) {
                position_ = static_cast<int>(i);
                return true;
            }
        }
        return false;
    }
    // The sign follows the ids, which rise in the order AddRow stores rows. A bookmark that is not
    // a number makes stoi throw.
    int CompareBookmarkData(const TBookmark& a, const TBookmark& b) override {
        return std::stoi(a) - std::stoi(b);
    }

    void InternalInitRecord(TRecordBuffer* buffer) override {
        auto& target = static_cast<TMemoryRecordBuffer&>(*buffer);
        target.rowId = 0;
        target.values.clear();
        for (const TMemoryColumn& column : columns_) {
            target.values.push_back(column.defaultValue);
        }
    }
    void InternalInsert() override { journal.push_back("insert"); }
    void InternalEdit() override {
        // Journaled before the throw, so a refused edit still shows up in the event order.
        journal.push_back("edit");
        if (failEdit) {
            throw EDatabaseError("record locked");
        }
    }
    void InternalPost() override {
        journal.push_back("post");
        if (failPost) {
            throw EDatabaseError("post failed");
        }
        auto& source = static_cast<TMemoryRecordBuffer&>(*ActiveBuffer());
        int id = source.rowId;
        // A new record is appended and gets its id here; an edited one is found by id, not by
        // position, and overwritten.
        if (State() == dsInsert) {
            id = AddRow(source.values);
        } else {
            RowById(id).values = source.values;
        }
        const std::vector<int> visible = VisibleRows();
        // Stays at the after-last crack if the posted row is no longer visible. With the link at
        // 1, changing a row's link field to 3 hides that row, and the loop below finds no match.
        position_ = static_cast<int>(visible.size());
        for (size_t i = 0; i < visible.size(); ++i) {
            if (rows[visible[i]].id == id) {
                position_ = static_cast<int>(i);
            }
        }
    }
    void InternalCancel() override { journal.push_back("cancel"); }
    void InternalDelete() override {
        journal.push_back("delete");
        const std::vector<int> visible = VisibleRows();
        // position_ must be translated through visible, and at() throws on a crack. position_
        // itself stays, so it now denotes the row that followed, or the end.
        rows.erase(rows.begin() + visible.at(position_));
    }
    void InternalRefresh() override { journal.push_back("refresh"); }

    bool GetFieldData(const TField* field, const TRecordBuffer* buffer,
                      TVariant& value) const override {
        // Field numbers start at 1 and slots at 0. The result is false for null, though value is
        // assigned either way.
        value = static_cast<const TMemoryRecordBuffer*>(buffer)->values.at(field->FieldNo() - 1);
        return !value.IsNull();
    }
    void SetFieldData(const TField* field, TRecordBuffer* buffer, const TVariant& value) override {
        static_cast<TMemoryRecordBuffer*>(buffer)->values.at(field->FieldNo() - 1) = value;
    }

    // Reads from and writes to the buffer of the fields' state; a written stream stores its
    // bytes and tells the data set when it goes, as a table's BLOB stream does.
    class TBlobStream : public TMemoryStream {
      public:
        TBlobStream(TMemoryDataSet& owner, TField* field, TBlobStreamMode mode,
                    TMemoryRecordBuffer* buffer)
            : owner_(owner),
              field_(field),
              buffer_(buffer),
              writing_(mode != TBlobStreamMode::bmRead) {
            const TVariant& stored = buffer_->values.at(field_->FieldNo() - 1);
            // In bmWrite mode the old bytes are not loaded, so what is written replaces them.
            if (mode != TBlobStreamMode::bmWrite && !stored.IsNull()) {
                const TBytes bytes = stored.ToBytes();
                Write(bytes.data(), static_cast<int64_t>(bytes.size()));
                SetPosition(0);
            }
        }
        // The value is stored only when the stream is destroyed, so the stream must go before the
        // record is posted, and the data set and buffer must outlive it. Writing nothing but zero
        // bytes of content stores null.
        ~TBlobStream() override {
            if (written_) {
                buffer_->values.at(field_->FieldNo() - 1) =
                    Bytes().empty() ? TVariant() : TVariant(Bytes());
                // Comes after the store, so that whoever reacts to the change reads the new value.
                owner_.NotifyFieldChanged(field_);
            }
        }
        int64_t Write(const void* data, int64_t count) override {
            // In bmRead mode written_ stays false, so the constructor's own loading does not cause
            // a store.
            written_ = written_ || writing_;
            return TMemoryStream::Write(data, count);
        }

      private:
        TMemoryDataSet& owner_;
        TField* field_;
        TMemoryRecordBuffer* buffer_;
        bool writing_;
        bool written_ = false;
    };

    std::unique_ptr<TStream> InternalCreateBlobStream(TField* field,
                                                      TBlobStreamMode mode) override {
        // The buffer is picked once, from the state at creation, and the stream keeps a plain
        // pointer to it.
        auto stream = std::make_unique<TBlobStream>(
            *this, field, mode, static_cast<TMemoryRecordBuffer*>(StateBuffer()));
        return stream;
    }

    // The result says whether the set of visible rows may have changed. If so, the position
    // returns to before the first row, as old indexes mean nothing in the new list.
    bool ApplyMasterLink(const std::vector<TField*>& masterFields) override {
        ++applyLinkCalls;
        const TVariant value = masterFields.at(0)->Value();
        // The flag is needed beside the value: after a cancel linkValue_ may still be 1, and
        // applying 1 again must restrict the rows anew.
        if (linkActive_ && linkValue_ == value) {
            return false;
        }
        linkActive_ = true;
        linkValue_ = value;
        position_ = -1;
        return true;
    }
    bool CancelMasterLink() override {
        if (!linkActive_) {
            return false;
        }
        linkActive_ = false;
        position_ = -1;
        return true;
    }
    std::vector<TField*> GetDetailLinkFields(size_t count) override {
        return {FieldByName(linkField)};
    }

  private:
    // Lists indexes into rows in stored order. With link values 1, 3, 1 and the link at 1 it gives
    // {0, 2}, so position 1 means rows[2].
    std::vector<int> VisibleRows() const {
        std::vector<int> visible;
        int column = -1;
        for (size_t i = 0; i < columns_.size(); ++i) {
            if (linkActive_ && columns_[i].name == linkField) {
                column = static_cast<int>(i);
            }
        }
        for (size_t i = 0; i < rows.size(); ++i) {
            // column stays -1 when the link is inactive or no column is named linkField, and then
            // every row is visible.
            if (column < 0 || rows[i].values[column] == linkValue_) {
                visible.push_back(static_cast<int>(i));
            }
        }
        return visible;
    }
    // The id must belong to a stored row, as the search result is dereferenced directly.
    TMemoryRow& RowById(int id) {
        return *std::find_if(rows.begin(), rows.end(),
                             [id](const TMemoryRow& row) { return row.id == id; });
    }

    std::vector<TMemoryColumn> columns_;
    TMemoryRecordBuffer keyBuffer_;
    // Runs from -1, before the first visible row, to the visible count, after the last.
    int position_ = -1;
    // Only ever rises, so the id of a deleted row is not given out again and old bookmarks cannot
    // hit a new row.
    int nextId_ = 1;
    bool linkActive_ = false;
    // Has meaning only while linkActive_ is true.
    TVariant linkValue_;
};

}  // namespace kestrio::dataset::testing
